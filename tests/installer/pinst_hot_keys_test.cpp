// The hot-key menu: capture through the installer's own INT 09h handler
// with the shift and lock keys passed on to the BIOS, keys that cannot be
// hot keys ignored, the key names, the initial pop-up menu switch.
#include "config/key_names.hpp"
#include "pinst_fixture.hpp"

namespace kiv::test {
namespace {

namespace scan = pc::scan;
using Changes = std::map<long, std::uint8_t>;

TEST(KeyNamesTest, HotKeyTexts) {
    struct Case {
        std::uint16_t mask, scan;
        const char* text;
    };
    const Case cases[] = {
        {0x0C, 0x3B, "CTL ALT F1"},   {0x08, 0x35, "ALT /"}, {0x0F, 0x2B, "CTL ALT LSHIFT RSHIFT \\"},
        {0x02, 0x1C, "LSHIFT ENTER"}, {0x00, 0x4C, "5KEY"},  {0x04, 0x51, "CTL PGDN"},
        {0x00, 0x1D, "undef"},        {0x00, 0x57, "undef"}, // F11: outside the table
        {0x08, 0xFFFF, "ALT undef"},
    };
    for (const auto& c : cases) {
        std::string expected = c.text;
        expected.resize(hot_key_text_width, ' ');
        EXPECT_EQ(hot_key_text(c.mask, c.scan), expected) << c.text;
    }
    int undefined = 0;
    for (std::uint16_t s = 0; s <= last_hot_key_scan; ++s) undefined += key_name(s) == "undef" ? 1 : 0;
    EXPECT_EQ(undefined, 8); // 00h, Ctrl, both Shifts, Alt and the three locks
    EXPECT_FALSE(hot_key_deliverable(0x01, 0x35));
    EXPECT_FALSE(hot_key_deliverable(0x08, 0x3A));
    EXPECT_TRUE(hot_key_deliverable(0x0E, 0x35));
}

TEST_F(PinstTest, HotKeyMenuShowsItemsAndValues) {
    start();
    item('H');
    EXPECT_EQ(text_at(12, 9, 23), "Main Menu hot key      ");
    EXPECT_EQ(text_at(15, 9, 23), "Return to KIVPINST menu");
    EXPECT_EQ(text_at(12, 34, 27), hot_key_text(0x08, 0x35));
    EXPECT_EQ(text_at(13, 34, 27), hot_key_text(0x08, 0x2B));
    EXPECT_EQ(text_at(14, 34, 12), "Main Menu   ");
    EXPECT_EQ(row(10).substr(0, 50), "Set the hot key used to activate Kivtop' Main Menu");
    type("i");
    EXPECT_EQ(text_at(14, 34, 12), "Keyword Menu");
    type("I");
    EXPECT_EQ(text_at(14, 34, 12), "Main Menu   ");
    type("i");
    type("r");
    EXPECT_NE(text_at(12, 9, 17), "Main Menu hot key");
    save(true);
    EXPECT_EQ(changes(), (Changes{{116, 1}}));
}

TEST_F(PinstTest, CaptureTakesCtrlAltF1AndPassesShiftKeysOn) {
    start();
    item('H');
    type("m");
    EXPECT_EQ(text_at(20, 26, 26), "Press main menu hotkey now");
    // Ctrl and Alt alone, the locks, Ins and Del: passed on, nothing captured.
    for (auto s : {scan::ctrl, scan::alt, scan::left_shift, scan::right_shift, scan::caps_lock, scan::num_lock,
                   scan::scroll_lock, scan::ins, scan::del}) {
        key(s);
    }
    EXPECT_EQ(text_at(20, 26, 26), "Press main menu hotkey now");
    // F11 of an enhanced keyboard lies above 51h: ignored, the capture goes on.
    key(0x57);
    EXPECT_EQ(text_at(20, 26, 26), "Press main menu hotkey now");
    key(pc::key(scan::f1, pc::ctrl_key | pc::alt_key));
    EXPECT_EQ(text_at(20, 26, 26), std::string(26, ' '));
    EXPECT_EQ(text_at(12, 34, 27), hot_key_text(0x0C, 0x3B));
    EXPECT_EQ(text_at(12, 34, 10), "CTL ALT F1");
    // The BIOS saw every break code: no shift key is left held down.
    auto& memory = scenario_->machine().memory();
    EXPECT_EQ(memory.read8(pc::FarPtr{pc::bios_segment, pc::bda::keyboard_flags}) & 0x0F, 0);
    // The captured key never reached the BIOS buffer; the menu reads on.
    EXPECT_EQ(memory.read16(pc::FarPtr{pc::bios_segment, pc::bda::buffer_head}),
              memory.read16(pc::FarPtr{pc::bios_segment, pc::bda::buffer_tail}));
    type("q");
    EXPECT_EQ(text_at(20, 25, 29), "Press quick return hotkey now");
    key(pc::key(0x2D, pc::ctrl_key)); // Ctrl+X
    EXPECT_EQ(text_at(13, 34, 5), "CTL X");
    esc();
    save(true);
    EXPECT_EQ(changes(), (Changes{{32, 0x3B}, {34, 0x0C}, {36, 0x2D}, {38, 0x04}}));
    const ConfigBlock back = block_now();
    EXPECT_EQ(back.main_scan, 0x3B);
    EXPECT_EQ(back.main_shift, 0x0C);
}

TEST_F(PinstTest, CaptureRestoresTheKeyboardVector) {
    start();
    const pc::FarPtr bios_handler = scenario_->machine().vector(0x09);
    item('H');
    type("m");
    EXPECT_NE(scenario_->machine().vector(0x09), bios_handler);
    key(pc::key(0x2C, pc::shift | pc::alt_key)); // Alt+Shift+Z
    EXPECT_EQ(scenario_->machine().vector(0x09), bios_handler);
    EXPECT_EQ(text_at(12, 34, 12), "ALT LSHIFT Z");
    EXPECT_TRUE(scenario_->machine().faults().empty());
}

TEST_F(PinstTest, RightShiftIsRefusedWithANote) {
    start();
    item('H');
    type("m");
    key(pc::key(0x1E, pc::right_shift_key));
    EXPECT_EQ(text_at(21, 26, 37), "RSHIFT never arrives from a terminal:");
    EXPECT_EQ(text_at(20, 26, 26), "Press main menu hotkey now");
    key(pc::key(0x1E, pc::shift));
    EXPECT_EQ(text_at(21, 26, 10), std::string(10, ' '));
    EXPECT_EQ(text_at(12, 34, 8), "LSHIFT A");
}

TEST_F(PinstTest, StoredUndeliverableHotKeyIsPointedOut) {
    ConfigBlock odd = as_built_kivtop();
    odd.quick_shift = 0x09; // Alt with right Shift
    make_stand_in(kivtop_, odd);
    original_ = read_bytes(kivtop_);
    start();
    item('H');
    EXPECT_EQ(text_at(13, 34, 12), "ALT RSHIFT \\");
    EXPECT_EQ(text_at(17, 8, 60), "RSHIFT never arrives from a terminal: choose another hot key");
    type("q");
    key(pc::key(0x2B, pc::alt_key));
    EXPECT_EQ(text_at(17, 8, 6), "      ");
}

} // namespace
} // namespace kiv::test
