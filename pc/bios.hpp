// The BIOS services: timer tick (INT 08h), keyboard hardware handler with
// the US layout (INT 09h), keyboard services (INT 16h), disk (INT 13h, able
// to stay busy), video (INT 10h), and the small ones (INT 1Bh, 1Ch, 05h).
#pragma once

#include "pc/regs.hpp"

#include <cstdint>
#include <optional>

namespace kiv::pc {

class Machine;

// The key word (scan code high, character low) the BIOS stores for a make
// code with the given shift flags (0040:0017 bits), or nothing for keys
// that store none (modifiers, toggles, unassigned combinations).
[[nodiscard]] std::optional<std::uint16_t> translate_key(std::uint8_t scan, std::uint8_t shift_flags);

class Bios {
public:
    explicit Bios(Machine& machine);

    // Installs the vectors of the BIOS services (called at power-on).
    void install();

    // The next INT 13h call stays busy for this many timer ticks.
    void set_disk_busy_ticks(std::uint32_t ticks) { disk_busy_ticks_ = ticks; }

    // Keyboard buffer helpers on 0040:001A-003Dh.
    [[nodiscard]] bool buffer_put(std::uint16_t key_word);
    [[nodiscard]] std::optional<std::uint16_t> buffer_peek() const;
    [[nodiscard]] std::optional<std::uint16_t> buffer_get();
    [[nodiscard]] int buffer_count() const;
    // Make codes INT 09h has taken from the keyboard so far: a resident
    // program that swallows its hot key keeps its make code from the count.
    [[nodiscard]] std::uint32_t make_codes_seen() const { return make_codes_seen_; }
    // Key words the BIOS has stored so far, and the slot (its offset in
    // segment 0040h) of the last: unlike the tail, not undone by a flush.
    [[nodiscard]] std::uint32_t words_stored() const { return words_stored_; }
    [[nodiscard]] std::uint16_t last_stored_offset() const { return last_stored_offset_; }

    void int08(Regs& regs);
    void int09(Regs& regs);
    void int10(Regs& regs);
    void int13(Regs& regs);
    void int16(Regs& regs);

private:
    void teletype(std::uint8_t ch, std::uint8_t page, std::uint8_t colour);
    void write_char(std::uint8_t ch, std::uint8_t attr, std::uint8_t page, std::uint16_t count, bool with_attr);
    void scroll(bool up, Regs& regs);
    void draw_glyph(int column, int row, std::uint8_t ch, std::uint8_t colour);
    void set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
    void palette_functions(Regs& regs);
    void font_functions(Regs& regs);

    Machine& machine_;
    std::uint32_t disk_busy_ticks_ = 0;
    std::uint32_t make_codes_seen_ = 0;
    std::uint32_t words_stored_ = 0;
    std::uint16_t last_stored_offset_ = 0;
};

} // namespace kiv::pc
