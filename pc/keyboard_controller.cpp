// Scan codes through port 60h, one per IRQ 1.
#include "pc/keyboard_controller.hpp"

#include "pc/machine.hpp"

namespace kiv::pc {

namespace {
// Turns key presses into make and break codes on a queue, which pump empties one code at a time
// through data_ and IRQ 1.
struct ModifierKey {
    std::uint8_t bit;
    std::uint8_t scan;
};
constexpr ModifierKey modifier_keys[] = {
    {ctrl_key, scan::ctrl}, {alt_key, scan::alt}, {shift, scan::left_shift}, {right_shift_key, scan::right_shift}};
} // namespace

// Modifiers are released in reverse order so that they nest around the key: Ctrl+Alt+Del queues 1D
// 38 53 D3 B8 9D.
void KeyboardController::press(KeyPress key) {
    for (const auto& m : modifier_keys)
        if (key.modifiers & m.bit) make(m.scan);
    make(key.scan);
    release(key.scan);
    for (auto it = std::rbegin(modifier_keys); it != std::rend(modifier_keys); ++it)
        if (key.modifiers & it->bit) release(it->scan);
}

void KeyboardController::type(std::string_view text) {
    for (char c : text)
        if (const auto k = key_for_char(c)) press(*k);
}

void KeyboardController::write_port_b(std::uint8_t value) {
    port_b_ = value;
}

void KeyboardController::pump() {
    if (queue_.empty()) return;
    // Bit 1 is IRQ 1. While it is requested or in service, another code would overwrite data_
    // before the handler is done with it.
    const auto busy = static_cast<std::uint8_t>((machine_.pic().requests() | machine_.pic().in_service()) & 0x02);
    if (busy) return;
    // Set before the interrupt is raised, so the handler finds the new code.
    data_ = queue_.front();
    queue_.pop_front();
    machine_.pic().raise(1);
}

} // namespace kiv::pc
