// A session that ends while a client's request is still being served: the
// terminal hangs up (SIGHUP) or the session is told to end (SIGTERM) while
// a pop-up that kivcall started is open. The session must exit all the same,
// and the client must get the session's "ending" answer instead of waiting
// for one that the stopped machine will never give.
#include "session_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

namespace kiv::test {
namespace {

struct Ending {
    const char* signal;
    const char* status_line;
};
void PrintTo(const Ending& e, std::ostream* os) {
    *os << "SIG" << e.signal;
}

class SessionEndingTest : public SessionTest, public ::testing::WithParamInterface<Ending> {
protected:
    // Polls for a file the background client writes once it has ended.
    bool wait_for_file(const std::string& name) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!read_file(name).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_P(SessionEndingTest, ARequestInProgressIsAnsweredAndTheSessionExits) {
    start();
    learn_session();
    load_probe();
    // The client runs outside the session's terminal, so that the hang-up
    // does not end it too: it reports what the session answered.
    const std::string d = dir_.path().string();
    ASSERT_EQ(run_command("(KIV_SESSION=" + kiv::test::quoted(socket_) + " " + bin + "/kivcall 1 prin 2>" + d +
                          "/client-err; echo $? >" + d + "/client-status) </dev/null >/dev/null 2>&1 &")
                  .status,
              0);
    ASSERT_TRUE(tmux_.wait_for("Entry: prin")) << tmux_.screen();

    ASSERT_EQ(run_command(std::string("kill -") + GetParam().signal + " " + pid_).status, 0);
    const bool ended = tmux_.wait_for(GetParam().status_line);
    if (!ended) (void)run_command("kill -KILL " + pid_); // leave no session behind
    ASSERT_TRUE(ended) << "the session did not exit\n" << tmux_.screen();

    ASSERT_TRUE(wait_for_file("client-status")) << "the client still waits for its answer";
    EXPECT_EQ(read_file("client-status"), "5\n");
    EXPECT_NE(read_file("client-err").find("the session ended before the help answered"), std::string::npos)
        << read_file("client-err");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(socket_).parent_path()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndingTest,
                         ::testing::Values(Ending{"HUP", "session-status=129"}, Ending{"TERM", "session-status=143"}),
                         [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.signal); });

} // namespace
} // namespace kiv::test
