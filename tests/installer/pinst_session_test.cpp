// KIVPINST beside a session: the refusal when a help program answers the
// identification call (on its own machine and through a session's request
// socket), hot keys captured from terminal bytes through the session's key
// decoder, and the edited file taking effect in a resident program loaded
// from it.
#include "config/key_names.hpp"
#include "installer/session_identify.hpp"
#include "pinst_fixture.hpp"
#include "probe_resident.hpp"
#include "session/request_server.hpp"
#include "terminal/key_decoder.hpp"

#include "pc/keyboard_controller.hpp"
#include "pc/virtual_clock.hpp"

#include <cstdlib>
#include <mutex>

namespace kiv::test {
namespace {

namespace scan = pc::scan;

// Loads the probe resident from `executable` onto `machine` (it stays resident).
void load_probe(pc::Machine& machine, const std::filesystem::path& executable) {
    ASSERT_EQ(pc::test::run_program(machine, std::make_shared<ProbeResident>(executable), 50), 0);
    ASSERT_EQ(machine.resident_psps().size(), 1u);
}

void expect_refused(Kivpinst& pinst) {
    ASSERT_GE(pinst.messages().size(), 3u);
    EXPECT_EQ(pinst.messages()[1], "Please unload Kivtop before attempting installation");
    EXPECT_EQ(pinst.messages()[2], "(Activate Kivtop and press ALT-X)");
    EXPECT_EQ(pinst.end(), PinstEnd::refused);
}

TEST_F(PinstTest, RefusesWhileTheHelpProgramIsResident) {
    load_probe(scenario_->machine(), kivtop_);
    start();
    EXPECT_TRUE(scenario_->finished());
    EXPECT_EQ(scenario_->exit_code(), 1);
    expect_refused(*pinst_);
    EXPECT_NE(scenario_->screen().find("(Activate Kivtop and press ALT-X)"), std::string::npos);
    EXPECT_TRUE(file_unchanged());
}

// A session's request socket in front of a machine with the probe loaded.
class SessionSocket {
public:
    explicit SessionSocket(const std::filesystem::path& executable)
        : server_([this](const session::Request& r) { return call(r); }) {
        load_probe(machine_, executable);
        std::string error;
        started_ = server_.start(error);
    }
    ~SessionSocket() { server_.stop(); }
    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] std::string path() const { return server_.socket_path().string(); }
    int calls = 0;

private:
    session::Answer call(const session::Request& r) {
        std::lock_guard lock(mutex_);
        ++calls;
        pc::Regs regs;
        regs.ax = r.ax;
        regs.cx = r.cx;
        machine_.interrupt(0x16, regs);
        return session::Answer{session::AnswerStatus::done, regs.ax, regs.cx, {}};
    }

    pc::Machine machine_;
    session::RequestServer server_;
    std::mutex mutex_;
    bool started_ = false;
};

TEST_F(PinstTest, IdentificationGoesToTheSessionNamedInKivSession) {
    SessionSocket session(kivtop_);
    ASSERT_TRUE(session.started());
    ::setenv("KIV_SESSION", session.path().c_str(), 1);
    start(identify_in_session);
    EXPECT_EQ(session.calls, 1);
    expect_refused(*pinst_);
    EXPECT_TRUE(file_unchanged());

    // No session named, or nothing listening there: nothing answers.
    for (const char* name : {static_cast<const char*>(nullptr), "/nonexistent/kiv-session/socket"}) {
        if (name == nullptr) ::unsetenv("KIV_SESSION");
        else ::setenv("KIV_SESSION", name, 1);
        fresh_machine();
        start(identify_in_session);
        EXPECT_FALSE(scenario_->finished());
        EXPECT_EQ(text_at(1, 29, 13), "Screen colors");
        save(false);
    }
    ::unsetenv("KIV_SESSION");
    EXPECT_EQ(session.calls, 1);
}

struct TerminalCase {
    const char* what;
    std::string bytes;
    std::uint16_t scan, mask;
};

// Bytes as a terminal sends them, through the session's decoder into the
// installer's keyboard, captured as the main-menu hot key.
TEST_F(PinstTest, HotKeysCapturedFromTerminalBytes) {
    const TerminalCase cases[] = {
        {"Alt+/ as ESC /", "\x1b/", 0x35, 0x08},  {"Alt+\\", "\x1b\\", 0x2B, 0x08},
        {"Ctrl+Alt+F1", "\x1b[1;7P", 0x3B, 0x0C}, {"Shift+F1", "\x1b[1;2P", 0x3B, 0x02},
        {"Ctrl+X", "\x18", 0x2D, 0x04},           {"Alt+Shift+Z", "\x1bZ", 0x2C, 0x0A},
        {"Ctrl+Up", "\x1b[1;5A", 0x48, 0x04},     {"F10", "\x1b[21~", 0x44, 0x00},
    };
    for (const auto& c : cases) {
        fresh_machine();
        start();
        item('H');
        type("m");
        session::KeyDecoder decoder("xterm");
        const auto decoded = decoder.push(c.bytes);
        ASSERT_EQ(decoded.keys.size(), 1u) << c.what;
        auto& keyboard = scenario_->machine().keyboard();
        for (std::uint8_t code : decoded.keys[0].codes) {
            if ((code & 0x80) != 0) keyboard.release(static_cast<std::uint8_t>(code & 0x7F));
            else keyboard.make(code);
        }
        scenario_->advance(3);
        EXPECT_EQ(pinst_->working().main_scan, c.scan) << c.what;
        EXPECT_EQ(pinst_->working().main_shift, c.mask) << c.what;
        EXPECT_EQ(text_at(20, 26, 4), "    ") << c.what; // the prompt is gone: captured
    }
}

// The decoder sends every Shift as the left one, which is why the capture
// refuses right Shift: a table of what terminals send never yields 36h.
TEST(TerminalShiftTest, DecoderNeverSendsRightShift) {
    std::vector<std::string> inputs;
    for (int c = 1; c < 0x7F; ++c) {
        inputs.emplace_back(1, static_cast<char>(c));
        if (c >= 0x20) inputs.push_back(std::string("\x1b") + static_cast<char>(c));
    }
    for (int mod = 2; mod <= 8; ++mod) {
        for (char final : {'A', 'B', 'C', 'D', 'H', 'F', 'P', 'Q', 'R', 'S'}) {
            inputs.push_back("\x1b[1;" + std::to_string(mod) + final);
        }
        for (int n : {2, 3, 5, 6, 15, 17, 18, 19, 20, 21, 23, 24}) {
            inputs.push_back("\x1b[" + std::to_string(n) + ";" + std::to_string(mod) + "~");
        }
    }
    int shifted = 0;
    for (const auto& in : inputs) {
        session::KeyDecoder decoder("xterm");
        auto decoded = decoder.push(in);
        const auto rest = decoder.flush();
        decoded.keys.insert(decoded.keys.end(), rest.keys.begin(), rest.keys.end());
        for (const auto& key : decoded.keys) {
            for (std::uint8_t code : key.codes) {
                EXPECT_NE(code & 0x7F, scan::right_shift) << "input of " << in.size() << " bytes";
                shifted += code == scan::left_shift ? 1 : 0;
            }
        }
    }
    EXPECT_GT(shifted, 100); // Shift itself does arrive, as the left one
}

TEST_F(PinstTest, EditedFileTakesEffectInTheResidentProgram) {
    start();
    item('H');
    type("m");
    key(pc::key(scan::f1, pc::ctrl_key | pc::alt_key));
    type("i");
    esc();
    item('S');
    key(scan::up); // Normal text 0Fh -> 10h
    key(scan::right);
    key(scan::right);
    key(scan::right);
    key(scan::right);
    key(scan::right);
    key(scan::down); // Window borders 74h -> 73h
    enter();
    item('D');
    type("C:\\DOCS\\MANUAL");
    key(scan::f10);
    save(true);
    ASSERT_EQ(pinst_->end(), PinstEnd::saved);

    // A fresh PC loads the program from the edited file.
    fresh_machine();
    pc::Machine& m = scenario_->machine();
    load_probe(m, kivtop_);
    // Request 3 hands out the settings it started with.
    const pc::FarPtr buffer{0x9000, 0};
    pc::Regs r;
    r.ax = 0x3148;
    r.cx = 3;
    r.ds = buffer.segment;
    r.bx = buffer.offset;
    m.interrupt(0x16, r);
    ASSERT_EQ(r.ax, 0);
    EXPECT_EQ(m.memory().read_string(buffer, 65), "C:\\DOCS\\MANUAL");
    EXPECT_EQ(m.memory().read8(buffer.plus(config_offset::attr_normal - 40)), 0x10);
    EXPECT_EQ(m.memory().read8(buffer.plus(config_offset::attr_border - 40)), 0x73);
    EXPECT_EQ(m.memory().read8(buffer.plus(config_offset::initial_screen - 40)), 1);

    auto app = std::make_shared<pc::test::KeyLoggerApp>();
    scenario_->start(app, {}, 3);
    scenario_->press(pc::key(scan::slash, pc::alt_key), 5); // the old hot key does nothing now
    EXPECT_EQ(row(6).find("Probe pop-up"), std::string::npos);
    scenario_->press(pc::key(scan::f1, pc::ctrl_key | pc::alt_key), 5);
    EXPECT_NE(row(6).find("Probe pop-up"), std::string::npos);
    EXPECT_EQ(attribute_at(7, 40), 0x10); // inside the window: Normal text
    EXPECT_EQ(attribute_at(5, 10), 0x73); // its frame: Window borders
    scenario_->press(pc::key(scan::esc), 5);
    EXPECT_EQ(row(6).find("Probe pop-up"), std::string::npos);
    scenario_->type("a", 3); // the application reads on
    EXPECT_EQ(app->keys.back(), 0x1E61);
}

} // namespace
} // namespace kiv::test
