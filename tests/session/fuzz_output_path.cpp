// Fuzz target for the session's output path: any bytes, written by a program
// in reads of any size to a terminal of any size (resized half-way), through
// the guard, the flood filter, libvterm's state and the ring screen, copied
// into the PC's video memory, drawn by the renderer and repainted from the
// emulator's state as after a pop-up; and followed by the mode keeper, which
// passes some reads whole and keeps others back as a terminal fallen behind
// would, with pop-ups coming in between.
// Nothing may crash, read or write out of bounds, the copy must be as large
// as the PC's screen, and what the keeper passes of a read it keeps back is
// never more than the read and a held sequence.
#include "pc/machine.hpp"
#include "session/mode_keeper.hpp"
#include "session/screen_copy.hpp"
#include "session/terminal_emulator.hpp"
#include "terminal/renderer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Path {
    kiv::pc::Machine machine;
    kiv::session::ScreenCopier copier;
    kiv::session::Renderer renderer;
    kiv::session::Picture picture;
    kiv::session::TextScreen screen;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Path* path = new Path;
    if (size < 2) return 0;
    // The first two bytes choose the terminal's size and the reads' length.
    const int rows = 25 + data[0] % 40;
    const int columns = 80 + (data[0] / 40) * 20;
    data += 2;
    size -= 2;
    // At most 32 reads, so that a long input is not mostly drawing.
    const std::size_t read = std::max<std::size_t>(1 + data[-1] % 97, size / 32 + 1);
    kiv::session::TerminalEmulator emulator(rows, columns, [](std::string_view) {});
    path->renderer.invalidate();
    kiv::session::ModeKeeper keeper;
    std::string passed;
    for (std::size_t at = 0; at < size; at += read) {
        const std::size_t n = at + read < size ? read : size - at;
        const std::string_view bytes(reinterpret_cast<const char*>(data + at), n);
        emulator.feed(bytes);
        // The read's first byte decides how the keeper takes it.
        const auto how = static_cast<std::uint8_t>(bytes[0]);
        if (how % 3 == 0) {
            passed.clear();
            keeper.keep(bytes, passed);
            if (passed.size() > n + 512) std::abort();
        } else {
            keeper.follow(bytes);
        }
        if (how % 7 == 0) (void)keeper.interrupt();
        if (how % 11 == 0) (void)(how % 2 == 0 ? keeper.take_replay() : keeper.resume());
        if (emulator.take_screen(path->screen, 25, 80)) {
            if (path->screen.cells.size() !=
                static_cast<std::size_t>(path->screen.rows) * static_cast<std::size_t>(path->screen.columns))
                std::abort();
            path->copier.copy(path->machine, path->screen);
        }
        kiv::session::take_picture(path->machine, 25, 80, path->picture);
        (void)path->renderer.frame(path->picture);
        // Half-way, the terminal changes size (smaller or larger, by the
        // first byte), with the cursor, margins and saved cursor where the
        // output left them.
        if (at < size / 2 && at + read >= size / 2)
            emulator.resize(2 + (rows * 7 + data[-2]) % 70, 10 + (columns * 3 + data[-2]) % 200);
    }
    (void)emulator.repaint();
    (void)emulator.repaint(false);
    emulator.resize(25, 80);
    emulator.feed("\x1b[0mend");
    (void)emulator.take_screen(path->screen);
    return 0;
}
