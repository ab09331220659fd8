// Running the real kivmerge in a scratch directory with its own TMP, and
// checking a merged file against its two inputs entry by entry.
#pragma once

#include "format/collation.hpp"
#include "tests/merge/help_model.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace merge_test {

using Outcome = kiv::test::CommandResult;
using kiv::test::quoted;

class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        tmp = dir / "tmp";
        fs::create_directories(tmp);
    }

    // Runs kivmerge with `args` in the scratch directory; `limit` goes before
    // the command in the same shell (for example "ulimit -f 20;").
    Outcome run(const std::string& args, const std::string& input = "", const std::string& limit = "",
                const fs::path& tmp_dir = {}) {
        return kiv::test::run_command("cd " + quoted(dir.string()) + " && " + limit +
                                          " TMP=" + quoted((tmp_dir.empty() ? tmp : tmp_dir).string()) + " " +
                                          quoted(KIV_BIN_DIR "/kivmerge") + " " + args,
                                      input);
    }

    void put(const std::string& name, const Model& m) { write_bytes(dir / name, build(m)); }

    // Writes name.src and compiles it with the real kivcomp and `options`.
    void compile(const std::string& name, const std::string& source, const std::string& options = "") {
        std::ofstream(dir / (name + ".src"), std::ios::binary) << source;
        const std::string cmd = "cd " + quoted(dir.string()) + " && TMP=" + quoted(tmp.string()) + " " +
                                quoted(KIV_BIN_DIR "/kivcomp") + " " + name + " " + options +
                                " </dev/null >/dev/null 2>&1";
        ASSERT_EQ(kiv::test::run_command(cmd).status, 0) << name;
    }

    // The files the scratch directory and TMP hold, index files included.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    kiv::test::TempDir temp{"kiv-merge"};
    fs::path dir = temp.path();
    fs::path tmp;
};

// The output the merge must produce from two inputs as read: input 1's
// entry first on equal keywords, each entry with its own lines, line word
// and start line; entries sharing a block in an input share it in the output.
inline void expect_merged(const ReadFile& a, const ReadFile& b, const ReadFile& out) {
    std::vector<std::pair<int, const ReadEntry*>> want;
    std::size_t i = 0, j = 0;
    while (i < a.entries.size() || j < b.entries.size()) {
        const bool take_b =
            i == a.entries.size() ||
            (j < b.entries.size() && kiv::compare_keywords(a.entries[i].keyword, b.entries[j].keyword) > 0);
        if (take_b) want.emplace_back(1, &b.entries[j++]);
        else want.emplace_back(0, &a.entries[i++]);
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
        EXPECT_EQ(it->second, o.text_pointer) << "block shared in the input, not in the output: " << w.keyword;
        const auto [bt, bfresh] = back.emplace(o.text_pointer, from);
        EXPECT_EQ(bt->second, from) << "two input blocks written as one: " << w.keyword;
        (void)fresh;
        (void)bfresh;
    }
    for (std::uint8_t c : out.title.title) EXPECT_EQ(c, 0);
}

} // namespace merge_test
