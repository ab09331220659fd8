// Reading and writing the pixel rows of a graphics screen, and the video
// registers that byte copies of planar memory depend on.
#include "capture/screen_rows.hpp"

#include "pc/far_ptr.hpp"

namespace kiv {
namespace {

// Moves pixel rows between video memory and plain byte rows in the planar, linear and banked
// layouts. A caller takes the geometry from capture_screen, keeps a PlaneAccess alive, and then
// reads or writes rows by number. The row routines change the plane selection registers and do not
// restore them; PlaneAccess saves those values beforehand and puts them back when it ends.
constexpr std::uint16_t sequencer_index = 0x3C4, sequencer_data = 0x3C5;
constexpr std::uint16_t graphics_index = 0x3CE, graphics_data = 0x3CF;
constexpr std::uint8_t map_mask = 2, read_map_select = 4, bit_mask = 8;
constexpr std::uint16_t bank_size = 0x2000;

// Each register sits behind an index port, with its data at the next port up; the index must go
// out first.
std::uint8_t read_register(pc::Machine& m, std::uint16_t index_port, std::uint8_t index) {
    m.out(index_port, index);
    return m.in(static_cast<std::uint16_t>(index_port + 1));
}

void write_register(pc::Machine& m, std::uint16_t index_port, std::uint8_t index, std::uint8_t value) {
    m.out(index_port, index);
    m.out(static_cast<std::uint16_t>(index_port + 1), value);
}

// Mode 20 has to be tested first, since the second test would send it to A000h with the planar
// modes.
std::uint16_t segment_of(int mode) {
    if (mode == 20) return 0xB000;
    return mode < 7 ? 0xB800 : 0xA000;
}

// Where row y starts in the segment, before the page offset.
std::uint16_t row_address(const CaptureScreen& s, std::uint16_t y) {
    const auto bpl = static_cast<std::uint16_t>(s.mode.bytes_per_line);
    if (s.mode.planes == 4 || s.mode.mode == 19) return static_cast<std::uint16_t>(y * bpl);
    // Neighbouring rows lie in different banks of 2000h bytes. In mode 6, with 80 bytes a line,
    // row 5 is row 2 of bank 1: 2000h + 160 = 20A0h.
    const std::uint16_t banks = s.mode.mode == 20 ? 4 : 2;
    return static_cast<std::uint16_t>((y % banks) * bank_size + (y / banks) * bpl);
}

} // namespace

std::optional<CaptureScreen> capture_screen(pc::Machine& machine) {
    auto& mem = machine.memory();
    const std::uint8_t bios_mode = mem.read8(pc::FarPtr{0x40, 0x49});
    // Rejects numbers above the highest mode handled here before picture_mode is asked; the modes
    // it has no geometry for end at the next test.
    if (bios_mode > 20) return std::nullopt;
    const auto mode = picture_mode(bios_mode);
    if (!mode) return std::nullopt;
    return CaptureScreen{*mode, segment_of(bios_mode), mem.read16(pc::FarPtr{0x40, 0x4E})};
}

PlaneAccess::PlaneAccess(pc::Machine& machine, const CaptureScreen& screen)
    : machine_(machine), planar_(screen.mode.planes == 4) {
    // In the other modes no port is touched, and the destructor tests the same flag, so it never
    // writes back values that were not read.
    if (!planar_) return;
    // All the saving comes before the first change, or the destructor would restore this class's
    // own settings.
    map_mask_ = read_register(machine_, sequencer_index, map_mask);
    for (std::uint8_t i = 0; i < graphics_.size(); ++i) graphics_[i] = read_register(machine_, graphics_index, i);
    // Set/reset 0 and off, no compare, rotate 0 with function replace, mode 0
    // (write and read), bit mask FFh: bytes go in and come out as they are.
    for (const std::uint8_t i : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{3}, std::uint8_t{5}})
        write_register(machine_, graphics_index, i, 0);
    // With FFh all eight bits of a written byte come from the processor. Register 4 is left to
    // read_screen_row, which sets it for each plane; registers 2 and 7 matter only in read mode 1.
    write_register(machine_, graphics_index, bit_mask, 0xFF);
}

PlaneAccess::~PlaneAccess() {
    if (!planar_) return;
    // Needed after write_screen_row, which leaves only plane 3 enabled. The loop below likewise
    // resets the read plane, which read_screen_row leaves at 3.
    write_register(machine_, sequencer_index, map_mask, map_mask_);
    for (std::uint8_t i = 0; i < graphics_.size(); ++i) write_register(machine_, graphics_index, i, graphics_[i]);
}

void read_screen_row(pc::Machine& machine, const CaptureScreen& screen, std::uint16_t y, std::span<std::uint8_t> row) {
    auto& mem = machine.memory();
    const auto bpl = static_cast<std::uint16_t>(screen.mode.bytes_per_line);
    // One address serves all four planes, as they share the same offsets; only the register
    // selects between them.
    const pc::FarPtr at{screen.segment, static_cast<std::uint16_t>(screen.page_offset + row_address(screen, y))};
    for (int p = 0; p < screen.mode.planes; ++p) {
        if (screen.mode.planes == 4)
            write_register(machine, graphics_index, read_map_select, static_cast<std::uint8_t>(p));
        // Stops at the end of a span shorter than a full row. With 80 bytes a line, byte 5 of
        // plane 2 goes to row[165].
        for (std::uint16_t i = 0; i < bpl && p * bpl + i < static_cast<int>(row.size()); ++i) {
            row[static_cast<std::size_t>(p * bpl + i)] = mem.read8(at.plus(i));
        }
    }
}

void write_screen_row(pc::Machine& machine, const CaptureScreen& screen, std::uint16_t y,
                      std::span<const std::uint8_t> row) {
    auto& mem = machine.memory();
    const auto bpl = static_cast<std::uint16_t>(screen.mode.bytes_per_line);
    const pc::FarPtr at{screen.segment, static_cast<std::uint16_t>(screen.page_offset + row_address(screen, y))};
    for (int p = 0; p < screen.mode.planes; ++p) {
        if (screen.mode.planes == 4)
            write_register(machine, sequencer_index, map_mask, static_cast<std::uint8_t>(1 << p));
        // A short span writes only the bytes it has and leaves the rest of the screen row
        // unchanged.
        for (std::uint16_t i = 0; i < bpl && p * bpl + i < static_cast<int>(row.size()); ++i) {
            mem.write8(at.plus(i), row[static_cast<std::size_t>(p * bpl + i)]);
        }
    }
}

} // namespace kiv
