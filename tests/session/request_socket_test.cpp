// The request socket: its messages, and the server over a real Unix socket
// with real threads. A damaged, truncated, oversized or stalled request
// gets an error answer (or none) and never keeps other clients waiting;
// a peer of another user is refused; the directory is 0700 and goes away.
#include "client/request_protocol.hpp"
#include "client/resident_call.hpp"
#include "raw_socket.hpp"
#include "session/request_server.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace kiv::session {
namespace {

// Messages are first encoded and parsed in memory, where marks, kinds and lengths can be set byte
// by byte; then servers are started and reached over their socket path. Sound requests go through
// session_request, broken or stalled ones through raw descriptors whose status byte is read back.
// The fixture's handler answers with ax plus one and counts its calls, so a test can tell an
// answer the handler made from an error given before it ran. Tests that need another deadline,
// place or handler start servers of their own.
TEST(RequestProtocolTest, RequestsAndAnswersRoundTrip) {
    Request r;
    r.ax = 0x3148;
    r.cx = 2;
    r.data = {'M', 'A', 'N', '.', 'K', 'I', 'V', 0};
    const auto bytes = encode_request(r);
    ASSERT_EQ(bytes.size(), header_size + r.data.size());
    AnswerStatus status;
    // The span has a fixed length and checks nothing itself; the size assertion above must come
    // first, or a short encoding would be read past its end.
    const auto h = parse_request_header(std::span<const std::uint8_t, header_size>(bytes.data(), header_size), status);
    ASSERT_TRUE(h);
    EXPECT_EQ(status, AnswerStatus::done);
    EXPECT_EQ(h->ax, 0x3148);
    EXPECT_EQ(h->cx, 2);
    EXPECT_EQ(h->length, r.data.size());
}

TEST(RequestProtocolTest, HeadersOutOfBoundsAreRefused) {
    struct Case {
        std::vector<std::uint8_t> header;
        bool parsed;
        AnswerStatus status;
        const char* what;
    };
    // The last two bytes are the data length, low byte first: 0x00, 0x04 is 0x0400 = 1024 and
    // 0x30, 0x11 is 0x1130 = 4400. The bound depends on the kind in the fifth byte, so kind 2
    // passes with 4400 where kind 1 is too large at 1025. A header can be refused and still be
    // returned; only a wrong mark gives none.
    const Case cases[] = {
        {{'K', 'I', 'V', 'Q', 1, 0, 0, 0, 0, 0, 0x00, 0x04}, true, AnswerStatus::done, "1024 bytes of data"},
        {{'K', 'I', 'V', 'Q', 1, 0, 0, 0, 0, 0, 0x01, 0x04}, true, AnswerStatus::too_large, "1025 bytes"},
        {{'K', 'I', 'V', 'Q', 1, 0, 0, 0, 0, 0, 0x10, 0x27}, true, AnswerStatus::too_large, "10 000 bytes"},
        {{'K', 'I', 'V', 'Q', 2, 0, 0, 0, 0, 0, 0x30, 0x11}, true, AnswerStatus::done, "a load of 4400 bytes"},
        {{'K', 'I', 'V', 'Q', 9, 0, 0, 0, 0, 0, 0, 0}, true, AnswerStatus::malformed, "an unknown kind"},
        {{'X', 'I', 'V', 'Q', 1, 0, 0, 0, 0, 0, 0, 0}, false, AnswerStatus::malformed, "not our mark"},
    };
    for (const auto& c : cases) {
        // Starts as a value no case expects, so a parse that leaves the status unset fails the
        // comparison.
        AnswerStatus status = AnswerStatus::busy;
        const auto h =
            parse_request_header(std::span<const std::uint8_t, header_size>(c.header.data(), header_size), status);
        EXPECT_EQ(h.has_value(), c.parsed) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
}

TEST(RequestProtocolTest, LoadRequests) {
    const LoadRequest l{"kivtop", "/usr/bin/kivtop", " /x"};
    const auto data = encode_load(l);
    const auto back = parse_load(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "kivtop");
    EXPECT_EQ(back->executable, "/usr/bin/kivtop");
    EXPECT_EQ(back->tail, " /x");
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {'a', 0, 'b', 0},         // no tail
        {'a', 0, 'b', 0, 'c'},    // tail not ended
        {0, 'b', 0, 0},           // no name
        {'a', 0, 'b', 0, 0, 'x'}, // bytes after the tail
    };
    for (const auto& b : bad) EXPECT_FALSE(parse_load(b)) << b.size();
    // Name "a", executable "b", then 127 characters and the ending zero: well formed but for a
    // tail one character over the limit.
    std::vector<std::uint8_t> long_tail = {'a', 0, 'b', 0};
    long_tail.insert(long_tail.end(), 127, 'x');
    long_tail.push_back(0);
    EXPECT_FALSE(parse_load(long_tail)) << "a command tail holds 126 characters";
}

class RequestServerTest : public ::testing::Test {
protected:
    RequestServerTest()
        : server_(
              [this](const Request& r) {
                  ++calls_;
                  Answer a;
                  // The sum is an int and is cut back to 16 bits, so 0xFFFF would be answered with
                  // 0.
                  a.ax = static_cast<std::uint16_t>(r.ax + 1);
                  a.cx = r.cx;
                  a.data = r.data;
                  return a;
              },
              std::chrono::milliseconds(300)) {}
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.start(error, ::testing::TempDir())) << error;
    }
    Answer call(std::uint16_t ax, std::vector<std::uint8_t> data = {}) {
        Request r;
        r.ax = ax;
        r.data = std::move(data);
        Answer a;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns an Answer. After a failed call the caller goes on with whatever the answer then
        // holds.
        EXPECT_EQ(session_request(r, a, server_.socket_path().string()), CallStatus::answered);
        return a;
    }

    // Declared before server_, so it is built before the server and destroyed after it; the
    // handler holds this and counts here. Atomic because the handler runs on the server's side
    // while the test reads the count.
    std::atomic<int> calls_{0};
    RequestServer server_;
};

TEST_F(RequestServerTest, AnswersASoundRequest) {
    const Answer a = call(0x3148, {1, 2, 3});
    EXPECT_EQ(a.ax, 0x3149);
    EXPECT_EQ(a.data, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(RequestServerTest, TheDirectoryIsPrivateAndGoesAway) {
    struct stat st {};
    ASSERT_EQ(::stat(server_.directory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A copy, taken while the server runs, so the check after stop() does not depend on what
    // directory() gives by then.
    const auto dir = server_.directory();
    server_.stop();
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(RequestServerTest, DamagedRequestsGetAnErrorAndChangeNothing) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int status;
        const char* what;
    };
    // The length bytes 0x10, 0x27 say 0x2710 = 10000, and the resize adds exactly that many bytes
    // after the header. The request is complete, so its size is the only ground for refusing it.
    std::vector<std::uint8_t> oversized = {'K', 'I', 'V', 'Q', 1, 0, 0x48, 0x31, 1, 0, 0x10, 0x27};
    oversized.resize(header_size + 10000, 'x');
    const Case cases[] = {
        {{'K', 'I', 'V', 'Q', 1, 0, 0x48, 0x31, 0, 0, 100, 0, 'a', 'b'}, 1, "truncated: 2 bytes of 100, then the end"},
        {{'K', 'I', 'V'}, 1, "a truncated header"},
        {{'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D', '!'}, 1, "not a request"},
        {oversized, 2, "a request of 10 000 bytes"},
    };
    for (const auto& c : cases) {
        const int fd = kiv::test::connect_to(server_.socket_path().string());
        ASSERT_GE(fd, 0);
        // Without MSG_NOSIGNAL a connection already closed by the server would raise SIGPIPE and
        // end the whole test program. Shutting down the sending side afterwards lets the server
        // see the end of a cut request at once, while the answer can still be read.
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(kiv::test::answer_status(fd), c.status) << c.what;
        ::close(fd);
    }
    // Checked before the next call, which reaches the handler and raises the count to one.
    EXPECT_EQ(calls_, 0) << "nothing reached the machine";
    EXPECT_EQ(call(7).ax, 8) << "and the server still works";
}

TEST_F(RequestServerTest, AStalledClientKeepsNobodyWaiting) {
    const int stalled = kiv::test::connect_to(server_.socket_path().string());
    ASSERT_GE(stalled, 0);
    // Five bytes of a header, and the sending side stays open: the server sees no end of input, so
    // this connection can only be ended by the 300 ms deadline.
    const std::uint8_t half[] = {'K', 'I', 'V', 'Q', 1};
    ASSERT_EQ(::send(stalled, half, sizeof half, MSG_NOSIGNAL), 5);
    EXPECT_EQ(call(1).ax, 2) << "served while the other connection stalls";
    EXPECT_EQ(kiv::test::answer_status(stalled), 1) << "the stalled one gets its answer at the deadline";
    ::close(stalled);
}

TEST(RequestServerCrowdTest, ManyStalledClientsCostTheOthersNothing) {
    // A deadline longer than the test: only the server's own limits can help.
    RequestServer server(
        [](const Request& r) {
            Answer a;
            a.ax = r.ax;
            return a;
        },
        std::chrono::minutes(10));
    std::string error;
    ASSERT_TRUE(server.start(error, ::testing::TempDir())) << error;
    std::vector<int> stalled;
    // These connections send nothing and stay open until the end of the test, so none of them
    // frees its place by itself.
    for (int i = 0; i < 200; ++i) {
        const int fd = kiv::test::connect_to(server.socket_path().string());
        ASSERT_GE(fd, 0) << i;
        stalled.push_back(fd);
    }
    Request r;
    r.ax = 0x3148;
    Answer a;
    EXPECT_EQ(session_request(r, a, server.socket_path().string()), CallStatus::answered);
    EXPECT_EQ(a.ax, 0x3148) << "answered although 200 connections stall";
    // The first one connected is read. If the server had kept it, this read would block for up to
    // the ten-minute deadline.
    EXPECT_EQ(kiv::test::answer_status(stalled.front()), 1) << "the oldest stalled connection made room";
    for (int fd : stalled) ::close(fd);
}

TEST(RequestServerPlaceTest, AParentTooLongForASocketFallsBackToTmp) {
    // Built before TMPDIR is changed, since TempDir() may itself follow that variable. A Unix
    // socket path holds about a hundred characters, 108 bytes on Linux, so the 100 letters leave
    // no room for the names below them.
    const std::string long_dir = ::testing::TempDir() + "/" + std::string(100, 'd');
    std::filesystem::create_directories(long_dir);
    const char* old_tmpdir = std::getenv("TMPDIR");
    const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
    // The values are copied because setenv may invalidate what getenv returned. The old pointers
    // are later only tested for null, which tells an unset variable from an empty one.
    const std::string saved_tmpdir = old_tmpdir ? old_tmpdir : "", saved_runtime = old_runtime ? old_runtime : "";
    ::setenv("TMPDIR", long_dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", long_dir.c_str(), 1);
    RequestServer fallback([](const Request&) { return Answer{}; });
    std::string error;
    // The checks up to the end are EXPECTs, so a failure still reaches the lines that restore the
    // environment and remove the directory.
    EXPECT_TRUE(fallback.start(error)) << error;
    EXPECT_EQ(fallback.directory().parent_path(), "/tmp");
    fallback.stop();

    RequestServer given([](const Request&) { return Answer{}; });
    EXPECT_FALSE(given.start(error, long_dir)) << "a parent named outright is the only one tried";
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    // The environment belongs to the whole process; left changed, it would send later tests to a
    // directory that is about to be removed.
    if (old_tmpdir) ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else ::unsetenv("TMPDIR");
    if (old_runtime) ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(long_dir);
}

TEST_F(RequestServerTest, PeersOfAnotherUserAreRefused) {
    // The server is told to expect a different user, which makes this process the stranger without
    // needing a second account.
    server_.set_user(::getuid() + 1);
    Request r;
    Answer a;
    // The call fails, yet the answer's status is filled in, so a caller can tell a refusal from
    // other failures.
    EXPECT_EQ(session_request(r, a, server_.socket_path().string()), CallStatus::failed);
    EXPECT_EQ(a.status, AnswerStatus::refused);
    EXPECT_EQ(calls_, 0);
}

TEST(ResidentCallTest, WithNoSessionNothingAnswers) {
    ::unsetenv("KIV_SESSION");
    Answer a;
    EXPECT_EQ(resident_call(help_service, 0, {}, a), CallStatus::not_in_session);
    std::uint16_t cx = 0;
    EXPECT_FALSE(help_resident(tag_word, cx));
    ::setenv("KIV_SESSION", "/nonexistent/kivpc/socket", 1);
    // A variable that names a socket nobody serves is a different result from no variable at all.
    EXPECT_EQ(resident_call(help_service, 0, {}, a), CallStatus::no_session);
    ::unsetenv("KIV_SESSION");
}

} // namespace
} // namespace kiv::session
