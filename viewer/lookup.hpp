// Finding things in the current help file: a keyword by prefix over the
// index on disk (with the offer of the nearest keyword), the next keyword
// containing a phrase, and a text among an entry's lines.
#pragma once

#include "viewer/front_end.hpp"
#include "viewer/line_matcher.hpp"
#include "viewer/stored_line_filter.hpp"

#include <cstdint>
#include <string_view>

namespace kiv {

// 0 when the first n positions weigh the same or both end together; 1 when
// the key weighs more at the first difference, -1 when less.
[[nodiscard]] int keyword_prefix_compare(std::string_view key, std::string_view keyword, std::size_t n);
[[nodiscard]] std::size_t keyword_prefix_length(std::string_view key, std::string_view keyword, std::size_t n);

// The help file must be open. The key is state.keyword_input.
[[nodiscard]] bool lookup_keyword(FrontEnd& fe);
[[nodiscard]] bool phrase_search(FrontEnd& fe);
// Over the loaded line directory; sets the match fields and the search-again flag.
[[nodiscard]] bool text_search(FrontEnd& fe);

// The same with the tables built from the search text once, for a scan that
// searches many entries for one text. The state's search text must not
// change while it is in use.
class TextSearch {
public:
    TextSearch(const ResidentState& st, const NibbleTables& tables);
    [[nodiscard]] bool run(FrontEnd& fe) const;
    [[nodiscard]] std::string_view text() const { return text_; }
    [[nodiscard]] const StoredLineFilter& filter() const { return filter_; }
    [[nodiscard]] const LineMatcher& matcher() const { return matcher_; }

private:
    std::string_view text_;
    StoredLineFilter filter_;
    LineMatcher matcher_;
};

} // namespace kiv
