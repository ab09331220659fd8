// The key-code table: 256 scan codes. Shifted characters take the code of
// their unshifted key; control characters other than Tab, LF and CR, and
// the upper half, have none.
#include "resident/key_codes.hpp"

#include <array>
#include <string_view>

namespace kiv {
namespace {

struct KeyRow {
    std::uint8_t first_scan;
    std::string_view plain;
    std::string_view shifted;
};

// The US keyboard's rows of printing keys, from their first make code.
constexpr KeyRow key_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

constexpr std::array<std::uint8_t, 256> key_code_table = [] {
    std::array<std::uint8_t, 256> t{};
    for (const auto& row : key_rows) {
        for (std::size_t i = 0; i < row.plain.size(); ++i) {
            const auto scan = static_cast<std::uint8_t>(row.first_scan + i);
            t[static_cast<std::uint8_t>(row.plain[i])] = scan;
            t[static_cast<std::uint8_t>(row.shifted[i])] = scan;
        }
    }
    t[' '] = 0x39;
    t[0x09] = 0x0F;
    t[0x0A] = 0x1C;
    t[0x0D] = 0x1C;
    t[0x7F] = 0x39;
    return t;
}();

} // namespace

std::uint8_t key_code_for(std::uint8_t character) {
    return key_code_table[character];
}

} // namespace kiv
