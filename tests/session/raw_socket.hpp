// A raw client of the request socket for the tests that send what no
// well-behaved client would (a stall, a cut request, a mark that is not
// ours): connect, and read back an answer's status byte. Header only.
#pragma once

#include "client/request_protocol.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kiv::test {

// A connected socket, or -1.
inline int connect_to(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The answer's status byte, or -1 when the server closed without one.
inline int answer_status(int fd) {
    std::uint8_t head[session::header_size];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::recv(fd, head + got, sizeof head - got, 0);
        if (n <= 0) return -1;
        got += static_cast<std::size_t>(n);
    }
    return head[4];
}

} // namespace kiv::test
