// The viewer's ways off its own text: S picks a word on the screen and
// looks it up without moving the window, F1 marks a block that reaches the
// application as typed keys, and G without a graphics line does nothing.
#include "tests/viewer/viewer_test_base.hpp"

namespace kiv::test {
namespace {

std::string source() {
    std::string s = "*alpha\nsee bravo here\n";
    for (int i = 1; i < 10; ++i) s += "alpha text " + std::to_string(i) + "\n";
    s += "paste me please\n";
    s += "*bravo\nThe bravo entry.\n";
    return s;
}

class ViewerPickAndPaste : public ViewerTest {
protected:
    void SetUp() override {
        compile("help", source());
        boot(config_for("help"));
        view("alpha");
        ASSERT_EQ(window_top("alpha"), 0);
    }
    void repeat(std::uint8_t scan, int times) {
        for (int i = 0; i < times; ++i) press(scan, 0, 1);
    }
};

TEST_F(ViewerPickAndPaste, PickedWordIsLookedUpInTheSameWindow) {
    press(pc::key_for_char('s').value());
    repeat(pc::scan::up, 11);   // from row 12 (the window's middle) to row 1
    repeat(pc::scan::right, 4); // column 6: the b of bravo
    press(pc::scan::tab);
    EXPECT_EQ(window_top("bravo"), 0) << screen_text();
    EXPECT_EQ(text_at(1), "The bravo entry.");
    press(pc::key_for_char('-').value()); // the pick added a review entry
    EXPECT_EQ(window_top("alpha"), 0);
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerPickAndPaste, EscapeInThePickChangesNothing) {
    const auto shown = video_bytes();
    press(pc::key_for_char('S').value());
    repeat(pc::scan::up, 3);
    press(pc::scan::esc);
    EXPECT_EQ(video_bytes(), shown);
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerPickAndPaste, PasteBlockIsTypedIntoTheApplication) {
    press(pc::scan::f1);
    EXPECT_EQ(row(22).substr(14, 2), " \x1B");
    EXPECT_NE(row(22).find(",HOME,END:move cursor   ESC:quit paste "), std::string::npos);
    EXPECT_EQ(row(23).substr(30, 19), " ENTER:start block ");
    // The block starts on row 11 (line 10), column 2.
    press(pc::scan::enter);
    repeat(pc::scan::right, 7);
    press(pc::scan::enter, 0, 4);
    EXPECT_EQ(request_result(), 0); // the pop-up has ended
    advance(20);
    std::string typed;
    for (const std::uint16_t k : app().keys) typed += static_cast<char>(k & 0xFF);
    EXPECT_EQ(typed, "paste me");
}

TEST_F(ViewerPickAndPaste, EscapeFromThePasteGivesBackTheKeyHelp) {
    const auto shown = video_bytes();
    press(pc::scan::f1);
    press(pc::scan::esc);
    EXPECT_EQ(video_bytes(), shown);
    EXPECT_EQ(leave(), 0);
    EXPECT_TRUE(app().keys.empty());
}

TEST_F(ViewerPickAndPaste, GraphicsKeyWithoutAPictureLineDoesNothing) {
    const auto shown = video_bytes();
    press(pc::key_for_char('g').value());
    EXPECT_EQ(video_bytes(), shown);
    EXPECT_EQ(leave(), 0);
}

} // namespace
} // namespace kiv::test
