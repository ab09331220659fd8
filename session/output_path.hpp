// What the program writes, on its way to the user's terminal unchanged and
// into the emulator, which keeps the screen's state. While a pop-up draws
// over the screen the path is held: the reader stops reading (the program
// waits, as it would on DOS) and what it had read waits too; when the pop-up
// ends, the screen and modes are put back from the emulator's state and the
// output flows again.
//
// The terminal is written without blocking, from a buffer of the path's own.
// When more waits than the terminal can show (a flood it cannot keep up
// with), the path stops passing the drawing through and passes only what
// sets modes; once the terminal has caught up it repaints the screen from
// the emulator and passes everything again, as a multiplexer does.
#pragma once

#include "session/mode_keeper.hpp"
#include "session/terminal_emulator.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kiv::session {

class OutputPath {
public:
    OutputPath(TerminalEmulator& emulator, int terminal_fd);
    ~OutputPath();
    OutputPath(const OutputPath&) = delete;
    OutputPath& operator=(const OutputPath&) = delete;

    // The marks of falling behind scale with the screen.
    void set_size(int rows, int columns);

    // --- The reader's thread -----------------------------------------------
    // Bytes from the program.
    void pass(std::string_view bytes);
    [[nodiscard]] bool held() const { return held_; }
    // Whether the reader takes the program's output now: not while the path
    // is held, nor while so much waits that even the modes would pile up.
    [[nodiscard]] bool takes_output() const;
    // Readable when another thread left bytes for the terminal or released
    // the path: the reader drains it and calls flush.
    [[nodiscard]] int wake_fd() const { return wake_[0]; }
    [[nodiscard]] int terminal_fd() const { return fd_; }
    // Whether bytes wait for the terminal (the reader polls it for room).
    [[nodiscard]] bool waiting() const;
    // Writes what the terminal takes now. Behind, and caught up, the screen
    // is repainted and everything passes again, once the program is
    // `quiet` (it wrote nothing since the reader last looked) or a while has
    // passed. The milliseconds until the path wants to look again, or -1.
    [[nodiscard]] int flush(bool quiet);
    // The session ends: the screen as it is (if the terminal fell behind),
    // then what waits, for at most `limit`; what the terminal has not taken
    // by then is dropped.
    void finish(std::chrono::milliseconds limit);
    // After that, the bytes that leave the session's screen, past any hold,
    // for at most `limit`.
    void leave(std::string_view bytes, std::chrono::milliseconds limit);
    // Whether the drawing is held back.
    [[nodiscard]] bool behind() const;

    // --- Any thread ----------------------------------------------------------
    // The session's own text for the screen (the preloads' messages).
    void show(std::string_view bytes);

    // --- The machine's thread ----------------------------------------------
    void hold();
    // A frame of the pop-up's drawing; the first one sets the modes that
    // drawing needs. False when the frame was dropped (the terminal takes
    // nothing, and frames would pile up): the next must draw everything.
    [[nodiscard]] bool draw(std::string_view bytes);
    // The pop-up ended: the program's screen again (if anything was drawn
    // over it; or only the modes the drawing changed, leaving what was
    // drawn), then what the program wrote meanwhile.
    enum class Repaint : std::uint8_t { screen, modes };
    void release(Repaint repaint = Repaint::screen);
    // Bytes written to the user's terminal so far (the benchmarks' count).
    [[nodiscard]] std::uint64_t written() const { return written_; }

private:
    using Clock = std::chrono::steady_clock;

    [[nodiscard]] std::size_t pending() const { return out_.size() - sent_; }
    void pass_locked(std::string_view bytes);
    void write_some();
    // Writes what waits for at most `limit`; what is left is dropped.
    void drain(std::chrono::milliseconds limit);
    void fall_behind();
    void catch_up();
    void notify();

    TerminalEmulator& emulator_;
    int fd_;
    bool own_fd_ = false;
    int wake_[2] = {-1, -1};
    std::atomic<bool> woken_{false};
    mutable std::mutex mutex_;
    std::atomic<bool> held_{false};
    bool drew_ = false;
    std::string kept_;
    // What waits for the terminal: out_ from sent_ on.
    std::string out_;
    std::size_t sent_ = 0;
    bool behind_ = false;
    Clock::time_point behind_since_{};
    ModeKeeper keeper_;
    std::size_t high_ = 16000, low_ = 250, cap_ = 1 << 20;
    std::atomic<std::uint64_t> written_{0};
};

} // namespace kiv::session
