// How fast the reader walks a whole help file of about 100 MB: every entry,
// keyword, directory and decoded line, as the merge's analysis pass does.
// The file is built once in the temporary directory and removed at exit.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "format/help_reader.hpp"
#include "format/help_writer.hpp"

namespace {

namespace fs = std::filesystem;

// The process id keeps runs at the same time apart, while each call within one process gives the
// same path, which main needs to find the file again.
fs::path bench_path() {
    return fs::temp_directory_path() / ("kiv_bench_" + std::to_string(::getpid()) + ".kiv");
}

// The static local builds the file on the first call only; later calls just return its path.
const fs::path& big_file() {
    static const fs::path path = [] {
        const fs::path p = bench_path();
        // The last word carries its own pair of \x02 codes, so they balance in each line. Its
        // literal is split because b is a hex digit and would be read as part of the escape.
        const std::string words[] = {"the ",
                                     "help ",
                                     "file ",
                                     "keyword ",
                                     "entry ",
                                     "line ",
                                     "of ",
                                     "text ",
                                     "shows ",
                                     "printf ",
                                     "format ",
                                     "\x02"
                                     "bold\x02 "};
        // Each word is counted once, not as often as the text uses it. That still covers every
        // character the lines can hold, as they are made of these words alone.
        kiv::CharCounts counts{};
        for (const auto& w : words) kiv::count_line(counts, w);
        kiv::HelpFileImage image;
        image.tables = kiv::build_tables(counts);
        const kiv::CodeMap codes = kiv::make_code_map(image.tables);
        constexpr int entries = 100000;
        for (int i = 0; i < entries; ++i) {
            kiv::BlockImage block;
            for (int l = 0; l < 20; ++l) {
                std::string line;
                // Steps of 3 through 12 words repeat after four. For i = 0 and l = 0 they are
                // words 0, 3, 6 and 9, 22 bytes a round: three rounds make 66, and "the " brings
                // the line to 70, which ends it.
                for (int w = 0; line.size() < 70; ++w) line += words[(i + l * 7 + w * 3) % 12];
                block.lines.push_back(kiv::store_text_line(line, codes));
            }
            image.blocks.push_back(std::move(block));
            image.keywords.push_back({"keyword" + std::to_string(i), static_cast<std::size_t>(i), 0, false});
        }
        // Keywords were added in numeric order, with keyword2 before keyword10; as text they
        // belong the other way round.
        kiv::sort_keywords(image.keywords);
        const auto bytes = kiv::build_help_file(image);
        // The temporary stream is closed at the end of this statement, so the file is written out
        // before its path is handed back.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

void walk_every_line(benchmark::State& state) {
    // Fetched ahead of the timed loop, so that building the file is not measured. Opening the
    // reader is, as each iteration makes a new one.
    const fs::path& p = big_file();
    std::uint64_t lines = 0;
    for (auto _ : state) {
        kiv::HelpReader r;
        if (r.open(p) != kiv::FormatError::none) {
            state.SkipWithError("open failed");
            return;
        }
        kiv::KeywordEntry e;
        kiv::TextBlock block;
        kiv::HelpLine line;
        std::string keyword;
        for (std::int32_t i = 0; i < r.keyword_count(); ++i) {
            // The order matters: read_entry fills e, which the other two calls take, and a failure
            // stops the chain before a later call uses it.
            if (r.read_entry(i, e) != kiv::FormatError::none || r.read_keyword(e, keyword) != kiv::FormatError::none ||
                r.open_block(e, block) != kiv::FormatError::none) {
                state.SkipWithError("read failed");
                return;
            }
            for (std::size_t j = 0; j < block.line_count(); ++j) {
                if (r.read_line(block, j, line) != kiv::FormatError::none) {
                    state.SkipWithError("line failed");
                    return;
                }
                ++lines;
            }
        }
        // The rate is in bytes of the file as stored, not of the decoded text.
        state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(r.file_size()));
    }
    // A total over all iterations, so with two of them it is twice the file's number of lines.
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(walk_every_line)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // Asks bench_path and not big_file, which would build the file here if a filter had left the
    // benchmark out. With the error code, a failed removal does not throw.
    fs::remove(bench_path(), ec);
    return 0;
}
