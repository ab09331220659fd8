// What the viewer's scenarios share: opening an entry through request 1
// (so the viewer runs inside the application's call), leaving it, finding
// the window on the screen, and help sources built line by line.
#pragma once

#include "tests/viewer/kivtop_scenario.hpp"

#include <string>

namespace kiv::test {

class ViewerTest : public KivtopScenario {
protected:
    // Request 1 for `keyword`; the viewer is up afterwards (the call still runs).
    void view(const std::string& keyword) { request(1, text_data(keyword)); }
    // ESC: the call returns; its result.
    std::uint16_t leave() {
        press(pc::scan::esc);
        return request_result().value_or(0xDEAD);
    }
    // The first row whose text contains `text`, or -1.
    [[nodiscard]] int find_row(const std::string& text) const {
        const auto all = rows();
        for (std::size_t r = 0; r < all.size(); ++r)
            if (all[r].find(text) != std::string::npos) return static_cast<int>(r);
        return -1;
    }
    // Window rows: the top frame holds " keyword ", the bottom one the ESC help.
    [[nodiscard]] int window_top(const std::string& keyword) const { return find_row("\xB1 " + keyword + " \xB1"); }
    [[nodiscard]] int window_bottom() const { return find_row(" ESC:exit  BKSP:menu "); }
    // The text of a viewer text row (columns 2 to 77, trailing blanks cut).
    [[nodiscard]] std::string text_at(int r) const {
        std::string t = row(r).substr(2, 76);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
};

// Offsets in the settings snapshot of requests 3 and 4: the configuration
// block from its help file name on, then the viewing position.
namespace snapshot_at {
inline constexpr std::size_t help_file = 0;
inline constexpr std::size_t review_position = 94;
inline constexpr std::size_t review_count = 96;
inline constexpr std::size_t review_entries = 98;
inline constexpr std::size_t video_file = 319;
inline constexpr std::size_t graphics_dir = 386;
inline constexpr std::size_t keyword_index = 451;
inline constexpr std::size_t quick_return = 467;
} // namespace snapshot_at

// "line 0" .. "line n-1" as the entry `keyword`'s text.
inline std::string numbered_entry(const std::string& keyword, int n) {
    std::string s = "*" + keyword + "\n";
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

} // namespace kiv::test
