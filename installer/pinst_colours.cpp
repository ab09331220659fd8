// The colour editor: the 8 x 16 palette numbered 1-128, the seven colour
// items in the editor's order, Left/Right to choose an item and Up/Down to
// step its colour. ENTER keeps the new colours, ESC drops them.
#include "installer/kivpinst.hpp"

#include <array>
#include <cstdio>

namespace kiv {
namespace {

// A name's position here must match its setting's position in slots in edit_colours, because
// show_item pairs the two by index alone.
constexpr std::array<std::string_view, 7> colour_names = {
    "Normal text    ", "Selection bar  ", "Underlined text", "Bold text      ",
    "Italic text    ", "Window borders ", "Graph. captions",
};

// Pads to three columns, so going from 100 to 99 leaves no stale digit on the screen.
std::string number3(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%3d", value);
    return text;
}

} // namespace

// Works on a copy of the seven attributes, so ESC has nothing to undo; only ENTER writes them into
// work_.
void Kivpinst::edit_colours() {
    ScreenKit& kit = *kit_;
    Window editor{10, 0, 14, 80, 0x07, Frame::none};
    if (!kit.open(editor)) return;
    // Row b is the background and f the foreground. The number shown is the attribute plus one: b
    // = 1, f = 15 draws 32 at row 1, column 66, in attribute 0x1F.
    for (int b = 0; b < 8; ++b) {
        for (int f = 0; f < 16; ++f) {
            kit.put(editor, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(6 + 4 * f), number3(b * 16 + f + 1),
                    static_cast<std::uint8_t>(b * 16 + f));
        }
    }
    std::array<std::uint8_t*, 7> slots = {&work_.attr_normal, &work_.attr_selection, &work_.attr_underline,
                                          &work_.attr_bold,   &work_.attr_italic,    &work_.attr_border,
                                          &work_.attr_caption};
    std::array<std::uint8_t, 7> colours{};
    for (std::size_t i = 0; i < slots.size(); ++i) colours[i] = *slots[i];
    std::size_t selected = 0;
    const auto show_item = [&](std::size_t i) {
        // Four items to a row: item 5 lands at row 10, column 26.
        const auto row = static_cast<std::uint8_t>(9 + i / 4);
        const auto column = static_cast<std::uint8_t>(6 + 20 * (i % 4));
        // Bit 7 is masked to keep the number within the palette's 1 to 128. The stored attribute
        // still has the bit, and the name is drawn with it.
        kit.put(editor, row, column, number3((colours[i] & 0x7F) + 1),
                i == selected ? ScreenKit::highlight : editor.attribute);
        kit.put(editor, row, static_cast<std::uint8_t>(column + 6), colour_names[i], colours[i]);
    };
    for (std::size_t i = 0; i < colours.size(); ++i) show_item(i);
    kit.put(editor, 12, 6, "\x1A,\x1B:select field       \x18,\x19:select color");
    kit.put(editor, 13, 6, "ENTER:accept new colors      ESC:return without changing colors");
    kit.hide_cursor();
    for (;;) {
        const int key = kit.read_key();
        const std::size_t previous = selected;
        if (key == kit_key::enter) {
            for (std::size_t i = 0; i < slots.size(); ++i) *slots[i] = colours[i];
            break;
        }
        if (key == kit_key::escape) break;
        if (key == kit_key::right) selected = (selected + 1) % colours.size();
        // Adding the size first keeps the unsigned index from wrapping below zero: from 0, (0 + 7
        // - 1) % 7 gives 6.
        if (key == kit_key::left) selected = (selected + colours.size() - 1) % colours.size();
        // Steps wrap at both ends. Adding 127 modulo 128 is one step down, so 0 becomes 127.
        // Either direction also clears bit 7.
        if (key == kit_key::up) colours[selected] = static_cast<std::uint8_t>(((colours[selected] & 0x7F) + 1) % 128);
        if (key == kit_key::down)
            colours[selected] = static_cast<std::uint8_t>(((colours[selected] & 0x7F) + 127) % 128);
        // The item just left must be redrawn too, or it would keep its highlight.
        show_item(previous);
        show_item(selected);
    }
    kit.close(editor);
}

} // namespace kiv
