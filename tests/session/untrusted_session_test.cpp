// A KIV_SESSION that names what is not the user's own private session: a
// stale name whose directory another user made again, a directory others
// can enter, a socket of another user, a server running as another user,
// or the user's own server giving an answer that does not fit the request.
// The server there answers every request with 40 000 bytes of escape
// sequences; every client must refuse before it takes any of them, print
// none of it, write no file from it, and end on its own.
#include "session_fixture.hpp"

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view hostile = "\x1b]0;taken-over\x07\x1b[2J\x1b[?1049h";

// Listens on `socket` as `uid` (the credentials a client sees are the
// listener's) and answers everything with a long hostile answer.
pid_t hostile_server(const fs::path& socket, uid_t uid, gid_t gid) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(fd);
        return pid;
    }
    if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0 || ::listen(fd, 16) != 0) ::_exit(1);
    std::vector<std::uint8_t> answer = {'K', 'I', 'V', 'A', 0, 0, 0x48, 0x31, 0, 0x81, 0x40, 0x9C}; // 40 000 bytes
    while (answer.size() < 12 + 40000) answer.insert(answer.end(), hostile.begin(), hostile.end());
    answer.resize(12 + 40000);
    for (;;) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        std::uint8_t in[64];
        (void)!::recv(c, in, sizeof in, MSG_DONTWAIT);
        (void)!::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(c);
    }
}

struct Place {
    const char* what;
    bool directory_theirs;
    mode_t directory_mode;
    bool socket_theirs;
    bool server_theirs;
};

class UntrustedSessionTest : public ::testing::TestWithParam<Place> {};

TEST_P(UntrustedSessionTest, EveryClientRefusesAndPrintsNothingItSent) {
    if (!other_user()) GTEST_SKIP() << "needs root to make a second user";
    const passwd* peer = ::getpwnam("kivpeer");
    ASSERT_NE(peer, nullptr);
    const Place& p = GetParam();
    TempDir work("kiv-untrusted");
    const fs::path dir = work.path() / "kivpc-stale";
    fs::create_directory(dir);
    const fs::path socket = dir / "socket";
    const uid_t me = ::getuid();
    const pid_t server =
        hostile_server(socket, p.server_theirs ? peer->pw_uid : me, p.server_theirs ? peer->pw_gid : ::getgid());
    ASSERT_GT(server, 0);
    ASSERT_EQ(::chown(socket.c_str(), p.socket_theirs ? peer->pw_uid : me, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown(dir.c_str(), p.directory_theirs ? peer->pw_uid : me, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(dir.c_str(), p.directory_mode), 0);

    const std::string env =
        "cd " + quoted(work.path().string()) + " && KIV_SESSION=" + quoted(socket.string()) + " timeout 10 ";
    const char* clients[] = {"kivuse manual", "kivcall 3 snapshot", "kivcall 1 printf", "kivcall 5", "kivtop"};
    for (const char* client : clients) {
        const auto r = run_command(env + bin + "/" + client);
        EXPECT_NE(r.status, 0) << client;
        EXPECT_NE(r.status, 124) << client << " waited for an answer";
        EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos) << client << " printed what the server sent";
        EXPECT_EQ((r.out + r.err).find("taken-over"), std::string::npos) << client;
    }
    EXPECT_FALSE(fs::exists(work.path() / "snapshot")) << "no file written from the answer";
    const auto said = run_command(env + bin + "/kivcall 3 snapshot");
    EXPECT_NE(said.err.find("does not name a private session of yours"), std::string::npos) << said.err;
    EXPECT_EQ(said.status, 4);
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(Places, UntrustedSessionTest,
                         ::testing::Values(Place{"AnotherUsersDirectory", true, 0700, true, true},
                                           Place{"ADirectoryOthersCanEnter", false, 0755, false, false},
                                           Place{"AnotherUsersSocket", false, 0700, true, false},
                                           Place{"AServerOfAnotherUser", false, 0700, false, true},
                                           // All the user's own, but the answer does not fit the request.
                                           Place{"AnAnswerThatDoesNotFit", false, 0700, false, false}),
                         [](const ::testing::TestParamInfo<Place>& i) { return std::string(i.param.what); });

TEST(NoSessionTest, WithoutKivSessionTheClientsSaySoInPlainWords) {
    const auto call = run_command("unset KIV_SESSION; " + bin + "/kivcall 3");
    EXPECT_EQ(call.status, 4);
    EXPECT_NE(call.err.find("kivcall: not in a session"), std::string::npos) << call.err;
    const auto use = run_command("unset KIV_SESSION; " + bin + "/kivuse manual");
    EXPECT_EQ(use.out, "KIV not loaded or wrong version\n");
}

} // namespace
} // namespace kiv::test
