// The terminal emulator behind the bridge: libvterm's state layer fed with
// the pseudo-terminal's output, drawing on a screen of our own (the ring
// screen), read back as a PC text screen (code page 437 characters and
// attributes), and libvterm's keyboard encoder turning PC key words into the
// bytes a terminal program expects. One lock guards it: the pseudo-terminal
// reader feeds it while the machine's thread reads it.
#pragma once

#include "session/emulator_guard.hpp"
#include "session/scroll_coalescer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermState;

namespace kiv::session {

class RingScreen;

// The emulator's screen as the PC shows it.
struct TextScreen {
    int rows = 0;
    int columns = 0;
    std::vector<std::uint16_t> cells; // character low, attribute high, row after row
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = true;
};

class TerminalEmulator {
public:
    // `output` receives what the terminal answers (key encodings, replies to
    // queries); it is called with the lock released.
    using Output = std::function<void(std::string_view)>;
    TerminalEmulator(int rows, int columns, Output output);
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // What the program wrote. The user's terminal has it too and answers
    // its queries, so the emulator's own answers go nowhere.
    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    // The top left `rows` x `columns` of the screen (the PC's part of it)
    // when it changed since the last call (true), else nothing.
    [[nodiscard]] bool take_screen(TextScreen& out, int rows, int columns);
    [[nodiscard]] bool take_screen(TextScreen& out) { return take_screen(out, rows_, columns_); }
    // The bytes that put the whole screen (or only the modes) that a
    // pop-up's drawing changes back on the user's terminal.
    [[nodiscard]] std::string repaint(bool cells = true);
    // Whether the program asked for extended key reports.
    [[nodiscard]] bool program_wants_extended_keys();
    // Whether the program left the alternate screen on.
    [[nodiscard]] bool alternate_screen();
    // A key's own bytes, for the program (as send_key's encodings go).
    void send_bytes(std::string_view bytes);
    // Marks the whole screen changed, so that the next take copies it.
    void touch();
    // Bells rung since the last call.
    [[nodiscard]] int take_bells();

    // A key word as INT 16h function 00h returns it, encoded for the program.
    void send_key(std::uint16_t key_word);

private:
    void flush_output();
    void feed_locked(std::string_view bytes);
    void write(std::string_view bytes);

    VTerm* vt_ = nullptr;
    VTermState* state_ = nullptr;
    std::unique_ptr<RingScreen> screen_;
    Output output_;
    std::mutex mutex_;
    std::string pending_; // answers collected while the lock is held
    EmulatorGuard guard_;
    std::string guarded_;
    bool writing_ = false; // a thread is writing pending_ out
    ScrollCoalescer coalescer_;
    std::string filtered_;
    int rows_ = 0, columns_ = 0;

    friend struct EmulatorCallbacks;
};

} // namespace kiv::session
