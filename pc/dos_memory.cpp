// The memory arena of memory control blocks ('M' blocks and the last 'Z',
// owner PSP at offset 1, size in paragraphs at offset 3), first-fit
// allocation with free neighbours joined, and the life of a program's
// memory: environment, PSP and block at exec, freeing or keeping at exit.
#include "pc/dos.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/names.hpp"

namespace kiv::pc {

namespace {
// Keeps the arena as a chain of headers inside the simulated memory itself: a walk starts at
// first_mcb and finds the next header at segment + size + 1. allocate, free_block and resize_block
// rewrite those headers, where owner 0 means free. start_program takes an environment and then a
// program block from them, builds the PSP and makes it current in psp_ and dta_. end_program
// undoes this from the Started record, so starts and ends must nest. exec looks up a registered
// program, gathers its tail and environment, and hands it to the machine.
struct Mcb {
    std::uint8_t kind;
    std::uint16_t owner;
    std::uint16_t size;
};
Mcb read_mcb(const Memory& mem, std::uint16_t seg) {
    const FarPtr p{seg, 0};
    return Mcb{mem.read8(p), mem.read16(p.plus(1)), mem.read16(p.plus(3))};
}
void write_mcb(Memory& mem, std::uint16_t seg, const Mcb& m) {
    const FarPtr p{seg, 0};
    mem.write8(p, m.kind);
    mem.write16(p.plus(1), m.owner);
    mem.write16(p.plus(3), m.size);
}
} // namespace

// Accepts a segment only if the walk from the first block lands exactly on it, so a stray 'M' byte
// in program data does not pass for a header. A damaged header ends the walk with false, even if
// the block sought lies beyond it.
bool Dos::mcb_valid(std::uint16_t mcb) const {
    const Memory& mem = machine_.memory();
    // Held in 32 bits so that adding a large size runs past memory_top and ends the loop instead
    // of wrapping round to low memory.
    std::uint32_t seg = first_mcb;
    while (seg < memory_top) {
        const Mcb m = read_mcb(mem, static_cast<std::uint16_t>(seg));
        if (m.kind != 'M' && m.kind != 'Z') return false;
        if (seg == mcb) return true;
        if (m.kind == 'Z') return false;
        seg += std::uint32_t{m.size} + 1;
    }
    return false;
}

// Returns a snapshot, so end_program can free blocks while going through it. A damaged header cuts
// the list short without an error.
std::vector<McbInfo> Dos::arena() const {
    std::vector<McbInfo> out;
    const Memory& mem = machine_.memory();
    std::uint32_t seg = first_mcb;
    while (seg < memory_top && out.size() < 4096) {
        const Mcb m = read_mcb(mem, static_cast<std::uint16_t>(seg));
        if (m.kind != 'M' && m.kind != 'Z') break;
        out.push_back(McbInfo{static_cast<std::uint16_t>(seg), m.owner, m.size, m.kind == 'Z'});
        if (m.kind == 'Z') break;
        seg += std::uint32_t{m.size} + 1;
    }
    return out;
}

// Returns the segment after the header, not the header's own. On failure `error` is set and
// `largest` holds the biggest free block met; on success `largest` covers only the blocks passed
// over as too small.
std::optional<std::uint16_t> Dos::allocate(std::uint16_t paragraphs, std::uint16_t owner, std::uint16_t& error,
                                           std::uint16_t& largest) {
    Memory& mem = machine_.memory();
    largest = 0;
    std::uint32_t seg = first_mcb;
    while (seg < memory_top) {
        Mcb m = read_mcb(mem, static_cast<std::uint16_t>(seg));
        if (m.kind != 'M' && m.kind != 'Z') {
            error = dos_error::arena_trashed;
            return std::nullopt;
        }
        if (m.owner == 0) {
            // Join the free blocks that follow.
            while (m.kind == 'M') {
                const auto next_seg = static_cast<std::uint16_t>(seg + m.size + 1);
                const Mcb next = read_mcb(mem, next_seg);
                if (next.owner != 0 || (next.kind != 'M' && next.kind != 'Z')) break;
                // The swallowed header becomes usable space: free blocks of 10 and 5 paragraphs
                // join into 16.
                m.size = static_cast<std::uint16_t>(m.size + next.size + 1);
                // If the neighbour was the last block, the joined one must carry the 'Z', or the
                // chain would run on past its end.
                m.kind = next.kind;
                write_mcb(mem, static_cast<std::uint16_t>(seg), m);
            }
            if (m.size >= paragraphs) {
                if (m.size > paragraphs) {
                    const auto rest = static_cast<std::uint16_t>(seg + paragraphs + 1);
                    // The remainder needs a paragraph for its own header: 30 taken from 100 leaves
                    // 69. It inherits the old kind, so a 'Z' moves to it and the allocated part
                    // becomes 'M'. A block just one paragraph too big leaves a free block of size
                    // 0.
                    write_mcb(mem, rest, Mcb{m.kind, 0, static_cast<std::uint16_t>(m.size - paragraphs - 1)});
                    m.kind = 'M';
                }
                write_mcb(mem, static_cast<std::uint16_t>(seg), Mcb{m.kind, owner, paragraphs});
                return static_cast<std::uint16_t>(seg + 1);
            }
            if (m.size > largest) largest = m.size;
        }
        if (m.kind == 'Z') break;
        seg += std::uint32_t{m.size} + 1;
    }
    error = dos_error::not_enough_memory;
    return std::nullopt;
}

// Only marks the block free; joining it with free neighbours is left to the next allocate or
// resize_block that passes it. Returns 0 on success.
std::uint16_t Dos::free_block(std::uint16_t segment) {
    const auto mcb = static_cast<std::uint16_t>(segment - 1);
    if (!mcb_valid(mcb)) return dos_error::invalid_block;
    Memory& mem = machine_.memory();
    Mcb m = read_mcb(mem, mcb);
    m.owner = 0;
    write_mcb(mem, mcb, m);
    machine_.release_block(segment, m.size);
    return 0;
}

// Grows or shrinks a block in place, without moving it or changing its owner. `largest` is set
// only when the request does not fit.
std::uint16_t Dos::resize_block(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest) {
    const auto mcb = static_cast<std::uint16_t>(segment - 1);
    if (!mcb_valid(mcb)) return dos_error::invalid_block;
    Memory& mem = machine_.memory();
    Mcb m = read_mcb(mem, mcb);
    // Take in the free blocks that follow, then split off what is not wanted.
    while (m.kind == 'M') {
        const auto next_seg = static_cast<std::uint16_t>(mcb + m.size + 1);
        const Mcb next = read_mcb(mem, next_seg);
        if (next.owner != 0 || (next.kind != 'M' && next.kind != 'Z')) break;
        m.size = static_cast<std::uint16_t>(m.size + next.size + 1);
        m.kind = next.kind;
    }
    if (paragraphs > m.size) {
        largest = m.size;
        // The joined size is stored even though the request failed, so the block now really owns
        // the `largest` paragraphs reported. The headers it took in are no longer part of the
        // chain.
        write_mcb(mem, mcb, m);
        return dos_error::not_enough_memory;
    }
    if (paragraphs < m.size) {
        const auto rest = static_cast<std::uint16_t>(mcb + paragraphs + 1);
        write_mcb(mem, rest, Mcb{m.kind, 0, static_cast<std::uint16_t>(m.size - paragraphs - 1)});
        m.kind = 'M';
        m.size = paragraphs;
    }
    write_mcb(mem, mcb, m);
    return 0;
}

// --- Programs -----------------------------------------------------------------

void Dos::build_psp(std::uint16_t psp, std::uint16_t env, std::uint16_t end_segment, std::string_view tail,
                    std::uint16_t parent) {
    Memory& mem = machine_.memory();
    const FarPtr p{psp, 0};
    // Clearing the 256 bytes first lets the fields not written below read as 0.
    mem.fill(p.linear(), 0x100, 0);
    mem.write8(p, 0xCD);
    mem.write8(p.plus(1), 0x20);
    mem.write16(p.plus(0x02), end_segment);
    // end_program reads these three vectors back from the same offsets, so the two must agree.
    mem.write_far(p.plus(0x0A), machine_.vector(0x22));
    mem.write_far(p.plus(0x0E), machine_.vector(0x23));
    mem.write_far(p.plus(0x12), machine_.vector(0x24));
    mem.write16(p.plus(0x16), parent);
    static constexpr std::uint8_t handles[20] = {1,    1,    1,    0,    2,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (std::uint16_t i = 0; i < 20; ++i) mem.write8(p.plus(0x18u + i), handles[i]);
    mem.write16(p.plus(0x2C), env);
    mem.write16(p.plus(0x32), 20);
    // Points at the handle table inside this PSP, at offset 18h; the word at 32h gives its length.
    mem.write_far(p.plus(0x34), FarPtr{psp, 0x18});
    mem.write8(p.plus(0x50), 0xCD);
    mem.write8(p.plus(0x51), 0x21);
    mem.write8(p.plus(0x52), 0xCB);
    // At most 126 characters fit: they fill 81h to FEh, and the carriage return takes FFh, the
    // last byte of the PSP. The length byte does not count the return.
    const auto n = static_cast<std::uint8_t>(std::min<std::size_t>(tail.size(), 126));
    mem.write8(p.plus(0x80), n);
    for (std::uint16_t i = 0; i < n; ++i) mem.write8(p.plus(0x81u + i), static_cast<std::uint8_t>(tail[i]));
    mem.write8(p.plus(0x81u + n), 0x0D);
}

bool Dos::add_environment_entry(std::string_view entry) {
    Memory& mem = machine_.memory();
    const FarPtr env{mem.read16(FarPtr{root_psp_, 0x2C}), 0};
    // The block's size from its memory control block; the strings end at "\0\0".
    const std::uint32_t size = std::uint32_t{mem.read16(FarPtr{static_cast<std::uint16_t>(env.segment - 1), 3})} * 16;
    // Stops on the second of the two closing zeros, which the new entry overwrites. With "A=1" as
    // the only string, the zeros are at 3 and 4, so `end` is 4. An empty environment gives 0.
    std::uint32_t end = 0;
    while (end + 1 < size && !(mem.read8(env.plus(end)) == 0 && (end == 0 || mem.read8(env.plus(end - 1)) == 0))) ++end;
    // Two bytes beyond the text are needed for the closing zeros. In a 16-byte block with `end` at
    // 4, an entry may have up to 10 characters. A block without a terminator is also refused here.
    if (end + entry.size() + 2 > size) return false;
    mem.write_string(env.plus(end), entry);
    mem.write8(env.plus(end + static_cast<std::uint32_t>(entry.size()) + 1), 0);
    return true;
}

std::uint16_t Dos::build_environment(std::uint16_t owner, std::uint16_t& error) {
    Memory& mem = machine_.memory();
    // The parent's strings, its terminating 0, then (DOS 3) a count of 1 and the program's name.
    // Exec may name the environment to copy; otherwise the parent's own.
    const std::uint16_t parent_env = exec_environment_ != 0 ? exec_environment_ : mem.read16(FarPtr{psp_, 0x2C});
    // The choice holds for one start only; left set, it would also apply to the next program.
    exec_environment_ = 0;
    std::vector<std::uint8_t> bytes;
    if (parent_env != 0) {
        const FarPtr p{parent_env, 0};
        std::uint8_t prev = 0;
        // The limit stops the copy when an environment has no double zero.
        for (std::uint32_t i = 0; i < 0x7FF0; ++i) {
            const std::uint8_t c = mem.read8(p.plus(i));
            if (c == 0 && (i == 0 || prev == 0)) break;
            bytes.push_back(c);
            prev = c;
        }
    }
    // The strings, each ended by 0, then one more 0.
    bytes.push_back(0);
    if (machine_.config().dos_major >= 3) {
        bytes.push_back(1);
        bytes.push_back(0);
        const std::string_view name = "C:\\PROGRAM.EXE";
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
    }
    std::uint16_t largest = 0;
    // Rounds up to whole paragraphs: "A=1" with the DOS 3 additions makes 22 bytes, hence 2
    // paragraphs.
    const auto paragraphs = static_cast<std::uint16_t>((bytes.size() + 15) / 16);
    const auto seg = allocate(paragraphs, owner, error, largest);
    if (!seg) return 0;
    mem.write_block(std::uint32_t{*seg} << 4, bytes);
    return *seg;
}

// Nothing in psp_ or dta_ changes until both allocations have succeeded, so a failed start leaves
// the parent current.
std::optional<Dos::Started> Dos::start_program(std::uint16_t paragraphs, std::string_view tail, std::uint16_t& error) {
    Started s;
    s.parent_psp = psp_;
    s.parent_dta = dta_;
    s.parent_stack = machine_.stack();
    // The environment first (owned by the new PSP once it exists), then the program's block.
    const std::uint16_t env = build_environment(0xFFFF, error);
    if (env == 0) return std::nullopt;
    std::uint16_t largest = 0;
    // The extra 10h paragraphs hold the PSP. The sum is capped, since FFF8h + 10h would wrap to 8
    // and reserve far too little.
    const auto total = static_cast<std::uint16_t>(std::min<std::uint32_t>(0xFFFF, std::uint32_t{paragraphs} + 0x10));
    const auto block = allocate(total, 0xFFFF, error, largest);
    if (!block) {
        (void)free_block(env);
        return std::nullopt;
    }
    Memory& mem = machine_.memory();
    // Both headers now name the new PSP as owner, which is how end_program finds the environment
    // as well as the program block.
    mem.write16(FarPtr{static_cast<std::uint16_t>(env - 1), 1}, *block);
    mem.write16(FarPtr{static_cast<std::uint16_t>(*block - 1), 1}, *block);
    build_psp(*block, env, static_cast<std::uint16_t>(*block + total), tail, psp_);
    s.psp = *block;
    s.environment = env;
    s.paragraphs = total;
    psp_ = *block;
    dta_ = FarPtr{*block, 0x80};
    return s;
}

void Dos::end_program(const Started& s, const ProgramTermination& how) {
    // The terminate, Ctrl-C and critical-error vectors come back from the
    // copies exec put in the PSP, whether the program ends or stays resident.
    Memory& mem = machine_.memory();
    // Read before any block is freed, while the PSP still belongs to the program.
    machine_.set_vector(0x22, mem.read_far(FarPtr{s.psp, 0x0A}));
    machine_.set_vector(0x23, mem.read_far(FarPtr{s.psp, 0x0E}));
    machine_.set_vector(0x24, mem.read_far(FarPtr{s.psp, 0x12}));
    return_code_ = how.code;
    return_type_ = how.stay_resident ? 3 : how.reason;
    // Files the program left open are closed (handles are the program's own).
    if (!how.stay_resident) {
        for (auto it = files_.begin(); it != files_.end();) {
            if (it->second.owner == s.psp) {
                close_host(it->second);
                it = files_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (how.stay_resident) {
        std::uint16_t largest = 0;
        // At least the PSP's own 10h paragraphs stay. A request for more than the program has
        // leaves the block as it is, and the environment stays allocated too.
        const std::uint16_t keep = std::max<std::uint16_t>(how.keep_paragraphs, 0x10);
        if (keep < s.paragraphs) (void)resize_block(s.psp, keep, largest);
    } else {
        // Every block the program owns goes back to DOS.
        for (const auto& b : arena())
            if (b.owner == s.psp) (void)free_block(static_cast<std::uint16_t>(b.segment + 1));
    }
    psp_ = s.parent_psp;
    dta_ = s.parent_dta;
    machine_.set_stack(s.parent_stack);
}

void Dos::exec(Regs& regs) {
    Memory& mem = machine_.memory();
    if (regs.al() != 0x00) {
        fail(regs, dos_error::invalid_function);
        return;
    }
    const std::string name = mem.read_string(FarPtr{regs.ds, regs.dx}, 128);
    if (!drive_guard(regs, name, false)) return;
    // The program's DOS name: its last component, compared without case.
    const auto slash = name.find_last_of("\\/:");
    // Both "C:\TOOLS\EDIT.EXE" and "C:EDIT.EXE" give "EDIT.EXE", so the directory asked for plays
    // no part in the match.
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::function<std::shared_ptr<Program>()> factory;
    for (const auto& [registered, f] : programs_) {
        const auto rs = registered.find_last_of("\\/:");
        const std::string rbase = rs == std::string::npos ? registered : registered.substr(rs + 1);
        // The search goes on after a match, so the last matching entry wins.
        if (kiv::same_dos_name(rbase, base)) factory = f;
    }
    if (!factory) {
        fail(regs, dos_error::file_not_found);
        return;
    }
    const FarPtr params{regs.es, regs.bx};
    const std::uint16_t environment = mem.read16(params);
    const FarPtr tail_p = mem.read_far(params.plus(2));
    const std::uint8_t n = mem.read8(tail_p);
    std::string tail;
    // The tail starts with a length byte, hence the offset of 1; the cap is the same 126 that
    // build_psp can store.
    for (std::uint8_t i = 0; i < n && i < 126; ++i) tail.push_back(static_cast<char>(mem.read8(tail_p.plus(1u + i))));
    // The child runs outside DOS: InDOS drops while it runs.
    const FarPtr indos_p{dos_segment, dosseg::in_dos};
    const std::uint8_t saved = mem.read8(indos_p);
    mem.write8(indos_p, 0);
    std::uint16_t error = 0;
    exec_environment_ = environment;
    const int code = machine_.exec(factory(), tail, &error);
    // Cleared again in case the start failed before build_environment used it up.
    exec_environment_ = 0;
    mem.write8(indos_p, saved);
    if (code < 0) {
        fail(regs, error);
        return;
    }
    succeed(regs);
}

} // namespace kiv::pc
