// Fixed buffers only: a signal handler may touch nothing else.
#include "tools/man_cleanup.hpp"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace kiv {

namespace {

// Keeps the paths of unfinished output in static buffers, where the signal handler can unlink them
// without allocating. Callers register paths, and clear_partial_files forgets them by resetting
// the counters, touching nothing on disk.
constexpr int slots = 4;
char files[slots][4096];
char directory[4096];
volatile std::sig_atomic_t file_count = 0;
volatile std::sig_atomic_t directory_set = 0;

extern "C" void remove_partial_files(int signal_number) {
    for (int i = 0; i < file_count; ++i) ::unlink(files[i]);
    if (directory_set != 0) ::rmdir(directory);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

void install_man_cleanup() {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, remove_partial_files);
}

void add_partial_file(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (file_count >= slots || text.size() >= sizeof files[0]) return;
    std::memcpy(files[file_count], text.c_str(), text.size() + 1);
    // Raised after the copy, so that the handler does not take up a path still being written.
    file_count = file_count + 1;
}

void add_partial_directory(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.size() >= sizeof directory) return;
    // Withdrawn while the buffer changes, so that the handler skips a half-copied name.
    directory_set = 0;
    std::memcpy(directory, text.c_str(), text.size() + 1);
    directory_set = 1;
}

void clear_partial_files() {
    file_count = 0;
    directory_set = 0;
}

} // namespace kiv
