// The scenario resident program: start-up as the help program does it
// (identify, install), and a pop-up routine that records its context.
#include "test_resident.hpp"

namespace kiv::test {

// Supplies the resident program that the scenarios load, with the interrupt calls they share.
// main() first asks over INT 16h whether a copy already answers; if none does, it creates the
// screen services and the kernel and installs popup_entry as the pop-up routine. popup_entry
// records its context, then either serves a request or opens a window and runs the test's action.
pc::Regs int21(pc::Machine& m, pc::Regs r) {
    m.interrupt(0x21, r);
    return r;
}

pc::Regs int16(pc::Machine& m, pc::Regs r) {
    m.interrupt(0x16, r);
    return r;
}

pc::FarPtr get_vector(pc::Machine& m, std::uint8_t n) {
    pc::Regs r;
    r.ax = static_cast<std::uint16_t>(0x3500 | n);
    r = int21(m, r);
    return pc::FarPtr{r.es, r.bx};
}

void chain_vector(pc::Machine& m, std::uint8_t n, pc::FarPtr at, std::function<void(pc::Machine&, pc::Regs&)> before) {
    // Read before the vector is replaced; afterwards it would yield the new handler, which would
    // then call itself.
    const pc::FarPtr prev = get_vector(m, n);
    m.set_handler(at, [before = std::move(before), prev](pc::Machine& m2, pc::Regs& r) {
        before(m2, r);
        const bool frame_if = r.if_;
        m2.call_interrupt_handler(prev, r);
        r.if_ = frame_if;
    });
    pc::Regs r;
    r.ax = static_cast<std::uint16_t>(0x2500 | n);
    r.ds = at.segment;
    r.dx = at.offset;
    (void)int21(m, r);
}

int TestResident::main(pc::Machine& machine, const pc::ProgramStart& start) {
    // Kept because popup_entry runs after main() has gone resident and gets only the reason.
    machine_ = &machine;
    start_ = start;
    popups.reserve(64);
    popup_keys.reserve(256);
    pc::Regs id;
    id.ax = service_code_;
    id.cx = 0;
    id = int16(machine, id);
    if (id.ax == config_.ident_word()) return 1; // already loaded

    screen_.emplace(machine, config_, pc::FarPtr{start.psp, 0x0400});
    kernel_.emplace(machine, start, config_, variant_);
    install_result = kernel_->install_resident(
        config_.main_shift, config_.main_scan, [this](std::uint16_t reason) { popup_entry(reason); },
        config_.quick_shift, config_.quick_scan, service_code_, config_.ident_word());
    return 1; // reached only when installation failed
}

void TestResident::paste(std::string_view text) {
    machine_->memory().write_string(paste_buffer(), text);
    kernel_->paste_start(paste_buffer());
}

void TestResident::popup_entry(std::uint16_t reason) {
    auto& m = *machine_;
    PopupRecord rec;
    rec.reason = reason;
    rec.tick = m.ticks();
    rec.flags = kernel_->record().kernel_flags;
    pc::Regs r;
    r.ax = 0x5100;
    // Function 51h returns the current PSP in BX.
    rec.psp = int21(m, r).bx;
    r = pc::Regs{};
    r.ax = 0x2F00;
    r = int21(m, r);
    rec.dta = pc::FarPtr{r.es, r.bx};
    rec.int09 = get_vector(m, 0x09);
    rec.int1b = get_vector(m, 0x1B);
    rec.int1c = get_vector(m, 0x1C);
    rec.int23 = get_vector(m, 0x23);
    rec.int24 = get_vector(m, 0x24);
    r = pc::Regs{};
    r.ax = 0x3300;
    rec.break_state = int21(m, r).dl();
    rec.request = kernel_->service_request().request_word;
    rec.request_data = kernel_->service_request().data;
    // Stored before the request is served, because serve_request overwrites the request word with
    // its answer.
    popups.push_back(rec);

    // A service request draws no window and leaves a running paste alone.
    if (reason == reason_service) return serve_request();

    // As the help program does: a pop-up that shows itself stops a paste.
    kernel_->paste_abort();
    screen_->capture_context();
    const pc::FarPtr save{start_.psp, 0x1000};
    screen_->open_window(2, 10, 6, 60, save);
    const std::string text = "Test pop-up, reason " + std::to_string(reason);
    screen_->write_text(4, 12, text);
    // Keeps the text only if its first letter really is in video memory; an empty string means the
    // window was not drawn.
    popups.back().window_row = m.memory().read8(screen_->cell_address(4, 12)) == 'T' ? text : std::string{};
    if (action_) action_(*this, reason);
    screen_->close_window(2, 10, 6, 60, save);
}

void TestResident::serve_request() {
    auto& req = kernel_->service_request();
    switch (req.request_word) {
    case 5:
        // The result goes into the request word, from which the caller's AX is answered, and into
        // unload_result for the test.
        unload_result = kernel_->unload_resident();
        req.request_word = unload_result;
        return;
    case 1:
    case 2:
    case 3:
    case 4:
        if (action_) action_(*this, reason_service);
        req.request_word = 0;
        return;
    // Everything but 1 to 5 is answered with FFFFh, and the action does not run.
    default: req.request_word = 0xFFFF; return;
    }
}

} // namespace kiv::test
