// Keystroke injection: pasted text reaches the application either through
// the BIOS keyboard buffer, filled on every timer tick, or by answering the
// application's own keyboard reads. Either way at most the paste speed in
// characters per tick.
#include "resident/kernel.hpp"

#include "pc/layout.hpp"
#include "resident/key_codes.hpp"

namespace kiv {
namespace {

constexpr pc::FarPtr bios(std::uint16_t offset) {
    return pc::FarPtr{pc::bios_segment, offset};
}

} // namespace

std::uint16_t ResidentKernel::paste_speed() const {
    // A speed outside 1-99 (a damaged block) would stall or flood the paste.
    const std::uint16_t speed = config_.paste_speed;
    return speed < 1 ? 1 : speed > 99 ? 99 : speed;
}

bool ResidentKernel::bios_buffer_empty() const {
    const auto& mem = machine_.memory();
    return mem.read16(bios(pc::bda::buffer_head)) == mem.read16(bios(pc::bda::buffer_tail));
}

bool ResidentKernel::bios_buffer_put(std::uint16_t key_word) {
    auto& mem = machine_.memory();
    const std::uint16_t head = mem.read16(bios(pc::bda::buffer_head));
    const std::uint16_t tail = mem.read16(bios(pc::bda::buffer_tail));
    auto next = static_cast<std::uint16_t>(tail + 2);
    if (next >= pc::bda::buffer_end) next = pc::bda::buffer_start;
    if (next == head) return false;
    mem.write16(bios(tail), key_word);
    mem.write16(bios(pc::bda::buffer_tail), next);
    return true;
}

void ResidentKernel::flush_bios_buffer() {
    auto& mem = machine_.memory();
    const bool was_enabled = machine_.interrupts_enabled();
    machine_.cli();
    mem.write16(bios(pc::bda::buffer_tail), mem.read16(bios(pc::bda::buffer_head)));
    if (was_enabled) machine_.sti();
}

void ResidentKernel::paste_start(pc::FarPtr text) {
    auto& mem = machine_.memory();
    // An abort still waiting for the application's next keyboard call would
    // be lost by the new state: what the stopped paste left in the buffer
    // goes now, or it would be typed ahead of the new text.
    if (rec_.paste_state == paste_aborting) flush_bios_buffer();
    rec_.paste_pointer = text;
    rec_.paste_state = paste_delivering;
    rec_.paste_countdown = paste_speed();
    rec_.tick_count = 0;
    const std::uint8_t first = mem.read8(text);
    if (first == 0) {
        rec_.paste_state = paste_idle; // an empty text delivers nothing
        return;
    }
    if ((rec_.paste_method & 1) == 0 && bios_buffer_empty()) {
        const bool was_enabled = machine_.interrupts_enabled();
        machine_.cli();
        if (bios_buffer_put(paste_key_word(first))) {
            rec_.paste_pointer = text.plus(1);
            --rec_.paste_countdown; // the first of this tick's share
        }
        if (was_enabled) machine_.sti();
    }
}

void ResidentKernel::paste_abort() {
    // With no paste delivering and nothing of one left in the buffer there
    // is nothing to stop: an abort would flush keys typed after the pop-up.
    if (rec_.paste_state == paste_idle && bios_buffer_empty()) return;
    rec_.paste_state = paste_aborting;
}

void ResidentKernel::stuff_step() {
    if (rec_.paste_state != paste_delivering || (rec_.paste_method & 1) != 0) return;
    // Each tick may deliver the paste speed's worth of characters: what the
    // buffer cannot hold now follows as the application reads (intercept).
    rec_.paste_countdown = paste_speed();
    stuff_more();
}

void ResidentKernel::stuff_more() {
    auto& mem = machine_.memory();
    while (rec_.paste_countdown > 0) {
        const std::uint8_t c = mem.read8(rec_.paste_pointer);
        if (c == 0) {
            rec_.paste_state = paste_idle;
            return;
        }
        if (!bios_buffer_put(paste_key_word(c))) return; // full: the rest waits for the application's reads
        rec_.paste_pointer = rec_.paste_pointer.plus(1);
        --rec_.paste_countdown;
    }
}

void ResidentKernel::intercept(pc::Regs& regs) {
    const auto pass_on = [&] { chain(rec_.prev_int16, regs); };
    if (rec_.paste_state == paste_idle) return pass_on();
    if (rec_.paste_state == paste_aborting) {
        flush_bios_buffer();
        rec_.paste_state = paste_idle;
        return pass_on();
    }
    if ((rec_.paste_method & 1) == 0) {
        // Stuffing: the application's read makes room for more of this tick's share.
        if (rec_.paste_state == paste_delivering) stuff_more();
        return pass_on();
    }
    const std::uint8_t c = machine_.memory().read8(rec_.paste_pointer);
    if (c == 0) {
        rec_.paste_state = paste_idle;
        return pass_on();
    }
    switch (regs.ah()) {
    case 0x00: // read a key
        machine_.sti();
        if (--rec_.paste_countdown == 0) {
            while (rec_.tick_count == 0) machine_.idle();
            machine_.cli();
            rec_.tick_count = 0;
            rec_.paste_countdown = paste_speed();
            machine_.sti();
        }
        regs.ax = paste_key_word(c);
        rec_.paste_pointer = rec_.paste_pointer.plus(1);
        return;
    case 0x01: // key waiting?
        if (rec_.tick_count == 0) {
            regs.zf = true;
            return;
        }
        regs.zf = false;
        regs.ax = paste_key_word(c);
        return;
    default: return pass_on();
    }
}

} // namespace kiv
