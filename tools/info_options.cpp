// Options come before the manuals; "--" ends them.
#include "tools/info_options.hpp"

namespace kiv {

std::optional<InfoOptions> parse_info_options(std::span<const std::string> args, std::string& error) {
    InfoOptions options;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.size() < 2 || a[0] != '-') break;
        if (a == "-q" || a == "-v") {
            (a == "-q" ? options.quiet : options.verbose) = true;
            continue;
        }
        if (a[1] != 'o') {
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
        if (value.empty()) {
            error = "-o needs a name";
            return std::nullopt;
        }
        options.output = value;
    }
    options.manuals.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return options;
}

} // namespace kiv
