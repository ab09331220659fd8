// Manual pages as a help source in plain ASCII: keyword lines for every
// name of a page, its text with the attribute toggles as backslash
// escapes, and pages longer than an entry split into continuation entries
// ("bash", "bash (2)", ...) whose first and last lines name the neighbour.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

inline constexpr std::size_t entry_line_limit = 1200;

struct SourcePage {
    std::vector<std::string> keywords; // synonyms of the page's first entry
    std::string continuation_name;     // "bash": further entries are "bash (2)" ...
    std::string_view text;             // the page's text lines in source form, each ended by CR LF
    std::size_t line_count = 0;        // embedded keyword lines ('%') not counted
};

// `marker` '%' makes it an embedded keyword line.
void append_keyword_line(std::string& source, std::string_view keyword, char marker = '*');
void append_text_line(std::string& source, std::string_view line);

// The keyword of continuation entry `part` (2, 3 ...).
[[nodiscard]] std::string continuation_keyword(std::string_view name, std::size_t part);

void append_page_source(std::string& source, const SourcePage& page);

} // namespace kiv
