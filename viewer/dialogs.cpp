// The three dialog helpers of the pop-up screens: a message on one row that
// waits for a key, a framed prompt over the screen's top rows, and the input
// field itself. Each saves what it covers and puts it back.
#include "viewer/dialogs.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace kiv {
namespace {

// Draws and runs the small dialogs that lie over a screen. Text from callers goes through
// literal_text on its way to put_text, so none of its bytes acts as a colour code. The message and
// the prompt save the cells they cover, draw, wait for the user and then put the cells back, in
// that order. The prompt leaves its keys to edit_field, which changes the caller's buffer in place
// and redraws the field before it reads each key.
constexpr std::string_view press_any_key = " Press any key.";

} // namespace

// Puts the escape code before each byte, so two characters become four bytes but still fill two
// cells.
std::string literal_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        if (c == '\0') break;
        out += static_cast<char>(text_code::escape);
        out += c;
    }
    return out;
}

void set_cursor(FrontEnd& fe, std::uint16_t row, std::uint16_t column) {
    pc::Regs r;
    r.ax = 0x0200;
    r.set_bh(fe.screen.context().active_page);
    // INT 10h function 02h takes the row in DH and the column in DL: row 2, column 5 gives 0x0205.
    r.dx = static_cast<std::uint16_t>(((row & 0xFF) << 8) | (column & 0xFF));
    fe.machine.interrupt(0x10, r);
}

void message_line(FrontEnd& fe, std::string_view text, std::uint16_t row) {
    ScreenServices& s = fe.screen;
    if (row == 0) s.tty_putc(0x07);
    const std::uint16_t columns = s.context().columns;
    const auto last = static_cast<std::uint16_t>(columns - 1);
    // Must come before the row is cleared: the copy in small_save is what the last call puts back.
    s.copy_region(0, row, 0, row, last, fe.small_save);
    s.clear_window(0, fe.config.attr_border, static_cast<std::uint8_t>(row), 0, static_cast<std::uint8_t>(row),
                   static_cast<std::uint8_t>(last), 0);
    // The text gives way to " Press any key.", which must stay on the row.
    const std::size_t room = columns - 1u - press_any_key.size();
    // With 80 columns the room is 80 - 1 - 15 = 64, so the text ends at column 64 at the latest
    // and the key hint at column 79.
    const std::string_view shown = text.substr(0, std::min(room, text.size()));
    s.put_text(s.cell_address(row, 1), literal_text(shown), 0, static_cast<std::uint16_t>(room));
    s.put_text(s.cell_address(row, static_cast<std::uint16_t>(1 + shown.size())), press_any_key, 0,
               static_cast<std::uint16_t>(press_any_key.size()));
    (void)s.read_key();
    s.copy_region(1, row, 0, row, last, fe.small_save);
}

std::uint8_t prompt_box(FrontEnd& fe, pc::FarPtr save_area, std::string_view prompt, std::span<char> buffer,
                        std::uint16_t width) {
    ScreenServices& s = fe.screen;
    const auto right = static_cast<std::uint16_t>(width + 1);
    // The frame spans 4 rows and width + 2 columns at two bytes a cell: width 41 needs 4 * 43 * 2
    // = 344 bytes in save_area.
    s.open_window(0, 0, 3, right, save_area);
    s.put_text(s.cell_address(1, 2), literal_text(prompt), 0, static_cast<std::uint16_t>(width > 2 ? width - 2 : 0));
    const std::uint8_t key = edit_field(fe, 2, 1, width, buffer, false);
    s.close_window(0, 0, 3, right, save_area);
    return key == 1 ? 1 : 0;
}

std::uint8_t edit_field(FrontEnd& fe, std::uint16_t row, std::uint16_t column, std::uint16_t width,
                        std::span<char> buffer, bool notes_mode) {
    ScreenServices& s = fe.screen;
    if (buffer.empty()) return 0;
    // Keeps a byte for the NUL: a 42-byte buffer takes 41 characters at most, even if the caller
    // asks for more.
    width = static_cast<std::uint16_t>(std::min<std::size_t>(width, buffer.size() - 1));
    if (width == 0) return 0;
    std::size_t length = ::strnlen(buffer.data(), width);
    buffer[length] = '\0';
    std::size_t cursor = std::min<std::size_t>(length, width - 1u);

    const auto draw = [&] {
        s.fill_attribute(s.cell_address(row, column).plus(1), width, fe.config.attr_selection);
        std::string cells = literal_text(std::string_view(buffer.data(), length));
        cells.append(width - length, ' ');
        s.put_text(s.cell_address(row, column), cells, 0, width);
        set_cursor(fe, row, static_cast<std::uint16_t>(column + cursor));
    };
    const auto erase = [&](std::size_t at) {
        // Moves the tail with its NUL: erasing at 1 in "ABCD" moves three bytes and leaves "ACD".
        // Needs at < length.
        std::memmove(buffer.data() + at, buffer.data() + at + 1, length - at);
        --length;
    };

    for (;;) {
        draw();
        const Key k = s.read_key();
        if (k.is(key::enter)) return 1;
        // Edits made so far stay in the buffer; the old text is not brought back.
        if (k.is(key::escape)) return 0;
        if (k.is(key::backspace)) {
            if (cursor > 0) {
                erase(cursor - 1);
                --cursor;
            }
        } else if (!k.extended()) {
            // A full field drops its last character to make room, or the NUL would move past
            // width. With width 5, typing X at cursor 2 turns "ABCDE" into "ABXCD".
            if (length == width) buffer[--length] = '\0';
            std::memmove(buffer.data() + cursor + 1, buffer.data() + cursor, length - cursor + 1);
            buffer[cursor] = static_cast<char>(k.character);
            ++length;
            if (cursor + 1 < width) ++cursor;
        } else if (k.is_extended(key::del)) {
            if (cursor < length) erase(cursor);
        } else if (k.is_extended(key::left)) {
            if (cursor > 0) --cursor;
        } else if (k.is_extended(key::right)) {
            // At the end of the text, Right adds a space to step onto, and that space becomes part
            // of the result.
            if (cursor == length && length < width) {
                buffer[length++] = ' ';
                buffer[length] = '\0';
            }
            if (cursor < length && cursor + 1 < width) ++cursor;
        } else if (notes_mode && k.is_extended(key::down)) {
            return 2;
        } else if (notes_mode && k.is_extended(key::up)) {
            return 3;
        }
    }
}

} // namespace kiv
