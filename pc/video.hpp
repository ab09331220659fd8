// The display adaptor: text pages, CGA interleaved graphics, the EGA/VGA
// planes behind the sequencer map mask and graphics controller read map
// select, mode 13h linear, Hercules 720 x 348 in four banks; the EGA palette
// registers, VGA DAC and CGA colour select; the retrace bits of the status
// port. The screen reads back as text rows and as RGB pixels.
#pragma once

#include "pc/far_ptr.hpp"
#include "pc/font.hpp"
#include "pc/memory.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kiv::pc {

class Machine;
enum class Adaptor : std::uint8_t;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3, row after row
    [[nodiscard]] Rgb at(int x, int y) const {
        const auto i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Geometry of a BIOS mode (or of mode 20, the Hercules graphics screen).
struct ModeInfo {
    std::uint8_t mode = 0;
    bool text = true;
    int width = 0;  // columns (text) or pixels
    int height = 0; // rows (text) or lines
    int bits_per_pixel = 0;
    int planes = 1;
    int bytes_per_line = 0; // per plane
    std::uint16_t segment = 0;
    int char_height = 8; // BIOS font used for text in this mode
};

// The mode's geometry, or nullptr for a number that is no mode of ours.
[[nodiscard]] const ModeInfo* mode_info(std::uint8_t mode);

class Video : public PlanarWindow {
public:
    explicit Video(Machine& machine);

    [[nodiscard]] Adaptor adaptor() const;
    // Whether the configured adaptor has this BIOS mode.
    [[nodiscard]] bool supports(std::uint8_t mode) const;
    // INT 10h function 00h: refused (false, nothing changed) when the adaptor
    // lacks the mode. Bit 7 of `mode` keeps video memory.
    [[nodiscard]] bool set_mode(std::uint8_t mode);
    // INT 10h 1112h: the 8 x 8 font in a text mode on EGA/VGA (43 or 50 rows).
    [[nodiscard]] bool load_8x8_font();

    // The mode as the BIOS data area has it, its geometry, and what is shown.
    [[nodiscard]] std::uint8_t mode() const;
    [[nodiscard]] bool text_mode() const;
    [[nodiscard]] int columns() const;
    [[nodiscard]] int rows() const;
    [[nodiscard]] std::uint16_t text_segment() const;
    [[nodiscard]] bool hercules_graphics() const;

    // Text read-back of the active page: characters (code page 437 bytes) and attributes.
    [[nodiscard]] std::uint8_t char_at(int row, int column) const;
    [[nodiscard]] std::uint8_t attribute_at(int row, int column) const;
    [[nodiscard]] std::string row_text(int row) const;
    [[nodiscard]] std::vector<std::string> screen_rows() const;
    // The row as UTF-8 (code page 437 characters as their Unicode forms).
    [[nodiscard]] std::string row_utf8(int row) const;
    // The rows joined by newlines, trailing blanks of each row removed.
    [[nodiscard]] std::string screen_text() const;

    // The screen as pixels: graphics modes through their addressing and
    // palettes, text modes drawn with the console font of the mode.
    [[nodiscard]] Image snapshot() const;
    [[nodiscard]] bool save_png(const std::filesystem::path& path, std::string* error = nullptr) const;

    // Pixel colour index at (x, y) in the current graphics mode, through the
    // mode's own addressing (planes, banks, linear), and its counterpart.
    [[nodiscard]] std::uint8_t pixel(int x, int y) const;
    void put_pixel(int x, int y, std::uint8_t colour, bool xor_mode = false);

    // Ports 3B4h-3BFh, 3C0h-3CFh, 3D4h-3DAh.
    [[nodiscard]] static bool is_video_port(std::uint16_t port);
    [[nodiscard]] std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);

    // Registers.
    [[nodiscard]] std::uint8_t sequencer(int index) const { return seq_[static_cast<std::size_t>(index & 7)]; }
    [[nodiscard]] std::uint8_t graphics(int index) const { return gc_[static_cast<std::size_t>(index & 15)]; }
    [[nodiscard]] std::uint8_t palette(int index) const { return attr_[static_cast<std::size_t>(index & 31)]; }
    void set_palette(int index, std::uint8_t value) { attr_[static_cast<std::size_t>(index & 31)] = value; }
    [[nodiscard]] Rgb dac(int index) const { return dac_[static_cast<std::size_t>(index & 255)]; } // 6-bit components
    void set_dac(int index, Rgb value);
    [[nodiscard]] std::uint8_t colour_select() const { return colour_select_; }
    // Attribute bit 7: blinking (the default) or a bright background (INT 10h 1003h).
    [[nodiscard]] bool blink() const { return blink_; }
    void set_blink(bool on) { blink_ = on; }
    void set_colour_select(std::uint8_t value) { colour_select_ = value; }
    [[nodiscard]] const std::array<std::uint8_t, 0x10000>& plane(int index) const {
        return planes_[static_cast<std::size_t>(index & 3)];
    }
    // The console font of `height` lines (loaded once); empty when the
    // system has none, and text then shows as solid cells.
    [[nodiscard]] const Font& font(int height) const;
    // Lines of the character box of the current text mode (8, 14 or 16).
    [[nodiscard]] int font_height() const { return font_height_; }
    void set_font_height(int height) { font_height_ = height; }
    // VGA scan lines of the text modes (INT 10h 12h BL = 30h): 200, 350 or
    // 400, in force from the next mode set on; 350 give 43 rows of 8 x 8.
    [[nodiscard]] int text_scan_lines() const { return text_scan_lines_; }
    void set_text_scan_lines(int lines) { text_scan_lines_ = lines; }
    // Whether the current mode shows 16 colours through palette registers (EGA/VGA).
    [[nodiscard]] Rgb colour_of(std::uint8_t index) const { return attribute_colour(index); }

    [[nodiscard]] std::uint8_t crtc(int index) const { return crtc_[static_cast<std::size_t>(index & 31)]; }

    // PlanarWindow: the A000h window in planar modes.
    std::uint8_t planar_read(std::uint32_t offset) override;
    void planar_write(std::uint32_t offset, std::uint8_t value) override;

private:
    void reset_palettes(const ModeInfo& info);
    void clear_memory(const ModeInfo& info);
    [[nodiscard]] Rgb attribute_colour(std::uint8_t index) const; // through palette (and DAC)
    [[nodiscard]] Image snapshot_text() const;
    [[nodiscard]] Image snapshot_graphics() const;
    [[nodiscard]] const ModeInfo* shown_mode() const;

    Machine& machine_;
    std::array<std::array<std::uint8_t, 0x10000>, 4> planes_{};
    std::array<std::uint8_t, 4> latch_{};
    std::array<std::uint8_t, 8> seq_{};
    std::array<std::uint8_t, 16> gc_{};
    std::array<std::uint8_t, 32> attr_{};
    std::array<std::uint8_t, 32> crtc_{};
    std::array<Rgb, 256> dac_{};
    std::uint8_t seq_index_ = 0, gc_index_ = 0, attr_index_ = 0, crtc_index_ = 0;
    bool attr_flip_ = false;
    std::uint8_t dac_write_ = 0, dac_read_ = 0, dac_phase_ = 0;
    std::uint8_t colour_select_ = 0;
    std::uint8_t herc_mode_ = 0;   // port 3B8h
    std::uint8_t herc_config_ = 0; // port 3BFh
    bool planar_active_ = false;
    int font_height_ = 16;      // current text character height
    int text_scan_lines_ = 400; // VGA text modes
    std::uint8_t current_mode_ = 3;
    mutable std::map<int, Font> fonts_;
    bool blink_ = true;
};

} // namespace kiv::pc
