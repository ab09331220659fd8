// Terminal input to PC keys: libtermkey splits the byte stream into key
// presses with modifiers, which become the make and break codes of the
// shift keys and the key, as a PC keyboard sends them. A lone ESC is told
// from an Alt prefix or the start of a sequence by a short timeout; a
// character the keyboard has no key for is typed as Alt with its code page
// 437 number on the keypad, as a PC user would type it. Each key keeps the
// bytes the terminal sent for it, and a bracketed paste stays one piece of
// text that is never taken apart into keys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct TermKey TermKey;

namespace kiv::session {

// One key press, or text that passes beside the PC's keyboard.
struct DecodedKey {
    // Make codes, break codes with bit 7, in order (none: no PC key).
    std::vector<std::uint8_t> codes;
    // What the terminal sent for it.
    std::string bytes;
    // Sent in the terminal's extended key reports (CSI u, modifyOtherKeys):
    // a program that did not ask for them gets the PC key encoded instead.
    bool extended = false;
    // Text the PC keyboard cannot express (a character outside ASCII, a
    // mouse report, a sequence unknown here): its bytes go to the program
    // beside the PC keys; `codes`, when there are any, stand for it while a
    // pop-up reads the keyboard.
    bool beside = false;
    // Part of a bracketed paste (markers included): beside, never a key.
    bool paste = false;
};

struct DecodedInput {
    std::vector<DecodedKey> keys;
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
    // Into libtermkey as much as it takes at a time, decoding in between.
    void push_keys(std::string_view bytes, DecodedInput& out);
    // Bracketed paste: the text between the markers, kept whole.
    void push_paste(std::string_view& bytes, DecodedInput& out);

    TermKey* tk_ = nullptr;
    bool pending_ = false;
    std::string unread_;   // bytes libtermkey holds, to give each key its own
    std::size_t owed_ = 0; // bytes taken for a key that libtermkey still holds
    std::string held_;     // the start of a paste marker, perhaps, split by a read
    bool in_paste_ = false;
    std::string paste_tail_; // the end of a paste that may begin its end marker
};

// Reads the terminal `fd` and hands what each read completes (or the
// ESC timeout settles) to `deliver`, until `stop_fd` becomes readable
// (true) or the terminal is gone (false).
[[nodiscard]] bool read_terminal_keys(int fd, int stop_fd, const std::function<void(const DecodedInput&)>& deliver);

} // namespace kiv::session
