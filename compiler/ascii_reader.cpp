// The plain ASCII reader (option /A). Lines end at CR, at LF, or at a CR LF
// pair; Ctrl-Z ends the input. A backslash introduces the escapes for the
// four attribute toggles, a literal backslash and a byte in hexadecimal;
// every other byte is a plain character.
#include <cstdint>

#include "compiler/reader.hpp"

namespace kiv {

namespace {

constexpr int ctrl_z = 0x1A;

[[nodiscard]] int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes after a backslash. Anything that is not an escape leaves the
// backslash as a character and is read again normally.
void read_escape(SourceStream& source, SourceLine& line) {
    const int c = source.source_getc();
    switch (c) {
    case '1': line.store_toggle(toggle_underline); return;
    case '2': line.store_toggle(toggle_bold); return;
    case '3': line.store_toggle(toggle_italic); return;
    case '4': line.store_toggle(toggle_border); return;
    case '\\': line.store_char('\\'); return;
    case 'x': {
        const int high = source.source_getc();
        const int low = hex_value(high) >= 0 ? source.source_getc() : -1;
        if (hex_value(high) >= 0 && hex_value(low) >= 0) {
            line.store_char(static_cast<std::uint8_t>(hex_value(high) * 16 + hex_value(low)));
            return;
        }
        // Read again in order: push back the last byte first.
        source.source_ungetc(low); // -1 when it was not read: ignored
        source.source_ungetc(high);
        source.source_ungetc('x');
        line.store_char('\\');
        return;
    }
    default:
        source.source_ungetc(c);
        line.store_char('\\');
        return;
    }
}

} // namespace

int read_ascii_line(SourceStream& source, ReaderState& state, SourceLine& line) {
    line.clear();
    state.value = 0;
    int c = source.source_getc();
    // A Ctrl-Z where a line would start ends the input without a line, so a
    // file closed by one does not grow an empty last line.
    if (c < 0) return 0;
    if (c == ctrl_z) {
        source.end_input();
        return 0;
    }
    for (; c >= 0; c = source.source_getc()) {
        if (c == '\r') {
            const int next = source.source_getc();
            if (next != '\n') source.source_ungetc(next);
            break;
        }
        if (c == '\n') break;
        if (c == ctrl_z) {
            source.end_input();
            break;
        }
        if (c == '\\') read_escape(source, line);
        else line.store_char(static_cast<std::uint8_t>(c));
    }
    line.finish();
    return 1;
}

} // namespace kiv
