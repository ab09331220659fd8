// Channel 2 programming and the speaker's tone log.
#include "pc/pit.hpp"

namespace kiv::pc {

void Pit::write_command(std::uint8_t value) {
    if ((value >> 6) != 2) return; // only channel 2 is programmable here
    access_ = static_cast<std::uint8_t>((value >> 4) & 3);
    low_next_ = access_ != 2;
}

// In low/high access the first byte only waits in latch_, and divisor_ changes when the second
// arrives, so a tone started in between still uses the old divisor. A9h then 04h give 04A9h =
// 1193.
void Pit::write_channel2(std::uint8_t value) {
    if (access_ == 1) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
    } else if (access_ == 2) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
    } else if (low_next_) {
        latch_ = value;
        low_next_ = false;
        return;
    } else {
        divisor_ = static_cast<std::uint16_t>(latch_ | (value << 8));
        low_next_ = true;
    }
}

std::uint8_t Pit::read_channel2() {
    return static_cast<std::uint8_t>(divisor_);
}

void Pit::start_tone(std::uint64_t now) {
    // A divisor of 0 counts as 65536, which also avoids dividing by zero; 1193 gives 1193182 /
    // 1193 = 1000 Hz in integer division.
    const std::uint32_t divisor = divisor_ == 0 ? 65536u : divisor_;
    tones_.push_back(Tone{now, 0, timer_hz / divisor});
}

void Pit::set_speaker_bits(std::uint8_t bits, std::uint64_t now) {
    const bool was_on = (speaker_ & 3) == 3;
    speaker_ = static_cast<std::uint8_t>(bits & 3);
    const bool on = speaker_ == 3;
    if (on && !was_on) start_tone(now);
    // A tone that ends at the clock it started on still gets a length of one clock.
    if (!on && was_on && !tones_.empty() && tones_.back().end == 0)
        tones_.back().end = now == tones_.back().start ? now + 1 : now;
}

} // namespace kiv::pc
