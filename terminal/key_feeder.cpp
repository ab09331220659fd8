// The pace of the keys: one key at a time while the BIOS buffer has room.
#include "terminal/key_feeder.hpp"

#include "pc/bios.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/machine.hpp"

namespace kiv::session {

void KeyFeeder::add(std::vector<std::uint8_t> codes) {
    if (codes.empty()) return;
    std::lock_guard lock(mutex_);
    keys_.push_back(std::move(codes));
}

std::chrono::steady_clock::duration KeyFeeder::pump(pc::Machine& machine) {
    for (;;) {
        std::vector<std::uint8_t> codes;
        {
            std::lock_guard lock(mutex_);
            if (keys_.empty()) return std::chrono::steady_clock::duration::zero();
            // Codes still queued in the keyboard, or a full buffer: later.
            if (machine.keyboard().queued() || machine.bios().buffer_count() >= buffered_keys)
                return std::chrono::milliseconds(1);
            codes = std::move(keys_.front());
            keys_.pop_front();
        }
        if (before_key_) before_key_(machine);
        for (std::uint8_t c : codes) {
            if (c & 0x80) machine.keyboard().release(static_cast<std::uint8_t>(c & 0x7F));
            else machine.keyboard().make(c);
        }
    }
}

} // namespace kiv::session
