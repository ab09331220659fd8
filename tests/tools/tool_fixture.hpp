// What the utility tests share: a temporary directory per test, running a
// built command in it with given standard input, and small help files built
// with the record encoders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/help_writer.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"

namespace kiv::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    // Runs "KIV_BIN_DIR/<command> <args>" in the test directory; args are
    // given to the shell as written.
    CommandResult run(const std::string& command, const std::string& args, const std::string& input = "") {
        return run_command(
            "cd " + quoted(dir_.string()) + " && " + quoted(std::string(KIV_BIN_DIR) + "/" + command) + " " + args,
            input);
    }

    TempDir temp_{"kiv-tools"};
    fs::path dir_ = temp_.path();
};

// A small full help file: "alpha" with two notes lines (one empty) and a
// graphics line, its synonym "beta", an embedded "gamma" in the same block
// after a notes line, and "zeta" with plain text only.
inline HelpFileImage notes_image() {
    HelpFileImage image;
    CharCounts counts{};
    count_line(counts, "plain text line");
    image.tables = build_tables(counts);
    const CodeMap codes = make_code_map(image.tables);
    GraphicsLine g;
    GraphicsPicture p;
    p.video_mode = 16;
    p.set_name("PIC.PCX");
    g.pictures = {p};
    g.caption = "caption";
    image.blocks.resize(2);
    image.blocks[0].lines = {store_text_line("plain text line", codes),
                             store_notes_line("first note"),
                             g.encode(),
                             store_notes_line(""),
                             store_text_line("", codes),
                             store_notes_line("third note")};
    image.blocks[1].lines = {store_text_line("plain", codes)};
    image.keywords = {{"alpha", 0, 0, true}, {"beta", 0, 0, false}, {"gamma", 0, 4, false}, {"zeta", 1, 0, false}};
    sort_keywords(image.keywords);
    return image;
}

} // namespace kiv::test
