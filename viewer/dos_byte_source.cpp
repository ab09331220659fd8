// DOS file calls of the picture display and the byte source over them.
// Positions past 4 GiB or reads that DOS cuts short simply deliver fewer
// bytes; the decoder treats that as the end of the data.
#include "viewer/dos_byte_source.hpp"

#include "pc/regs.hpp"

#include <algorithm>
#include <cstring>

namespace kiv {

// Wraps the INT 21h file calls and builds random-access reads on them. The functions take a set
// carry flag as failure, except dos_close, which reports nothing. DosByteSource seeks before each
// read_at, so calls may come in any order, but it does not close its handle: whoever opened the
// file does that once reading is over.
bool dos_open_read(pc::Machine& machine, std::string_view name, pc::FarPtr scratch, std::uint16_t scratch_size,
                   std::uint16_t& handle) {
    // The name needs a byte more for its NUL, so a 128-byte scratch takes 127 characters. A NUL
    // inside would make DOS open a shorter name.
    if (name.empty() || name.size() >= scratch_size || name.find('\0') != std::string_view::npos) return false;
    machine.memory().write_string(scratch, name);
    pc::Regs r;
    r.ax = 0x3D00;
    r.ds = scratch.segment;
    r.dx = scratch.offset;
    machine.interrupt(0x21, r);
    if (r.cf) return false;
    handle = r.ax;
    return true;
}

void dos_close(pc::Machine& machine, std::uint16_t handle) {
    pc::Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    machine.interrupt(0x21, r);
}

bool dos_seek(pc::Machine& machine, std::uint16_t handle, std::uint32_t position) {
    pc::Regs r;
    r.ax = 0x4200;
    r.bx = handle;
    // CX takes the high half and DX the low one: 0x00012345 gives 1 and 0x2345.
    r.cx = static_cast<std::uint16_t>(position >> 16);
    r.dx = static_cast<std::uint16_t>(position & 0xFFFF);
    machine.interrupt(0x21, r);
    return !r.cf;
}

std::uint16_t dos_read(pc::Machine& machine, std::uint16_t handle, pc::FarPtr to, std::uint16_t count) {
    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.ds = to.segment;
    r.dx = to.offset;
    machine.interrupt(0x21, r);
    if (r.cf) return 0;
    // Never more than was asked for, since read_at copies this many bytes into the caller's span.
    return std::min(r.ax, count);
}

DosByteSource::DosByteSource(pc::Machine& machine, std::uint16_t handle, pc::FarPtr io, std::uint16_t io_size)
    : machine_(machine), handle_(handle), io_(io), io_size_(io_size) {}

std::span<std::uint8_t> DosByteSource::io_bytes() const {
    return {machine_.memory().raw(io_.linear()), io_size_};
}

std::size_t DosByteSource::read_at(std::uint64_t position, std::span<std::uint8_t> into) {
    if (into.empty() || io_size_ == 0 || position > 0xFFFFFFFFu) return 0;
    if (!dos_seek(machine_, handle_, static_cast<std::uint32_t>(position))) return 0;
    const std::span<std::uint8_t> io = io_bytes();
    // A span wholly inside the io area is filled directly. For other spans the loop below
    // overwrites what the io area held.
    const bool in_place = into.data() >= io.data() && into.data() + into.size() <= io.data() + io.size();
    if (in_place) {
        const auto at = static_cast<std::uint32_t>(into.data() - io.data());
        return dos_read(machine_, handle_, io_.plus(at), static_cast<std::uint16_t>(into.size()));
    }
    std::size_t done = 0;
    // DOS moves the file position on after each read, so one seek is enough. With a 1000-byte
    // area, 2500 bytes take reads of 1000, 1000 and 500; a short read ends the loop.
    while (done < into.size()) {
        const auto want = static_cast<std::uint16_t>(std::min<std::size_t>(into.size() - done, io_size_));
        const std::uint16_t got = dos_read(machine_, handle_, io_, want);
        std::memmove(into.data() + done, io.data(), got);
        done += got;
        if (got < want) break;
    }
    return done;
}

} // namespace kiv
