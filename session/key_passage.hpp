// Keys from the user's terminal into the session, each with the bytes the
// terminal sent for it. A PC key goes through the keyboard controller, one
// at a time, so that the BIOS keeps its flags and a resident program can
// take its hot key; the key word it leaves in the BIOS buffer is tagged with
// the terminal's bytes, which go to the program when the bridge reads that
// word. A key the BIOS stores no word for (Alt+., F11, Ctrl+Up...) but no
// resident program took, and text the PC keyboard cannot express (UTF-8,
// mouse reports, bracketed pastes), pass beside it in their order.
#pragma once

#include "terminal/key_decoder.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kiv::pc {
class Machine;
}

namespace kiv::session {

struct TaggedKey {
    std::string bytes;
    bool extended = false; // in an extended report (see DecodedKey)
};

class KeyPassage {
public:
    // `at_rest`: whether the bridge runs with no pop-up, so that the
    // program is the one reading; `to_program` writes a key's bytes to it
    // (`extended`: see DecodedKey); `before_key` runs before each key goes
    // in. All on the machine's thread.
    struct Hooks {
        std::function<bool(pc::Machine&)> at_rest;
        std::function<void(const std::string& bytes, bool extended)> to_program;
        std::function<void(pc::Machine&)> before_key;
    };
    explicit KeyPassage(Hooks hooks) : hooks_(std::move(hooks)) {}
    // Runs on the machine's thread when a resident program took a key (its hot key).
    void set_taken(std::function<void(pc::Machine&)> taken) { taken_ = std::move(taken); }

    // From the input thread.
    void add(DecodedKey key);

    // On the machine's thread: moves keys on; answers how soon it wants to
    // run again (zero: nothing waits).
    [[nodiscard]] std::chrono::steady_clock::duration pump(pc::Machine& machine);
    // The bridge read `word` from the BIOS buffer slot at `offset` (its
    // offset in segment 0040h): the terminal's bytes for it, if they are known.
    [[nodiscard]] std::optional<TaggedKey> take(std::uint16_t offset, std::uint16_t word);
    // A pop-up ended: what it read leaves no tags behind.
    void forget();

private:
    struct InFlight {
        DecodedKey key;
        std::uint32_t makes = 0;         // make codes among its codes
        std::uint32_t seen_before = 0;   // the BIOS's count when it went in
        std::uint32_t stored_before = 0; // the words it had stored by then
        bool at_rest = false;
    };
    struct Tag {
        bool set = false;
        std::uint16_t word = 0;
        TaggedKey key;
    };
    void settle(pc::Machine& machine);

    Hooks hooks_;
    std::function<void(pc::Machine&)> taken_;
    std::mutex mutex_;
    std::deque<DecodedKey> keys_;
    std::optional<InFlight> in_flight_;
    std::array<Tag, 16> tags_{};
};

} // namespace kiv::session
