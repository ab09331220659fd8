// The output path on a real pseudo-terminal whose reader stops: passing never
// waits for it, the drawing is held back while it is behind, and once it reads
// again it shows the true screen (libvterm as the user's terminal) with the
// modes set meanwhile; a terminal that keeps up gets every byte.
#include "session/output_path.hpp"
#include "session/terminal_emulator.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <string>

namespace kiv::session {
namespace {

// A user's terminal: a pseudo-terminal whose far side is read only when the
// test says so, into libvterm.
class UserScreen {
public:
    UserScreen() {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* v, void* user) {
            if (prop == VTERM_PROP_MOUSE) static_cast<UserScreen*>(user)->mouse_ = v->number;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~UserScreen() {
        if (vt_ != nullptr) vterm_free(vt_);
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    UserScreen(const UserScreen&) = delete;
    UserScreen& operator=(const UserScreen&) = delete;

    [[nodiscard]] bool open() const { return vt_ != nullptr; }
    [[nodiscard]] int terminal() const { return slave_; }
    // Everything the far side holds now.
    void read_all() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
            seen_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    [[nodiscard]] std::string text() const { return screen_text(screen_); }
    [[nodiscard]] const std::string& seen() const { return seen_; }
    [[nodiscard]] int mouse() const { return mouse_; }

    static std::string screen_text(VTermScreen* screen) {
        std::string s;
        char row[1024];
        for (int r = 0; r < 25; ++r) {
            const std::size_t n = vterm_screen_get_text(screen, row, sizeof row, VTermRect{r, r + 1, 0, 80});
            s.append(row, n);
            s.push_back('\n');
        }
        return s;
    }

private:
    int master_ = -1, slave_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    std::string seen_;
    int mouse_ = 0;
};

// The screen the program's output makes, as a terminal that read it all
// would show it.
std::string true_screen(const std::string& output) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp, VTermValue*, void*) { return 1; };
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    vterm_screen_reset(screen, 1);
    for (std::size_t at = 0; at < output.size(); at += 4096)
        vterm_input_write(vt, output.data() + at, std::min<std::size_t>(4096, output.size() - at));
    std::string s = UserScreen::screen_text(screen);
    vterm_free(vt);
    return s;
}

std::string flood(int from, int lines) {
    std::string s;
    for (int i = from; i < from + lines; ++i)
        s += "line " + std::to_string(i) + " of the flood, and some more text\r\n";
    return s;
}

class OutputPathTest : public ::testing::Test {
protected:
    OutputPathTest() : emulator_(25, 80, [](std::string_view) {}), path_(emulator_, user_.terminal()) {
        path_.set_size(25, 80);
    }
    void SetUp() override { ASSERT_TRUE(user_.open()); }
    void pass(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += 4096) path_.pass(std::string_view(bytes).substr(at, 4096));
        output_ += bytes;
    }
    // The terminal reads again, as the session's reader flushes, until
    // nothing waits and the drawing passes again.
    // While `held`, the drawing stays held back.
    void catch_up(bool held = false) {
        for (int i = 0; i < 100000 && (path_.waiting() || (!held && path_.behind())); ++i) {
            user_.read_all();
            (void)path_.flush(true);
        }
        user_.read_all();
        ASSERT_FALSE(path_.waiting());
        ASSERT_EQ(path_.behind(), held);
    }

    UserScreen user_;
    TerminalEmulator emulator_;
    OutputPath path_;
    std::string output_;
};

TEST_F(OutputPathTest, ATerminalThatKeepsUpGetsEveryByte) {
    const std::string output = flood(0, 3000) + "\x1b[1;31mred\x1b[0m \xe2\x82\xac\r\n";
    for (std::size_t at = 0; at < output.size(); at += 300) {
        path_.pass(std::string_view(output).substr(at, 300));
        EXPECT_FALSE(path_.behind());
        user_.read_all();
    }
    EXPECT_EQ(user_.seen(), output);
    EXPECT_EQ(path_.written(), output.size());
}

TEST_F(OutputPathTest, ATerminalThatStopsReadingStopsNothingAndGetsTheTrueScreenBack) {
    // Ten megabytes into a terminal that reads nothing: pass returns each
    // time, since nothing waits for the terminal.
    pass(flood(0, 100000));
    EXPECT_TRUE(path_.behind());
    pass("\x1b[?1000h" + flood(100000, 50000) + "\x1b]2;a title\x07" + flood(150000, 10));
    catch_up();
    EXPECT_EQ(user_.text(), true_screen(output_)) << "the screen repainted from the emulator";
    EXPECT_EQ(user_.mouse(), VTERM_PROP_MOUSE_CLICK) << "a mode set while behind reached the terminal";
    EXPECT_NE(user_.seen().find("\x1b]2;a title\x07"), std::string::npos);
    EXPECT_LT(user_.seen().size(), output_.size() / 10) << "the drawing that scrolled past unseen was not written";
    // Caught up, every byte passes again.
    const std::string after = "after the flood\r\n";
    path_.pass(after);
    user_.read_all();
    EXPECT_EQ(user_.seen().substr(user_.seen().size() - after.size()), after);
}

TEST_F(OutputPathTest, APopUpWhileBehindDrawsOverTheTrueScreenAndTheProgramsOutputWaits) {
    pass(flood(0, 100000));
    ASSERT_TRUE(path_.behind());
    path_.hold();
    // What the program writes during the pop-up waits for its end.
    path_.pass(flood(100000, 3));
    ASSERT_TRUE(path_.draw("\x1b[1;1HPOP-UP"));
    catch_up(true);
    const std::string seen = user_.seen();
    const std::size_t frame = seen.find("POP-UP");
    ASSERT_NE(frame, std::string::npos);
    EXPECT_NE(seen.rfind("line 99999 of", frame), std::string::npos) << "the true screen before the frame";
    EXPECT_EQ(seen.find("line 100000 of"), std::string::npos) << "held while the pop-up is up";
    path_.release();
    output_ += flood(100000, 3);
    catch_up();
    EXPECT_EQ(user_.text(), true_screen(output_));
}

TEST_F(OutputPathTest, APopUpThatComesInsideASequenceDrawsWholeAndTheSequenceStillLandsWhole) {
    // The program's output stopped inside a sequence (its end not yet
    // read) just as the pop-up came.
    struct Case {
        const char* begun;
        const char* rest;
    };
    const Case cases[] = {
        {"\x1b[3", "1mred"},           // a colour
        {"\x1b]2;a ti", "tle\x07red"}, // a title
    };
    for (const Case& c : cases) {
        UserScreen user;
        ASSERT_TRUE(user.open());
        TerminalEmulator emulator(25, 80, [](std::string_view) {});
        OutputPath path(emulator, user.terminal());
        path.set_size(25, 80);
        const std::string output = std::string("before the pop-up\r\n") + c.begun;
        path.pass(output);
        path.hold();
        ASSERT_TRUE(path.draw("\x1b[5;1HPOP-UP"));
        user.read_all();
        EXPECT_NE(user.text().find("POP-UP"), std::string::npos) << c.begun << ": the frame drawn\n" << user.text();
        path.release();
        path.pass(c.rest);
        user.read_all();
        EXPECT_EQ(user.text(), true_screen(output + c.rest)) << c.begun;
    }
}

TEST_F(OutputPathTest, FramesForATerminalThatTakesNothingAreDroppedNotPiledUp) {
    path_.hold();
    const std::string frame(64 * 1024, 'x');
    bool dropped = false;
    for (int i = 0; i < 64 && !dropped; ++i) dropped = !path_.draw(frame);
    EXPECT_TRUE(dropped) << "at most a few megabytes wait";
    path_.release();
    catch_up();
    EXPECT_EQ(user_.text(), true_screen(""));
}

} // namespace
} // namespace kiv::session
