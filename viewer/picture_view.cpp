// Drawing a view of a picture. Every picture row is read whole from the
// file (the bytes left and right of the view skipped, only the visible ones
// stored), placed at its screen byte with a bit shift when picture and
// screen pixels do not start on the same bit, and trimmed to the window.
#include "viewer/picture_view.hpp"

#include "pc/layout.hpp"
#include "picture/colour_map.hpp"
#include "picture/picture_modes.hpp"
#include "resident/graphics_rows.hpp"

#include <algorithm>

namespace kiv {

// Draws a window of a picture one screen row at a time, or just a strip of it after the view has
// moved. draw works out once with columns_for which stored bytes fill the strip, seeks the decoder
// to the first picture row shown, then decodes or blanks each row in row_ and hands it to the
// screen. Between seeks the decoder runs on from row to row, so a row must be consumed whole,
// hidden parts included. The checkpoints and end_row_ outlast a draw: the former shorten later
// seeks, the latter stops further reads past the end of short data.
std::uint16_t ScreenGeometry::row_offset(std::uint16_t r) const {
    if (planes == 4 || row_bytes == 320) return static_cast<std::uint16_t>(r * row_bytes);
    // Four interleaved banks 0x2000 apart, each with every fourth row: row 5 is the second row of
    // bank 1, at 0x2000 + 90 = 0x205A.
    if (row_bytes == 90) return static_cast<std::uint16_t>(0x2000 * (r & 3) + (r >> 2) * 90);
    // Two banks, even rows in the first and odd rows in the second: at 80 bytes a row, row 5
    // starts at 0x2000 + 2 * 80 = 0x20A0.
    return static_cast<std::uint16_t>(0x2000 * (r & 1) + (r >> 1) * row_bytes);
}

std::optional<ScreenGeometry> screen_geometry(int mode) {
    const auto m = picture_mode(mode);
    if (!m) return std::nullopt;
    ScreenGeometry g;
    g.mode = static_cast<std::uint8_t>(mode);
    g.planes = static_cast<std::uint8_t>(m->planes);
    g.bits = static_cast<std::uint8_t>(m->bits_per_pixel);
    g.row_bytes = static_cast<std::uint16_t>(m->bytes_per_line);
    g.rows = static_cast<std::uint16_t>(m->lines);
    if (mode == 20) g.segment = pc::mono_segment;
    else if (mode < 7) g.segment = pc::colour_segment;
    else g.segment = pc::graphics_segment;
    return g;
}

// The decoding room is row_bytes + 3: a view starting inside a stored byte can touch row_bytes + 1
// of them, and decode_row leaves one byte in front and puts a zero byte behind. Four planes of 80
// bytes need 320 + 83 = 403.
std::size_t picture_work_size(const ScreenGeometry& geometry) {
    return std::size_t{geometry.planes} * geometry.row_bytes + geometry.row_bytes + 3u;
}

// before + count + after is one plane's whole stored row, so passing all three brings the decoder
// to the next plane. count and screen_count can differ by one, as a shift may spread the pixels
// over one more byte or gather them into one fewer.
struct PictureView::Columns {
    bool visible = false;
    std::size_t before = 0, count = 0, after = 0; // stored bytes of one plane's row
    std::size_t first = 0, screen_count = 0;      // screen bytes they fill
    int shift = 0;                                // bits: > 0 right, < 0 left
    std::uint8_t mask_first = 0xFF, mask_last = 0xFF;
};

// The view keeps references to the machine, screen and layout, and row_ and scratch_ are windows
// on `work`, so all of these must outlive it.
PictureView::PictureView(pc::Machine& machine, ScreenServices& screen, ByteSource& source, const PictureLayout& layout,
                         const ScreenGeometry& geometry, std::span<std::uint8_t> work,
                         std::span<std::uint8_t> file_buffer)
    : machine_(machine),
      screen_(screen),
      layout_(layout),
      geometry_(geometry),
      row_(work.first(std::size_t{geometry.planes} * geometry.row_bytes)),
      scratch_(work.subspan(row_.size(), std::size_t{geometry.row_bytes} + 3u)),
      decoder_(source, file_buffer, layout.coding) {
    std::fill(row_.begin(), row_.end(), std::uint8_t{0});
    // This checkpoint is never removed, so seek_row finds a start for any row from y_min down.
    checkpoints_[0] = Checkpoint{layout.y_min, DecoderState{layout.data_offset, 0, 0}};
    checkpoint_count_ = 1;
    end_row_ = std::int32_t{layout.y_max} + 1;
}

PictureView::Columns PictureView::columns_for(std::int32_t x, const ScreenStrip& strip) const {
    Columns c;
    const std::int32_t ppb = geometry_.pixels_per_byte();
    const std::int32_t bits = geometry_.bits;
    const std::int32_t lo = std::max(strip.left * ppb, std::int32_t{layout_.x_min} - x);
    const std::int32_t hi = std::min(strip.right * ppb - 1, std::int32_t{layout_.x_max} - x);
    const auto stored = static_cast<std::size_t>(layout_.bytes_per_line);
    if (lo > hi) {
        // The strip shows nothing of the picture, yet decode_row must still skip the stored row to
        // keep the decoder on a row boundary.
        c.after = stored;
        return c;
    }
    const std::int32_t s_lo = lo + x - layout_.x_min; // stored pixel shown at screen pixel lo
    const std::int32_t s_hi = hi + x - layout_.x_min;
    c.visible = true;
    c.before = static_cast<std::size_t>(s_lo / ppb);
    c.count = static_cast<std::size_t>(s_hi / ppb) - c.before + 1;
    c.after = stored - c.before - c.count;
    c.first = static_cast<std::size_t>(lo / ppb);
    c.screen_count = static_cast<std::size_t>(hi / ppb) - c.first + 1;
    // With 8 pixels a byte and x 3 past x_min, screen pixel 0 shows stored pixel 3, so the shift
    // is 0 - 3: three bits left. With x 3 before x_min, lo is 3, the shift is +3 and mask_first is
    // 0x1F.
    c.shift = (lo % ppb - s_lo % ppb) * bits;
    c.mask_first = static_cast<std::uint8_t>(0xFFu >> ((lo % ppb) * bits));
    c.mask_last = static_cast<std::uint8_t>(0xFFu << (8 - (hi % ppb + 1) * bits));
    return c;
}

bool PictureView::decode_row(const Columns& c, const ScreenStrip& strip) {
    const std::size_t line = geometry_.row_bytes;
    for (std::size_t p = 0; p < geometry_.planes; ++p) {
        const auto plane = row_.subspan(p * line, line);
        std::fill(plane.begin() + strip.left, plane.begin() + strip.right, std::uint8_t{0});
        if (!c.visible) {
            if (decoder_.skip(c.after) != c.after) return false;
            continue;
        }
        const auto room = scratch_.subspan(1, c.count);
        if (!decode_plane_row(decoder_, c.before, room, c.after)) return false;
        // Done before the padding byte and the masks, so that only picture pixels are inverted and
        // the surroundings stay 0.
        if (geometry_.mode == 6) complement_bytes(room);
        // Clears what an earlier row left here, as a right shift can push pixels into this byte
        // and a left shift draws bits from it.
        scratch_[c.count + 1] = 0;
        const auto shifted = scratch_.subspan(1, c.count + 1);
        if (c.shift > 0) shift_row_right(shifted, static_cast<unsigned>(c.shift));
        else if (c.shift < 0) shift_row_left(shifted, static_cast<unsigned>(-c.shift));
        std::copy_n(shifted.begin(), c.screen_count, plane.begin() + static_cast<std::ptrdiff_t>(c.first));
        // Neighbouring stored pixels outside the visible range came along with the whole bytes and
        // are cut off here. When one screen byte holds both edges, both masks apply to it.
        plane[c.first] &= c.mask_first;
        plane[c.first + c.screen_count - 1] &= c.mask_last;
    }
    return true;
}

void PictureView::blank_row(const ScreenStrip& strip) {
    const std::size_t line = geometry_.row_bytes;
    for (std::size_t p = 0; p < geometry_.planes; ++p) {
        std::fill_n(row_.begin() + static_cast<std::ptrdiff_t>(p * line + strip.left), strip.right - strip.left,
                    std::uint8_t{0});
    }
}

void PictureView::put_row(std::uint16_t& offset, const ScreenStrip& strip) {
    screen_.put_graphics_row(geometry_.planes, offset, geometry_.row_bytes, row_.subspan(strip.left),
                             static_cast<std::uint16_t>(strip.right - strip.left));
}

// Positions the decoder at the start of picture row `row`, from the nearest
// checkpoint above it. False when a key stopped it (code set) or the data
// ended first (the picture's end row moves up to where it did).
bool PictureView::seek_row(std::int32_t row, KeyPoll& keys, std::uint8_t& code) {
    // With checkpoints at rows 0, 150 and 300, row 250 resumes at 150 and skips 100 rows. The
    // search needs the rows in ascending order, which draw keeps.
    std::size_t k = checkpoint_count_ - 1;
    while (k > 0 && checkpoints_[k].row > row) --k;
    decoder_.resume(checkpoints_[k].state);
    const std::size_t row_size = layout_.row_size();
    for (std::int32_t r = checkpoints_[k].row; r < row; ++r) {
        if (decoder_.skip(row_size) != row_size) {
            end_row_ = r;
            return false;
        }
        code = keys.poll();
        if (code != 0) return false;
    }
    return true;
}

std::uint8_t PictureView::draw(std::int32_t x, std::int32_t y, ScreenStrip strip, KeyPoll& keys) {
    const Columns c = columns_for(x, strip);
    const std::int32_t first = std::max(y + strip.top, std::int32_t{layout_.y_min});
    const std::int32_t last = std::min(y + strip.bottom - 1, std::int32_t{layout_.y_max});
    std::uint16_t offset = static_cast<std::uint16_t>(geometry_.row_offset(strip.top) + strip.left);
    bool decoding = false;
    std::int32_t next = first; // picture row the decoder stands at while decoding
    std::uint8_t code = 0;

    for (std::uint16_t r = strip.top; r < strip.bottom && code == 0; ++r) {
        if (r > strip.top) {
            code = keys.poll();
            if (code != 0) break;
        }
        const std::int32_t py = y + r;
        bool drawn = false;
        if (py >= first && py <= last && py < end_row_) {
            // One seek serves the whole strip, since later rows follow in the data. If the data
            // ends during the seek, end_row_ drops to py or above, so the remaining rows are
            // blanked without another try.
            if (!decoding) decoding = seek_row(py, keys, code);
            if (code != 0) break;
            if (decoding) {
                drawn = decode_row(c, strip);
                if (drawn) next = py + 1;
                else {
                    // Some planes of row_ may already be filled, so the row counts as not drawn
                    // and is blanked as a whole.
                    end_row_ = py;
                    decoding = false;
                }
            }
        }
        if (!drawn) blank_row(strip);
        put_row(offset, strip);
    }

    // A new checkpoint must lie at least three quarters of a screen below the last, 150 rows on a
    // 200-row screen. This spreads the limited slots over the picture and keeps their rows
    // ascending.
    if (code == 0 && decoding && checkpoint_count_ < max_checkpoints &&
        next - checkpoints_[checkpoint_count_ - 1].row >= geometry_.rows * 3 / 4) {
        checkpoints_[checkpoint_count_++] = Checkpoint{next, decoder_.state()};
    }
    // Graphics Controller registers 3 and 8 are left at plain replace and all bits writable, also
    // after a key has stopped the drawing.
    if (geometry_.planes == 4) {
        machine_.out(0x3CE, 3);
        machine_.out(0x3CF, 0x00);
        machine_.out(0x3CE, 8);
        machine_.out(0x3CF, 0xFF);
    }
    return code;
}

std::uint8_t PictureView::scroll(PanDirection direction, std::uint16_t step, std::uint16_t extent, std::int32_t x,
                                 std::int32_t y, KeyPoll& keys) {
    const ScreenGeometry& g = geometry_;
    const std::uint16_t w = g.row_bytes, h = g.rows;
    ScreenStrip strip = whole_screen();
    switch (direction) {
    case PanDirection::right:
        // With 80 bytes a row and a step of 4, bytes 4 to 79 move to 0 to 75 and the strip starts
        // at 76. A larger extent redraws some moved bytes too; neither value may exceed the row.
        screen_.move_graphics_rect(g.segment, w, g.planes, step, 0, static_cast<std::uint16_t>(w - step), h, 0, 0);
        strip.left = static_cast<std::uint16_t>(w - extent);
        break;
    case PanDirection::left:
        screen_.move_graphics_rect(g.segment, w, g.planes, 0, 0, static_cast<std::uint16_t>(w - step), h, step, 0);
        strip.right = extent;
        break;
    case PanDirection::down:
        screen_.move_graphics_rect(g.segment, w, g.planes, 0, step, w, static_cast<std::uint16_t>(h - step), 0, 0);
        strip.top = static_cast<std::uint16_t>(h - extent);
        break;
    case PanDirection::up:
        screen_.move_graphics_rect(g.segment, w, g.planes, 0, 0, w, static_cast<std::uint16_t>(h - step), 0, step);
        strip.bottom = extent;
        break;
    // Nothing is moved and the strip stays the whole screen, so this is a full redraw.
    case PanDirection::none: break;
    }
    return draw(x, y, strip, keys);
}

} // namespace kiv
