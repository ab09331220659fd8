// Loading through the socket, or starting the session host.
#include "client/resident_launcher.hpp"

#include "client/resident_call.hpp"
#include "config/block_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kiv::session {

int resident_command_main(const char* name, const char* host, int argc, char** argv) {
    const std::filesystem::path self = own_executable_path();
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        tail += ' ';
        tail += argv[i];
    }
    if (tail.size() > 126) tail.resize(126);

    const char* session = std::getenv("KIV_SESSION");
    if (session == nullptr || *session == '\0') {
        // The host installed beside this program first; a copy of the
        // program elsewhere (one that kivpinst configured) finds it on PATH.
        const std::filesystem::path host_path = self.parent_path() / host;
        const std::string preload = std::string(name) + "=" + self.string();
        ::setenv("KIV_PRELOAD", preload.c_str(), 1);
        std::string host_name(host);
        char* host_argv[] = {host_name.data(), nullptr};
        ::execv(host_path.c_str(), host_argv);
        ::execvp(host, host_argv);
        std::fprintf(stderr, "%s: cannot start %s (not beside %s, nor on PATH): %s\n", name, host, self.c_str(),
                     std::strerror(errno));
        return 1;
    }

    Request r;
    r.kind = RequestKind::load;
    r.data = encode_load(LoadRequest{name, self.string(), tail});
    Answer a;
    switch (session_request(r, a)) {
    case CallStatus::answered: {
        // A program that printed nothing sends no bytes (and no buffer).
        const std::string text =
            printable(std::string_view(reinterpret_cast<const char*>(a.data.data()), a.data.size()));
        std::fputs(text.c_str(), stdout);
        // DOS left the prompt after the program's last text; a Linux shell's
        // prompt wants a line of its own.
        if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
        std::fflush(stdout);
        return a.ax & 0xFF;
    }
    case CallStatus::no_session:
    case CallStatus::not_in_session:
        std::fprintf(stderr, "%s: the session named in KIV_SESSION does not answer\n", name);
        return 1;
    case CallStatus::untrusted:
        std::fprintf(stderr, "%s: KIV_SESSION does not name a private session of yours; nothing was loaded\n", name);
        return 1;
    case CallStatus::failed: break;
    }
    if (a.status == AnswerStatus::unknown_program)
        std::fprintf(stderr, "%s: this session cannot load %s\n", name, name);
    else if (a.status == AnswerStatus::busy)
        std::fprintf(stderr, "%s: the session is busy (a pop-up is open); try again\n", name);
    else std::fprintf(stderr, "%s: the session refused the request\n", name);
    return 1;
}

} // namespace kiv::session
