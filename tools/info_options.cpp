// Options come before the manuals; "--" ends them.
#include "tools/info_options.hpp"

#include "tools/short_options.hpp"

namespace kiv {

// The callback stores each option as scan_short_options reports it and returns a message when it
// refuses one, as for an empty name after -o; defaults stand for options not given.
std::optional<InfoOptions> parse_info_options(std::span<const std::string> args, std::string& error) {
    InfoOptions options;
    const auto first = scan_short_options(
        args, "qv", "o",
        [&](char letter, const std::string& value) -> std::string {
            if (letter == 'q') options.quiet = true;
            else if (letter == 'v') options.verbose = true;
            else if (value.empty()) return "-o needs a name";
            else options.output = value;
            return {};
        },
        error);
    if (!first) return std::nullopt;
    // If `*first` is 3, the manuals are args[3] onward.
    options.manuals.assign(args.begin() + static_cast<std::ptrdiff_t>(*first), args.end());
    return options;
}

} // namespace kiv
