// The WordStar readers (options /S and /S5). WordStar keeps its print
// controls in the same bytes as our attribute toggles, marks soft returns
// and word ends with the high bit, and writes dot commands on lines of their
// own; version 5.0 adds length-prefixed codes that are skipped whole.
#include <cstdint>

#include "compiler/reader.hpp"

namespace kiv {

namespace {

constexpr int ctrl_z = 0x1A;
constexpr int tab_stop = 8;

void expand_tab(SourceLine& line) {
    // Blanks up to the next multiple of 8, then one more.
    do {
        if (line.full()) return;
        line.store_char(' ');
    } while (line.column() % tab_stop != 0);
    line.store_char(' ');
}

int read_wordstar_line(SourceStream& source, ReaderState& state, SourceLine& line, bool version5) {
    line.clear();
    state.value = 0;
    int c = source.source_getc();
    if (c < 0) return 0;
    bool only_line_feeds = true; // a closing Ctrl-Z after CR LF gives no line
    for (; c >= 0; c = source.source_getc()) {
        const int b = c & 0x7F;
        if (b == 0x0D || b == 0x0C) break;
        if (b == ctrl_z) {
            source.end_input();
            if (only_line_feeds) return 0;
            break;
        }
        if (b != 0x0A) only_line_feeds = false;
        if (b >= 0x20) {
            line.store_char(static_cast<std::uint8_t>(b));
        } else if (is_toggle(static_cast<std::uint8_t>(b))) {
            line.store_toggle(static_cast<std::uint8_t>(b));
        } else if (b == 0x06 || b == 0x0F) {
            line.store_char(' ');
        } else if (b == 0x1F) {
            line.store_char('-');
        } else if (b == 0x09) {
            expand_tab(line);
        } else if (b == 0x1B) {
            // ESC c 0x1C: the byte c with all its bits. Otherwise ESC is a
            // character and what follows is read again.
            const int ch = source.source_getc();
            const int closing = ch >= 0 ? source.source_getc() : -1;
            if (ch >= 0 && closing == 0x1C) {
                line.store_char(static_cast<std::uint8_t>(ch));
            } else {
                source.source_ungetc(closing);
                source.source_ungetc(ch);
                line.store_char(0x1B);
            }
        } else if (version5 && b == 0x1D) {
            const int low = source.source_getc();
            const int high = low >= 0 ? source.source_getc() : -1;
            if (high < 0) break;
            for (int skip = low | (high << 8); skip > 0; --skip)
                if (source.source_getc() < 0) break;
        }
        // LF and every other control byte are dropped.
    }
    // The LF of a last CR LF is not a line of its own.
    if (c < 0 && only_line_feeds) return 0;
    line.finish();
    const std::string_view text = line.view();
    if (text.starts_with("..")) {
        line.drop_front(2);
        line.finish();
        state.value = 1;
    } else if (text.starts_with(".")) {
        state.value = 1;
    }
    return 1;
}

} // namespace

int read_wordstar4_line(SourceStream& source, ReaderState& state, SourceLine& line) {
    return read_wordstar_line(source, state, line, false);
}

int read_wordstar5_line(SourceStream& source, ReaderState& state, SourceLine& line) {
    return read_wordstar_line(source, state, line, true);
}

} // namespace kiv
