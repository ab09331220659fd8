// The BIOS at power-on: its handlers in ROM, the vectors pointing at them,
// the data area's keyboard buffer pointers and equipment bytes, and the disk
// service that can be told to take its time.
#include "pc/bios.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"

namespace kiv::pc {

Bios::Bios(Machine& machine) : machine_(machine) {}

void Bios::install() {
    Machine& m = machine_;
    auto hook = [&m](std::uint8_t n, Handler h) {
        const FarPtr at = bios_handler_address(n);
        m.set_handler(at, std::move(h));
        m.set_vector(n, at);
    };
    hook(0x08, [this](Machine&, Regs& r) { int08(r); });
    hook(0x09, [this](Machine&, Regs& r) { int09(r); });
    hook(0x10, [this](Machine&, Regs& r) { int10(r); });
    hook(0x13, [this](Machine&, Regs& r) { int13(r); });
    hook(0x16, [this](Machine&, Regs& r) { int16(r); });
    // INT 05h (print screen) only marks itself busy and done; INT 1Bh and 1Ch are empty.
    hook(0x05, [](Machine& mm, Regs&) {
        mm.memory().write8(print_screen_status, 1);
        mm.memory().write8(print_screen_status, 0);
    });
    hook(0x1B, [](Machine&, Regs&) {});
    hook(0x1C, [](Machine&, Regs&) {});
    hook(0x11, [](Machine& mm, Regs& r) { r.ax = mm.memory().read16(FarPtr{bios_segment, 0x10}); });
    hook(0x12, [](Machine&, Regs& r) { r.ax = 640; });

    Memory& mem = m.memory();
    mem.write16(FarPtr{bios_segment, bda::buffer_head}, bda::buffer_start);
    mem.write16(FarPtr{bios_segment, bda::buffer_tail}, bda::buffer_start);
    mem.write16(FarPtr{bios_segment, 0x80}, bda::buffer_start); // buffer start and end (AT)
    mem.write16(FarPtr{bios_segment, 0x82}, bda::buffer_end);
    const bool mono = m.config().adaptor == Adaptor::mda || m.config().adaptor == Adaptor::hercules;
    // Equipment word: one floppy, initial video 80 x 25 colour (10b) or mono (11b).
    mem.write16(FarPtr{bios_segment, 0x10}, static_cast<std::uint16_t>(0x0001 | (mono ? 0x30 : 0x20)));
    mem.write16(FarPtr{bios_segment, 0x13}, 640);
    mem.write8(print_screen_status, 0);
}

void Bios::int13(Regs& regs) {
    if (disk_busy_ticks_ != 0) {
        const std::uint32_t ticks = disk_busy_ticks_;
        disk_busy_ticks_ = 0;
        machine_.busy(ticks);
    }
    // Every request succeeds: status 0, no carry.
    regs.set_ah(0);
    regs.cf = false;
}

} // namespace kiv::pc
