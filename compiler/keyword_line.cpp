// Keyword processing and its warnings.
#include "compiler/keyword_line.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiler/source_line.hpp"

namespace kiv {

namespace {

// Turns the raw text of a keyword line into its stored form and echoes it on the console. The
// first pass calls process_keyword, then hands the result to KeywordProgress::show, whose only
// memory between calls is the previous length. Trimming happens twice in process_keyword, before
// the length test so that trailing blanks don't count, and again after a cut.
void trim_trailing_blanks(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

} // namespace

void KeywordProgress::show(Output& output, std::string_view keyword) {
    // "\rKeyword:%-*.71s\r" with the previous keyword's length as the
    // width, put together by hand: it is written for every keyword.
    char buffer[160];
    // Like "%.71s", stops at a NUL or after 71 characters; a find without a match gives npos,
    // which the minimum turns into 71.
    const std::string_view shown = keyword.substr(0, std::min<std::size_t>(keyword.find('\0'), 71));
    constexpr std::string_view head = "\rKeyword:";
    std::size_t n = 0;
    std::memcpy(buffer, head.data(), head.size());
    n += head.size();
    std::memcpy(buffer + n, shown.data(), shown.size());
    n += shown.size();
    // The cap leaves one byte for the final '\r'. After a 10-character keyword, "COPY" gets 10 - 4
    // = 6 blanks to cover the old tail.
    const std::size_t width = std::min<std::size_t>(previous_length_, sizeof buffer - n - 1);
    if (width > shown.size()) {
        std::memset(buffer + n, ' ', width - shown.size());
        n += width - shown.size();
    }
    buffer[n++] = '\r';
    output.console(std::string_view(buffer, n));
    previous_length_ = keyword.size();
}

std::string process_keyword(std::string_view text, std::size_t max_length, Diagnostics& diagnostics) {
    std::string keyword;
    keyword.reserve(text.size());
    bool toggles_removed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        // An escape byte in first place is dropped without the warning; a toggle there still
        // raises it.
        if (is_toggle(c) || (c == escape_byte && i > 0)) toggles_removed = true;
        if (!is_toggle_or_escape(c)) keyword += text[i];
    }
    if (toggles_removed) diagnostics.report(false, Level::warning, "Attribute toggles in keyword ignored: ", keyword);
    trim_trailing_blanks(keyword);
    if (keyword.empty()) {
        diagnostics.report(false, Level::warning, "Null keyword");
        keyword = " ";
    }
    if (keyword.size() > max_length) {
        char message[64];
        std::snprintf(message, sizeof message, "Keyword longer than %d chars:", static_cast<int>(max_length));
        // Reported before the cut, so the message shows the full keyword.
        diagnostics.report(false, Level::warning, message, keyword);
        keyword.resize(max_length);
        // A cut can leave a blank at the end; a stored keyword never ends in one.
        trim_trailing_blanks(keyword);
        // Leading blanks can fill the whole cut: with a maximum of 3, three blanks and an "A"
        // shrink to nothing.
        if (keyword.empty()) keyword = " ";
    }
    return keyword;
}

} // namespace kiv
