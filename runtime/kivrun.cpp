// Kivrun's start-up and its requests: the refusals, the start-up box that
// stays up while the kernel counts its delay down, and request 1's lookup
// and reduced viewer inside the application's INT 16h call. Requests 2 to 5
// never touch the screen.
#include "runtime/kivrun.hpp"

#include "config/block_file.hpp"
#include "resident/caller_data.hpp"
#include "runtime/reduced_viewer.hpp"
#include "viewer/absolute_name.hpp"
#include "viewer/graphics_view.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/lookup.hpp"
#include "viewer/screen_cells.hpp"
#include "viewer/video_file.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kiv {
namespace {

// The block is laid out as Kivtop's (its paste buffer stays unused: there
// is no paste), with the cells under the start-up box past it.
constexpr std::uint16_t box_save_offset = 0x2D00;

// The start-up box: rows 4 to 12, columns 25 to 55.
constexpr std::uint16_t box_top = 4, box_left = 25, box_bottom = 12, box_right = 55;
constexpr std::uint16_t box_save_size = (box_bottom - box_top + 1) * (box_right - box_left + 1) * 2;
static_assert(paste_buffer_offset + paste_buffer_size <= box_save_offset);
static_assert(box_save_offset + box_save_size + 0x1000 <= block_paragraphs * 16u);

constexpr std::string_view box_title = " Kivtop 1.0 Run Time Module ";
constexpr std::array<std::string_view, 6> maker_lines{"", "  Help for applications", "  from Kivdoc help files",
                                                      "", "  Copyright the Kivtop",  "  authors"};

bool text_mode(std::uint8_t mode) {
    return mode == 2 || mode == 3 || mode == 7;
}

} // namespace

Kivrun::Kivrun(std::filesystem::path executable) : config_(as_built_kivrun()) {
    if (!executable.empty()) config_ok_ = read_own_config_block(executable, config_) == BlockFileStatus::ok;
    view_config_ = config_;
}

Kivrun::Kivrun(const ConfigBlock& config) : config_(config), view_config_(config) {}

std::uint16_t Kivrun::paragraphs() const {
    return block_paragraphs;
}

void Kivrun::show_startup_box(const pc::ProgramStart& start) {
    // The cells below are saved as every window saves them, but the box is
    // never closed: the application redraws its screen when it wants it back.
    screen_->open_window(box_top, box_left, box_bottom, box_right, pc::FarPtr{start.psp, box_save_offset});
    screen_->write_text(box_top + 1, box_left + 1, box_title);
    for (std::size_t i = 0; i < maker_lines.size(); ++i) {
        screen_->write_text(static_cast<std::uint16_t>(box_top + 2 + i), box_left + 1, maker_lines[i]);
    }
}

int Kivrun::main(pc::Machine& machine, const pc::ProgramStart& start) {
    machine_ = &machine;
    scratch_ = pc::FarPtr{start.psp, scratch_offset};
    screen_.emplace(machine, config_, scratch_);
    screen_->capture_context();
    if (!text_mode(screen_->context().video_mode) || !config_ok_) return 1;

    pc::Regs id;
    id.ax = service_code;
    id.cx = 0;
    machine.interrupt(0x16, id);
    if (id.ax == config_.ident_word()) return 0;

    show_startup_box(start);
    read_private_directory(machine, start.psp, state_.private_directory);
    kernel_.emplace(machine, start, config_, runtime_kernel());
    help_.emplace(machine, pc::FarPtr{start.psp, help_io_offset}, help_io_size);
    front_.emplace(FrontEnd{machine, *screen_, *kernel_, view_config_, state_, *help_,
                            pc::FarPtr{start.psp, large_save_offset}, pc::FarPtr{start.psp, small_save_offset},
                            pc::FarPtr{start.psp, paste_buffer_offset}});
    (void)kernel_->install_resident([this](std::uint16_t) { popup_entry(); }, kivrun_startup_delay, service_code,
                                    config_.ident_word());
    return 1;
}

void Kivrun::serve_request() {
    ServiceRequest& req = kernel_->service_request();
    switch (req.request_word) {
    case 2: {
        std::array<char, config_name_size> name{};
        // A name that does not fit the field leaves the current one.
        std::array<char, config_name_size> absolute{};
        if (read_caller_text(*machine_, req, name) >= config_name_size ||
            !absolute_dos_name(*machine_, scratch_, name.data(), absolute)) {
            req.request_word = kivrun_result::no_help_file;
            return;
        }
        config_.help_file = make_config_name(absolute.data());
        req.request_word = 0;
        return;
    }
    case 3: {
        std::array<std::uint8_t, settings_snapshot_size> bytes{};
        write_settings_snapshot(config_, state_, bytes);
        write_caller_bytes(*machine_, req, bytes);
        req.request_word = 0;
        return;
    }
    case 4: {
        std::array<std::uint8_t, settings_snapshot_size> bytes{};
        read_caller_bytes(*machine_, req, bytes);
        read_settings_snapshot(bytes, config_, state_);
        // The caller's bytes are not trusted: names end inside their fields,
        // an unknown adaptor shows no pictures, the review list indexes itself.
        config_.help_file.back() = '\0';
        config_.video_file.back() = '\0';
        config_.graphics_dir.back() = '\0';
        if (config_.adaptor > static_cast<std::uint8_t>(AdaptorType::vga)) config_.adaptor = 0;
        config_.review_count = std::min<std::uint16_t>(config_.review_count, review_depth);
        if (config_.review_position >= config_.review_count)
            config_.review_position =
                config_.review_count == 0 ? 0 : static_cast<std::uint16_t>(config_.review_count - 1);
        req.request_word = 0;
        return;
    }
    case 5: req.request_word = kernel_->unload_resident(); return;
    default: req.request_word = kivrun_result::unknown; return;
    }
}

std::uint16_t Kivrun::show_keyword() {
    FrontEnd& fe = *front_;
    ServiceRequest& req = kernel_->service_request();
    screen_->capture_context();
    if (!text_mode(screen_->context().video_mode)) return kivrun_result::not_text_mode;

    screen_->clear_pending_key();
    state_.video_file_open = false;
    const CellPosition cursor = read_cursor(fe);
    state_.saved_row = cursor.row;
    state_.saved_column = cursor.column;

    // This request's copy of the block: the viewer's review bookkeeping and
    // graphics flag go there and are dropped at the end.
    view_config_ = config_;
    view_config_.review_count = 0;
    view_config_.review_position = 0;
    view_config_.graphics_view = 0;
    state_.quiet = true; // no messages: the result word says what went wrong

    std::uint16_t result = kivrun_result::shown;
    if (!help_open(fe)) {
        result = kivrun_result::no_help_file;
    } else if (read_caller_text(*machine_, req, state_.keyword_input) >= keyword_input_size || !lookup_keyword(fe)) {
        result = kivrun_result::not_found;
    } else {
        const KeywordEntry& entry = help_->entry();
        state_.reference_row = state_.saved_row;
        state_.reference_column = state_.saved_column;
        view_config_.graphics_view = entry.graphics() ? 1 : 0;
        state_.pan_x = -1;
        state_.top_line = static_cast<std::int16_t>(entry.start_line);
        state_.left_column = 0;
        run_reduced_viewer(fe);
    }
    // Every path closes the file: the program has 15 handles in all.
    help_->close();
    state_.quiet = false;
    close_video_file(fe);

    set_cursor(fe, state_.saved_row, state_.saved_column);
    return result;
}

void Kivrun::popup_entry() {
    ServiceRequest& req = kernel_->service_request();
    if (req.request_word != 1) return serve_request();
    const std::uint16_t result = show_keyword();
    req.request_word = result;
}

} // namespace kiv
