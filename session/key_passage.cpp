// One key in flight at a time: once the keyboard controller has passed its
// codes on, the BIOS's counts of make codes and of stored words tell
// whether a resident program took the key, the BIOS stored a word for it,
// or neither (then its bytes go beside). The tail would not do: a flush of
// the buffer (a stopped paste) can put it back where it was.
#include "session/key_passage.hpp"

#include "pc/bios.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/pic.hpp"
#include "terminal/key_feeder.hpp"

#include <algorithm>

namespace kiv::session {

namespace {

using Duration = std::chrono::steady_clock::duration;

std::optional<std::size_t> slot_of(std::uint16_t offset) {
    if (offset < pc::bda::buffer_start || offset >= pc::bda::buffer_end || (offset - pc::bda::buffer_start) % 2 != 0)
        return std::nullopt;
    return static_cast<std::size_t>((offset - pc::bda::buffer_start) / 2);
}

// Codes still in the keyboard, or the last one not yet taken by INT 09h.
bool keyboard_busy(pc::Machine& m) {
    return m.keyboard().queued() || ((m.pic().requests() | m.pic().in_service()) & 0x02) != 0;
}

} // namespace

void KeyPassage::add(DecodedKey key) {
    if (key.codes.empty() && key.bytes.empty()) return;
    std::lock_guard lock(mutex_);
    keys_.push_back(std::move(key));
}

Duration KeyPassage::pump(pc::Machine& machine) {
    if (in_flight_) {
        // Its codes reach port 60h one a poll: soon.
        if (keyboard_busy(machine)) return std::chrono::microseconds(1);
        settle(machine);
    }
    for (;;) {
        DecodedKey key;
        bool beside = false;
        bool rest = false;
        {
            std::lock_guard lock(mutex_);
            if (keys_.empty()) return Duration::zero();
            DecodedKey& front = keys_.front();
            rest = hooks_.at_rest(machine);
            beside = front.codes.empty() || (front.beside && rest);
            if (beside && !rest) {
                // Nothing but a program reads text beside the keys: a paste
                // waits for the pop-up to end; a mouse report for a program
                // that is not reading now is dropped.
                if (front.paste) return std::chrono::milliseconds(10);
                keys_.pop_front();
                continue;
            }
            // The keys before it reach the program first; a full buffer
            // takes no more.
            if (machine.keyboard().queued()) return std::chrono::microseconds(1);
            if (beside ? machine.bios().buffer_count() > 0 : machine.bios().buffer_count() >= buffered_keys)
                return std::chrono::milliseconds(1);
            key = std::move(front);
            keys_.pop_front();
        }
        if (beside) {
            hooks_.to_program(key.bytes, key.extended);
            continue;
        }
        if (hooks_.before_key) hooks_.before_key(machine);
        InFlight f;
        f.makes = static_cast<std::uint32_t>(
            std::count_if(key.codes.begin(), key.codes.end(), [](std::uint8_t c) { return (c & 0x80) == 0; }));
        f.seen_before = machine.bios().make_codes_seen();
        f.stored_before = machine.bios().words_stored();
        f.at_rest = rest;
        for (std::uint8_t c : key.codes) {
            if (c & 0x80) machine.keyboard().release(static_cast<std::uint8_t>(c & 0x7F));
            else machine.keyboard().make(c);
        }
        f.key = std::move(key);
        in_flight_ = std::move(f);
        return std::chrono::microseconds(1);
    }
}

void KeyPassage::settle(pc::Machine& machine) {
    InFlight f = std::move(*in_flight_);
    in_flight_.reset();
    const std::uint32_t seen = machine.bios().make_codes_seen() - f.seen_before;
    if (seen < f.makes) {
        // A resident program took it: its hot key.
        if (taken_) taken_(machine);
        return;
    }
    if (machine.bios().words_stored() != f.stored_before) {
        const std::uint16_t offset = machine.bios().last_stored_offset();
        if (const auto slot = slot_of(offset)) {
            Tag& t = tags_[*slot];
            t.set = !f.key.bytes.empty();
            t.word = machine.memory().read16(pc::FarPtr{pc::bios_segment, offset});
            t.key = TaggedKey{std::move(f.key.bytes), f.key.extended};
        }
        return;
    }
    // The BIOS has no word for it (Alt+., F11, Ctrl+Up ...): at rest the
    // program gets it beside the keys, before anything typed after it.
    if (!f.at_rest || f.key.bytes.empty()) return;
    DecodedKey beside;
    beside.bytes = std::move(f.key.bytes);
    beside.extended = f.key.extended;
    beside.beside = true;
    std::lock_guard lock(mutex_);
    keys_.push_front(std::move(beside));
}

std::optional<TaggedKey> KeyPassage::take(std::uint16_t offset, std::uint16_t word) {
    const auto slot = slot_of(offset);
    if (!slot) return std::nullopt;
    Tag& t = tags_[*slot];
    if (!t.set) return std::nullopt;
    t.set = false;
    if (t.word != word) return std::nullopt;
    return std::move(t.key);
}

void KeyPassage::forget() {
    for (auto& t : tags_) t.set = false;
}

} // namespace kiv::session
