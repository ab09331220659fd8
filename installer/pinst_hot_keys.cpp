// The hot-key menu and the key capture. The capture hooks INT 09h with a
// handler of the installer's own: break codes and the make codes of the
// shift and lock keys go on to the BIOS so that it keeps the shift state;
// the first other make code is taken, with the shift keys held, and never
// reaches the BIOS. A key a terminal cannot send is refused and the
// capture goes on, so that only hot keys a session delivers can be chosen.
#include "config/key_names.hpp"
#include "installer/kivpinst.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"

#include <array>

namespace kiv {
namespace {

constexpr std::array<MenuItem, 4> hot_key_items = {{
    {1, 1, "Main Menu hot key      ", 'M', "Set the hot key used to activate Kivtop' Main Menu"},
    {2, 1, "Quick Return hot key   ", 'Q', "Set the hot key used to activate Kivtop' Quick Return feature"},
    {3, 1, "Initial popup menu    ", 'I', "Switch between Main Menu and Keyword Menu as initial Kivtop screen"},
    {4, 1, "Return to KIVPINST menu", 'R', "Return to the KIVPINST menu"},
}};

constexpr std::string_view undeliverable_note = "RSHIFT never arrives from a terminal: choose another hot key";

// The make codes the capture passes on: Ctrl, both Shifts, Alt, the three
// locks, Ins and Del.
bool passed_through(std::uint8_t code) {
    switch (code) {
    case 0x1D:
    case 0x2A:
    case 0x36:
    case 0x38:
    case 0x3A:
    case 0x45:
    case 0x46:
    case 0x52:
    case 0x53: return true;
    default: return false;
    }
}

struct Capture {
    pc::FarPtr saved{};
    bool done = false;
    std::uint8_t scan = 0;
    std::uint8_t mask = 0;
};

// Puts the keyboard vector back and drops the handler however the wait
// ends, also when the machine is halted in the middle of it.
class CaptureHook {
public:
    CaptureHook(pc::Machine& machine, pc::FarPtr handler, Capture& capture)
        : machine_(machine), handler_(handler), capture_(capture) {}
    ~CaptureHook() {
        if (!capture_.done && machine_.vector(0x09) == handler_) machine_.set_vector(0x09, capture_.saved);
        machine_.remove_handler(handler_);
    }
    CaptureHook(const CaptureHook&) = delete;
    CaptureHook& operator=(const CaptureHook&) = delete;

private:
    pc::Machine& machine_;
    pc::FarPtr handler_;
    Capture& capture_;
};

} // namespace

void Kivpinst::capture_hot_key(std::uint16_t& scan, std::uint16_t& mask, std::uint8_t row, std::uint8_t column,
                               std::string_view prompt) {
    ScreenKit& kit = *kit_;
    pc::Machine& m = *machine_;
    kit.put_screen(row, column, prompt);
    const pc::FarPtr handler = start_.code(1);
    for (;;) {
        Capture capture;
        capture.saved = m.vector(0x09);
        m.set_handler(handler, [&capture](pc::Machine& machine, pc::Regs& regs) {
            machine.sti();
            const std::uint8_t code = machine.in(0x60);
            if ((code & 0x80) != 0 || passed_through(code)) {
                machine.call_interrupt_handler(capture.saved, regs);
                return;
            }
            capture.scan = code;
            capture.mask = static_cast<std::uint8_t>(
                machine.memory().read8(pc::FarPtr{pc::bios_segment, pc::bda::keyboard_flags}) & 0x0F);
            machine.set_vector(0x09, capture.saved);
            const std::uint8_t port_b = machine.in(0x61);
            machine.out(0x61, static_cast<std::uint8_t>(port_b | 0x80));
            machine.out(0x61, port_b);
            machine.out(0x20, 0x20);
            capture.done = true;
        });
        {
            const CaptureHook hook(m, handler, capture);
            m.set_vector(0x09, handler);
            while (!capture.done) m.idle();
        }
        if (!hot_key_acceptable(capture.scan)) continue;
        if (!hot_key_deliverable(capture.mask, capture.scan)) {
            kit.put_screen(static_cast<std::uint8_t>(row + 1), column, undeliverable_note);
            continue;
        }
        scan = capture.scan;
        mask = capture.mask;
        break;
    }
    kit.put_screen(row, column, std::string(prompt.size(), ' '));
    kit.put_screen(static_cast<std::uint8_t>(row + 1), column, std::string(undeliverable_note.size(), ' '));
}

void Kivpinst::edit_hot_keys() {
    ScreenKit& kit = *kit_;
    Window menu{11, 8, 6, 25, 0x1F, Frame::single};
    Window values{12, 33, 3, 30, 0x1F, Frame::none};
    Window note{17, 8, 1, 64, 0x1E, Frame::none};
    if (!kit.open(menu) || !kit.open(values) || !kit.open(note)) {
        kit.close(values);
        kit.close(menu);
        end_after("ERROR READING MENU", PinstEnd::menu_error);
        return;
    }
    const auto show_values = [&] {
        kit.put(values, 0, 1, hot_key_text(work_.main_shift, work_.main_scan));
        kit.put(values, 1, 1, hot_key_text(work_.quick_shift, work_.quick_scan));
        kit.put(values, 2, 1, work_.initial_screen != 0 ? "Keyword Menu" : "Main Menu   ");
        const bool deliverable = hot_key_deliverable(work_.main_shift, work_.main_scan) &&
                                 hot_key_deliverable(work_.quick_shift, work_.quick_scan);
        kit.put(note, 0, 0,
                deliverable ? std::string(undeliverable_note.size(), ' ') : std::string(undeliverable_note));
    };
    show_values();
    int chosen = 0;
    for (;;) {
        int highlighted = chosen;
        const int item = kit.run_menu(menu, hot_key_items, chosen, highlighted);
        if (item == menu_failure) {
            end_after("ERROR READING MENU", PinstEnd::menu_error);
            break;
        }
        if (item == menu_escape || item == 3) break;
        chosen = item;
        if (item == 0) capture_hot_key(work_.main_scan, work_.main_shift, 20, 26, "Press main menu hotkey now");
        if (item == 1) capture_hot_key(work_.quick_scan, work_.quick_shift, 20, 25, "Press quick return hotkey now");
        if (item == 2) work_.initial_screen = static_cast<std::uint8_t>(work_.initial_screen ^ 1);
        show_values();
    }
    kit.close(note);
    kit.close(values);
    kit.close(menu);
}

} // namespace kiv
