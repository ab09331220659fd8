// Options come before the pages; "--" ends them.
#include "tools/man_options.hpp"

#include "tools/short_options.hpp"

#include <charconv>

namespace kiv {

namespace {

// Turns the arguments into a ManOptions: scan_short_options hands each letter to a callback that
// stores its value or returns an error text, and what follows the options becomes the page list. A
// section list is split at commas, blanks and colons, so "1,,8" gives 1 and 8; a list with no
// section in it is refused.
bool parse_sections(const std::string& text, SectionChoice& sections) {
    // Clears the default 1 and 8, so that -s replaces the list instead of adding to it.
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
    const auto first = scan_short_options(
        args, "qv", "osj",
        [&](char letter, const std::string& value) -> std::string {
            switch (letter) {
            case 'q': options.quiet = true; return {};
            case 'v': options.verbose = true; return {};
            case 'o':
                if (value.empty()) return "-o needs a name";
                options.output = value;
                return {};
            case 's':
                if (!parse_sections(value, options.sections)) return "bad section list " + value;
                return {};
            default: {
                unsigned jobs = 0;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
                // The check on `end` refuses a tail such as "4x". 0 is refused as well, since in
                // `jobs` it means one per processor.
                if (ec != std::errc() || end != value.data() + value.size() || jobs == 0 || jobs > 1024)
                    return "bad job count " + value;
                options.jobs = jobs;
                return {};
            }
            }
        },
        error);
    if (!first) return std::nullopt;
    options.pages.assign(args.begin() + static_cast<std::ptrdiff_t>(*first), args.end());
    return options;
}

} // namespace kiv
