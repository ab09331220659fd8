// The kernel's INT 16h hook: the private function (identification and
// service requests), the pop-up's own keyboard reads with Ctrl-C removed and
// idle time handed out while they wait, and the keystroke interception.
#include "resident/kernel.hpp"

namespace kiv {

using namespace kernel_flags;

void ResidentKernel::int16_hook(pc::Regs& regs) {
    if (regs.ax == rec_.service_code) return private_function(regs);
    if (any_flag(ACTIVE)) {
        if (regs.ah() == 0x00) return popup_key_read(regs);
        if (regs.ah() == 0x01) return popup_key_peek(regs);
    }
    if (variant_.injection) return intercept(regs);
    chain(rec_.prev_int16, regs);
}

void ResidentKernel::private_function(pc::Regs& regs) {
    if (!variant_.service_requests || regs.cx == 0) {
        regs.ax = rec_.ident_word;
        regs.cx = variant_.ident_cx;
        return;
    }
    // One own stack and one set of saved fields: a request arriving while a
    // pop-up runs (from another program's call made inside it) cannot be
    // served, and is answered "busy" with nothing touched.
    if (any_flag(ACTIVE)) {
        regs.ax = service_busy;
        return;
    }
    rec_.service.request_word = regs.cx;
    rec_.service.data = pc::FarPtr{regs.ds, regs.bx};
    set_flags(REQ_SERVICE | ACTIVE);
    popup_switch(regs);
    clear_flags(REQ_SERVICE | ACTIVE);
    regs.ax = rec_.service.request_word;
}

bool ResidentKernel::dropped_key(std::uint16_t key_word) const {
    return (key_word & 0xFF) == 0x03 || (key_filter_ && key_filter_(key_word));
}

void ResidentKernel::give_idle_time() {
    if (variant_.idle_while_waiting && indos() <= 1) {
        pc::Regs idle;
        machine_.interrupt(0x28, idle);
    }
}

void ResidentKernel::popup_key_read(pc::Regs& regs) {
    for (;;) {
        pc::Regs peek = regs;
        peek.ax = 0x0100;
        machine_.call_interrupt_handler(rec_.prev_int16, peek);
        if (peek.zf) {
            give_idle_time();
            // Nothing waiting: let time pass until the next tick or key.
            machine_.sti();
            machine_.idle();
            continue;
        }
        if (dropped_key(peek.ax)) {
            pc::Regs drop = regs;
            drop.ax = 0x0000;
            machine_.call_interrupt_handler(rec_.prev_int16, drop);
            continue;
        }
        regs.ax = 0x0000;
        chain(rec_.prev_int16, regs);
        return;
    }
}

void ResidentKernel::popup_key_peek(pc::Regs& regs) {
    rec_.peek_ax = regs.ax;
    pc::Regs peek = regs;
    machine_.call_interrupt_handler(rec_.prev_int16, peek);
    if (peek.zf) {
        give_idle_time();
        regs.zf = true;
        return;
    }
    if ((peek.ax & 0xFF) == 0x03) {
        pc::Regs drop = regs;
        drop.ax = 0x0000;
        machine_.call_interrupt_handler(rec_.prev_int16, drop);
        regs.zf = false;
        regs.ax = rec_.peek_ax;
        return;
    }
    if (key_filter_ && key_filter_(peek.ax)) {
        // A key this pop-up does not take is gone, as if never typed.
        pc::Regs drop = regs;
        drop.ax = 0x0000;
        machine_.call_interrupt_handler(rec_.prev_int16, drop);
        regs.zf = true;
        return;
    }
    regs.ax = peek.ax;
    regs.zf = false;
}

} // namespace kiv
