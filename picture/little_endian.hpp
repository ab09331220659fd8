// Little-endian field access for the picture records, shared by the header
// readers and writers of this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kiv::le {

[[nodiscard]] inline std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
[[nodiscard]] inline std::int16_t get_signed16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(get16(b, at));
}
inline void put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_signed16(std::span<std::uint8_t> b, std::size_t at, std::int16_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
}

} // namespace kiv::le
