// Output floods through the emulator in few scrolls. The ring screen turns
// its rows for a scroll, but the state still parses and draws every line of
// a flood that will scroll out of sight at once. A run of plain text lines (printable ASCII, CR, LF)
// that scrolls the whole screen more than twice over leaves exactly what its
// last lines leave: the lines before them are replaced by enough line feeds
// to scroll everything off. Only done while the scroll region is the whole
// screen and no left and right margins are set, which the filter follows
// in the stream (with the parser's state across reads).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::session {

class ScrollCoalescer {
public:
    // The bytes to feed instead of `in` on a screen of `rows` rows; `out`
    // holds them when they differ (the result then views it).
    [[nodiscard]] std::string_view filter(std::string_view in, int rows, std::string& out);
    // The emulator was resized or reset: the scroll region is the whole screen.
    void reset_region() { region_full_ = true; }

private:
    enum class State : std::uint8_t { ground, escape, csi, string, string_escape };
    void control_sequence_done(char final);
    void append_run(std::string& out, std::string_view run, int rows) const;

    State state_ = State::ground;
    std::string params_; // of the control sequence being read
    bool region_full_ = true;
    bool side_margins_ = false;
    int rows_ = 25;
};

} // namespace kiv::session
