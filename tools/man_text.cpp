// Rendered text to cells (character and attributes), cells to lines. The
// formatters mark bold as "c BS c" and underline as "_ BS c" (or with SGR
// sequences when told to); both are read.
#include "tools/man_text.hpp"

#include <cstdint>
#include <functional>

#include "tools/cp437_text.hpp"

namespace kiv {

namespace {

enum : std::uint8_t { bold = 1, underline = 2, italic = 4 };
constexpr char toggle_of[3] = {toggle_bold, toggle_underline, toggle_italic};
constexpr int tab_width = 8;

struct Cell {
    char32_t ch;
    std::uint8_t attrs;
};

// One SGR sequence's parameters applied to the current attributes.
std::uint8_t apply_sgr(std::string_view params, std::uint8_t attrs) {
    if (params.empty()) return 0;
    std::size_t start = 0;
    while (start <= params.size()) {
        std::size_t end = params.find(';', start);
        if (end == std::string_view::npos) end = params.size();
        int value = 0;
        for (std::size_t k = start; k < end; ++k) {
            if (params[k] < '0' || params[k] > '9') break;
            value = value * 10 + (params[k] - '0');
            if (value > 1000) break;
        }
        switch (value) {
        case 0: attrs = 0; break;
        case 1: attrs |= bold; break;
        case 3: attrs |= italic; break;
        case 4: attrs |= underline; break;
        case 22: attrs &= static_cast<std::uint8_t>(~bold); break;
        case 23: attrs &= static_cast<std::uint8_t>(~italic); break;
        case 24: attrs &= static_cast<std::uint8_t>(~underline); break;
        default: break;
        }
        start = end + 1;
    }
    return attrs;
}

// A line of rendered text (no newline) as cells, into `cells` (emptied
// first; one vector serves every line of a page).
void to_cells(std::string_view text, std::size_t begin, std::size_t end, std::vector<Cell>& cells) {
    cells.clear();
    cells.reserve(end - begin);
    std::uint8_t sgr = 0;
    bool overstrike = false;
    std::size_t i = begin;
    while (i < end) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 0x1B) { // CSI ... final byte; SGR ends in 'm'
            std::size_t j = i + 1;
            if (j < end && text[j] == '[') {
                std::size_t k = j + 1;
                while (k < end &&
                       (static_cast<unsigned char>(text[k]) < 0x40 || static_cast<unsigned char>(text[k]) > 0x7E))
                    ++k;
                if (k < end && text[k] == 'm') sgr = apply_sgr(std::string_view(text).substr(j + 1, k - j - 1), sgr);
                i = k < end ? k + 1 : end;
            } else {
                i = j < end ? j + 1 : end;
            }
            continue;
        }
        if (b == '\b') {
            overstrike = !cells.empty();
            ++i;
            continue;
        }
        if (b == '\t') {
            const std::size_t next = (cells.size() / tab_width + 1) * tab_width;
            while (cells.size() < next) cells.push_back({U' ', sgr});
            overstrike = false;
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            ++i;
            continue;
        }
        char32_t cp = b;
        if (b < 0x80) ++i;
        else cp = next_code_point(text, i);
        if (overstrike) {
            overstrike = false;
            Cell& last = cells.back();
            if (cp == last.ch) {
                if (cp == U'_' && (last.attrs & underline) != 0) continue; // "_ BS _": underlined '_'
                last.attrs |= bold;
            } else if (last.ch == U'_') {
                last.ch = cp;
                last.attrs |= underline;
            } else if (cp == U'_') {
                last.attrs |= underline;
            } else {
                last.ch = cp; // another overstrike (a bullet "+ BS o"): the later character
            }
            continue;
        }
        cells.push_back({cp, sgr});
    }
    // A blank between two runs of the same attributes takes them too, so a
    // bold "ls -l" stays one bold run instead of two.
    for (std::size_t k = 1; k + 1 < cells.size(); ++k) {
        if (cells[k].ch != U' ' || cells[k].attrs != 0) continue;
        std::size_t n = k;
        while (n < cells.size() && cells[n].ch == U' ' && cells[n].attrs == 0) ++n;
        if (n < cells.size() && cells[k - 1].attrs != 0 && cells[n].attrs == cells[k - 1].attrs && n - k <= 2) {
            for (std::size_t m = k; m < n; ++m) cells[m].attrs = cells[k - 1].attrs;
        }
        k = n - 1;
    }
    while (!cells.empty() && cells.back().ch == U' ') cells.pop_back();
}

// Writes cells as a line with properly nested toggles. `open` is the stack
// of attribute bits switched on, innermost last.
class LineWriter {
public:
    void put(const Cell& cell) {
        // Room for the widest stand-in and every toggle, checked once.
        if (line_.size() < length_ + 16) line_.resize(2 * line_.size() + 64);
        if (cell.attrs != current_) switch_to(cell.attrs);
        if (cell.ch < 0x7F && cell.ch >= 0x20) line_[length_++] = static_cast<char>(cell.ch);
        else put_other(cell.ch);
    }
    // The length the line would have after `cell` and the closing toggles.
    [[nodiscard]] std::size_t cost_with(const Cell& cell) const {
        LineWriter probe = *this;
        probe.put(cell);
        return probe.length_ + probe.open_count_;
    }
    std::string finish() {
        finish_in_place();
        line_.resize(length_);
        return std::move(line_);
    }
    // The same without giving the line up, so that its storage serves the
    // next one after clear().
    std::string_view finish_in_place() {
        if (line_.size() < length_ + 16) line_.resize(2 * line_.size() + 64);
        switch_to(0);
        return std::string_view(line_).substr(0, length_);
    }
    void clear() {
        length_ = 0;
        current_ = 0;
        open_count_ = 0;
    }

private:
    void put_other(char32_t ch) {
        std::string wide; // short: held in the string itself
        append_cp437(wide, ch);
        line_.replace(length_, wide.size(), wide);
        length_ += wide.size();
    }
    void switch_to(std::uint8_t wanted) {
        current_ = wanted;
        // Close from the top down to the first open attribute not wanted.
        std::size_t keep = 0;
        while (keep < open_count_ && (wanted & open_[keep]) != 0) ++keep;
        while (open_count_ > keep) line_[length_++] = toggle_char(open_[--open_count_]);
        for (std::uint8_t bit : {bold, underline, italic}) {
            if ((wanted & bit) == 0) continue;
            bool is_open = false;
            for (std::size_t k = 0; k < open_count_; ++k) is_open = is_open || open_[k] == bit;
            if (!is_open) {
                open_[open_count_++] = bit;
                line_[length_++] = toggle_char(bit);
            }
        }
    }
    static char toggle_char(std::uint8_t bit) { return toggle_of[bit == bold ? 0 : bit == underline ? 1 : 2]; }

    std::string line_; // the line is its first length_ bytes
    std::size_t length_ = 0;
    std::uint8_t current_ = 0; // the attributes the open toggles give
    std::uint8_t open_[3] = {0, 0, 0};
    std::size_t open_count_ = 0;
};

// Lines in the order they come; blank ones wait until a line with text
// follows, so that none ends the page.
class LineOut {
public:
    explicit LineOut(const std::function<void(std::string_view)>& each) : each_(each) {}
    // An empty line of the formatter's: none before the first line.
    void blank() {
        if (any_) ++blanks_;
    }
    void line(std::string_view text) {
        any_ = true;
        if (text.empty()) {
            ++blanks_;
            return;
        }
        for (; blanks_ > 0; --blanks_) each_({});
        each_(text);
    }

private:
    const std::function<void(std::string_view)>& each_;
    std::size_t blanks_ = 0;
    bool any_ = false;
};

void append_cells(LineOut& out, LineWriter& whole, const std::vector<Cell>& cells, std::size_t limit) {
    whole.clear();
    for (const Cell& cell : cells) whole.put(cell);
    if (const std::string_view line = whole.finish_in_place(); line.size() <= limit) {
        out.line(line);
        return;
    }
    std::size_t begin = 0;
    do {
        // Longest run of cells that fits, then back to its last blank when
        // that keeps at least half of it.
        LineWriter probe;
        std::size_t end = begin;
        while (end < cells.size() && probe.cost_with(cells[end]) <= limit) probe.put(cells[end++]);
        if (end == begin && end < cells.size()) ++end; // a limit below one character: never loop
        if (end < cells.size()) {
            for (std::size_t k = end; k > begin + (end - begin) / 2; --k) {
                if (cells[k - 1].ch == U' ') {
                    end = k;
                    break;
                }
            }
        }
        LineWriter writer;
        for (std::size_t k = begin; k < end; ++k) writer.put(cells[k]);
        std::string line = writer.finish();
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.line(line);
        begin = end;
    } while (begin < cells.size());
}

} // namespace

void convert_rendered(std::string_view rendered, std::size_t line_limit,
                      const std::function<void(std::string_view)>& each) {
    LineOut out(each);
    LineWriter whole;
    std::vector<Cell> cells;
    std::size_t start = 0;
    while (start < rendered.size()) {
        std::size_t end = rendered.find('\n', start);
        if (end == std::string_view::npos) end = rendered.size();
        to_cells(rendered, start, end, cells);
        if (cells.empty()) out.blank();
        else append_cells(out, whole, cells, line_limit);
        start = end + 1;
    }
}

std::vector<std::string> convert_rendered(std::string_view rendered, std::size_t line_limit) {
    std::vector<std::string> lines;
    convert_rendered(rendered, line_limit, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string plain_text(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (c != toggle_bold && c != toggle_underline && c != toggle_italic) out += c;
    }
    return out;
}

} // namespace kiv
