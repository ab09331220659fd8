// Where things lie in the simulated PC's first megabyte: the vector table,
// the BIOS data area and its fields, the DOS segment and its bytes, the
// memory arena, video memory and the ROM addresses of the built-in handlers.
#pragma once

#include "pc/far_ptr.hpp"

#include <cstdint>

namespace kiv::pc {

// BIOS data area, segment 0040h.
inline constexpr std::uint16_t kBiosSegment = 0x0040;
namespace bda {
inline constexpr std::uint16_t kKeyboardFlags = 0x17;   // shift and toggle state
inline constexpr std::uint16_t kKeyboardFlags2 = 0x18;  // keys held down
inline constexpr std::uint16_t kAltKeypad = 0x19;       // Alt + numeric pad entry
inline constexpr std::uint16_t kBufferHead = 0x1A;
inline constexpr std::uint16_t kBufferTail = 0x1C;
inline constexpr std::uint16_t kBufferStart = 0x1E;
inline constexpr std::uint16_t kBufferEnd = 0x3E;       // one past the last slot
inline constexpr std::uint16_t kVideoMode = 0x49;
inline constexpr std::uint16_t kColumns = 0x4A;
inline constexpr std::uint16_t kRegenLength = 0x4C;
inline constexpr std::uint16_t kPageStart = 0x4E;
inline constexpr std::uint16_t kCursorPositions = 0x50; // 8 words, column low, row high
inline constexpr std::uint16_t kCursorShape = 0x60;     // end line low, start line high
inline constexpr std::uint16_t kActivePage = 0x62;
inline constexpr std::uint16_t kCrtcPort = 0x63;
inline constexpr std::uint16_t kModeControl = 0x65;
inline constexpr std::uint16_t kCgaPalette = 0x66;
inline constexpr std::uint16_t kTickCount = 0x6C;       // dword
inline constexpr std::uint16_t kMidnight = 0x70;
inline constexpr std::uint16_t kBreakFlag = 0x71;
inline constexpr std::uint16_t kRows = 0x84;            // rows minus one (EGA and later)
inline constexpr std::uint16_t kCharHeight = 0x85;
inline constexpr std::uint16_t kEgaInfo = 0x87;
inline constexpr std::uint16_t kEgaSwitches = 0x88;
} // namespace bda

// Print-screen status byte: 1 while a print screen runs.
inline constexpr FarPtr kPrintScreenStatus{0x0050, 0x0000};

// The DOS segment: DOS's code and data bytes, InDOS and critical-error flags,
// its internal stack. Its first 8 KiB hold the instruction sequence that a
// resident kernel scans for to find the critical-error byte and the stack.
inline constexpr std::uint16_t kDosSegment = 0x0070;
namespace dosseg {
inline constexpr std::uint16_t kCriticalError = 0x0320;
inline constexpr std::uint16_t kInDos = 0x0321;     // DOS 3 keeps it right after
inline constexpr std::uint16_t kPatternAt = 0x0600; // where the compare/jump/load-SP sequence sits
inline constexpr std::uint16_t kStackTop = 0x1F00;  // internal stack grows down from here
inline constexpr std::uint16_t kStackBytes = 0x0200;
inline constexpr std::uint16_t kHandlers = 0x2000;  // DOS's own interrupt handlers
inline constexpr std::uint16_t kSize = 0x2400;      // bytes
} // namespace dosseg

// The memory arena: first memory control block to the end of conventional memory.
inline constexpr std::uint16_t kFirstMcb = 0x0400;
inline constexpr std::uint16_t kMemoryTop = 0xA000;  // 640 KiB

// Video memory.
inline constexpr std::uint16_t kGraphicsSegment = 0xA000;
inline constexpr std::uint16_t kMonoSegment = 0xB000;
inline constexpr std::uint16_t kColourSegment = 0xB800;

// The BIOS's handlers sit in ROM at F000h, one address per vector.
inline constexpr std::uint16_t kRomSegment = 0xF000;
[[nodiscard]] constexpr FarPtr bios_handler_address(std::uint8_t vector) {
    return FarPtr{kRomSegment, static_cast<std::uint16_t>(0xE000 + vector * 4)};
}
// DOS's own handlers (INT 20h-2Fh) inside the DOS segment.
[[nodiscard]] constexpr FarPtr dos_handler_address(std::uint8_t vector) {
    return FarPtr{kDosSegment, static_cast<std::uint16_t>(dosseg::kHandlers + vector * 4)};
}

} // namespace kiv::pc
