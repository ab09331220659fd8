// What of a program's output a terminal that fell behind still gets: the
// sequences that set modes pass, the drawing does not, and a sequence or
// character the terminal had begun is finished whole.
#include "session/mode_keeper.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiv::session {
namespace {

// Feeds short byte strings to ModeKeeper and compares what it lets through. Bytes the terminal
// received go in by follow(), bytes held back by keep(), which appends what still passes to a
// string; resume() then hands over an unfinished piece if can_resume() allows it. The keeper
// remembers its place in a sequence between calls, so their order matters and each row starts with
// a new keeper.
struct Case {
    const char* followed; // reached the terminal before it fell behind
    const char* kept;     // held back
    const char* out;      // what of it the terminal still gets
    const char* what;
};

TEST(ModeKeeperTest, ModesPassAndDrawingDoesNot) {
    // Some bytes are in octal because a hex escape takes in every hex digit after it: \xacabc
    // would be read as one number. Octal stops after three digits, so \0337 is ESC and then 7.
    const Case cases[] = {
        {"", "plain text\r\nmore", "", "text and line ends are drawing"},
        {"", "ab\x1b[2;5Hcd\x1b[K\x1b[1;31mx\x1b[2J\x1b[10X\x1b[3L", "", "moves, erases, SGR, insertions"},
        {"", "a\x1b[?1000h\x1b[?1006hb", "\x1b[?1000h\x1b[?1006h", "mouse modes pass"},
        {"", "\x1b[?2004h\x1b[?1049hx\x1b[?1049l", "\x1b[?2004h\x1b[?1049h\x1b[?1049l",
         "paste and the alternate screen"},
        {"", "\x1b[5;20rtext", "\x1b[5;20r", "the scroll region"},
        {"", "\033=\033>\033c\033D\033M\0337\0338", "\033=\033>\033c", "keypad and reset pass; index and saves do not"},
        {"", "\x1b(0q\x1b(B", "", "character sets come back with the repaint"},
        {"", "\x1b]0;title\x07x\x1b]2;other\x1b\\", "\x1b]0;title\x07\x1b]2;other\x1b\\", "titles, either terminator"},
        {"", "\x1bP$qm\x1b\\\x1b[c\x1b[6n\x1b[>0q", "\x1bP$qm\x1b\\\x1b[c\x1b[6n\x1b[>0q",
         "queries pass: the terminal answers them"},
        {"", "\x1b[>4;1m\x1b[>1u\x1b[<u\x1b[2 q", "\x1b[>4;1m\x1b[>1u\x1b[<u\x1b[2 q",
         "key reports and the cursor's shape"},
        {"", "\x1b[s\x1b[u\x1b[2;40s", "\x1b[2;40s", "CSI s saves the cursor; with parameters it sets margins"},
        {"", "\x1b[?2J\x1b[1;1;5;5$z\x1b[?25l", "\x1b[?25l", "selective and rectangle erases draw"},
        {"", "ding\x07 \xc3\xa9\xe2\x82\xac", "\x07", "a bell still rings; characters are drawing"},
        {"", "\x1b[?10\x18x\x1b[?1000h", "\x1b[?1000h", "CAN cancels a sequence held back"},
        {"\x1b[?10", "00h\x1b[Hx", "00h", "a sequence begun is finished, whatever it is"},
        {"\x1b[3", "1mtext", "1m", "even one that draws"},
        {"\x1b]0;ti", "tle\x07more", "tle\x07", "a string begun is finished"},
        {"\xe2\x82", "\254abc", "\xac", "a character begun is finished"},
        {"x\xc3", "\xa9\x1b[?1h", "\xa9\x1b[?1h", "then modes again"},
    };
    for (const Case& c : cases) {
        ModeKeeper keeper;
        keeper.follow(c.followed);
        std::string out;
        keeper.keep(c.kept, out);
        EXPECT_EQ(out, c.out) << c.what;
        // No row stops inside a string that passes, so a repaint may follow each of them.
        EXPECT_TRUE(keeper.can_resume()) << c.what;
    }
}

TEST(ModeKeeperTest, APieceAtATimeKeepsTheSame) {
    const std::string kept = "text\x1b[?1000h\x1b[12;3Hmore\x1b]0;a title\x07\xe2\x82\xac\x1b[1;2r\x1b[0m";
    ModeKeeper whole;
    std::string all;
    whole.keep(kept, all);
    EXPECT_EQ(all, "\x1b[?1000h\x1b]0;a title\x07\x1b[1;2r");
    ModeKeeper bytewise;
    std::string pieces;
    // The cuts fall inside sequences, the title and the three-byte character. Each view points at
    // the loop variable, which changes with the next byte, so the keeper must copy what it needs
    // later.
    for (const char c : kept) bytewise.keep(std::string_view(&c, 1), pieces);
    EXPECT_EQ(pieces, all);
}

TEST(ModeKeeperTest, ResumingGivesBackWhatWasHeldOfAnUnfinishedSequence) {
    const struct {
        const char* kept;
        bool can_resume;
        const char* held;
        const char* what;
    } cases[] = {
        {"abc\x1b[1;3", true, "\x1b[1;3", "a sequence held back goes after the repaint"},
        {"abc\xe2\x82", true, "\xe2\x82", "so does a character"},
        {"\x1b]0;half a tit", false, "", "inside a string that passes there is no repainting"},
        {"abc", true, "", "between sequences nothing is held"},
    };
    for (const auto& c : cases) {
        ModeKeeper keeper;
        std::string out;
        keeper.keep(c.kept, out);
        EXPECT_EQ(keeper.can_resume(), c.can_resume) << c.what;
        // The title's start has already passed to the terminal, so a repaint now would land inside
        // the title.
        if (!c.can_resume) continue;
        EXPECT_EQ(keeper.resume(), c.held) << c.what;
        // The rest passes, and the next sequence is known for what it is.
        std::string later;
        // H ends the first row's sequence as the move ESC[1;3H and is plain text in the last.
        // ESC[?25 then reaches the terminal, so the l that completes it must pass, while ESC[2J is
        // drawing and is dropped.
        keeper.follow("H\x1b[?25");
        keeper.keep("l\x1b[2J", later);
        EXPECT_EQ(later, "l") << c.what;
    }
}

} // namespace
} // namespace kiv::session
