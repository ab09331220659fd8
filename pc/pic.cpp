// Priority and end-of-interrupt rules of the interrupt controller: line 0
// (the timer) first, and nothing at or below a line still in service.
#include "pc/pic.hpp"

namespace kiv::pc {

std::optional<int> Pic::pending() const {
    const auto ready = static_cast<std::uint8_t>(request_ & ~mask_);
    for (int irq = 0; irq < 8; ++irq) {
        const auto bit = static_cast<std::uint8_t>(1u << irq);
        if (in_service_ & bit) return std::nullopt;
        if (ready & bit) return irq;
    }
    return std::nullopt;
}

void Pic::acknowledge(int irq) {
    const auto bit = static_cast<std::uint8_t>(1u << irq);
    request_ = static_cast<std::uint8_t>(request_ & ~bit);
    in_service_ = static_cast<std::uint8_t>(in_service_ | bit);
}

std::optional<int> Pic::end_of_interrupt() {
    for (int irq = 0; irq < 8; ++irq) {
        const auto bit = static_cast<std::uint8_t>(1u << irq);
        if (in_service_ & bit) {
            in_service_ = static_cast<std::uint8_t>(in_service_ & ~bit);
            return irq;
        }
    }
    return std::nullopt;
}

void Pic::write_command(std::uint8_t value) {
    if (value == 0x20) {
        end_of_interrupt();
    } else if ((value & 0x18) == 0x08) { // OCW3
        if (value & 0x02) read_isr_ = (value & 0x01) != 0;
    } else if ((value & 0xE0) == 0x60) { // specific EOI
        const int irq = value & 7;
        in_service_ = static_cast<std::uint8_t>(in_service_ & ~(1u << irq));
    }
}

} // namespace kiv::pc
