// INT 10h: the video services.
#include "pc/bios.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"

namespace kiv::pc {

void Bios::int10(Regs& regs) {
    Video& v = machine_.video();
    switch (regs.ah()) {
    case 0x00: (void)v.set_mode(regs.al()); return;
    case 0x0F:
        regs.set_al(v.mode());
        regs.set_ah(static_cast<std::uint8_t>(v.columns()));
        regs.set_bh(machine_.memory().read8(FarPtr{kBiosSegment, bda::kActivePage}));
        return;
    default: return;
    }
}

} // namespace kiv::pc
