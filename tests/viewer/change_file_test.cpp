// Change file in the pop-up: the listing of a directory's help files in the
// order the machine's DOS finds them (by name), its positions and movement
// limits, ENTER, "?" with a file's title (also from the last row), the new
// directory and the alternate graphics directory with their checks, and a
// name too long for the help file name refused.
#include "tests/viewer/menu_scenario.hpp"

#include "pc/pit.hpp"
#include "tests/support/run_command.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace kiv::test {
namespace {

using pc::scan::down;
using pc::scan::enter;
using pc::scan::esc;
using pc::scan::left;
using pc::scan::right;
using pc::scan::up;

struct Place {
    int row, column;
};
// Where the name with 1-based index s stands.
Place place(int s) {
    return Place{(s - 1) / 5 + 2, (s - 1) % 5 * 15 + 2};
}

class ChangeFile : public MenuScenario {
protected:
    // help.KIV and `extra` empty files named by `name_of`.
    void boot_with_files(int extra, std::string (*name_of)(int) = dummy_name) {
        names_ = {"help.KIV"};
        for (int i = 0; i < extra; ++i) names_.push_back(name_of(i));
        compile("help", menu_source);
        for (int i = 0; i < extra; ++i) std::ofstream(dir() / name_of(i)) << "";
        std::sort(names_.begin(), names_.end());
        ConfigBlock c = config_for("help");
        c.initial_screen = 0;
        // Drive C: is the scratch directory, so that full names stay short.
        pc::MachineConfig machine;
        machine.root = dir();
        boot(c, AppScreen{}, machine);
    }
    static std::string dummy_name(int i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.KIV", i);
        return name;
    }

    void open_change_file() {
        before_ = video_bytes();
        hot_key();
        type("c");
    }

    [[nodiscard]] std::string listed(int s) const {
        const Place p = place(s);
        return cells(p.row, p.column, 13);
    }
    [[nodiscard]] bool highlighted(int s) {
        const Place p = place(s);
        for (int i = 0; i < 13; ++i) {
            if (attribute(p.row, p.column + i) != kivtop().config().attr_selection) return false;
        }
        return true;
    }
    [[nodiscard]] int highlighted_index(int count) {
        int found = 0;
        for (int s = 1; s <= count; ++s) {
            if (highlighted(s)) {
                EXPECT_EQ(found, 0) << "two names highlighted";
                found = s;
            }
        }
        return found;
    }
    [[nodiscard]] std::string help_file() { return std::string(config_name_text(kivtop().config().help_file)); }
    [[nodiscard]] std::size_t tones() { return machine().timer().tones().size(); }
    // A few keys at a time: the BIOS buffer holds 15.
    void type_in(const std::string& text) {
        for (std::size_t i = 0; i < text.size(); i += 6) type(std::string_view(text).substr(i, 6), 2);
    }
    void new_directory(const std::string& input) {
        press(pc::scan::f1);
        type_in(input);
        press(enter);
    }

    std::vector<std::string> names_;
    std::vector<std::uint8_t> before_;
};

TEST_F(ChangeFile, ScreenAndListingPositions) {
    for (const int total : {1, 5, 6, 115, 118}) {
        boot_with_files(total - 1);
        open_change_file();
        EXPECT_EQ(cells(0, 1, 23), " Current File: help.KIV") << total;
        EXPECT_EQ(cells(1, 5, 10), "Directory:");
        EXPECT_EQ(cells(1, 16, 6), "*.KIV ");
        for (const int c : {1, 40, 78}) EXPECT_EQ(attribute(1, c), live().attr_border) << c;
        const int shown = std::min(total, 115);
        for (int s = 1; s <= shown; ++s) {
            std::string expected = names_[static_cast<std::size_t>(s - 1)];
            expected.resize(13, ' ');
            ASSERT_EQ(listed(s), expected) << total << " names, name " << s;
        }
        EXPECT_TRUE(highlighted(1));
        EXPECT_EQ(highlighted_index(shown), 1);
        if (total <= 110) {
            EXPECT_EQ(cells(24, 1, 13), " ENTER:select") << "the key help stays below the names";
        }
        if (total > 115) {
            EXPECT_EQ(screen_text().find(names_[115]), std::string::npos) << "only 115 are listed";
        }
        press(esc);
        EXPECT_EQ(video_bytes(), before_);
    }
}

TEST_F(ChangeFile, MovementLimits) {
    struct Case {
        int total;
        std::vector<std::uint8_t> keys;
        int at;
    };
    const Case cases[] = {
        {6, {left}, 1},
        {6, {up}, 1},
        {6, {down}, 6},
        {6, {down, down}, 6},
        {6, {down, right}, 6},
        {6, {right, right, right, right, down}, 5},
        {6, {down, left, up}, 5},
        {6, {right, up}, 2},
        {6, {down, up}, 1},
        {1, {right, down, left, up}, 1},
        // Extended keys whose scan codes are "?" (F5) and "G" (Home) are no "?".
        {6, {right, pc::scan::f5, pc::scan::home, pc::scan::end}, 2},
    };
    for (const auto& c : cases) {
        boot_with_files(c.total - 1);
        open_change_file();
        for (const auto k : c.keys) press(k);
        EXPECT_EQ(highlighted_index(c.total), c.at) << c.total << " names, " << c.keys.size() << " keys";
        EXPECT_TRUE(shows(change_file_mark));
    }
    // The far end of a full listing.
    boot_with_files(114);
    open_change_file();
    for (int i = 0; i < 25; ++i) press(down, 0, 1);
    EXPECT_EQ(highlighted_index(115), 111);
    press(right);
    press(right);
    press(right);
    press(right);
    press(right);
    EXPECT_EQ(highlighted_index(115), 115);
    press(down);
    EXPECT_EQ(highlighted_index(115), 115);
}

TEST_F(ChangeFile, EnterChoosesTheHighlightedFile) {
    compile("other", "*gamma\nThe gamma entry.\n");
    boot_with_files(0);
    // An entry viewed: the review list and the quick-return flag are set.
    hot_key();
    type("m");
    press(enter);
    press(esc);
    ASSERT_EQ(kivtop().state().quick_return, 1);
    ASSERT_EQ(live().review_count, 1);
    open_change_file();
    ASSERT_EQ(listed(2).substr(0, 9), "other.KIV");
    press(right);
    press(enter);
    EXPECT_EQ(help_file(), "other.KIV");
    EXPECT_TRUE(shows("gamma")) << "the Keyword Menu opens the new file\n" << screen_text();
    EXPECT_EQ(kivtop().state().quick_return, 0);
    EXPECT_EQ(live().review_count, 0);
    EXPECT_EQ(live().review_position, 0);
    EXPECT_EQ(kivtop().state().menu_top, 0);
    EXPECT_EQ(kivtop().state().menu_cursor, 0);
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

TEST_F(ChangeFile, NameWithABlankIsTakenWhole) {
    // Host names may hold blanks: the name comes from the listing's table.
    compile("other", "*gamma\nThe gamma entry.\n");
    std::filesystem::rename(dir() / "other.KIV", dir() / "my help.KIV");
    boot_with_files(0);
    open_change_file();
    ASSERT_EQ(listed(2), "my help.KIV  ");
    press(right);
    press(enter);
    EXPECT_EQ(help_file(), "my help.KIV");
    EXPECT_TRUE(shows("gamma")) << screen_text();
}

TEST_F(ChangeFile, QuestionMarkShowsTheTitle) {
    compile("other", "*gamma\nThe gamma entry.\n");
    const std::string kivtitle = (std::filesystem::path(KIV_BIN_DIR) / "kivtitle").string();
    ASSERT_EQ(run_command("cd " + quoted(dir().string()) + " && printf 'Other manual\\n' | " + quoted(kivtitle) +
                          " other >/dev/null 2>&1")
                  .status,
              0);
    boot_with_files(1); // F000.KIV, help.KIV, other.KIV
    open_change_file();
    press(right);
    press(right);
    const std::string row3 = row(3);
    type("?");
    EXPECT_EQ(cells(3, 0, 41), " other.KIV: Other manual   Press any key.");
    EXPECT_EQ(attribute(3, 1), live().attr_border);
    press(pc::scan::space);
    EXPECT_EQ(row(3), row3);
    EXPECT_EQ(help_file(), "help.KIV") << "the current file is put back";
    EXPECT_EQ(highlighted_index(3), 3);

    // An empty file: the reader's message on row 0, nothing changed.
    press(left);
    press(left);
    type("?");
    EXPECT_NE(row(0).find("not a Kivdoc file"), std::string::npos) << row(0);
    press(pc::scan::space);
    EXPECT_EQ(cells(0, 1, 23), " Current File: help.KIV");
    EXPECT_EQ(help_file(), "help.KIV");
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

TEST_F(ChangeFile, QuestionMarkOnTheLastRowShowsAboveIt) {
    // 110 names before help.KIV put it first on row 24.
    boot_with_files(110, [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%03d.KIV", i);
        return std::string(name);
    });
    open_change_file();
    for (int i = 0; i < 22; ++i) press(down, 0, 1);
    ASSERT_EQ(highlighted_index(111), 111);
    ASSERT_EQ(listed(111).substr(0, 8), "help.KIV");
    const std::string row23 = row(23), row24 = row(24);
    type("?");
    EXPECT_EQ(cells(23, 0, 11), " help.KIV: ");
    EXPECT_EQ(row(24), row24) << "the name's own row is left alone";
    press(pc::scan::space);
    EXPECT_EQ(row(23), row23);
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

TEST_F(ChangeFile, NewDirectory) {
    std::filesystem::create_directories(dir() / "sub");
    std::filesystem::create_directories(dir() / "empty");
    std::ofstream(dir() / "sub" / "x.KIV") << "";
    boot_with_files(0);
    open_change_file();
    struct Case {
        std::string input;
        std::string pattern; // row 1 from column 16
        std::string first;   // the first name listed
    };
    const Case cases[] = {
        {"sub", "sub\\*.KIV", "x.KIV"},
        {"C:", "C:\\*.KIV", "help.KIV"},
        {"C:\\SUB\\", "C:\\SUB\\*.KIV", "x.KIV"},
        // A directory ends with the separator it uses itself.
        {"sub/", "sub/*.KIV", "x.KIV"},
        {"C:/SUB", "C:/SUB/*.KIV", "x.KIV"},
        {"empty", "empty\\*.KIV", ""},
    };
    for (const auto& c : cases) {
        new_directory(c.input);
        EXPECT_EQ(cells(1, 16, static_cast<int>(c.pattern.size()) + 1), c.pattern + " ") << c.input;
        if (!c.first.empty()) {
            EXPECT_EQ(listed(1).substr(0, c.first.size()), c.first) << c.input;
        }
        EXPECT_EQ(cells(0, 1, 23), " Current File: help.KIV") << c.input;
    }
    // The empty listing: ENTER takes nothing, "?" shows nothing.
    EXPECT_EQ(listed(1), std::string(13, ' '));
    const auto empty = video_bytes();
    press(enter);
    type("?");
    press(right);
    EXPECT_EQ(video_bytes(), empty);
    EXPECT_EQ(help_file(), "help.KIV");

    // Not a directory: the message on row 0, the directory as it was.
    new_directory("nope");
    EXPECT_EQ(cells(0, 0, 51), " nope not found or not a directory. Press any key. ");
    press(pc::scan::space);
    EXPECT_EQ(cells(1, 16, 12), "empty\\*.KIV ");
    // ESC at the prompt, and an empty input, change nothing.
    press(pc::scan::f1);
    type("sub");
    press(esc);
    EXPECT_EQ(cells(1, 16, 12), "empty\\*.KIV ");
    new_directory("");
    EXPECT_EQ(cells(1, 16, 12), "empty\\*.KIV ");
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

TEST_F(ChangeFile, LongInputEchoIsCutToTheRow) {
    boot_with_files(0);
    open_change_file();
    const std::string input(54, 'q');
    new_directory(input);
    // The echo gives way so that the message's own words fit the row.
    const std::string r0 = row(0);
    EXPECT_EQ(r0.substr(0, 35), " " + std::string(34, 'q'));
    EXPECT_EQ(r0.substr(35), " not found or not a directory. Press any key.");
    press(pc::scan::space);
    EXPECT_TRUE(shows(change_file_mark));
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

TEST_F(ChangeFile, AlternateGraphicsDirectory) {
    std::filesystem::create_directories(dir() / "pics");
    boot_with_files(0);
    open_change_file();
    press(pc::scan::f2);
    EXPECT_TRUE(shows("Enter alternate graphics directory"));
    type("pics");
    press(enter);
    EXPECT_EQ(std::string(config_name_text(live().graphics_dir)), "pics\\");
    EXPECT_TRUE(shows(change_file_mark));
    // Offered for editing next time; a wrong one is refused.
    press(pc::scan::f2);
    EXPECT_NE(row(2).find("pics\\"), std::string::npos) << row(2);
    type("x");
    press(enter);
    EXPECT_NE(row(0).find("pics\\x not found or not a directory."), std::string::npos) << row(0);
    press(pc::scan::space);
    EXPECT_EQ(std::string(config_name_text(live().graphics_dir)), "pics\\");
    // ESC changes nothing; an emptied input clears it.
    press(pc::scan::f2);
    type("zzz");
    press(esc);
    EXPECT_EQ(std::string(config_name_text(live().graphics_dir)), "pics\\");
    press(pc::scan::f2);
    for (int i = 0; i < 5; ++i) press(pc::scan::backspace, 0, 1);
    press(enter);
    EXPECT_EQ(std::string(config_name_text(live().graphics_dir)), "");
    press(pc::scan::backspace);
    EXPECT_TRUE(shows(main_menu_mark)) << "BKSP leads back to the Main Menu";
    press(esc);
    EXPECT_EQ(video_bytes(), before_);
}

TEST_F(ChangeFile, NameTooLongForTheHelpFileNameIsRefused) {
    // A directory of 54 characters, the prompt's limit: its prefix has 55,
    // so names of 9 characters make 64 (the most that fits) and of 10, 65.
    const std::string deep = "C:\\D0000000\\D1111111\\D2222222\\D3333333\\D4444444\\D55555";
    ASSERT_EQ(deep.size(), 54u);
    const std::filesystem::path host =
        dir() / "D0000000" / "D1111111" / "D2222222" / "D3333333" / "D4444444" / "D55555";
    std::filesystem::create_directories(host);
    for (const char* name : {"AB.KIV", "ABCDE.KIV", "ABCDEF.KIV", "ABCDEFGH.KIV"}) std::ofstream(host / name) << "";
    boot_with_files(0);
    open_change_file();
    new_directory(deep);
    ASSERT_EQ(listed(4).substr(0, 12), "ABCDEFGH.KIV") << screen_text();
    struct Case {
        int at;
        bool fits;
    };
    for (const Case c : {Case{4, false}, Case{3, false}}) {
        while (highlighted_index(4) < c.at) press(right);
        while (highlighted_index(4) > c.at) press(left);
        const auto listing = video_bytes();
        const std::size_t beeps = tones();
        press(enter);
        EXPECT_EQ(tones(), beeps + 1) << c.at;
        type("?");
        EXPECT_EQ(tones(), beeps + 2) << c.at;
        EXPECT_EQ(video_bytes(), listing) << c.at;
        EXPECT_EQ(help_file(), "help.KIV") << c.at;
    }
    // Nine characters fit exactly.
    press(left);
    press(enter);
    EXPECT_EQ(help_file(), deep + "\\ABCDE.KIV");
    EXPECT_EQ(help_file().size(), 64u);
    // The Keyword Menu cannot open that empty file and goes back to the
    // Main Menu (the message keeps the name's end); Change file then shows
    // the 64-character name short of the frame, and lists its directory.
    const std::string message = " [..." + help_file().substr(64 - 41) + "] not a Kivdoc file Press any key.";
    EXPECT_EQ(cells(0, 0, static_cast<int>(message.size())), message) << screen_text();
    press(pc::scan::space);
    ASSERT_TRUE(shows(main_menu_mark)) << screen_text();
    type("c");
    EXPECT_EQ(cells(0, 16, 63), help_file().substr(0, 63));
    EXPECT_EQ(character(0, 79), frame_character);
    EXPECT_EQ(cells(1, 16, 61), deep + "\\*.KIV ");
    EXPECT_EQ(listed(2).substr(0, 9), "ABCDE.KIV");
}

} // namespace
} // namespace kiv::test
