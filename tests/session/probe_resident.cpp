// The probe's start-up, pop-up and requests.
#include "probe_resident.hpp"

#include "config/block_file.hpp"
#include "pc/dos.hpp"
#include "pc/machine.hpp"

#include <chrono>
#include <fstream>
#include <thread>

namespace kiv::test {

namespace {
// Goes resident in the machine and answers hot keys and service requests there. main() looks for a
// loaded copy through interrupt 16h, then builds the screen and kernel objects and gives the
// kernel popup() as its callback. popup() draws a window and acts on keys, or passes a service
// request to serve_request(). They share config_ and fixed blocks in the program's own segment, so
// main() must fill machine_, start_, screen_ and kernel_ before a pop-up can run.
constexpr std::uint16_t service = 0x3148;
constexpr std::uint16_t save = 0x1000;       // the cells under the window
constexpr std::uint16_t paste = 0x3000;      // the paste text
constexpr std::uint16_t long_paste = 0x3100; // the long paste text (1694 characters and its end)
constexpr std::uint16_t scratch = 0x0400;
constexpr std::uint16_t top = 5, left = 10, bottom = 9, right = 70;
} // namespace

ProbeResident::ProbeResident(const std::filesystem::path& executable) : config_(as_built_kivtop()) {
    block_read_ = read_own_config_block(executable, config_) == BlockFileStatus::ok;
}

void ProbeResident::print(std::string_view text) {
    for (char c : text) {
        pc::Regs r;
        // The cast to an unsigned byte keeps a character above 127 from being sign-extended into
        // AH, where it would overwrite function 0Eh, teletype output.
        r.ax = static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c));
        r.bx = 0x0007;
        machine_->interrupt(0x10, r);
    }
}

int ProbeResident::main(pc::Machine& machine, const pc::ProgramStart& start) {
    machine_ = &machine;
    start_ = start;
    print("Probe resident 1.0\r\n");
    if (!block_read_) print("(as-built settings)\r\n");
    pc::Regs id;
    id.ax = service;
    machine.interrupt(0x16, id);
    // A loaded copy answers the service number with its identification word, the same pair given
    // to install_resident below.
    if (id.ax == config_.ident_word()) {
        print("Probe already loaded.\r\n");
        return 1;
    }
    screen_.emplace(machine, config_, block(scratch));
    kernel_.emplace(machine, start, config_);
    print("Probe installed.\r\n");
    (void)kernel_->install_resident(
        config_.main_shift, config_.main_scan, [this](std::uint16_t r) { popup(r); }, config_.quick_shift,
        config_.quick_scan, service, config_.ident_word());
    // Reached only if install_resident returns, which counts as a failure to load; exit code 2
    // tells it from 1, already loaded.
    print(" LOAD ERROR!!!\r\n");
    return 2;
}

void ProbeResident::show_window(std::string_view first, std::string_view second) {
    screen_->capture_context();
    screen_->open_window(top, left, bottom, right, block(save));
    screen_->write_text(top + 1, left + 2, first);
    // The cut is at 70 - 10 - 4 = 56 characters, columns 12 to 67, short of the right edge at 70.
    screen_->write_text(top + 2, left + 2, second.substr(0, right - left - 4));
}

void ProbeResident::wait_for_escape() {
    while (screen_->get_key() != 0x1B) {}
}

// Each way out closes the window once: P, L and G close it before they act and then return, ESC
// and X break to the close at the end, and H never returns.
void ProbeResident::popup(std::uint16_t reason) {
    if (reason == reason_service) return serve_request();
    kernel_->paste_abort();
    show_window("Probe pop-up", "dir: " + machine_->dos().cwd().string());
    for (;;) {
        const std::uint8_t key = screen_->get_key();
        if (key == 0x1B) break;
        if (key == 'p' || key == 'P') {
            screen_->close_window(top, left, bottom, right, block(save));
            machine_->memory().write_string(block(paste), "echo pasted-by-probe\r");
            kernel_->paste_start(block(paste));
            return;
        }
        if (key == 'l' || key == 'L') {
            // A long paste, as large as the help's paste block: 1694
            // characters in lines of 77 and their Enter.
            screen_->close_window(top, left, bottom, right, block(save));
            std::string text;
            for (int line = 0; text.size() < 1694; ++line) {
                std::string l = "pasted line " + std::to_string(line) + " ";
                while (l.size() < 76) l.push_back(static_cast<char>('a' + l.size() % 26));
                text += l + "\r";
            }
            text.resize(1694);
            machine_->memory().write_string(block(long_paste), text);
            kernel_->paste_start(block(long_paste));
            return;
        }
        if (key == 'h' || key == 'H') {
            // Stuck as a program in a host call that never returns: only
            // the session's grace period can end it. A file in DOS's
            // directory tells the test it has happened.
            std::ofstream(machine_->dos().cwd() / "probe-stuck") << "stuck\n";
            // The stream was a temporary, closed at the end of its statement, so the file is
            // written before the sleep begins.
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        if (key == 'g' || key == 'G') {
            // A picture: bands of colour in mode 13h until ESC, then text again.
            screen_->close_window(top, left, bottom, right, block(save));
            pc::Regs mode;
            mode.ax = 0x0013;
            machine_->interrupt(0x10, mode);
            // Blocks of 40 by 50 pixels, one byte a pixel: x / 40 + y / 50 runs from 0 to 10, so
            // the colours are 1 to 11 and 0 does not occur.
            for (std::uint32_t y = 0; y < 200; ++y)
                for (std::uint32_t x = 0; x < 320; ++x)
                    machine_->memory().write8(0xA0000 + y * 320 + x,
                                              static_cast<std::uint8_t>(1 + (x / 40 + y / 50) % 15));
            wait_for_escape();
            mode.ax = 0x0003;
            machine_->interrupt(0x10, mode);
            return;
        }
        if (key == 'x' || key == 'X') {
            const bool removed = kernel_->unload_resident() == 0;
            screen_->write_text(top + 3, left + 2, removed ? "Probe removed." : "Probe not removed.");
            wait_for_escape();
            break;
        }
    }
    screen_->close_window(top, left, bottom, right, block(save));
}

void ProbeResident::serve_request() {
    auto& req = kernel_->service_request();
    auto& mem = machine_->memory();
    // The same word carries the request number in and the result out, so each case overwrites it
    // before returning; 0 means done.
    switch (req.request_word) {
    case 1: {
        const std::string keyword = mem.read_string(req.data, 80);
        if (keyword.rfind("nothing", 0) == 0) {
            req.request_word = 2;
            return;
        }
        show_window("Entry: " + keyword, "dir: " + machine_->dos().cwd().string());
        wait_for_escape();
        screen_->close_window(top, left, bottom, right, block(save));
        req.request_word = 0;
        return;
    }
    case 2:
        config_.help_file = make_config_name(mem.read_string(req.data, 65));
        req.request_word = 0;
        return;
    case 3: {
        const ConfigBytes bytes = encode_config_block(config_);
        // The snapshot leaves out the block's first 40 bytes, so byte 40 goes to offset 0; the 18
        // state bytes go to offsets 451 to 468.
        for (std::size_t i = 40; i < bytes.size(); ++i)
            mem.write8(req.data.plus(static_cast<std::uint32_t>(i - 40)), bytes[i]);
        for (std::size_t i = 0; i < state_.size(); ++i)
            mem.write8(req.data.plus(static_cast<std::uint32_t>(451 + i)), state_[i]);
        req.request_word = 0;
        return;
    }
    case 4: {
        // Starting from the current block keeps its first 40 bytes, which the snapshot does not
        // carry, when the whole is decoded again.
        ConfigBytes bytes = encode_config_block(config_);
        for (std::size_t i = 40; i < bytes.size(); ++i)
            bytes[i] = mem.read8(req.data.plus(static_cast<std::uint32_t>(i - 40)));
        config_ = decode_config_block(bytes);
        for (std::size_t i = 0; i < state_.size(); ++i)
            state_[i] = mem.read8(req.data.plus(static_cast<std::uint32_t>(451 + i)));
        req.request_word = 0;
        return;
    }
    case 5: req.request_word = kernel_->unload_resident(); return;
    default: req.request_word = 0xFFFF; return;
    }
}

} // namespace kiv::test
