// Keys as the pop-up screens read them: extended keys come as two results
// (0, then the scan code), Ctrl-C as 1 and Ctrl-Break as 3.
#include "resident/services.hpp"

namespace kiv {

std::uint8_t ScreenServices::key_peek() {
    pc::Regs r;
    r.ax = 0x0100;
    machine_.interrupt(0x16, r);
    return r.zf ? 0 : 1;
}

std::uint8_t ScreenServices::key_waiting() {
    return pending_key_ != 0 || key_peek() == 1 ? 0xFF : 0;
}

std::uint8_t ScreenServices::get_key() {
    if (pending_key_ != 0) {
        const std::uint8_t scan = pending_key_;
        pending_key_ = 0;
        return scan;
    }
    pc::Regs r;
    r.ax = 0x0000;
    machine_.interrupt(0x16, r);
    const auto character = static_cast<std::uint8_t>(r.ax & 0xFF);
    const auto scan = static_cast<std::uint8_t>(r.ax >> 8);
    if (character == 0x03) return 1;
    if (character != 0) return character;
    if (scan == 0) return 3; // Ctrl-Break
    pending_key_ = scan;
    return 0;
}

Key ScreenServices::read_key() {
    Key k;
    k.character = get_key();
    if (k.character == 0) k.scan = get_key();
    return k;
}

} // namespace kiv
