// The help viewer (screens 6 and 8) and the review list: the entry in a
// window that keeps the application's current line visible, scrolling,
// zoom, keyword stepping, notes editing, text search, screen pick and the
// paste block.
#pragma once

#include "viewer/front_end.hpp"

#include <cstdint>

namespace kiv {

// Window rows for the reference row c on a screen of `rows` rows.
struct ViewWindow {
    std::uint16_t top = 0;    // T
    std::uint16_t height = 0; // H
};
[[nodiscard]] ViewWindow place_window(std::uint16_t rows, std::uint16_t reference_row, bool zoom);

// Next screen code: 1, 4 or 7.
[[nodiscard]] std::uint16_t view_entry(FrontEnd& fe, bool mark);

// The current entry must be loaded.
void enter_entry(FrontEnd& fe);
void review_save(FrontEnd& fe);
// False when the restored keyword cannot be loaded from the file as it is now.
[[nodiscard]] bool review_restore(FrontEnd& fe);
void review_push(FrontEnd& fe);
// Count at most 10, index below the count: the list's fields may come from
// a caller's bytes (request 4).
void keep_review_in_range(ConfigBlock& config);

// Opens the current help file (config.help_file); shows the reader's
// message with message_line on row 0 unless the quiet flag is set.
[[nodiscard]] bool help_open(FrontEnd& fe);

} // namespace kiv
