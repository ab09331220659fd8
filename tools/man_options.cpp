// Options come before the pages; "--" ends them.
#include "tools/man_options.hpp"

#include <charconv>

namespace kiv {

namespace {

bool parse_sections(const std::string& text, SectionChoice& sections) {
    sections = SectionChoice{};
    if (text == "all") {
        sections.all = true;
        return true;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(", :", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) sections.list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return !sections.list.empty();
}

} // namespace

std::optional<ManOptions> parse_man_options(std::span<const std::string> args, std::string& error) {
    ManOptions options;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.size() < 2 || a[0] != '-') break;
        const char letter = a[1];
        if (letter == 'q' && a.size() == 2) {
            options.quiet = true;
            continue;
        }
        if (letter == 'v' && a.size() == 2) {
            options.verbose = true;
            continue;
        }
        if (letter != 'o' && letter != 's' && letter != 'j') {
            error = "unknown option " + a;
            return std::nullopt;
        }
        std::string value;
        if (a.size() > 2) value = a.substr(2);
        else if (i + 1 < args.size()) value = args[++i];
        else {
            error = "option " + a + " needs a value";
            return std::nullopt;
        }
        if (letter == 'o') {
            if (value.empty()) {
                error = "-o needs a name";
                return std::nullopt;
            }
            options.output = value;
        } else if (letter == 's') {
            if (!parse_sections(value, options.sections)) {
                error = "bad section list " + value;
                return std::nullopt;
            }
        } else {
            unsigned jobs = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            if (ec != std::errc() || end != value.data() + value.size() || jobs == 0 || jobs > 1024) {
                error = "bad job count " + value;
                return std::nullopt;
            }
            options.jobs = jobs;
        }
    }
    options.pages.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return options;
}

} // namespace kiv
