// The layout emulation and hidden-group states shared by the WordPerfect
// readers. Every count that comes from the document is bounded by the line's
// capacity, so a damaged code costs at most one full line of blanks.
#include "compiler/wordperfect_line.hpp"

#include <algorithm>

namespace kiv {

namespace {

// Margins and indents stay within what any page can have; damaged codes
// that keep adding to them cannot overflow.
constexpr long column_limit = 65535;

[[nodiscard]] int bounded(long column) {
    return static_cast<int>(std::clamp(column, -column_limit, column_limit));
}

// No fill longer than a whole line is ever needed.
[[nodiscard]] long bounded_count(long count) {
    return std::clamp(count, 0L, static_cast<long>(SourceLine::capacity));
}

} // namespace

bool WordPerfectLine::begin() {
    line_.clear();
    margin_blanks_ = 0;
    if (state_.value == wp_group_closed) state_.value = wp_document_text;
    const int c = source_.source_getc();
    if (c < 0) return false;
    source_.source_ungetc(c);
    if (state_.value == wp_document_text) {
        const long widest = std::max(state_.left_margin, state_.current_indent);
        blanks(widest - ReaderState::default_margin);
        margin_blanks_ = line_.length();
    }
    return true;
}

int WordPerfectLine::finish() {
    if (state_.value == wp_hidden_inline) state_.value = wp_hidden_lines;
    line_.finish();
    return 1;
}

int WordPerfectLine::finish_input() {
    source_.end_input();
    return finish();
}

void WordPerfectLine::character(std::uint8_t c) {
    if (storing()) line_.store_char(c);
}

void WordPerfectLine::toggle(std::uint8_t t) {
    if (storing()) line_.store_toggle(t);
}

void WordPerfectLine::fill(long count, std::uint8_t fill) {
    if (!storing()) return;
    for (long i = bounded_count(count); i > 0 && !line_.full(); --i) line_.store_char(fill);
}

void WordPerfectLine::fill_to(long column, std::uint8_t fill) {
    if (!storing()) return;
    const long target = std::min(column, static_cast<long>(SourceLine::capacity));
    while (static_cast<long>(line_.column()) < target && !line_.full()) line_.store_char(fill);
}

void WordPerfectLine::tab(long stop) {
    if (!storing()) return;
    do {
        if (line_.full()) return;
        line_.store_char(' ');
    } while (static_cast<long>(line_.column()) % stop != 0);
    line_.store_char(' ');
}

void WordPerfectLine::back_up(long columns) {
    if (!storing()) return;
    line_.back_up(static_cast<std::size_t>(bounded_count(columns)));
    margin_blanks_ = std::min(margin_blanks_, line_.length());
}

void WordPerfectLine::add_left_margin(long delta) {
    state_.left_margin = bounded(state_.left_margin + delta);
}

void WordPerfectLine::set_indent(long column) {
    state_.current_indent = bounded(column);
}

void WordPerfectLine::add_indent(long delta) {
    state_.current_indent = bounded(state_.current_indent + delta);
}

GroupEdge WordPerfectLine::group_code() {
    switch (state_.value) {
    case wp_hidden_lines: state_.value = wp_group_closed; return GroupEdge::closes_line;
    case wp_hidden_inline: state_.value = wp_document_text; return GroupEdge::closes_inline;
    default: return GroupEdge::opens;
    }
}

void WordPerfectLine::open_group() {
    // The margin blanks are layout, not the author's text: a group that
    // follows nothing else starts the line, and its hidden line starts with
    // the group's own text, so a directive typed there is seen as one. A
    // toggle before the group is the author's, though: clearing the line
    // would lose it and leave its partner after the group unmatched.
    if (line_.length() > margin_blanks_) {
        state_.value = wp_hidden_inline;
        return;
    }
    line_.clear();
    margin_blanks_ = 0;
    state_.value = wp_hidden_lines;
}

bool WordPerfectLine::data(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const int c = source_.source_getc();
        if (c < 0) return false;
        out[i] = static_cast<std::uint8_t>(c);
    }
    return true;
}

bool WordPerfectLine::data_u16(std::uint16_t& out) {
    std::uint8_t bytes[2];
    if (!data(bytes, 2)) return false;
    out = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool WordPerfectLine::skip(std::size_t count) {
    // A length that runs past the end of the file is not followed: the
    // document ends inside that code.
    if (static_cast<std::int64_t>(count) > source_.bytes_remaining()) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (source_.source_getc() < 0) return false;
    return true;
}

bool WordPerfectLine::skip_through(std::uint8_t code) {
    for (;;) {
        const int c = source_.source_getc();
        if (c < 0) return false;
        if (c == code) return true;
    }
}

} // namespace kiv
