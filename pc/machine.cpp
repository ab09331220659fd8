// The machine's core: handler dispatch through the vector table, the
// processor's interrupt flag, port decoding, time and IRQ delivery, and the
// life of programs (exec, exit, staying resident, being freed).
#include "pc/machine.hpp"

#include "pc/bios.hpp"
#include "pc/dos.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/pit.hpp"
#include "pc/video.hpp"
#include "pc/virtual_clock.hpp"

#include <cstdio>

namespace kiv::pc {

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      pit_(std::make_unique<Pit>()),
      keyboard_(std::make_unique<KeyboardController>(*this)),
      video_(std::make_unique<Video>(*this)),
      bios_(std::make_unique<Bios>(*this)),
      dos_(std::make_unique<Dos>(*this)),
      source_(std::make_unique<VirtualClock>()) {
    // Every vector starts at an address with a bare return behind it, as
    // the BIOS points unused vectors at a dummy IRET.
    const FarPtr dummy{rom_segment, 0xFF53};
    set_handler(dummy, [](Machine&, Regs&) {});
    for (int n = 0; n < 256; ++n) set_vector(static_cast<std::uint8_t>(n), dummy);
    bios_->install();
    const std::uint8_t mode = config_.initial_mode != 0
                                  ? config_.initial_mode
                                  : ((config_.adaptor == Adaptor::mda || config_.adaptor == Adaptor::hercules) ? 7 : 3);
    if (!video_->set_mode(mode)) (void)video_->set_mode(3);
    dos_->install();
    stack_ = FarPtr{dos_->root_psp(), 0xFFFE};
}

Machine::~Machine() {
    // Programs go first, while everything they might still touch exists.
    residents_.clear();
    dead_programs_.clear();
    handlers_.clear();
    dead_handlers_.clear();
}

// --- Vectors and handlers ---------------------------------------------------

void Machine::set_handler(FarPtr at, Handler handler) {
    tick_demands_.erase(at.linear());
    auto it = handlers_.find(at.linear());
    if (it != handlers_.end()) {
        // The old one may be running right now; keep it alive until it is not.
        dead_handlers_.push_back(std::move(it->second));
        it->second = std::move(handler);
    } else {
        handlers_.emplace(at.linear(), std::move(handler));
    }
}

void Machine::remove_handler(FarPtr at) {
    auto it = handlers_.find(at.linear());
    if (it == handlers_.end()) return;
    dead_handlers_.push_back(std::move(it->second));
    handlers_.erase(it);
    tick_demands_.erase(at.linear());
}

bool Machine::has_handler(FarPtr at) const {
    return handlers_.count(at.linear()) != 0;
}

FarPtr Machine::vector(std::uint8_t n) const {
    return memory_.read_far(FarPtr{0, static_cast<std::uint16_t>(n * 4)});
}

void Machine::set_vector(std::uint8_t n, FarPtr handler) {
    memory_.write_far(FarPtr{0, static_cast<std::uint16_t>(n * 4)}, handler);
}

void Machine::set_tick_demand(FarPtr handler, TickDemand demand) {
    tick_demands_.insert_or_assign(handler.linear(), std::move(demand));
}

bool Machine::ticks_needed(std::uint8_t n, FarPtr plain) const {
    FarPtr at = vector(n);
    // A chain with more links than there are declarations loops back on
    // itself: play safe and deliver the ticks.
    for (std::size_t links = 0; links <= tick_demands_.size(); ++links) {
        if (at == plain) return false;
        const auto it = tick_demands_.find(at.linear());
        if (it == tick_demands_.end() || !has_handler(at) || it->second.needs()) return true;
        at = it->second.chained();
    }
    return true;
}

void Machine::dispatch(FarPtr handler, Regs& regs) {
    auto it = handlers_.find(handler.linear());
    if (it == handlers_.end()) {
        char line[96];
        std::snprintf(line, sizeof line, "call to %04X:%04X, where no handler is (AX=%04X)", handler.segment,
                      handler.offset, regs.ax);
        faults_.emplace_back(line);
        std::fprintf(stderr, "kiv pc fault: %s\n", line);
        return;
    }
    ++depth_;
    struct Leave {
        Machine& m;
        ~Leave() {
            if (--m.depth_ == 0) m.collect_garbage();
        }
    } leave{*this};
    it->second(*this, regs);
}

void Machine::call_interrupt_handler(FarPtr handler, Regs& regs) {
    // The frame holds the caller's flags; IRET puts back IF from it. A
    // chained call has a frame of its own, so the image the outer frame
    // holds comes back afterwards (carry and zero pass back as results).
    const bool outer_image = regs.if_;
    regs.if_ = if_;
    if_ = false;
    dispatch(handler, regs);
    if_ = regs.if_;
    regs.if_ = outer_image;
}

void Machine::interrupt(std::uint8_t n, Regs& regs) {
    if (config_.clocks_per_call != 0) spend(config_.clocks_per_call);
    call_interrupt_handler(vector(n), regs);
}

void Machine::collect_garbage() {
    // Dropping a block may destroy a program whose destructor frees more.
    while (!pending_releases_.empty()) {
        const PendingRelease r = pending_releases_.back();
        pending_releases_.pop_back();
        drop_block(r.segment, r.paragraphs);
    }
    dead_handlers_.clear();
    dead_programs_.clear();
}

// --- Ports --------------------------------------------------------------------

std::uint8_t Machine::in(std::uint16_t port) {
    spend(1);
    switch (port) {
    case 0x20: return pic_.read_command();
    case 0x21: return pic_.read_mask();
    case 0x42: return pit_->read_channel2();
    case 0x60: return keyboard_->data();
    case 0x61: return keyboard_->port_b();
    default: break;
    }
    if (Video::is_video_port(port)) return video_->in(port);
    return 0xFF;
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
    spend(1);
    switch (port) {
    case 0x20:
        if (value == 0x20) {
            const auto irq = pic_.end_of_interrupt();
            if (irq && *irq == 1) keyboard_->pump();
        } else {
            pic_.write_command(value);
        }
        return;
    case 0x21: pic_.write_mask(value); return;
    case 0x42: pit_->write_channel2(value); return;
    case 0x43: pit_->write_command(value); return;
    case 0x61:
        keyboard_->write_port_b(value);
        pit_->set_speaker_bits(value, now_);
        return;
    default: break;
    }
    if (Video::is_video_port(port)) video_->out(port, value);
}

// --- Time -----------------------------------------------------------------------

void Machine::set_time(std::uint64_t clocks) {
    if (clocks <= now_) return;
    if ((clocks >> 16) != (now_ >> 16)) pic_.raise(0);
    now_ = clocks;
}

void Machine::spend(std::uint64_t clocks) {
    source_->advance(*this, clocks, false);
}

void Machine::poll() {
    keyboard_->pump();
    // Nested delivery is allowed (a pop-up runs inside the timer interrupt);
    // the controller's in-service register decides what may come.
    while (if_) {
        const auto irq = pic_.pending();
        if (!irq) break;
        pic_.acknowledge(*irq);
        Regs regs;
        regs.ss = stack_.segment;
        regs.sp = stack_.offset;
        interrupt(static_cast<std::uint8_t>(0x08 + *irq), regs);
        keyboard_->pump();
    }
}

void Machine::idle() {
    poll();
    source_->advance(*this, 0, true);
    poll();
}

void Machine::busy(std::uint32_t ticks) {
    const bool saved = if_;
    if_ = true;
    const std::uint64_t end = ((now_ >> 16) + ticks) << 16;
    while (now_ < end) {
        poll();
        source_->advance(*this, 0, true);
    }
    poll();
    if_ = saved;
}

void Machine::set_event_source(std::unique_ptr<EventSource> source) {
    if (source) source_ = std::move(source);
}

VirtualClock* Machine::virtual_clock() {
    return dynamic_cast<VirtualClock*>(source_.get());
}

// --- Programs -------------------------------------------------------------------

int Machine::exec(std::shared_ptr<Program> program, std::string_view command_tail, std::uint16_t* dos_error) {
    std::uint16_t error = 0;
    const auto started = dos_->start_program(program->paragraphs(), command_tail, error);
    if (!started) {
        if (dos_error) *dos_error = error;
        return -1;
    }
    if (dos_error) *dos_error = 0;
    ProgramStart start;
    start.psp = started->psp;
    start.environment = started->environment;
    start.paragraphs = started->paragraphs;
    start.command_tail = std::string(command_tail.substr(0, 126));
    start.stack_top =
        FarPtr{started->psp,
               static_cast<std::uint16_t>(started->paragraphs >= 0x1000 ? 0xFFFE : started->paragraphs * 16 - 2)};
    stack_ = start.stack_top;

    ProgramTermination how;
    try {
        how.code = static_cast<std::uint8_t>(program->main(*this, start));
    } catch (const ProgramTermination& t) {
        how = t;
    } catch (const MachineHalt&) {
        dos_->end_program(*started, ProgramTermination{});
        throw;
    }
    if (how.stay_resident) adopt_resident(started->psp, std::move(program));
    dos_->end_program(*started, how);
    return how.code;
}

void Machine::adopt_resident(std::uint16_t psp, std::shared_ptr<Program> program) {
    residents_[psp] = std::move(program);
}

Program* Machine::resident(std::uint16_t psp) const {
    auto it = residents_.find(psp);
    return it == residents_.end() ? nullptr : it->second.get();
}

std::vector<std::uint16_t> Machine::resident_psps() const {
    std::vector<std::uint16_t> out;
    for (const auto& [psp, program] : residents_) out.push_back(psp);
    return out;
}

void Machine::release_block(std::uint16_t segment, std::uint16_t paragraphs) {
    // Freed memory keeps its code until something else is loaded there, so
    // a program that frees its own block from inside a handler (unloading
    // from its pop-up) runs on to the end of that handler: the block goes
    // when the outermost handler returns.
    if (depth_ > 0) {
        pending_releases_.push_back(PendingRelease{segment, paragraphs});
        return;
    }
    drop_block(segment, paragraphs);
    collect_garbage();
}

void Machine::drop_block(std::uint16_t segment, std::uint16_t paragraphs) {
    const std::uint32_t begin = std::uint32_t{segment} << 4;
    const std::uint32_t end = begin + (std::uint32_t{paragraphs} << 4);
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (it->first >= begin && it->first < end) {
            dead_handlers_.push_back(std::move(it->second));
            tick_demands_.erase(it->first);
            it = handlers_.erase(it);
        } else {
            ++it;
        }
    }
    auto it = residents_.find(segment);
    if (it != residents_.end()) {
        dead_programs_.push_back(std::move(it->second));
        residents_.erase(it);
    }
}

} // namespace kiv::pc
