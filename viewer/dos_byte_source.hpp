// A picture file read through a DOS file handle on the machine, for the
// picture decoder: every read is a DOS seek and read into a buffer in the
// program's block, so the pop-up needs no memory of its own for it.
#pragma once

#include "pc/far_ptr.hpp"
#include "pc/machine.hpp"
#include "picture/byte_source.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

// Opens a file read-only (INT 21h 3Dh); the name is put at `scratch` first
// and must fit there with its NUL. False when DOS refuses it.
[[nodiscard]] bool dos_open_read(pc::Machine& machine, std::string_view name, pc::FarPtr scratch,
                                 std::uint16_t scratch_size, std::uint16_t& handle);
void dos_close(pc::Machine& machine, std::uint16_t handle);
// Moves the handle to `position` from the start; false on a DOS error.
[[nodiscard]] bool dos_seek(pc::Machine& machine, std::uint16_t handle, std::uint32_t position);
// One DOS read of `count` bytes to `to`; the bytes that arrived (0 on an error).
[[nodiscard]] std::uint16_t dos_read(pc::Machine& machine, std::uint16_t handle, pc::FarPtr to, std::uint16_t count);

class DosByteSource final : public ByteSource {
public:
    // `io` is `io_size` bytes of the machine's memory. Reads into a span that
    // lies there go straight to it; others pass through it.
    DosByteSource(pc::Machine& machine, std::uint16_t handle, pc::FarPtr io, std::uint16_t io_size);
    [[nodiscard]] std::size_t read_at(std::uint64_t position, std::span<std::uint8_t> into) override;
    // The io area as host bytes (for a decoder buffer that reads in place).
    [[nodiscard]] std::span<std::uint8_t> io_bytes() const;

private:
    pc::Machine& machine_;
    std::uint16_t handle_;
    pc::FarPtr io_;
    std::uint16_t io_size_;
};

} // namespace kiv
