// libvterm's state and the ring screen behind a lock, read back as PC cells. Colours come down to the
// sixteen PC colours with bright backgrounds (the bridge turns blinking off),
// bold shows as the bright form of its colour and underline, which a colour
// adaptor cannot draw, as the blue of the monochrome underline attribute.
#include "session/terminal_emulator.hpp"

#include "session/key_encoding.hpp"
#include "session/ring_screen.hpp"
#include "session/screen_repaint.hpp"
#include "terminal/character_map.hpp"
#include "terminal/output_text.hpp"
#include "terminal/pc_colours.hpp"

#include <vterm.h>

#include <algorithm>
#include <cstdint>

namespace kiv::session {

struct EmulatorCallbacks {
    static void output(const char* bytes, std::size_t length, void* user) {
        static_cast<TerminalEmulator*>(user)->pending_.append(bytes, length);
    }
};

namespace {

std::uint8_t pc_colour(const VTermState* state, VTermColor colour, std::uint8_t default_colour, bool is_default) {
    if (is_default) return default_colour;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return ansi_to_pc(colour.indexed.idx);
    vterm_state_convert_color_to_rgb(state, &colour);
    return nearest_pc_colour(Colour{colour.rgb.red, colour.rgb.green, colour.rgb.blue});
}

std::uint16_t pc_cell(const VTermState* state, const ScreenCell& cell, bool reverse_video) {
    const CellPen& pen = cell.pen;
    std::uint8_t fg = pc_colour(state, pen.fg, 7, VTERM_COLOR_IS_DEFAULT_FG(&pen.fg));
    std::uint8_t bg = pc_colour(state, pen.bg, 0, VTERM_COLOR_IS_DEFAULT_BG(&pen.bg));
    if (pen.underline != 0 && VTERM_COLOR_IS_DEFAULT_FG(&pen.fg)) fg = 1;
    if (pen.bold) fg = static_cast<std::uint8_t>(fg | 8);
    if (pen.reverse != reverse_video) std::swap(fg, bg);
    std::uint8_t ch = ' ';
    if (cell.chars[0] != 0 && cell.chars[0] != ScreenCell::wide_right) {
        std::size_t marks = 0;
        while (marks + 1 < cell.chars.size() && cell.chars[marks + 1] != 0) ++marks;
        char32_t mark_chars[VTERM_MAX_CHARS_PER_CELL] = {};
        for (std::size_t i = 0; i < marks; ++i) mark_chars[i] = cell.chars[i + 1];
        ch = unicode_to_cp437(cell.chars[0], std::span<const char32_t>(mark_chars, marks));
    }
    return static_cast<std::uint16_t>(ch | ((bg << 4 | fg) << 8));
}

VTermModifier modifiers(const TerminalKey& k) {
    int m = VTERM_MOD_NONE;
    if (k.shift) m |= VTERM_MOD_SHIFT;
    if (k.alt) m |= VTERM_MOD_ALT;
    if (k.ctrl) m |= VTERM_MOD_CTRL;
    return static_cast<VTermModifier>(m);
}

VTermKey vterm_key(const TerminalKey& k) {
    switch (k.named) {
    case NamedKey::enter: return VTERM_KEY_ENTER;
    case NamedKey::tab: return VTERM_KEY_TAB;
    case NamedKey::backspace: return VTERM_KEY_BACKSPACE;
    case NamedKey::escape: return VTERM_KEY_ESCAPE;
    case NamedKey::up: return VTERM_KEY_UP;
    case NamedKey::down: return VTERM_KEY_DOWN;
    case NamedKey::left: return VTERM_KEY_LEFT;
    case NamedKey::right: return VTERM_KEY_RIGHT;
    case NamedKey::insert: return VTERM_KEY_INS;
    case NamedKey::del: return VTERM_KEY_DEL;
    case NamedKey::home: return VTERM_KEY_HOME;
    case NamedKey::end: return VTERM_KEY_END;
    case NamedKey::page_up: return VTERM_KEY_PAGEUP;
    case NamedKey::page_down: return VTERM_KEY_PAGEDOWN;
    case NamedKey::function: return static_cast<VTermKey>(VTERM_KEY_FUNCTION(k.function));
    }
    return VTERM_KEY_NONE;
}

} // namespace

TerminalEmulator::TerminalEmulator(int rows, int columns, Output output)
    : output_(std::move(output)), rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &EmulatorCallbacks::output, this);
    state_ = vterm_obtain_state(vt_);
    screen_ = std::make_unique<RingScreen>(rows, columns);
    screen_->attach(state_);
}

TerminalEmulator::~TerminalEmulator() {
    vterm_free(vt_);
}

void TerminalEmulator::feed(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    feed_locked(bytes);
}

void TerminalEmulator::feed_locked(std::string_view bytes) {
    guard_.filter(bytes, guarded_);
    const std::size_t keys = pending_.size();
    // Fed piece by piece where the faint attribute changes, which the
    // state does not follow: the screen's pen takes it between pieces.
    std::size_t at = 0;
    for (const DimChange& change : guard_.dim_changes()) {
        write(std::string_view(guarded_).substr(at, change.at - at));
        screen_->set_dim(change.dim);
        at = change.at;
    }
    write(std::string_view(guarded_).substr(at));
    pending_.resize(keys); // its answers to queries: the user's terminal gives them
}

void TerminalEmulator::write(std::string_view bytes) {
    if (bytes.empty()) return;
    const std::string_view fed = coalescer_.filter(bytes, rows_, filtered_);
    vterm_input_write(vt_, fed.data(), fed.size());
}

std::string TerminalEmulator::repaint(bool cells) {
    std::lock_guard lock(mutex_);
    return repaint_screen(*screen_, state_, cells ? rows_ : 0, columns_, guard_.modes());
}

bool TerminalEmulator::program_wants_extended_keys() {
    std::lock_guard lock(mutex_);
    return guard_.extended_keys();
}

bool TerminalEmulator::alternate_screen() {
    std::lock_guard lock(mutex_);
    return screen_->alternate();
}

void TerminalEmulator::send_bytes(std::string_view bytes) {
    if (!bytes.empty() && output_) output_(bytes);
}

void TerminalEmulator::resize(int rows, int columns) {
    std::lock_guard lock(mutex_);
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    coalescer_.reset_region();
    // A resized terminal scrolls its whole screen again (tmux and xterm
    // reset the scroll region), while that libvterm's state keeps the old
    // region, which past the new bottom it scrolls with a negative size:
    // the region is reset, the cursor kept where it is.
    VTermPos cursor;
    vterm_state_get_cursorpos(state_, &cursor);
    std::string reset = "\x1b[r\x1b[";
    append_number(reset, std::max(cursor.row, 0) + 1);
    reset.push_back(';');
    append_number(reset, std::max(cursor.col, 0) + 1);
    reset.push_back('H');
    feed_locked(reset);
    screen_->touch();
}

void TerminalEmulator::touch() {
    std::lock_guard lock(mutex_);
    screen_->touch();
}

int TerminalEmulator::take_bells() {
    std::lock_guard lock(mutex_);
    return screen_->take_bells();
}

bool TerminalEmulator::take_screen(TextScreen& out, int rows, int columns) {
    std::lock_guard lock(mutex_);
    const RingScreen& screen = *screen_;
    if (!screen.changed()) return false;
    // Only the rows the screen reports changed are converted again, unless
    // the screen is new to this copy.
    const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    const bool all = out.rows != rows || out.columns != columns || out.cells.size() != size;
    out.rows = rows;
    out.columns = columns;
    out.cells.resize(size);
    const int shown_rows = std::min(rows, screen.rows()), shown_columns = std::min(columns, screen.columns());
    // After a scroll of the whole screen the rows copied before move up
    // with it; the rows that come in are converted.
    const int shift = all ? rows : std::min(screen.shifted(), rows);
    if (shift > 0 && shift < rows)
        std::copy(out.cells.begin() + static_cast<std::ptrdiff_t>(shift) * columns, out.cells.end(), out.cells.begin());
    for (int r = 0; r < rows; ++r) {
        if (r < rows - shift && r < screen.rows() && !screen.row_changed(r)) continue;
        std::uint16_t* cells = out.cells.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
        int c = 0;
        if (r < shown_rows)
            for (; c < shown_columns; ++c) cells[c] = pc_cell(state_, screen.at(r, c), screen.reverse_video());
        std::fill(cells + c, cells + columns, std::uint16_t{0x0720});
    }
    screen_->clear_changes();
    VTermPos cursor;
    vterm_state_get_cursorpos(state_, &cursor);
    out.cursor_row = cursor.row;
    out.cursor_column = cursor.col;
    // A cursor outside the PC's part of the screen is not shown there.
    out.cursor_visible = screen.cursor_visible() && cursor.row < rows && cursor.col < columns;
    return true;
}

// libvterm encodes characters and named keys according to the modes the program has set, and its
// answer arrives in pending_ through the output callback. A control byte skips the encoder and is
// queued directly.
void TerminalEmulator::send_key(std::uint16_t key_word) {
    const TerminalKey k = terminal_key(key_word);
    {
        std::lock_guard lock(mutex_);
        switch (k.kind) {
        case TerminalKeyKind::none: break;
        case TerminalKeyKind::character:
            vterm_keyboard_unichar(vt_, static_cast<std::uint32_t>(k.character), modifiers(k));
            break;
        case TerminalKeyKind::named: vterm_keyboard_key(vt_, vterm_key(k), modifiers(k)); break;
        case TerminalKeyKind::control_byte: pending_.push_back(static_cast<char>(k.byte)); break;
        }
    }
    flush_output();
}

void TerminalEmulator::flush_output() {
    // Keys (the machine's thread) and answers to queries (the output
    // thread) share the pseudo-terminal: one writer at a time, in the order
    // they were made, and the other thread leaves its bytes to that writer.
    std::unique_lock lock(mutex_);
    if (writing_) return;
    writing_ = true;
    while (!pending_.empty()) {
        std::string out;
        out.swap(pending_);
        lock.unlock();
        if (output_) output_(out);
        lock.lock();
    }
    writing_ = false;
}

} // namespace kiv::session
