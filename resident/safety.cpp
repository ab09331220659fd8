// The safety tests and the DOS function table. The table has one entry per
// function 00h-62h; functions above it pass through untracked.
#include "resident/safety.hpp"

#include "resident/kernel_flags.hpp"

#include <array>

namespace kiv {
namespace {

// 1 = pass through, 0 = mark as inside DOS.
constexpr std::array<std::uint8_t, 0x63> function_track_table = [] {
    std::array<std::uint8_t, 0x63> t{};
    for (int f = 0x00; f <= 0x0C; ++f) t[f] = 1;
    for (int f : {0x26, 0x2F, 0x31, 0x32, 0x33, 0x34, 0x35, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,
                  0x50, 0x51, 0x52, 0x53, 0x55, 0x58, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62}) {
        t[f] = 1;
    }
    return t;
}();

} // namespace

bool activation_safe(const MachineSafetyState& s, ActivationSource source) {
    using namespace kernel_flags;
    if ((s.flags & (IN_KEYBOARD | IN_DISK | IN_DOS)) != 0) return false;
    if (s.in_service != 0) return false;
    if (source == ActivationSource::timer ? s.indos != 0 : s.indos > 1) return false;
    if (s.critical_error != 0) return false;
    if (s.print_screen == 1) return false;
    return true;
}

bool dos_function_tracked(std::uint8_t ah) {
    return ah < function_track_table.size() && function_track_table[ah] == 0;
}

} // namespace kiv
