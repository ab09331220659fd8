// What the utility tests share: a temporary directory per test, running a
// built command in it with given standard input, and small help files built
// with the record encoders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "format/help_writer.hpp"

namespace kiv::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline Bytes read_bytes(const fs::path& p) {
    const std::string s = read_text(p);
    return {s.begin(), s.end()};
}

inline void write_bytes(const fs::path& p, const Bytes& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kiv_tools_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs "KIV_BIN_DIR/<command> <args>" in the test directory; args are
    // given to the shell as written.
    CommandResult run(const std::string& command, const std::string& args, const std::string& input = "") {
        write_text(dir_ / ".stdin", input);
        const std::string line = "cd '" + dir_.string() + "' && '" + std::string(KIV_BIN_DIR) + "/" + command +
                                 "' " + args + " <.stdin >.stdout 2>.stderr";
        const int raw = std::system(line.c_str());
        CommandResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        r.out = read_text(dir_ / ".stdout");
        r.err = read_text(dir_ / ".stderr");
        fs::remove(dir_ / ".stdin");
        fs::remove(dir_ / ".stdout");
        fs::remove(dir_ / ".stderr");
        return r;
    }

    fs::path dir_;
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
    image.blocks[0].lines = {store_text_line("plain text line", codes), store_notes_line("first note"),
                             g.encode(), store_notes_line(""), store_text_line("", codes),
                             store_notes_line("third note")};
    image.blocks[1].lines = {store_text_line("plain", codes)};
    image.keywords = {{"alpha", 0, 0, true}, {"beta", 0, 0, false}, {"gamma", 0, 4, false}, {"zeta", 1, 0, false}};
    sort_keywords(image.keywords);
    return image;
}

} // namespace kiv::test
