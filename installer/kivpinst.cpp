// KIVPINST's start-up, its main menu and the save question. The settings
// screens live in files of their own; all of them edit the working copies,
// and only the save question's YES touches the file.
#include "installer/kivpinst.hpp"

#include "config/block_save.hpp"
#include "pc/machine.hpp"

#include <array>

namespace kiv {
namespace {

constexpr std::uint16_t help_service = 0x3148;
// 'K' sits in the low byte and 'I' in the high one, so the answer matches when AL holds 'K' and AH
// holds 'I', 0x494B as a word.
constexpr std::uint16_t tag_word = 'K' | ('I' << 8);
constexpr std::uint16_t save_area_size = 0x8000;

std::uint16_t identify_here(pc::Machine& machine) {
    pc::Regs r;
    r.ax = help_service;
    r.cx = 0;
    machine.interrupt(0x16, r);
    return r.ax;
}

// run_main_menu picks the screen by the letter of the chosen row, not by its index, so rows may
// change places, but a new letter also needs its own case there. The labels are padded with blanks
// to one width, 17 characters.
constexpr std::array<MenuItem, 8> main_items = {{
    {1, 4, "Screen colors    ", 'S', "Set the video attributes used by Kivdoc"},
    {2, 4, "Hot keys         ", 'H', "Set the activation keys used by Kivdoc"},
    {3, 4, "Default file/dir ", 'D', "Set default names for help file, temporary video file, alt graphics dir"},
    {4, 4, "Method for paste ", 'M', "Choose method used for pasting text (may be important if you use kbd extender)"},
    {5, 4, "Paste speed      ", 'P', "Set speed at which text is pasted from a help screen"},
    {6, 4, "Test for snow    ", 'T', "Check to see if slower but snow-free methods must be used with your display"},
    {7, 4, "Adaptor type     ", 'A', "Set the type of display adaptor you are using"},
    {8, 4, "Exit/save        ", 'E', "Leave KIVPINST, optionally saving any changes you have made"},
}};

// exit_save goes by position here: index 1 is NO, and index 0 falls through to the save, so the
// order must stay. Both share row 1 with the question, whose 21 characters from column 2 end at
// column 22, just before YES at 24.
constexpr std::array<MenuItem, 2> save_items = {{
    {1, 24, "YES", 'Y', "Exit, saving changes to the KIV.EXE file"},
    {1, 29, "NO", 'N', "Exit without saving changes (press ESC to return to KIVPINST menu)"},
}};

} // namespace

// Works in place on the copy that YES later stores, so corrected values reach the file even when
// the user edits nothing: a flag of 0xFF becomes 1, a paste speed of 0 becomes 1 and one of 200
// becomes 99.
void normalise_settings(ConfigBlock& block) {
    const auto flag = [](std::uint8_t& value) { value = value != 0 ? 1 : 0; };
    flag(block.paste_method);
    flag(block.snow);
    flag(block.initial_screen);
    if (block.adaptor > static_cast<std::uint8_t>(AdaptorType::vga))
        block.adaptor = static_cast<std::uint8_t>(AdaptorType::vga);
    if (block.paste_speed < 1) block.paste_speed = 1;
    if (block.paste_speed > 99) block.paste_speed = 99;
}

Kivpinst::Kivpinst(std::filesystem::path file, IdentifyCall identify)
    : file_(std::move(file)), identify_(identify ? std::move(identify) : IdentifyCall(identify_here)) {}

// Needs machine_, which main sets before its first message. The line is kept for messages() as
// well as shown.
void Kivpinst::print(std::string_view line) {
    messages_.emplace_back(line);
    pc::Regs r;
    const auto teletype = [&](char c) {
        // AH = 0x0E selects the BIOS teletype output and AL carries the character, so 'K' gives
        // 0x0E4B. The cast to an unsigned byte keeps a character above 0x7F from sign-extending
        // into AH.
        r.ax = static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c));
        r.bx = 0;
        machine_->interrupt(0x10, r);
    };
    for (char c : line) teletype(c);
    teletype('\r');
    teletype('\n');
}

void Kivpinst::fail(std::string_view message, PinstEnd end) {
    print(message);
    end_ = end;
}

// The first message is kept while the end code is that of the latest call. Nothing is printed
// here: a non-empty closing_message_ stops the menu loop, which prints it after closing the
// windows.
void Kivpinst::end_after(std::string_view message, PinstEnd end) {
    if (closing_message_.empty()) closing_message_ = message;
    end_ = end;
}

bool Kivpinst::start_up() {
    // Asked before the file is looked at, so a refusal leaves it untouched.
    if (identify_(*machine_) == tag_word) {
        print("Please unload Kivtop before attempting installation");
        fail("(Activate Kivtop and press ALT-X)", PinstEnd::refused);
        return false;
    }
    // The file is opened for reading and writing, as the save needs it; a
    // read-only file is refused here, before anything is edited.
    auto status = locate_config_block(file_, BlockAccess::read_only, window_);
    // Tested only after the block was found, so an earlier, more exact status is not replaced.
    if (status == BlockFileStatus::ok && !config_file_writable(file_)) status = BlockFileStatus::cannot_open;
    if (status != BlockFileStatus::ok) {
        fail(block_file_message(status, pinst_file_label), PinstEnd::file_error);
        return false;
    }
    work_ = read_config_fields(window_);
    normalise_settings(work_);
    return true;
}

int Kivpinst::main(pc::Machine& machine, const pc::ProgramStart& start) {
    machine_ = &machine;
    start_ = start;
    print("KIVPINST 1.0");
    if (!start_up()) return 1;
    // Segments count 16-byte paragraphs, so the save area starts 4096 bytes past the PSP: a PSP at
    // 0x1000 gives segment 0x1100.
    kit_.emplace(machine, pc::FarPtr{static_cast<std::uint16_t>(start.psp + 0x0100), 0}, save_area_size);
    if (before_screens_) before_screens_();
    run_main_menu();
    kit_->cursor(0, 0);
    // end_ starts as not_saved, so the exit code is 0 unless a failure was recorded.
    return end_ == PinstEnd::saved || end_ == PinstEnd::not_saved ? 0 : 1;
}

void Kivpinst::run_main_menu() {
    ScreenKit& kit = *kit_;
    Window top{0, 0, 11, 80, 0x1F, Frame::none};
    Window box{0, 25, 10, 25, 0x1F, Frame::double_line};
    if (!kit.open(top) || !kit.open(box)) {
        kit.close(top);
        fail("MENU READ ERROR", PinstEnd::menu_error);
        return;
    }
    kit.put(top, 0, 0, "KIVPINST 1.0");
    int chosen = 0;
    bool done = false;
    while (!done) {
        int highlighted = chosen;
        const int item = kit.run_menu(box, main_items, chosen, highlighted);
        if (item == menu_failure) {
            end_after("MENU READ ERROR", PinstEnd::menu_error);
            break;
        }
        if (item < 0) {
            // ESC leaves the highlight where it was.
            chosen = highlighted;
            continue;
        }
        chosen = item;
        switch (main_items[static_cast<std::size_t>(item)].letter) {
        case 'S': edit_colours(); break;
        case 'H': edit_hot_keys(); break;
        case 'D': edit_names(); break;
        case 'M': edit_paste_method(); break;
        case 'P': edit_paste_speed(); break;
        case 'T': test_snow(); break;
        case 'A': edit_adaptor(); break;
        case 'E': done = exit_save(); break;
        default: break;
        }
        // Lets a screen that returns nothing end the program too, by recording a message through
        // end_after.
        if (!closing_message_.empty()) done = true;
    }
    kit.close(box);
    kit.close(top);
    // A failure is told after the windows have gone, where it stays readable.
    if (!closing_message_.empty()) print(closing_message_);
}

bool Kivpinst::exit_save() {
    ScreenKit& kit = *kit_;
    Window question{11, 23, 3, 33, 0x1F, Frame::single};
    if (!kit.open(question)) {
        end_after("MENU READ ERROR", PinstEnd::menu_error);
        return true;
    }
    kit.put(question, 1, 2, "Save changes to file?");
    int highlighted = 0;
    const int item = kit.run_menu(question, save_items, 0, highlighted);
    // Closed before the answer is examined, so every path below leaves the main menu uncovered.
    kit.close(question);
    // The working copy and end_ stay as they are, and the menu loop carries on.
    if (item == menu_escape) return false;
    if (item == menu_failure) {
        end_after("MENU READ ERROR", PinstEnd::menu_error);
        return true;
    }
    if (item == 1) {
        end_ = PinstEnd::not_saved;
        return true;
    }
    store_config_fields(window_, work_);
    end_ = PinstEnd::saved;
    // A failed write replaces the saved result just set, so main returns 1.
    if (save_config_copy(window_) != BlockFileStatus::ok) {
        end_after(block_file_message(BlockFileStatus::write_error, pinst_file_label), PinstEnd::file_error);
    }
    return true;
}

} // namespace kiv
