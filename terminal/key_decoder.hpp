// Terminal input to PC keys: libtermkey splits the byte stream into key
// presses with modifiers, which become the make and break codes of the
// shift keys and the key, as a PC keyboard sends them. A lone ESC is told
// from an Alt prefix or the start of a sequence by a short timeout; a
// character the keyboard has no key for is typed as Alt with its code page
// 437 number on the keypad, as a PC user would type it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

typedef struct TermKey TermKey;

namespace kiv::session {

struct DecodedInput {
    // Each key press: make codes, break codes with bit 7, in order.
    std::vector<std::vector<std::uint8_t>> keys;
    std::optional<bool> synchronized_update; // the terminal's answer to our mode query
};

class KeyDecoder {
public:
    // `term` names the terminal type for its key sequences (usually $TERM).
    explicit KeyDecoder(const char* term);
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    // Bytes from the terminal; what they complete is decoded at once.
    [[nodiscard]] DecodedInput push(std::string_view bytes);
    // Milliseconds to wait for more before an incomplete sequence (a lone
    // ESC) is taken as it stands; nothing when nothing is pending.
    [[nodiscard]] std::optional<int> pending_wait() const;
    // The timeout has passed: what is pending is decoded as it stands.
    [[nodiscard]] DecodedInput flush();

private:
    DecodedInput drain(bool force);

    TermKey* tk_ = nullptr;
    bool pending_ = false;
};

// Reads the terminal `fd` and hands what each read completes (or the
// ESC timeout settles) to `deliver`, until `stop_fd` becomes readable
// (true) or the terminal is gone (false).
[[nodiscard]] bool read_terminal_keys(int fd, int stop_fd, const std::function<void(const DecodedInput&)>& deliver);

} // namespace kiv::session
