// kivtitle with scripted answers on standard input: the dialogue, the
// title's bytes in the file, refusals, and damaged files left untouched.
#include "tests/tools/tool_fixture.hpp"

#include "format/help_reader.hpp"

namespace kiv::test {
namespace {

const std::string banner = "KIVTITLE V1.00  help file title setter\n";
// 39 blanks show the room for a title; the 40 backspaces then step back over the "]" and all the
// blanks, leaving the cursor just behind the "[".
const std::string prompt = "Enter new title:[" + std::string(39, ' ') + "]" + std::string(40, '\b');

// Reads the title through the library's own reader rather than from kivtitle's output. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value; after a failure the
// caller still gets a TitleBlock.
TitleBlock title_of(const fs::path& p) {
    HelpReader r;
    TitleBlock t;
    EXPECT_EQ(r.open(p), FormatError::none);
    EXPECT_EQ(r.read_title_block(t), FormatError::none);
    return t;
}

class KivTitle : public ToolTest {
protected:
    // Each test starts with a newly built help.KIV, so titles set by one test are not seen by
    // another.
    void SetUp() override {
        ToolTest::SetUp();
        file_ = dir_ / "help.KIV";
        write_bytes(file_, build_help_file(notes_image()));
    }
    fs::path file_;
};

TEST_F(KivTitle, InstallsATitleGivenOnTheCommandLine) {
    const Bytes before = read_bytes(file_);
    const auto r = run("kivtitle", "help", "My Title\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "  Current title:[]\n" + prompt + "\nTitle installed\n");
    EXPECT_EQ(r.err, "");
    // Only the title and its NUL changed.
    const Bytes after = read_bytes(file_);
    // Must hold before the loop, which indexes both buffers by the size of one.
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) changed.push_back(i);
    }
    // "My Title" has eight characters. A byte rewritten with the value it already had does not
    // count as changed.
    EXPECT_EQ(changed.size(), 8u);
    EXPECT_EQ(title_of(file_).title_text(), "My Title");
}

TEST_F(KivTitle, AsksForTheNameAndShowsTheCurrentTitle) {
    // With no argument the first input line is the file name and the second the title. "HELP"
    // finds help.KIV, so case does not matter. Piped input is not echoed, which is why "Current
    // title" follows "Help file:" on the same line.
    auto r = run("kivtitle", "", "HELP\nFirst\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "Enter name of help file (no extension).\nHelp file:  Current title:[]\n" + prompt +
                         "\nTitle installed\n");
    // Only the first word of the command line is taken as the name.
    r = run("kivtitle", "help extra ignored", "Second\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  Current title:[First]\n"), std::string::npos) << r.out;
    EXPECT_EQ(title_of(file_).title_text(), "Second");
}

TEST_F(KivTitle, EmptyNameEndsWithoutAMessage) {
    // A bare Enter and the end of input are treated alike at the name prompt, both with status 0.
    // At the title prompt they differ: Enter installs an empty title, the end of input is an
    // error.
    for (const std::string input : {"\n", ""}) {
        const auto r = run("kivtitle", "", input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, banner + "Enter name of help file (no extension).\nHelp file:");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(KivTitle, TitleLengths) {
    const std::string t39(39, 'a');
    ASSERT_EQ(run("kivtitle", "help", t39 + "\n").status, 0);
    EXPECT_EQ(title_of(file_).title_text(), t39);

    // 45 characters are cut to 39 and still count as success, unlike the 80 refused in
    // RefusalsLeaveTheFileAsItWas.
    const std::string t45 = std::string(39, 'b') + "cccccc";
    ASSERT_EQ(run("kivtitle", "help", t45 + "\r\n").status, 0);
    EXPECT_EQ(title_of(file_).title_text(), std::string(39, 'b'));

    // "Short" and its NUL cover bytes 0 to 5 of the earlier run of b's. The empty title then
    // writes a NUL at byte 0 alone, so byte 1 is still 'h' and byte 6 still 'b'.
    ASSERT_EQ(run("kivtitle", "help", "Short\n").status, 0);
    ASSERT_EQ(run("kivtitle", "help", "\n").status, 0); // Enter: empty title
    const TitleBlock t = title_of(file_);
    EXPECT_EQ(t.title_text(), "");
    EXPECT_EQ(t.title[1], 'h'); // the rest of the area keeps "Short"
    EXPECT_EQ(t.title[6], 'b'); // and what was behind it
}

TEST_F(KivTitle, RefusalsLeaveTheFileAsItWas) {
    HelpFileImage image = notes_image();
    image.variant = ' ';
    write_bytes(dir_ / "blank.KIV", build_help_file(image));
    image.variant = '!';
    write_bytes(dir_ / "restrict.KIV", build_help_file(image));
    write_bytes(dir_ / "other.KIV", Bytes{'0', 'K', 'I', 'X', 0, 0, 0, 0});
    const Bytes before = read_bytes(file_);
    struct Case {
        std::string args;
        std::string input;
        std::string err;
    };
    // "blank" carries variant ' ' and "other" a different signature; both open but are refused,
    // with the same message.
    const Case cases[] = {
        {"missing", "x\n", "Could not open help file missing.KIV\n"},
        {"blank", "x\n", "blank.KIV cannot be given a title\n"},
        {"other", "x\n", "other.KIV cannot be given a title\n"},
        {"help", std::string(80, 't') + "\n",
         "Title too long: at most 39 characters are kept, 80 were typed; the title is unchanged\n"},
        {"help", "", "No title given; the title of help.KIV is unchanged\n"},
        {std::string(76, 'n'), "x\n", "Name too long: " + std::string(76, 'n') + "\n"},
    };
    for (const auto& c : cases) {
        const auto r = run("kivtitle", c.args, c.input);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // Two of the cases name help.KIV itself, so one comparison after the loop covers both.
    EXPECT_EQ(read_bytes(file_), before);
    // Variant '!' does accept a title, although kivnotes refuses such a file.
    EXPECT_EQ(run("kivtitle", "restrict", "Fine\n").status, 0);
    EXPECT_EQ(title_of(dir_ / "restrict.KIV").title_text(), "Fine");
}

TEST_F(KivTitle, DamagedFilesAreNeverWritten) {
    const Bytes sound = read_bytes(file_);
    HelpReader reader;
    ASSERT_EQ(reader.open(file_), FormatError::none);
    // The title's offset is looked up in the sound file so that the cuts below can fall just
    // before the title and inside its area.
    std::uint64_t title = 0;
    ASSERT_EQ(reader.find_title_offset(title), FormatError::none);
    reader.close();
    std::vector<Bytes> damaged;
    for (const std::size_t size :
         {std::size_t{2}, std::size_t{30}, std::size_t{60}, std::size_t{90}, static_cast<std::size_t>(title) - 1,
          static_cast<std::size_t>(title) + 20, static_cast<std::size_t>(title) + 41}) {
        damaged.emplace_back(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(size));
    }
    Bytes b = sound;
    // Twelve-byte entries start at offset 38, so this is byte 74, the first of the fourth entry.
    // This damage and the next keep the file's full length, so a check of the size alone would not
    // notice them.
    b[38 + 12 * 3] = static_cast<std::uint8_t>(b[38 + 12 * 3] + 1); // last entry misses its record
    damaged.push_back(b);
    b = sound;
    // The four entries end at 38 + 48 = 86, where the keyword records begin; the byte changed is
    // 92.
    b[38 + 12 * 4 + 6] = 9; // second keyword record's length no longer chains to the title
    damaged.push_back(b);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        write_bytes(dir_ / "cut.KIV", damaged[i]);
        const auto r = run("kivtitle", "cut", "New title\n");
        // The index tells which damage failed: 0 to 6 are the cuts in the order above, 7 the
        // altered entry, 8 the altered record length.
        EXPECT_NE(r.status, 0) << i;
        EXPECT_NE(r.err.find("cut.KIV"), std::string::npos) << i << ": " << r.err;
        EXPECT_EQ(read_bytes(dir_ / "cut.KIV"), damaged[i]) << i;
    }
}

TEST_F(KivTitle, TitledFileReadsBackTheSameEverywhere) {
    // Taken before the title is set, as the reference for the same commands afterwards: a title
    // must not disturb the keywords or notes that the other tools print.
    const auto list_before = run("kivlist", "help");
    const auto notes_before = run("kivnotes", "help");
    ASSERT_EQ(run("kivtitle", "help", "Titled\n").status, 0);
    EXPECT_EQ(run("kivlist", "help").out, list_before.out);
    EXPECT_EQ(run("kivnotes", "help").out, notes_before.out);
    EXPECT_NE(run("kivtitle", "help", "Again\n").out.find("  Current title:[Titled]\n"), std::string::npos);
}

} // namespace
} // namespace kiv::test
