// Editing notes lines in the viewer and writing them back into the help
// file: only the note text bytes change; ESC writes nothing; a file that
// cannot be written, or that changed under the edit, is reported and left
// exactly as it was.
#include "tests/viewer/viewer_test_base.hpp"

#include "tests/support/file_bytes.hpp"

#include <algorithm>
#include <filesystem>

namespace kiv::test {
namespace {

const std::string source =
    "*alpha\n"
    "First text line.\n"
    "]first note\n"
    "Middle line.\n"
    "]second\n"
    "Last line.\n";

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    return read_bytes(p);
}

// Where the notes line holding `text` starts in the file.
std::size_t notes_line_at(const std::vector<std::uint8_t>& file, const std::string& text) {
    std::vector<std::uint8_t> needle{0xFF, '!'};
    needle.insert(needle.end(), text.begin(), text.end());
    const auto it = std::search(file.begin(), file.end(), needle.begin(), needle.end());
    return it == file.end() ? std::string::npos : static_cast<std::size_t>(it - file.begin());
}

class ViewerNotes : public ViewerTest {
protected:
    void SetUp() override {
        compile("help", source);
        file_ = dir() / "help.KIV";
        original_ = bytes_of(file_);
        boot(config_for("help"));
        view("alpha");
        ASSERT_EQ(window_top("alpha"), 0);
        ASSERT_EQ(text_at(2), "]first note");
        ASSERT_EQ(text_at(4), "]second");
    }
    void key(char c) { press(pc::key_for_char(c).value()); }

    std::filesystem::path file_;
    std::vector<std::uint8_t> original_;
};

TEST_F(ViewerNotes, EditedNotesAreWrittenInTheirTextBytesOnly) {
    key('n');
    EXPECT_EQ(attribute(2, 2), config_.attr_selection);
    EXPECT_EQ(attribute(2, 77), config_.attr_selection);
    type(" more");
    press(pc::scan::down); // written; on to the second note
    EXPECT_EQ(attribute(2, 2), config_.attr_normal);
    EXPECT_EQ(attribute(4, 2), config_.attr_selection);
    type("!");
    press(pc::scan::down); // written; no further note in view
    EXPECT_EQ(text_at(2), "]first note more");
    EXPECT_EQ(text_at(4), "]second!");
    EXPECT_EQ(attribute(4, 2), config_.attr_normal);

    const auto after = bytes_of(file_);
    ASSERT_EQ(after.size(), original_.size());
    const std::size_t first = notes_line_at(original_, "first note");
    const std::size_t second = notes_line_at(original_, "second");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool in_text = (i >= first + 2 && i < first + 77) || (i >= second + 2 && i < second + 77);
        if (!in_text) {
            EXPECT_EQ(after[i], original_[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(notes_line_at(after, std::string("first note more") + '\0'), first);
    EXPECT_EQ(notes_line_at(after, std::string("second!") + '\0'), second);
    EXPECT_EQ(leave(), 0);

    // The next pop-up reads the file afresh.
    view("alpha");
    EXPECT_EQ(text_at(2), "]first note more");
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerNotes, UpGoesBackToTheNoteAbove) {
    key('n');
    press(pc::scan::down);
    press(pc::scan::end);
    type("2");
    press(pc::scan::up); // second written, back to the first
    EXPECT_EQ(attribute(2, 2), config_.attr_selection);
    press(pc::scan::backspace);
    press(pc::scan::enter);
    EXPECT_EQ(text_at(2), "]first not");
    EXPECT_EQ(text_at(4), "]second2");
    EXPECT_EQ(leave(), 0);
    EXPECT_NE(notes_line_at(bytes_of(file_), std::string("first not") + '\0'), std::string::npos);
}

TEST_F(ViewerNotes, EscapeWritesNothing) {
    key('n');
    type("zzz");
    press(pc::scan::esc);
    EXPECT_EQ(text_at(2), "]first note");
    EXPECT_EQ(bytes_of(file_), original_);
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(bytes_of(file_), original_);
}

TEST_F(ViewerNotes, AReadOnlyFileIsReportedAndKept) {
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    key('n');
    type("zzz");
    press(pc::scan::enter);
    EXPECT_EQ(row(0).rfind(" Cannot write notes to [help.KIV] Press any key.   ", 0), 0u) << row(0);
    press(pc::scan::space);
    EXPECT_EQ(text_at(2), "]first note");
    EXPECT_EQ(bytes_of(file_), original_);
    press(pc::scan::down); // the viewer goes on with the file reopened
    EXPECT_EQ(text_at(1), "]first note");
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerNotes, AFileThatChangedUnderTheEditIsNotWritten) {
    key('n');
    type("zzz");
    // Another program recompiles the file while the field is open: the line
    // is no longer a notes line there.
    compile("help",
            "*alpha\nFirst text line, longer now.\nNo notes any more, only text in this entry.\n"
            "Middle line.\nsecond line\nLast line.\n");
    const auto recompiled = bytes_of(file_);
    press(pc::scan::enter);
    EXPECT_EQ(row(0).rfind(" [help.KIV] has changed: notes not written Press any key.   ", 0), 0u) << row(0);
    press(pc::scan::space);
    EXPECT_EQ(bytes_of(file_), recompiled);
    EXPECT_EQ(text_at(2), "No notes any more, only text in this entry.");
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerNotes, OnlyNotesOnTheTextRowsAreOffered) {
    EXPECT_EQ(leave(), 0);
    // The cursor on row 12: rows 13 to 24, nine text rows; the note is line 9.
    std::string text = "*beta\n";
    for (int i = 0; i < 9; ++i) text += "text " + std::to_string(i) + "\n";
    text += "]below the window\n";
    compile("help", text);
    const auto before = bytes_of(file_);
    AppScreen screen;
    screen.cursor_row = 12;
    boot(config_for("help"), screen);
    view("beta");
    ASSERT_EQ(window_top("beta"), 13);
    const auto shown = video_bytes();
    key('n');
    type("x");
    press(pc::scan::enter);
    EXPECT_EQ(video_bytes(), shown);
    press(pc::scan::down);
    EXPECT_EQ(text_at(22), "]below the window");
    EXPECT_EQ(leave(), 0);
    EXPECT_EQ(bytes_of(file_), before);
}

} // namespace
} // namespace kiv::test
