// Installation, the timer, keyboard, disk, DOS and idle hooks, the pop-up
// switch, the refusal beep and unloading. Every hook works on the kernel
// record alone; DOS is reached through INT 21h as any program reaches it.
#include "resident/kernel.hpp"

#include "pc/layout.hpp"
#include "resident/safety.hpp"

#include <utility>

namespace kiv {
namespace {

using namespace kernel_flags;

// In the order of the kernel_hook bits; the video hook's entry comes after
// the handlers and the scratch block.
constexpr std::uint8_t hooked_vectors[] = {0x08, 0x09, 0x13, 0x16, 0x21, 0x28, 0x10};
constexpr std::uint16_t video_hook_entry = 12;
constexpr std::uint16_t dos_stack_bytes = 128;
constexpr std::uint16_t critical_scan_length = 8192;
constexpr std::uint8_t retry_allowance = 8;
constexpr std::uint32_t beep_dividend = 1331000;
constexpr std::uint32_t beep_loop_iterations = 2801;
constexpr std::uint32_t clocks_per_loop_iteration = 4; // a tight counting loop on an 8088

// Clears kernel flag bits when a scope ends, also when a halted machine
// unwinds through a hook.
class FlagScope {
public:
    FlagScope(std::uint16_t& flags, std::uint16_t bits) : flags_(flags), bits_(bits) {
        flags_ = static_cast<std::uint16_t>(flags_ | bits_);
    }
    ~FlagScope() { flags_ = static_cast<std::uint16_t>(flags_ & ~bits_); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    std::uint16_t& flags_;
    std::uint16_t bits_;
};

} // namespace

KernelVariant full_kernel() {
    return KernelVariant{};
}

KernelVariant runtime_kernel() {
    KernelVariant v;
    v.hooks = kernel_hook::int08 | kernel_hook::int16;
    v.quick_return = false;
    v.injection = false;
    v.keyboard_swap = false;
    v.dos2_psp_treatment = false;
    v.idle_while_waiting = false;
    v.startup_delay = true;
    return v;
}

KernelVariant capture_kernel() {
    KernelVariant v;
    v.hooks = kernel_hook::all | kernel_hook::int10;
    v.quick_return = false;
    v.injection = false;
    v.service_requests = false;
    v.unloading = false;
    v.ident_cx = 0x0300;
    return v;
}

ResidentKernel::ResidentKernel(pc::Machine& machine, const pc::ProgramStart& start, ConfigBlock& config,
                               KernelVariant variant, std::uint16_t first_entry)
    : machine_(machine),
      start_(start),
      config_(config),
      variant_(variant),
      first_entry_(first_entry),
      scratch_(entry(8)) {}

bool ResidentKernel::hooks(std::uint8_t vector) const {
    for (std::size_t k = 0; k < std::size(hooked_vectors); ++k) {
        if (hooked_vectors[k] == vector) return (variant_.hooks & (1u << k)) != 0;
    }
    return false;
}

pc::FarPtr ResidentKernel::hook_address(std::uint8_t vector) const {
    for (std::uint16_t k = 0; k < std::size(hooked_vectors); ++k) {
        if (hooked_vectors[k] == vector) return entry(vector == 0x10 ? video_hook_entry : k);
    }
    return {};
}

void ResidentKernel::chain(pc::FarPtr to, pc::Regs& regs) {
    machine_.call_interrupt_handler(to, regs);
}

pc::Regs ResidentKernel::dos(pc::Regs regs) {
    machine_.interrupt(0x21, regs);
    return regs;
}

pc::FarPtr ResidentKernel::get_vector(std::uint8_t n) {
    pc::Regs r;
    r.ax = static_cast<std::uint16_t>(0x3500 | n);
    r = dos(r);
    return pc::FarPtr{r.es, r.bx};
}

void ResidentKernel::set_vector(std::uint8_t n, pc::FarPtr handler) {
    pc::Regs r;
    r.ax = static_cast<std::uint16_t>(0x2500 | n);
    r.ds = handler.segment;
    r.dx = handler.offset;
    (void)dos(r);
}

std::uint8_t ResidentKernel::indos() const {
    return machine_.memory().read8(rec_.indos_flag);
}

bool ResidentKernel::prepare_install() {
    auto& mem = machine_.memory();
    // Own stack, PSP, and the size of the block from its memory control block.
    rec_.own_stack = start_.stack_top;
    rec_.own_psp = start_.psp;
    rec_.resident_paragraphs = mem.read16(pc::FarPtr{static_cast<std::uint16_t>(start_.psp - 1), 3});

    // Our own DTA, as DOS set it up at load.
    pc::Regs r;
    r.ax = 0x2F00;
    r = dos(r);
    rec_.own_dta = pc::FarPtr{r.es, r.bx};

    // DOS version.
    r = pc::Regs{};
    r.ax = 0x3000;
    r = dos(r);
    if (r.al() >= 3) set_flags(DOS3);
    else clear_flags(DOS3);

    // InDOS address; its segment is DOS's.
    r = pc::Regs{};
    r.ax = 0x3400;
    r = dos(r);
    rec_.indos_flag = pc::FarPtr{r.es, r.bx};

    // DOS's own "compare critical-error byte, jump, load SP" sequence
    // gives the critical-error byte and the internal stack.
    const std::uint16_t dos_segment = rec_.indos_flag.segment;
    bool found = false;
    for (std::uint16_t at = 0; at < critical_scan_length && !found; ++at) {
        const pc::FarPtr p{dos_segment, at};
        if (mem.read8(p) == 0x80 && mem.read8(p.plus(1)) == 0x3E && mem.read8(p.plus(7)) == 0xBC) {
            rec_.critical_flag = pc::FarPtr{dos_segment, mem.read16(p.plus(2))};
            rec_.internal_stack_top = mem.read16(p.plus(8));
            found = true;
        }
    }
    if (!found) return false;

    // The handlers we chain to (also of vectors this variant leaves alone,
    // which the pop-up's keyboard handling still reaches).
    rec_.prev_int08 = get_vector(0x08);
    rec_.prev_int09 = get_vector(0x09);
    rec_.prev_int13 = get_vector(0x13);
    rec_.prev_int16 = get_vector(0x16);
    rec_.prev_int21 = get_vector(0x21);
    rec_.prev_int28 = get_vector(0x28);
    rec_.prev_int10 = get_vector(0x10);
    return true;
}

std::uint16_t ResidentKernel::install_resident(std::uint16_t main_shift, std::uint16_t main_scan,
                                               PopupRoutine popup_routine, std::uint16_t quick_shift,
                                               std::uint16_t quick_scan, std::uint16_t service_code,
                                               std::uint16_t ident_word) {
    // Settings latched once.
    rec_.paste_method = config_.paste_method != 0 ? 1 : 0;
    rec_.main_shift = static_cast<std::uint8_t>(main_shift);
    rec_.main_scan = static_cast<std::uint8_t>(main_scan);
    rec_.quick_shift = static_cast<std::uint8_t>(quick_shift);
    rec_.quick_scan = static_cast<std::uint8_t>(quick_scan);
    popup_routine_ = std::move(popup_routine);
    rec_.service_code = service_code;
    rec_.ident_word = ident_word;
    rec_.palette_copy = default_palette_copy;

    if (!prepare_install()) return 2;

    // Hooks in place, Ctrl-C first.
    register_handlers();
    set_vector(0x23, empty_handler());
    for (std::size_t k = 0; k < std::size(hooked_vectors); ++k) {
        if (!hooks(hooked_vectors[k])) continue;
        set_vector(hooked_vectors[k], hook_address(hooked_vectors[k]));
        installed_ = static_cast<std::uint8_t>(installed_ | (1u << k));
    }

    // Stay resident with the whole block.
    if (on_installed_) on_installed_();
    pc::Regs r;
    r.ax = 0x3100;
    r.dx = rec_.resident_paragraphs;
    (void)dos(r);
    return 0; // reached only if DOS refused to end the program
}

std::uint16_t ResidentKernel::install_resident(std::uint16_t shift, std::uint16_t scan, PopupRoutine popup_routine,
                                               std::uint16_t service_code, std::uint16_t ident_word) {
    return install_resident(shift, scan, std::move(popup_routine), 0, 0, service_code, ident_word);
}

std::uint16_t ResidentKernel::install_resident(PopupRoutine popup_routine, std::uint16_t delay_ticks,
                                               std::uint16_t service_code, std::uint16_t ident_word) {
    popup_routine_ = std::move(popup_routine);
    rec_.service_code = service_code;
    rec_.ident_word = ident_word;
    if (!prepare_install()) return 2;

    register_handlers();
    set_vector(0x23, empty_handler());
    set_vector(0x08, hook_address(0x08));
    set_vector(0x16, hook_address(0x16));
    installed_ = kernel_hook::int08 | kernel_hook::int16;

    // The start-up banner stays on the screen while the timer counts down.
    rec_.startup_delay = delay_ticks;
    const bool was_enabled = machine_.interrupts_enabled();
    machine_.sti();
    while ((rec_.startup_delay & 0xFF) != 0) machine_.idle();
    if (!was_enabled) machine_.cli();
    // The timer hook has done its work: INT 08h is the old handler's again
    // and takes no part in the unload check.
    set_vector(0x08, rec_.prev_int08);
    installed_ = kernel_hook::int16;

    pc::Regs r;
    r.ax = 0x3100;
    r.dx = rec_.resident_paragraphs;
    (void)dos(r);
    return 0;
}

void ResidentKernel::register_handlers() {
    machine_.set_handler(hook_address(0x08), [this](pc::Machine&, pc::Regs& r) { int08_hook(r); });
    machine_.set_tick_demand(hook_address(0x08),
                             {[this] { return needs_ticks(); }, [this] { return rec_.prev_int08; }});
    machine_.set_handler(hook_address(0x09), [this](pc::Machine&, pc::Regs& r) { int09_hook(r); });
    machine_.set_handler(hook_address(0x13), [this](pc::Machine&, pc::Regs& r) { int13_hook(r); });
    machine_.set_handler(hook_address(0x16), [this](pc::Machine&, pc::Regs& r) { int16_hook(r); });
    machine_.set_handler(hook_address(0x21), [this](pc::Machine&, pc::Regs& r) { int21_hook(r); });
    machine_.set_handler(hook_address(0x28), [this](pc::Machine&, pc::Regs& r) { int28_hook(r); });
    if (hooks(0x10)) machine_.set_handler(hook_address(0x10), [this](pc::Machine&, pc::Regs& r) { int10_hook(r); });
    machine_.set_handler(empty_handler(), [](pc::Machine&, pc::Regs&) {});
    machine_.set_handler(popup_critical_handler(), [this](pc::Machine&, pc::Regs& r) { popup_critical_error(r); });
}

// --- Hooks ---------------------------------------------------------------

void ResidentKernel::int09_hook(pc::Regs& regs) {
    set_flags(IN_KEYBOARD);
    machine_.sti();
    const auto pass_on = [&] {
        clear_flags(IN_KEYBOARD);
        machine_.cli();
        chain(rec_.prev_int09, regs);
    };
    // A pending request or a running pop-up: every key is an ordinary key.
    if (any_flag(REQ_MAIN | REQ_QUICK | ACTIVE)) return pass_on();

    auto& mem = machine_.memory();
    const auto shift =
        static_cast<std::uint8_t>(mem.read8(pc::FarPtr{pc::bios_segment, pc::bda::keyboard_flags}) & 0x0F);
    const std::uint8_t scan = machine_.in(0x60);
    std::uint16_t request = 0;
    if (variant_.quick_return && shift == rec_.quick_shift && scan == rec_.quick_scan) {
        request = REQ_QUICK;
    } else if (shift == rec_.main_shift && scan == rec_.main_scan) {
        request = REQ_MAIN;
    } else {
        return pass_on();
    }
    // Swallow the key: acknowledge it to the keyboard and end the interrupt.
    const std::uint8_t port_b = machine_.in(0x61);
    machine_.out(0x61, static_cast<std::uint8_t>(port_b | 0x80));
    machine_.out(0x61, port_b);
    machine_.cli();
    set_flags(request);
    machine_.out(0x20, 0x20);
    clear_flags(IN_KEYBOARD);
}

bool ResidentKernel::needs_ticks() const {
    // What the timer hook does beyond chaining: count the start-up delay down,
    // retry a pop-up waiting for DOS, pace a paste; and a running pop-up may
    // time anything it likes. An abort flushes what the paste left on the
    // application's next keyboard call: the ticks go on until it has looked,
    // or the flush would take a key typed after the pop-up.
    if (variant_.startup_delay) return rec_.startup_delay != 0;
    return any_flag(REQ_MAIN | REQ_QUICK | ACTIVE) || rec_.paste_state != paste_idle;
}

void ResidentKernel::int08_hook(pc::Regs& regs) {
    chain(rec_.prev_int08, regs);
    if (variant_.startup_delay) {
        // The run-time kernel's timer hook only counts its start-up delay down.
        if (rec_.startup_delay != 0) --rec_.startup_delay;
        return;
    }
    rec_.tick_count = static_cast<std::uint16_t>(rec_.tick_count + 1);
    if (any_flag(IN_TIMER)) return;
    FlagScope in_timer(rec_.kernel_flags, IN_TIMER);

    if (any_flag(REQ_MAIN | REQ_QUICK)) {
        if (any_flag(ACTIVE | IN_IDLE)) return;
        if (rec_.retry_ticks == 0) rec_.retry_ticks = retry_allowance;
        if (safe_from(false)) {
            rec_.retry_ticks = 0;
            set_flags(ACTIVE);
            popup_switch(regs);
            clear_flags(REQ_MAIN | REQ_QUICK | ACTIVE);
        } else if (--rec_.retry_ticks == 0) {
            clear_flags(REQ_MAIN | REQ_QUICK);
            refusal_beep();
        }
    } else if (variant_.injection) {
        stuff_step();
    }
}

void ResidentKernel::int28_hook(pc::Regs& regs) {
    chain(rec_.prev_int28, regs);
    if (any_flag(ACTIVE | IN_IDLE | IN_KEYBOARD | IN_TIMER)) return;
    machine_.sti();
    FlagScope in_idle(rec_.kernel_flags, IN_IDLE);
    if (any_flag(REQ_MAIN | REQ_QUICK) && safe_from(true)) {
        set_flags(ACTIVE);
        rec_.retry_ticks = 0;
        popup_switch(regs);
        clear_flags(REQ_MAIN | REQ_QUICK | ACTIVE);
    }
}

void ResidentKernel::int21_hook(pc::Regs& regs) {
    machine_.sti();
    if (!dos_function_tracked(regs.ah())) return chain(rec_.prev_int21, regs);
    FlagScope in_dos(rec_.kernel_flags, IN_DOS);
    chain(rec_.prev_int21, regs);
    machine_.sti();
}

void ResidentKernel::int10_hook(pc::Regs& regs) {
    // The EGA palette registers cannot be read back, so the capture keeps
    // what programs set. The BIOS looks at BL's low four bits only for the
    // sixteen registers (10h is the overscan), so nothing else may land here.
    if (regs.ah() == 0x00) {
        const std::uint8_t mode = regs.al() & 0x7F;
        if (mode == 0x0D || mode == 0x0E || mode == 0x10 || mode == 0x12) rec_.palette_copy = default_palette_copy;
    } else if (regs.ax == 0x1000) {
        if (regs.bl() < rec_.palette_copy.size()) rec_.palette_copy[regs.bl()] = regs.bh();
    } else if (regs.ax == 0x1002) {
        const pc::FarPtr table{regs.es, regs.dx};
        for (std::uint16_t i = 0; i < rec_.palette_copy.size(); ++i)
            rec_.palette_copy[i] = machine_.memory().read8(table.plus(i));
    }
    chain(rec_.prev_int10, regs);
}

void ResidentKernel::int13_hook(pc::Regs& regs) {
    FlagScope in_disk(rec_.kernel_flags, IN_DISK);
    chain(rec_.prev_int13, regs);
}

void ResidentKernel::popup_critical_error(pc::Regs& regs) {
    // Fail the call on DOS 3 and later, ignore the error on DOS 2; DOS never
    // gets to show its own prompt over the pop-up.
    rec_.critical_error_code = static_cast<std::uint8_t>(regs.di & 0xFF);
    regs.set_al(any_flag(DOS3) ? 3 : 0);
}

// --- Activation ----------------------------------------------------------

bool ResidentKernel::safe_from(bool idle) {
    auto& mem = machine_.memory();
    MachineSafetyState s;
    s.flags = rec_.kernel_flags;
    machine_.out(0x20, 0x0B);
    s.in_service = machine_.in(0x20);
    s.indos = indos();
    s.critical_error = mem.read8(rec_.critical_flag);
    s.print_screen = mem.read8(pc::print_screen_status);
    return activation_safe(s, idle ? ActivationSource::idle : ActivationSource::timer);
}

void ResidentKernel::set_psp_dos2_safe(std::uint16_t psp) {
    auto& mem = machine_.memory();
    const bool dos2 = variant_.dos2_psp_treatment && !any_flag(DOS3) && indos() != 0;
    if (dos2) mem.write8(rec_.critical_flag, 0xFF);
    pc::Regs r;
    r.ax = 0x5000;
    r.bx = psp;
    (void)dos(r);
    if (dos2) mem.write8(rec_.critical_flag, 0);
}

std::uint16_t ResidentKernel::get_psp_dos2_safe() {
    auto& mem = machine_.memory();
    const bool dos2 = variant_.dos2_psp_treatment && !any_flag(DOS3) && indos() != 0;
    if (dos2) mem.write8(rec_.critical_flag, 0xFF);
    pc::Regs r;
    r.ax = 0x5100;
    r = dos(r);
    if (dos2) mem.write8(rec_.critical_flag, 0);
    return r.bx;
}

void ResidentKernel::popup_switch(const pc::Regs& interrupted) {
    auto& mem = machine_.memory();

    // Onto the own stack, with the interrupted registers saved there.
    rec_.interrupted_stack = machine_.stack();
    machine_.cli();
    pc::FarPtr sp = rec_.own_stack;
    machine_.set_stack(sp);
    machine_.sti();
    for (const std::uint16_t w : {interrupted.ds, interrupted.es, interrupted.ax, interrupted.bx, interrupted.cx,
                                  interrupted.dx, interrupted.di, interrupted.si, interrupted.bp}) {
        sp.offset = static_cast<std::uint16_t>(sp.offset - 2);
        mem.write16(sp, w);
    }

    // DOS's internal stack area, kept while the pop-up uses DOS.
    const pc::FarPtr dos_stack{rec_.indos_flag.segment,
                               static_cast<std::uint16_t>(rec_.internal_stack_top - dos_stack_bytes)};
    machine_.cli();
    sp.offset = static_cast<std::uint16_t>(sp.offset - dos_stack_bytes);
    for (std::uint16_t i = 0; i < dos_stack_bytes; ++i) mem.write8(sp.plus(i), mem.read8(dos_stack.plus(i)));
    machine_.set_stack(sp);
    machine_.sti();

    // Extended error of the interrupted program.
    pc::Regs r;
    if (any_flag(DOS3)) {
        r.ax = 0x5900;
        r.bx = 0;
        r = dos(r);
        rec_.saved_ext_error = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es};
    }

    // Ctrl-Break checking off.
    r = pc::Regs{};
    r.ax = 0x3300;
    r = dos(r);
    rec_.saved_break_state = r.dl();
    r = pc::Regs{};
    r.ax = 0x3301;
    r.dx = 0;
    (void)dos(r);

    // Vectors of the interrupted program saved, ours in place.
    rec_.popup_int1b = get_vector(0x1B);
    rec_.popup_int1c = get_vector(0x1C);
    rec_.popup_int23 = get_vector(0x23);
    rec_.popup_int24 = get_vector(0x24);
    rec_.popup_int09 = get_vector(0x09);
    set_vector(0x1B, empty_handler());
    set_vector(0x1C, empty_handler());
    set_vector(0x23, empty_handler());
    set_vector(0x24, popup_critical_handler());
    // Keys go straight to the handler that was there at installation, past
    // anything that hooked the keyboard later.
    if (variant_.keyboard_swap && hooks(0x09)) set_vector(0x09, hook_address(0x09));

    // The interrupted program's DTA saved, ours set, so that DOS's searches
    // write into our block.
    r = pc::Regs{};
    r.ax = 0x2F00;
    r = dos(r);
    rec_.interrupted_dta = pc::FarPtr{r.es, r.bx};
    r = pc::Regs{};
    r.ax = 0x1A00;
    r.ds = rec_.own_dta.segment;
    r.dx = rec_.own_dta.offset;
    (void)dos(r);

    // The interrupted program's PSP saved, ours made current, so the files we
    // open are ours.
    rec_.interrupted_psp = get_psp_dos2_safe();
    set_psp_dos2_safe(rec_.own_psp);

    // The pop-up itself.
    const std::uint16_t reason = any_flag(REQ_SERVICE) ? reason_service
                                 : any_flag(REQ_QUICK) ? reason_quick_return
                                                       : reason_main_menu;
    rec_.critical_error_code = 0;
    if (popup_routine_) popup_routine_(reason);

    // PSP and DTA back.
    set_psp_dos2_safe(rec_.interrupted_psp);
    r = pc::Regs{};
    r.ax = 0x1A00;
    r.ds = rec_.interrupted_dta.segment;
    r.dx = rec_.interrupted_dta.offset;
    (void)dos(r);

    // Vectors back (after an unload, INT 09h gets the installation-time one).
    set_vector(0x1B, rec_.popup_int1b);
    set_vector(0x1C, rec_.popup_int1c);
    set_vector(0x23, rec_.popup_int23);
    set_vector(0x24, rec_.popup_int24);
    if (variant_.keyboard_swap && hooks(0x09)) set_vector(0x09, rec_.popup_int09);

    // Ctrl-Break checking as it was.
    r = pc::Regs{};
    r.ax = 0x3301;
    r.set_dl(rec_.saved_break_state);
    (void)dos(r);

    // Extended error as it was, from a copy DOS can read at DS:DX.
    if (any_flag(DOS3)) {
        for (std::uint16_t i = 0; i < rec_.saved_ext_error.size(); ++i) {
            mem.write16(scratch_.plus(2u * i), rec_.saved_ext_error[i]);
        }
        r = pc::Regs{};
        r.ax = 0x5D0A;
        r.ds = scratch_.segment;
        r.dx = scratch_.offset;
        (void)dos(r);
    }

    // DOS's stack area back.
    machine_.cli();
    for (std::uint16_t i = 0; i < dos_stack_bytes; ++i) mem.write8(dos_stack.plus(i), mem.read8(sp.plus(i)));
    sp.offset = static_cast<std::uint16_t>(sp.offset + dos_stack_bytes);
    machine_.set_stack(sp);
    machine_.sti();

    // Registers dropped (the interrupted ones are still in the caller's
    // frame) and the interrupted stack back.
    machine_.cli();
    machine_.set_stack(rec_.interrupted_stack);
    machine_.sti();
}

void ResidentKernel::refusal_beep() {
    for (std::size_t i = 0; i < rec_.beep_frequency.size() && rec_.beep_frequency[i] != 0; ++i) {
        const auto divisor = static_cast<std::uint16_t>(beep_dividend / rec_.beep_frequency[i]);
        machine_.out(0x43, 0xB6);
        machine_.out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
        machine_.out(0x42, static_cast<std::uint8_t>(divisor >> 8));
        const std::uint8_t port_b = machine_.in(0x61);
        machine_.out(0x61, static_cast<std::uint8_t>(port_b | 0x03));
        const std::uint16_t duration = i < rec_.beep_duration.size() ? rec_.beep_duration[i] : 0;
        machine_.spend(std::uint64_t{duration} * beep_loop_iterations * clocks_per_loop_iteration);
        machine_.out(0x61, port_b);
    }
}

// --- Unloading -----------------------------------------------------------

std::uint16_t ResidentKernel::unload_resident() {
    // Outside a pop-up the keyboard vector saved at its start means nothing,
    // and freeing the block under a running program would pull it away.
    if (!any_flag(ACTIVE) || !variant_.unloading) return 1;
    const auto installed = [&](std::uint8_t v) {
        for (std::size_t k = 0; k < std::size(hooked_vectors); ++k) {
            if (hooked_vectors[k] == v) return (installed_ & (1u << k)) != 0;
        }
        return false;
    };
    // Still first in line everywhere? The keyboard vector counts as it stood
    // when this pop-up began, since the pop-up has its own in place.
    for (const std::uint8_t v :
         {std::uint8_t{0x08}, std::uint8_t{0x13}, std::uint8_t{0x16}, std::uint8_t{0x21}, std::uint8_t{0x28}}) {
        if (installed(v) && machine_.vector(v) != hook_address(v)) return 1;
    }
    const bool keyboard_hooked = installed(0x09);
    if (keyboard_hooked && variant_.keyboard_swap && rec_.popup_int09 != hook_address(0x09)) return 1;
    if (keyboard_hooked && !variant_.keyboard_swap && machine_.vector(0x09) != hook_address(0x09)) return 1;

    const bool was_enabled = machine_.interrupts_enabled();
    machine_.cli();
    const std::pair<std::uint8_t, pc::FarPtr> restore[] = {{0x08, rec_.prev_int08},
                                                           {0x13, rec_.prev_int13},
                                                           {0x16, rec_.prev_int16},
                                                           {0x21, rec_.prev_int21},
                                                           {0x28, rec_.prev_int28}};
    for (const auto& [v, prev] : restore) {
        if (installed(v)) machine_.set_vector(v, prev);
    }
    installed_ = 0;
    // The end of this pop-up puts back the keyboard vector found at installation.
    if (keyboard_hooked && variant_.keyboard_swap) rec_.popup_int09 = rec_.prev_int09;
    if (keyboard_hooked && !variant_.keyboard_swap) machine_.set_vector(0x09, rec_.prev_int09);
    if (was_enabled) machine_.sti();

    // The environment first, then the program's own block.
    const std::uint16_t environment = machine_.memory().read16(pc::FarPtr{rec_.own_psp, 0x2C});
    pc::Regs r;
    r.ax = 0x4900;
    r.es = environment;
    (void)dos(r);
    r = pc::Regs{};
    r.ax = 0x4900;
    r.es = rec_.own_psp;
    (void)dos(r);
    return 0;
}

} // namespace kiv
