// libvterm behind a lock, read back as PC cells. Colours come down to the
// sixteen PC colours with bright backgrounds (the bridge turns blinking off),
// bold shows as the bright form of its colour and underline, which a colour
// adaptor cannot draw, as the blue of the monochrome underline attribute.
#include "session/terminal_emulator.hpp"

#include "session/key_encoding.hpp"
#include "session/screen_repaint.hpp"
#include "terminal/character_map.hpp"
#include "terminal/pc_colours.hpp"

#include <vterm.h>

#include <algorithm>
#include <cstdint>

namespace kiv::session {

struct EmulatorCallbacks {
    static int damage(VTermRect rect, void* user) {
        static_cast<TerminalEmulator*>(user)->mark_rows(rect.start_row, rect.end_row);
        return 1;
    }
    static int moverect(VTermRect dest, VTermRect, void* user) {
        static_cast<TerminalEmulator*>(user)->mark_rows(dest.start_row, dest.end_row);
        return 1;
    }
    static int movecursor(VTermPos, VTermPos, int, void* user) {
        static_cast<TerminalEmulator*>(user)->changed_ = true;
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<TerminalEmulator*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            self->cursor_visible_ = value->boolean != 0;
            self->changed_ = true;
        }
        if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = value->boolean != 0;
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<TerminalEmulator*>(user)->bells_;
        return 1;
    }
    static void output(const char* bytes, std::size_t length, void* user) {
        static_cast<TerminalEmulator*>(user)->pending_.append(bytes, length);
    }
};

namespace {

const VTermScreenCallbacks screen_callbacks = {
    EmulatorCallbacks::damage,
    EmulatorCallbacks::moverect,
    EmulatorCallbacks::movecursor,
    EmulatorCallbacks::settermprop,
    EmulatorCallbacks::bell,
    nullptr,
    nullptr,
    nullptr,
};

std::uint8_t pc_colour(VTermScreen* screen, VTermColor colour, std::uint8_t default_colour, bool is_default) {
    if (is_default) return default_colour;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return ansi_to_pc(colour.indexed.idx);
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return nearest_pc_colour(Colour{colour.rgb.red, colour.rgb.green, colour.rgb.blue});
}

std::uint16_t pc_cell(VTermScreen* screen, const VTermScreenCell& cell) {
    std::uint8_t fg = pc_colour(screen, cell.fg, 7, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    std::uint8_t bg = pc_colour(screen, cell.bg, 0, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    if (cell.attrs.underline != 0 && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) fg = 1;
    if (cell.attrs.bold != 0) fg = static_cast<std::uint8_t>(fg | 8);
    if (cell.attrs.reverse != 0) std::swap(fg, bg);
    std::uint8_t ch = ' ';
    if (cell.chars[0] != 0 && cell.chars[0] != 0xFFFFFFFFu) {
        int marks = 0;
        while (marks + 1 < VTERM_MAX_CHARS_PER_CELL && cell.chars[marks + 1] != 0) ++marks;
        char32_t mark_chars[VTERM_MAX_CHARS_PER_CELL] = {};
        for (int i = 0; i < marks; ++i) mark_chars[i] = cell.chars[i + 1];
        ch = unicode_to_cp437(cell.chars[0], std::span<const char32_t>(mark_chars, static_cast<std::size_t>(marks)));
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
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

TerminalEmulator::~TerminalEmulator() {
    vterm_free(vt_);
}

void TerminalEmulator::feed(std::string_view bytes) {
    {
        std::lock_guard lock(mutex_);
        guard_.filter(bytes, guarded_);
        const std::string_view fed = coalescer_.filter(guarded_, rows_, filtered_);
        const std::size_t keys = pending_.size();
        vterm_input_write(vt_, fed.data(), fed.size());
        pending_.resize(keys); // its answers to queries: the user's terminal gives them
    }
}

std::string TerminalEmulator::repaint(bool cells) {
    std::lock_guard lock(mutex_);
    return repaint_screen(screen_, vterm_obtain_state(vt_), cells ? rows_ : 0, columns_, guard_.modes(),
                          cursor_visible_);
}

bool TerminalEmulator::program_wants_extended_keys() {
    std::lock_guard lock(mutex_);
    return guard_.extended_keys();
}

bool TerminalEmulator::alternate_screen() {
    std::lock_guard lock(mutex_);
    return alternate_screen_;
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
    changed_ = true;
    all_rows_ = true;
}

void TerminalEmulator::touch() {
    std::lock_guard lock(mutex_);
    changed_ = true;
    all_rows_ = true;
}

void TerminalEmulator::mark_rows(int begin, int end) {
    changed_ = true;
    if (static_cast<int>(dirty_rows_.size()) != rows_) {
        all_rows_ = true;
        return;
    }
    for (int r = std::max(begin, 0); r < std::min(end, rows_); ++r) dirty_rows_[static_cast<std::size_t>(r)] = true;
}

int TerminalEmulator::take_bells() {
    std::lock_guard lock(mutex_);
    const int n = bells_;
    bells_ = 0;
    return n;
}

bool TerminalEmulator::take_screen(TextScreen& out, int rows, int columns) {
    std::lock_guard lock(mutex_);
    vterm_screen_flush_damage(screen_);
    if (!changed_) return false;
    changed_ = false;
    // Only the rows libvterm reported changed are converted again, unless
    // the screen is new to this copy.
    const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    const bool all = all_rows_ || out.rows != rows || out.columns != columns || out.cells.size() != size;
    out.rows = rows;
    out.columns = columns;
    out.cells.resize(size);
    VTermScreenCell cell;
    for (int r = 0; r < rows; ++r) {
        const bool dirty =
            r < rows_ && r < static_cast<int>(dirty_rows_.size()) && dirty_rows_[static_cast<std::size_t>(r)];
        if (!all && !dirty) continue;
        std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
        for (int c = 0; c < columns; ++c) {
            if (r >= rows_ || c >= columns_ || vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell) == 0) {
                out.cells[i++] = 0x0720;
                continue;
            }
            out.cells[i++] = pc_cell(screen_, cell);
        }
    }
    dirty_rows_.assign(static_cast<std::size_t>(rows_), false);
    all_rows_ = false;
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    out.cursor_row = cursor.row;
    out.cursor_column = cursor.col;
    // A cursor outside the PC's part of the screen is not shown there.
    out.cursor_visible = cursor_visible_ && cursor.row < rows && cursor.col < columns;
    return true;
}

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
