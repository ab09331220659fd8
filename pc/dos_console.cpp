// DOS console input and output: keys through INT 16h (so whatever hooks the
// keyboard sees them), waiting as DOS waits (InDOS at 1, INT 28h on every
// round), Ctrl-C through INT 23h, output through the BIOS teletype.
#include "pc/dos.hpp"

#include "pc/machine.hpp"

namespace kiv::pc {

void Dos::console_out(std::uint8_t ch) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(0x0E00 | ch);
    r.bx = 0x0007;
    machine_.interrupt(0x10, r);
}

void Dos::ctrl_c() {
    console_out('^');
    console_out('C');
    console_out('\r');
    console_out('\n');
    Regs r;
    machine_.interrupt(0x23, r);
    // The handler returned: DOS carries on (the function is restarted).
}

std::optional<std::uint8_t> Dos::console_char(bool wait, bool check_break) {
    if (pending_scan_ != 0) {
        const std::uint8_t s = pending_scan_;
        pending_scan_ = 0;
        return s;
    }
    for (;;) {
        Regs peek;
        peek.ax = 0x0100;
        machine_.interrupt(0x16, peek);
        if (!peek.zf) {
            Regs read;
            read.ax = 0x0000;
            machine_.interrupt(0x16, read);
            const std::uint8_t ch = read.al();
            if (ch == 0x03 && check_break) {
                ctrl_c();
                continue;
            }
            if (ch == 0 || ch == 0xE0) {
                if (read.ah() == 0 && check_break) { // Ctrl-Break
                    ctrl_c();
                    continue;
                }
                pending_scan_ = read.ah();
                return std::uint8_t{0};
            }
            return ch;
        }
        if (!wait) return std::nullopt;
        // DOS is idle while it waits for the console: INT 28h, with InDOS 1.
        Regs idle;
        machine_.interrupt(0x28, idle);
        machine_.idle();
    }
}

void Dos::buffered_input(Regs& regs) {
    Memory& mem = machine_.memory();
    const FarPtr buf{regs.ds, regs.dx};
    const std::uint8_t max = mem.read8(buf);
    if (max == 0) return;
    std::uint8_t count = 0;
    for (;;) {
        const auto ch = console_char(true, true);
        if (!ch) continue;
        if (*ch == 0) {
            (void)console_char(true, true); // extended keys do not edit here
            continue;
        }
        if (*ch == '\r') {
            mem.write8(buf.plus(2u + count), '\r');
            console_out('\r');
            break;
        }
        if (*ch == 0x08) {
            if (count > 0) {
                --count;
                console_out(0x08);
                console_out(' ');
                console_out(0x08);
            }
            continue;
        }
        if (count + 1 >= max) { // room is kept for the CR
            console_out(0x07);
            continue;
        }
        mem.write8(buf.plus(2u + count), *ch);
        ++count;
        console_out(*ch);
    }
    mem.write8(buf.plus(1), count);
}

void Dos::console(Regs& regs) {
    switch (regs.ah()) {
    case 0x01: { // read with echo, checking Ctrl-C
        const auto ch = console_char(true, true);
        regs.set_al(*ch);
        if (*ch != 0) console_out(*ch);
        return;
    }
    case 0x02: console_out(regs.dl()); return;
    case 0x06:
        if (regs.dl() == 0xFF) {
            const auto ch = console_char(false, false);
            regs.zf = !ch.has_value();
            regs.set_al(ch.value_or(0));
        } else {
            console_out(regs.dl());
        }
        return;
    case 0x07: regs.set_al(*console_char(true, false)); return;
    case 0x08: regs.set_al(*console_char(true, true)); return;
    case 0x09: {
        Memory& mem = machine_.memory();
        FarPtr p{regs.ds, regs.dx};
        for (int i = 0; i < 0x10000; ++i, p = p.plus(1)) {
            const std::uint8_t c = mem.read8(p);
            if (c == '$') break;
            console_out(c);
        }
        regs.set_al('$');
        return;
    }
    case 0x0A: buffered_input(regs); return;
    case 0x0B: {
        Regs peek;
        peek.ax = 0x0100;
        machine_.interrupt(0x16, peek);
        regs.set_al(pending_scan_ != 0 || !peek.zf ? 0xFF : 0x00);
        return;
    }
    case 0x0C: {
        // Flush the type-ahead, then the function in AL.
        pending_scan_ = 0;
        for (;;) {
            Regs peek;
            peek.ax = 0x0100;
            machine_.interrupt(0x16, peek);
            if (peek.zf) break;
            Regs read;
            machine_.interrupt(0x16, read);
        }
        const std::uint8_t f = regs.al();
        if (f == 0x01 || f == 0x06 || f == 0x07 || f == 0x08 || f == 0x0A) {
            regs.set_ah(f);
            console(regs);
        }
        return;
    }
    default: return;
    }
}

} // namespace kiv::pc
