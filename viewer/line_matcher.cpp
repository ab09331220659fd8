// The matcher skips, a run at a time, the plain characters that cannot
// start a match (the stop table), and compares a candidate character by
// character, stepping over the codes inside it.
#include "viewer/line_matcher.hpp"

#include "format/collation.hpp"

#include <cstdint>

namespace kiv {
LineMatcher::LineMatcher(std::string_view text) : text_(text) {
    if (text_.empty()) return;
    // Built for every entry a scan reads: a plain loop over two tables.
    static constexpr std::array<bool, 256> codes = [] {
        std::array<bool, 256> t{};
        for (std::size_t c = 0; c < t.size(); ++c) t[c] = is_text_code(static_cast<std::uint8_t>(c));
        return t;
    }();
    const std::uint8_t first_weight = keyword_weight(text_[0]);
    for (std::size_t c = 0; c < stop_.size(); ++c) stop_[c] = codes[c] | (keyword_weights[c] == first_weight);
}

LinePlace LineMatcher::behind(std::string_view t, LinePlace match) const {
    const std::size_t length = text_.size();
    LinePlace p{match.offset, match.column + length, match.escaped};
    for (std::size_t passed = 0; passed < length && p.offset < t.size(); ++p.offset) {
        const auto b = static_cast<std::uint8_t>(t[p.offset]);
        if (!p.escaped && is_text_code(b)) {
            p.escaped = b == escape_code;
        } else {
            p.escaped = false;
            ++passed;
        }
    }
    return p;
}

std::optional<LinePlace> LineMatcher::find(std::string_view t, LinePlace from) const {
    const std::size_t length = text_.size();
    if (length == 0) return std::nullopt;
    std::size_t j = from.offset;
    std::size_t col = from.column;
    bool literal = from.escaped; // the byte at j follows an escape
    const std::size_t last_start = t.size() >= length ? t.size() - length : 0;
    while (j + length <= t.size()) {
        if (!literal) {
            // Plain characters that cannot start a match: one column each.
            const std::size_t start = j;
            while (j <= last_start && !stop_[static_cast<std::uint8_t>(t[j])]) ++j;
            col += j - start;
            if (j + length > t.size()) break;
        }
        const auto c = static_cast<std::uint8_t>(t[j]);
        if (!literal && is_text_code(c)) {
            literal = c == escape_code;
            ++j;
            continue;
        }
        // A candidate: codes inside it are skipped, an escaped byte compared
        // as the character it is.
        std::size_t p = j;
        std::size_t matched = 0;
        bool lit = literal;
        while (matched < length && p < t.size()) {
            const auto b = static_cast<std::uint8_t>(t[p]);
            if (!lit && is_text_code(b)) {
                lit = b == escape_code;
                ++p;
                continue;
            }
            if (keyword_weight(static_cast<char>(b)) != keyword_weight(text_[matched])) break;
            lit = false;
            ++p;
            ++matched;
        }
        if (matched == length) return LinePlace{j, col, literal};
        literal = false;
        ++j;
        ++col;
    }
    return std::nullopt;
}

} // namespace kiv
