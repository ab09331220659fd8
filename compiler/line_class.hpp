// The classes of source lines, told by the first byte. In compatibility
// mode the graphics-related markers and the notes marker are ordinary text,
// because a restricted help file holds neither pictures nor notes.
#pragma once

#include <string_view>

namespace kiv {

enum class LineClass {
    keyword,           // '*'
    keyword_graphics,  // '&': the entry opens in graphics
    embedded,          // '%'
    embedded_graphics, // ':'
    graphics,          // '?'
    notes,             // ']'
    comment,           // '!'
    text,
};

[[nodiscard]] inline LineClass classify_line(std::string_view line, bool compatibility) {
    if (line.empty()) return LineClass::text;
    switch (line[0]) {
    case '*': return LineClass::keyword;
    case '%': return LineClass::embedded;
    case '!': return LineClass::comment;
    case '&': return compatibility ? LineClass::text : LineClass::keyword_graphics;
    case ':': return compatibility ? LineClass::text : LineClass::embedded_graphics;
    case '?': return compatibility ? LineClass::text : LineClass::graphics;
    case ']': return compatibility ? LineClass::text : LineClass::notes;
    default: return LineClass::text;
    }
}

[[nodiscard]] inline bool is_keyword_class(LineClass c) {
    return c == LineClass::keyword || c == LineClass::keyword_graphics;
}
[[nodiscard]] inline bool is_embedded_class(LineClass c) {
    return c == LineClass::embedded || c == LineClass::embedded_graphics;
}

} // namespace kiv
