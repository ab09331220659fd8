// The help program's scenario fixture: the scratch directory and kivcomp,
// the machine with Kivtop resident, and the scripted application with its
// private-function calls.
#include "tests/viewer/kivtop_scenario.hpp"

#include "pc/video.hpp"
#include "tests/support/run_command.hpp"

#include <fstream>

namespace kiv::test {
namespace {

// Attributes of the application's rows: never 0, never the same on two
// neighbouring rows, with blink bits, so any restore error shows.
std::uint8_t app_attribute(int row, int column) {
    // The sum stays between 0x07 and 0xF6, so it fits a byte without wrapping. One row down adds 7
    // modulo 240: row 24, column 79 gives 0x07 + 175 = 0xB6.
    return static_cast<std::uint8_t>(0x07 + ((row * 7 + column / 10) % 0xF0));
}

// The row number heads each line and letters fill the rest, shifted by one from row to row. Row 5,
// column 20 lies past the 18-character head and gives 'a' + 25, a 'z'.
std::uint8_t app_character(int row, int column) {
    const std::string head = "Application row " + std::to_string(row) + " ";
    if (column < static_cast<int>(head.size()))
        return static_cast<std::uint8_t>(head[static_cast<std::size_t>(column)]);
    return static_cast<std::uint8_t>('a' + (row + column) % 26);
}

} // namespace

void draw_app_screen(pc::Machine& machine) {
    pc::Video& v = machine.video();
    // The BIOS keeps the offset of the active page at 0040:004E; adding it draws on the page being
    // displayed, not always on page 0.
    const std::uint16_t page_start = machine.memory().read16(pc::FarPtr{0x40, 0x4E});
    const std::uint32_t base = (std::uint32_t{v.text_segment()} << 4) + page_start;
    const int cols = v.columns();
    for (int r = 0; r < v.rows(); ++r) {
        for (int c = 0; c < cols; ++c) {
            // Each cell takes two bytes, character then attribute: with 80 columns, row 1 starts
            // 160 bytes into the page.
            const auto at = base + static_cast<std::uint32_t>((r * cols + c) * 2);
            machine.memory().write8(at, app_character(r, c));
            machine.memory().write8(at + 1, app_attribute(r, c));
        }
    }
}

// The order matters: setting the mode reloads the default font, so the smaller font comes after
// it, and drawing waits until the final row count is known.
void ScriptedApp::set_up(pc::Machine& m, const pc::ProgramStart&) {
    pc::Regs r;
    r.ax = screen_.mode;
    m.interrupt(0x10, r);
    if (screen_.rows == 28 || screen_.rows == 43 || screen_.rows == 50) {
        r = pc::Regs{};
        // 0x1111 loads the 8 x 14 font, 0x1112 the 8 x 8 one. The latter serves both 43 and 50
        // rows, as the adapter's scan lines decide which results.
        r.ax = screen_.rows == 28 ? 0x1111 : 0x1112;
        m.interrupt(0x10, r);
    }
    draw_app_screen(m);
    r = pc::Regs{};
    r.ax = 0x0200;
    r.dx = static_cast<std::uint16_t>(screen_.cursor_row << 8 | screen_.cursor_column);
    m.interrupt(0x10, r);
}

bool ScriptedApp::between_keys(pc::Machine& m, const pc::ProgramStart& start) {
    if (queued.empty()) return false;
    make_call(m, start);
    return true;
}

void ScriptedApp::make_call(pc::Machine& m, const pc::ProgramStart& start) {
    // The call moves to done before the interrupt, so a test can see it without a result while the
    // viewer is still up. The reference below holds only as long as nothing else is appended to
    // done.
    done.push_back(std::move(queued.front()));
    queued.pop_front();
    RequestCall& call = done.back();
    const pc::FarPtr data{start.psp, data_offset};
    for (std::size_t i = 0; i < call.data.size() && i < data_capacity; ++i)
        m.memory().write8(data.plus(static_cast<std::uint32_t>(i)), call.data[i]);
    pc::Regs r;
    r.ax = kivtop_service;
    r.cx = call.code;
    r.ds = data.segment;
    r.bx = data.offset;
    m.interrupt(0x16, r);
    // Reached only when the interrupt returns; until then the result stays empty.
    call.result = r.ax;
    // The read-back length is independent of the data sent; with 0, data_after stays empty.
    for (std::size_t i = 0; i < call.data_size && i < data_capacity; ++i)
        call.data_after.push_back(m.memory().read8(data.plus(static_cast<std::uint32_t>(i))));
}

void KivtopScenario::compile(const std::string& name, const std::string& source, const std::string& options) {
    ASSERT_FALSE(dir().empty());
    const std::filesystem::path kivcomp = std::filesystem::path(KIV_BIN_DIR) / "kivcomp";
    ASSERT_TRUE(std::filesystem::exists(kivcomp)) << "kivcomp is not built";
    // The temporary stream closes at the end of this statement, so the source is fully written
    // before kivcomp reads it.
    std::ofstream(dir() / (name + ".src"), std::ios::binary) << source;
    // setsid detaches kivcomp from the terminal, and -w waits and passes on its exit status. The
    // options stay unquoted so that the shell splits them into separate arguments.
    const std::string line = "cd " + quoted(dir().string()) + " && TMP=" + quoted(dir().string()) + " setsid -w " +
                             quoted(kivcomp.string()) + " " + name + " " + options + " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(run_command(line).status, 0) << "kivcomp " << name << " " << options;
    ASSERT_TRUE(std::filesystem::exists(dir() / (name + ".KIV")));
}

ConfigBlock KivtopScenario::config_for(std::string_view help_name) {
    ConfigBlock c = as_built_kivtop();
    c.help_file = make_config_name(help_name);
    return c;
}

void KivtopScenario::power_on(pc::MachineConfig machine) {
    // Replaces whatever directory the caller's configuration named.
    machine.cwd = dir();
    sc_ = std::make_unique<pc::test::Scenario>(std::move(machine));
}

int KivtopScenario::load(std::shared_ptr<Kivtop> program) {
    return pc::test::run_program(sc_->machine(), std::move(program), 50);
}

void KivtopScenario::start_app(AppScreen screen) {
    app_ = std::make_shared<ScriptedApp>(screen);
    sc_->start(app_, {}, 4);
}

// Keeps the block for the hot-key helpers, then loads Kivtop before the application so that it is
// already resident underneath.
void KivtopScenario::boot(const ConfigBlock& config, AppScreen screen, pc::MachineConfig machine) {
    config_ = config;
    power_on(std::move(machine));
    kivtop_ = std::make_shared<Kivtop>(config);
    (void)load(kivtop_);
    start_app(screen);
}

void KivtopScenario::hot_key(std::uint64_t ticks) {
    press(static_cast<std::uint8_t>(config_.main_scan), static_cast<std::uint8_t>(config_.main_shift), ticks);
}

void KivtopScenario::quick_return_key(std::uint64_t ticks) {
    press(static_cast<std::uint8_t>(config_.quick_scan), static_cast<std::uint8_t>(config_.quick_shift), ticks);
}

std::string KivtopScenario::row(int r) const {
    return sc_->machine().video().row_text(r);
}

std::uint8_t KivtopScenario::attribute(int r, int column) const {
    return sc_->machine().video().attribute_at(r, column);
}

std::uint8_t KivtopScenario::character(int r, int column) const {
    return sc_->machine().video().char_at(r, column);
}

// Goes row by row, character before attribute; 80 x 25 gives 4000 bytes.
std::vector<std::uint8_t> KivtopScenario::video_bytes() const {
    const pc::Video& v = sc_->machine().video();
    std::vector<std::uint8_t> out;
    for (int r = 0; r < v.rows(); ++r) {
        for (int c = 0; c < v.columns(); ++c) {
            out.push_back(v.char_at(r, c));
            out.push_back(v.attribute_at(r, c));
        }
    }
    return out;
}

// Nothing runs until the clock advances, when the application takes the call from its queue; it
// must have been started before.
void KivtopScenario::request(std::uint16_t code, std::vector<std::uint8_t> data, std::size_t read_back,
                             std::uint64_t ticks) {
    RequestCall call;
    call.code = code;
    call.data = std::move(data);
    call.data_size = read_back;
    app_->queued.push_back(std::move(call));
    advance(ticks);
}

// Looks at the newest call begun, not at one still queued; empty also means that this call has not
// returned.
std::optional<std::uint16_t> KivtopScenario::request_result() const {
    if (app_->done.empty()) return std::nullopt;
    return app_->done.back().result;
}

std::uint16_t KivtopScenario::call(std::uint16_t code, std::vector<std::uint8_t> data, std::size_t read_back) {
    request(code, std::move(data), read_back);
    return request_result().value_or(0xDEAD);
}

// The final zero is part of the data: "print" becomes 6 bytes and an empty text a single zero.
std::vector<std::uint8_t> KivtopScenario::text_data(std::string_view text) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

} // namespace kiv::test
