// The master interrupt controller: request, in-service and mask registers,
// the non-specific end-of-interrupt (20h to port 20h) and the register read
// chosen by the last OCW3 (0Bh: in-service, 0Ah: request).
#pragma once

#include <cstdint>
#include <optional>

namespace kiv::pc {

class Pic {
public:
    void raise(int irq) { request_ = static_cast<std::uint8_t>(request_ | (1u << irq)); }
    // The line the processor would take now, if any (unmasked, above anything in service).
    [[nodiscard]] std::optional<int> pending() const;
    // The processor acknowledges the line: request cleared, in service set.
    void acknowledge(int irq);
    // Returns the line the end-of-interrupt cleared, if any.
    std::optional<int> end_of_interrupt();

    void write_command(std::uint8_t value);                // port 20h
    void write_mask(std::uint8_t value) { mask_ = value; } // port 21h
    [[nodiscard]] std::uint8_t read_command() const { return read_isr_ ? in_service_ : request_; }
    [[nodiscard]] std::uint8_t read_mask() const { return mask_; }

    [[nodiscard]] std::uint8_t in_service() const { return in_service_; }
    [[nodiscard]] std::uint8_t requests() const { return request_; }

private:
    std::uint8_t request_ = 0;
    std::uint8_t in_service_ = 0;
    std::uint8_t mask_ = 0;
    bool read_isr_ = false;
};

} // namespace kiv::pc
