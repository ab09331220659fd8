// Kivtop's start-up and its pop-up entry: the banner, the check for a copy
// already loaded, installation through the resident kernel, and then at each
// activation the choice of the first screen, the private requests and the
// screen dispatcher.
#include "viewer/kivtop.hpp"

#include "config/block_file.hpp"
#include "config/key_names.hpp"
#include "resident/kernel_flags.hpp"
#include "viewer/absolute_name.hpp"
#include "viewer/dialogs.hpp"
#include "viewer/graphics_view.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/keyword_menu.hpp"
#include "viewer/lookup.hpp"
#include "viewer/main_menu.hpp"
#include "viewer/screen_cells.hpp"
#include "viewer/video_file.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace kiv {
namespace {

// Left in the request word for a code that serve_request has no case for.
constexpr std::uint16_t request_unknown = 0xFFFF;
// Request 2 with a name that does not fit the 64 characters of the name
// field: refused, the current file stays.
constexpr std::uint16_t request_name_too_long = 1;
// Request 1 with a keyword longer than the keyword input holds.
constexpr std::uint16_t request_keyword_too_long = 2;
// Answer when popup_entry finds a video mode other than 2, 3 or 7; no screen has been drawn by
// then.
constexpr std::uint16_t request_no_text_mode = 3;

// A paragraph is 16 bytes, so both sides count bytes: the paste buffer and 0x1000 bytes behind it
// must lie within the block that paragraphs() reports. Moving or enlarging the buffer past that
// stops the build.
static_assert(paste_buffer_offset + paste_buffer_size + 0x1000 <= block_paragraphs * 16u);

constexpr std::string_view product_line = "Kivtop Version 1.00 ";
constexpr std::string_view maker_lines = "\r\nResident hypertext help\r\nCopyright the Kivtop authors";

} // namespace

// The as-built block is in place before the file is read. A failed read is only recorded in
// config_ok_, because nothing can be printed until main has a machine; an empty path leaves the
// flag true.
Kivtop::Kivtop(std::filesystem::path executable) : config_(as_built_kivtop()) {
    if (!executable.empty()) config_ok_ = read_own_config_block(executable, config_) == BlockFileStatus::ok;
}

Kivtop::Kivtop(const ConfigBlock& config) : config_(config) {}

std::uint16_t Kivtop::paragraphs() const {
    return block_paragraphs;
}

// Goes through screen_, so main has to construct that before the first call.
void Kivtop::print(std::string_view text) {
    for (const char c : text) screen_->tty_putc(static_cast<std::uint8_t>(c));
}

// Returns 1 on a load error and 0 when a copy is already resident. A successful installation does
// not come back here, so falling out of install_resident counts as failure.
int Kivtop::main(pc::Machine& machine, const pc::ProgramStart& start) {
    machine_ = &machine;
    scratch_ = pc::FarPtr{start.psp, scratch_offset};
    screen_.emplace(machine, config_, scratch_);
    print(product_line);
    print(maker_lines);
    if (!config_ok_) {
        print(" LOAD ERROR!!!");
        return 1;
    }

    // A resident copy answers this keyboard interrupt by putting the ident word in AX. The
    // question comes before the kernel is built, so a second start ends without installing
    // anything.
    pc::Regs id;
    id.ax = service_code;
    id.cx = 0;
    machine.interrupt(0x16, id);
    if (id.ax == config_.ident_word()) {
        print("\r\nKivtop already loaded");
        return 0;
    }

    // Emptiness has to be noted before the extension goes on, since an empty name becomes ".KIV"
    // and no longer looks empty. A configured "HELP" becomes "HELP.KIV".
    std::string name{config_name_text(config_.help_file)};
    const bool no_default_file = name.empty();
    name += ".KIV";
    config_.help_file = make_config_name(name);
    print("\r\nKivtop loading");

    // The order matters from here: front_ is built from the screen, kernel and help objects, so
    // those three must exist first.
    read_private_directory(machine, start.psp, state_.private_directory);
    kernel_.emplace(machine, start, config_);
    help_.emplace(machine, pc::FarPtr{start.psp, help_io_offset}, help_io_size);
    front_.emplace(FrontEnd{machine, *screen_, *kernel_, config_, state_, *help_,
                            pc::FarPtr{start.psp, large_save_offset}, pc::FarPtr{start.psp, small_save_offset},
                            pc::FarPtr{start.psp, paste_buffer_offset}});
    // A shell prompt follows on Linux: end the line and say what to press,
    // once the program is sure to stay.
    kernel_->set_on_installed([this, no_default_file] {
        print("\r\n");
        print(hot_key_phrase(config_.main_shift, config_.main_scan));
        print(" pops up help, ");
        print(hot_key_phrase(config_.quick_shift, config_.quick_scan));
        print(" returns to the last entry viewed\r\n");
        if (no_default_file) print("No default help file: choose one with Change file (Main Menu) or kivuse NAME\r\n");
    });
    (void)kernel_->install_resident(
        config_.main_shift, config_.main_scan, [this](std::uint16_t reason) { popup_entry(reason); },
        config_.quick_shift, config_.quick_scan, service_code, config_.ident_word());
    print(" LOAD ERROR!!!");
    return 1;
}

// --- Requests without a screen ------------------------------------------------

std::uint16_t Kivtop::read_caller_text(std::span<char> out) {
    // Returns the length and moves the request pointer past the NUL: "AB" gives 2 and advances it
    // by 3. Without a NUL in the buffer the pointer stays, the last character is overwritten by a
    // terminator and out.size() comes back, so callers test for >= size. `out` must not be empty.
    ServiceRequest& req = kernel_->service_request();
    auto& mem = machine_->memory();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<char>(mem.read8(req.data.plus(static_cast<std::uint32_t>(i))));
        out[i] = c;
        if (c == '\0') {
            req.data = req.data.plus(static_cast<std::uint32_t>(i + 1));
            return static_cast<std::uint16_t>(i);
        }
    }
    out.back() = '\0';
    return static_cast<std::uint16_t>(out.size()); // no end within the buffer: too long
}

void Kivtop::serve_request() {
    ServiceRequest& req = kernel_->service_request();
    auto& mem = machine_->memory();
    // The request word carries the code in and the result out, with 0 for success in requests 2 to
    // 4. Request 1 needs the screen and is handled by show_keyword.
    switch (req.request_word) {
    case 2: {
        std::array<char, config_name_size> name{};
        // Absolute at once: the shell's directory of this moment, not of a
        // later pop-up.
        std::array<char, config_name_size> absolute{};
        // The length is tested first, so a cut-off name is never resolved. Either failure gives
        // the same answer and leaves the configuration untouched.
        if (read_caller_text(name) >= config_name_size ||
            !absolute_dos_name(*machine_, scratch_, name.data(), absolute)) {
            req.request_word = request_name_too_long;
            return;
        }
        config_.help_file = make_config_name(absolute.data());
        // Menu position, review list and quick return all refer to entries of the previous file,
        // so they are cleared together with the change of name.
        state_.menu_top = 0;
        state_.menu_cursor = 0;
        config_.review_count = 0;
        config_.review_position = 0;
        state_.quick_return = 0;
        req.request_word = 0;
        return;
    }
    case 3: {
        std::array<std::uint8_t, settings_snapshot_size> bytes{};
        write_settings_snapshot(config_, state_, bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            mem.write8(req.data.plus(static_cast<std::uint32_t>(i)), bytes[i]);
        req.data = req.data.plus(settings_snapshot_size);
        req.request_word = 0;
        return;
    }
    case 4: {
        std::array<std::uint8_t, settings_snapshot_size> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = mem.read8(req.data.plus(static_cast<std::uint32_t>(i)));
        req.data = req.data.plus(settings_snapshot_size);
        apply_settings_snapshot(bytes);
        req.request_word = 0;
        return;
    }
    // The kernel's own result is the answer; the Main Menu reads 0 from the same call as removed.
    case 5: req.request_word = kernel_->unload_resident(); return;
    default: req.request_word = request_unknown; return;
    }
}

// --- The pop-up -------------------------------------------------------------

void Kivtop::show_keyword(FrontEnd& fe) {
    // Answers 0 after the viewer session has ended, 1 when the help file cannot be opened, and 2
    // when the keyword is not found or too long. While quiet is set, lookup_keyword fails at once
    // instead of showing the nearest-keyword box.
    ServiceRequest& req = kernel_->service_request();
    state_.quiet = true;
    std::uint16_t result = 0;
    // A keyword of exactly keyword_input_size - 1 characters still fits. A longer one is emptied,
    // so its cut-off beginning is not left behind as input.
    if (read_caller_text(state_.keyword_input) >= keyword_input_size) {
        state_.keyword_input[0] = '\0';
        result = request_keyword_too_long;
    } else if (!help_open(fe)) {
        result = 1;
    } else if (!lookup_keyword(fe)) {
        help_->close();
        result = 2;
    } else {
        state_.reference_row = state_.saved_row;
        state_.reference_column = state_.saved_column;
        // The lookup left the found index in keyword_index; cursor and top both take it, so the
        // Keyword Menu's position agrees with the entry shown.
        state_.menu_cursor = state_.keyword_index;
        state_.menu_top = state_.keyword_index;
        enter_entry(fe);
        // Cleared before the dispatcher runs, so that lookups made from the screens can offer the
        // nearest keyword again. The later reset serves the failing paths.
        state_.quiet = false;
        (void)screen_dispatch(screen_code::viewer);
    }
    state_.quiet = false;
    req.request_word = result;
}

bool Kivtop::quick_return_valid() {
    // The stored index may not suit the file now open, so it is checked before loading. The load
    // must precede the last test, because entry_lines() concerns the loaded entry: with 10 lines,
    // top_line may be 0 to 9.
    if (state_.keyword_index < 0 || state_.keyword_index >= help_->keyword_count()) return false;
    if (!help_->help_load_keyword(state_.keyword_index)) return false;
    return state_.top_line >= 0 && state_.top_line < help_->entry_lines();
}

void Kivtop::quick_return(FrontEnd& fe) {
    if (state_.quick_return == 0 || !help_open(fe)) return;
    if (!quick_return_valid()) {
        // With the flag cleared, further presses return silently at the first test until it is set
        // again.
        state_.quick_return = 0;
        help_->close();
        message_line(fe, "Cannot return!", 0);
        return;
    }
    state_.reference_row = state_.saved_row;
    state_.reference_column = state_.saved_column;
    (void)screen_dispatch(screen_code::viewer);
}

void Kivtop::apply_settings_snapshot(std::span<const std::uint8_t, settings_snapshot_size> bytes) {
    read_settings_snapshot(bytes, config_, state_);
    // The bytes are not trusted: the review list must index itself and
    // every name must end inside its field.
    keep_review_in_range(config_);
    // A name that fills its whole field loses its last character to the terminator.
    config_.help_file.back() = '\0';
    config_.video_file.back() = '\0';
    config_.graphics_dir.back() = '\0';
}

void Kivtop::popup_entry(std::uint16_t reason) {
    ServiceRequest& req = kernel_->service_request();
    // Requests other than 1 are answered before the video mode is examined, so they also work
    // while a graphics mode is active.
    if (reason == reason_service && req.request_word != 1) return serve_request();
    // The hook runs before any screen is chosen, so a help file it switches to already applies to
    // this pop-up. If it returns false, its changes to the bytes are dropped.
    if (reason != reason_service && popup_hook_) {
        std::array<std::uint8_t, settings_snapshot_size> bytes{};
        write_settings_snapshot(config_, state_, bytes);
        if (popup_hook_(bytes)) apply_settings_snapshot(bytes);
    }

    screen_->capture_context();
    const std::uint8_t mode = screen_->context().video_mode;
    if (mode != 2 && mode != 3 && mode != 7) {
        req.request_word = request_no_text_mode;
        return;
    }
    FrontEnd& fe = *front_;
    kernel_->paste_abort();
    screen_->clear_pending_key();
    state_.video_file_open = false;
    // The application's cursor is kept for the whole pop-up: the screens use it as their reference
    // position, and it is put back at the end.
    const CellPosition cursor = read_cursor(fe);
    state_.saved_row = cursor.row;
    state_.saved_column = cursor.column;

    if (reason == reason_main_menu) {
        (void)screen_dispatch(config_.initial_screen != 0 ? screen_code::keyword_menu : screen_code::main_menu);
    } else if (reason == reason_service) {
        show_keyword(fe);
    } else if (reason == reason_quick_return) {
        quick_return(fe);
    }

    close_video_file(fe);
    // Every screen closes the help file as it leaves; a pop-up never keeps it.
    help_->close();
    set_cursor(fe, state_.saved_row, state_.saved_column);
}

// Each screen returns the code of the next one, so moving between screens loops here rather than
// nesting calls. Pressing M in the Main Menu, for example, returns keyword_menu, which the next
// round runs. An unknown code ends the session, and the result is always leave.
std::uint16_t Kivtop::screen_dispatch(std::uint16_t code) {
    FrontEnd& fe = *front_;
    while (code != screen_code::leave) {
        switch (code) {
        case screen_code::main_menu:
            // The menu can be reached again from another screen that has moved the cursor, so it
            // is set back on each entry.
            set_cursor(fe, state_.saved_row, state_.saved_column);
            code = main_menu(fe);
            break;
        case screen_code::ascii_table: code = ascii_table(fe); break;
        case screen_code::keyword_menu: code = keyword_menu(fe, false); break;
        case screen_code::change_file: code = change_file(fe); break;
        case screen_code::viewer: code = view_entry(fe, false); break;
        case screen_code::keyword_menu_scan: code = keyword_menu(fe, true); break;
        case screen_code::viewer_marked: code = view_entry(fe, true); break;
        default: code = screen_code::leave; break;
        }
    }
    return code;
}

} // namespace kiv
