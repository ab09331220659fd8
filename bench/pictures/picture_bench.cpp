// CPU per operation of the picture display on the simulated PC: a 640 x 480
// 16-colour picture (the capture library's writer, random bytes with runs)
// read through DOS and drawn whole, then panned by an arrow step (video
// memory moved, a strip decoded) and by a page (drawn again from the
// nearest checkpoint).
#include "tests/viewer/picture_files.hpp"

#include "pc/machine.hpp"
#include "pc/regs.hpp"
#include "resident/services.hpp"
#include "viewer/dos_byte_source.hpp"
#include "viewer/picture_view.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace kiv;

constexpr pc::FarPtr work_at{0x6000, 0x0000};
constexpr std::uint16_t room = 643;
constexpr std::uint16_t work_size = 3215;

class NoKeys final : public KeyPoll {
public:
    std::uint8_t poll() override { return 0; }
};

// A machine in mode 12h with the picture file in a scratch directory.
struct Bench {
    explicit Bench(int height) {
        dir = std::filesystem::temp_directory_path() / ("kiv-bench-pictures-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        test::TestPicture shape;
        shape.mode = 18;
        shape.height = height;
        shape.runs = 2;
        const auto bytes = test::make_picture(shape);
        std::ofstream(dir / "pic.pcx", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        pc::MachineConfig c;
        c.cwd = dir;
        machine = std::make_unique<pc::Machine>(c);
        config = as_built_kivtop();
        screen = std::make_unique<ScreenServices>(*machine, config, pc::FarPtr{0x5000, 0});
        pc::Regs r;
        r.ax = 0x12;
        machine->interrupt(0x10, r);
        geometry = *screen_geometry(18);
    }
    ~Bench() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Opening the file, its header and a view over it: what choosing a picture costs.
    std::unique_ptr<PictureView> open() {
        if (handle_open) dos_close(*machine, handle);
        (void)dos_open_read(*machine, "pic.pcx", work_at, 128, handle);
        handle_open = true;
        source = std::make_unique<DosByteSource>(*machine, handle, work_at.plus(room), work_size - room);
        (void)read_picture_layout(*source, 18, layout);
        const std::span<std::uint8_t> work{machine->memory().raw(work_at.linear()), room};
        return std::make_unique<PictureView>(*machine, *screen, *source, layout, geometry, work, source->io_bytes());
    }

    std::filesystem::path dir;
    std::unique_ptr<pc::Machine> machine;
    ConfigBlock config;
    std::unique_ptr<ScreenServices> screen;
    ScreenGeometry geometry;
    std::uint16_t handle = 0;
    bool handle_open = false;
    std::unique_ptr<DosByteSource> source;
    PictureLayout layout;
};

void BM_ShowPicture(benchmark::State& state) {
    Bench b(480);
    NoKeys keys;
    for (auto _ : state) {
        auto view = b.open();
        benchmark::DoNotOptimize(view->draw(0, 0, view->whole_screen(), keys));
    }
}
BENCHMARK(BM_ShowPicture)->Unit(benchmark::kMillisecond);

// One arrow step across and back, or down and up: two pan steps an iteration.
void pan_steps(benchmark::State& state, PanDirection there, PanDirection back, std::uint16_t step, bool across) {
    Bench b(1200);
    NoKeys keys;
    auto view = b.open();
    std::int32_t x = 64, y = 200;
    (void)view->draw(x, y, view->whole_screen(), keys);
    const std::int32_t pixels = across ? step * 8 : step;
    for (auto _ : state) {
        (across ? x : y) += pixels;
        benchmark::DoNotOptimize(view->scroll(there, step, step, x, y, keys));
        (across ? x : y) -= pixels;
        benchmark::DoNotOptimize(view->scroll(back, step, step, x, y, keys));
    }
    state.SetItemsProcessed(2 * state.iterations());
}
void BM_PanRightLeft(benchmark::State& state) {
    pan_steps(state, PanDirection::right, PanDirection::left, 2, true);
}
void BM_PanDownUp(benchmark::State& state) {
    pan_steps(state, PanDirection::down, PanDirection::up, 20, false);
}
BENCHMARK(BM_PanRightLeft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanDownUp)->Unit(benchmark::kMillisecond);

// PgDn and PgUp on a tall picture: whole redraws 470 rows apart.
void BM_PageDownUp(benchmark::State& state) {
    Bench b(1200);
    NoKeys keys;
    auto view = b.open();
    for (int y = 0; y <= 700; y += 470) (void)view->draw(0, y, view->whole_screen(), keys);
    for (auto _ : state) {
        benchmark::DoNotOptimize(view->draw(0, 470, view->whole_screen(), keys));
        benchmark::DoNotOptimize(view->draw(0, 0, view->whole_screen(), keys));
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_PageDownUp)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
