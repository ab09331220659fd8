// Options come before the operands; "--" ends them.
#include "tools/short_options.hpp"

namespace kiv {

// Walks the arguments from the front, handing each option to the caller's take, and stops at the
// first operand. The index returned equals args.size() when no operand follows. A failure sets
// error, but options taken before it stay taken.
std::optional<std::size_t> scan_short_options(std::span<const std::string> args, std::string_view flags,
                                              std::string_view with_value, const OptionTaker& take,
                                              std::string& error) {
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") return i + 1;
        // A lone "-" is an operand, being too short for an option.
        if (a.size() < 2 || a[0] != '-') break;
        const char letter = a[1];
        std::string value;
        // Flags cannot be joined: "-qx" is refused unless q also takes a value.
        if (a.size() == 2 && flags.find(letter) != std::string_view::npos) {
            // a flag: no value
        } else if (with_value.find(letter) != std::string_view::npos) {
            if (a.size() > 2) value = a.substr(2);
            else if (i + 1 < args.size()) value = args[++i];
            else {
                error = "option " + a + " needs a value";
                return std::nullopt;
            }
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
        if (std::string wrong = take(letter, value); !wrong.empty()) {
            error = std::move(wrong);
            return std::nullopt;
        }
    }
    return i;
}

} // namespace kiv
