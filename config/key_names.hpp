// Names of the keys a hot key can be made of, and the text the installer
// shows for a hot key: its shift keys, then the key's name. A terminal
// sends Shift as the left Shift key only, so a hot key that needs the
// right one can never reach the help program through a session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr std::uint8_t last_hot_key_scan = 0x51; // PgDn; above it lie keys of later keyboards
inline constexpr std::size_t hot_key_text_width = 27;

// The name of a make code 00h-51h; "undef" for keys that cannot be a hot
// key (the shift and lock keys) and for anything outside the table.
[[nodiscard]] std::string_view key_name(std::uint16_t scan);

// "CTL ", "ALT ", "LSHIFT ", "RSHIFT " as the mask has them, then the
// key's name, padded with spaces to 27 characters.
[[nodiscard]] std::string hot_key_text(std::uint16_t mask, std::uint16_t scan);

// The hot key as a user of a terminal would write it: "Alt+/", "Ctrl+Shift+F1".
[[nodiscard]] std::string hot_key_phrase(std::uint16_t mask, std::uint16_t scan);
// Whether a captured key may become a hot key at all.
[[nodiscard]] bool hot_key_acceptable(std::uint16_t scan);

// Whether a session's key decoder can deliver the combination: every
// shift key it sends is the left Shift, so right Shift never arrives.
[[nodiscard]] bool hot_key_deliverable(std::uint16_t mask, std::uint16_t scan);

} // namespace kiv
