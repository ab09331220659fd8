// DOS: the DOS segment and its scan, InDOS and INT 28h, critical errors,
// versions, the memory arena, exec and its PSP, extended errors, Ctrl-C.
#include "pc/dos.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/video.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kiv::pc {
namespace {

// Drives the emulated DOS through software interrupts, as a real program would, and checks the
// registers, the memory and the programs' exit codes that come back. Most calls go through dos(),
// which loads AX, lets a callback fill in the other registers and raises INT 21h. Where a call
// must come from inside a running program, Scripted wraps a lambda as that program and exec or a
// Scenario runs it. Tests that hook an interrupt do it in two steps: set_handler ties a callback
// to a far address, then the vector is pointed at that address. Each test builds its own machine,
// so nothing written at this segment carries over to the next one.
constexpr std::uint16_t scratch = 0x9000; // a segment the tests use for data

// The resident kernel's scan: 80h 3Eh with BCh seven bytes on, in the first 8 KiB.
struct ScanResult {
    bool found = false;
    std::uint16_t critical = 0;
    std::uint16_t stack_top = 0;
};
// Takes the DOS segment from ES after function 34h and returns the first match. In 8086 code, 80h
// 3Eh opens a compare of a byte at a 16-bit address and BCh loads SP, so the words at +2 and +8
// are the address of the critical-error byte and the top of the stack. With no match, found stays
// false and both words stay 0.
ScanResult scan_dos_segment(Machine& m) {
    Regs r;
    r.ax = 0x3400;
    m.interrupt(0x21, r);
    for (std::uint16_t i = 0; i < 8192; ++i) {
        const FarPtr p{r.es, i};
        if (m.memory().read8(p) == 0x80 && m.memory().read8(p.plus(1)) == 0x3E && m.memory().read8(p.plus(7)) == 0xBC)
            return ScanResult{true, m.memory().read16(p.plus(2)), m.memory().read16(p.plus(8))};
    }
    return {};
}

// The callback runs after AX is set and before the interrupt, so it can fill in any register, even
// AX itself. The result is the register set as DOS left it: callers read the carry flag first
// wherever AX may hold either a value or an error code.
Regs dos(Machine& m, std::uint16_t ax, std::function<void(Regs&)> setup = {}) {
    Regs r;
    r.ax = ax;
    if (setup) setup(r);
    m.interrupt(0x21, r);
    return r;
}

// A program that runs a callback as its main.
class Scripted : public Program {
public:
    // A paragraph is 16 bytes, so the default of 100h asks for 4 KiB. NotEnoughMemory passes
    // F000h, which is 960 KiB.
    explicit Scripted(std::function<int(Machine&, const ProgramStart&)> body, std::uint16_t paras = 0x100)
        : body_(std::move(body)), paras_(paras) {}
    int main(Machine& m, const ProgramStart& s) override { return body_(m, s); }
    [[nodiscard]] std::uint16_t paragraphs() const override { return paras_; }

private:
    std::function<int(Machine&, const ProgramStart&)> body_;
    std::uint16_t paras_;
};

TEST(DosSegment, ScanFindsCriticalErrorByteAndStackTop) {
    Machine m;
    const ScanResult s = scan_dos_segment(m);
    ASSERT_TRUE(s.found);
    Regs r = dos(m, 0x3400);
    EXPECT_EQ(r.es, dos_segment);
    // Function 34h returns the address of the InDOS flag in ES:BX, so the scanned address must be
    // one less than BX.
    EXPECT_EQ(s.critical, static_cast<std::uint16_t>(r.bx - 1)) << "DOS 3 keeps it just before InDOS";
    EXPECT_EQ(s.stack_top, dosseg::stack_top);
    // DOS's own stack really is used: a call leaves the caller's AX on it.
    (void)dos(m, 0x3000);
    // Read after the call has returned: the word pushed nine words below the top is still there,
    // because leaving the stack does not clear it.
    EXPECT_EQ(m.memory().read16(FarPtr{dos_segment, static_cast<std::uint16_t>(s.stack_top - 18)}), 0x3000);
}

TEST(DosSegment, UnknownDosHasNoSequence) {
    MachineConfig c;
    c.critical_error_pattern = false;
    Machine m(c);
    EXPECT_FALSE(scan_dos_segment(m).found);
}

TEST(DosVersion, DefaultAndOnRequest) {
    Machine m3;
    Regs r = dos(m3, 0x3000);
    EXPECT_EQ(r.al(), 3);
    // The minor version is a plain number of hundredths: 3.30 gives 30 in AH, and 2.11 below gives
    // 11.
    EXPECT_EQ(r.ah(), 30);
    MachineConfig c;
    c.dos_major = 2;
    c.dos_minor = 11;
    Machine m2(c);
    r = dos(m2, 0x3000);
    EXPECT_EQ(r.al(), 2);
    EXPECT_EQ(r.ah(), 11);
    r = dos(m2, 0x5900);
    EXPECT_TRUE(r.cf) << "no extended error before DOS 3";
}

TEST(DosConsole, ReadWaitsWithInDosOneAndIssuesInt28) {
    test::Scenario sc;
    Machine& m = sc.machine();
    int idle_calls = 0, indos_seen = -1;
    // Fetched before the vector is changed, so that the new handler can pass the call on. Fetched
    // afterwards, it would be the new handler's own address, and the handler would call itself
    // without end.
    const FarPtr prev = m.vector(0x28);
    m.set_handler(FarPtr{0x9800, 0}, [&](Machine& mm, Regs& r) {
        ++idle_calls;
        indos_seen = mm.dos().indos();
        mm.call_interrupt_handler(prev, r);
    });
    m.set_vector(0x28, FarPtr{0x9800, 0});
    auto app = std::make_shared<test::KeyLoggerApp>(test::ReadKeys::dos_read);
    sc.start(app, {}, 3);
    // No key has been pressed yet, so the program is still inside its first read and INT 28h has
    // been raised from that wait.
    EXPECT_GT(idle_calls, 0);
    EXPECT_EQ(indos_seen, 1);
    EXPECT_EQ(m.dos().indos(), 1) << "still waiting inside DOS";
    sc.press(key(scan::f1));
    sc.press(key(scan::esc));
    ASSERT_TRUE(sc.finished());
    EXPECT_EQ(app->keys, (std::vector<std::uint16_t>{0x00, 0x3B, 0x1B})) << "extended key as 0, then the scan code";
    EXPECT_EQ(m.dos().indos(), 0);
}

TEST(DosConsole, BufferedInputAndStringOutput) {
    test::Scenario sc;
    std::string line;
    auto app = std::make_shared<Scripted>([&line](Machine& mm, const ProgramStart&) {
        // Function 09h prints up to the dollar sign, which is not printed itself.
        mm.memory().write_string(FarPtr{scratch, 0x100}, "Name? $");
        (void)dos(mm, 0x0900, [](Regs& r) {
            r.ds = scratch;
            r.dx = 0x100;
        });
        // The first byte of the buffer for function 0Ah is its capacity, counting the closing
        // carriage return: 10 leaves room for nine characters. DOS puts the number typed, without
        // the carriage return, in the second byte, and the text starts at offset 2.
        mm.memory().write8(FarPtr{scratch, 0}, 10);
        (void)dos(mm, 0x0A00, [](Regs& r) {
            r.ds = scratch;
            r.dx = 0;
        });
        const std::uint8_t n = mm.memory().read8(FarPtr{scratch, 1});
        for (std::uint8_t i = 0; i < n; ++i)
            line.push_back(static_cast<char>(mm.memory().read8(FarPtr{scratch, static_cast<std::uint16_t>(2 + i)})));
        return 0;
    });
    sc.start(app);
    // The backspace takes the x out again, so a, b and c remain: the count byte is 3 and the loop
    // above copies offsets 2 to 4.
    sc.type("abx\bc\r", 3);
    ASSERT_TRUE(sc.finished());
    EXPECT_EQ(line, "abc");
    EXPECT_NE(sc.screen().find("Name? abc"), std::string::npos) << sc.screen();
}

TEST(DosConsole, CtrlCRaisesInt23) {
    test::Scenario sc;
    Machine& m = sc.machine();
    int breaks = 0;
    // This handler changes nothing and simply returns, which DOS takes as leave to go on with the
    // interrupted read.
    m.set_handler(FarPtr{0x9800, 0x10}, [&breaks](Machine&, Regs&) { ++breaks; });
    m.set_vector(0x23, FarPtr{0x9800, 0x10});
    auto app = std::make_shared<test::KeyLoggerApp>(test::ReadKeys::dos_read);
    sc.start(app);
    sc.press(key(0x2E, ctrl_key)); // Ctrl-C
    sc.press(key(scan::esc));
    ASSERT_TRUE(sc.finished());
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(app->keys, (std::vector<std::uint16_t>{0x1B})) << "the handler returned: the read goes on";
}

// Alt with 224 on the pad types the character E0h: an ordinary character
// for DOS, not the lead of an extended key nor a Ctrl-Break.
TEST(DosConsole, CharacterE0IsNotABreak) {
    test::Scenario sc;
    auto app = std::make_shared<test::KeyLoggerApp>(test::ReadKeys::dos_read);
    sc.start(app);
    KeyboardController& kb = sc.machine().keyboard();
    kb.make(scan::alt);
    for (std::uint8_t pad : {scan::down, scan::down, scan::left}) { // 2 2 4
        kb.make(pad);
        kb.release(pad);
    }
    // The digits 2, 2, 4 only build up the number; releasing Alt completes it and delivers 224,
    // which is E0h.
    kb.release(scan::alt);
    sc.advance(2);
    // Had E0h been taken for a break, the program would have ended here. Had it been taken for the
    // lead of an extended key, the Esc below would have been swallowed as its second half.
    EXPECT_FALSE(sc.finished());
    sc.press(key(scan::esc));
    ASSERT_TRUE(sc.finished());
    EXPECT_EQ(app->keys, (std::vector<std::uint16_t>{0xE0, 0x1B}));
}

// Function 4Dh tells how the last program ended: AH 1 after Ctrl-C ended it.
TEST(DosConsole, CtrlCEndingAProgramIsReportedAsSuch) {
    test::Scenario sc;
    auto app = std::make_shared<test::KeyLoggerApp>(test::ReadKeys::dos_read);
    sc.start(app);
    sc.press(key(0x2E, ctrl_key));
    ASSERT_TRUE(sc.finished());
    EXPECT_EQ(dos(sc.machine(), 0x4D00).ah(), 1);
}

// One row of the test below: the DOS version, the answer the INT 24h handler gives in AL (0
// ignores, 3 fails the call), and the carry flag and AX the caller must then see.
struct CriticalCase {
    std::uint8_t major;
    std::uint8_t answer;
    bool carry;
    std::uint16_t ax;
};

TEST(CriticalError, AnswerDecidesTheResult) {
    // Ignoring leaves nothing done: the caller sees an ordinary failed call.
    for (const CriticalCase c :
         {CriticalCase{3, 3, true, dos_error::fail_on_int24}, CriticalCase{3, 0, true, dos_error::not_ready},
          CriticalCase{2, 0, true, dos_error::not_ready}}) {
        MachineConfig cfg;
        cfg.dos_major = c.major;
        Machine m(cfg);
        int raised = 0;
        std::uint8_t ah_seen = 0, crit_seen = 0;
        m.set_handler(FarPtr{0x9800, 0x20}, [&, c](Machine& mm, Regs& r) {
            ++raised;
            ah_seen = r.ah();
            // The critical-error flag is up only while the handler runs: 1 is seen here, and 0 is
            // expected once the call has returned.
            crit_seen = mm.dos().critical_error();
            r.set_al(c.answer);
        });
        m.set_vector(0x24, FarPtr{0x9800, 0x20});
        m.memory().write_string(FarPtr{scratch, 0}, "A:\\HELP.KIV");
        const Regs r = dos(m, 0x3D00, [](Regs& rr) {
            rr.ds = scratch;
            rr.dx = 0;
        });
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(crit_seen, 1);
        EXPECT_EQ(ah_seen & 0x80, 0) << "a disk error";
        EXPECT_EQ((ah_seen & 0x08) != 0, c.major >= 3) << "fail allowed only from DOS 3";
        EXPECT_EQ(r.cf, c.carry);
        EXPECT_EQ(r.ax, c.ax);
        EXPECT_EQ(m.dos().critical_error(), 0);
        if (c.major >= 3) {
            // Function 59h keeps the cause, not the outcome: after answer 3 the call itself
            // returned fail_on_int24, yet the extended error is still not_ready. The check is left
            // out for DOS 2, which has no function 59h.
            EXPECT_EQ(dos(m, 0x5900).ax, dos_error::not_ready);
        }
    }
}

TEST(CriticalError, RetryAsksAgainUntilTheDriveIsReady) {
    Machine m;
    int raised = 0;
    m.set_handler(FarPtr{0x9800, 0x30}, [&raised](Machine& mm, Regs& r) {
        // The drive becomes ready before the third answer is given. Each answer is 1, retry: after
        // the first two the drive is still not ready and the handler is asked again, after the
        // third the retry gets through, so raised ends at 3.
        if (++raised == 3) mm.dos().set_drive_ready('A', true);
        r.set_al(1);
    });
    m.set_vector(0x24, FarPtr{0x9800, 0x30});
    m.memory().write_string(FarPtr{scratch, 0}, "A:\\X");
    const Regs r = dos(m, 0x4300, [](Regs& rr) {
        rr.ds = scratch;
        rr.dx = 0;
    });
    EXPECT_EQ(raised, 3);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::invalid_drive) << "ready now, but this machine has only drive C:";
}

TEST(CriticalError, FailOnDos2AbortsTheProgram) {
    MachineConfig cfg;
    cfg.dos_major = 2;
    Machine m(cfg);
    // No handler is installed here, so DOS's own gives this answer. Fail is not allowed before DOS
    // 3, and the program is ended instead.
    m.dos().set_default_critical_answer(3);
    bool returned = false;
    auto p = std::make_shared<Scripted>([&returned](Machine& mm, const ProgramStart&) {
        mm.memory().write_string(FarPtr{scratch, 0}, "A:FILE");
        (void)dos(mm, 0x3D00, [](Regs& r) {
            r.ds = scratch;
            r.dx = 0;
        });
        returned = true;
        return 5;
    });
    // The program is ended from inside its open call, so neither the assignment after it nor the
    // return of 5 is reached, and exec gives 0.
    EXPECT_EQ(m.exec(p), 0);
    EXPECT_FALSE(returned);
    EXPECT_EQ(dos(m, 0x4D00).ah(), 2) << "ended by a critical error";
}

TEST(CriticalError, DosOwnHandlerPromptsOnTheScreen) {
    Machine m;
    m.dos().set_drive_ready('B', false);
    m.memory().write_string(FarPtr{scratch, 0}, "b:X");
    const Regs r = dos(m, 0x4E00, [](Regs& rr) {
        rr.ds = scratch;
        rr.dx = 0;
    });
    EXPECT_TRUE(r.cf);
    // The prompt names the drive with a capital letter although the file name was given as b:X.
    EXPECT_NE(m.video().screen_text().find("Not ready reading drive B"), std::string::npos);
    m.dos().set_drive_ready('B', true);
}

TEST(MemoryArena, AllocateResizeFree) {
    Machine m;
    // FFFFh paragraphs are more than the machine can have, so the call must fail. That is the
    // usual way to ask for the largest free block, which comes back in BX.
    Regs r = dos(m, 0x4800, [](Regs& rr) { rr.bx = 0xFFFF; });
    ASSERT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::not_enough_memory);
    const std::uint16_t largest = r.bx;
    EXPECT_GT(largest, 0x8000);
    r = dos(m, 0x4800, [](Regs& rr) { rr.bx = 0x100; });
    ASSERT_FALSE(r.cf);
    const std::uint16_t a = r.ax;
    r = dos(m, 0x4800, [](Regs& rr) { rr.bx = 0x100; });
    const std::uint16_t b = r.ax;
    // Every block has a one-paragraph header in front of it. The first takes 100h paragraphs from
    // a on, the header of the second sits at a + 100h, and its memory starts at a + 101h.
    EXPECT_EQ(b, a + 0x101);
    // Growing into a used neighbour fails with the size it could have.
    r = dos(m, 0x4A00, [a](Regs& rr) {
        rr.es = a;
        rr.bx = 0x200;
    });
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::not_enough_memory);
    // The second block follows directly, so the first can have no more than the 100h paragraphs it
    // already holds.
    EXPECT_EQ(r.bx, 0x100);
    r = dos(m, 0x4A00, [a](Regs& rr) {
        rr.es = a;
        rr.bx = 0x80;
    });
    EXPECT_FALSE(r.cf);
    r = dos(m, 0x4900, [b](Regs& rr) { rr.es = b; });
    EXPECT_FALSE(r.cf);
    // Both blocks and the header between them span 201h paragraphs, so 300h is reached only by
    // joining the hole left by shrinking, the freed second block and free memory behind it.
    r = dos(m, 0x4A00, [a](Regs& rr) {
        rr.es = a;
        rr.bx = 0x300;
    });
    EXPECT_FALSE(r.cf) << "a freed neighbour is joined";
    // No block starts at this segment. Free must refuse it and leave the arena as it is, or the
    // final comparison with largest would fail.
    r = dos(m, 0x4900, [](Regs& rr) { rr.es = 0x1234; });
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::invalid_block);
    r = dos(m, 0x4900, [a](Regs& rr) { rr.es = a; });
    EXPECT_FALSE(r.cf);
    r = dos(m, 0x4800, [](Regs& rr) { rr.bx = 0xFFFF; });
    // The same size as at the start shows that the freed pieces were joined again and no header
    // was left between them.
    EXPECT_EQ(r.bx, largest) << "everything back";
    const auto arena = m.dos().arena();
    ASSERT_FALSE(arena.empty());
    EXPECT_TRUE(arena.back().last);
}

TEST(Exec, PspEnvironmentTailAndDta) {
    Machine m;
    ProgramStart seen;
    FarPtr dta{};
    std::uint16_t current = 0;
    std::string env_first;
    const std::uint16_t parent = m.dos().current_psp();
    // The values are taken while the program runs, because the current PSP and DTA are its own
    // only until it ends. Its PSP itself is read after exec: the block is free by then, but
    // nothing has overwritten it.
    auto p = std::make_shared<Scripted>([&](Machine& mm, const ProgramStart& s) {
        seen = s;
        Regs r = dos(mm, 0x2F00);
        dta = FarPtr{r.es, r.bx};
        current = dos(mm, 0x5100).bx;
        env_first = mm.memory().read_string(FarPtr{mm.memory().read16(FarPtr{s.psp, 0x2C}), 0});
        return 7;
    });
    EXPECT_EQ(m.exec(p, " /X FILE"), 7);
    EXPECT_EQ(current, seen.psp);
    // The default DTA lies at 80h in the PSP, the same bytes that hold the command tail, so a
    // program must read its tail before a file search writes there.
    EXPECT_EQ(dta, (FarPtr{seen.psp, 0x80}));
    EXPECT_EQ(m.memory().read16(FarPtr{seen.psp, 0x2C}), seen.environment);
    EXPECT_EQ(m.memory().read16(FarPtr{seen.psp, 0x16}), parent);
    // The tail is eight characters with its leading blank. The count stands at 80h, the text fills
    // 81h to 88h, and the carriage return at 89h is not counted.
    EXPECT_EQ(m.memory().read8(FarPtr{seen.psp, 0x80}), 8);
    EXPECT_EQ(m.memory().read_string(FarPtr{seen.psp, 0x81}, 8), " /X FILE");
    EXPECT_EQ(m.memory().read8(FarPtr{seen.psp, 0x89}), 0x0D);
    EXPECT_EQ(env_first, "COMSPEC=C:\\COMMAND.COM");
    // The MCB below the PSP gives the block's size and owner.
    EXPECT_EQ(m.memory().read16(FarPtr{static_cast<std::uint16_t>(seen.psp - 1), 3}), seen.paragraphs);
    // After exit: parent PSP back, the blocks free, return code kept.
    EXPECT_EQ(m.dos().current_psp(), parent);
    // AH 0 means an ordinary end, and AL holds the 7 that main returned.
    EXPECT_EQ(dos(m, 0x4D00).ax, 0x0007);
    for (const auto& b : m.dos().arena()) EXPECT_NE(b.owner, seen.psp);
}

TEST(Exec, ExitFromDeepInsideAndChildPrograms) {
    Machine m;
    // Registered with a full path in capitals, yet started below by its bare name in small
    // letters.
    m.dos().register_program("C:\\TOOLS\\CHILD.EXE", [] {
        return std::make_shared<Scripted>([](Machine& mm, const ProgramStart&) {
            (void)dos(mm, 0x4C2A); // ends here
            ADD_FAILURE() << "4Ch returned";
            return 0;
        });
    });
    int child_code = -1;
    auto parent = std::make_shared<Scripted>([&child_code](Machine& mm, const ProgramStart&) {
        mm.memory().write_string(FarPtr{scratch, 0}, "child.exe");
        mm.memory().write8(FarPtr{scratch, 0x40}, 0);
        mm.memory().write8(FarPtr{scratch, 0x41}, 0x0D);
        // The parameter block starts at 20h: a word for the environment, then the far address of
        // the command tail. The tail at 40h is empty, a count of 0 and a carriage return.
        mm.memory().write16(FarPtr{scratch, 0x20}, 0);
        mm.memory().write_far(FarPtr{scratch, 0x22}, FarPtr{scratch, 0x40});
        Regs r = dos(mm, 0x4B00, [](Regs& rr) {
            rr.ds = scratch;
            rr.dx = 0;
            rr.es = scratch;
            rr.bx = 0x20;
        });
        // The parent's exit code tells which step went wrong: 99 means the child did not start, 98
        // that the unknown program did not give file_not_found.
        if (r.cf) return 99;
        child_code = dos(mm, 0x4D00).al();
        mm.memory().write_string(FarPtr{scratch, 0}, "nothing.exe");
        r = dos(mm, 0x4B00, [](Regs& rr) {
            rr.ds = scratch;
            rr.dx = 0;
            rr.es = scratch;
            rr.bx = 0x20;
        });
        return r.cf && r.ax == dos_error::file_not_found ? 0 : 98;
    });
    EXPECT_EQ(m.exec(parent), 0);
    EXPECT_EQ(child_code, 0x2A);
}

// The parameter block of function 4Bh may name the environment the child
// gets a copy of; 0 copies the parent's own.
TEST(Exec, ParameterBlockNamesTheEnvironment) {
    Machine m;
    std::vector<std::string> seen;
    m.dos().register_program("SHOWENV.EXE", [&seen] {
        return std::make_shared<Scripted>([&seen](Machine& mm, const ProgramStart& s) {
            seen.push_back(mm.memory().read_string(FarPtr{s.environment, 0}));
            return 0;
        });
    });
    auto parent = std::make_shared<Scripted>([](Machine& mm, const ProgramStart&) {
        Regs r = dos(mm, 0x4800, [](Regs& rr) { rr.bx = 2; });
        if (r.cf) return 99;
        const std::uint16_t env = r.ax;
        mm.memory().write_string(FarPtr{env, 0}, "ONLY=ME");
        // The text fills offsets 0 to 6 and its closing zero is at 7. This second zero ends the
        // list of strings.
        mm.memory().write8(FarPtr{env, 8}, 0);
        Memory& mem = mm.memory();
        mem.write_string(FarPtr{scratch, 0}, "SHOWENV.EXE");
        mem.write8(FarPtr{scratch, 0x40}, 0);
        mem.write8(FarPtr{scratch, 0x41}, 0x0D);
        mem.write_far(FarPtr{scratch, 0x22}, FarPtr{scratch, 0x40});
        // The first round hands over the block made here and the child sees ONLY=ME. The second
        // names none, so the child sees the parent's COMSPEC.
        for (const std::uint16_t named : {env, std::uint16_t{0}}) {
            mem.write16(FarPtr{scratch, 0x20}, named);
            r = dos(mm, 0x4B00, [](Regs& rr) {
                rr.ds = scratch;
                rr.dx = 0;
                rr.es = scratch;
                rr.bx = 0x20;
            });
            if (r.cf) return 98;
        }
        return 0;
    });
    EXPECT_EQ(m.exec(parent), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"ONLY=ME", "COMSPEC=C:\\COMMAND.COM"}));
}

TEST(Exec, Int27KeepsTheBlockAndTheObject) {
    Machine m;
    std::uint16_t psp = 0;
    auto p = std::make_shared<Scripted>([&psp](Machine& mm, const ProgramStart& s) {
        psp = s.psp;
        mm.set_handler(s.code(0), [](Machine&, Regs& r) { r.ax = 0x1234; });
        mm.set_vector(0x66, s.code(0));
        Regs r;
        r.dx = 0x0300; // bytes from the PSP on
        mm.interrupt(0x27, r);
        return 9;
    });
    std::weak_ptr<Program> alive = p;
    // The test gives up its own reference, so from here on only the machine can keep the object
    // alive.
    EXPECT_EQ(m.exec(std::move(p)), 0);
    EXPECT_FALSE(alive.expired());
    EXPECT_EQ(dos(m, 0x4D00).ah(), 3) << "ended by staying resident";
    // INT 27h counts bytes while the arena counts paragraphs: 300h bytes are 30h paragraphs, and
    // the block was cut down to that.
    EXPECT_EQ(m.memory().read16(FarPtr{static_cast<std::uint16_t>(psp - 1), 3}), 0x30);
    Regs r;
    m.interrupt(0x66, r);
    EXPECT_EQ(r.ax, 0x1234);
    // Freeing the resident block by its PSP also drops the program object and the handler it
    // installed. The vector for 66h still points there, so the next interrupt is recorded as a
    // fault and no callback runs.
    EXPECT_FALSE(dos(m, 0x4900, [psp](Regs& rr) { rr.es = psp; }).cf);
    EXPECT_TRUE(alive.expired());
    m.interrupt(0x66, r);
    EXPECT_EQ(m.faults().size(), 1u) << "the freed handler is gone";
}

// A program may point INT 22h-24h where it likes; DOS puts back the
// vectors saved in its PSP when it ends and when it stays resident.
TEST(Exec, TerminateCtrlCAndCriticalVectorsComeBackFromThePsp) {
    for (const bool resident : {false, true}) {
        SCOPED_TRACE(resident ? "staying resident" : "ending");
        Machine m;
        const FarPtr before[] = {m.vector(0x22), m.vector(0x23), m.vector(0x24)};
        std::uint16_t psp = 0;
        auto child = std::make_shared<Scripted>([&psp, resident](Machine& mm, const ProgramStart& s) {
            psp = s.psp;
            for (std::uint8_t n = 0x22; n <= 0x24; ++n) {
                // Each vector gets its own address inside the program's block, so one left behind
                // would point into memory the program no longer owns once it has ended.
                const FarPtr mine = s.code(n);
                mm.set_handler(mine, [](Machine&, Regs& r) { r.set_al(3); });
                (void)dos(mm, static_cast<std::uint16_t>(0x2500 | n), [mine](Regs& r) {
                    r.ds = mine.segment;
                    r.dx = mine.offset;
                });
            }
            (void)dos(mm, resident ? 0x3100 : 0x4C05, [](Regs& r) { r.dx = 0x20; });
            return 1;
        });
        // The main never reaches its return of 1: function 4Ch ends it with code 5, function 31h
        // keeps 20h paragraphs and ends it with code 0.
        EXPECT_EQ(m.exec(child), resident ? 0 : 5);
        EXPECT_EQ(m.vector(0x22), before[0]);
        EXPECT_EQ(m.vector(0x23), before[1]);
        EXPECT_EQ(m.vector(0x24), before[2]);
        EXPECT_EQ(m.resident(psp) != nullptr, resident);
        EXPECT_TRUE(m.faults().empty());
    }
}

TEST(Exec, NotEnoughMemory) {
    Machine m;
    std::uint16_t error = 0;
    auto p = std::make_shared<Scripted>([](Machine&, const ProgramStart&) { return 0; }, 0xF000);
    // The program is never started, so exec returns -1 and gives the reason through the pointer.
    EXPECT_EQ(m.exec(p, {}, &error), -1);
    EXPECT_EQ(error, dos_error::not_enough_memory);
}

TEST(ExtendedError, SaveAndRestore) {
    Machine m;
    m.memory().write_string(FarPtr{scratch, 0}, "C:\\NO-SUCH-DIR-HERE\\X");
    Regs r = dos(m, 0x3D00, [](Regs& rr) {
        rr.ds = scratch;
        rr.dx = 0;
    });
    ASSERT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::path_not_found);
    const Regs saved = dos(m, 0x5900, [](Regs& rr) { rr.bx = 0; });
    EXPECT_EQ(saved.ax, dos_error::path_not_found);
    (void)dos(m, 0x4900, [](Regs& rr) { rr.es = 0x1234; }); // another error
    // The failed free has replaced the first error. Without this step the restore below would
    // prove nothing, as the old values would still be in place.
    EXPECT_EQ(dos(m, 0x5900).ax, dos_error::invalid_block);
    // Function 5D0Ah takes eleven words in this order: AX, BX, CX, DX, SI, DI, DS, ES and three
    // zeros, so the block is 22 bytes long.
    const std::uint16_t block[] = {saved.ax, saved.bx, saved.cx, saved.dx, saved.si, saved.di,
                                   saved.ds, saved.es, 0,        0,        0};
    for (std::uint16_t i = 0; i < 11; ++i)
        m.memory().write16(FarPtr{scratch, static_cast<std::uint16_t>(0x100 + i * 2)}, block[i]);
    (void)dos(m, 0x5D0A, [](Regs& rr) {
        rr.ds = scratch;
        rr.dx = 0x100;
    });
    const Regs back = dos(m, 0x5900);
    EXPECT_EQ(back.ax, saved.ax);
    EXPECT_EQ(back.bx, saved.bx);
    EXPECT_EQ(back.cx, saved.cx);
}

TEST(DosMisc, VectorsDtaPspAndBreakState) {
    Machine m;
    (void)dos(m, 0x2577, [](Regs& r) {
        r.ds = 0x1111;
        r.dx = 0x2222;
    });
    Regs r = dos(m, 0x3577);
    EXPECT_EQ((FarPtr{r.es, r.bx}), (FarPtr{0x1111, 0x2222}));
    (void)dos(m, 0x1A00, [](Regs& rr) {
        rr.ds = scratch;
        rr.dx = 0x80;
    });
    r = dos(m, 0x2F00);
    EXPECT_EQ((FarPtr{r.es, r.bx}), (FarPtr{scratch, 0x80}));
    // Function 50h accepts a segment that is no PSP at all, such as the 4321h used here, so the
    // real one is kept and put back afterwards.
    const std::uint16_t psp = dos(m, 0x5100).bx;
    (void)dos(m, 0x5000, [](Regs& rr) { rr.bx = 0x4321; });
    EXPECT_EQ(dos(m, 0x5100).bx, 0x4321);
    EXPECT_EQ(dos(m, 0x6200).bx, 0x4321);
    (void)dos(m, 0x5000, [psp](Regs& rr) { rr.bx = psp; });
    (void)dos(m, 0x3301, [](Regs& rr) { rr.dx = 1; });
    EXPECT_EQ(dos(m, 0x3300).dl(), 1);
    (void)dos(m, 0x3301, [](Regs& rr) { rr.dx = 0; });
    EXPECT_EQ(dos(m, 0x3300).dl(), 0);
    // Every call above has returned, so the flag must be back at 0; a call that left it raised
    // would show here.
    EXPECT_EQ(m.dos().indos(), 0);
}

} // namespace
} // namespace kiv::pc
