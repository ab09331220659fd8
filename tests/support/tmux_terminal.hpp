// A terminal for end-to-end tests: a tmux server of the test's own (its own
// socket, no configuration) with one pane, driven the way a person uses a
// terminal: keys sent, the screen read back. Waits poll the screen until a
// deadline; nothing sleeps for a fixed time.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kiv::test {

class TmuxTerminal {
public:
    TmuxTerminal(int columns, int rows);
    ~TmuxTerminal();
    TmuxTerminal(const TmuxTerminal&) = delete;
    TmuxTerminal& operator=(const TmuxTerminal&) = delete;

    // Starts the pane running `command` (shell text).
    [[nodiscard]] bool start(const std::string& command);
    // Keys by tmux's names ("Escape", "M-/", "Enter", "F1").
    void keys(const std::string& names);
    // Text typed as it stands, then Enter when `enter` is set.
    void type(const std::string& text, bool enter = true);
    void resize(int columns, int rows);
    // A file into tmux's paste buffer, and that buffer pasted into the pane
    // as a terminal pastes (bracketed when the program asked for it).
    void load_buffer(const std::string& file);
    void paste_buffer();

    // The pane as text, one line per row.
    [[nodiscard]] std::string screen() const;
    // The pane's rows exactly, with their colours and attributes as escape
    // sequences (capture-pane -e), from `start` (a row, "-" for the
    // first line of the history).
    [[nodiscard]] std::string styled_screen(const std::string& start = "0") const;
    // The pane as tmux captures it, row for row (with `attributes`, the
    // escape sequences of its colours and styles too).
    [[nodiscard]] std::string capture(bool attributes) const;
    // A tmux format of the pane (#{alternate_on}, #{cursor_flag} ...).
    [[nodiscard]] std::string format(const std::string& f) const;
    // Polls until the screen satisfies `done` or the deadline passes.
    [[nodiscard]] bool wait_until(const std::function<bool(const std::string&)>& done,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(15)) const;
    [[nodiscard]] bool wait_for(const std::string& text,
                                std::chrono::milliseconds deadline = std::chrono::seconds(15)) const;
    [[nodiscard]] bool wait_gone(const std::string& text,
                                 std::chrono::milliseconds deadline = std::chrono::seconds(15)) const;
    // Polls until the format `f` reads `value` (pane flags: "#{pane_dead}").
    [[nodiscard]] bool wait_format(const std::string& f, const std::string& value,
                                   std::chrono::milliseconds deadline = std::chrono::seconds(15)) const;

private:
    [[nodiscard]] std::string tmux(const std::string& arguments) const;
    std::string socket_;
    int columns_, rows_;
};

// The value printed after `key=` on the screen (up to the next blank).
[[nodiscard]] std::string screen_value(const std::string& screen, const std::string& key);

} // namespace kiv::test
