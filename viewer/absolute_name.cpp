// Asks DOS for the current drive (function 19h) and directory (47h), as a
// DOS program would, and joins them to the name with '\'.
#include "viewer/absolute_name.hpp"

#include "pc/regs.hpp"

#include <algorithm>
#include <string>

namespace kiv {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

bool absolute_dos_name(pc::Machine& machine, pc::FarPtr scratch, std::string_view name, std::span<char> out) {
    pc::Regs d;
    d.ax = 0x1900;
    machine.interrupt(0x21, d);
    const char drive = static_cast<char>('A' + d.al());
    const bool has_drive = name.size() >= 2 && name[1] == ':';
    std::string full;
    if (has_drive && (name.size() == 2 || !is_separator(name[2])) && (name[0] & ~0x20) == drive) {
        // "C:NAME": relative to the current directory of that drive.
        name.remove_prefix(2);
    } else if (has_drive) {
        full = name; // another drive, or already absolute
    }
    if (full.empty()) {
        full += drive;
        full += ':';
        if (!name.empty() && is_separator(name.front())) {
            full += name;
        } else {
            pc::Regs r;
            r.ax = 0x4700;
            r.dx = 0;
            r.ds = scratch.segment;
            r.si = scratch.offset;
            machine.interrupt(0x21, r);
            const std::string dir = r.cf ? std::string() : machine.memory().read_string(scratch, 64);
            full += '\\';
            full += dir;
            if (!dir.empty()) full += '\\';
            full += name;
        }
    }
    if (full.size() + 1 > out.size()) return false;
    std::fill(out.begin(), out.end(), '\0');
    std::copy(full.begin(), full.end(), out.begin());
    return true;
}

} // namespace kiv
