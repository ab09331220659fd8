// DOS at power-on (its segment, vectors, arena and root PSP) and the INT 21h
// dispatcher: InDOS around every call that keeps it, the caller's registers
// on DOS's internal stack, calls that tests make slow, and the small
// functions (vectors, DTA, version, PSP, break state, extended error).
#include "pc/dos.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"

#include <algorithm>

namespace kiv::pc {

Dos::Dos(Machine& machine) : machine_(machine) {}

Dos::~Dos() {
    for (auto& [h, f] : files_) close_host(f);
}

std::uint8_t Dos::indos() const {
    return machine_.memory().read8(FarPtr{dos_segment, dosseg::in_dos});
}

std::uint8_t Dos::critical_error() const {
    return machine_.memory().read8(FarPtr{dos_segment, dosseg::critical_error});
}

void Dos::write_pattern() {
    Memory& mem = machine_.memory();
    // Filler code bytes: a run of NOPs with a near return here and there.
    for (std::uint16_t i = 0; i < dosseg::size; ++i)
        if (i < dosseg::critical_error || i > dosseg::stack_top)
            mem.write8(FarPtr{dos_segment, i}, (i % 61) ? 0x90 : 0xC3);
    mem.write8(FarPtr{dos_segment, dosseg::critical_error}, 0);
    mem.write8(FarPtr{dos_segment, dosseg::in_dos}, 0);
    // CMP BYTE PTR [critical],0 / JNZ +n / MOV SP,stack_top: the sequence a
    // resident kernel looks for. An unknown DOS tests the byte otherwise
    // (TEST BYTE PTR [critical],FF), so the scan finds nothing.
    const std::uint8_t first = machine_.config().critical_error_pattern ? 0x80 : 0xF6;
    const std::uint8_t second = machine_.config().critical_error_pattern ? 0x3E : 0x06;
    const std::uint8_t imm = machine_.config().critical_error_pattern ? 0x00 : 0xFF;
    const std::uint8_t seq[] = {first,
                                second,
                                static_cast<std::uint8_t>(dosseg::critical_error & 0xFF),
                                static_cast<std::uint8_t>(dosseg::critical_error >> 8),
                                imm,
                                0x75,
                                0x03,
                                0xBC,
                                static_cast<std::uint8_t>(dosseg::stack_top & 0xFF),
                                static_cast<std::uint8_t>(dosseg::stack_top >> 8)};
    for (std::size_t i = 0; i < sizeof seq; ++i)
        mem.write8(FarPtr{dos_segment, static_cast<std::uint16_t>(dosseg::pattern_at + i)}, seq[i]);
}

void Dos::install() {
    Machine& m = machine_;
    write_pattern();
    auto hook = [&m](std::uint8_t n, Handler h) {
        const FarPtr at = dos_handler_address(n);
        m.set_handler(at, std::move(h));
        m.set_vector(n, at);
    };
    hook(0x20, [this](Machine&, Regs& r) { int20(r); });
    hook(0x21, [this](Machine&, Regs& r) { int21(r); });
    hook(0x27, [this](Machine&, Regs& r) { int27(r); });
    hook(0x28, [](Machine&, Regs&) {});
    hook(0x2A, [](Machine&, Regs&) {});
    hook(0x2F, [](Machine&, Regs&) {}); // multiplex: nobody answers, AL stays 0
    // Ctrl-C: COMMAND.COM's answer is to end the running program.
    hook(0x23, [this](Machine&, Regs&) {
        if (psp_ != root_psp_) throw ProgramTermination{0, false, 0, 1};
    });
    // Critical error: DOS's own prompt, answered as configured.
    hook(0x24, [this](Machine& mm, Regs& r) {
        const char drive = static_cast<char>('A' + r.al());
        const std::string text = std::string("\r\nNot ready ") + ((r.ah() & 1) ? "writing" : "reading") + " drive " +
                                 drive + "\r\nAbort, Retry, " +
                                 (machine_.config().dos_major >= 3 ? "Ignore, Fail?" : "Ignore?");
        for (char c : text) {
            Regs t;
            t.ax = static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c));
            t.bx = 0x0007;
            mm.interrupt(0x10, t);
        }
        r.set_al(default_critical_answer_);
    });
    const FarPtr terminate{dos_segment, static_cast<std::uint16_t>(dosseg::handlers + 0x22 * 4)};
    m.set_handler(terminate, [](Machine&, Regs&) {});
    m.set_vector(0x22, terminate);
    if (machine_.config().dos_major < 3) default_critical_answer_ = 0;

    // C:\ is the configured root; a machine given a root but no current
    // directory starts there, one given neither in the process's directory.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path& given_root = machine_.config().root;
    root_ = fs::weakly_canonical(given_root.empty() ? fs::path("/") : given_root, ec).lexically_normal();
    if (ec || root_.empty()) root_ = "/";
    if (root_ != "/" && !root_.has_filename()) root_ = root_.parent_path();
    if (!machine_.config().cwd.empty()) {
        cwd_ = fs::weakly_canonical(machine_.config().cwd, ec);
        if (ec || cwd_.empty()) cwd_ = machine_.config().cwd;
    } else if (root_ != "/") cwd_ = root_;
    else cwd_ = fs::current_path(ec);

    // The arena: one free block from the first MCB to the top of memory,
    // then the command interpreter's environment and PSP.
    Memory& mem = m.memory();
    const FarPtr first{first_mcb, 0};
    mem.write8(first, 'Z');
    mem.write16(first.plus(1), 0);
    mem.write16(first.plus(3), static_cast<std::uint16_t>(memory_top - first_mcb - 1));
    std::uint16_t error = 0, largest = 0;
    const auto env = allocate(0x20, 0x0008, error, largest);
    const auto root = allocate(0x40, 0x0008, error, largest);
    root_psp_ = *root;
    psp_ = root_psp_;
    FarPtr envp{*env, 0};
    for (const auto& var : machine_.config().environment) {
        if (envp.offset + var.size() + 4 >= 0x200) break;
        mem.write_string(envp, var);
        envp = envp.plus(static_cast<std::uint32_t>(var.size() + 1));
    }
    mem.write8(envp, 0);
    mem.write16(FarPtr{static_cast<std::uint16_t>(*env - 1), 1}, root_psp_);
    mem.write16(FarPtr{static_cast<std::uint16_t>(root_psp_ - 1), 1}, root_psp_);
    build_psp(root_psp_, *env, static_cast<std::uint16_t>(root_psp_ + 0x40), {}, root_psp_);
    dta_ = FarPtr{root_psp_, 0x80};
}

// --- The dispatcher --------------------------------------------------------------

void Dos::enter(Regs& regs) {
    Memory& mem = machine_.memory();
    const FarPtr indos_p{dos_segment, dosseg::in_dos};
    mem.write8(indos_p, static_cast<std::uint8_t>(mem.read8(indos_p) + 1));
    // DOS works on its own stack: the caller's registers go on it.
    const std::uint16_t words[] = {regs.es, regs.ds, regs.bp, regs.di, regs.si,
                                   regs.dx, regs.cx, regs.bx, regs.ax, regs.flags()};
    std::uint16_t at = dosseg::stack_top;
    for (std::uint16_t w : words) {
        at = static_cast<std::uint16_t>(at - 2);
        mem.write16(FarPtr{dos_segment, at}, w);
    }
}

void Dos::leave() {
    Memory& mem = machine_.memory();
    const FarPtr indos_p{dos_segment, dosseg::in_dos};
    const std::uint8_t v = mem.read8(indos_p);
    if (v != 0) mem.write8(indos_p, static_cast<std::uint8_t>(v - 1));
}

void Dos::fail(Regs& regs, std::uint16_t error) {
    regs.cf = true;
    regs.ax = error;
    // Class, suggested action and locus as DOS 3 reports them.
    std::uint8_t cls = 0x0D, action = 0x04, locus = 0x01;
    switch (error) {
    case dos_error::file_not_found:
    case dos_error::path_not_found:
    case dos_error::no_more_files:
        cls = 0x08;
        action = 0x03;
        locus = 0x02;
        break;
    case dos_error::not_enough_memory:
    case dos_error::arena_trashed:
    case dos_error::invalid_block:
        cls = 0x01;
        action = 0x05;
        locus = 0x05;
        break;
    case dos_error::access_denied:
        cls = 0x03;
        action = 0x03;
        locus = 0x02;
        break;
    case dos_error::too_many_files:
        cls = 0x01;
        action = 0x04;
        locus = 0x01;
        break;
    case dos_error::invalid_handle:
        cls = 0x07;
        action = 0x04;
        locus = 0x01;
        break;
    case dos_error::not_ready:
        cls = 0x0B;
        action = 0x07;
        locus = 0x02;
        break;
    case dos_error::invalid_drive:
        cls = 0x08;
        action = 0x03;
        locus = 0x02;
        break;
    default: break;
    }
    ext_error_ = ExtError{};
    ext_error_.ax = error;
    ext_error_.bx = static_cast<std::uint16_t>((cls << 8) | action);
    ext_error_.cx = static_cast<std::uint16_t>(locus << 8);
}

void Dos::int21(Regs& regs) {
    const std::uint8_t ah = regs.ah();
    // Functions DOS serves without switching to its stack leave InDOS alone.
    const bool keeps_indos = !(ah == 0x33 || ah == 0x50 || ah == 0x51 || ah == 0x62);
    // DOS runs with interrupts enabled; the IRET gives the caller its own flag back.
    machine_.sti();
    ++depth_;
    struct Guard {
        Dos& d;
        bool active;
        ~Guard() {
            --d.depth_;
            if (active) d.leave();
        }
    } guard{*this, keeps_indos};
    if (keeps_indos) enter(regs);
    if (auto it = call_ticks_.find(ah); it != call_ticks_.end()) {
        const std::uint32_t ticks = it->second;
        call_ticks_.erase(it);
        machine_.busy(ticks);
    }
    dispatch(regs);
}

void Dos::dispatch(Regs& regs) {
    Memory& mem = machine_.memory();
    switch (regs.ah()) {
    case 0x00:
        throw ProgramTermination{0, false, 0}; // terminate program
    // Character input and output: 01h read with echo, 02h write, 06h direct
    // console I/O, 07h/08h read without echo, 09h write string, 0Ah buffered
    // input, 0Bh input status, 0Ch flush and read.
    case 0x01:
    case 0x02:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C: console(regs); return;
    case 0x0E: // select disk: only C: exists
        regs.set_al(3);
        return;
    case 0x19: regs.set_al(2); return;                                           // get current disk: C:
    case 0x1A: dta_ = FarPtr{regs.ds, regs.dx}; return;                          // set disk transfer address
    case 0x25: machine_.set_vector(regs.al(), FarPtr{regs.ds, regs.dx}); return; // set interrupt vector
    case 0x2A: // get date: a fixed day, so runs are repeatable
        regs.cx = 1991;
        regs.dx = 0x0101;
        regs.set_al(2);
        return;
    case 0x2C: { // get time, from the BIOS tick count
        const std::uint32_t t = mem.read32((std::uint32_t{bios_segment} << 4) + bda::tick_count);
        const std::uint64_t hundredths = std::uint64_t{t} * 6553600 / 1193182;
        regs.set_ch(static_cast<std::uint8_t>(hundredths / 360000 % 24));
        regs.set_cl(static_cast<std::uint8_t>(hundredths / 6000 % 60));
        regs.set_dh(static_cast<std::uint8_t>(hundredths / 100 % 60));
        regs.set_dl(static_cast<std::uint8_t>(hundredths % 100));
        return;
    }
    case 0x2F: // get disk transfer address
        regs.es = dta_.segment;
        regs.bx = dta_.offset;
        return;
    case 0x30: // get DOS version
        regs.set_al(machine_.config().dos_major);
        regs.set_ah(machine_.config().dos_minor);
        regs.bx = 0;
        regs.cx = 0;
        return;
    case 0x31: throw ProgramTermination{regs.al(), true, regs.dx}; // terminate and stay resident
    case 0x33: // Ctrl-Break checking (00h get, 01h set), 05h boot drive
        if (regs.al() == 0x00) regs.set_dl(break_check_ ? 1 : 0);
        else if (regs.al() == 0x01) break_check_ = regs.dl() != 0;
        else if (regs.al() == 0x05) regs.set_dl(3);
        else regs.set_al(0xFF);
        return;
    case 0x34: // get InDOS flag address
        regs.es = dos_segment;
        regs.bx = dosseg::in_dos;
        return;
    case 0x35: { // get interrupt vector
        const FarPtr v = machine_.vector(regs.al());
        regs.es = v.segment;
        regs.bx = v.offset;
        return;
    }
    case 0x3B: change_directory(regs); return;   // change directory
    case 0x3C: file_create(regs, false); return; // create file
    case 0x3D: file_open(regs); return;          // open file
    case 0x3E: file_close(regs); return;         // close file
    case 0x3F: file_read(regs); return;          // read from file or device
    case 0x40: file_write(regs); return;         // write to file or device
    case 0x41: file_delete(regs); return;        // delete file
    case 0x42: file_seek(regs); return;          // move file pointer
    case 0x43: file_attributes(regs); return;    // get or set file attributes
    case 0x47: current_directory(regs); return;  // get current directory
    case 0x48: {                                 // allocate memory
        std::uint16_t error = 0, largest = 0;
        if (auto seg = allocate(regs.bx, psp_, error, largest)) {
            regs.ax = *seg;
            succeed(regs);
        } else {
            fail(regs, error);
            regs.bx = largest;
        }
        return;
    }
    case 0x49: // free memory
        if (const std::uint16_t e = free_block(regs.es)) fail(regs, e);
        else succeed(regs);
        return;
    case 0x4A: { // resize memory block
        std::uint16_t largest = 0;
        if (const std::uint16_t e = resize_block(regs.es, regs.bx, largest)) {
            fail(regs, e);
            regs.bx = largest;
        } else {
            succeed(regs);
        }
        return;
    }
    case 0x4B: exec(regs); return;                            // load and execute program
    case 0x4C: throw ProgramTermination{regs.al(), false, 0}; // terminate with return code
    case 0x4D:                                                // get return code of the last child
        regs.ax = static_cast<std::uint16_t>((return_type_ << 8) | return_code_);
        return;
    case 0x4E: find_first(regs); return;  // find first matching file
    case 0x4F: find_next(regs); return;   // find next matching file
    case 0x50: psp_ = regs.bx; return;    // set current PSP
    case 0x51:                            // get current PSP (undocumented form)
    case 0x62: regs.bx = psp_; return;    // get current PSP
    case 0x56: file_rename(regs); return; // rename file
    case 0x59:                            // get extended error information
        if (machine_.config().dos_major < 3) break;
        regs.ax = ext_error_.ax;
        regs.bx = ext_error_.bx;
        regs.cx = ext_error_.cx;
        regs.dx = ext_error_.dx;
        regs.si = ext_error_.si;
        regs.di = ext_error_.di;
        regs.ds = ext_error_.ds;
        regs.es = ext_error_.es;
        return;
    case 0x5B: file_create(regs, true); return; // create new file (fails if it exists)
    case 0x5D:                                  // server function call; 0Ah set extended error
        if (regs.al() == 0x0A && machine_.config().dos_major >= 3) {
            // Set extended error from the block at DS:DX (AX BX CX DX SI DI DS ES).
            const FarPtr p{regs.ds, regs.dx};
            ext_error_.ax = mem.read16(p);
            ext_error_.bx = mem.read16(p.plus(2));
            ext_error_.cx = mem.read16(p.plus(4));
            ext_error_.dx = mem.read16(p.plus(6));
            ext_error_.si = mem.read16(p.plus(8));
            ext_error_.di = mem.read16(p.plus(10));
            ext_error_.ds = mem.read16(p.plus(12));
            ext_error_.es = mem.read16(p.plus(14));
            return;
        }
        break;
    default: break;
    }
    // Functions this DOS lacks: DOS 2 answers AL = 0 for old ones; handle calls get error 1.
    if (regs.ah() >= 0x2F) fail(regs, dos_error::invalid_function);
    else regs.set_al(0);
}

void Dos::int20(Regs&) {
    throw ProgramTermination{0, false, 0};
}

void Dos::int27(Regs& regs) {
    // DX = bytes to keep from the PSP on.
    const auto paragraphs = static_cast<std::uint16_t>((std::uint32_t{regs.dx} + 15) / 16);
    throw ProgramTermination{0, true, paragraphs};
}

void Dos::set_drive_ready(char drive, bool ready) {
    const char d = static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
    if (ready) not_ready_.erase(d);
    else not_ready_.insert(d);
}

void Dos::register_program(std::string dos_name, std::function<std::shared_ptr<Program>()> factory) {
    programs_[std::move(dos_name)] = std::move(factory);
}

// --- Critical errors ------------------------------------------------------------

bool Dos::drive_guard(Regs& regs, std::string_view name, bool writing) {
    if (name.size() < 2 || name[1] != ':') return true;
    char d = name[0];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (!not_ready_.count(d)) return true;
    Memory& mem = machine_.memory();
    const bool dos3 = machine_.config().dos_major >= 3;
    for (int attempt = 0; attempt < 64; ++attempt) {
        Regs r;
        // Disk error; fail (DOS 3), retry and ignore allowed; write flag.
        r.set_ah(static_cast<std::uint8_t>((dos3 ? 0x38 : 0x30) | (writing ? 1 : 0)));
        r.set_al(static_cast<std::uint8_t>(d - 'A'));
        r.di = 0x0002; // drive not ready
        r.bp = dos_segment;
        r.si = 0;
        const FarPtr crit{dos_segment, dosseg::critical_error};
        const FarPtr indos_p{dos_segment, dosseg::in_dos};
        const std::uint8_t saved_indos = mem.read8(indos_p);
        mem.write8(crit, 1);
        mem.write8(indos_p, 0); // DOS leaves itself for the handler
        struct Restore {
            Memory& mem;
            FarPtr crit, indos;
            std::uint8_t saved;
            ~Restore() {
                mem.write8(crit, 0);
                mem.write8(indos, saved);
            }
        } restore{mem, crit, indos_p, saved_indos};
        machine_.interrupt(0x24, r);
        switch (r.al()) {
        case 0: // ignore: nothing was done, and the caller sees a failed call
            fail(regs, dos_error::not_ready);
            return false;
        case 1: // retry
            if (!not_ready_.count(d)) return true;
            continue;
        case 3:
            if (dos3) {
                fail(regs, dos_error::not_ready);
                regs.ax = dos_error::fail_on_int24;
                return false;
            }
            [[fallthrough]];
        default: // abort: the program ends
            throw ProgramTermination{0, false, 0, 2};
        }
    }
    fail(regs, dos_error::not_ready);
    return false;
}

} // namespace kiv::pc
