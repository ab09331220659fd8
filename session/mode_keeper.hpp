// What of the program's output still reaches a terminal that has fallen
// behind: the sequences that set its modes (mouse, paste, the alternate
// screen, the scroll region, keypad, titles, queries), not the drawing, which
// a repaint from the emulator replaces once the terminal has caught up. It
// follows the stream that passes whole too, so that it knows where the
// terminal's parser stands when the drawing stops: a sequence or character
// that had begun is finished.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::session {

class ModeKeeper {
public:
    // Bytes that reach the terminal as they are.
    void follow(std::string_view bytes);
    // Bytes held back from the terminal: what of them it must still get is
    // appended to `out`.
    void keep(std::string_view bytes, std::string& out);
    // Whether the drawing may resume: the terminal is not inside a sequence
    // that is being passed to it.
    [[nodiscard]] bool can_resume() const { return !passing_ || state_ == State::ground; }
    // On resuming: the start of a sequence (or character) held back so far,
    // which goes after the repaint so that its end, which passes, lands
    // whole. Following goes on from there.
    [[nodiscard]] std::string resume();

    // Something else is to be drawn (a pop-up) while the terminal may be
    // inside a sequence that passed only in part: what puts
    // its parser back at rest (CAN), and, kept for `take_replay`, the part
    // that passed, which goes again after the screen is put back so that
    // the rest, which follows, lands whole. A terminal far behind gets the
    // rest before its repaint instead: `drop_replay`.
    [[nodiscard]] std::string interrupt();
    [[nodiscard]] std::string take_replay();
    void drop_replay() { replay_.clear(); }

private:
    enum class State : std::uint8_t { ground, escape, escape_intermediate, csi, string, string_escape };

    void run(std::string_view bytes, std::string* out);
    void begin_escape(std::string* out);
    void finish_sequence(std::string* out, char final_byte);
    void add(char c, std::string* out);
    // A byte of the sequence in progress reached the terminal.
    void note(char c);

    State state_ = State::ground;
    // Keeping: the sequence's bytes pass (it began while passing, or it is
    // a string, which passes whole); otherwise they wait in `held_` for the
    // sequence's end to decide.
    bool passing_ = true;
    bool overlong_ = false;
    char private_ = 0, intermediate_ = 0;
    std::string held_;
    // Continuation bytes still to come for the character in progress, and
    // whether it began while passing.
    int utf8_left_ = 0;
    bool utf8_passing_ = true;
    bool keeping_ = false;
    // What of the sequence in progress the terminal has got
    // (up to a limit), and what goes again after an interruption.
    std::string begun_;
    bool begun_overlong_ = false;
    std::string replay_;
};

} // namespace kiv::session
