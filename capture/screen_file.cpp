// The picture file of the screen, written with DOS from the work buffer.
#include "capture/screen_file.hpp"

#include "capture/dos_calls.hpp"
#include "picture/capture_file.hpp"
#include "picture/colour_map.hpp"
#include "picture/picture_header.hpp"
#include "picture/picture_writer.hpp"
#include "picture/run_length_encoder.hpp"

#include <algorithm>
#include <span>

namespace kiv {
namespace {

// Streams a captured screen into a DOS file the caller has already opened, as header first and
// rows after. Mode 19 gets a header with the DAC colours and raw rows; the other modes get a
// header with a colour map and run-length coded rows. Both paths push everything through the one
// work buffer and reuse it from stage to stage, so each stage must be written before the next one
// fills it. The first failed write ends the job with false and leaves the handle open with a
// partial file.
constexpr std::uint16_t rows_per_write = 20; // of mode 13h's 320 bytes: 6400 bytes a write

// The encoder's full buffer goes to the file; the buffer lies in the
// program's block, so DOS writes it from where it is.
class DosFileSink final : public ByteSink {
public:
    DosFileSink(pc::Machine& machine, std::uint16_t handle, pc::FarPtr base)
        : machine_(machine), handle_(handle), base_(base), host_(machine.memory().raw(base.linear())) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        // The span must lie inside the buffer at base_: its distance from host_ is the offset DOS
        // needs, so a span starting at host_ + 100 is written from base_ plus 100.
        const auto offset = static_cast<std::uint32_t>(bytes.data() - host_);
        return dos_write_all(machine_, handle_, base_.plus(offset), static_cast<std::uint16_t>(bytes.size()));
    }

private:
    pc::Machine& machine_;
    std::uint16_t handle_;
    pc::FarPtr base_;
    const std::uint8_t* host_;
};

bool write_bytes(pc::Machine& machine, std::uint16_t handle, pc::FarPtr work, std::span<const std::uint8_t> bytes) {
    // This overwrites the start of the work buffer, so anything read into it earlier must already
    // have been copied out.
    std::copy(bytes.begin(), bytes.end(), machine.memory().raw(work.linear()));
    return dos_write_all(machine, handle, work, static_cast<std::uint16_t>(bytes.size()));
}

bool write_colour_picture(pc::Machine& machine, const CaptureScreen& screen, std::uint16_t handle, pc::FarPtr work) {
    // The DAC as the BIOS reads it back: 256 entries of red, green, blue.
    pc::Regs r;
    // INT 10h, AX=1017h puts CX entries from number BX on at ES:DX: 256 entries of three bytes are
    // 768 bytes, well inside the work buffer.
    r.ax = 0x1017;
    r.bx = 0;
    r.cx = 256;
    r.es = work.segment;
    r.dx = work.offset;
    machine.interrupt(0x10, r);
    CaptureHeader header;
    // The header holds the last coordinates, not the sizes: 320 by 200 pixels give 319 and 199.
    header.x_max = static_cast<std::int16_t>(screen.mode.pixels_per_line - 1);
    header.y_max = static_cast<std::int16_t>(screen.mode.lines - 1);
    const std::uint8_t* dac = machine.memory().raw(work.linear());
    // The colours have to be in the header before write_bytes puts the encoded header over them.
    std::copy_n(dac, colour_table_size, header.colour_table.begin());
    if (!write_bytes(machine, handle, work, encode_capture_header(header))) return false;

    std::uint8_t* rows = machine.memory().raw(work.linear());
    const std::uint16_t row_size = screen.row_size();
    // Mode 13h's 200 lines take ten writes, the last starting at y = 180; the minimum below would
    // shorten a final block that is not full.
    for (std::uint16_t y = 0; y < screen.mode.lines; y = static_cast<std::uint16_t>(y + rows_per_write)) {
        const auto n = static_cast<std::uint16_t>(std::min<int>(rows_per_write, screen.mode.lines - y));
        for (std::uint16_t i = 0; i < n; ++i)
            read_screen_row(machine, screen, static_cast<std::uint16_t>(y + i), {rows + i * row_size, row_size});
        if (!dos_write_all(machine, handle, work, static_cast<std::uint16_t>(n * row_size))) return false;
    }
    return true;
}

bool write_run_length_file(pc::Machine& machine, const CaptureScreen& screen, std::uint16_t handle, pc::FarPtr work,
                           const std::array<std::uint8_t, 16>& palette) {
    PictureHeader header = screen_picture_header(screen.mode);
    const int mode = screen.mode.mode;
    // The 16-colour modes take their map from the palette copy passed in, the modes below 7 from
    // the BIOS's colour-select byte at 0040:0066. Mode 20 matches neither test and keeps the map
    // that screen_picture_header gave it.
    if (mode >= 13 && mode <= 18) {
        header.colour_map = ega_colour_map(palette);
    } else if (mode < 7) {
        const CgaMapBytes cga = cga_map_bytes(machine.memory().read8(pc::FarPtr{0x40, 0x66}), mode);
        header.colour_map[0] = cga.background;
        header.colour_map[3] = cga.select;
    }
    if (!write_bytes(machine, handle, work, encode_picture_header(header))) return false;

    // The row at the end of the work buffer, the codes before it.
    const std::uint16_t row_size = screen.row_size();
    std::uint8_t* base = machine.memory().raw(work.linear());
    // With rows of 320 bytes the row lies at 6400 to 6719 and the codes get 0 to 6399. The two
    // must not overlap, or codes would overwrite pixels still to be encoded.
    const std::span<std::uint8_t> row{base + capture_work_size - row_size, row_size};
    DosFileSink sink(machine, handle, work);
    BufferedRowEncoder encoder({base, static_cast<std::size_t>(capture_work_size - row_size)}, sink);
    for (std::uint16_t y = 0; y < screen.mode.lines; ++y) {
        read_screen_row(machine, screen, y, row);
        // The row is a copy, so complementing it in place leaves the screen as it was.
        if (mode == 6) complement_bytes(row);
        encoder.encode_row(row);
        if (encoder.failed()) return false;
    }
    return encoder.finish();
}

} // namespace

bool write_screen_file(pc::Machine& machine, const CaptureScreen& screen, std::uint16_t handle, pc::FarPtr work,
                       const std::array<std::uint8_t, 16>& palette) {
    // Lives until the return, so the application's registers come back after the last row and also
    // after a failed write.
    PlaneAccess access(machine, screen);
    return screen.mode.mode == 19 ? write_colour_picture(machine, screen, handle, work)
                                  : write_run_length_file(machine, screen, handle, work, palette);
}

} // namespace kiv
