// KIVPINST's menus as a user works them: each screen's keys, the block
// bytes each edit changes once saved (read back with the installer's own
// reader), the ESC paths that change nothing, and the save question.
#include "pinst_fixture.hpp"

namespace kiv::test {
namespace {

namespace scan = pc::scan;
using Changes = std::map<long, std::uint8_t>;

TEST_F(PinstTest, MainMenuShowsBannerBoxItemsAndDescription) {
    start();
    EXPECT_EQ(text_at(0, 0, 12), "KIVPINST 1.0");
    // The box is drawn with code page 437 double-line pieces: C9h and BBh are the top corners, C8h
    // and BCh the bottom ones, BAh a side and CDh an edge. It covers rows 0 to 9, so the eight
    // items sit on rows 1 to 8 and item n is checked on row n.
    EXPECT_EQ(glyph_at(0, 25), 0xC9);
    EXPECT_EQ(glyph_at(0, 49), 0xBB);
    EXPECT_EQ(glyph_at(9, 25), 0xC8);
    EXPECT_EQ(glyph_at(9, 49), 0xBC);
    EXPECT_EQ(glyph_at(4, 25), 0xBA);
    EXPECT_EQ(glyph_at(0, 30), 0xCD);
    const char* labels[] = {"Screen colors    ", "Hot keys         ", "Default file/dir ", "Method for paste ",
                            "Paste speed      ", "Test for snow    ", "Adaptor type     ", "Exit/save        "};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(text_at(1 + i, 29, 17), labels[i]) << i;
    // Row 10 describes the highlighted item, so it has to change together with the highlight when
    // a key moves it.
    EXPECT_EQ(row(10).substr(0, 39), "Set the video attributes used by Kivdoc");
    EXPECT_EQ(attribute_at(1, 29), ScreenKit::highlight);
    key(scan::down);
    EXPECT_EQ(attribute_at(1, 29), 0x1F);
    EXPECT_EQ(attribute_at(2, 29), ScreenKit::highlight);
    EXPECT_EQ(row(10).substr(0, 38), "Set the activation keys used by Kivdoc");
    key(scan::up);
    // The first Up only undoes the Down above; this second one leaves the top item and lands on
    // row 8.
    key(scan::up); // wraps to Exit/save
    EXPECT_EQ(attribute_at(8, 29), ScreenKit::highlight);
    esc(); // does nothing
    EXPECT_FALSE(scenario_->finished());
    EXPECT_EQ(attribute_at(8, 29), ScreenKit::highlight);
}

TEST_F(PinstTest, LastChosenItemIsHighlightedAgain) {
    start();
    item('M');
    enter(); // back from the paste method
    EXPECT_EQ(attribute_at(4, 29), ScreenKit::highlight);
    EXPECT_EQ(attribute_at(1, 29), 0x1F);
}

TEST_F(PinstTest, NoAndYesWithoutChangesLeaveTheFileIdentical) {
    // The two answers are tested from opposite sides. For NO the colour edit is accepted with
    // ENTER, so the working settings differ from the file and must be dropped. For YES the edit is
    // abandoned with ESC, so the save has to write back the same bytes.
    for (bool yes : {false, true}) {
        fresh_machine();
        start();
        item('S');
        key(scan::up);
        if (!yes) enter(); // an edit that NO must not write
        else esc();
        save(yes);
        EXPECT_TRUE(scenario_->finished()) << yes;
        EXPECT_EQ(scenario_->exit_code(), 0);
        EXPECT_EQ(pinst_->end(), yes ? PinstEnd::saved : PinstEnd::not_saved);
        EXPECT_TRUE(file_unchanged()) << yes;
        EXPECT_TRUE(strays().empty());
    }
}

TEST_F(PinstTest, EscapeInTheSaveQuestionGoesBackToTheMenu) {
    start();
    item('E');
    EXPECT_EQ(text_at(12, 25, 21), "Save changes to file?");
    esc();
    EXPECT_FALSE(scenario_->finished());
    EXPECT_NE(text_at(12, 25, 21), "Save changes to file?");
    EXPECT_EQ(attribute_at(8, 29), ScreenKit::highlight);
    // Asking the question a second time shows that the menu still works after the ESC.
    save(false);
    EXPECT_TRUE(scenario_->finished());
}

// One visit to the colour editor and its result. The keys of `changes` are offsets inside the
// configuration block and the values are the new bytes there, so a byte that changes without being
// listed fails the case just as a missing one does.
struct ColourCase {
    const char* what;
    std::vector<std::uint8_t> scans; // inside the colour editor, before ENTER
    Changes changes;
};

TEST_F(PinstTest, ColourEditsChangeOnlyTheirAttributeBytes) {
    // The starting colours are 0Fh at 106, 24h at 105 and 61h at 358, and Up adds one while Down
    // takes one away: Selection bar goes 24h to 23h. The editor's order is not the block's order,
    // as its first item is byte 106 and its second 105. There are seven items, so seven Rights
    // return to Normal text, where Down gives 0Eh.
    const ColourCase cases[] = {
        {"Up on Normal text", {scan::up}, {{106, 0x10}}},
        {"Down on Selection bar", {scan::right, scan::down}, {{105, 0x23}}},
        {"Left wraps to Graph. captions", {scan::left, scan::up}, {{358, 0x62}}},
        {"Right wraps over the seven",
         {scan::right, scan::right, scan::right, scan::right, scan::right, scan::right, scan::right, scan::down},
         {{106, 0x0E}}},
        {"every item",
         {scan::up, scan::right, scan::up, scan::right, scan::up, scan::right, scan::up, scan::right, scan::up,
          scan::right, scan::up, scan::right, scan::up},
         {{106, 0x10}, {105, 0x25}, {107, 0x31}, {108, 0x0C}, {109, 0x0F}, {110, 0x75}, {358, 0x62}}},
    };
    for (const auto& c : cases) {
        fresh_machine();
        start();
        item('S');
        for (auto s : c.scans) key(s);
        enter();
        save(true);
        EXPECT_EQ(changes(), c.changes) << c.what;
        // A fresh machine still sees the file the last case saved. Without putting the original
        // bytes back, that case's edits would show up in the next one's differences.
        write_bytes(kivtop_, original_);
    }
}

TEST_F(PinstTest, ColourEditorScreen) {
    start();
    item('S');
    // The palette: number b*16+f+1 in attribute b*16+f.
    EXPECT_EQ(text_at(10, 6, 3), "  1");
    EXPECT_EQ(attribute_at(10, 8), 0x00);
    EXPECT_EQ(text_at(17, 66, 3), "128");
    EXPECT_EQ(attribute_at(17, 68), 0x7F);
    // A number stands on row 10 + b, column 6 + 4*f. Attribute 11h has b = 1 and f = 1, which
    // gives row 11, column 10 and the number 16 + 1 + 1 = 18.
    EXPECT_EQ(text_at(11, 10, 3), " 18");
    EXPECT_EQ(attribute_at(11, 10), 0x11);
    // Normal text 0Fh shows as 16 in the highlight, its name in its own colour.
    EXPECT_EQ(text_at(19, 6, 3), " 16");
    EXPECT_EQ(attribute_at(19, 6), ScreenKit::highlight);
    EXPECT_EQ(text_at(19, 12, 15), "Normal text    ");
    EXPECT_EQ(attribute_at(19, 12), 0x0F);
    EXPECT_EQ(text_at(20, 52, 15), "Graph. captions");
    EXPECT_EQ(attribute_at(20, 52), 0x61);
    // Codes 1Ah, 1Bh, 18h and 19h are the right, left, up and down arrows of code page 437.
    EXPECT_EQ(text_at(22, 6, 39), "\x1A,\x1B:select field       \x18,\x19:select color");
    EXPECT_EQ(text_at(23, 6, 63), "ENTER:accept new colors      ESC:return without changing colors");
    key(scan::up);
    EXPECT_EQ(text_at(19, 6, 3), " 17");
    EXPECT_EQ(attribute_at(19, 12), 0x10);
    key(scan::right);
    // Moving on takes the highlight off the old field's number, back to 07h, and puts it on the
    // next field at column 26.
    EXPECT_EQ(attribute_at(19, 6), 0x07);
    EXPECT_EQ(attribute_at(19, 26), ScreenKit::highlight);
    esc();
    // The editor had already shown 17 for this item, so the colour being tried must stay out of
    // the working settings until ENTER.
    EXPECT_EQ(pinst_->working().attr_normal, 0x0F);
    EXPECT_NE(text_at(19, 6, 3), " 16"); // the editor is gone
}

// The colour steps round 128 values, so 128 Ups from 8Fh end on the same low seven bits, 0Fh,
// shown as 16. Only bit 7, the blink bit, is lost.
TEST_F(PinstTest, UpOneHundredTwentyEightTimesComesBackWithBlinkCleared) {
    ConfigBlock blinking = as_built_kivtop();
    blinking.attr_normal = 0x8F;
    make_stand_in(kivtop_, blinking);
    original_ = read_bytes(kivtop_);
    start();
    item('S');
    for (int i = 0; i < 128; ++i) scenario_->press(pc::key(scan::up), 1);
    scenario_->advance(2);
    EXPECT_EQ(text_at(19, 6, 3), " 16");
    enter();
    EXPECT_EQ(pinst_->working().attr_normal, 0x0F);
    save(true);
    EXPECT_EQ(changes(), (Changes{{106, 0x0F}}));
}

TEST_F(PinstTest, PasteMethodSwitchesWithSpace) {
    start();
    item('M');
    EXPECT_EQ(text_at(12, 12, 33), "Paste by stuffing keyboard buffer");
    EXPECT_EQ(text_at(13, 11, 58), "   SPACE:change selection     ENTER:return to main menu   ");
    key(scan::space);
    EXPECT_EQ(text_at(12, 12, 38), "Paste by intercepting request for char");
    esc(); // ignored
    key(scan::space);
    // The shorter text is 33 characters and the longer 38, so five blanks must follow it or the
    // end of the longer one would stay on screen.
    EXPECT_EQ(text_at(12, 12, 38), "Paste by stuffing keyboard buffer     ");
    // This is the third Space, an odd number, so the method ends up switched to 1. The ESC in
    // between neither left the screen nor undid the first Space.
    key(scan::space);
    enter();
    EXPECT_EQ(text_at(12, 12, 5), "     ");
    save(true);
    EXPECT_EQ(changes(), (Changes{{111, 1}}));
}

TEST_F(PinstTest, PasteSpeedIsCheckedOnLeavingTheField) {
    start();
    item('P');
    EXPECT_EQ(text_at(11, 35, 27), "(1 = slowest, 99 = fastest)");
    EXPECT_EQ(text_at(12, 13, 19), "Enter speed (1-99):");
    EXPECT_EQ(text_at(12, 32, 2), "99");
    EXPECT_EQ(row(10).substr(0, 57), "Enter a new speed for pasting (1 = slowest, 99 = fastest)");
    // The field opens holding 99 and takes two characters at most, so it is emptied before
    // anything can be typed.
    keys({scan::backspace, scan::backspace});
    type("0");
    key(scan::f10);
    EXPECT_EQ(row(10).substr(0, 37), "Must enter a number between 1 and 99 ");
    EXPECT_FALSE(scenario_->finished());
    key(scan::enter); // leaving by ENTER is refused the same way
    EXPECT_EQ(row(10).substr(0, 36), "Must enter a number between 1 and 99");
    key(scan::backspace);
    key(scan::f10); // an empty field neither
    EXPECT_EQ(row(10).substr(0, 36), "Must enter a number between 1 and 99");
    type("100"); // two digits only: 10
    EXPECT_EQ(text_at(12, 32, 2), "10");
    keys({scan::backspace, scan::backspace});
    type("x7"); // letters are not taken
    EXPECT_EQ(text_at(12, 32, 2), "7 ");
    key(scan::f10);
    EXPECT_EQ(pinst_->working().paste_speed, 7);
    item('P');
    type("5");
    esc(); // keeps the old speed
    EXPECT_EQ(pinst_->working().paste_speed, 7);
    save(true);
    EXPECT_EQ(changes(), (Changes{{114, 7}}));
}

TEST_F(PinstTest, SnowQuestionTakesOnlyYOrN) {
    start();
    item('T');
    EXPECT_EQ(text_at(13, 14, 50), "Watch screen for a few seconds, then press any key");
    // No key is pressed during this wait, so the program must still be in the sweep when the
    // banner is checked.
    scenario_->advance(20); // the sweep runs until a key comes
    EXPECT_EQ(text_at(0, 0, 12), "KIVPINST 1.0");
    key(scan::space);
    EXPECT_EQ(text_at(14, 14, 47), "Did 'snow' appear on the screen? (press Y or N)");
    type("q");
    esc();
    EXPECT_EQ(text_at(14, 14, 47), "Did 'snow' appear on the screen? (press Y or N)");
    type("y");
    EXPECT_EQ(text_at(13, 14, 50), std::string(50, ' '));
    EXPECT_EQ(text_at(14, 14, 47), std::string(47, ' '));
    EXPECT_EQ(pinst_->working().snow, 1);
    item('T');
    key(scan::enter);
    type("N");
    EXPECT_EQ(pinst_->working().snow, 0);
    // The N before this set the byte back to 0, so a last Y is needed for the save to have a
    // difference to show.
    item('T');
    key(scan::enter);
    type("Y");
    save(true);
    EXPECT_EQ(changes(), (Changes{{112, 1}}));
}

TEST_F(PinstTest, AdaptorTypeMenu) {
    start();
    item('A');
    EXPECT_EQ(text_at(16, 23, 32), "VGA - Video Graphics Array      ");
    EXPECT_EQ(attribute_at(16, 23), ScreenKit::highlight); // the current type first
    EXPECT_EQ(row(10).substr(0, 32), "VGA - Video Graphics Array      ");
    key(scan::up);
    esc(); // keeps the old type
    EXPECT_EQ(pinst_->working().adaptor, 4);
    item('A');
    key(scan::up);
    enter();
    EXPECT_EQ(pinst_->working().adaptor, 3);
    item('A');
    // A letter chooses at once: the type is 1 without an ENTER, unlike the move with Up before it.
    type("c");
    EXPECT_EQ(pinst_->working().adaptor, 1);
    save(true);
    EXPECT_EQ(changes(), (Changes{{113, 1}}));
}

// The paste method and the snow question are not visited, because they ignore ESC and have no way
// out that keeps the old value by that key.
TEST_F(PinstTest, EscapeFromEveryScreenChangesNothing) {
    start();
    item('S');
    keys({scan::up, scan::right, scan::down});
    esc();
    item('H');
    esc();
    item('D');
    type("ABC");
    esc();
    item('P');
    key(scan::backspace);
    type("1");
    esc();
    item('A');
    key(scan::down);
    esc();
    // Answering YES is what gives the check its force: an edit that slipped past its ESC would now
    // be written and found in the file.
    save(true);
    EXPECT_TRUE(file_unchanged());
    EXPECT_EQ(pinst_->end(), PinstEnd::saved);
}

TEST_F(PinstTest, DefaultNamesForm) {
    ConfigBlock named = as_built_kivtop();
    named.help_file = make_config_name("C:\\HELP\\LONGMANUAL");
    make_stand_in(kivtop_, named);
    original_ = read_bytes(kivtop_);
    start();
    item('D');
    EXPECT_EQ(text_at(11, 2, 21), "Current default file:");
    EXPECT_EQ(text_at(11, 23, 18), "C:\\HELP\\LONGMANUAL");
    EXPECT_EQ(text_at(12, 0, 23), "     Default help file:");
    EXPECT_EQ(text_at(12, 23, 18), "C:\\HELP\\LONGMANUAL");
    EXPECT_EQ(text_at(13, 2, 21), "Temporary video file:");
    EXPECT_EQ(text_at(13, 23, 12), "KIVKIVKI.VID");
    EXPECT_EQ(text_at(14, 0, 23), "   New temp video file:");
    EXPECT_EQ(text_at(15, 3, 20), "Current alt gfx dir:");
    EXPECT_EQ(text_at(16, 1, 22), "Enter new alt gfx dir:");
    EXPECT_EQ(text_at(17, 11, 48), "F10: accept new names    ESC: keep old defaults ");
    EXPECT_EQ(row(10).substr(0, 73), "Enter new default help file (enter drive, path & name, but NOT extension)");
    for (int i = 0; i < 10; ++i) scenario_->press(pc::key(scan::backspace), 1);
    type("DOC"); // C:\HELP\DOC over C:\HELP\LONGMANUAL
    key(scan::down);
    EXPECT_EQ(row(10).substr(0, 70), "Enter name of file to use for saving video RAM before graphics display");
    key(scan::down);
    type("D:\\PICS");
    key(scan::f10);
    EXPECT_EQ(config_name_text(pinst_->working().help_file), "C:\\HELP\\DOC");
    save(true);
    // The new name and its 0; the old name's tail stays behind it.
    Changes expected{{48, 'D'}, {50, 'C'}, {51, 0}}; // 'O' stands where it stood
    // The directory starts at offset 426 and its seven characters go to 426 to 432. Its closing 0
    // is not expected as a change, since that byte was 0 already.
    for (int i = 0; i < 7; ++i) expected[426 + i] = static_cast<std::uint8_t>("D:\\PICS"[i]);
    EXPECT_EQ(changes(), expected);
    const ConfigBlock back = block_now();
    EXPECT_EQ(config_name_text(back.help_file), "C:\\HELP\\DOC");
    // Index 12 is the M of LONGMANUAL, just past the new 0 at index 11. The help file name starts
    // at offset 40, so index 11 is the changed byte 51.
    EXPECT_EQ(back.help_file[12], 'M');
    EXPECT_EQ(config_name_text(back.video_file), "KIVKIVKI.VID");
    EXPECT_EQ(config_name_text(back.graphics_dir), "D:\\PICS");
}

TEST_F(PinstTest, NameLongerThanTheFieldSurvivesAnUneditedAccept) {
    ConfigBlock named = as_built_kivtop();
    // 64 characters are more than the 57 columns left on the row after the label, which ends at
    // column 22. Accepting the form untouched must keep the stored name whole and not cut it to
    // what fits.
    const std::string long_name(64, 'N');
    named.graphics_dir = make_config_name(long_name);
    make_stand_in(kivtop_, named);
    original_ = read_bytes(kivtop_);
    start();
    item('D');
    key(scan::f10);
    save(true);
    EXPECT_TRUE(file_unchanged());
    EXPECT_EQ(config_name_text(block_now().graphics_dir), long_name);
}

TEST_F(PinstTest, OutOfRangeValuesAreShownNormalisedAndWrittenOnlyOnSave) {
    ConfigBlock odd = as_built_kivtop();
    odd.paste_method = 7;
    odd.snow = 2;
    odd.adaptor = 9;
    odd.paste_speed = 0;
    odd.initial_screen = 5;
    // Both answers start from the same odd values, so the file is rebuilt and read again on each
    // pass. NO must leave even the out-of-range bytes as they were.
    for (bool yes : {false, true}) {
        make_stand_in(kivtop_, odd);
        original_ = read_bytes(kivtop_);
        fresh_machine();
        start();
        item('M');
        EXPECT_EQ(text_at(12, 12, 38), "Paste by intercepting request for char");
        enter();
        item('P');
        EXPECT_EQ(text_at(12, 32, 2), "1 ");
        esc();
        item('A');
        EXPECT_EQ(attribute_at(16, 23), ScreenKit::highlight);
        esc();
        item('H');
        EXPECT_EQ(text_at(14, 34, 12), "Keyword Menu");
        esc();
        save(yes);
        if (!yes) {
            EXPECT_TRUE(file_unchanged());
        } else {
            // The method goes 7 to 1, snow 2 to 1, the adaptor 9 to 4, the speed 0 to 1 and the
            // first screen 5 to 1. The snow question was never opened and three other screens were
            // left with ESC, so these values do not depend on an accepted edit.
            EXPECT_EQ(changes(), (Changes{{111, 1}, {112, 1}, {113, 4}, {114, 1}, {116, 1}}));
        }
    }
}

} // namespace
} // namespace kiv::test
