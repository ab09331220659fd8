// Buffering and delivery of the two output channels.
#include "compiler/output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kiv {

namespace {

// Collects text per channel and writes it out when the channel changes, when 4096 bytes are
// pending, or on flush. console and out both go through switch_to before appending, so at most one
// channel has text pending and the order between the two is kept.
constexpr std::size_t flush_threshold = 4096;

// A write may take only part of the text, so it repeats with the rest.
void write_fd(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a console that cannot be written loses its text
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

Output::Output(Sink console, Sink standard_output) : console_(console), out_(standard_output) {}

Output::~Output() {
    flush();
}

Output::Sink Output::default_console() {
    Sink sink;
    if (const char* path = std::getenv("KIV_CONSOLE"); path != nullptr && *path != '\0') {
        sink.fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // A file that cannot be opened is no error: the terminal is tried next.
        if (sink.fd >= 0) return sink;
    }
    sink.fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (sink.fd >= 0) return sink;
    sink.fd = STDERR_FILENO;
    return sink;
}

void Output::write_sink(Sink& sink, std::string& pending) {
    if (pending.empty()) return;
    if (sink.capture != nullptr) sink.capture->append(pending);
    else if (sink.file != nullptr) {
        std::fwrite(pending.data(), 1, pending.size(), sink.file);
        // Without this the C library could hold the text back while later console text, written
        // straight to a descriptor, overtakes it.
        std::fflush(sink.file);
    } else if (sink.fd >= 0) write_fd(sink.fd, pending);
    pending.clear();
}

void Output::switch_to(Channel channel) {
    if (last_ == channel) return;
    if (last_ == Channel::console) write_sink(console_, console_pending_);
    if (last_ == Channel::out) write_sink(out_, out_pending_);
    last_ = channel;
}

void Output::console(std::string_view text) {
    switch_to(Channel::console);
    console_pending_.append(text);
    // Tested after appending, so 4000 pending bytes plus 200 go out as one piece of 4200.
    if (console_pending_.size() >= flush_threshold) write_sink(console_, console_pending_);
}

void Output::out(std::string_view text) {
    switch_to(Channel::out);
    out_pending_.append(text);
    if (out_pending_.size() >= flush_threshold) write_sink(out_, out_pending_);
}

void Output::flush() {
    write_sink(console_, console_pending_);
    write_sink(out_, out_pending_);
}

} // namespace kiv
