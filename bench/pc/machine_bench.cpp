// Calls per second of INT 16h peeks and INT 10h writes, a full 80 x 50
// redraw through video memory (word by word, as a text writer does it, and
// row by row as a region copy does), the retrace-waited word write of a
// snowy CGA, and an RGB snapshot of the text screen.
#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace kiv::pc;

void to_50_rows(Machine& m) {
    Regs r;
    r.ax = 0x0003;
    m.interrupt(0x10, r);
    r.ax = 0x1112;
    r.bx = 0;
    m.interrupt(0x10, r);
}

void BM_Int16Peek(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        Regs r;
        r.ax = 0x0100;
        m.interrupt(0x16, r);
        benchmark::DoNotOptimize(r.zf);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Int16Peek);

void BM_Int10WriteCharacter(benchmark::State& state) {
    Machine m;
    std::uint8_t ch = 'A';
    for (auto _ : state) {
        Regs r;
        r.ax = static_cast<std::uint16_t>(0x0900 | ch);
        r.bx = 0x001E;
        r.cx = 1;
        m.interrupt(0x10, r);
        ch = static_cast<std::uint8_t>(ch == 'Z' ? 'A' : ch + 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Int10WriteCharacter);

void BM_Int10Teletype(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        Regs r;
        r.ax = 0x0E41;
        r.bx = 0x0007;
        m.interrupt(0x10, r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Int10Teletype);

// The whole 80 x 50 screen, one 16-bit cell at a time.
void BM_Redraw80x50Words(benchmark::State& state) {
    Machine m;
    to_50_rows(m);
    Memory& mem = m.memory();
    const std::uint32_t base = std::uint32_t{colour_segment} << 4;
    std::uint16_t cell = 0x1F41;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < 80 * 50; ++i) mem.write16(base + i * 2, cell);
        ++cell;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 80 * 50);
}
BENCHMARK(BM_Redraw80x50Words)->Unit(benchmark::kMicrosecond);

// The same, copying a saved screen back row by row (a window restore).
void BM_Redraw80x50Rows(benchmark::State& state) {
    Machine m;
    to_50_rows(m);
    Memory& mem = m.memory();
    const std::uint32_t base = std::uint32_t{colour_segment} << 4;
    std::vector<std::uint8_t> saved(160);
    for (std::size_t i = 0; i < saved.size(); ++i) saved[i] = static_cast<std::uint8_t>(i);
    for (auto _ : state) {
        for (std::uint32_t row = 0; row < 50; ++row) mem.write_block(base + row * 160, saved);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 80 * 50);
}
BENCHMARK(BM_Redraw80x50Rows)->Unit(benchmark::kMicrosecond);

// One word written after waiting for a retrace on port 3DAh (snow avoidance).
void BM_RetraceWaitedWord(benchmark::State& state) {
    Machine m;
    Memory& mem = m.memory();
    std::uint32_t i = 0;
    for (auto _ : state) {
        while (m.in(0x3DA) & 1) {}
        while (!(m.in(0x3DA) & 1)) {}
        mem.write16((std::uint32_t{colour_segment} << 4) + (i++ % 2000) * 2, 0x0741);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RetraceWaitedWord);

void BM_SnapshotText80x50(benchmark::State& state) {
    Machine m;
    to_50_rows(m);
    for (auto _ : state) {
        Image img = m.video().snapshot();
        benchmark::DoNotOptimize(img.rgb.data());
    }
}
BENCHMARK(BM_SnapshotText80x50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
