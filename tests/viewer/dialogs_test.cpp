// The dialog helpers as the screens use them: the input field's keys in
// the viewer's search prompt, a full field, and a message line that holds a
// name too long for its row.
#include "tests/viewer/viewer_test_base.hpp"

#include "pc/names.hpp"

#include "viewer/resident_state.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace kiv::test {
namespace {

class Dialogs : public ViewerTest {
protected:
    void SetUp() override {
        compile("help", "*alpha\nsome text\n*beta\nmore\n");
        boot(config_for("help"));
    }
    // The prompt's field: row 2, columns 1 to 41.
    [[nodiscard]] std::string field() const { return row(2).substr(1, 41); }
    static std::string padded(const std::string& s) { return s + std::string(41 - s.size(), ' '); }
};

TEST_F(Dialogs, InputFieldKeys) {
    view("alpha");
    press(pc::scan::f3);
    EXPECT_EQ(field(), padded(""));
    for (int c = 1; c <= 41; ++c) EXPECT_EQ(attribute(2, c), config_.attr_selection) << c;
    type("abc");
    EXPECT_EQ(field(), padded("abc"));
    press(pc::scan::left);
    press(pc::scan::left);
    type("X");
    EXPECT_EQ(field(), padded("aXbc"));
    press(pc::scan::del);
    EXPECT_EQ(field(), padded("aXc"));
    press(pc::scan::backspace);
    EXPECT_EQ(field(), padded("ac"));
    press(pc::scan::right);
    press(pc::scan::right); // past the end: a blank
    type("d");
    EXPECT_EQ(field(), padded("ac d"));
    for (int i = 0; i < 6; ++i) press(pc::scan::left, 0, 1);
    press(pc::scan::backspace); // at the start: nothing
    press(pc::scan::down);      // not in notes mode: ignored
    EXPECT_EQ(field(), padded("ac d"));
    type("Z");
    EXPECT_EQ(field(), padded("Zac d"));
    press(pc::scan::esc);
    EXPECT_EQ(leave(), 0);
}

TEST_F(Dialogs, AFullFieldDropsItsLastCharacter) {
    view("alpha");
    press(pc::scan::f3);
    for (int i = 0; i < 41; i += 10) type(std::string(std::min(10, 41 - i), 'a')); // the BIOS buffer holds 15
    EXPECT_EQ(field(), std::string(41, 'a'));
    type("b");
    EXPECT_EQ(field(), std::string(40, 'a') + "b");
    type("c");
    EXPECT_EQ(field(), std::string(40, 'a') + "c");
    press(pc::scan::enter);
    // Searched for as kept: 41 characters.
    EXPECT_EQ(row(12).rfind("[" + std::string(40, 'a') + "c] not found. Scan next entries? (Y/N)", 0), 0u)
        << screen_text();
    press(pc::key_for_char('n').value());
    EXPECT_EQ(leave(), 0);
}

// A name too long for the row gives way to the message's words, keeping
// its end; " Press any key." stays on the row and the row comes back whole.
TEST_F(Dialogs, MessagesAreCutToTheirRow) {
    std::ofstream(dir() / "bad.KIV", std::ios::binary) << "XKIV and nothing a help file has";
    // Request 2 keeps names with their directory: 64 characters at most.
    const std::string here = host_to_dos(std::filesystem::weakly_canonical(dir())) + "\\";
    ASSERT_LT(here.size() + 11, 64u);
    const std::string long_name = "C:\\" + std::string(53, 'n') + "tail.KIV";
    const std::string long_bad = here + std::string(64 - here.size() - 11, 'b') + "/../bad.KIV";
    std::filesystem::create_directory(dir() / std::string(64 - here.size() - 11, 'b'));
    const struct {
        std::string name, message;
    } cases[] = {
        {long_name, "Cannot open [..." + long_name.substr(long_name.size() - 47) + "]"},
        {"bad.KIV", "[" + here + "bad.KIV] not a Kivdoc file"},
        {long_bad, "[..." + long_bad.substr(long_bad.size() - 41) + "] not a Kivdoc file"},
    };
    for (const auto& c : cases) {
        view("alpha");
        EXPECT_EQ(leave(), 0);
        ASSERT_EQ(call(2, text_data(c.name)), 0);
        // Quick Return set again by hand: the file is opened and fails.
        ASSERT_EQ(call(3, std::vector<std::uint8_t>(settings_snapshot_size), settings_snapshot_size), 0);
        auto snap = last_request().data_after;
        snap[snapshot_at::quick_return] = 1;
        ASSERT_EQ(call(4, snap), 0);
        const auto before = video_bytes();
        quick_return_key();
        const std::string shown = c.message.substr(0, 64);
        EXPECT_EQ(row(0), " " + shown + " Press any key." + std::string(64 - shown.size(), ' ')) << c.name;
        press(pc::scan::space);
        EXPECT_EQ(video_bytes(), before) << c.name;
        ASSERT_EQ(call(2, text_data("help.KIV")), 0);
    }
}

} // namespace
} // namespace kiv::test
