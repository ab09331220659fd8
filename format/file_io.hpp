// Whole positioned reads and writes on a file descriptor, shared by every
// program that reads or writes help files. pread and pwrite may move fewer
// bytes than asked or be interrupted by a signal; these keep going until
// all bytes have moved or the system refuses.
#pragma once

#include <cstdint>
#include <span>

namespace kiv {

// False on an error or when the file ends first (errno is then 0).
[[nodiscard]] bool read_fully(int fd, std::uint64_t offset, std::span<std::uint8_t> bytes);

// False on an error; a write that moves nothing counts as a full disk
// (errno ENOSPC), so the caller's message names the cause.
[[nodiscard]] bool write_fully(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

} // namespace kiv
