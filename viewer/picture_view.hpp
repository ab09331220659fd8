// One opened picture drawn on the graphics screen: the part of it that a
// pan position shows, or a strip of that, decoded straight from the file
// with only the visible bytes stored, resuming at checkpoints so that a
// redraw further down does not decode from the top again.
#pragma once

#include "pc/machine.hpp"
#include "picture/byte_source.hpp"
#include "picture/picture_image.hpp"
#include "picture/run_length_decoder.hpp"
#include "resident/services.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kiv {

// The screen of a picture mode as the drawing addresses it.
struct ScreenGeometry {
    std::uint8_t mode = 0;
    std::uint8_t planes = 1;
    std::uint8_t bits = 1;       // per pixel per plane
    std::uint16_t row_bytes = 0; // per plane
    std::uint16_t rows = 0;
    std::uint16_t segment = 0;

    [[nodiscard]] std::int32_t pixels_per_byte() const { return 8 / bits; }
    [[nodiscard]] std::int32_t width() const { return row_bytes * pixels_per_byte(); }
    // Where screen row r starts in the segment (planar, linear or interleaved banks).
    [[nodiscard]] std::uint16_t row_offset(std::uint16_t r) const;
};

// Modes 4, 5, 6, 13, 14, 16, 18, 19 and 20 (Hercules); empty for any other.
[[nodiscard]] std::optional<ScreenGeometry> screen_geometry(int mode);

// Asked between rows while drawing: 0 to go on, else the code of the key
// that stops the drawing.
class KeyPoll {
public:
    virtual ~KeyPoll() = default;
    [[nodiscard]] virtual std::uint8_t poll() = 0;
};

// Screen bytes [left, right) of screen rows [top, bottom).
struct ScreenStrip {
    std::uint16_t left = 0, right = 0, top = 0, bottom = 0;
};

enum class PanDirection : std::uint8_t { none, left, right, up, down };

struct Checkpoint {
    std::int32_t row = 0; // picture row that starts at `state`
    DecoderState state{};
};
inline constexpr std::size_t max_checkpoints = 80;

// Work bytes a view needs: the screen row of all planes and the decoding
// room of one plane.
[[nodiscard]] std::size_t picture_work_size(const ScreenGeometry& geometry);

class PictureView {
public:
    // `work` (picture_work_size bytes) holds the row buffer and the decoding
    // room; the file is read through `file_buffer`. The layout must have
    // passed read_picture_layout for the geometry's mode.
    PictureView(pc::Machine& machine, ScreenServices& screen, ByteSource& source, const PictureLayout& layout,
                const ScreenGeometry& geometry, std::span<std::uint8_t> work, std::span<std::uint8_t> file_buffer);

    // Draws the strip of the view whose top left screen pixel shows picture
    // pixel (x, y). Returns 0 when done, else the key code that stopped it.
    [[nodiscard]] std::uint8_t draw(std::int32_t x, std::int32_t y, ScreenStrip strip, KeyPoll& keys);
    [[nodiscard]] ScreenStrip whole_screen() const { return {0, geometry_.row_bytes, 0, geometry_.rows}; }
    // The view has just moved by `step` (bytes across, rows down) in `direction`:
    // moves the screen image along in video memory and draws the strip of
    // `extent` bytes or rows that it uncovered (at least the step). Returns
    // as draw does.
    [[nodiscard]] std::uint8_t scroll(PanDirection direction, std::uint16_t step, std::uint16_t extent, std::int32_t x,
                                      std::int32_t y, KeyPoll& keys);

    [[nodiscard]] std::size_t checkpoint_count() const { return checkpoint_count_; }
    [[nodiscard]] const Checkpoint& checkpoint(std::size_t i) const { return checkpoints_[i]; }
    // True once the data was found to end before the last row.
    [[nodiscard]] bool truncated() const { return end_row_ <= layout_.y_max; }

private:
    struct Columns; // what one draw decodes of every row
    [[nodiscard]] Columns columns_for(std::int32_t x, const ScreenStrip& strip) const;
    [[nodiscard]] bool decode_row(const Columns& c, const ScreenStrip& strip);
    void blank_row(const ScreenStrip& strip);
    void put_row(std::uint16_t& offset, const ScreenStrip& strip);
    [[nodiscard]] bool seek_row(std::int32_t row, KeyPoll& keys, std::uint8_t& code);

    pc::Machine& machine_;
    ScreenServices& screen_;
    const PictureLayout& layout_;
    ScreenGeometry geometry_;
    std::span<std::uint8_t> row_;     // planes x row_bytes
    std::span<std::uint8_t> scratch_; // row_bytes + 2
    RunLengthDecoder decoder_;
    std::array<Checkpoint, max_checkpoints> checkpoints_{};
    std::size_t checkpoint_count_ = 0;
    std::int32_t end_row_ = 0; // first picture row the data does not reach
};

} // namespace kiv
