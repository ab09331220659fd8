// An editor-like program for the keystroke benchmark: a full screen of
// text, raw input, and each typed character inserted at the cursor with the
// status line updated, as a small editor would redraw. 'q' ends it.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
    termios saved{};
    ::tcgetattr(0, &saved);
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
    std::string screen = "\x1b[2J\x1b[H";
    for (int r = 0; r < 23; ++r) screen += "~ line " + std::to_string(r) + " of the text being edited\r\n";
    screen += "\x1b[7m -- INSERT -- col 1 \x1b[0m\x1b[1;1H";
    (void)!::write(1, screen.data(), screen.size());
    int column = 1;
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != 'q') {
        ++column;
        const std::string out = "\x1b[1@" + std::string(1, c) + "\x1b[24;1H\x1b[7m -- INSERT -- col " +
                                std::to_string(column) + " \x1b[0m\x1b[1;" + std::to_string(column) + "H";
        (void)!::write(1, out.data(), out.size());
    }
    ::tcsetattr(0, TCSANOW, &saved);
    return 0;
}
