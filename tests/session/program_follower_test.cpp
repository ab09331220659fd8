// The programs file and the follower's choices as a hot key pops the help
// up: which program is in front, which file the snapshot then names, and
// which position comes back; a file chosen by hand holds until the program
// in front changes.
#include "session/program_follower.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "config/config_block.hpp"
#include "tests/support/temp_dir.hpp"

namespace kiv::session {
namespace {

namespace fs = std::filesystem;

TEST(ProgramMapTest, LinesCommentsDefaultsAndProblems) {
    const ProgramMap map = parse_program_map(
        "# help files by program\n"
        "vim = vim.KIV\n"
        "  python3\t=  /opt/help/python.KIV  \r\n"
        "* = ~/man.KIV\n"
        "\n"
        "less\n"
        "two words = x.KIV\n"
        "ed =\n",
        "/home/u/.config/kiv");
    const char* home = std::getenv("HOME");
    struct Case {
        const char* program;
        std::string file;
    };
    const Case cases[] = {
        {"vim", "/home/u/.config/kiv/vim.KIV"}, // relative: beside the programs file
        {"python3", "/opt/help/python.KIV"},
        {"bash", (fs::path(home != nullptr ? home : "") / "man.KIV").lexically_normal().string()}, // "*"
        {"less", (fs::path(home != nullptr ? home : "") / "man.KIV").lexically_normal().string()},
    };
    for (const Case& c : cases) {
        const auto file = map.file_for(c.program);
        ASSERT_TRUE(file.has_value()) << c.program;
        EXPECT_EQ(file->string(), c.file) << c.program;
    }
    const std::vector<std::string> problems = {"line 6: no '=' between a program and a help file",
                                               "line 7: a program name is one word", "line 8: no help file for ed"};
    EXPECT_EQ(map.problems, problems);
    EXPECT_FALSE(parse_program_map("vim = vim.KIV\n", "/x").file_for("bash").has_value()) << "no '*', no file";
}

class FollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        write_programs("vim = vim.KIV\n* = man.KIV\n");
        ConfigBlock config;
        config.help_file = make_config_name("START.KIV");
        write_settings_snapshot(config, ResidentState{}, snapshot_);
    }
    void write_programs(const std::string& text) {
        std::ofstream(programs_, std::ios::binary | std::ios::trunc) << text;
        // A new time, as an edit some moments later would leave.
        fs::last_write_time(programs_, fs::last_write_time(programs_) + std::chrono::seconds(++edits_));
    }
    std::string file() {
        ConfigBlock config;
        ResidentState state;
        read_settings_snapshot(snapshot_, config, state);
        return config.help_file.data();
    }
    std::int32_t keyword() {
        ConfigBlock config;
        ResidentState state;
        read_settings_snapshot(snapshot_, config, state);
        return state.keyword_index;
    }
    // What the user does inside the pop-up: views entry `k` (and, for
    // Change file, picks another file).
    void view(std::int32_t k, const std::string& other_file = "") {
        ConfigBlock config;
        ResidentState state;
        read_settings_snapshot(snapshot_, config, state);
        state.keyword_index = k;
        state.quick_return = 1;
        config.review_count = 1;
        if (!other_file.empty()) config.help_file = make_config_name(other_file);
        write_settings_snapshot(config, state, snapshot_);
    }

    test::TempDir dir_{"kiv-follow"};
    fs::path programs_ = dir_.path() / "programs";
    int edits_ = 0;
    std::string front_;
    ProgramFollower follower_{programs_, [this] { return front_; }};
    ProgramFollower::Snapshot snapshot_{};
};

TEST_F(FollowerTest, EachProgramGetsItsFileAndItsPlaceInItBack) {
    const std::string man = (dir_.path() / "man.KIV").string(), vim = (dir_.path() / "vim.KIV").string();
    struct Step {
        const char* front;
        std::int32_t viewed; // then viewed in the pop-up; -1: nothing
        bool switched;
        std::string file;
        std::int32_t keyword; // as the pop-up opens
    };
    const Step steps[] = {
        {"bash", 5, true, man, 0},                            // the first pop-up: bash's file, from its start
        {"bash", 7, false, man, 5},                           // the same program: nothing changes
        {"vim", 2, true, vim, 0},                             // vim's file, new in this session
        {"bash", -1, true, man, 7},                           // back over bash: where it was left
        {"vim", -1, true, vim, 2},  {"sh", -1, true, man, 7}, // another program, the same "*" file: its place
    };
    for (const Step& s : steps) {
        front_ = s.front;
        EXPECT_EQ(follower_.on_popup(snapshot_), s.switched) << s.front;
        EXPECT_EQ(file(), s.file) << s.front;
        EXPECT_EQ(keyword(), s.keyword) << s.front;
        if (s.viewed >= 0) view(s.viewed);
    }
}

TEST_F(FollowerTest, AFileChosenByHandHoldsUntilTheProgramInFrontChanges) {
    const std::string man = (dir_.path() / "man.KIV").string(), vim = (dir_.path() / "vim.KIV").string();
    front_ = "bash";
    ASSERT_TRUE(follower_.on_popup(snapshot_));
    view(3, "CHANGED.KIV"); // Change file inside the pop-up
    EXPECT_FALSE(follower_.on_popup(snapshot_));
    EXPECT_EQ(file(), "CHANGED.KIV");
    front_ = "vim";
    ASSERT_TRUE(follower_.on_popup(snapshot_));
    EXPECT_EQ(file(), vim);

    // kivuse (request 2) while vim's file is up, typed at bash: the next
    // pop-up keeps it, whatever is in front; the one after follows again.
    view(1, "KIVUSE.KIV");
    follower_.chosen_by_hand();
    front_ = "bash";
    EXPECT_FALSE(follower_.on_popup(snapshot_));
    EXPECT_EQ(file(), "KIVUSE.KIV");
    EXPECT_FALSE(follower_.on_popup(snapshot_));
    front_ = "vim";
    ASSERT_TRUE(follower_.on_popup(snapshot_));
    EXPECT_EQ(file(), vim);
    EXPECT_EQ(keyword(), 0) << "vim's file as it was left before the hand choice";
    front_ = "bash";
    ASSERT_TRUE(follower_.on_popup(snapshot_));
    EXPECT_EQ(file(), man) << "the program in front changed: its mapping again";
    EXPECT_EQ(keyword(), 0) << "from its start: Change file took its place in the first pop-up";
}

TEST_F(FollowerTest, NoMappingNoFileOrAnEditedFile) {
    write_programs("vim = vim.KIV\nless\n");
    front_ = "bash";
    std::ostringstream log;
    std::streambuf* const saved = std::cerr.rdbuf(log.rdbuf());
    const bool switched = follower_.on_popup(snapshot_);
    std::cerr.rdbuf(saved);
    EXPECT_FALSE(switched) << "no '*': the file stays";
    EXPECT_EQ(log.str(),
              "kivpc: " + programs_.string() + ": line 2: no '=' between a program and a help file, not taken\n");
    EXPECT_EQ(file(), "START.KIV");
    front_ = "";
    EXPECT_FALSE(follower_.on_popup(snapshot_)) << "nothing known in front";
    write_programs("bash = /srv/" + std::string(70, 'x') + ".KIV\nsh = edited.KIV\n");
    front_ = "bash";
    EXPECT_FALSE(follower_.on_popup(snapshot_)) << "a name longer than the name field is not used";
    front_ = "sh";
    ASSERT_TRUE(follower_.on_popup(snapshot_)) << "the edited file is read again";
    EXPECT_EQ(file(), (dir_.path() / "edited.KIV").string());
    fs::remove(programs_);
    front_ = "vim";
    EXPECT_FALSE(follower_.on_popup(snapshot_)) << "no programs file: the help stays on its file";
}

} // namespace
} // namespace kiv::session
