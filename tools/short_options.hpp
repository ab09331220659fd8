// The option scan of the tools that take a few one-letter options before
// their operands: a flag alone (-q), an option with its value joined or
// next (-oNAME, -o NAME), and "--" ending them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// Takes one option: `value` is empty for a flag. Answers what is wrong
// with it, or nothing.
using OptionTaker = std::function<std::string(char letter, const std::string& value)>;

// `flags` and `with_value` list the letters. The index of the first
// operand, or nothing with `error` set.
[[nodiscard]] std::optional<std::size_t> scan_short_options(std::span<const std::string> args, std::string_view flags,
                                                            std::string_view with_value, const OptionTaker& take,
                                                            std::string& error);

} // namespace kiv
