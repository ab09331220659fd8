// Large pastes into a session, through tmux's paste buffer the way a
// terminal pastes: every byte reaches the program, in order, and the
// keyboard (the hot key among it) keeps working afterwards.
#include "session_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kiv::test {
namespace {

// Lines of printable text, none as long as the terminal's line limit.
std::string paste_text(std::size_t size) {
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line) {
        std::string l = "line " + std::to_string(line) + ":";
        for (std::size_t k = 0; l.size() < 60; ++k) l.push_back(static_cast<char>('!' + (line * 7 + k) % 94));
        text += l + "\n";
    }
    text.resize(size - 1);
    return text + "\n";
}

TEST_F(SessionTest, PastesOfFourAndSixtyFourKilobytesArriveWholeAndTheHotKeyStillWorks) {
    start();
    load_probe();
    for (const std::size_t size : {std::size_t{4096}, std::size_t{65536}}) {
        const std::string name = "pasted-" + std::to_string(size);
        const std::string text = paste_text(size);
        {
            std::ofstream out(dir_.path() / (name + ".src"), std::ios::binary);
            out << text;
        }
        run("stty -echo; cat > " + name + "; stty echo; echo cat-done-" + std::to_string(size), "");
        tmux_.load_buffer((dir_.path() / (name + ".src")).string());
        tmux_.paste_buffer();
        // cat has the whole paste once the file is as long as the text.
        const auto path = dir_.path() / name;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end &&
               !(std::filesystem::exists(path) && std::filesystem::file_size(path) >= text.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tmux_.keys("C-d");
        ASSERT_TRUE(tmux_.wait_for("cat-done-" + std::to_string(size), std::chrono::seconds(60))) << tmux_.screen();
        EXPECT_EQ(read_file(name), text) << size << " bytes pasted";
    }
    clear_screen();
    tmux_.keys("M-/");
    ASSERT_TRUE(tmux_.wait_for("Probe pop-up")) << "the hot key after the pastes\n" << tmux_.screen();
    tmux_.keys("Escape");
    ASSERT_TRUE(tmux_.wait_gone("Probe pop-up")) << tmux_.screen();
    run("echo typing-$((40+2))", "typing-42");
}

} // namespace
} // namespace kiv::test
