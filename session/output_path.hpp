// What the program writes, on its way to the user's terminal unchanged and
// into the emulator, which keeps the screen's state. While a pop-up draws
// over the screen the path is held: the reader stops reading (the program
// waits, as it would on DOS) and what it had read waits too; when the pop-up
// ends, the screen and modes are put back from the emulator's state and the
// output flows again.
#pragma once

#include "session/terminal_emulator.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kiv::session {

class OutputPath {
public:
    OutputPath(TerminalEmulator& emulator, int terminal_fd) : emulator_(emulator), fd_(terminal_fd) {}

    // --- The reader's thread -----------------------------------------------
    // Bytes from the program (or the session's own text for the screen).
    void pass(std::string_view bytes);
    [[nodiscard]] bool held() const { return held_; }
    // Waits while the path is held, at most `timeout`.
    void wait_while_held(std::chrono::milliseconds timeout);

    // --- The machine's thread ----------------------------------------------
    void hold();
    // A frame of the pop-up's drawing; the first one sets the modes that
    // drawing needs.
    void draw(std::string_view bytes);
    // The pop-up ended: the program's screen again (if anything was drawn
    // over it; or only the modes the drawing changed, leaving what was
    // drawn), then what the program wrote meanwhile.
    enum class Repaint : std::uint8_t { screen, modes };
    void release(Repaint repaint = Repaint::screen);
    // Bytes written to the user's terminal so far (the benchmarks' count).
    [[nodiscard]] std::uint64_t written() const { return written_; }

private:
    void write(std::string_view bytes);

    TerminalEmulator& emulator_;
    int fd_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::atomic<bool> held_{false};
    bool drew_ = false;
    std::string kept_;
    std::atomic<std::uint64_t> written_{0};
};

} // namespace kiv::session
