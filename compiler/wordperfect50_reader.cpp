// The WordPerfect 5.0 reader (option /P5). The document text begins where
// the prefix says; single-byte codes mark line ends and hyphens, fixed-length
// codes carry tabs, indents, attributes and extended characters, and groups
// (0xD0 to 0xDB) carry a length word, so everything not interpreted here is
// skipped whole. A comment is group 0xD9 subfunction 2, whose text is read as
// hidden text up to the group's trailing length word.
#include <cstdint>

#include "compiler/wordperfect_line.hpp"

namespace kiv {

namespace {

constexpr std::int64_t no_position = ReaderState::no_position;
constexpr std::uint8_t hidden_group_code = 0xD9;
constexpr std::uint8_t comment_subfunction = 2;
// A group's header: code, subfunction, length word; a comment then has
// three bytes more before its text, and the same length, subfunction and
// code after it.
constexpr std::int64_t group_header = 4;
constexpr std::int64_t comment_skip = 3;
constexpr std::int64_t trailer_skip = 3;
constexpr std::int64_t longest_group = 0xFFFF;

[[nodiscard]] bool dropped(int c) {
    return (c >= 0x00 && c <= 0x09) || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x8B) ||
           (c >= 0x8D && c <= 0x8F) || c == 0x92 || c == 0x93 || (c >= 0x96 && c <= 0x9F) || (c >= 0xA1 && c <= 0xA8) ||
           c == 0xAC || (c >= 0xAF && c <= 0xBF);
}

void forget_group(ReaderState& state) {
    state.hidden_group_start = no_position;
    state.hidden_group_trailer = no_position;
}

// The next byte taken as a character or a code. At the open comment's
// trailing length word, the word and the subfunction after it are passed
// over, so that the closing code comes next.
[[nodiscard]] int next_byte(SourceStream& source, ReaderState& state) {
    const std::int64_t trailer = state.hidden_group_trailer;
    if (trailer != no_position && source.source_position() >= trailer) {
        while (source.source_position() < trailer + trailer_skip)
            if (source.source_getc() < 0) break;
        state.hidden_group_trailer = no_position;
    }
    return source.source_getc();
}

// Whether the hidden group that `state` describes is the one being read.
[[nodiscard]] bool group_known(const SourceStream& source, const ReaderState& state) {
    const std::int64_t here = source.source_position();
    if (state.hidden_group_start == no_position || state.hidden_group_start >= here) return false;
    return state.hidden_group_trailer == no_position || here <= state.hidden_group_trailer + trailer_skip;
}

// The second pass seeks into a comment with only reader_state restored; the
// comment's bounds are found again from the bytes. Its trailer is the
// nearest length word L here or after, followed by subfunction 2 and the
// closing code, whose opening code L bytes before it lies before here. The
// bytes are scanned one at a time, so a comment that ends soon after the
// keyword line, the usual case, costs only a few reads. When none is found
// within a group's greatest length the group is read on without a trailer.
void locate_group(SourceStream& source, ReaderState& state) {
    const std::int64_t here = source.source_position();
    state.hidden_group_start = here - 1; // open, bounds unknown: not searched again
    state.hidden_group_trailer = no_position;
    std::uint8_t last[4] = {};
    for (std::int64_t read = 0; read < longest_group + group_header; ++read) {
        const int c = source.source_getc();
        if (c < 0) break;
        last[0] = last[1];
        last[1] = last[2];
        last[2] = last[3];
        last[3] = static_cast<std::uint8_t>(c);
        if (read < 3 || last[2] != comment_subfunction || last[3] != hidden_group_code) continue;
        const std::int64_t length = last[0] | (last[1] << 8);
        const std::int64_t trailer = here + read - 3;
        const std::int64_t opening = trailer - length;
        if (opening < 0 || opening + group_header + comment_skip > here) continue;
        const std::int64_t resume = source.source_position();
        source.seek_source(opening);
        bool match = true;
        for (const int want : {int{hidden_group_code}, int{comment_subfunction}, int{last[0]}, int{last[1]}})
            match = match && source.source_getc() == want;
        if (match) {
            state.hidden_group_start = opening;
            state.hidden_group_trailer = trailer;
            break;
        }
        source.seek_source(resume);
    }
    source.seek_source(here);
}

CodeResult hidden_group(WordPerfectLine& line) {
    ReaderState& state = line.reader_state();
    switch (line.group_code()) {
    case GroupEdge::closes_line: forget_group(state); return CodeResult::line_ends;
    case GroupEdge::closes_inline: forget_group(state); return CodeResult::go_on;
    case GroupEdge::opens: break;
    }
    const int subfunction = line.data_byte();
    std::uint16_t length = 0;
    if (subfunction < 0 || !line.data_u16(length)) return CodeResult::input_ends;
    if (subfunction != comment_subfunction) return line.skip(length) ? CodeResult::go_on : CodeResult::input_ends;
    SourceStream& source = line.source();
    const std::int64_t after_length = source.source_position();
    // A comment cut short before its text is still open (as in 4.2).
    const bool whole = line.skip(comment_skip);
    line.open_group();
    state.hidden_group_start = after_length - group_header;
    if (!whole) return CodeResult::input_ends;
    // A comment too short to hold its own trailer, or one whose length runs
    // past the end of the file, is read on until a closing code comes.
    const bool sound = length >= comment_skip + group_header && after_length + length <= source.length();
    state.hidden_group_trailer = sound ? after_length + length - group_header : no_position;
    return CodeResult::go_on;
}

[[nodiscard]] std::uint16_t word_at(const std::uint8_t* d) {
    return static_cast<std::uint16_t>(d[0] | (d[1] << 8));
}

// A code 0xC0 to 0xFF, its code byte already read.
CodeResult function_code(WordPerfectLine& line, std::uint8_t code) {
    std::uint8_t d[12];
    switch (code) {
    case 0xC0: { // extended character: number, set, closing
        if (!line.data(d, 3)) return CodeResult::input_ends;
        const std::uint8_t c = wordperfect50_character(d[0], d[1]);
        if (c != 0) line.character(c);
        return CodeResult::go_on;
    }
    case 0xC1: { // tab, centre or alignment: flags, three columns, closing
        if (!line.data(d, 8)) return CodeResult::input_ends;
        const long from = word_at(d + 1);
        const long to = word_at(d + 5);
        if (to >= from) line.fill(to - from, (d[0] & 0x10) != 0 ? '.' : ' ');
        else line.back_up(from - to);
        return CodeResult::go_on;
    }
    case 0xC2: { // indent: flags, 2 bytes, column a, 2 bytes, column b, closing
        if (!line.data(d, 10)) return CodeResult::input_ends;
        const long from = word_at(d + 3);
        const long to = word_at(d + 7);
        line.blanks(to - from);
        line.set_indent(to);
        return CodeResult::go_on;
    }
    case 0xC3:
    case 0xC4: // attribute on, off: the same toggle
        if (!line.data(d, 2)) return CodeResult::input_ends;
        switch (d[0]) {
        case 8: line.toggle(toggle_italic); break;
        case 9: line.toggle(toggle_border); break; // shadow
        case 12: line.toggle(toggle_bold); break;
        case 14: line.toggle(toggle_underline); break;
        default: break;
        }
        return CodeResult::go_on;
    case 0xC5: return line.skip(4) ? CodeResult::go_on : CodeResult::input_ends;
    case 0xC6: // end of indent
        if (!line.skip(5)) return CodeResult::input_ends;
        line.reset_indent();
        return CodeResult::go_on;
    case 0xC7: return line.skip(6) ? CodeResult::go_on : CodeResult::input_ends;
    case hidden_group_code: return hidden_group(line);
    default: break;
    }
    if (code >= 0xD0 && code <= 0xDB) {
        const int subfunction = line.data_byte();
        std::uint16_t length = 0;
        if (subfunction < 0 || !line.data_u16(length)) return CodeResult::input_ends;
        if (code == 0xD0 && subfunction == 1) {
            // Margins: old left, old right, new left, new right in 1/1200
            // inch, then the trailer; 120 units make a column.
            if (!line.data(d, 12)) return CodeResult::input_ends;
            line.add_left_margin((long{word_at(d + 4)} - long{word_at(d)}) / 120);
            line.reset_indent();
            return CodeResult::go_on;
        }
        return line.skip(length) ? CodeResult::go_on : CodeResult::input_ends;
    }
    // 0xC8 to 0xCF and 0xDC to 0xFF run to the next byte equal to the code.
    return line.skip_through(code) ? CodeResult::go_on : CodeResult::input_ends;
}

} // namespace

int read_wordperfect50_line(SourceStream& source, ReaderState& state, SourceLine& out) {
    if (state.value == wp_document_text || state.value == wp_group_closed) forget_group(state);
    else if (!group_known(source, state)) locate_group(source, state);
    WordPerfectLine line(source, state, out);
    if (!line.begin()) return 0;
    for (int c = next_byte(source, state); c >= 0; c = next_byte(source, state)) {
        if (c >= 0x20 && c <= 0x7E) {
            line.character(static_cast<std::uint8_t>(c));
            continue;
        }
        if (dropped(c)) continue;
        switch (c) {
        case 0x0A:
        case 0x0C:
        case 0x8C:
        case 0x90:
        case 0x91: // hard returns, page ends
            line.reset_indent();
            return line.finish();
        case 0x0B:
        case 0x0D:
        case 0x94:
        case 0x95: // soft returns
            return line.finish();
        case 0xA0: line.character(' '); continue;
        case 0xA9: line.character('-'); continue;
        case 0xAA:
        case 0xAB:
        case 0xAD:
        case 0xAE: // hyphens at a line end
            line.character('-');
            source.source_ungetc(0x0D);
            continue;
        default: break;
        }
        if (c < 0xC0) continue; // every byte below is one of the above
        switch (function_code(line, static_cast<std::uint8_t>(c))) {
        case CodeResult::go_on: continue;
        case CodeResult::line_ends: return line.finish();
        case CodeResult::input_ends: return line.finish_input();
        }
    }
    return line.finish();
}

} // namespace kiv
