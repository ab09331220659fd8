// What the kivman tests share: a manual path of fixture pages copied into
// a scratch directory (so a test may add, touch or damage pages), kivman
// run there as a user would, with its cache and console in the scratch
// directory too, and the help file read back entry by entry.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "format/help_reader.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"

namespace kiv::test {

namespace fs = std::filesystem;

struct HelpEntry {
    std::string keyword;
    std::uint32_t block = 0;      // text pointer: synonyms share it
    std::uint16_t start_line = 0; // an embedded keyword's line
    std::vector<std::string> lines;
};

// Every index entry in index order, with its block's decoded lines; empty
// when the file does not read.
inline std::vector<HelpEntry> read_help_entries(const fs::path& file) {
    std::vector<HelpEntry> entries;
    HelpReader reader;
    if (reader.open(file) != FormatError::none) return entries;
    for (std::int32_t i = 0; i < reader.keyword_count(); ++i) {
        KeywordEntry entry;
        HelpEntry e;
        TextBlock block;
        if (reader.read_entry(i, entry) != FormatError::none ||
            reader.read_keyword(entry, e.keyword) != FormatError::none ||
            reader.open_block(entry, block) != FormatError::none)
            return {};
        e.block = entry.text_pointer;
        e.start_line = entry.start_line;
        for (std::size_t k = 0; k < block.line_count(); ++k) {
            HelpLine line;
            if (reader.read_line(block, k, line) != FormatError::none) return {};
            e.lines.push_back(line.text);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// The first entry of that keyword, or nullptr.
inline const HelpEntry* find_entry(const std::vector<HelpEntry>& entries, const std::string& keyword) {
    for (const HelpEntry& e : entries) {
        if (e.keyword == keyword) return &e;
    }
    return nullptr;
}

// A line's characters without attribute toggles.
inline std::string without_toggles(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c != 0x02 && c != 0x13 && c != 0x19) out += c;
    }
    return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += without_toggles(l) + "\n";
    return all;
}

class ManTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        std::error_code ec;
        fs::copy(fs::path(KIV_SOURCE_DIR) / "tests/tools/man", manpath_, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        fs::create_directories(work_);
    }

    // kivman with `args` in the work directory; `environment` goes before it.
    CommandResult kivman(const std::string& args, const std::string& environment = "") {
        return run_command("cd " + quoted(work_.string()) + " && MANPATH=" + quoted(manpath_.string()) +
                           " XDG_CACHE_HOME=" + quoted(cache_.string()) + " KIV_CONSOLE=" + quoted(console_.string()) +
                           " " + environment + " " + quoted(std::string(KIV_BIN_DIR) + "/kivman") + " " + args);
    }

    void write_page(const std::string& relative, const std::string& text) {
        std::ofstream(manpath_ / relative, std::ios::binary) << text;
    }

    [[nodiscard]] std::string console() const { return read_text(console_); }

    TempDir temp_{"kiv-man"};
    fs::path root_ = temp_.path();
    fs::path manpath_ = root_ / "man";
    fs::path work_ = root_ / "work";
    fs::path cache_ = root_ / "cache";
    fs::path console_ = root_ / "console";
};

} // namespace kiv::test
