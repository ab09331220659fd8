// The bridge's loop and the requests it makes for the socket's clients.
#include "session/terminal_bridge.hpp"

#include "client/resident_call.hpp"
#include "pc/bios.hpp"
#include "pc/dos.hpp"
#include "pc/layout.hpp"
#include "pc/video.hpp"
#include "resident/kernel.hpp"
#include "terminal/character_map.hpp"

#include <algorithm>

namespace kiv::session {

static_assert(busy_answer == service_busy, "the client reports the kernel's busy answer");

namespace {
// Where the bridge keeps a request's data in its own block.
constexpr std::uint16_t data_offset = 0x8000;
// The PC's screen covers the first 80 columns of the user's terminal.
constexpr int pc_columns = 80;

} // namespace

TerminalBridge::TerminalBridge(TerminalEmulator& emulator, const ResidentRegistry& registry, pc::RealTimeClock& clock,
                               Directory directory)
    : emulator_(emulator), registry_(registry), clock_(clock), directory_(std::move(directory)) {}

int TerminalBridge::main(pc::Machine& machine, const pc::ProgramStart& start) {
    start_ = start;
    // The console hook: while a resident program loads, what it prints
    // through the teletype goes to the client that loaded it.
    prev_int10_ = machine.vector(0x10);
    machine.set_handler(start.code(0), [this](pc::Machine& m, pc::Regs& r) { console_hook(m, r); });
    machine.set_vector(0x10, start.code(0));
    set_mode(machine, wanted_rows_);

    running_ = true;
    for (const auto& load : preload_) {
        const Answer a = run_load(machine, load);
        std::string text(a.data.begin(), a.data.end());
        // As the launcher does for a program loaded later: the shell's
        // prompt that follows wants a line of its own.
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        show_text(text);
    }
    if (ready_) ready_();

    for (;;) {
        if (wanted_rows_ != rows_) set_mode(machine, wanted_rows_);
        copy_screen(machine);
        ring_bells(machine);
        run_pending(machine);
        read_keys(machine);
        if (finished_) {
            copy_screen(machine);
            break;
        }
        // Idle, as a DOS shell waiting at its prompt: INT 28h lets a
        // resident program's pending hot key pop up at once rather than at
        // the next timer tick.
        pc::Regs idle;
        machine.interrupt(0x28, idle);
        machine.idle();
    }
    running_ = false;
    fail_pending();
    return exit_status_;
}

void TerminalBridge::console_hook(pc::Machine& machine, pc::Regs& regs) {
    if (capturing_ && (regs.ah() == 0x0E || regs.ah() == 0x09 || regs.ah() == 0x0A)) {
        if (regs.ah() == 0x0E) captured_.push_back(static_cast<char>(regs.al()));
        else
            captured_.append(std::max<std::uint16_t>(regs.cx, 1) > 256 ? 256 : std::max<std::uint16_t>(regs.cx, 1),
                             static_cast<char>(regs.al()));
        return;
    }
    const bool frame_if = regs.if_;
    machine.call_interrupt_handler(prev_int10_, regs);
    regs.if_ = frame_if;
}

void TerminalBridge::set_mode(pc::Machine& machine, int rows) {
    rows_ = rows;
    video_call(machine, 0x0003);
    // Mode 3 starts with 25 rows; loading the 8x8 font makes room for more, so the order of the
    // two calls matters.
    if (rows > 25) video_call(machine, 0x1112, 0x0000);
    // Bright backgrounds instead of blinking: terminal colours have sixteen backgrounds.
    video_call(machine, 0x1003, 0x0000);
    copier_.mode_set(machine);
    emulator_.touch();
}

void TerminalBridge::copy_screen(pc::Machine& machine) {
    if (emulator_.take_screen(screen_, rows_, pc_columns)) copier_.copy(machine, screen_);
}

void TerminalBridge::ring_bells(pc::Machine& machine) {
    // Bells gathered since the last pass sound as one: AH=0Eh is teletype output and AL=07h the
    // bell character.
    if (emulator_.take_bells() > 0) video_call(machine, 0x0E07, 0x0007);
}

void TerminalBridge::read_keys(pc::Machine& machine) {
    for (;;) {
        pc::Regs peek;
        peek.ax = 0x0100;
        machine.interrupt(0x16, peek);
        if (peek.zf) return;
        const pc::FarPtr head_p{pc::bios_segment, pc::bda::buffer_head};
        const std::uint16_t head = machine.memory().read16(head_p);
        pc::Regs read;
        read.ax = 0x0000;
        machine.interrupt(0x16, read);
        // A key from the terminal leaves its slot: its bytes go as they came
        // (a report the program did not ask for goes in its plain form).
        if (passage_ != nullptr && machine.memory().read16(head_p) != head) {
            if (auto key = passage_->take(head, read.ax)) {
                if (!key->extended || emulator_.program_wants_extended_keys()) {
                    emulator_.send_bytes(key->bytes);
                    continue;
                }
            }
        }
        emulator_.send_key(read.ax);
    }
}

bool TerminalBridge::at_rest(pc::Machine& machine) const {
    // A program started by the bridge or a pop-up with its own PSP makes the current PSP differ.
    // running_ is tested first since start_ means nothing before main.
    return running_ && !loading_ && machine.dos().current_psp() == start_.psp;
}

bool TerminalBridge::popped_up(pc::Machine& machine) const {
    return running_ && !loading_ && machine.dos().current_psp() != start_.psp;
}

bool TerminalBridge::reads_keys_now(pc::Machine& machine) const {
    return at_rest(machine) && machine.bios().buffer_count() > 0;
}

void TerminalBridge::follow_directory(pc::Machine& machine) {
    if (!at_rest(machine) || !directory_) return;
    if (auto dir = directory_()) machine.dos().set_cwd(*dir);
}

void TerminalBridge::wake() {
    // Many wakes share one posted call. The flag is cleared before the work, so a wake arriving
    // during it posts again.
    if (wake_posted_.exchange(true)) return;
    clock_.post([this](pc::Machine& m) {
        wake_posted_ = false;
        answer_during_popup(m);
    });
}

// Blocks until the machine's thread answers, so it must not be called on that thread.
Answer TerminalBridge::submit(const Request& request) {
    auto p = std::make_shared<Pending>();
    p->request = request;
    auto future = p->answer.get_future();
    {
        std::lock_guard lock(mutex_);
        // Tested under the lock that fail_pending holds while emptying the queue, so no request
        // can slip in afterwards and wait forever.
        if (failing_) {
            Answer a;
            a.status = AnswerStatus::ending;
            return a;
        }
        pending_.push_back(p);
    }
    // Clearing the flag forces a new post, made after the request is in the queue, even if an
    // earlier wake-up is still outstanding.
    wake_posted_ = false;
    wake();
    return future.get();
}

void TerminalBridge::finish(int exit_status) {
    // The status is stored before the flag, so a loop that sees finished_ returns the right
    // status.
    exit_status_ = exit_status;
    finished_ = true;
    wake_posted_ = false;
    wake();
}

void TerminalBridge::fail_pending() {
    std::deque<std::shared_ptr<Pending>> left;
    {
        std::lock_guard lock(mutex_);
        failing_ = true;
        left.swap(pending_);
        // Emptying taken_ as well makes a later answer() for these requests do nothing; setting a
        // promise twice would throw.
        left.insert(left.end(), taken_.begin(), taken_.end());
        taken_.clear();
    }
    for (auto& p : left) {
        Answer a;
        a.status = AnswerStatus::ending;
        p->answer.set_value(a);
    }
}

void TerminalBridge::answer(const std::shared_ptr<Pending>& p, Answer a) {
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find(taken_.begin(), taken_.end(), p);
        if (it == taken_.end()) return;
        taken_.erase(it);
    }
    p->answer.set_value(std::move(a));
}

// The lock is dropped before the request runs. A pop-up opened by it may lead to
// answer_during_popup on this same thread, which locks mutex_ again.
void TerminalBridge::run_pending(pc::Machine& machine) {
    for (;;) {
        std::shared_ptr<Pending> p;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            p = pending_.front();
            pending_.pop_front();
            taken_.push_back(p);
        }
        // DOS's directory is the one the request was typed in.
        follow_directory(machine);
        Answer a;
        if (p->request.kind == RequestKind::load) {
            const auto load = parse_load(p->request.data);
            if (load) a = run_load(machine, *load);
            else a.status = AnswerStatus::malformed;
        } else {
            a = run_interrupt(machine, p->request);
        }
        // A pop-up may have shown itself and restored an older screen.
        emulator_.touch();
        answer(p, std::move(a));
    }
}

void TerminalBridge::answer_during_popup(pc::Machine& machine) {
    // At rest, the bridge's loop makes the calls itself. Otherwise a pop-up
    // holds the machine: identification can be answered from inside it
    // (it touches nothing); a service request gets the kernel's busy answer.
    if (!running_ || loading_ || machine.dos().current_psp() == start_.psp) return;
    std::deque<std::shared_ptr<Pending>> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
        taken_.insert(taken_.end(), taken.begin(), taken.end());
    }
    for (auto& p : taken) {
        Answer a;
        if (p->request.kind == RequestKind::interrupt && p->request.cx == 0) {
            a = run_interrupt(machine, p->request);
        } else if (p->request.kind == RequestKind::interrupt) {
            a.ax = busy_answer;
            a.cx = p->request.cx;
            a.data = p->request.data;
        } else {
            a.status = AnswerStatus::busy;
        }
        answer(p, std::move(a));
    }
}

Answer TerminalBridge::run_interrupt(pc::Machine& machine, const Request& request) {
    const pc::FarPtr data{start_.psp, data_offset};
    const std::size_t size = std::min(request.data.size(), max_interrupt_data);
    machine.memory().write_block(data.linear(), std::span<const std::uint8_t>(request.data.data(), size));
    pc::Regs r;
    r.ax = request.ax;
    r.cx = request.cx;
    r.ds = start_.psp;
    r.bx = size == 0 ? 0 : data_offset;
    machine.interrupt(0x16, r);
    Answer a;
    a.ax = r.ax;
    a.cx = r.cx;
    a.data.resize(size);
    machine.memory().read_block(data.linear(), a.data);
    return a;
}

Answer TerminalBridge::run_load(pc::Machine& machine, const LoadRequest& load) {
    Answer a;
    auto program = registry_.make(load.name, load.executable);
    if (!program) {
        a.status = AnswerStatus::unknown_program;
        return a;
    }
    if (loaded_) loaded_(*program);
    captured_.clear();
    capturing_ = true;
    if (before_load_) before_load_(machine);
    loading_ = true;
    std::uint16_t dos_error = 0;
    const int code = machine.exec(std::move(program), load.tail, &dos_error);
    capturing_ = false;
    loading_ = false;
    if (after_load_) after_load_(machine);
    if (code < 0) {
        captured_ += "Not enough memory to load " + load.name + "\r\n";
        a.ax = 0xFFFF;
    } else {
        a.ax = static_cast<std::uint16_t>(code);
    }
    const std::string text = teletype_to_utf8(captured_);
    a.data.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), max_answer_data)));
    captured_.clear();
    emulator_.touch();
    return a;
}

void TerminalBridge::show_text(const std::string& utf8) {
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) text.push_back('\r');
        text.push_back(utf8[i]);
    }
    if (show_) show_(text);
    else emulator_.feed(text);
}

} // namespace kiv::session
