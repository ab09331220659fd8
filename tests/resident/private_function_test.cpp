// The private keyboard function, the kernel's side: identification, service
// requests run as a pop-up with reason 4 inside the caller's INT 16h call,
// and the refusal of a request that arrives while a pop-up runs.
#include "scenario.hpp"

namespace kiv::test {
namespace {

// Boots a simulated PC with the test resident loaded, calls INT 16h from a foreground program and
// compares the registers before and after. marked() fills the registers with distinct values so
// that a lost or swapped one shows, call() carries them through a run_app program, and the records
// in tsr().popups tell whether the pop-up routine ran. Each test calls boot() first, because the
// machine and the resident exist only after it.
class PrivateFunction : public Scenario {
protected:
    // Calls INT 16h from an application with every register set.
    pc::Regs call(pc::Regs r) {
        // If the tick limit halts the machine before INT 16h returns, run_app swallows the halt
        // and this keeps its initial registers.
        pc::Regs out;
        run_app(
            [&](pc::Machine& mm, const pc::ProgramStart&) {
                out = int16(mm, r);
                return 0;
            },
            50);
        return out;
    }
    static pc::Regs marked(std::uint16_t cx) {
        pc::Regs r;
        r.ax = service_code;
        r.cx = cx;
        r.bx = 0x1234;
        r.dx = 0x5678;
        r.si = 0x9ABC;
        r.di = 0xDEF0;
        r.bp = 0x1357;
        r.ds = 0x2468;
        r.es = 0x3579;
        return r;
    }
    static void expect_unchanged_but_ax_cx(const pc::Regs& in, const pc::Regs& out) {
        EXPECT_EQ(out.bx, in.bx);
        EXPECT_EQ(out.dx, in.dx);
        EXPECT_EQ(out.si, in.si);
        EXPECT_EQ(out.di, in.di);
        EXPECT_EQ(out.bp, in.bp);
        EXPECT_EQ(out.ds, in.ds);
        EXPECT_EQ(out.es, in.es);
    }
};

TEST_F(PrivateFunction, IdentificationChangesOnlyAxAndCx) {
    boot();
    const pc::Regs in = marked(0);
    const pc::Regs out = call(in);
    // AL holds 'K' (4Bh) and AH 'I' (49h), so the word is 494Bh.
    EXPECT_EQ(out.ax, 'K' | ('I' << 8));
    EXPECT_EQ(out.cx, 0x8100);
    expect_unchanged_but_ax_cx(in, out);
    EXPECT_TRUE(tsr().popups.empty());
}

TEST_F(PrivateFunction, ASecondCopyFindsTheFirst) {
    boot();
    auto second = std::make_shared<TestResident>();
    // main() returns 1 for a failed installation too, hence the further check that install_result
    // was never assigned.
    EXPECT_EQ(m().exec(second), 1);
    EXPECT_EQ(second->install_result, 0xFFFF) << "it did not even try to install";
    EXPECT_EQ(m().resident_psps().size(), 1u);
}

TEST_F(PrivateFunction, ServiceRequestRunsThePopupWithReasonFourAndAnswersInAx) {
    boot();
    const pc::Regs in = marked(7);
    const pc::Regs out = call(in);
    // Request 7 falls into the default branch of serve_request, whose FFFFh comes back in AX.
    EXPECT_EQ(out.ax, 0xFFFF) << "an unknown request";
    EXPECT_EQ(out.cx, in.cx);
    expect_unchanged_but_ax_cx(in, out);
    ASSERT_EQ(tsr().popups.size(), 1u);
    const auto& p = tsr().popups[0];
    EXPECT_EQ(p.reason, reason_service);
    EXPECT_EQ(p.request, 7);
    // The caller's DS:BX, here 2468:1234, reaches the pop-up as its data pointer.
    EXPECT_EQ(p.request_data, (pc::FarPtr{in.ds, in.bx}));
    EXPECT_EQ(p.psp, tsr().start().psp);
    // The record was taken on entry, so the bit is set here, while the kernel's own flags must be
    // clear again after the call.
    EXPECT_NE(p.flags & kernel_flags::REQ_SERVICE, 0);
    EXPECT_EQ(tsr().kernel().record().kernel_flags & (kernel_flags::REQ_SERVICE | kernel_flags::ACTIVE), 0);
}

TEST_F(PrivateFunction, KnownRequestAnswersZero) {
    boot();
    const pc::Regs out = call(marked(3));
    EXPECT_EQ(out.ax, 0);
}

TEST_F(PrivateFunction, RemoveRequestUnloads) {
    boot();
    // Request 5 unloads the kernel from inside the pop-up that this very call started.
    const pc::Regs out = call(marked(5));
    EXPECT_EQ(out.ax, 0);
    EXPECT_TRUE(m().resident_psps().empty());
    const pc::Regs again = call(marked(0));
    EXPECT_NE(again.ax, 'K' | ('I' << 8)) << "nothing answers any more";
}

TEST_F(PrivateFunction, ARequestDuringAPopupIsRefusedAsBusy) {
    boot();
    pc::Regs during_request, during_ident;
    // Runs while the window is open, so both calls arrive inside an active pop-up.
    tsr().set_action([&](TestResident& t, std::uint16_t) {
        during_request = int16(t.machine(), marked(2));
        during_ident = int16(t.machine(), marked(0));
    });
    press_at(3, pc::alt('/'));
    run_key_reader(8);
    ASSERT_EQ(tsr().popups.size(), 1u) << "no nested pop-up";
    EXPECT_EQ(during_request.ax, service_busy);
    EXPECT_EQ(during_request.cx, 2);
    EXPECT_EQ(during_ident.ax, 'K' | ('I' << 8)) << "identification still answers";
}

TEST_F(PrivateFunction, AnIdentificationOnlyKernelAnswersEveryCxAndKeepsToItsOwnCode) {
    // The capture program's form of the kernel, beside the help program's.
    boot();
    KernelVariant capture = full_kernel();
    capture.service_requests = false;
    capture.quick_return = false;
    capture.injection = false;
    capture.ident_cx = 0x0300;
    // The different code keeps the first kernel from answering this copy's identification, so
    // main() goes on to install.
    auto second = std::make_shared<TestResident>(as_built_kivtop(), capture, 0x3149);
    (void)m().exec(second);
    // A successful installation never returns to main(), which leaves the initial FFFFh in place.
    EXPECT_EQ(second->install_result, 0xFFFF) << "installed: the call did not return";
    ASSERT_EQ(m().resident_psps().size(), 2u);

    // CX 1 would be a service request to the full kernel; this variant answers it as
    // identification.
    pc::Regs in = marked(1);
    in.ax = 0x3149;
    const pc::Regs out = call(in);
    EXPECT_EQ(out.ax, 'K' | ('I' << 8));
    EXPECT_EQ(out.cx, 0x0300);
    EXPECT_TRUE(second->popups.empty());
    const pc::Regs top = call(marked(0));
    EXPECT_EQ(top.cx, 0x8100) << "the first program answers its own code";
    EXPECT_TRUE(tsr().popups.empty());
}

} // namespace
} // namespace kiv::test
