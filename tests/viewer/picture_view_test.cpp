// The picture drawing on a machine without a pop-up: pictures of every
// mode, written by the capture library, opened through DOS and drawn at
// pan positions and in strips; the screen read back pixel for pixel.
#include "tests/viewer/picture_files.hpp"

#include "pc/machine.hpp"
#include "pc/regs.hpp"
#include "pc/video.hpp"
#include "resident/services.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"
#include "viewer/dos_byte_source.hpp"
#include "viewer/picture_view.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

namespace kiv::test {
namespace {

constexpr pc::FarPtr work_at{0x6000, 0x0000};
constexpr std::uint16_t work_size = 3215;
constexpr std::uint16_t room = 643;

// Stops the drawing with `code` at its n-th question, or never.
class CountingKeys final : public KeyPoll {
public:
    explicit CountingKeys(int stop_at = -1, std::uint8_t code = 0) : stop_at_(stop_at), code_(code) {}
    std::uint8_t poll() override { return ++asked == stop_at_ ? code_ : 0; }
    int asked = 0;

private:
    int stop_at_;
    std::uint8_t code_;
};

class PictureViewTest : public ::testing::Test {
protected:
    void start(pc::Adaptor adaptor) {
        pc::MachineConfig c;
        c.adaptor = adaptor;
        c.cwd = temp_.path();
        machine_ = std::make_unique<pc::Machine>(c);
        config_ = as_built_kivtop();
        screen_ = std::make_unique<ScreenServices>(*machine_, config_, pc::FarPtr{0x5000, 0});
    }
    void enter(int mode) {
        if (mode == 20) {
            screen_->hercules_graphics_on();
            return;
        }
        pc::Regs r;
        r.ax = static_cast<std::uint16_t>(mode);
        machine_->interrupt(0x10, r);
        ASSERT_EQ(machine_->video().mode(), mode);
    }
    // Opens the file through DOS and makes the view over it.
    void open(const std::string& name, const std::vector<std::uint8_t>& bytes, int mode) {
        write_bytes(temp_.path() / name, bytes);
        ASSERT_TRUE(dos_open_read(*machine_, name, work_at, 128, handle_));
        source_ = std::make_unique<DosByteSource>(*machine_, handle_, work_at.plus(room), work_size - room);
        ASSERT_EQ(read_picture_layout(*source_, mode, layout_), PictureError::none);
        geometry_ = *screen_geometry(mode);
        const std::span<std::uint8_t> work{machine_->memory().raw(work_at.linear()), room};
        view_ =
            std::make_unique<PictureView>(*machine_, *screen_, *source_, layout_, geometry_, work, source_->io_bytes());
    }
    [[nodiscard]] std::string shows(const ExpectedView& e, int x, int y) const {
        return e.compare(machine_->video(), x, y, geometry_.width(), geometry_.rows);
    }

    TempDir temp_{"kiv-picture-view"};
    std::unique_ptr<pc::Machine> machine_;
    ConfigBlock config_{};
    std::unique_ptr<ScreenServices> screen_;
    std::uint16_t handle_ = 0;
    std::unique_ptr<DosByteSource> source_;
    PictureLayout layout_;
    ScreenGeometry geometry_;
    std::unique_ptr<PictureView> view_;
};

struct ModeCase {
    int mode;
    pc::Adaptor adaptor;
};

class EveryMode : public PictureViewTest, public ::testing::WithParamInterface<ModeCase> {};

// Pictures larger than the screen, with a window that does not start at 0
// and bytes past its right edge, at positions that cut picture bytes and
// screen bytes at every bit offset.
TEST_P(EveryMode, ViewsMatchThePictureAtEveryPosition) {
    const ModeCase mc = GetParam();
    start(mc.adaptor);
    enter(mc.mode);
    const PictureMode m = *picture_mode(mc.mode);
    TestPicture shape{.mode = mc.mode,
                      .width = m.pixels_per_line + 37,
                      .height = m.lines + 45,
                      .x_min = 13,
                      .y_min = 6,
                      .spare_bytes = 2,
                      .seed = static_cast<std::uint32_t>(mc.mode)};
    const auto file = make_picture(shape);
    const ExpectedView expected(file, mc.mode);
    ASSERT_EQ(expected.decoded().error, PictureError::none);
    open("pic.pcx", file, mc.mode);

    const std::vector<std::pair<int, int>> positions{{0, 0},   {13, 6}, {14, 7},  {15, 30}, {17, 0},   {19, 100},
                                                     {21, 51}, {3, 2},  {45, 44}, {0, 40},  {900, 10}, {5, 2000}};
    for (const auto& [x, y] : positions) {
        CountingKeys keys;
        ASSERT_EQ(view_->draw(x, y, view_->whole_screen(), keys), 0);
        EXPECT_EQ(shows(expected, x, y), "") << "mode " << mc.mode << " at " << x << "," << y;
    }
}

// A strip drawn at a new position changes only its own bytes and rows.
TEST_P(EveryMode, StripsDrawOnlyTheirRectangle) {
    const ModeCase mc = GetParam();
    start(mc.adaptor);
    enter(mc.mode);
    TestPicture shape{.mode = mc.mode, .x_min = 3, .seed = 99};
    const auto file = make_picture(shape);
    const ExpectedView expected(file, mc.mode);
    open("strip.pcx", file, mc.mode);
    CountingKeys keys;
    ASSERT_EQ(view_->draw(0, 0, view_->whole_screen(), keys), 0);
    const ScreenStrip strip{3, 7, 20, 61};
    ASSERT_EQ(view_->draw(5, 9, strip, keys), 0);
    const int ppb = geometry_.pixels_per_byte();
    for (int r = 0; r < geometry_.rows; ++r) {
        for (int c = 0; c < geometry_.width(); ++c) {
            const bool inside = c >= strip.left * ppb && c < strip.right * ppb && r >= strip.top && r < strip.bottom;
            const std::uint8_t want = inside ? expected.at(5 + c, 9 + r) : expected.at(c, r);
            ASSERT_EQ(machine_->video().pixel(c, r), want) << "mode " << mc.mode << " pixel " << c << "," << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode,
                         ::testing::Values(ModeCase{4, pc::Adaptor::vga}, ModeCase{5, pc::Adaptor::vga},
                                           ModeCase{6, pc::Adaptor::cga}, ModeCase{13, pc::Adaptor::ega},
                                           ModeCase{14, pc::Adaptor::vga}, ModeCase{16, pc::Adaptor::ega},
                                           ModeCase{18, pc::Adaptor::vga}, ModeCase{19, pc::Adaptor::vga},
                                           ModeCase{20, pc::Adaptor::hercules}),
                         [](const auto& p) { return "mode" + std::to_string(p.param.mode); });

// Drawing far down leaves checkpoints; a redraw from one shows the same as
// the first drawing did, and a redraw near the top is unchanged by them.
TEST_F(PictureViewTest, CheckpointsResumeWhereTheyWereTaken) {
    start(pc::Adaptor::vga);
    enter(18);
    TestPicture shape{.mode = 18, .height = 2400, .seed = 7};
    const auto file = make_picture(shape);
    const ExpectedView expected(file, 18);
    open("tall.pcx", file, 18);
    CountingKeys keys;
    for (int y = 0; y <= 1900; y += 470) ASSERT_EQ(view_->draw(0, y, view_->whole_screen(), keys), 0);
    ASSERT_GT(view_->checkpoint_count(), 3u);
    for (std::size_t i = 1; i < view_->checkpoint_count(); ++i)
        EXPECT_GT(view_->checkpoint(i).row, view_->checkpoint(i - 1).row);
    for (int y : {1410, 20, 1900, 945}) {
        ASSERT_EQ(view_->draw(8, y, view_->whole_screen(), keys), 0);
        EXPECT_EQ(shows(expected, 8, y), "") << "at y " << y;
    }
}

// A key stops the drawing at once and its code comes back.
TEST_F(PictureViewTest, AKeyStopsTheDrawing) {
    start(pc::Adaptor::vga);
    enter(16);
    TestPicture shape{.mode = 16};
    open("k.pcx", make_picture(shape), 16);
    CountingKeys keys(40, 17);
    EXPECT_EQ(view_->draw(0, 0, view_->whole_screen(), keys), 17);
    EXPECT_EQ(keys.asked, 40);
}

// A file that ends early shows its complete rows and blanks the rest; the
// drawings after it do not read past the end again.
TEST_F(PictureViewTest, TruncatedFileBlanksTheRest) {
    start(pc::Adaptor::vga);
    enter(16);
    TestPicture shape{.mode = 16, .seed = 5};
    auto file = make_picture(shape);
    file.resize(file.size() * 2 / 5);
    const ExpectedView expected(file, 16);
    ASSERT_EQ(expected.decoded().error, PictureError::truncated);
    open("cut.pcx", file, 16);
    CountingKeys keys;
    ASSERT_EQ(view_->draw(0, 0, view_->whole_screen(), keys), 0);
    EXPECT_TRUE(view_->truncated());
    EXPECT_EQ(shows(expected, 0, 0), "");
    ASSERT_EQ(view_->draw(6, 100, view_->whole_screen(), keys), 0);
    EXPECT_EQ(shows(expected, 6, 100), "");
}

// The sample pictures of other programs, each shown in every mode its planes
// and bits suit, pixel for pixel as netpbm's pcxtoppm decodes them. The
// reference decodes a copy whose colour map gives every value a colour of
// its own, so its colours tell the pixel values back.
std::vector<std::uint8_t> run_reference(const std::filesystem::path& dir, const std::vector<std::uint8_t>& pcx,
                                        int& width, int& height) {
    write_bytes(dir / "ref.pcx", pcx);
    const auto r =
        run_command("pcxtoppm " + quoted((dir / "ref.pcx").string()) + " > " + quoted((dir / "ref.ppm").string()));
    if (r.status != 0) return {};
    const auto ppm = read_bytes(dir / "ref.ppm");
    // "P6 w h 255" then the pixels.
    std::size_t at = 0;
    std::array<int, 3> fields{};
    if (ppm.size() < 2 || ppm[0] != 'P' || ppm[1] != '6') return {};
    at = 2;
    for (int& f : fields) {
        while (at < ppm.size() && std::isspace(ppm[at])) ++at;
        while (at < ppm.size() && std::isdigit(ppm[at])) f = f * 10 + (ppm[at++] - '0');
    }
    ++at;
    width = fields[0];
    height = fields[1];
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (fields[2] != 255 || ppm.size() < at + size) return {};
    return {ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.begin() + static_cast<std::ptrdiff_t>(at + size)};
}

TEST_F(PictureViewTest, SamplePicturesShowAsTheReferenceDecodesThem) {
    const std::filesystem::path corpus = std::filesystem::path(KIV_CORPUS) / "pcx";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no sample pictures at " << corpus;
    if (run_command("command -v pcxtoppm").status != 0) GTEST_SKIP() << "pcxtoppm (netpbm) not installed";
    int shown = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const auto file = read_bytes(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        const auto header = decode_picture_header(file);
        ASSERT_TRUE(header);
        std::vector<int> modes;
        if (header->planes == 4 && header->bits_per_pixel == 1) modes = {13, 14, 16, 18};
        if (header->planes == 1 && header->bits_per_pixel == 2) modes = {4, 5};
        if (header->planes == 1 && header->bits_per_pixel == 1) modes = {6, 20};
        if (modes.empty() || !is_run_length_picture(file)) continue; // no mode shows it; refused by the layout check

        auto marked = file;
        marked[1] = picture_version_with_map;
        std::map<std::array<std::uint8_t, 3>, std::uint8_t> value_of;
        for (std::uint8_t k = 0; k < 16; ++k) {
            const std::array<std::uint8_t, 3> c{static_cast<std::uint8_t>(k * 16 + 1),
                                                static_cast<std::uint8_t>(255 - k * 16),
                                                static_cast<std::uint8_t>(k * 8 + 3)};
            std::copy(c.begin(), c.end(), marked.begin() + 16 + 3 * k);
            value_of[c] = k;
        }
        int width = 0, height = 0;
        const auto reference = run_reference(temp_.path(), marked, width, height);
        ASSERT_FALSE(reference.empty()) << "pcxtoppm failed";

        for (const int mode : modes) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            start(mode == 20 ? pc::Adaptor::hercules : pc::Adaptor::vga);
            enter(mode);
            open("sample.pcx", file, mode);
            CountingKeys keys;
            ASSERT_EQ(view_->draw(layout_.x_min, layout_.y_min, view_->whole_screen(), keys), 0);
            for (int r = 0; r < geometry_.rows; ++r) {
                for (int c = 0; c < geometry_.width(); ++c) {
                    std::uint8_t want = 0;
                    if (c < width && r < height) {
                        const std::size_t at = (static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                                                static_cast<std::size_t>(c)) *
                                               3;
                        const auto found = value_of.find({reference[at], reference[at + 1], reference[at + 2]});
                        ASSERT_NE(found, value_of.end());
                        want = mode == 6 ? static_cast<std::uint8_t>(1 - found->second) : found->second;
                    }
                    ASSERT_EQ(machine_->video().pixel(c, r), want) << "pixel " << c << "," << r;
                }
            }
            dos_close(*machine_, handle_);
            ++shown;
        }
    }
    EXPECT_GT(shown, 0);
}

// Sample pictures cut short and damaged at random: each either refused by
// the layout check or drawn exactly as the whole-picture decoder reads the
// same bytes, and no byte of ordinary memory outside the drawing's own work
// area changes (DOS's segment and the BIOS data area aside: every call ticks).
TEST_F(PictureViewTest, DamagedSamplesDrawOnlyVideoMemory) {
    const std::filesystem::path corpus = std::filesystem::path(KIV_CORPUS) / "pcx";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no sample pictures at " << corpus;
    std::mt19937 rng(2024);
    int drawn = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const auto original = read_bytes(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        for (const int mode : {4, 6, 16, 18, 19, 20}) {
            for (int round = 0; round < 6; ++round) {
                auto bytes = original;
                if (round % 2 == 1 && bytes.size() > 1) bytes.resize(rng() % bytes.size());
                const int hits = round < 2 ? 0 : 1 + static_cast<int>(rng() % 12);
                for (int k = 0; k < hits && !bytes.empty(); ++k)
                    bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
                const ExpectedView expected(bytes, mode);
                if (expected.decoded().error != PictureError::none &&
                    expected.decoded().error != PictureError::truncated)
                    continue; // refused by the layout check, as the viewer refuses it
                start(mode == 20 ? pc::Adaptor::hercules : pc::Adaptor::vga);
                enter(mode);
                open("damaged.pcx", bytes, mode);
                const std::vector<std::uint8_t> before(machine_->memory().raw(0), machine_->memory().raw(0) + 0xA0000);
                CountingKeys keys;
                for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 30}, std::pair{300, 2}}) {
                    ASSERT_EQ(view_->draw(x, y, view_->whole_screen(), keys), 0);
                    ASSERT_EQ(shows(expected, x, y), "") << "mode " << mode << " round " << round;
                }
                const std::uint8_t* now = machine_->memory().raw(0);
                for (std::uint32_t a = 0; a < 0xA0000; ++a) {
                    const bool own = a >= work_at.linear() && a < work_at.linear() + work_size;
                    const bool dos = a >= 0x700 && a < 0x700 + 0x2400;
                    const bool bios = a >= 0x400 && a < 0x500;
                    if (!own && !dos && !bios) {
                        ASSERT_EQ(now[a], before[a]) << "memory written at " << std::hex << a;
                    }
                }
                dos_close(*machine_, handle_);
                ++drawn;
            }
        }
    }
    EXPECT_GT(drawn, 20);
}

} // namespace
} // namespace kiv::test
