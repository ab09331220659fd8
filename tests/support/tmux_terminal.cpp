// tmux driven through its command line.
#include "tests/support/tmux_terminal.hpp"

#include "tests/support/run_command.hpp"

#include <unistd.h>

#include <atomic>
#include <thread>

namespace kiv::test {

namespace {
// Every operation here is a separate tmux client process run through bash, while the tmux server
// keeps the pane alive between calls. The socket name ties the calls of one object to the same
// server, and this counter keeps objects of one process apart. start() has to succeed before keys
// or captures mean anything, and the destructor ends the server. The waits build on screen() and
// format(), asking again every 20 ms.
std::atomic<int> counter{0};
}

// In process 4321 the first two objects get kivtest-4321-0 and kivtest-4321-1. No server runs
// until start().
TmuxTerminal::TmuxTerminal(int columns, int rows)
    : socket_("kivtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)),
      columns_(columns),
      rows_(rows) {}

TmuxTerminal::~TmuxTerminal() {
    (void)tmux("kill-server");
}

// The arguments become bash text as they stand, so callers quote whatever must stay one word. The
// exit status is dropped: a failed command shows only as missing output.
std::string TmuxTerminal::tmux(const std::string& arguments) const {
    return run_command("tmux -L " + socket_ + " -f /dev/null " + arguments).out;
}

bool TmuxTerminal::start(const std::string& command) {
    const auto r = run_command("tmux -L " + socket_ + " -f /dev/null new-session -d -x " + std::to_string(columns_) +
                               " -y " + std::to_string(rows_) + " " + quoted(command));
    // The options that follow need a running server. remain-on-exit keeps the pane after its
    // command ends, so the last screen and #{pane_dead} can still be read.
    if (r.status != 0) return false;
    (void)tmux("set-option -g remain-on-exit on \\; set-option -gw remain-on-exit on");
    return true;
}

void TmuxTerminal::keys(const std::string& names) {
    (void)tmux("send-keys " + names);
}

// With -l tmux takes the text literally, so "Enter" would be typed as five letters; the real Enter
// key therefore needs its own call.
void TmuxTerminal::type(const std::string& text, bool enter) {
    (void)tmux("send-keys -l " + quoted(text));
    if (enter) (void)tmux("send-keys Enter");
}

void TmuxTerminal::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    (void)tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

void TmuxTerminal::load_buffer(const std::string& file) {
    (void)tmux("load-buffer " + quoted(file));
}

void TmuxTerminal::paste_buffer() {
    (void)tmux("paste-buffer -p");
}

std::string TmuxTerminal::screen() const {
    // Wrapped lines joined; the blanks that end each row are not content.
    const std::string raw = tmux("capture-pane -p -J");
    std::string out;
    std::size_t begin = 0;
    // Handles one row per pass: "ab  \ncd " becomes "ab\ncd". A blank row stays as an empty line.
    while (begin < raw.size()) {
        std::size_t end = raw.find('\n', begin);
        if (end == std::string::npos) end = raw.size();
        std::size_t last = end;
        while (last > begin && raw[last - 1] == ' ') --last;
        out.append(raw, begin, last - begin);
        if (end < raw.size()) out.push_back('\n');
        begin = end + 1;
    }
    return out;
}

std::string TmuxTerminal::styled_screen(const std::string& start) const {
    return tmux("capture-pane -p -e -S " + start);
}

std::string TmuxTerminal::capture(bool attributes) const {
    return tmux(attributes ? "capture-pane -p -e" : "capture-pane -p");
}

std::string TmuxTerminal::format(const std::string& f) const {
    std::string out = tmux("display-message -p " + quoted(f));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool TmuxTerminal::wait_until(const std::function<bool(const std::string&)>& done,
                              std::chrono::milliseconds deadline) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // The screen is tested before the clock, so even a zero deadline gets one look.
        if (done(screen())) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TmuxTerminal::wait_for(const std::string& text, std::chrono::milliseconds deadline) const {
    return wait_until([&](const std::string& s) { return s.find(text) != std::string::npos; }, deadline);
}

// Text that has not appeared yet also counts as gone, so wait for it to show first.
bool TmuxTerminal::wait_gone(const std::string& text, std::chrono::milliseconds deadline) const {
    return wait_until([&](const std::string& s) { return s.find(text) == std::string::npos; }, deadline);
}

bool TmuxTerminal::wait_format(const std::string& f, const std::string& value,
                               std::chrono::milliseconds deadline) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (format(f) == value) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string screen_value(const std::string& screen, const std::string& key) {
    // The last match wins, so "n=1\nn=2 x" gives "2" for key n. The match may start inside a
    // longer word: "len=5" also answers to n. A missing key and an empty value both give an empty
    // string.
    const auto at = screen.rfind(key + "=");
    if (at == std::string::npos) return {};
    const auto begin = at + key.size() + 1;
    const auto end = screen.find_first_of(" \n", begin);
    return screen.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

} // namespace kiv::test
