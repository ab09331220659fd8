// Searching the viewed entry (F3, F4): the match brought into view and
// marked, the "not found" row with its scan offer or its key prompt, the
// scan handed to the Keyword Menu, and marks that never leave the window.
#include "tests/viewer/viewer_test_base.hpp"

#include "pc/pit.hpp"

namespace kiv::test {
namespace {

std::string source() {
    std::string s = "*alpha\nnothing here\na needle in line 1\n";
    for (int i = 2; i < 30; ++i) s += "filler " + std::to_string(i) + "\n";
    s += std::string(100, 'x') + "needle\n";
    s += "*bravo\nbravo has\nthe word zebra in it\n";
    s += "*charlie\nthe last entry\n";
    return s;
}

class ViewerSearch : public ViewerTest {
protected:
    void SetUp() override {
        compile("help", source());
        ConfigBlock config = config_for("help");
        config.attr_border = 0xF4; // a blinking frame: a stray unmark would show
        boot(config);
    }
    void search(const std::string& text) {
        press(pc::scan::f3);
        ASSERT_EQ(row(1).substr(0, 27), "\xB1 Enter text to search for ") << screen_text();
        type(text);
        press(pc::scan::enter);
    }
    [[nodiscard]] bool marked(int r, int column) const { return (attribute(r, column) & 0x80) != 0; }
    [[nodiscard]] int marks_on(int r) const {
        int n = 0;
        for (int c = 1; c < 79; ++c) n += marked(r, c) ? 1 : 0; // inside the frame
        return n;
    }
    [[nodiscard]] std::size_t tones() { return machine().timer().tones().size(); }
};

TEST_F(ViewerSearch, FindsMarksAndGoesOn) {
    view("alpha");
    ASSERT_EQ(window_top("alpha"), 0);
    search("NEEDLE");
    for (int c = 4; c < 10; ++c) EXPECT_TRUE(marked(2, c)) << c;
    EXPECT_FALSE(marked(2, 3));
    EXPECT_FALSE(marked(2, 10));
    EXPECT_EQ(text_at(1), "nothing here"); // in view already: nothing moved

    // Line 30, columns 100 to 105: the view moves right and down just enough.
    press(pc::scan::f4);
    EXPECT_EQ(text_at(21), std::string(70, 'x') + "needle");
    EXPECT_EQ(text_at(1), ""); // "filler 10" lies left of the view now
    for (int c = 72; c < 78; ++c) EXPECT_TRUE(marked(21, c)) << c;
    EXPECT_EQ(marks_on(21), 6);
    EXPECT_EQ(marks_on(2), 0);

    // No further match: the offer to scan on, which takes only Y or N.
    const std::size_t beeps = tones();
    const std::string middle = row(12);
    press(pc::scan::f4);
    EXPECT_EQ(row(12).rfind("[NEEDLE] not found. Scan next entries? (Y/N)", 0), 0u) << screen_text();
    EXPECT_GT(tones(), beeps);
    const std::size_t before_q = tones();
    press(pc::key_for_char('q').value());
    EXPECT_GT(tones(), before_q);
    EXPECT_EQ(row(12).rfind("[NEEDLE] not found.", 0), 0u);
    press(pc::key_for_char('n').value());
    EXPECT_EQ(row(12), middle);
    EXPECT_EQ(marks_on(21), 6);
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerSearch, EmptyTextAndF4WithoutASearchDoNothing) {
    view("alpha");
    const auto shown = video_bytes();
    press(pc::scan::f4);
    EXPECT_EQ(video_bytes(), shown);
    press(pc::scan::f3);
    press(pc::scan::enter);
    EXPECT_EQ(video_bytes(), shown);
    press(pc::scan::f3);
    type("needle");
    press(pc::scan::esc);
    EXPECT_EQ(video_bytes(), shown);
    press(pc::scan::f4);
    EXPECT_EQ(video_bytes(), shown);
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerSearch, TheLastEntryAsksForAKeyOnly) {
    view("charlie");
    const auto shown = video_bytes();
    search("zebra");
    EXPECT_EQ(row(12).rfind("[zebra] not found. Press any key.", 0), 0u) << screen_text();
    press(pc::key_for_char('y').value());
    EXPECT_EQ(video_bytes(), shown);
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerSearch, YesScansTheNextEntries) {
    view("alpha");
    search("zebra");
    EXPECT_EQ(row(12).rfind("[zebra] not found. Scan next entries? (Y/N)", 0), 0u) << screen_text();
    press(pc::key_for_char('y').value(), 10);
    ASSERT_NE(window_top("bravo"), -1) << screen_text();
    const int r = find_row("the word zebra in it");
    ASSERT_NE(r, -1);
    for (int c = 11; c < 16; ++c) EXPECT_TRUE(marked(r, c)) << c;
    EXPECT_EQ(marks_on(r), 5);
    // F4 goes on from that match in the new entry.
    press(pc::scan::f4);
    EXPECT_EQ(row(12).rfind("[zebra] not found. Scan next entries? (Y/N)", 0), 0u) << screen_text();
    press(pc::key_for_char('N').value());
    EXPECT_EQ(leave(), 0);
}

// The far match marked with the view at offset 30; Left moves the view so
// the match would reach over the frame: a new F3 unmarks only what shows.
TEST_F(ViewerSearch, MarksStayInsideTheWindow) {
    view("alpha");
    search("needle");
    press(pc::scan::f4);
    ASSERT_EQ(marks_on(21), 6);
    press(pc::scan::left);
    EXPECT_EQ(attribute(21, 79), 0xF4);
    press(pc::scan::f3);
    press(pc::scan::esc);
    EXPECT_EQ(attribute(21, 78), config_.attr_normal);
    EXPECT_EQ(attribute(21, 79), 0xF4);
    EXPECT_EQ(attribute(22, 0), 0xF4);
    EXPECT_EQ(leave(), 0);
}

} // namespace
} // namespace kiv::test
