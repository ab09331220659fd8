// Output that the system's libvterm mishandles, written by a program in a
// session: the session keeps answering, keys and hot key included.
#include "session_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiv::test {
namespace {

TEST_F(SessionTest, HostileControlSequencesLeaveTheSessionAnswering) {
    start();
    load_probe();
    std::string ones;
    for (int i = 0; i < 20; ++i) ones += i ? ";1" : "1";
    // Twenty parameters, then more than libvterm's array in an SGR and a
    // mode list, then a device control query.
    run("printf '\\033[" + ones + "H\\033[" + ones + ";" + ones + "m\\033[?" + ones +
            "h\\033P$qm\\033\\\\\\033[0m'; echo survived-$((6*7))",
        "survived-42");
    clear_screen();
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << tmux_.screen();
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_gone("Probe pop-up")) << tmux_.screen();
    run("echo still-typing", "still-typing");
}

} // namespace
} // namespace kiv::test
