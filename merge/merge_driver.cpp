// The merge driver: names and validation, the two analysis passes that
// count characters and fill the text maps, classification, the header and
// the reserved space, and the merge loop that writes entries, keyword
// records and text blocks in one forward sweep each. Every failure ends the
// run through one clean-up that deletes the output and the index files.
#include "merge/merge_driver.hpp"

#include "format/collation.hpp"
#include "format/help_file.hpp"
#include "format/nibble_code.hpp"
#include "merge/merge_input.hpp"
#include "merge/merge_names.hpp"
#include "merge/output_stream.hpp"
#include "merge/text_map.hpp"
#include "pc/names.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace kiv {

namespace {

constexpr const char* banner = "KIVMERGE 3.01 - Help File Merge Utility\n";
constexpr const char* second_banner = "Merges two help files into a third, in keyword order\n";
constexpr const char* ordinal[2] = {"first", "second"};
// Output offsets are stored as positive 32-bit values in the text maps.
constexpr std::uint64_t max_output_offset = std::numeric_limits<std::int32_t>::max();

class Merge {
public:
    Merge(std::istream& in, std::FILE* out, std::FILE* err) : in_(in), out_(out), err_(err) {}
    ~Merge() { clean_up(); }
    Merge(const Merge&) = delete;
    Merge& operator=(const Merge&) = delete;

    int run(std::span<const std::string> args);

private:
    [[nodiscard]] std::string argument(std::span<const std::string> args, std::size_t i,
                                       const char* prompt);
    [[nodiscard]] bool open_input(int n, const std::string& given);
    [[nodiscard]] bool open_output(const std::string& given);
    [[nodiscard]] bool read_max_length();
    [[nodiscard]] bool analyse(int n);
    void classify();
    [[nodiscard]] bool write_output();
    [[nodiscard]] bool write_block(int n, OutputStream& text, std::uint32_t& out_pointer);
    [[nodiscard]] bool finish();

    void line(const std::string& text);
    void progress(long number);
    bool damaged(int n, FormatError error);
    bool system_error(int error);
    bool too_large();
    void clean_up();

    std::istream& in_;
    std::FILE* out_;
    std::FILE* err_;
    std::array<MergeInput, 2> inputs_;
    std::array<TextMap, 2> maps_;
    std::string output_name_;
    std::filesystem::path output_path_;
    int output_fd_ = -1;
    bool output_made_ = false;
    CharCounts counts_{};
    NibbleTables tables_;
    CodeMap codes_{};
    std::uint64_t reserved_ = title_block_size;  // R: 42 + sum of L, then + 13 N
    std::uint8_t max_length_byte_ = 0;
    bool counter_shown_ = false;  // a progress counter ends the current line
};

void Merge::line(const std::string& text) {
    if (counter_shown_) std::fputc('\n', out_);
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    counter_shown_ = false;
}

void Merge::progress(long number) {
    std::fprintf(out_, "\r%ld", number);
    counter_shown_ = true;
}

bool Merge::damaged(int n, FormatError error) {
    line(inputs_[std::size_t(n)].name + " is damaged: " + describe(error));
    return false;
}

bool Merge::system_error(int error) {
    std::fflush(out_);
    if (counter_shown_) {
        std::fputc('\n', out_);
        counter_shown_ = false;
    }
    std::fprintf(err_, "%s\n", std::strerror(error != 0 ? error : EIO));
    return false;
}

bool Merge::too_large() {
    line("Output file " + output_name_ + " would pass 2 GB - no merge done");
    return false;
}

void Merge::clean_up() {
    maps_[0].discard();
    maps_[1].discard();
    if (output_fd_ >= 0) {
        ::close(output_fd_);
        output_fd_ = -1;
    }
    if (output_made_) {
        std::error_code ec;
        std::filesystem::remove(output_path_, ec);
        output_made_ = false;
    }
}

std::string Merge::argument(std::span<const std::string> args, std::size_t i, const char* prompt) {
    if (i < args.size()) return args[i];
    return ask_name(prompt, in_, out_);
}

bool Merge::open_input(int n, const std::string& given) {
    MergeInput& input = inputs_[std::size_t(n)];
    const auto name = complete_name(given);
    if (!name) {
        line("File name too long: " + given);
        return false;
    }
    input.name = *name;
    const std::string cannot = std::string("Cannot open ") + ordinal[n] + " input file " + input.name;
    const auto path = find_existing(input.name);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
        line(cannot);
        return false;
    }
    input.path = *path;
    std::ifstream probe(input.path, std::ios::binary);
    if (!probe) {
        line(cannot);
        return false;
    }
    char head[4] = {};
    probe.read(head, 4);
    const bool kiv = probe.gcount() == 4 && (head[0] == ' ' || head[0] == '!' || head[0] == '0') &&
                     std::memcmp(head + 1, "KIV", 3) == 0;
    if (!kiv) {
        line(input.name + " not a Kivdoc file");
        return false;
    }
    if (const FormatError e = input.reader.open(input.path, general_variants); e != FormatError::none) {
        if (e == FormatError::open_failed) {
            line(cannot);
            return false;
        }
        return damaged(n, e);
    }
    input.count = input.reader.keyword_count();
    // Blocks are visited in keyword order, all over the text area: small
    // windows read little more than each block.
    input.reader.set_window_size(2048);
    return true;
}

bool Merge::open_output(const std::string& given) {
    const auto name = complete_name(given);
    if (!name) {
        line("File name too long: " + given);
        return false;
    }
    output_name_ = *name;
    const std::string same = "Output file " + output_name_ + " is one of the input files";
    if (same_dos_name(output_name_, inputs_[0].name) || same_dos_name(output_name_, inputs_[1].name)) {
        line(same);
        return false;
    }
    const auto path = path_for_create(output_name_);
    if (!path) {
        line("Cannot open output file " + output_name_);
        return false;
    }
    std::error_code ec;
    for (const MergeInput& input : inputs_)
        if (std::filesystem::equivalent(*path, input.path, ec)) {
            line(same);
            return false;
        }
    output_path_ = *path;
    output_fd_ = ::open(output_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (output_fd_ < 0) {
        line("Cannot open output file " + output_name_);
        return false;
    }
    output_made_ = true;
    return true;
}

bool Merge::read_max_length() {
    std::array<unsigned, 2> bytes{};
    for (int n = 0; n < 2; ++n) {
        TitleBlock block;
        if (auto e = inputs_[std::size_t(n)].reader.read_title_block(block); e != FormatError::none)
            return damaged(n, e);
        bytes[std::size_t(n)] = block.max_keyword_length;
    }
    unsigned length = bytes[0] == 0 ? default_keyword_length : bytes[0];
    if (bytes[1] > length) length = bytes[1];
    max_length_byte_ = length == default_keyword_length ? 0 : std::uint8_t(length);
    return true;
}

bool Merge::analyse(int n) {
    MergeInput& input = inputs_[std::size_t(n)];
    TextMap& map = maps_[std::size_t(n)];
    const std::string index = "Index " + std::to_string(n + 1);
    std::fprintf(out_, "\nAnalyzing input file %d (%ld keywords)\n", n + 1, long(input.count));
    if (!map.create()) {
        line(index + " creation failed");
        return false;
    }
    if (!map.open()) {
        line(index + " open failed");
        return false;
    }
    TextBlock block;
    std::vector<std::uint8_t> raw;
    std::string text;
    for (std::int32_t j = 0; j < input.count; ++j) {
        progress(long(j) + 1);
        if (auto e = input.read_current(j); e != FormatError::none) return damaged(n, e);
        std::int32_t value = 0;
        if (!map.find(input.entry.text_pointer, value) && !map.add(input.entry.text_pointer, 1)) {
            line(index + " add failed");
            return false;
        }
        reserved_ += input.record_length();
        if (auto e = input.reader.open_block(input.entry, block); e != FormatError::none)
            return damaged(n, e);
        for (std::size_t i = 0; i < block.line_count(); ++i) {
            if (auto e = input.reader.read_raw_line(block, i, raw); e != FormatError::none)
                return damaged(n, e);
            if (line_kind(raw) != LineKind::text) continue;
            (void)decode_line(raw, input.reader.tables(), text);
            count_line(counts_, text);
        }
    }
    return true;
}

void Merge::classify() {
    std::fputs("\nClassifying characters for compression", out_);
    tables_ = build_tables(counts_);
    codes_ = make_code_map(tables_);
}

bool Merge::write_block(int n, OutputStream& text, std::uint32_t& out_pointer) {
    MergeInput& input = inputs_[std::size_t(n)];
    const std::string index = "Index " + std::to_string(n + 1);
    TextBlock block;
    if (auto e = input.reader.open_block(input.entry, block); e != FormatError::none)
        return damaged(n, e);
    LineDirectory directory;
    directory.first_line_offset = std::uint32_t(text.position());
    directory.lengths.reserve(block.line_count());
    std::vector<std::uint8_t> raw;
    std::string decoded;
    for (std::size_t i = 0; i < block.line_count(); ++i) {
        if (auto e = input.reader.read_raw_line(block, i, raw); e != FormatError::none)
            return damaged(n, e);
        bool written = false;
        if (line_kind(raw) != LineKind::text) {
            written = text.write(raw);
            directory.lengths.push_back(std::uint8_t(raw.size()));
        } else {
            (void)decode_line(raw, input.reader.tables(), decoded);
            const EncodedLine encoded = encode_line_until_full(decoded, codes_);
            written = text.write(encoded.stored());
            directory.lengths.push_back(encoded.length);
        }
        if (!written) return system_error(text.error());
        if (text.position() > max_output_offset) return too_large();
    }
    out_pointer = std::uint32_t(text.position());
    const std::uint32_t old_pointer = input.entry.text_pointer;
    if (!maps_[std::size_t(n)].remove(old_pointer, 1)) {
        line(index + " remove failed");
        return false;
    }
    if (!maps_[std::size_t(n)].add(old_pointer, std::int32_t(out_pointer))) {
        line(index + " re-add failed");
        return false;
    }
    if (!text.write(directory.encode())) return system_error(text.error());
    if (text.position() > max_output_offset) return too_large();
    return true;
}

bool Merge::write_output() {
    const std::uint64_t count = std::uint64_t(inputs_[0].count) + std::uint64_t(inputs_[1].count);
    if (count > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return too_large();
    std::fprintf(out_, "\nWriting output for %ld keywords\n", long(count));

    HelpHeader header;
    header.variant = variant_full;
    header.keyword_count = std::int32_t(count);
    header.tables = tables_;
    if (!write_fully(output_fd_, 0, header.encode())) return system_error(errno);

    reserved_ += 13 * count;
    const std::uint64_t text_start = header_size + reserved_;
    if (text_start > max_output_offset) return too_large();
    // The index, keyword records, title area, length byte and spare byte,
    // all zero until the merge loop fills them in.
    static const std::array<std::uint8_t, 64 * 1024> zeros{};
    for (std::uint64_t at = header_size; at < text_start; at += zeros.size()) {
        const std::size_t size = std::size_t(std::min<std::uint64_t>(zeros.size(), text_start - at));
        if (!write_fully(output_fd_, at, std::span(zeros).first(size))) return system_error(errno);
    }
    const std::uint8_t length_byte = max_length_byte_;
    if (!write_fully(output_fd_, text_start - 2, {&length_byte, 1})) return system_error(errno);

    OutputStream entries(output_fd_, header_size);
    OutputStream keywords(output_fd_, header_size + keyword_entry_size * count);
    OutputStream text(output_fd_, text_start);
    for (int n = 0; n < 2; ++n)
        if (auto e = inputs_[std::size_t(n)].read_current(0); e != FormatError::none)
            return damaged(n, e);

    for (long k = 0; !inputs_[0].exhausted() || !inputs_[1].exhausted(); ++k) {
        progress(k + 1);
        int n = 0;
        if (inputs_[0].exhausted())
            n = 1;
        else if (!inputs_[1].exhausted() &&
                 compare_keywords(inputs_[0].keyword(), inputs_[1].keyword()) > 0)
            n = 1;
        MergeInput& input = inputs_[std::size_t(n)];
        std::int32_t value = 0;
        if (!maps_[std::size_t(n)].find(input.entry.text_pointer, value)) {
            line("Index " + std::to_string(n + 1) + " find failed");
            return false;
        }
        std::uint32_t out_pointer = std::uint32_t(value);
        if (value == 1 && !write_block(n, text, out_pointer)) return false;

        KeywordEntry entry = input.entry;
        entry.text_pointer = out_pointer;
        entry.keyword_offset = std::uint32_t(keywords.position());
        if (!keywords.write(input.record_bytes())) return system_error(keywords.error());
        if (!entries.write(entry.encode())) return system_error(entries.error());
        ++input.written;
        if (!input.exhausted())
            if (auto e = input.read_current(input.written); e != FormatError::none)
                return damaged(n, e);
    }
    for (OutputStream* s : {&entries, &keywords, &text})
        if (!s->flush()) return system_error(s->error());
    return true;
}

bool Merge::finish() {
    const int fd = output_fd_;
    output_fd_ = -1;
    if (::close(fd) != 0) return system_error(errno);
    maps_[0].discard();
    maps_[1].discard();
    output_made_ = false;
    if (counter_shown_) counter_shown_ = false;
    std::fprintf(out_, "\n%s and %s merged into %s\n", inputs_[0].name.c_str(),
                 inputs_[1].name.c_str(), output_name_.c_str());
    return true;
}

int Merge::run(std::span<const std::string> args) {
    std::fputs(banner, out_);
    std::fputs(second_banner, out_);
    if (!open_input(0, argument(args, 0, "First input file (no ext):"))) return 1;
    if (!open_input(1, argument(args, 1, "Second input file (no ext):"))) return 1;
    if (!open_output(argument(args, 2, "Output file (no ext):"))) return 1;
    if (inputs_[0].count == 0 || inputs_[1].count == 0) {
        line("\nAt least one empty input file - no merge done");
        return 1;
    }
    if (!read_max_length()) return 1;
    if (!analyse(0) || !analyse(1)) return 1;
    classify();
    if (!write_output()) return 1;
    return finish() ? 0 : 1;
}

} // namespace

int kivmerge(std::span<const std::string> args, std::istream& in, std::FILE* out, std::FILE* err) {
    Merge merge(in, out, err);
    const int status = merge.run(args);
    std::fflush(out);
    std::fflush(err);
    return status;
}

} // namespace kiv
