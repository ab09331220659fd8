// KIVUSE's steps: the argument, the identification, the name with ".KIV"
// appended, request 2 and its result as the exit status.
#include "tools/kivuse.hpp"

#include "client/resident_call.hpp"

#include <vector>

namespace kiv::tools {

namespace {
constexpr std::size_t name_buffer = 80;     // the name and ".KIV" with their 0
constexpr std::size_t help_file_field = 64; // the resident program's name field
constexpr int exit_busy = 5;                // as kivcall reports a busy help
} // namespace

int kivuse(const std::string& name, std::string& out) {
    if (name.empty()) {
        out = "Must specify a filename to be used by Kivdoc.\nDo not include the extension.\n";
        return 1;
    }
    std::uint16_t answer = 0;
    std::uint16_t ident_cx = 0;
    if (session::help_resident(session::tag_word, ident_cx)) answer = ident_cx;
    if (answer != 0x0300 && answer != 0x8100) {
        out = "KIV not loaded or wrong version\n";
        return 1;
    }
    const std::string file = name + ".KIV";
    if (file.size() + 1 > name_buffer || file.size() > help_file_field) {
        out = "Name too long: a help-file name has at most 64 characters with its extension\n";
        return 1;
    }
    std::vector<std::uint8_t> data(file.begin(), file.end());
    data.push_back(0);
    session::Answer a;
    if (session::resident_call(session::help_service, 2, data, a) != session::CallStatus::answered) {
        out = "KIV not loaded or wrong version\n";
        return 1;
    }
    // The switch is not made while a pop-up is open: say so, rather than
    // end with the low byte of the busy answer.
    if (a.ax == session::busy_answer) {
        out = "The help is busy (a pop-up is open): the help file was not changed; try again when it is closed\n";
        return exit_busy;
    }
    // The resident program makes the name absolute; 1 says that with its
    // directory it no longer fits.
    if ((a.ax & 0xFF) == 1) out = "Name too long: with its directory a help-file name has at most 64 characters\n";
    return a.ax & 0xFF;
}

} // namespace kiv::tools
