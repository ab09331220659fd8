// One run of the help viewer as its parts share it: the window's place,
// the zoom flag, the loaded entry's line count, and the drawing helpers the
// key handlers call (text rows, key help rows, the match mark).
#pragma once

#include "viewer/front_end.hpp"
#include "viewer/help_viewer.hpp"

#include <cstdint>
#include <optional>

namespace kiv {

// What a key asks of the viewer loop.
enum class ViewStep : std::uint8_t {
    stay,   // keep reading keys
    redraw, // show the text rows again (the window stays)
    reopen, // close the window, place it again, redraw (zoom, pictures)
    end,    // the run ends with ViewRun::code
};

struct ViewRun {
    FrontEnd& fe;
    ViewWindow window{};
    bool zoom = false;
    bool window_open = false;
    std::uint16_t lines = 0; // of the loaded directory; 0 when it could not be read
    std::uint16_t code = 1;  // the screen code when the run ends
    bool scan_on = false;    // ended by Y to the scan offer: no review_save

    [[nodiscard]] std::uint16_t text_rows() const { return static_cast<std::uint16_t>(window.height - 3); }
    [[nodiscard]] std::uint16_t first_row() const { return static_cast<std::uint16_t>(window.top + 1); }
    [[nodiscard]] std::uint16_t last_row() const { return static_cast<std::uint16_t>(window.top + window.height - 3); }
};

// Drawing (help_viewer.cpp).
void draw_key_help(ViewRun& run);
void draw_text(ViewRun& run);
// Lines top + first .. top + first + count - 1 onto their text rows.
void show_rows(ViewRun& run, std::uint16_t first, std::uint16_t count);
// Sets or clears the mark of state.marked, cut to the visible columns.
void mark_match(ViewRun& run, bool set);
// Loads the current keyword and its directory again.
[[nodiscard]] bool reload_entry(ViewRun& run);

// The keys that move about the entry (scrolling, left offset, Z, N, G);
// nothing when the key is none of them (view_moves.cpp).
[[nodiscard]] std::optional<ViewStep> move_in_entry(ViewRun& run, const Key& k);

// Key handlers of their own files.
[[nodiscard]] ViewStep edit_notes(ViewRun& run);              // N
[[nodiscard]] ViewStep search_text(ViewRun& run, bool again); // F3, F4
[[nodiscard]] ViewStep pick_on_screen(ViewRun& run);          // S
[[nodiscard]] ViewStep paste_block(ViewRun& run);             // F1

} // namespace kiv
