// Keyword lookup by prefix over the index on disk, with the box that offers
// the nearest keyword; the phrase search over the keywords after the menu
// cursor; and the text search over the lines of the loaded entry. All
// comparisons go by the collation weights, so case and accents never count.
#include "viewer/lookup.hpp"

#include "format/collation.hpp"
#include "viewer/dialogs.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string>

namespace kiv {
namespace {

// Where a keyword's significant part starts: after its leading characters
// that are neither digits nor letters, unless that is all it has.
std::size_t significant_start(std::string_view s) {
    for (std::size_t i = 0; i < s.size() && s[i] != '\0'; ++i) {
        if (keyword_weight(s[i]) >= first_significant_weight) return i;
    }
    return 0;
}

std::uint8_t weight_at(std::string_view s, std::size_t i) {
    return i < s.size() ? keyword_weight(s[i]) : 0;
}

std::string_view until_nul(std::span<const char> buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return {buffer.data(), static_cast<std::size_t>(end - buffer.begin())};
}

// The lookup's box over rows 0 to 2, columns 0 to 55.
constexpr std::uint16_t box_right = 55;
constexpr std::uint16_t box_text = box_right; // characters from column 1 to the box's edge

// A row of the box, cut at its edge so that nothing lands on the
// application's screen outside the saved region; typed text and keywords
// show byte for byte.
void box_row(FrontEnd& fe, std::uint16_t row, std::string_view head, std::string_view middle, std::string_view tail) {
    std::string s(head);
    s.append(middle).append(tail);
    fe.screen.put_text(fe.screen.cell_address(row, 1), literal_text(s), 0, box_text);
}

// The nearest-keyword box; true when the offer was shown and taken.
bool offer_nearest(FrontEnd& fe, std::string_view typed, std::string_view candidate, bool offer) {
    auto& screen = fe.screen;
    screen.copy_region(0, 0, 0, 2, box_right, fe.small_save);
    screen.clear_window(0, fe.config.attr_border, 0, 0, 2, static_cast<std::uint8_t>(box_right), 0);
    box_row(fe, 0, "No help for [", typed, "]");
    if (offer) {
        box_row(fe, 1, "Nearest was [", candidate, "]");
        box_row(fe, 2, "Press ENTER to use nearest. Press any other key not to.", {}, {});
    } else {
        box_row(fe, 2, " Press any key.", {}, {});
    }
    screen.tty_putc(0x07);
    const Key k = screen.read_key();
    screen.copy_region(1, 0, 0, 2, box_right, fe.small_save);
    return offer && k.is(key::enter);
}

} // namespace

int keyword_prefix_compare(std::string_view key, std::string_view keyword, std::size_t n) {
    const std::size_t start = significant_start(keyword);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t a = weight_at(key, i);
        const std::uint8_t b = weight_at(keyword, start + i);
        if (a != b) return a > b ? 1 : -1;
        if (a == 0) return 0; // both ended together
    }
    return 0;
}

std::size_t keyword_prefix_length(std::string_view key, std::string_view keyword, std::size_t n) {
    const std::size_t start = significant_start(keyword);
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t a = weight_at(key, i);
        if (a == 0 || a != weight_at(keyword, start + i)) break;
        ++i;
    }
    return i;
}

bool lookup_keyword(FrontEnd& fe) {
    HelpFile& help = fe.help;
    const std::string_view input = until_nul(fe.state.keyword_input);
    std::string_view key = input.substr(significant_start(input));
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    const std::size_t n = key.size();
    if (n == 0 || !help.is_open()) return false;

    const std::int32_t count = help.keyword_count();
    std::int32_t lo = 0, hi = count;
    bool sound = true; // every keyword on the way could be read
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo - 1) / 2;
        if (!help.help_load_keyword(mid)) {
            sound = false;
            break;
        }
        const int r = keyword_prefix_compare(key, help.keyword(), n);
        if (r > 0) {
            lo = mid + 1;
        } else if (r < 0) {
            hi = mid;
        } else {
            std::int32_t first = mid;
            while (first > 0 && help.help_load_keyword(first - 1) &&
                   keyword_prefix_compare(key, help.keyword(), n) == 0) {
                --first;
            }
            if (!help.help_load_keyword(first)) return false;
            fe.state.keyword_index = first;
            return true;
        }
    }
    if (fe.state.quiet) return false;

    // The candidate beside the insertion point that shares more of the key.
    bool offer = false;
    std::string candidate;
    if (sound) {
        std::int32_t c = lo;
        if (c >= count) {
            c = count - 1;
        } else if (c > 0) {
            std::size_t before = 0;
            if (help.help_load_keyword(c - 1)) before = keyword_prefix_length(key, help.keyword(), n);
            const std::size_t at = help.help_load_keyword(c) ? keyword_prefix_length(key, help.keyword(), n) : 0;
            if (before > at) c = c - 1;
        }
        if (help.help_load_keyword(c)) {
            fe.state.keyword_index = c;
            candidate = help.keyword();
            offer = keyword_prefix_length(key, candidate, n) >= 1;
        }
    }
    return offer_nearest(fe, input, candidate, offer);
}

bool phrase_search(FrontEnd& fe) {
    HelpFile& help = fe.help;
    const std::string_view phrase = until_nul(fe.state.key_phrase);
    if (phrase.empty() || !help.is_open()) return false;
    for (std::int32_t i = std::max(0, fe.state.menu_cursor + 1); i < help.keyword_count(); ++i) {
        if (!help.help_load_keyword(i)) continue; // a damaged record cannot hold the phrase
        const std::string_view k = help.keyword();
        for (std::size_t at = 0; at + phrase.size() <= k.size(); ++at) {
            std::size_t j = 0;
            while (j < phrase.size() && keyword_weight(k[at + j]) == keyword_weight(phrase[j])) ++j;
            if (j == phrase.size()) {
                fe.state.keyword_index = i;
                return true;
            }
        }
    }
    message_line(fe, std::string("No help for [").append(phrase).append("] before end."), 0);
    return false;
}

TextSearch::TextSearch(const ResidentState& st, const NibbleTables& tables)
    : text_(until_nul(st.search_text).substr(0, st.search_length)), filter_(text_, tables), matcher_(text_) {}

bool TextSearch::run(FrontEnd& fe) const {
    HelpFile& help = fe.help;
    ResidentState& st = fe.state;
    const std::string_view text = text_;
    // Search again: from just after the marked match, in its line.
    bool resume = st.search_again;
    std::int32_t line = resume ? std::max(st.marked.line, 0) : 0;
    st.search_again = true;
    if (text.empty() || !help.is_open() || line >= help.line_count()) return false;

    const StoredLineFilter& filter = filter_;
    const LineMatcher& matcher = matcher_;
    std::uint32_t position = 0;
    if (!help.help_line_position(line, position)) return false;
    // A whole entry looked over at once: with no line marker among its bytes
    // all its lines are text, and the filter passing over them all at once
    // says no less than it would line by line. The reader is left as the
    // loop leaves it, at the end with the last line read.
    if (!resume) {
        const auto held = help.held_lines(line);
        if (!held.empty() && std::memchr(held.data(), line_marker, held.size()) == nullptr &&
            !filter.might_hold(held)) {
            const std::int32_t last = help.line_count() - 1;
            if (help.help_line_position(last, position)) (void)help.help_read_raw_line(help.line_length(last));
            return false;
        }
    }
    for (; line < help.line_count(); ++line) {
        if (!help.help_read_raw_line(help.line_length(line))) return false;
        if (line_kind(help.raw_line()) == LineKind::text && !filter.might_hold(help.raw_line())) {
            resume = false;
            continue;
        }
        help.decode_raw_line();
        LinePlace from;
        if (resume) {
            resume = false;
            from = matcher.behind(help.line_text(), {st.marked.raw_offset, st.marked.column, false});
        }
        if (const auto found = matcher.find(help.line_text(), from)) {
            st.match.line = line;
            st.match.raw_offset = static_cast<std::uint16_t>(found->offset);
            st.match.column = static_cast<std::uint16_t>(found->column);
            st.match.length = static_cast<std::uint16_t>(text.size());
            return true;
        }
    }
    return false;
}

bool text_search(FrontEnd& fe) {
    return TextSearch(fe.state, fe.help.tables()).run(fe);
}

} // namespace kiv
