// The keyboard and its controller: scan codes queue inside the keyboard and
// reach port 60h one at a time, each raising IRQ 1; the next one follows once
// the previous interrupt has been ended. Port 61h holds the speaker bits and
// the acknowledge bit 7.
#pragma once

#include "pc/keys.hpp"

#include <cstdint>
#include <deque>
#include <string_view>

namespace kiv::pc {

class Machine;

class KeyboardController {
public:
    explicit KeyboardController(Machine& machine) : machine_(machine) {}

    // Keys as the keyboard sends them.
    void make(std::uint8_t scan) { queue_.push_back(scan); }
    void release(std::uint8_t scan) { queue_.push_back(static_cast<std::uint8_t>(scan | 0x80)); }
    // Make and break codes of the modifiers around the key's own.
    void press(KeyPress key);
    // Each character as its key press (characters the layout lacks are skipped).
    void type(std::string_view text);

    [[nodiscard]] std::uint8_t data() const { return data_; } // port 60h
    [[nodiscard]] std::uint8_t port_b() const { return port_b_; }
    void write_port_b(std::uint8_t value);
    [[nodiscard]] bool queued() const { return !queue_.empty(); }

    // Presents the next scan code when IRQ 1 is free (called at each poll).
    void pump();

private:
    Machine& machine_;
    std::deque<std::uint8_t> queue_;
    std::uint8_t data_ = 0;
    std::uint8_t port_b_ = 0;
};

} // namespace kiv::pc
