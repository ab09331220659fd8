// Installation and removal: a DOS without the critical-error sequence is
// refused with nothing hooked; unloading is refused while a later program
// is hooked in front, and otherwise puts every vector back and frees both
// memory blocks.
#include "scenario.hpp"

#include "pc/dos.hpp"
#include "pc/layout.hpp"

#include <array>

namespace kiv::test {
namespace {

constexpr std::array<std::uint8_t, 7> watched{0x08, 0x09, 0x13, 0x16, 0x21, 0x23, 0x28};

std::array<pc::FarPtr, 7> vectors_of(pc::Machine& m) {
    std::array<pc::FarPtr, 7> v{};
    for (std::size_t i = 0; i < watched.size(); ++i) v[i] = m.vector(watched[i]);
    return v;
}

class Lifecycle : public Scenario {
protected:
    // Boots on a fresh machine, remembering the vectors as they were before.
    void boot_watching(pc::MachineConfig mc = {}) {
        pc::Machine probe(mc);
        vectors_before_ = vectors_of(probe);
        boot(as_built_kivtop(), mc);
    }
    [[nodiscard]] bool block_owned_by(std::uint16_t psp) const {
        for (const auto& b : machine_->dos().arena()) {
            if (b.owner == psp) return true;
        }
        return false;
    }
    std::array<pc::FarPtr, 7> vectors_before_{};
};

TEST_F(Lifecycle, InstallationFailsWithNothingHookedOnAnUnknownDos) {
    pc::MachineConfig mc;
    mc.critical_error_pattern = false;
    boot_watching(mc);
    EXPECT_EQ(tsr().install_result, 2);
    EXPECT_EQ(vectors_of(m()), vectors_before_);
    EXPECT_TRUE(m().resident_psps().empty());
}

TEST_F(Lifecycle, InstallationHooksEveryVectorAndStaysResident) {
    boot_watching();
    const auto& k = tsr().kernel();
    for (const int n : {0x08, 0x09, 0x13, 0x16, 0x21, 0x28}) {
        const auto v = static_cast<std::uint8_t>(n);
        EXPECT_EQ(m().vector(v), k.hook_address(v)) << n;
    }
    EXPECT_EQ(m().resident_psps(), (std::vector<std::uint16_t>{tsr().start().psp}));
    EXPECT_EQ(k.record().prev_int21, vectors_before_[4]);
    EXPECT_EQ(k.record().critical_flag, (pc::FarPtr{pc::dos_segment, pc::dosseg::critical_error}));
    EXPECT_EQ(k.record().internal_stack_top, pc::dosseg::stack_top);
}

TEST_F(Lifecycle, UnloadPutsEveryVectorBackAndFreesBothBlocks) {
    boot_watching();
    const std::uint16_t psp = tsr().start().psp;
    const std::uint16_t env = tsr().start().environment;
    tsr().set_action([](TestResident& t, std::uint16_t) { t.unload_result = t.kernel().unload_resident(); });
    press_at(3, pc::alt('/'));
    press_at(6, pc::alt('/')); // nothing answers any more: reaches the BIOS
    run_key_reader(9);
    ASSERT_EQ(tsr().popups.size(), 1u);
    EXPECT_EQ(tsr().unload_result, 0);
    auto now = vectors_of(m());
    now[5] = vectors_before_[5]; // INT 23h is the shell's business
    EXPECT_EQ(now, vectors_before_);
    EXPECT_FALSE(block_owned_by(psp));
    for (const auto& b : m().dos().arena()) {
        if (static_cast<std::uint16_t>(b.segment + 1) == env) {
            EXPECT_EQ(b.owner, 0) << "environment freed";
        }
    }
    EXPECT_TRUE(m().resident_psps().empty());
}

TEST_F(Lifecycle, APopupThatRemovedItsProgramStillWaitsForAKey) {
    // As "removed" with " Press any key." does: the pop-up goes on after the
    // blocks are freed, with timer ticks and a key through its own handlers.
    boot_watching();
    const pc::FarPtr keyboard_hook = tsr().kernel().hook_address(0x09);
    tsr().set_action([](TestResident& t, std::uint16_t) {
        t.unload_result = t.kernel().unload_resident();
        t.popup_keys.push_back(t.screen().get_key());
    });
    press_at(3, pc::alt('/'));
    press_at(9, pc::key(pc::scan::space));
    run_key_reader(14);
    EXPECT_EQ(tsr().unload_result, 0);
    EXPECT_EQ(tsr().popup_keys, (std::vector<std::uint8_t>{' '}));
    EXPECT_TRUE(m().faults().empty()) << m().faults().front();
    EXPECT_TRUE(m().resident_psps().empty());
    EXPECT_FALSE(m().has_handler(keyboard_hook)) << "gone once the pop-up has returned";
}

TEST_F(Lifecycle, UnloadOutsideAPopupIsRefused) {
    boot_watching();
    const auto hooked = vectors_of(m());
    EXPECT_EQ(tsr().kernel().unload_resident(), 1);
    EXPECT_EQ(vectors_of(m()), hooked);
    EXPECT_EQ(m().resident_psps().size(), 1u);
}

TEST_F(Lifecycle, UnloadIsRefusedWhenALaterProgramHookedInFrontAndEverythingKeepsWorking) {
    boot_watching();
    tsr().set_action([](TestResident& t, std::uint16_t) {
        if (t.popups.size() == 1) t.unload_result = t.kernel().unload_resident();
    });
    press_at(3, pc::alt('/'));
    press_at(6, pc::alt('/'));
    int app_dos_calls = 0;
    std::uint16_t version = 0;
    run_app(
        [&](pc::Machine& mm, const pc::ProgramStart& s) {
            // A later program's INT 21h hook, chaining to what it found.
            chain_vector(mm, 0x21, s.code(0), [&](pc::Machine&, pc::Regs&) { ++app_dos_calls; });
            for (;;) {
                mm.idle();
                pc::Regs v;
                v.ax = 0x3000;
                version = int21(mm, v).ax;
            }
            return 0;
        },
        10);
    EXPECT_EQ(tsr().unload_result, 1);
    EXPECT_EQ(tsr().popups.size(), 2u) << "the hot key still works";
    EXPECT_EQ(m().vector(0x08), tsr().kernel().hook_address(0x08));
    EXPECT_EQ(m().vector(0x09), tsr().kernel().hook_address(0x09));
    EXPECT_GT(app_dos_calls, 0);
    EXPECT_EQ(version & 0xFF, 3) << "DOS still answers through both hooks";
    EXPECT_EQ(m().resident_psps(), (std::vector<std::uint16_t>{tsr().start().psp}));
}

} // namespace
} // namespace kiv::test
