// Real-mode addresses of the simulated PC. A far pointer is a segment and an
// offset; the byte it names lies at segment * 16 + offset in the 1 MiB space,
// wrapping at the top as on a machine with the address line 20 gate closed.
#pragma once

#include <cstdint>

namespace kiv::pc {

inline constexpr std::uint32_t memory_size = 0x100000;
inline constexpr std::uint32_t address_mask = memory_size - 1;

struct FarPtr {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    [[nodiscard]] constexpr std::uint32_t linear() const {
        return ((std::uint32_t{segment} << 4) + offset) & address_mask;
    }
    // The pointer `bytes` further on in the same segment (the offset wraps).
    [[nodiscard]] constexpr FarPtr plus(std::uint32_t bytes) const {
        return FarPtr{segment, static_cast<std::uint16_t>(offset + bytes)};
    }
    // The 32-bit form kept in vectors and far-pointer fields: offset low, segment high.
    [[nodiscard]] constexpr std::uint32_t packed() const { return (std::uint32_t{segment} << 16) | offset; }
    [[nodiscard]] static constexpr FarPtr from_packed(std::uint32_t v) {
        return FarPtr{static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
    }
    [[nodiscard]] bool is_null() const { return segment == 0 && offset == 0; }

    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

} // namespace kiv::pc
