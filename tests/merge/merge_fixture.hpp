// Running the real kivmerge in a scratch directory with its own TMP, and
// checking a merged file against its two inputs entry by entry.
#pragma once

#include "format/collation.hpp"
#include "tests/merge/help_model.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace merge_test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kiv-merge-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        tmp = dir / "tmp";
        fs::create_directories(tmp);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // Runs kivmerge with `args` in the scratch directory; `limit` goes before
    // the command in the same shell (for example "ulimit -f 20;").
    Outcome run(const std::string& args, const std::string& input = "", const std::string& limit = "",
                const fs::path& tmp_dir = {}) {
        std::ofstream(dir / "stdin.txt", std::ios::binary) << input;
        const std::string cmd = "cd " + quoted(dir.string()) + " && " + limit + " TMP=" +
                                quoted((tmp_dir.empty() ? tmp : tmp_dir).string()) + " " +
                                quoted(KIV_BIN_DIR "/kivmerge") +
                                " " + args + " <stdin.txt >stdout.txt 2>stderr.txt";
        const int raw = std::system(("bash -c " + quoted(cmd)).c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_text(dir / "stdout.txt");
        r.err = read_text(dir / "stderr.txt");
        fs::remove(dir / "stdin.txt");
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        return r;
    }

    void put(const std::string& name, const Model& m) { write_bytes(dir / name, build(m)); }

    // The files the scratch directory and TMP hold, index files included.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
    fs::path tmp;
};

// The output the merge must produce from two inputs as read: input 1's
// entry first on equal keywords, each entry with its own lines, line word
// and start line; entries sharing a block in an input share it in the output.
inline void expect_merged(const ReadFile& a, const ReadFile& b, const ReadFile& out) {
    std::vector<std::pair<int, const ReadEntry*>> want;
    std::size_t i = 0, j = 0;
    while (i < a.entries.size() || j < b.entries.size()) {
        const bool take_b = i == a.entries.size() ||
                            (j < b.entries.size() &&
                             kiv::compare_keywords(a.entries[i].keyword, b.entries[j].keyword) > 0);
        if (take_b)
            want.emplace_back(1, &b.entries[j++]);
        else
            want.emplace_back(0, &a.entries[i++]);
    }
    ASSERT_EQ(out.entries.size(), want.size());
    EXPECT_EQ(out.header.variant, '0');
    EXPECT_EQ(out.header.keyword_count, std::int32_t(want.size()));
    std::map<std::pair<int, std::uint32_t>, std::uint32_t> pointer;
    std::map<std::uint32_t, std::pair<int, std::uint32_t>> back;
    for (std::size_t k = 0; k < want.size(); ++k) {
        const ReadEntry& w = *want[k].second;
        const ReadEntry& o = out.entries[k];
        ASSERT_EQ(o.keyword, w.keyword) << k;
        EXPECT_EQ(o.line_word, w.line_word) << w.keyword;
        EXPECT_EQ(o.start_line, w.start_line) << w.keyword;
        EXPECT_EQ(o.lines, w.lines) << w.keyword;
        const auto from = std::make_pair(want[k].first, w.text_pointer);
        const auto [it, fresh] = pointer.emplace(from, o.text_pointer);
        EXPECT_EQ(it->second, o.text_pointer) << "block shared in the input, not in the output: "
                                              << w.keyword;
        const auto [bt, bfresh] = back.emplace(o.text_pointer, from);
        EXPECT_EQ(bt->second, from) << "two input blocks written as one: " << w.keyword;
        (void)fresh;
        (void)bfresh;
    }
    for (std::uint8_t c : out.title.title) EXPECT_EQ(c, 0);
}

} // namespace merge_test
