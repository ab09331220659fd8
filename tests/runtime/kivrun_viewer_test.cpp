// Kivrun's reduced viewer on the simulated PC: its window and key help, the
// keys it acts on and the ones it ignores (screen untouched), notes written
// back, the picture display with its own smaller key table, the screen put
// back byte for byte, and no idle calls while it waits for a key.
#include "tests/runtime/kivrun_scenario.hpp"

#include "pc/video.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/viewer/picture_files.hpp"

#include <algorithm>
#include <filesystem>

namespace kiv::test {
namespace {

// Runs the viewer inside request 1 and plays keys into it, comparing text rows, video memory,
// pixels and the help file with what they should be. SetUp writes the help file and the two
// pictures it names, loads Kivrun and keeps a copy of the application's screen. A test calls show
// first, since the keys are meant for an open viewer, then press, type or ch, and ends the request
// with ESC. Steps that draw a picture wait picture_ticks, longer than text steps.
constexpr std::uint64_t picture_ticks = 40;
constexpr std::string_view rule_help = " Arrow keys:scroll  Z:zoom  G:graphics  N:notes  ESC:exit help ";

class KivrunViewer : public KivrunScenario {
protected:
    void SetUp() override {
        compile("help", runtime_help_source());
        const auto screen_picture = [](int mode, std::uint32_t seed) {
            TestPicture p;
            p.mode = mode;
            p.seed = seed;
            return make_picture(p);
        };
        write_bytes(dir() / "SMALL.PCX", screen_picture(16, 7));
        write_bytes(dir() / "BIG.PCX", screen_picture(18, 8));
        boot_kivrun(runtime_config());
        ASSERT_EQ(load_code, 0);
        // The reference for the screen put back later; it has to be taken before a viewer opens.
        app_screen_ = video_bytes();
    }
    // value() throws for a character that no key gives, so a bad test character ends the test at
    // once.
    void ch(char c, std::uint64_t ticks = 2) { press(pc::key_for_char(c).value(), ticks); }
    [[nodiscard]] std::vector<std::uint8_t> pixels() { return machine().video().snapshot().rgb; }
    [[nodiscard]] bool video_file_left() const {
        for (const auto& e : std::filesystem::directory_iterator(dir())) {
            std::string name = e.path().filename().string();
            // The comparison ignores case. Taking unsigned char matters because std::tolower is
            // undefined for negative values, which a plain char can hold.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (name == "kivkivki.vid") return true;
        }
        return false;
    }
    void leave_and_expect_screen_back() {
        // Waits as long as for a picture, because the same check is used when ESC leaves a
        // graphics mode.
        press(pc::key(pc::scan::esc), picture_ticks);
        EXPECT_FALSE(viewer_open());
        EXPECT_EQ(request_result(), 0);
        EXPECT_EQ(machine().video().mode(), 3);
        EXPECT_EQ(video_bytes(), app_screen_);
        EXPECT_FALSE(video_file_left());
    }

    std::vector<std::uint8_t> app_screen_;
};

TEST_F(KivrunViewer, WindowAboveTheCursorLineWithItsOwnKeyHelp) {
    show("printf");
    ASSERT_TRUE(viewer_open());
    // Cursor on row 24: rows 0 to 23, text rows 1 to 21.
    EXPECT_EQ(row(0).substr(1, 8), " printf ");
    EXPECT_EQ(row(1).substr(2, 13), "printf line 0");
    EXPECT_EQ(row(21).substr(2, 14), "printf line 20");
    EXPECT_EQ(row(22).substr(8, rule_help.size()), rule_help);
    EXPECT_EQ(row(23), std::string(80, static_cast<char>(frame_character)));
    EXPECT_EQ(row(24).substr(0, 19), "Application row 24 ");
    leave_and_expect_screen_back();
}

TEST_F(KivrunViewer, KeysOutsideItsTableChangeNothing) {
    show("printf");
    ASSERT_TRUE(viewer_open());
    const auto shown = video_bytes();
    const std::vector<pc::KeyPress> ignored{pc::key(pc::scan::f1),
                                            pc::key(pc::scan::f2),
                                            pc::key(pc::scan::f3),
                                            pc::key(pc::scan::f4),
                                            pc::key(pc::scan::f10),
                                            pc::key(pc::scan::backspace),
                                            *pc::key_for_char('s'),
                                            *pc::key_for_char('S'),
                                            *pc::key_for_char('-'),
                                            *pc::key_for_char('+'),
                                            *pc::key_for_char('x'),
                                            pc::key(pc::scan::tab),
                                            pc::key(pc::scan::enter),
                                            pc::key(pc::scan::pg_up, pc::ctrl_key),
                                            pc::key(pc::scan::pg_dn, pc::ctrl_key),
                                            pc::alt('x')};
    // The keys go to the same open viewer one after another, and the screen is compared with one
    // reference, so even a small scroll is caught at the key that made it.
    for (const pc::KeyPress k : ignored) {
        press(k, 4);
        EXPECT_TRUE(viewer_open()) << int{k.scan};
        EXPECT_EQ(video_bytes(), shown) << int{k.scan} << " " << int{k.modifiers};
    }
    leave_and_expect_screen_back();
}

TEST_F(KivrunViewer, ScrollingAndZoomAsInTheHelpViewer) {
    show("printf");
    struct Step {
        pc::KeyPress key;
        int row;
        int column;
        std::string text;
    };
    const std::vector<Step> steps{
        {pc::key(pc::scan::down), 1, 2, "printf line 1 "},
        {pc::key(pc::scan::up), 1, 2, "printf line 0 "},
        {pc::key(pc::scan::up), 1, 2, "printf line 0 "}, // nothing above line 0
        {pc::key(pc::scan::end), 21, 2, "printf line 29"},
        {pc::key(pc::scan::pg_dn), 21, 2, "printf line 29"},
        {pc::key(pc::scan::home), 1, 2, "printf line 0 "},
        {pc::key(pc::scan::pg_dn), 1, 2, "printf line 9 "},
        {pc::key(pc::scan::pg_up), 1, 2, "printf line 0 "},
        {pc::key(pc::scan::right), 1, 2, "f line 0 "},
        {pc::key(pc::scan::left), 1, 2, "printf line 0 "},
        {pc::key(pc::scan::right, pc::ctrl_key), 1, 2, "        "},
        {pc::key(pc::scan::left, pc::ctrl_key), 1, 2, "printf line 0 "},
    };
    for (const Step& s : steps) {
        press(s.key, 3);
        EXPECT_EQ(row(s.row).substr(static_cast<std::size_t>(s.column), s.text.size()), s.text) << int{s.key.scan};
    }
    // Z: the whole 25 rows; Z again: back above the cursor line.
    ch('z', 3);
    EXPECT_EQ(row(23).substr(8, rule_help.size()), rule_help);
    EXPECT_EQ(row(24), std::string(80, static_cast<char>(frame_character)));
    ch('Z', 3);
    EXPECT_EQ(row(22).substr(8, rule_help.size()), rule_help);
    EXPECT_EQ(row(24).substr(0, 19), "Application row 24 ");
    leave_and_expect_screen_back();
}

TEST_F(KivrunViewer, NotesAreWrittenBackToTheHelpFile) {
    const auto before = read_bytes(dir() / "help.KIV");
    show("notes");
    ASSERT_TRUE(viewer_open());
    ch('n');
    type("hello");
    press(pc::key(pc::scan::enter), 4);
    // Row 1 is the first line of the entry, so its first notes line, a lone ']', is on row 2 and
    // the typed text follows the bracket.
    EXPECT_NE(row(2).find("]hello"), std::string::npos);
    const auto after = read_bytes(dir() / "help.KIV");
    // The text goes into room the file already has, so the size stays the same. The count below
    // must then be 5, one for each letter of "hello", which shows that nothing else was touched.
    ASSERT_EQ(after.size(), before.size());
    const std::string text(after.begin(), after.end());
    EXPECT_NE(text.find("hello"), std::string::npos);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 5u);
    press(pc::scan::esc);
    EXPECT_EQ(request_result(), 0);
    EXPECT_EQ(video_bytes(), app_screen_);
}

TEST_F(KivrunViewer, PicturesWithTheModulesOwnKeys) {
    show("picture", picture_ticks);
    ASSERT_TRUE(viewer_open());
    // Adaptor type 2 (EGA) skips the mode 18 picture for the mode 16 one.
    ASSERT_EQ(machine().video().mode(), 16);
    const auto picture = pixels();
    const std::vector<pc::KeyPress> ignored{pc::key(pc::scan::backspace),
                                            *pc::key_for_char('-'),
                                            *pc::key_for_char('+'),
                                            pc::key(pc::scan::pg_up, pc::ctrl_key),
                                            pc::key(pc::scan::pg_dn, pc::ctrl_key),
                                            pc::key(pc::scan::f1),
                                            *pc::key_for_char('s'),
                                            pc::key(pc::scan::f3)};
    for (const pc::KeyPress k : ignored) {
        press(k, picture_ticks);
        EXPECT_TRUE(viewer_open()) << int{k.scan};
        EXPECT_EQ(machine().video().mode(), 16) << int{k.scan};
        // EXPECT_TRUE on the comparison keeps a failure from printing the pixel vectors and names
        // the key instead.
        EXPECT_TRUE(pixels() == picture) << int{k.scan};
    }
    // A pan key does act: Down moves the view.
    press(pc::key(pc::scan::down), picture_ticks);
    EXPECT_FALSE(pixels() == picture);
    // Up has to bring back the same pixels, which shows that the two pan steps are equal.
    press(pc::key(pc::scan::up), picture_ticks);
    EXPECT_TRUE(pixels() == picture);

    // G: back to the text of the entry; G again: the picture.
    press(*pc::key_for_char('g'), picture_ticks);
    // The request has not ended: G only changes the display, and the title row shows the same
    // entry.
    EXPECT_EQ(machine().video().mode(), 3);
    EXPECT_NE(row(0).find(" picture "), std::string::npos);
    press(*pc::key_for_char('G'), picture_ticks);
    EXPECT_EQ(machine().video().mode(), 16);
    // ESC in the picture ends the help with the application's screen back.
    leave_and_expect_screen_back();
}

TEST_F(KivrunViewer, NoIdleCallsWhileWaitingForAKey) {
    int idle_calls = 0;
    const pc::FarPtr old28 = machine().vector(0x28);
    const pc::FarPtr counter{0x9000, 0x0020};
    // Counts and then calls the old handler, so the DOS idle interrupt goes on working as before.
    machine().set_handler(counter, [&idle_calls, old28](pc::Machine& m, pc::Regs& r) {
        ++idle_calls;
        m.call_interrupt_handler(old28, r);
    });
    machine().set_vector(0x28, counter);
    // Thirty ticks with no key pressed leave ample time for an idle call to show up in the count.
    show("printf", 30);
    ASSERT_TRUE(viewer_open());
    // Read while the viewer is still open, so the count covers its wait and not what the
    // application does after the request.
    EXPECT_EQ(idle_calls, 0);
    press(pc::scan::esc);
    EXPECT_EQ(request_result(), 0);
}

} // namespace
} // namespace kiv::test
