// The terminal bridge: the machine's foreground program. It copies the
// terminal emulator's screen into text video memory and keeps the BIOS
// cursor on the program's cursor, reads keys with INT 16h functions 01h and
// 00h and hands them to the emulator's keyboard encoder (so pasted keys
// reach the program exactly as typed ones), and makes the socket's requests
// between its keyboard calls, as an application would make them. While a
// pop-up runs, the bridge is the interrupted program and copies nothing.
#pragma once

#include "client/request_protocol.hpp"
#include "pc/machine.hpp"
#include "pc/program.hpp"
#include "pc/real_time_clock.hpp"
#include "session/key_passage.hpp"
#include "session/resident_registry.hpp"
#include "session/screen_copy.hpp"
#include "session/terminal_emulator.hpp"

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kiv::session {

class TerminalBridge : public pc::Program {
public:
    using Directory = std::function<std::optional<std::filesystem::path>()>;

    TerminalBridge(TerminalEmulator& emulator, const ResidentRegistry& registry, pc::RealTimeClock& clock,
                   Directory directory);

    int main(pc::Machine& machine, const pc::ProgramStart& start) override;
    [[nodiscard]] std::uint16_t paragraphs() const override { return 0x1000; }

    // Programs to load before the bridge starts copying (kivtop started outside a session).
    void set_preload(std::vector<LoadRequest> preload) { preload_ = std::move(preload); }
    // Called on the machine's thread once the preloads are done.
    void set_ready(std::function<void()> ready) { ready_ = std::move(ready); }
    // Where the keys' own bytes are kept (the bridge writes them to the
    // program as it reads the keys), and where text for the user's screen
    // goes (the preloads' messages).
    void set_passage(KeyPassage* passage) { passage_ = passage; }
    void set_show(std::function<void(std::string_view)> show) { show_ = std::move(show); }
    // Around each load: a program may draw on the screen as it loads (the
    // run-time module's start-up box), which the user sees.
    void set_load_hooks(std::function<void(pc::Machine&)> before, std::function<void(pc::Machine&)> after) {
        before_load_ = std::move(before);
        after_load_ = std::move(after);
    }
    // Called on the machine's thread with each program made to be loaded,
    // before it runs.
    void set_loaded(std::function<void(pc::Program&)> loaded) { loaded_ = std::move(loaded); }

    // --- From any thread ---------------------------------------------------
    // Makes the request on the machine and waits for its answer.
    [[nodiscard]] Answer submit(const Request& request);
    // The command ended with this status: the bridge ends after a last copy.
    void finish(int exit_status);
    // Text rows the session shows (25, 43 or 50): the mode is set again.
    void set_rows(int rows) {
        wanted_rows_ = rows;
        wake();
    }
    // Answers every request still waiting, also one the machine was running
    // when it stopped (the session is ending).
    void fail_pending();
    // Wakes the machine so that the bridge copies what the emulator got.
    void wake();

    // --- On the machine's thread ----------------------------------------
    // Whether the bridge itself runs, no resident program has popped up and
    // none is loading: the program is the one at the keyboard.
    [[nodiscard]] bool at_rest(pc::Machine& machine) const;
    // Whether a resident program holds the machine (a pop-up is up).
    [[nodiscard]] bool popped_up(pc::Machine& machine) const;
    [[nodiscard]] bool loading() const { return loading_; }
    // Whether the bridge itself runs and a key waits in the BIOS buffer for it.
    [[nodiscard]] bool reads_keys_now(pc::Machine& machine) const;
    // DOS's current directory follows the terminal's foreground process,
    // unless a pop-up runs (it may have changed directory itself).
    void follow_directory(pc::Machine& machine);

private:
    struct Pending {
        Request request;
        std::promise<Answer> answer;
    };

    void console_hook(pc::Machine& machine, pc::Regs& regs);
    void set_mode(pc::Machine& machine, int rows);
    void copy_screen(pc::Machine& machine);
    void ring_bells(pc::Machine& machine);
    void read_keys(pc::Machine& machine);
    void run_pending(pc::Machine& machine);
    // Gives a taken request its answer, unless fail_pending gave it one.
    void answer(const std::shared_ptr<Pending>& p, Answer a);
    void answer_during_popup(pc::Machine& machine);
    [[nodiscard]] Answer run_interrupt(pc::Machine& machine, const Request& request);
    [[nodiscard]] Answer run_load(pc::Machine& machine, const LoadRequest& load);
    void show_text(const std::string& cp437_text);

    TerminalEmulator& emulator_;
    const ResidentRegistry& registry_;
    pc::RealTimeClock& clock_;
    Directory directory_;
    std::vector<LoadRequest> preload_;
    std::function<void()> ready_;
    KeyPassage* passage_ = nullptr;
    std::function<void(std::string_view)> show_;
    std::function<void(pc::Machine&)> before_load_, after_load_;
    std::function<void(pc::Program&)> loaded_;

    pc::ProgramStart start_;
    pc::FarPtr prev_int10_{};
    bool capturing_ = false;
    std::string captured_;
    bool loading_ = false;
    bool running_ = false;

    TextScreen screen_;
    ScreenCopier copier_;
    int rows_ = 0;
    std::atomic<int> wanted_rows_{25};

    std::mutex mutex_;
    std::deque<std::shared_ptr<Pending>> pending_;
    // Taken off the queue and not answered yet: a machine stopped in the
    // middle of one (SIGHUP during a pop-up) never comes back to answer it.
    std::vector<std::shared_ptr<Pending>> taken_;
    bool failing_ = false;
    std::atomic<bool> finished_{false};
    std::atomic<int> exit_status_{0};
    std::atomic<bool> wake_posted_{false};
};

} // namespace kiv::session
