// Byte, word and block access to the simulated address space.
#include "pc/memory.hpp"

#include <algorithm>

namespace kiv::pc {

// Stores the simulated address space in one zero-filled array and applies the addressing rules in
// the single-byte calls: mask the address, divert the graphics window while planar_ is set, drop
// writes to ROM. Words, far pointers, strings and fills are built from those calls and so inherit
// the rules. Block moves go straight to the array when their range meets no special case, and
// otherwise fall back to single bytes.
Memory::Memory() : bytes_(memory_size, 0) {}

std::uint8_t Memory::read8(std::uint32_t linear) const {
    linear &= address_mask;
    // The window gets an offset from its own start, so A0010h arrives as 10h. planar_read is not
    // const, so even this const read may change the adaptor's state.
    if (planar(linear)) return planar_->planar_read(linear - 0xA0000);
    return bytes_[linear];
}

void Memory::write8(std::uint32_t linear, std::uint8_t value) {
    linear &= address_mask;
    if (planar(linear)) {
        planar_->planar_write(linear - 0xA0000, value);
        return;
    }
    // The ROM area stays as the BIOS left it.
    if (linear >= 0xF0000) return;
    bytes_[linear] = value;
}

std::uint16_t Memory::read16(std::uint32_t linear) const {
    // Low byte first; the second address is masked again in read8, so a word at the very top
    // wraps.
    return static_cast<std::uint16_t>(read8(linear) | (read8(linear + 1) << 8));
}

void Memory::write16(std::uint32_t linear, std::uint16_t value) {
    write8(linear, static_cast<std::uint8_t>(value));
    write8(linear + 1, static_cast<std::uint8_t>(value >> 8));
}

std::uint32_t Memory::read32(std::uint32_t linear) const {
    return read16(linear) | (std::uint32_t{read16(linear + 2)} << 16);
}

void Memory::write32(std::uint32_t linear, std::uint32_t value) {
    write16(linear, static_cast<std::uint16_t>(value));
    write16(linear + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t Memory::read16(FarPtr p) const {
    return static_cast<std::uint16_t>(read8(p) | (read8(p.plus(1)) << 8));
}

void Memory::write16(FarPtr p, std::uint16_t v) {
    write8(p, static_cast<std::uint8_t>(v));
    write8(p.plus(1), static_cast<std::uint8_t>(v >> 8));
}

FarPtr Memory::read_far(FarPtr p) const {
    // The offset word lies first and the segment word at +2: 0070:2084 is held as 84 20 70 00.
    return FarPtr{read16(p.plus(2)), read16(p)};
}

void Memory::write_far(FarPtr p, FarPtr value) {
    write16(p, value.offset);
    write16(p.plus(2), value.segment);
}

void Memory::read_block(std::uint32_t linear, std::span<std::uint8_t> out) const {
    linear &= address_mask;
    // Any installed window forces the byte loop, even for ranges outside it; so does a range past
    // the end, which must wrap.
    if (planar_ == nullptr && linear + out.size() <= memory_size) {
        std::copy_n(bytes_.begin() + linear, out.size(), out.begin());
        return;
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = read8(static_cast<std::uint32_t>(linear + i));
}

void Memory::write_block(std::uint32_t linear, std::span<const std::uint8_t> in) {
    linear &= address_mask;
    const bool clear_of_planes = planar_ == nullptr || linear + in.size() <= 0xA0000 || linear >= 0xB0000;
    // Stopping at F0000h leaves ROM and wrapping to write8: 16 bytes at EFFF8h store eight and
    // drop eight.
    if (clear_of_planes && linear + in.size() <= 0xF0000) {
        std::copy(in.begin(), in.end(), bytes_.begin() + linear);
        return;
    }
    for (std::size_t i = 0; i < in.size(); ++i) write8(static_cast<std::uint32_t>(linear + i), in[i]);
}

void Memory::copy(std::uint32_t from, std::uint32_t to, std::size_t count) {
    from &= address_mask;
    to &= address_mask;
    // Only the destination must stay below ROM, since reading ROM is allowed.
    const bool plain = planar_ == nullptr && from + count <= memory_size && to + count <= 0xF0000;
    // A forward byte copy over an overlap repeats the pattern, as REP MOVSB does.
    if (plain && (to <= from || to >= from + count)) {
        std::copy_n(bytes_.begin() + from, count, bytes_.begin() + to);
        return;
    }
    // With bytes A B C, copying two from 0 to 1 gives A A A, because the second read sees the
    // first write.
    for (std::size_t i = 0; i < count; ++i)
        write8(static_cast<std::uint32_t>(to + i), read8(static_cast<std::uint32_t>(from + i)));
}

void Memory::fill(std::uint32_t linear, std::size_t count, std::uint8_t value) {
    for (std::size_t i = 0; i < count; ++i) write8(static_cast<std::uint32_t>(linear + i), value);
}

std::string Memory::read_string(FarPtr p, std::size_t limit) const {
    std::string s;
    for (std::size_t i = 0; i < limit; ++i) {
        const std::uint8_t c = read8(p.plus(static_cast<std::uint32_t>(i)));
        // Without a 0 within `limit` bytes, the text is cut there with no sign to the caller.
        if (c == 0) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

void Memory::write_string(FarPtr p, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        write8(p.plus(static_cast<std::uint32_t>(i)), static_cast<std::uint8_t>(s[i]));
    // The caller needs room for s.size() + 1 bytes.
    write8(p.plus(static_cast<std::uint32_t>(s.size())), 0);
}

} // namespace kiv::pc
