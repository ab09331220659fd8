// The plain ASCII reader (option /A). Lines end at CR, at LF, or at a CR LF
// pair; Ctrl-Z ends the input. A backslash introduces the escapes for the
// four attribute toggles, a literal backslash and a byte in hexadecimal;
// every other byte is a plain character.
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/byte_scan.hpp"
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

// Works through the bytes already buffered as far as it can without
// looking past them. Returns true when the line ended there.
bool read_buffered(SourceStream& source, SourceLine& line, bool& ended_input) {
    const auto ahead = source.buffered();
    const std::uint8_t* p = ahead.data();
    const std::uint8_t* const e = p + ahead.size();
    bool line_ended = false;
    while (p < e) {
        const std::size_t run = plain_run(p, static_cast<std::size_t>(e - p), '\\');
        line.store_plain(p, run);
        p += run;
        if (p == e) break;
        const std::uint8_t c = *p;
        if (c == '\n') {
            ++p;
            line_ended = true;
            break;
        }
        if (c == '\r') {
            if (p + 1 == e) break; // whether LF follows is not known yet
            p += p[1] == '\n' ? 2 : 1;
            line_ended = true;
            break;
        }
        if (c == ctrl_z) {
            ++p;
            ended_input = true;
            line_ended = true;
            break;
        }
        if (c == '\\') {
            if (e - p < 4) break; // an escape may need 4 bytes: leave it to the slow path
            switch (p[1]) {
            case '1':
                line.store_toggle(toggle_underline);
                p += 2;
                continue;
            case '2':
                line.store_toggle(toggle_bold);
                p += 2;
                continue;
            case '3':
                line.store_toggle(toggle_italic);
                p += 2;
                continue;
            case '4':
                line.store_toggle(toggle_border);
                p += 2;
                continue;
            case '\\':
                line.store_char('\\');
                p += 2;
                continue;
            case 'x':
                if (hex_value(p[2]) >= 0 && hex_value(p[3]) >= 0) {
                    line.store_char(static_cast<std::uint8_t>(hex_value(p[2]) * 16 + hex_value(p[3])));
                    p += 4;
                    continue;
                }
                [[fallthrough]];
            default:
                line.store_char('\\');
                ++p;
                continue;
            }
        }
        line.store_char(c); // other control bytes: escaped or dropped by the rule
        ++p;
    }
    source.skip(static_cast<std::size_t>(p - ahead.data()));
    if (ended_input) source.end_input();
    return line_ended;
}

#if defined(__SSE2__)
// The whole line from the bytes already buffered, sixteen at a time: each
// run is copied as it is scanned, and only the bytes that need attention
// (below 0x20, or a backslash) stop the copy. Gives up, storing nothing
// and moving nothing, when the line may not end within the buffer, when
// it comes near the line's capacity or when a Ctrl-Z is met: the careful
// path below reads such a line from its start.
bool read_whole_line(SourceStream& source, SourceLine& line) {
    const auto ahead = source.buffered();
    const std::uint8_t* p = ahead.data();
    const std::uint8_t* const e = p + ahead.size();
    if (p == e || *p == ctrl_z) return false;
    std::uint8_t* const d0 = line.raw();
    std::uint8_t* d = d0;
    std::size_t marks = 0; // toggles and ESC prefixes stored, not characters
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i backslash = _mm_set1_epi8('\\');
    for (;;) {
        // A chunk and then at most two bytes more before the next check.
        if (e - p < 16 || static_cast<std::size_t>(d - d0) + 16 + 2 > SourceLine::capacity) return false;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, limit), x), _mm_cmpeq_epi8(x, backslash));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask == 0) {
            p += 16;
            d += 16;
            continue;
        }
        const auto k = static_cast<unsigned>(std::countr_zero(mask));
        p += k;
        d += k;
        const std::uint8_t c = *p;
        if (c == '\n') {
            ++p;
            break;
        }
        if (c == '\r') {
            if (e - p < 2) return false; // whether LF follows is not known yet
            p += p[1] == '\n' ? 2 : 1;
            break;
        }
        if (c == ctrl_z) return false;
        if (c == '\\') {
            if (e - p < 4) return false;
            std::uint8_t toggle = 0;
            switch (p[1]) {
            case '1': toggle = toggle_underline; break;
            case '2': toggle = toggle_bold; break;
            case '3': toggle = toggle_italic; break;
            case '4': toggle = toggle_border; break;
            case '\\':
                *d++ = '\\';
                p += 2;
                continue;
            case 'x':
                if (hex_value(p[2]) >= 0 && hex_value(p[3]) >= 0) {
                    const auto byte = static_cast<std::uint8_t>(hex_value(p[2]) * 16 + hex_value(p[3]));
                    p += 4;
                    if (byte == 0) continue;
                    if (is_toggle_or_escape(byte)) {
                        *d++ = escape_byte;
                        ++marks;
                    }
                    *d++ = byte;
                    continue;
                }
                [[fallthrough]];
            default:
                *d++ = '\\';
                ++p;
                continue;
            }
            *d++ = toggle;
            ++marks;
            p += 2;
            continue;
        }
        // Other control bytes: NUL dropped, toggle bytes and ESC escaped.
        ++p;
        if (c == 0) continue;
        if (is_toggle_or_escape(c)) {
            *d++ = escape_byte;
            ++marks;
        }
        *d++ = c;
    }
    const auto length = static_cast<std::size_t>(d - d0);
    line.set_raw(length, length - marks, marks != 0);
    source.skip(static_cast<std::size_t>(p - ahead.data()));
    return true;
}
#endif

} // namespace

int read_ascii_line(SourceStream& source, ReaderState& state, SourceLine& line) {
    line.clear();
    state.value = 0;
#if defined(__SSE2__)
    if (read_whole_line(source, line)) return 1;
    line.clear();
#endif
    int c = source.source_getc();
    // A Ctrl-Z where a line would start ends the input without a line, so a
    // file closed by one does not grow an empty last line.
    if (c < 0) return 0;
    if (c == ctrl_z) {
        source.end_input();
        return 0;
    }
    source.source_ungetc(c);
    for (;;) {
        bool ended_input = false;
        if (read_buffered(source, line, ended_input)) break;
        // Here the buffer is used up, or a byte at its end needs what
        // follows: one byte at a time through the stream.
        c = source.source_getc();
        if (c < 0) break;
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
