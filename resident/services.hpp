// The screen and keyboard services the pop-up screens draw and read with:
// cell addressing, windows that save what lies under them, the text writer
// with its colour codes, highlighting, the snow-free wait, keys with their
// extended codes, directory searches and the graphics-memory helpers.
//
// Everything works on video memory and ports of the simulated PC, through
// the screen context captured at the start of each pop-up. The only BIOS
// video services used are scroll and teletype output.
#pragma once

#include "config/config_block.hpp"
#include "pc/far_ptr.hpp"
#include "pc/machine.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kiv {

struct ScreenContext {
    std::uint8_t video_mode = 3;  // 0040:0049; 7 = monochrome text
    std::uint16_t columns = 80;   // 0040:004A
    std::uint16_t page_start = 0; // 0040:004E
    std::uint16_t text_segment = 0xB800;
    std::uint8_t snow = 0;        // the block's snow flag in colour modes, else 0
    std::uint8_t active_page = 0; // 0040:0062
    std::uint16_t rows = 25;      // 25 in mode 7; else from the regeneration length
};

// One key as the screens act on it: an extended key (character 0, then its
// scan code) is one key, never the character its scan code equals.
struct Key {
    std::uint8_t character = 0; // 0 for an extended key
    std::uint8_t scan = 0;      // the extended key's scan code (0 for ordinary keys)
    [[nodiscard]] bool extended() const { return character == 0; }
    [[nodiscard]] bool is(std::uint8_t c) const { return character == c; }
    [[nodiscard]] bool is_extended(std::uint8_t s) const { return character == 0 && scan == s; }
};

// Characters and scan codes of the keys the screens name.
namespace key {
inline constexpr std::uint8_t backspace = 0x08, tab = 0x09, enter = 0x0D, ctrl_enter = 0x0A, escape = 0x1B;
inline constexpr std::uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f10 = 0x44;
inline constexpr std::uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D;
inline constexpr std::uint8_t end = 0x4F, down = 0x50, page_down = 0x51, del = 0x53;
inline constexpr std::uint8_t ctrl_left = 0x73, ctrl_right = 0x74, ctrl_page_down = 0x76, ctrl_page_up = 0x84;
inline constexpr std::uint8_t alt_x = 0x2D;
} // namespace key

// Text codes of help text and screen strings.
namespace text_code {
inline constexpr std::uint8_t end = 0x00;
inline constexpr std::uint8_t bold = 0x02;
inline constexpr std::uint8_t underline = 0x13;
inline constexpr std::uint8_t italic = 0x19;
inline constexpr std::uint8_t border = 0x18;
inline constexpr std::uint8_t caption = 0x17;
inline constexpr std::uint8_t escape = 0x1B;
} // namespace text_code

inline constexpr std::uint8_t frame_character = 0xB1;
using DosName = std::array<char, 13>;

class ScreenServices {
public:
    // `scratch` is 128 bytes of the program's block for strings handed to DOS.
    ScreenServices(pc::Machine& machine, const ConfigBlock& config, pc::FarPtr scratch);

    // Reads the screen context from the BIOS data area (start of every pop-up).
    void capture_context();
    [[nodiscard]] const ScreenContext& context() const { return ctx_; }

    // --- Windows and text ---------------------------------------------------
    [[nodiscard]] pc::FarPtr cell_address(std::uint16_t row, std::uint16_t column) const;
    // The save buffer holds (right - left + 1) x (bottom - top + 1) cells.
    void open_window(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                     pc::FarPtr save_buffer);
    void close_window(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                      pc::FarPtr save_buffer);
    // Direction 0: screen to buffer; non-zero: buffer to screen.
    void copy_region(std::uint8_t direction, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                     std::uint16_t right, pc::FarPtr buffer);
    void clear_window(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                      std::uint8_t bottom, std::uint8_t right, std::uint8_t downwards);
    // `row_gap`: bytes from the end of one row of the frame to the start of the next.
    void draw_frame(pc::FarPtr first_cell, std::uint16_t width, std::uint16_t height, std::uint16_t row_gap);
    // The text writer; the text ends at its first 0 or at its end.
    void put_text(pc::FarPtr first_cell, std::string_view text, std::uint16_t skip, std::uint16_t limit);
    void write_text(std::uint16_t row, std::uint16_t column, std::string_view text);
    void write_view_line(std::uint16_t row, std::uint16_t column, std::string_view text);
    // The viewer's current left-column offset, skipped by write_view_line.
    void set_view_left_column(std::uint16_t column) { view_left_column_ = column; }
    void fill_attribute(pc::FarPtr attribute_byte, std::uint16_t count, std::uint8_t attribute);
    // Sets (or clears) bit 7 of the attribute of `count` cells from (row,
    // column), within the row: how a search match is marked.
    void mark_cells(std::uint16_t row, std::uint16_t column, std::uint16_t count, bool set);
    void invert_cells(pc::FarPtr attribute_byte, std::uint16_t count, std::uint16_t stride,
                      std::uint8_t mono_style = 0);
    [[nodiscard]] std::uint8_t invert_attribute(std::uint8_t attribute, std::uint8_t mono_style) const;
    // After each row, source and destination move on by their skip (the gap
    // between the end of one row and the start of the next).
    void copy_cells(pc::FarPtr source, pc::FarPtr destination, std::uint16_t words_per_row, std::uint16_t rows,
                    std::uint16_t source_skip, std::uint16_t destination_skip);
    void wait_retrace();
    void tty_putc(std::uint8_t character);

    // --- Keyboard -----------------------------------------------------------
    [[nodiscard]] std::uint8_t key_peek();
    [[nodiscard]] std::uint8_t key_waiting();
    [[nodiscard]] std::uint8_t get_key();
    // A whole key: both results of an extended key.
    [[nodiscard]] Key read_key();
    // Forgets the second half of an extended key left unread (a new pop-up).
    void clear_pending_key() { pending_key_ = 0; }

    // --- Memory and directories -----------------------------------------------
    void copy_to_far(std::uint16_t count, const std::uint8_t* source, pc::FarPtr destination);
    [[nodiscard]] std::uint8_t find_first(DosName& name, std::string_view pattern);
    [[nodiscard]] std::uint8_t find_next(DosName& name);
    [[nodiscard]] std::uint8_t is_directory(std::string_view path);

    // --- Graphics memory ------------------------------------------------------
    void hercules_graphics_on();
    void put_graphics_row(std::uint8_t planes, std::uint16_t& video_offset, std::uint16_t row_bytes,
                          std::span<const std::uint8_t> row_data, std::uint16_t count);
    void move_graphics_rect(std::uint16_t segment, std::uint16_t bytes_per_line, std::uint8_t planes,
                            std::uint16_t source_x, std::uint16_t source_y, std::uint16_t width, std::uint16_t height,
                            std::uint16_t destination_x, std::uint16_t destination_y);

private:
    [[nodiscard]] std::uint8_t video_read8(pc::FarPtr at);
    void video_write8(pc::FarPtr at, std::uint8_t value);
    [[nodiscard]] std::uint8_t slot_attribute(std::uint8_t code) const;
    [[nodiscard]] std::optional<pc::FarPtr> put_dos_string(std::string_view text);
    [[nodiscard]] std::uint8_t take_found_name(const pc::Regs& result, DosName& name);

    pc::Machine& machine_;
    const ConfigBlock& config_;
    pc::FarPtr scratch_;
    ScreenContext ctx_;
    std::uint16_t view_left_column_ = 0;
    std::uint8_t pending_key_ = 0; // scan code of an extended key between its two results
};

} // namespace kiv
