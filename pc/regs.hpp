// The register file handed to every interrupt handler: the general, index
// and segment registers a DOS or BIOS call reads and writes, and the three
// flags the services use (carry for errors, zero for "no key", interrupt
// enable as pushed by the INT or the hardware interrupt).
#pragma once

#include <cstdint>

namespace kiv::pc {

struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint16_t si = 0, di = 0, bp = 0, sp = 0;
    std::uint16_t ds = 0, es = 0, ss = 0;
    bool cf = false; // carry: the error indication of DOS and BIOS calls
    bool zf = false; // zero: "no key waiting" of INT 16h function 01h
    bool if_ = true; // interrupt enable in the flags image; IRET restores it

    [[nodiscard]] std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    [[nodiscard]] std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    [[nodiscard]] std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    [[nodiscard]] std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    [[nodiscard]] std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
    [[nodiscard]] std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
    [[nodiscard]] std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
    [[nodiscard]] std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }

    void set_al(std::uint8_t v) { ax = lo(ax, v); }
    void set_ah(std::uint8_t v) { ax = hi(ax, v); }
    void set_bl(std::uint8_t v) { bx = lo(bx, v); }
    void set_bh(std::uint8_t v) { bx = hi(bx, v); }
    void set_cl(std::uint8_t v) { cx = lo(cx, v); }
    void set_ch(std::uint8_t v) { cx = hi(cx, v); }
    void set_dl(std::uint8_t v) { dx = lo(dx, v); }
    void set_dh(std::uint8_t v) { dx = hi(dx, v); }

    // The 16-bit flags image (CF bit 0, ZF bit 6, IF bit 9, bit 1 always set).
    [[nodiscard]] std::uint16_t flags() const {
        return static_cast<std::uint16_t>(0x0002 | (cf ? 0x0001 : 0) | (zf ? 0x0040 : 0) | (if_ ? 0x0200 : 0));
    }
    void set_flags(std::uint16_t f) {
        cf = (f & 0x0001) != 0;
        zf = (f & 0x0040) != 0;
        if_ = (f & 0x0200) != 0;
    }

private:
    static std::uint16_t lo(std::uint16_t w, std::uint8_t v) { return static_cast<std::uint16_t>((w & 0xFF00) | v); }
    static std::uint16_t hi(std::uint16_t w, std::uint8_t v) {
        return static_cast<std::uint16_t>((w & 0x00FF) | (v << 8));
    }
};

} // namespace kiv::pc
