// The 1 MiB real-mode address space. Ordinary memory is one byte array; the
// graphics window at A000h is routed to the video adaptor while a planar mode
// is set, because there each byte address stands for four plane bytes chosen
// by the sequencer map mask (writes) and the read map select (reads).
#pragma once

#include "pc/far_ptr.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::pc {

// What takes over the A000h window in planar modes (the EGA/VGA planes).
class PlanarWindow {
public:
    virtual ~PlanarWindow() = default;
    [[nodiscard]] virtual std::uint8_t planar_read(std::uint32_t offset) = 0;
    virtual void planar_write(std::uint32_t offset, std::uint8_t value) = 0;
};

class Memory {
public:
    Memory();

    [[nodiscard]] std::uint8_t read8(std::uint32_t linear) const;
    void write8(std::uint32_t linear, std::uint8_t value);
    [[nodiscard]] std::uint16_t read16(std::uint32_t linear) const;
    void write16(std::uint32_t linear, std::uint16_t value);
    [[nodiscard]] std::uint32_t read32(std::uint32_t linear) const;
    void write32(std::uint32_t linear, std::uint32_t value);

    [[nodiscard]] std::uint8_t read8(FarPtr p) const { return read8(p.linear()); }
    void write8(FarPtr p, std::uint8_t v) { write8(p.linear(), v); }
    // Words and far pointers are read byte by byte, so an offset of FFFFh
    // wraps inside the segment as the processor does.
    [[nodiscard]] std::uint16_t read16(FarPtr p) const;
    void write16(FarPtr p, std::uint16_t v);
    [[nodiscard]] FarPtr read_far(FarPtr p) const;
    void write_far(FarPtr p, FarPtr value);

    // Block moves (through the planar window where it applies).
    void read_block(std::uint32_t linear, std::span<std::uint8_t> out) const;
    void write_block(std::uint32_t linear, std::span<const std::uint8_t> in);
    void copy(std::uint32_t from, std::uint32_t to, std::size_t count); // as if byte by byte, upwards
    void fill(std::uint32_t linear, std::size_t count, std::uint8_t value);

    // A 0-terminated string at p, at most `limit` bytes.
    [[nodiscard]] std::string read_string(FarPtr p, std::size_t limit = 256) const;
    // Writes the bytes and a terminating 0.
    void write_string(FarPtr p, std::string_view s);

    // Raw bytes, bypassing the planar window (video memory as the bus holds it).
    [[nodiscard]] std::uint8_t* raw(std::uint32_t linear) { return bytes_.data() + (linear & address_mask); }
    [[nodiscard]] const std::uint8_t* raw(std::uint32_t linear) const {
        return bytes_.data() + (linear & address_mask);
    }

    // Installed by the video adaptor while a planar mode is set; nullptr otherwise.
    void set_planar_window(PlanarWindow* window) { planar_ = window; }

private:
    [[nodiscard]] bool planar(std::uint32_t linear) const {
        return planar_ != nullptr && linear >= 0xA0000 && linear < 0xB0000;
    }

    std::vector<std::uint8_t> bytes_;
    PlanarWindow* planar_ = nullptr;
};

} // namespace kiv::pc
