// The signal handler and the one path it may delete. The path is kept in a
// fixed buffer because a signal handler may only touch such plain state.
#include "compiler/interrupt_cleanup.hpp"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace kiv {

namespace {

char partial_path[4096];
volatile std::sig_atomic_t partial_set = 0;

extern "C" void remove_partial_output(int signal_number) {
    if (partial_set != 0) ::unlink(partial_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

void install_interrupt_cleanup() {
    // SIGABRT too: an exception nothing catches ends in abort().
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) std::signal(s, remove_partial_output);
}

void set_partial_output(const std::filesystem::path& path) {
    const std::string& text = path.native();
    partial_set = 0;
    if (text.size() >= sizeof partial_path) return; // too long to keep: left to the normal clean-up
    std::memcpy(partial_path, text.c_str(), text.size() + 1);
    partial_set = 1;
}

void clear_partial_output() {
    partial_set = 0;
}

} // namespace kiv
