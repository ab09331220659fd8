// kivnotes on files built with the record encoders: notes under their
// owning keyword, embedded keywords skipped, variants refused, damage.
#include "tests/tools/tool_fixture.hpp"

namespace kiv::test {
namespace {

using KivNotes = ToolTest;

TEST_F(KivNotes, ListsNotesUnderEachOwner) {
    write_bytes(dir_ / "NOTES.KIV", build_help_file(notes_image()));
    const auto r = run("kivnotes", "notes");
    EXPECT_EQ(r.status, 0);
    // alpha and its synonym beta share the block; gamma (embedded) and
    // zeta (no notes) print nothing; the graphics line is never printed.
    const std::string block = "]first note\n]\n]third note\n";
    EXPECT_EQ(r.out, "*alpha\n" + block + "*beta\n" + block);
    EXPECT_EQ(r.err, "");
}

TEST_F(KivNotes, RefusesOtherVariantsAndMistakes) {
    HelpFileImage image = notes_image();
    image.variant = '!';
    write_bytes(dir_ / "RESTRICT.KIV", build_help_file(image));
    image.variant = ' ';
    write_bytes(dir_ / "BLANK.KIV", build_help_file(image));
    write_bytes(dir_ / "TINY.KIV", Bytes{'0', 'K'});
    const std::string usage =
        "Usage: KIVNOTES <filename>\n where <filename> is the name of a help file (no extension)\n";
    struct Case {
        std::string args;
        std::string err;
    };
    const Case cases[] = {
        {"", usage},
        {"a b", usage},
        {"restrict", "RESTRICT.KIV is not an appropriate .KIV file\n"},
        {"blank", "BLANK.KIV is not an appropriate .KIV file\n"},
        {"tiny", "TINY.KIV is not an appropriate .KIV file\n"},
        {"missing", "Could not open MISSING.KIV\n"},
    };
    for (const auto& c : cases) {
        const auto r = run("kivnotes", c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

TEST_F(KivNotes, EveryTruncationIsReported) {
    const Bytes sound = build_help_file(notes_image());
    // Every cut from the end of the header on loses something kivnotes
    // reads (the last byte of the file is zeta's directory).
    for (std::size_t size = 38; size < sound.size(); size += 7) {
        write_bytes(dir_ / "CUT.KIV", Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(size)));
        const auto r = run("kivnotes", "cut");
        EXPECT_NE(r.status, 0) << size;
        EXPECT_EQ(r.out, "") << size;
        EXPECT_NE(r.err.find("CUT.KIV is damaged"), std::string::npos) << size << ": " << r.err;
    }
}

TEST_F(KivNotes, NotesLineWithoutItsNulIsDamage) {
    HelpFileImage image = notes_image();
    // A notes line cut to 10 bytes with no NUL inside.
    image.blocks[1].lines = {Bytes{0xFF, '!', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}};
    write_bytes(dir_ / "NONUL.KIV", build_help_file(image));
    const auto r = run("kivnotes", "nonul");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("NONUL.KIV is damaged"), std::string::npos) << r.err;
}

} // namespace
} // namespace kiv::test
