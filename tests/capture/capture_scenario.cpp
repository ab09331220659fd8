// The capture fixture: the graphics application, and the expected picture
// file computed from the screen's pixels with the capture library's writer.
#include "tests/capture/capture_scenario.hpp"

#include "pc/video.hpp"
#include "picture/capture_file.hpp"
#include "picture/colour_map.hpp"
#include "picture/picture_modes.hpp"
#include "picture/picture_writer.hpp"

#include <algorithm>
#include <random>

namespace kiv::test {

// Order matters: the mode set comes first because it resets screen and palette, then pixels, then
// colours. The values set are kept in `palette`, from which expected_file() builds the file's
// colour map.
void GraphicsApp::set_up(pc::Machine& m, const pc::ProgramStart&) {
    pc::Regs r;
    if (mode_ == 20) {
        // The Hercules graphics screen has no BIOS mode to ask for, so the card is programmed
        // directly: the configuration switch at 3BFh first, as it must permit graphics before the
        // mode register at 3B8h can turn them on.
        m.out(0x3BF, 0x03);
        m.out(0x3B8, 0x0A);
        // No BIOS call ran to record the mode, so 20 (14h) is stored by hand in the BIOS data
        // area's current mode byte.
        m.memory().write8(pc::FarPtr{0x40, 0x49}, 0x14);
    } else {
        r.ax = static_cast<std::uint16_t>(mode_);
        m.interrupt(0x10, r);
    }
    const PictureMode pm = *picture_mode(mode_);
    std::mt19937 rng(seed_);
    // One bit in each of four planes gives 1 << 4 = 16 colours.
    const int colours = 1 << (pm.bits_per_pixel * pm.planes);
    for (int y = 0; y < pm.lines; ++y) {
        for (int x = 0; x < pm.pixels_per_line; ++x) {
            // Runs of equal pixels as well as noise, so the encoder meets both.
            const auto c = static_cast<std::uint8_t>((x / 24 + y / 10) % 3 == 0 ? (y % colours) : rng() % colours);
            m.video().put_pixel(x, y, c);
        }
    }
    if (pm.planes == 4) {
        for (std::uint8_t k = 0; k < 16; ++k) {
            // An EGA palette register holds six bits, hence values 0 to 63.
            palette[k] = static_cast<std::uint8_t>(rng() % 64);
            r = pc::Regs{};
            r.ax = 0x1000;
            // BH carries the value and BL the register: 2Ah for register 3 makes BX 2A03h.
            r.bx = static_cast<std::uint16_t>(palette[k] << 8 | k);
            m.interrupt(0x10, r);
        }
    } else if (mode_ < 7) {
        // BH 0 sets the background and BH 1 picks the palette. The BIOS keeps the outcome at
        // 40:66, where expected_file() reads it.
        r = pc::Regs{};
        r.ax = 0x0B00;
        r.bx = 0x0015; // background 5 with intensity
        m.interrupt(0x10, r);
        r = pc::Regs{};
        r.ax = 0x0B00;
        r.bx = 0x0100;
        m.interrupt(0x10, r);
    }
    // Last, so that a test's own registers or mode set are what the capture meets.
    if (after_draw) after_draw(m);
}

// Kivcapt is loaded before the application starts, so its kernel sees the application's mode set
// and palette calls. A failed load isn't checked here; it only shows in load_code.
void CaptureScenario::boot(int mode, pc::MachineConfig config, std::uint32_t seed,
                           std::function<void(pc::Machine&)> after_draw) {
    config.cwd = dir();
    sc_ = std::make_unique<pc::test::Scenario>(std::move(config));
    kivcapt_ = std::make_shared<Kivcapt>();
    load_code = pc::test::run_program(sc_->machine(), kivcapt_, 20);
    app_ = std::make_shared<GraphicsApp>(mode, seed);
    app_->after_draw = std::move(after_draw);
    sc_->start(app_, {}, 4);
}

// Gives the write 30 ticks. If the file exists, the overwrite question is still up on return and
// the test must answer it.
void CaptureScenario::capture_to(const std::string& name) {
    hot_key();
    type(name);
    press(pc::key(pc::scan::enter), 30);
}

std::vector<std::uint8_t> CaptureScenario::pixels() {
    const pc::Video& v = machine().video();
    // The mode comes from the video hardware, not from the application, and must be one that
    // picture_mode() knows.
    const int mode = v.hercules_graphics() ? 20 : v.mode();
    const PictureMode pm = *picture_mode(mode);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < pm.lines; ++y)
        for (int x = 0; x < pm.pixels_per_line; ++x) out.push_back(v.pixel(x, y));
    return out;
}

// Works from the live machine, so call it while the captured picture is still up and with that
// screen's own mode.
std::vector<std::uint8_t> CaptureScenario::expected_file(int mode) {
    const PictureMode pm = *picture_mode(mode);
    const std::vector<std::uint8_t> px = pixels();
    const auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * pm.pixels_per_line + x)]; };
    if (mode == 19) {
        CaptureHeader h;
        for (int i = 0; i < 256; ++i) {
            const pc::Rgb c = machine().video().dac(i);
            h.colour_table[static_cast<std::size_t>(3 * i)] = c.r;
            h.colour_table[static_cast<std::size_t>(3 * i + 1)] = c.g;
            h.colour_table[static_cast<std::size_t>(3 * i + 2)] = c.b;
        }
        return write_capture_picture(h, px);
    }
    // Rows as video memory holds them, rebuilt from the pixels: planes one
    // after the other, the leftmost pixel in the high bits.
    std::vector<std::uint8_t> rows;
    const int ppb = 8 / pm.bits_per_pixel;
    for (int y = 0; y < pm.lines; ++y) {
        for (int p = 0; p < pm.planes; ++p) {
            for (int i = 0; i < pm.bytes_per_line; ++i) {
                std::uint8_t b = 0;
                for (int k = 0; k < ppb; ++k) {
                    const std::uint8_t c = at(i * ppb + k, y);
                    // With four planes, each holds one bit of the value: 5 sets planes 0 and 2 and
                    // clears 1 and 3.
                    const std::uint8_t v = pm.planes == 4 ? static_cast<std::uint8_t>((c >> p) & 1) : c;
                    // At two bits a pixel the shifts run 6, 4, 2, 0, so pixels 1, 2, 3, 0 pack to
                    // 6Ch.
                    b = static_cast<std::uint8_t>(b | v << (8 - pm.bits_per_pixel * (k + 1)));
                }
                rows.push_back(b);
            }
        }
    }
    PictureHeader h = screen_picture_header(pm);
    if (pm.planes == 4) {
        // A test that changes the palette behind the application's back must update app_->palette
        // first.
        h.colour_map = ega_colour_map(app_->palette);
    } else if (mode < 7) {
        const CgaMapBytes cga = cga_map_bytes(machine().memory().read8(pc::FarPtr{0x40, 0x66}), mode);
        h.colour_map[0] = cga.background;
        h.colour_map[3] = cga.select;
    }
    return write_run_length_picture(h, rows, mode == 6);
}

std::vector<std::string> CaptureScenario::files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir())) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order, and tests compare the list as a whole.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kiv::test
