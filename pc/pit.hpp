// The programmable interval timer as far as the PC uses it: channel 0 ticks
// at 1193182 / 65536 Hz (IRQ 0), channel 2 with the speaker gate in port 61h
// makes tones, which are recorded as events for tests and the session's bell.
#pragma once

#include <cstdint>
#include <vector>

namespace kiv::pc {

inline constexpr std::uint32_t timer_hz = 1193182;
inline constexpr std::uint64_t clocks_per_tick = 65536;

struct Tone {
    std::uint64_t start = 0;     // timer clocks
    std::uint64_t end = 0;       // 0 while still sounding
    std::uint32_t frequency = 0; // Hz (timer rate / channel 2 divisor)
};

class Pit {
public:
    void write_command(std::uint8_t value);     // port 43h
    void write_channel2(std::uint8_t value);    // port 42h
    [[nodiscard]] std::uint8_t read_channel2(); // port 42h
    // Port 61h bits 0 (gate) and 1 (speaker data) changed at time `now`.
    void set_speaker_bits(std::uint8_t bits, std::uint64_t now);

    [[nodiscard]] const std::vector<Tone>& tones() const { return tones_; }
    void clear_tones() { tones_.clear(); }
    [[nodiscard]] std::uint16_t channel2_divisor() const { return divisor_; }

private:
    void start_tone(std::uint64_t now);

    std::uint16_t divisor_ = 0;
    std::uint8_t latch_ = 0;
    bool low_next_ = true; // lobyte/hibyte access order
    std::uint8_t access_ = 3;
    std::uint8_t speaker_ = 0;
    std::vector<Tone> tones_;
};

} // namespace kiv::pc
