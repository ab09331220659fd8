// The WordPerfect 4.2 reader (option /P). Characters are plain bytes; the
// codes from 0xC0 up carry their data between the code byte and, usually, a
// copy of it, so every code not interpreted here is skipped by its length.
// Margins, tabs and indents are rebuilt as blanks; comments are hidden
// groups between two 0xF2 codes.
#include <cstdint>

#include "compiler/wordperfect_line.hpp"

namespace kiv {

namespace {

constexpr long tab_stop = 5;

[[nodiscard]] bool dropped(int c) {
    return (c >= 0x00 && c <= 0x08) || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x93) ||
           (c >= 0x96 && c <= 0x9B) || c == 0x9E || c == 0x9F || (c >= 0xA1 && c <= 0xA8) || c == 0xAC ||
           (c >= 0xB1 && c <= 0xBF);
}

CodeResult hidden_group(WordPerfectLine& line) {
    switch (line.group_code()) {
    case GroupEdge::closes_line: return CodeResult::line_ends;
    case GroupEdge::closes_inline: return CodeResult::go_on;
    case GroupEdge::opens: break;
    }
    // The group is open even when the document ends inside its header, so
    // the text before it is hidden like that of any group left open.
    const bool whole = line.skip(4);
    line.open_group();
    return whole ? CodeResult::go_on : CodeResult::input_ends;
}

// A function code 0xC0 to 0xFF, its code byte already read.
CodeResult function_code(WordPerfectLine& line, std::uint8_t code) {
    std::uint8_t d[5];
    switch (code) {
    case 0xC0: // margin change: old left, old right, new left, new right
        if (!line.data(d, 5)) return CodeResult::input_ends;
        line.add_left_margin(long{d[2]} - long{d[0]});
        line.reset_indent();
        return CodeResult::go_on;
    case 0xC2: // back up
        if (!line.data(d, 2)) return CodeResult::input_ends;
        line.back_up(d[0]);
        return CodeResult::go_on;
    case 0xC3: // tab to a column
        if (!line.data(d, 4)) return CodeResult::input_ends;
        line.fill_to(long{d[2]} - line.left_margin(), ' ');
        return CodeResult::go_on;
    case 0xC4: // aligned tab, dot leader when the flag says so
        if (!line.data(d, 4)) return CodeResult::input_ends;
        line.fill_to(long{d[2]} - line.left_margin(), (d[0] & 0x80) != 0 ? '.' : ' ');
        return CodeResult::go_on;
    case 0xCB:
        if (!line.data(d, 5)) return CodeResult::input_ends;
        line.toggle(toggle_italic);
        return CodeResult::go_on;
    case 0xCC: // indent from column a to column b
        if (!line.data(d, 3)) return CodeResult::input_ends;
        line.blanks(long{d[1]} - long{d[0]});
        line.set_indent(d[1]);
        return CodeResult::go_on;
    case 0xCD:
        if (!line.data(d, 2)) return CodeResult::input_ends;
        line.reset_indent();
        return CodeResult::go_on;
    case 0xD1: // runs to its third 0xFF, then three bytes more
        for (int i = 0; i < 3; ++i)
            if (!line.skip_through(0xFF)) return CodeResult::input_ends;
        return line.skip(3) ? CodeResult::go_on : CodeResult::input_ends;
    case 0xDE:
        if (!line.data(d, 3)) return CodeResult::input_ends;
        line.reset_indent();
        return CodeResult::go_on;
    case 0xE0:
        if (!line.data(d, 3)) return CodeResult::input_ends;
        line.add_indent(d[1]);
        return CodeResult::go_on;
    case 0xF2: return hidden_group(line);
    default: break;
    }
    const std::uint8_t length = wordperfect42_code_length(code);
    const bool whole = length > 0 ? line.skip(length - 1u) : line.skip_through(code);
    return whole ? CodeResult::go_on : CodeResult::input_ends;
}

} // namespace

int read_wordperfect42_line(SourceStream& source, ReaderState& state, SourceLine& out) {
    WordPerfectLine line(source, state, out);
    if (!line.begin()) return 0;
    for (int c = source.source_getc(); c >= 0; c = source.source_getc()) {
        if (c >= 0x20 && c <= 0x7E) {
            line.character(static_cast<std::uint8_t>(c));
            continue;
        }
        if (dropped(c)) continue;
        switch (c) {
        case 0x09: line.tab(tab_stop); continue;
        case 0x0A:
        case 0x0C:
        case 0xAF:
        case 0xB0: // hard returns and page ends
            line.reset_indent();
            return line.finish();
        case 0x0B:
        case 0x0D: // soft returns
            return line.finish();
        case 0x94:
        case 0x95: line.toggle(toggle_underline); continue;
        case 0x9C:
        case 0x9D: line.toggle(toggle_bold); continue;
        case 0xA0: line.character(' '); continue;
        case 0xA9: line.character('-'); continue;
        case 0xAA:
        case 0xAB: // hyphen at a hard line end
            line.character('-');
            source.source_ungetc(0x0A);
            continue;
        case 0xAD:
        case 0xAE: // hyphen at a soft line end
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
