// The picture drawing on a machine without a pop-up: pictures of every
// mode, written by the capture library, opened through DOS and drawn at
// pan positions and in strips; the screen read back pixel for pixel.
#include "tests/viewer/picture_files.hpp"

#include "pc/machine.hpp"
#include "pc/regs.hpp"
#include "pc/video.hpp"
#include "resident/services.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"
#include "viewer/dos_byte_source.hpp"
#include "viewer/picture_view.hpp"

#include <gtest/gtest.h>

#include <memory>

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
    view_ = std::make_unique<PictureView>(*machine_, *screen_, *source_, layout_, geometry_, work, source_->io_bytes());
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
  PictureSpec spec;
  spec.mode = mc.mode;
  spec.width = m.pixels_per_line + 37;
  spec.height = m.lines + 45;
  spec.x_min = 13;
  spec.y_min = 6;
  spec.spare_bytes = 2;
  spec.seed = static_cast<std::uint32_t>(mc.mode);
  const auto file = make_picture(spec);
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
  PictureSpec spec;
  spec.mode = mc.mode;
  spec.x_min = 3;
  spec.seed = 99;
  const auto file = make_picture(spec);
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
  PictureSpec spec;
  spec.mode = 18;
  spec.height = 2400;
  spec.seed = 7;
  const auto file = make_picture(spec);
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
  PictureSpec spec;
  spec.mode = 16;
  open("k.pcx", make_picture(spec), 16);
  CountingKeys keys(40, 17);
  EXPECT_EQ(view_->draw(0, 0, view_->whole_screen(), keys), 17);
  EXPECT_EQ(keys.asked, 40);
}

// A file that ends early shows its complete rows and blanks the rest; the
// drawings after it do not read past the end again.
TEST_F(PictureViewTest, TruncatedFileBlanksTheRest) {
  start(pc::Adaptor::vga);
  enter(16);
  PictureSpec spec;
  spec.mode = 16;
  spec.seed = 5;
  auto file = make_picture(spec);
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

} // namespace
} // namespace kiv::test
