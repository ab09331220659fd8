// The display settings: the snow test, which hammers video memory without
// waiting for retrace until a key is pressed and then asks whether snow
// appeared, and the adaptor type menu.
#include "installer/kivpinst.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"

#include <array>

namespace kiv {
namespace {

// An item's position is the value stored in work_.adaptor, 0 for MDA up to 4 for VGA, so
// reordering the table would change the meaning of saved settings.
constexpr std::array<MenuItem, 5> adaptor_items = {{
    {1, 1, "MDA - Monochrome Display Adaptor", 'M', "MDA - Monochrome Display Adaptor"},
    {2, 1, "CGA - Color Graphics Adaptor    ", 'C', "CGA - Color Graphics Adaptor    "},
    {3, 1, "EGA - Enhanced Graphics Adaptor ", 'E', "EGA - Enhanced Graphics Adaptor "},
    {4, 1, "Hercules                        ", 'H', "Hercules                        "},
    {5, 1, "VGA - Video Graphics Array      ", 'V', "VGA - Video Graphics Array      "},
}};

constexpr std::string_view watch_line = "Watch screen for a few seconds, then press any key";
constexpr std::string_view snow_question = "Did 'snow' appear on the screen? (press Y or N)";

} // namespace

// Sets work_.snow from the user's answer alone; the program does not detect snow itself.
void Kivpinst::test_snow() {
    ScreenKit& kit = *kit_;
    pc::Machine& m = *machine_;
    auto& memory = m.memory();
    kit.put_screen(13, 14, watch_line);
    kit.hide_cursor();
    const auto bios = [&](std::uint16_t offset) { return pc::FarPtr{pc::bios_segment, offset}; };
    while (!kit.key_ready()) {
        // BIOS mode 7 is monochrome text, whose memory is at segment B000; the colour text modes
        // use B800. Mode, page start and length are read afresh for each sweep.
        const std::uint16_t segment = memory.read8(bios(pc::bda::video_mode)) == 7 ? 0xB000 : 0xB800;
        const std::uint16_t start = memory.read16(bios(pc::bda::page_start));
        const std::uint16_t length = memory.read16(bios(pc::bda::regen_length));
        for (std::uint32_t i = 0; i < length; ++i) {
            const pc::FarPtr at{segment, static_cast<std::uint16_t>(start + i)};
            // Writing back the byte just read loads video memory without changing the picture.
            memory.write8(at, memory.read8(at));
        }
        // One sweep a tick is plenty to see snow and leaves the processor be.
        m.idle();
    }
    (void)kit.read_key();
    // The key that ended the sweep has already been read, so a Y or N pressed there does not
    // answer this question.
    kit.put_screen(14, 14, snow_question);
    // There is no default and no way out by ESC; other keys are ignored until Y or N arrives.
    for (;;) {
        const int key = kit.read_key();
        if (key == 'Y' || key == 'y') {
            work_.snow = 1;
            break;
        }
        if (key == 'N' || key == 'n') {
            work_.snow = 0;
            break;
        }
    }
    // These lines belong to no window, so no close puts back what was under them. Blanks of the
    // same lengths erase them.
    kit.put_screen(13, 14, std::string(watch_line.size(), ' '));
    kit.put_screen(14, 14, std::string(snow_question.size(), ' '));
}

void Kivpinst::edit_adaptor() {
    ScreenKit& kit = *kit_;
    Window menu{11, 22, 7, 36, 0x1F, Frame::single};
    if (!kit.open(menu)) return;
    int highlighted = work_.adaptor;
    // The current adaptor is the item the menu starts on.
    const int item = kit.run_menu(menu, adaptor_items, work_.adaptor, highlighted);
    // Both menu_escape (-2) and menu_failure (-1) are negative, so either one leaves the setting
    // as it was.
    if (item >= 0) work_.adaptor = static_cast<std::uint8_t>(item);
    kit.close(menu);
}

} // namespace kiv
