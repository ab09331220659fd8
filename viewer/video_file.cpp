// Saving and restoring the text screen around the picture display. The
// file is made with "create new" so that a file of the user's that happens
// to carry the configured name is never truncated, and it is deleted only
// by the pop-up that made it.
#include "viewer/video_file.hpp"

#include "pc/layout.hpp"
#include "pc/regs.hpp"
#include "viewer/dos_byte_source.hpp"
#include "viewer/graphics_view.hpp"

#include <algorithm>
#include <string>

namespace kiv {
namespace {

constexpr std::uint16_t first_piece = 2048;
constexpr std::uint16_t piece = 3072;

pc::FarPtr bios_at(std::uint16_t offset) {
    return pc::FarPtr{pc::bios_segment, offset};
}

void video_call(FrontEnd& fe, pc::Regs& r) {
    fe.machine.interrupt(0x10, r);
}

constexpr std::size_t scratch_size = 128; // what a caller's scratch area holds

// The configured name at `scratch`, in the session's private directory when
// it names none of its own; false when there is none.
bool put_video_file_name(FrontEnd& fe, pc::FarPtr scratch) {
    const std::string_view name = config_name_text(fe.config.video_file);
    if (name.empty()) return false;
    std::string full;
    const std::string_view dir(fe.state.private_directory.data());
    if (name.find_first_of("\\/:") == std::string_view::npos && !dir.empty() && dir.size() + name.size() < scratch_size)
        full = dir;
    full += name;
    fe.machine.memory().write_string(scratch, full);
    return true;
}

void delete_file(FrontEnd& fe, pc::FarPtr name) {
    pc::Regs r;
    r.ax = 0x4100;
    r.ds = name.segment;
    r.dx = name.offset;
    fe.machine.interrupt(0x21, r);
}

bool is_vga(FrontEnd& fe) {
    pc::Regs r;
    r.ax = 0x1A00;
    video_call(fe, r);
    return r.al() == 0x1A;
}

// The VGA's 17 palette registers and 256 DAC entries, read or written at
// `area` by the BIOS functions named.
void palette_block(FrontEnd& fe, std::uint16_t registers_ax, std::uint16_t dac_ax, pc::FarPtr area) {
    pc::Regs r;
    r.ax = registers_ax;
    r.es = area.segment;
    r.dx = area.offset;
    video_call(fe, r);
    pc::Regs d;
    d.ax = dac_ax;
    d.bx = 0;
    d.cx = 256;
    d.es = area.segment;
    d.dx = static_cast<std::uint16_t>(area.offset + 17);
    video_call(fe, d);
}

} // namespace

void read_private_directory(pc::Machine& machine, std::uint16_t psp, std::span<char> out) {
    std::fill(out.begin(), out.end(), '\0');
    const auto& mem = machine.memory();
    const pc::FarPtr env{mem.read16(pc::FarPtr{psp, 0x2C}), 0};
    if (env.segment == 0) return;
    constexpr std::string_view key = "KIV_SESSION=";
    std::uint32_t at = 0;
    while (at < 0x7FF0) {
        const std::string entry = mem.read_string(env.plus(at), 256);
        if (entry.empty()) return;
        at += static_cast<std::uint32_t>(entry.size() + 1);
        if (!entry.starts_with(key)) continue;
        const std::string_view value = std::string_view(entry).substr(key.size());
        const std::size_t last = value.find_last_of("\\/");
        if (last == std::string_view::npos || last + 1 >= out.size()) return;
        std::copy_n(value.begin(), last + 1, out.begin());
        return;
    }
}

bool open_video_file(FrontEnd& fe, pc::FarPtr scratch) {
    if (!put_video_file_name(fe, scratch)) return false;
    pc::Regs r;
    r.ax = 0x5B00;
    r.cx = 0;
    r.ds = scratch.segment;
    r.dx = scratch.offset;
    fe.machine.interrupt(0x21, r);
    if (r.cf) return false;
    const std::uint16_t handle = r.ax;

    pc::Regs w;
    w.ax = 0x4000;
    w.bx = handle;
    w.cx = text_memory_size;
    w.ds = fe.screen.context().text_segment;
    w.dx = 0;
    fe.machine.interrupt(0x21, w);
    if (w.cf || w.ax != text_memory_size) {
        dos_close(fe.machine, handle);
        delete_file(fe, scratch);
        return false;
    }
    fe.state.video_file_handle = handle;
    fe.state.video_file_open = true;
    return true;
}

void close_video_file(FrontEnd& fe) {
    if (!fe.state.video_file_open) return;
    dos_close(fe.machine, fe.state.video_file_handle);
    fe.state.video_file_open = false;
    if (put_video_file_name(fe, fe.small_save)) delete_file(fe, fe.small_save);
}

TextScreenState save_text_state(FrontEnd& fe, pc::FarPtr palette_area) {
    TextScreenState s;
    const auto& ctx = fe.screen.context();
    s.mode = ctx.video_mode;
    s.rows = ctx.rows;
    s.text_segment = ctx.text_segment;
    const auto& mem = fe.machine.memory();
    for (std::uint16_t i = 0; i < bios_video_bytes; ++i)
        s.bios[i] = mem.read8(bios_at(static_cast<std::uint16_t>(pc::bda::video_mode + i)));
    for (std::uint16_t i = 0; i < s.ega_bios.size(); ++i)
        s.ega_bios[i] = mem.read8(bios_at(static_cast<std::uint16_t>(pc::bda::rows + i)));
    s.vga = is_vga(fe);
    if (s.vga) palette_block(fe, 0x1009, 0x1017, palette_area);
    return s;
}

void restore_text_screen(FrontEnd& fe, const TextScreenState& s, pc::FarPtr buffer, pc::FarPtr palette_area) {
    auto& mem = fe.machine.memory();
    const bool colour_text = s.mode == 2 || s.mode == 3;
    if (s.vga && colour_text) {
        // Scan lines for the next mode set: 350 for 43 rows of 8 x 8 or 25 of
        // 8 x 14, else 400 (25 of 8 x 16, 28, 50).
        const bool lines_350 = s.rows == 43 || (s.rows == 25 && s.ega_bios[1] == 14);
        pc::Regs r;
        r.ax = lines_350 ? 0x1201 : 0x1202;
        r.bx = 0x0030;
        video_call(fe, r);
    }
    pc::Regs m;
    m.ax = s.mode;
    video_call(fe, m);
    if (colour_text && (s.rows == 43 || s.rows == 50 || s.rows == 28)) {
        pc::Regs f;
        f.ax = s.rows == 28 ? 0x1111 : 0x1112;
        f.bx = 0;
        video_call(fe, f);
    }

    // The cursor shape as it was, without the BIOS adjusting it for the font.
    const std::uint8_t ega_info = mem.read8(bios_at(pc::bda::ega_info));
    mem.write8(bios_at(pc::bda::ega_info), static_cast<std::uint8_t>(ega_info | 1));
    pc::Regs c;
    c.ax = 0x0100;
    c.cx = static_cast<std::uint16_t>(s.bios[pc::bda::cursor_shape - pc::bda::video_mode] |
                                      s.bios[pc::bda::cursor_shape + 1 - pc::bda::video_mode] << 8);
    video_call(fe, c);
    mem.write8(bios_at(pc::bda::ega_info), ega_info);

    const std::uint8_t page = s.bios[pc::bda::active_page - pc::bda::video_mode];
    pc::Regs p;
    p.ax = static_cast<std::uint16_t>(0x0500 | page);
    video_call(fe, p);
    pc::Regs cur;
    cur.ax = 0x0200;
    cur.bx = static_cast<std::uint16_t>(page << 8);
    cur.dx = static_cast<std::uint16_t>((fe.state.reference_row & 0xFF) << 8 | (fe.state.reference_column & 0xFF));
    video_call(fe, cur);

    if (s.vga) palette_block(fe, 0x1002, 0x1012, palette_area);
    if ((s.bios[pc::bda::mode_control - pc::bda::video_mode] & 0x20) == 0) {
        pc::Regs b; // bright backgrounds instead of blinking
        b.ax = 0x1003;
        b.bx = 0;
        video_call(fe, b);
    }

    for (std::uint16_t i = 0; i < bios_video_bytes; ++i)
        mem.write8(bios_at(static_cast<std::uint16_t>(pc::bda::video_mode + i)), s.bios[i]);
    for (std::uint16_t i = 0; i < s.ega_bios.size(); ++i)
        mem.write8(bios_at(static_cast<std::uint16_t>(pc::bda::rows + i)), s.ega_bios[i]);
    // The CGA's colour select (border) as the restored byte 0040:0066 says;
    // the mode set reset it.
    fe.machine.out(0x3D9, s.bios[pc::bda::cga_palette - pc::bda::video_mode]);

    if (!fe.state.video_file_open) return;
    const std::uint16_t handle = fe.state.video_file_handle;
    if (!dos_seek(fe.machine, handle, 0)) return;
    std::uint32_t at = pc::FarPtr{s.text_segment, 0}.linear();
    for (std::uint16_t done = 0; done < text_memory_size;) {
        const std::uint16_t want = done == 0 ? first_piece : piece;
        if (dos_read(fe.machine, handle, buffer, want) != want) return; // keep what the mode set left
        mem.copy(buffer.linear(), at, want);
        at += want;
        done = static_cast<std::uint16_t>(done + want);
    }
}

} // namespace kiv
