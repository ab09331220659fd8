// Little-endian fields of the file and message records: 16- and 32-bit
// words read from and written to bytes, by pointer or at an offset of a
// span. Every folder that reads or writes such a record uses these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kiv::le {

[[nodiscard]] constexpr std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
[[nodiscard]] constexpr std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
constexpr void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// The same at an offset of a span (a bounds-checked build checks it).
[[nodiscard]] inline std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
    return get16(b.subspan(at, 2).data());
}
[[nodiscard]] inline std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    return get32(b.subspan(at, 4).data());
}
[[nodiscard]] inline std::int16_t get_signed16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(get16(b, at));
}
inline void put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    put16(b.subspan(at, 2).data(), v);
}
inline void put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    put32(b.subspan(at, 4).data(), v);
}
inline void put_signed16(std::span<std::uint8_t> b, std::size_t at, std::int16_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
}

} // namespace kiv::le
