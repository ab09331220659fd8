// The caller's data of a service request: the bytes at the request's far
// pointer, read or written only while the request runs, with the pointer
// advanced past what was taken, as the pop-up routines of the resident
// programs consume it.
#pragma once

#include "pc/machine.hpp"
#include "resident/kernel_record.hpp"

#include <cstdint>
#include <span>

namespace kiv {

// Copies the caller's NUL-terminated text into `out` (NUL included); its
// length, or out.size() when no NUL came within out.size() bytes (the text
// is too long; `out` then holds an empty text).
[[nodiscard]] std::uint16_t read_caller_text(pc::Machine& machine, ServiceRequest& request, std::span<char> out);

void read_caller_bytes(pc::Machine& machine, ServiceRequest& request, std::span<std::uint8_t> out);
void write_caller_bytes(pc::Machine& machine, ServiceRequest& request, std::span<const std::uint8_t> bytes);

} // namespace kiv
