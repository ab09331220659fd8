// INT 21h file calls for the capture program.
#include "capture/dos_calls.hpp"

namespace kiv {
namespace {

// Turns single INT 21h calls into plain C++ results. named fills the registers for calls that take
// a name at DS:DX, call runs the interrupt on its own copy and returns what DOS left there, and
// the wrappers read success from the carry flag. Names must lie in the machine's memory first,
// which is the work of put_dos_name.
pc::Regs call(pc::Machine& machine, pc::Regs r) {
    machine.interrupt(0x21, r);
    return r;
}

pc::Regs named(std::uint16_t ax, pc::FarPtr name) {
    pc::Regs r;
    r.ax = ax;
    r.ds = name.segment;
    r.dx = name.offset;
    return r;
}

} // namespace

// Writes one byte more than the name holds: "AB" takes three.
void put_dos_name(pc::Machine& machine, pc::FarPtr at, std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i)
        machine.memory().write8(at.plus(static_cast<std::uint32_t>(i)), static_cast<std::uint8_t>(name[i]));
    machine.memory().write8(at.plus(static_cast<std::uint32_t>(name.size())), 0);
}

// Asks for the file's attributes, so nothing is opened. Any error counts as not there.
bool dos_file_exists(pc::Machine& machine, pc::FarPtr name) {
    return !call(machine, named(0x4300, name)).cf;
}

std::optional<std::uint16_t> dos_create_new(pc::Machine& machine, pc::FarPtr name, std::uint16_t& error) {
    pc::Regs r = named(0x5B00, name);
    r.cx = 0;
    r = call(machine, r);
    if (r.cf) {
        error = r.ax;
        return std::nullopt;
    }
    return r.ax;
}

bool dos_delete(pc::Machine& machine, pc::FarPtr name) {
    return !call(machine, named(0x4100, name)).cf;
}

bool dos_rename(pc::Machine& machine, pc::FarPtr from, pc::FarPtr to) {
    pc::Regs r = named(0x5600, from);
    r.es = to.segment;
    r.di = to.offset;
    return !call(machine, r).cf;
}

// DOS can write less than asked without setting carry, as on a full disk: 1000 bytes of 4096 comes
// back as false here.
bool dos_write_all(pc::Machine& machine, std::uint16_t handle, pc::FarPtr from, std::uint16_t count) {
    pc::Regs r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = count;
    r.ds = from.segment;
    r.dx = from.offset;
    r = call(machine, r);
    return !r.cf && r.ax == count;
}

void dos_close_file(pc::Machine& machine, std::uint16_t handle) {
    pc::Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    (void)call(machine, r);
}

// Find first leaves the name at offset 0x1E of the DTA: up to 8 + 1 + 3 characters and a NUL,
// hence 13. It carries no directory.
std::string dos_stored_name(pc::Machine& machine, pc::FarPtr name) {
    pc::Regs r = named(0x4E00, name);
    r.cx = 0;
    if (call(machine, r).cf) return {};
    pc::Regs dta;
    dta.ax = 0x2F00;
    dta = call(machine, dta);
    return machine.memory().read_string(pc::FarPtr{dta.es, dta.bx}.plus(0x1E), 13);
}

} // namespace kiv
