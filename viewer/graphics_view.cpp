// The graphics view of the help viewer: the first picture of a graphics
// line that the adaptor can show and whose file is found, in the video mode
// it names, panned with the arrow keys; Home and End step to the graphics
// lines before and after. The text screen is kept in the temporary video
// file and put back exactly before control goes back to the viewer.
#include "viewer/graphics_view.hpp"

#include "format/help_file.hpp"
#include "pc/regs.hpp"
#include "picture/picture_image.hpp"
#include "viewer/dialogs.hpp"
#include "viewer/dos_byte_source.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/picture_view.hpp"
#include "viewer/video_file.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kiv {
namespace {

// The large save area while a picture shows: the row buffer and decoding
// room, the file buffer, and at the end the saved palette and DAC.
constexpr std::uint16_t work_room = 4 * 80 + 320 + 3;
constexpr std::uint16_t palette_offset = large_save_size - palette_save_size;
constexpr std::uint16_t file_buffer_size = palette_offset - work_room;
constexpr std::uint16_t path_room = 128; // a directory and a picture name on their way to DOS

// Codes of the picture keys.
namespace picture_code {
inline constexpr std::uint8_t none = 0, next_line = 1, previous_line = 2, leave = 3, keyword_menu = 4, text = 5;
inline constexpr std::uint8_t previous_keyword = 6, next_keyword = 7, previous_review = 8, next_review = 9;
inline constexpr std::uint8_t left = 10, right = 11, page_left = 12, page_right = 13;
inline constexpr std::uint8_t up = 14, down = 15, page_up = 16, page_down = 17;
} // namespace picture_code

// Pan positions stay far inside the 16-bit fields they are kept in.
constexpr std::int32_t max_pan = 30000;

class PictureKeys final : public KeyPoll {
public:
    PictureKeys(FrontEnd& fe, const std::int32_t& x, const std::int32_t& y) : fe_(fe), x_(x), y_(y) {}

    std::uint8_t poll() override {
        return fe_.screen.key_waiting() ? code_of(fe_.screen.read_key()) : picture_code::none;
    }

    [[nodiscard]] std::uint8_t code_of(const Key& k) {
        namespace pk = picture_code;
        if (k.extended()) {
            switch (k.scan) {
            case key::home:
                return line_step(fe_.help.help_find_marker_backward(fe_.state.top_line, graphics_marker),
                                 pk::previous_line);
            case key::end:
                return line_step(fe_.help.help_find_marker_forward(fe_.state.top_line, graphics_marker), pk::next_line);
            case key::left: return x_ > 0 ? pk::left : pk::none;
            case key::right: return pk::right;
            case key::ctrl_left: return x_ > 0 ? pk::page_left : pk::none;
            case key::ctrl_right: return pk::page_right;
            case key::up: return y_ > 0 ? pk::up : pk::none;
            case key::down: return pk::down;
            case key::page_up: return y_ > 0 ? pk::page_up : pk::none;
            case key::page_down: return pk::page_down;
            case key::ctrl_page_up: return fe_.state.keyword_index > 0 ? pk::previous_keyword : pk::none;
            case key::ctrl_page_down:
                return fe_.state.keyword_index < fe_.help.keyword_count() - 1 ? pk::next_keyword : pk::none;
            default: return pk::none;
            }
        }
        switch (k.character) {
        case key::backspace: return pk::keyword_menu;
        case key::escape: return pk::leave;
        case '-': return fe_.config.review_position > 0 ? pk::previous_review : pk::none;
        case '+': return fe_.config.review_position + 1 < fe_.config.review_count ? pk::next_review : pk::none;
        case 'G':
        case 'g': return pk::text;
        default: return pk::none;
        }
    }

    // The graphics line Home or End found.
    [[nodiscard]] std::int32_t target_line() const { return target_line_; }

private:
    std::uint8_t line_step(std::int32_t line, std::uint8_t code) {
        if (line < 0) return picture_code::none;
        target_line_ = line;
        return code;
    }

    FrontEnd& fe_;
    const std::int32_t& x_;
    const std::int32_t& y_;
    std::int32_t target_line_ = -1;
};

// The stored bytes of a graphics line, copied out of the reader, with its
// picture count checked: 1 to 13 records, all inside the line.
struct GraphicsLineBytes {
    std::array<std::uint8_t, max_stored_line + 1> bytes{};
    std::uint16_t length = 0;
    [[nodiscard]] std::uint8_t count() const { return bytes[2]; }
    [[nodiscard]] GraphicsPicture picture(std::size_t i) const {
        return GraphicsPicture::decode(std::span<const std::uint8_t, graphics_picture_size>(
            bytes.data() + graphics_head_size + i * graphics_picture_size, graphics_picture_size));
    }
};

bool read_graphics_line(FrontEnd& fe, std::int32_t k, GraphicsLineBytes& out) {
    if (k < 0 || k >= fe.help.line_count()) return false;
    std::uint32_t position = 0;
    if (!fe.help.help_line_position(k, position) || !fe.help.help_read_line(fe.help.line_length(k))) return false;
    const auto raw = fe.help.raw_line();
    if (raw.size() < graphics_head_size || line_kind(raw) != LineKind::graphics) return false;
    const std::uint8_t count = raw[2];
    if (count < 1 || count > max_pictures || graphics_head_size + count * graphics_picture_size > raw.size())
        return false;
    out.length = static_cast<std::uint16_t>(std::min(raw.size(), out.bytes.size()));
    std::copy_n(raw.begin(), out.length, out.bytes.begin());
    return true;
}

bool mode_tried(std::uint8_t adaptor, std::uint8_t mode) {
    switch (static_cast<AdaptorType>(adaptor)) {
    case AdaptorType::cga: return mode < 7;
    case AdaptorType::ega: return mode < 17;
    case AdaptorType::vga: return true;
    default: return false;
    }
}

// Switches to the record's mode; false when this adaptor does not show it.
bool enter_mode(FrontEnd& fe, std::uint8_t mode) {
    if (fe.config.adaptor == static_cast<std::uint8_t>(AdaptorType::hercules)) {
        if (mode != 20) return false;
        fe.screen.hercules_graphics_on();
        return true;
    }
    if (!mode_tried(fe.config.adaptor, mode)) return false;
    pc::Regs set;
    set.ax = mode;
    fe.machine.interrupt(0x10, set);
    pc::Regs get;
    get.ax = 0x0F00;
    fe.machine.interrupt(0x10, get);
    return (get.al() & 0x7F) == mode;
}

struct OpenedPicture {
    std::uint16_t handle = 0;
    GraphicsPicture record{};
    ScreenGeometry geometry{};
};

// The first record, in the help file's directory and then in the alternate
// graphics directory, whose mode this adaptor shows and whose file opens.
bool choose_picture(FrontEnd& fe, const GraphicsLineBytes& line, OpenedPicture& out) {
    const std::string_view help_name = config_name_text(fe.config.help_file);
    const std::size_t cut = help_name.find_last_of("\\/:");
    const std::array<std::string_view, 2> directories{
        cut == std::string_view::npos ? std::string_view{} : help_name.substr(0, cut + 1),
        config_name_text(fe.config.graphics_dir)};
    for (std::size_t d = 0; d < directories.size(); ++d) {
        if (d > 0 && directories[d].empty()) continue;
        for (std::size_t i = 0; i < line.count(); ++i) {
            const GraphicsPicture record = line.picture(i);
            const auto geometry = screen_geometry(record.video_mode);
            if (!geometry || !enter_mode(fe, record.video_mode)) continue;
            const std::string name = record.name();
            std::array<char, path_room> path{};
            if (name.empty() || directories[d].size() + name.size() >= path.size()) continue;
            std::copy(directories[d].begin(), directories[d].end(), path.begin());
            std::copy(name.begin(), name.end(), path.begin() + static_cast<std::ptrdiff_t>(directories[d].size()));
            const std::string_view full(path.data(), directories[d].size() + name.size());
            if (dos_open_read(fe.machine, full, fe.large_save, path_room, out.handle)) {
                out.record = record;
                out.geometry = *geometry;
                return true;
            }
        }
    }
    return false;
}

// The colours a picture asks for: all 256 DAC entries of a 256-colour file,
// the EGA palette registers of a 16-colour one, the CGA background and
// palette; a file without a valid colour map keeps the mode's own.
bool set_picture_colours(FrontEnd& fe, const OpenedPicture& pic, const PictureLayout& layout, pc::FarPtr io) {
    if (pic.geometry.mode == 19) {
        constexpr std::uint16_t table_at = 12;
        if (!dos_seek(fe.machine, pic.handle, table_at) || dos_read(fe.machine, pic.handle, io, 768) != 768)
            return false;
        pc::Regs r;
        r.ax = 0x1012;
        r.bx = 0;
        r.cx = 256;
        r.es = io.segment;
        r.dx = io.offset;
        fe.machine.interrupt(0x10, r);
        return true;
    }
    if (!layout.colour_map_valid) return true;
    if (layout.planes == 4) {
        for (std::uint8_t k = 0; k < 16; ++k) {
            pc::Regs r;
            r.ax = 0x1000;
            r.bx = static_cast<std::uint16_t>(layout.ega_registers[k] << 8 | k);
            fe.machine.interrupt(0x10, r);
        }
    } else if (pic.geometry.mode < 7) {
        pc::Regs b;
        b.ax = 0x0B00;
        b.bx = layout.cga.background;
        fe.machine.interrupt(0x10, b);
        pc::Regs p;
        p.ax = 0x0B00;
        p.bx = static_cast<std::uint16_t>(0x0100 | layout.cga.palette);
        fe.machine.interrupt(0x10, p);
    }
    return true;
}

// Shows the picture and pans it until a key other than a pan key; returns that key's code.
std::uint8_t pan_picture(FrontEnd& fe, PictureView& view, const ScreenGeometry& g, PictureKeys& keys, std::int32_t& x,
                         std::int32_t& y) {
    namespace pk = picture_code;
    const std::int32_t ppb = g.pixels_per_byte();
    const std::uint16_t step_bytes = g.bits == 8 ? 8 : 2;
    const std::uint16_t step_rows = 20;
    const std::int32_t wide_step = (g.row_bytes - 1) * ppb;
    const std::int32_t tall_step = g.rows - 10;

    bool whole_undrawn = false; // a whole redraw was stopped by a key
    PanDirection strip_undrawn = PanDirection::none;
    std::int32_t undrawn = 0; // bytes or rows of the stopped strip

    std::uint8_t code = view.draw(x, y, view.whole_screen(), keys);
    whole_undrawn = code != pk::none;
    for (;;) {
        if (code == pk::none) code = keys.code_of(fe.screen.read_key());
        if (code == pk::none) continue;
        if (code < pk::left) return code;

        std::int32_t nx = x, ny = y;
        PanDirection dir = PanDirection::none;
        switch (code) {
        case pk::left:
            nx -= step_bytes * ppb;
            dir = PanDirection::left;
            break;
        case pk::right:
            nx += step_bytes * ppb;
            dir = PanDirection::right;
            break;
        case pk::page_left: nx -= wide_step; break;
        case pk::page_right: nx += wide_step; break;
        case pk::up:
            ny -= step_rows;
            dir = PanDirection::up;
            break;
        case pk::down:
            ny += step_rows;
            dir = PanDirection::down;
            break;
        case pk::page_up: ny -= tall_step; break;
        default: ny += tall_step; break;
        }
        x = std::clamp(nx, std::int32_t{0}, max_pan);
        y = std::clamp(ny, std::int32_t{0}, max_pan);
        fe.state.pan_x = static_cast<std::int16_t>(x);
        fe.state.pan_y = static_cast<std::int16_t>(y);

        const bool horizontal = dir == PanDirection::left || dir == PanDirection::right;
        std::int32_t extent = horizontal ? step_bytes : step_rows;
        if (strip_undrawn == dir) extent += undrawn;
        const bool whole = dir == PanDirection::none || x != nx || y != ny || whole_undrawn ||
                           (strip_undrawn != PanDirection::none && strip_undrawn != dir) ||
                           extent >= (horizontal ? g.row_bytes : g.rows);
        whole_undrawn = false;
        strip_undrawn = PanDirection::none;
        if (whole) {
            code = view.draw(x, y, view.whole_screen(), keys);
            whole_undrawn = code != pk::none;
            continue;
        }

        code = view.scroll(dir, horizontal ? step_bytes : step_rows, static_cast<std::uint16_t>(extent), x, y, keys);
        if (code != pk::none) {
            strip_undrawn = dir;
            undrawn = extent;
        }
    }
}

// Reads the chosen picture's header, sets its colours and pans it; returns
// the code that ended the display (text when the file is unusable), and
// for Home and End the graphics line they go to.
std::uint8_t show_picture(FrontEnd& fe, const OpenedPicture& pic, std::int32_t& target_line) {
    const pc::FarPtr io = fe.large_save.plus(work_room);
    DosByteSource source(fe.machine, pic.handle, io, file_buffer_size);
    PictureLayout layout;
    if (read_picture_layout(source, pic.geometry.mode, layout) != PictureError::none) return picture_code::text;
    if (!set_picture_colours(fe, pic, layout, io)) return picture_code::text;

    std::int32_t x = fe.state.pan_x;
    std::int32_t y = fe.state.pan_y;
    if (x == -1) {
        x = static_cast<std::int16_t>(pic.record.x);
        y = static_cast<std::int16_t>(pic.record.y);
    }
    x = std::clamp(x, std::int32_t{0}, max_pan);
    y = std::clamp(y, std::int32_t{0}, max_pan);
    fe.state.pan_x = static_cast<std::int16_t>(x);
    fe.state.pan_y = static_cast<std::int16_t>(y);

    const std::span<std::uint8_t> work{fe.machine.memory().raw(fe.large_save.linear()), work_room};
    PictureView view(fe.machine, fe.screen, source, layout, pic.geometry, work, source.io_bytes());
    PictureKeys pan_keys(fe, x, y);
    const std::uint8_t code = pan_picture(fe, view, pic.geometry, pan_keys, x, y);
    target_line = pan_keys.target_line();
    return code;
}

PictureOutcome back_to_text(FrontEnd& fe) {
    fe.config.graphics_view = 0;
    return PictureOutcome::text;
}

} // namespace

PictureOutcome show_pictures(FrontEnd& fe) {
    namespace pk = picture_code;
    if (fe.config.adaptor == static_cast<std::uint8_t>(AdaptorType::mda)) return back_to_text(fe);
    const std::int32_t first = fe.help.help_find_marker_forward(fe.state.top_line - 1, graphics_marker);
    if (first < 0) return back_to_text(fe);
    fe.state.top_line = static_cast<std::int16_t>(first);

    if (!fe.state.video_file_open && !open_video_file(fe, fe.large_save)) {
        message_line(fe, "Can't open save file", 0);
        return back_to_text(fe);
    }
    const pc::FarPtr palette_area = fe.large_save.plus(palette_offset);
    const TextScreenState saved = save_text_state(fe, palette_area);

    std::uint8_t code = pk::text;
    for (;;) {
        GraphicsLineBytes line;
        OpenedPicture pic;
        if (!read_graphics_line(fe, fe.state.top_line, line) || !choose_picture(fe, line, pic)) {
            code = pk::text;
            break;
        }
        std::int32_t target_line = -1;
        code = show_picture(fe, pic, target_line);
        dos_close(fe.machine, pic.handle);
        if (code != pk::next_line && code != pk::previous_line) break;
        fe.state.top_line = static_cast<std::int16_t>(target_line);
        fe.state.pan_x = -1;
    }

    restore_text_screen(fe, saved, fe.large_save, palette_area);
    review_save(fe);
    switch (code) {
    case pk::leave: return PictureOutcome::leave;
    case pk::keyword_menu: return PictureOutcome::keyword_menu;
    case pk::previous_review:
    case pk::next_review:
        fe.config.review_position =
            static_cast<std::uint16_t>(fe.config.review_position + (code == pk::next_review ? 1 : -1));
        (void)review_restore(fe);
        return PictureOutcome::changed_entry;
    case pk::previous_keyword:
    case pk::next_keyword: {
        const std::int32_t step = code == pk::next_keyword ? 1 : -1;
        if (!fe.help.help_load_keyword(fe.state.keyword_index + step)) return back_to_text(fe);
        fe.state.keyword_index += step;
        fe.state.menu_cursor += step;
        fe.state.menu_top = std::max(fe.state.menu_cursor - 1, std::int32_t{0});
        enter_entry(fe);
        return PictureOutcome::changed_entry;
    }
    default: return back_to_text(fe);
    }
}

} // namespace kiv
