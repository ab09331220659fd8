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

void NameScan::feed(std::string_view raw) {
    if (state_ == State::after) return;
    const std::string line = plain_text(raw);
    if (state_ == State::before) {
        if (trim(line) == "NAME") state_ = State::inside;
        return;
    }
    if (!line.empty() && line[0] != ' ') {
        state_ = State::after;
        return;
    }
    const std::string_view part = trim(line);
    if (part.empty()) {
        if (!text_.empty()) state_ = State::after; // the paragraph of names has ended
        return;
    }
    if (!text_.empty()) text_ += ' ';
    text_ += part;
}

std::vector<std::string> NameScan::names() const {
    // Before the dash; a page without one names what stands before its
    // first blank.
    std::size_t dash = text_.find(" - ");
    if (dash == std::string::npos) dash = text_.find(" -- ");
    std::string_view names = std::string_view(text_).substr(0, dash);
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

std::vector<std::string> names_from_page(const std::vector<std::string>& lines) {
    NameScan scan;
    for (const std::string& line : lines) scan.feed(line);
    return scan.names();
}

} // namespace kiv
