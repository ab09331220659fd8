// The review list: the ten entries viewed last, kept in the configuration
// block, and entering an entry (which adds it to the list). Every position
// taken back from the list is checked against the help file as it is now,
// since the file may have been recompiled between pop-ups.
#include "viewer/help_viewer.hpp"

#include <algorithm>

namespace kiv {
namespace {

void save_at(FrontEnd& fe, std::size_t i) {
    const ResidentState& s = fe.state;
    ReviewEntry e;
    e.keyword_index = s.keyword_index;
    e.graphics_view = fe.config.graphics_view;
    e.pan_x = s.pan_x;
    e.pan_y = s.pan_y;
    e.top_line = static_cast<std::uint16_t>(s.top_line);
    e.left_column = static_cast<std::uint16_t>(s.left_column);
    e.menu_top = s.menu_top;
    e.menu_cursor = s.menu_cursor;
    write_review_entry(fe.config, i, e);
}

} // namespace

void keep_review_in_range(ConfigBlock& c) {
    c.review_count = std::min<std::uint16_t>(c.review_count, review_depth);
    if (c.review_position >= c.review_count)
        c.review_position = c.review_count == 0 ? 0 : static_cast<std::uint16_t>(c.review_count - 1);
}

void review_save(FrontEnd& fe) {
    keep_review_in_range(fe.config);
    if (fe.config.review_count == 0) return; // nothing to save into yet
    save_at(fe, fe.config.review_position);
}

bool review_restore(FrontEnd& fe) {
    keep_review_in_range(fe.config);
    const ReviewEntry e = read_review_entry(fe.config, fe.config.review_position);
    const std::int32_t n = fe.help.keyword_count();
    if (e.keyword_index < 0 || e.keyword_index >= n || !fe.help.help_load_keyword(e.keyword_index)) return false;
    ResidentState& s = fe.state;
    s.keyword_index = e.keyword_index;
    fe.config.graphics_view = e.graphics_view;
    s.pan_x = e.graphics_view != 0 ? e.pan_x : std::int16_t{-1};
    s.pan_y = e.pan_y;
    // A line past the entry's end (the entry has shrunk) shows it from the top.
    s.top_line = e.top_line < fe.help.entry_lines() ? static_cast<std::int16_t>(e.top_line) : std::int16_t{0};
    s.left_column = static_cast<std::int16_t>(std::min<std::uint16_t>(e.left_column, 0x7FFF));
    s.menu_cursor = std::clamp(e.menu_cursor, 0, n - 1);
    s.menu_top = std::clamp(e.menu_top, 0, s.menu_cursor);
    return true;
}

void review_push(FrontEnd& fe) {
    ConfigBlock& c = fe.config;
    keep_review_in_range(c);
    std::uint16_t n = c.review_count;
    const std::uint16_t i = c.review_position;
    if (n > 0 && i + 1 < n) {
        // The entry the user went back to becomes the newest old entry.
        const ReviewEntry taken = read_review_entry(c, i);
        for (std::uint16_t k = i; k + 1 < n; ++k) write_review_entry(c, k, read_review_entry(c, k + 1u));
        write_review_entry(c, n - 1u, taken);
    }
    if (n == review_depth) {
        for (std::uint16_t k = 0; k + 1 < n; ++k) write_review_entry(c, k, read_review_entry(c, k + 1u));
        n = review_depth - 1;
    }
    c.review_position = n;
    save_at(fe, n);
    c.review_count = static_cast<std::uint16_t>(n + 1);
}

void enter_entry(FrontEnd& fe) {
    const KeywordEntry& entry = fe.help.entry();
    fe.config.graphics_view = entry.graphics() ? 1 : 0;
    fe.state.pan_x = -1;
    fe.state.top_line = static_cast<std::int16_t>(std::min<std::uint16_t>(entry.start_line, 0x7FFF));
    fe.state.left_column = 0;
    review_push(fe);
    fe.state.search_again = false;
}

} // namespace kiv
