// What the programs write, made safe for the system's libvterm (0.1.4) and
// watched for the modes the session itself changes while it draws a pop-up.
// That libvterm writes past its parameter array on a control sequence of 16
// or more parameters and keeps numbers in a plain integer: sequences come out
// with at most 15 parameters (a long SGR is split where no colour is cut),
// numbers clamped, and sequences with more leader or intermediate bytes than
// any terminal defines dropped, and device control strings (queries only)
// kept from it. Everything else passes unchanged. It also follows the faint
// (dim) attribute, which that libvterm's pen does not hold, and says at which
// bytes of its output the attribute changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::session {

// The modes that drawing over the screen has to set and then put back.
struct DrawingModes {
    bool origin = false;     // DECOM: rows count from the scroll region's top
    bool insert = false;     // IRM
    bool autowrap = true;    // DECAWM
    char g0 = 'B', g1 = 'B'; // character sets designated (ESC ( and ESC ))
    bool shifted = false;    // SO: G1 is in use
    int top = 0, bottom = 0; // DECSTBM as given, 1-based (0: the screen's edge)
    friend bool operator==(const DrawingModes&, const DrawingModes&) = default;
};

// From byte `at` of the guard's output on, the pen is dim or not.
struct DimChange {
    std::size_t at = 0;
    bool dim = false;
};

class EmulatorGuard {
public:
    // The bytes to feed instead of `in`, in `out` (a sequence split by a
    // read is held until its end arrives).
    void filter(std::string_view in, std::string& out);
    [[nodiscard]] const DrawingModes& modes() const { return modes_; }
    // Where the last filter's output turns dim on or off, in order.
    [[nodiscard]] const std::vector<DimChange>& dim_changes() const { return dim_changes_; }
    [[nodiscard]] bool dim() const { return dim_; }
    // Whether the program asked the terminal for extended key reports
    // (modifyOtherKeys, or the progressive CSI u report).
    [[nodiscard]] bool extended_keys() const { return other_keys_ || key_flags_ > 0 || key_flags_set_; }

    static constexpr int max_parameters = 15;
    static constexpr long max_number = 65535;

private:
    enum class State : std::uint8_t { ground, escape, csi, string, string_escape };
    void escape_done(char final, const std::string& out);
    void csi_done(char final, std::string& out);
    void csi_modes(char leader, std::string_view intermediates, char final, const long* numbers, int count,
                   const std::string& out);
    void set_dim(bool dim, const std::string& out);

    State state_ = State::ground;
    std::string seq_; // an escape or control sequence being read
    bool seq_too_long_ = false;
    bool dropping_ = false; // the string being read goes no further
    bool printed_ = false;  // the last character printed was plain ASCII
    DrawingModes modes_;
    bool other_keys_ = false;
    int key_flags_ = 0;          // entries pushed on the CSI u stack
    bool key_flags_set_ = false; // CSI = flags u
    bool dim_ = false;
    bool saved_dim_ = false; // with the cursor (DECSC, modes 1048 and 1049)
    std::vector<DimChange> dim_changes_;
};

} // namespace kiv::session
