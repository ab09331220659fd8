// Kivtop's start-up on the simulated PC: the banner, a second start that
// finds the first copy, the block read from the program's own file, and
// the hot key in screen modes where the pop-up must not appear.
#include "tests/viewer/kivtop_scenario.hpp"

#include "config/block_file.hpp"
#include "pc/keys.hpp"

#include <fstream>

namespace kiv::test {
namespace {

// The tests take "alpha" on the screen as the sign of an open Keyword Menu. The application's own
// rows run through the alphabet in order and so cannot contain it.
const std::string small_source =
    "*alpha\n"
    "The first entry.\n"
    "*beta\n"
    "The second entry.\n";

class KivtopStartup : public KivtopScenario {
protected:
    [[nodiscard]] int find_text(const std::string& text) const {
        const auto all = rows();
        for (std::size_t r = 0; r < all.size(); ++r)
            if (all[r].find(text) != std::string::npos) return static_cast<int>(r);
        return -1;
    }
    // Request 5 made by a program of the test's own (no application runs).
    std::uint16_t call_unload() {
        pc::Regs r;
        r.ax = kivtop_service;
        r.cx = 5;
        machine().interrupt(0x16, r);
        return r.ax;
    }
};

// After the banner and "Kivtop loading", each on a line of its own: the hot
// keys as configured and, without a default help file, how to choose one.
TEST_F(KivtopStartup, StartUpNamesTheHotKeysAndHowToChooseAFile) {
    compile("help", small_source);
    struct Case {
        std::string help;
        std::uint16_t main_shift, main_scan, quick_shift, quick_scan;
        std::string keys;
        bool advice;
    } const cases[] = {
        {"help", 0x08, 0x35, 0x08, 0x2B, "Alt+/ pops up help, Alt+\\ returns to the last entry viewed", false},
        {"", 0x08, 0x35, 0x08, 0x2B, "Alt+/ pops up help, Alt+\\ returns to the last entry viewed", true},
        {"help", 0x04 | 0x02, 0x3B, 0x04, 0x0F, "Ctrl+Shift+F1 pops up help, Ctrl+Tab returns to the last entry viewed",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        power_on();
        ConfigBlock config = config_for(c.help);
        if (c.help.empty()) config.help_file = make_config_name("");
        config.main_shift = c.main_shift;
        config.main_scan = c.main_scan;
        config.quick_shift = c.quick_shift;
        config.quick_scan = c.quick_scan;
        EXPECT_EQ(load(std::make_shared<Kivtop>(config)), 0);
        const int loading = find_text("Kivtop loading");
        ASSERT_NE(loading, -1) << screen_text();
        EXPECT_EQ(row(loading).find_last_not_of(' '), std::string("Kivtop loading").size() - 1);
        EXPECT_EQ(find_text(c.keys), loading + 1) << screen_text();
        const int advice = find_text("No default help file: choose one with Change file (Main Menu) or kivuse NAME");
        EXPECT_EQ(advice, c.advice ? loading + 2 : -1) << screen_text();
        // The text ends its line: the cursor waits at the start of the next.
        pc::Regs cursor;
        cursor.ax = 0x0300;
        machine().interrupt(0x10, cursor);
        EXPECT_EQ(cursor.dl(), 0);
        EXPECT_EQ(cursor.dh(), loading + (c.advice ? 3 : 2));
    }
}

TEST_F(KivtopStartup, SecondStartFindsTheFirstCopy) {
    compile("help", small_source);
    power_on();
    auto first = std::make_shared<Kivtop>(config_for("help"));
    auto second = std::make_shared<Kivtop>(config_for("help"));
    EXPECT_EQ(load(first), 0);
    const std::string after_first = screen_text();
    EXPECT_EQ(row(0).substr(0, 20), "Kivtop Version 1.00 ");
    EXPECT_NE(after_first.find("Kivtop loading"), std::string::npos);
    EXPECT_EQ(after_first.find("already loaded"), std::string::npos);
    EXPECT_EQ(load(second), 0);
    EXPECT_NE(screen_text().find("Kivtop already loaded"), std::string::npos);
    EXPECT_EQ(machine().resident_psps().size(), 1u);

    // The first copy still answers: the hot key shows its Keyword Menu.
    kivtop_ = first;
    config_ = config_for("help");
    start_app();
    first->config().initial_screen = 1;
    hot_key();
    EXPECT_NE(find_text("alpha"), -1) << screen_text();
    press(pc::scan::esc);
    EXPECT_EQ(find_text("alpha"), -1);
}

TEST_F(KivtopStartup, TheHelpFileNameGetsItsExtension) {
    power_on();
    for (const char* name : {"", "help", "C:\\DOCS\\TOOLS"}) {
        auto program = std::make_shared<Kivtop>(config_for(name));
        (void)load(program);
        EXPECT_EQ(config_name_text(program->config().help_file), std::string(name) + ".KIV");
        EXPECT_EQ(call_unload(), 0);
    }
}

TEST_F(KivtopStartup, HotKeyOpensTheConfiguredFirstScreen) {
    compile("help", small_source);
    for (const std::uint8_t first : {std::uint8_t{0}, std::uint8_t{1}}) {
        ConfigBlock config = config_for("help");
        config.initial_screen = first;
        boot(config);
        const auto before = video_bytes();
        hot_key();
        EXPECT_NE(video_bytes(), before);
        // The Keyword Menu lists the keywords; the Main Menu does not.
        EXPECT_EQ(find_text("alpha") != -1, first != 0) << screen_text();
        press(pc::scan::esc);
        EXPECT_EQ(video_bytes(), before);
    }
}

TEST_F(KivtopStartup, SettingsComeFromTheProgramsOwnFile) {
    compile("other", small_source);
    ConfigBlock block = as_built_kivtop();
    block.help_file = make_config_name("other");
    block.main_scan = 0x2C; // Alt+Z
    block.main_shift = 0x08;
    block.initial_screen = 1;
    const std::filesystem::path exe = dir() / "kivtop";
    std::ofstream(exe, std::ios::binary) << std::string(5000, '\x90');
    ASSERT_EQ(append_config_trailer(exe, block), BlockFileStatus::ok);

    power_on();
    kivtop_ = std::make_shared<Kivtop>(exe);
    EXPECT_EQ(load(kivtop_), 0);
    EXPECT_EQ(config_name_text(kivtop_->config().help_file), "other.KIV");
    config_ = block;
    start_app();
    press(pc::key(0x35, pc::alt_key), 4); // the as-built hot key is not this program's
    EXPECT_EQ(find_text("alpha"), -1);
    hot_key();
    EXPECT_NE(find_text("alpha"), -1) << screen_text();
    press(pc::scan::esc);
}

TEST_F(KivtopStartup, UnreadableSettingsOrNoInstallationGiveLoadError) {
    power_on();
    auto missing = std::make_shared<Kivtop>(dir() / "no-such-kivtop");
    EXPECT_EQ(load(missing), 1);
    EXPECT_NE(screen_text().find(" LOAD ERROR!!!"), std::string::npos);
    EXPECT_TRUE(machine().resident_psps().empty());

    pc::MachineConfig unknown_dos;
    unknown_dos.critical_error_pattern = false;
    power_on(unknown_dos);
    auto program = std::make_shared<Kivtop>(config_for("help"));
    EXPECT_EQ(load(program), 1);
    EXPECT_NE(screen_text().find("Kivtop loading LOAD ERROR!!!"), std::string::npos) << screen_text();
    EXPECT_TRUE(machine().resident_psps().empty());
}

// Graphics and 40-column modes: no pop-up, the screen untouched, keys go
// on to the application, and a request gets result 3.
TEST_F(KivtopStartup, NoPopUpOutsideEightyColumnText) {
    compile("help", small_source);
    for (const std::uint8_t mode : {std::uint8_t{0x01}, std::uint8_t{0x04}, std::uint8_t{0x12}}) {
        ConfigBlock config = config_for("help");
        config.initial_screen = 1;
        AppScreen screen;
        screen.mode = mode;
        boot(config, screen);
        const auto memory = [&] {
            std::vector<std::uint8_t> bytes;
            for (std::uint32_t a = 0xA0000; a < 0xC0000; ++a) bytes.push_back(machine().memory().read8(a));
            return bytes;
        };
        const auto before = memory();
        hot_key();
        EXPECT_EQ(memory(), before) << "mode " << int{mode};
        press(pc::key_for_char('x').value());
        ASSERT_FALSE(app().keys.empty()) << "mode " << int{mode};
        EXPECT_EQ(app().keys.back() & 0xFF, 'x');
        EXPECT_EQ(call(1, text_data("alpha")), 3) << "mode " << int{mode};
        EXPECT_EQ(memory(), before) << "mode " << int{mode};
    }
}

TEST_F(KivtopStartup, MonochromeTextPopsUp) {
    compile("help", small_source);
    ConfigBlock config = config_for("help");
    config.initial_screen = 1;
    pc::MachineConfig mda;
    mda.adaptor = pc::Adaptor::mda;
    AppScreen screen;
    screen.mode = 7;
    boot(config, screen, mda);
    const auto before = video_bytes();
    hot_key();
    EXPECT_NE(find_text("alpha"), -1) << screen_text();
    press(pc::scan::esc);
    EXPECT_EQ(video_bytes(), before);
}

} // namespace
} // namespace kiv::test
