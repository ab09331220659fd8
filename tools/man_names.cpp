// The NAME section runs from its heading to the next line that starts in
// the first column (the next heading). Its text is joined, the names are
// what stands before the dash, separated by commas.
#include "tools/man_names.hpp"

#include <string_view>

#include "tools/man_text.hpp"

namespace kiv {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

} // namespace

std::vector<std::string> names_from_page(const std::vector<std::string>& lines) {
    std::size_t i = 0;
    while (i < lines.size() && trim(plain_text(lines[i])) != "NAME") ++i;
    if (i == lines.size()) return {};
    std::string text;
    for (++i; i < lines.size(); ++i) {
        const std::string line = plain_text(lines[i]);
        if (!line.empty() && line[0] != ' ') break;
        const std::string_view part = trim(line);
        if (part.empty()) {
            if (!text.empty()) break; // the paragraph of names has ended
            continue;
        }
        if (!text.empty()) text += ' ';
        text += part;
    }
    // Before the dash; a page without one names what stands before its
    // first blank.
    std::size_t dash = text.find(" - ");
    if (dash == std::string::npos) dash = text.find(" -- ");
    std::string_view names = std::string_view(text).substr(0, dash);
    if (dash == std::string::npos) names = names.substr(0, names.find(' '));
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = names.find(',', start);
        if (end == std::string_view::npos) end = names.size();
        const std::string_view name = trim(names.substr(start, end - start));
        if (!name.empty()) result.emplace_back(name);
        start = end + 1;
    }
    return result;
}

} // namespace kiv
