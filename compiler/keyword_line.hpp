// Keyword processing: the text after a keyword line's marker becomes the
// stored keyword, without toggles or trailing blanks, never empty and never
// longer than the maximum keyword length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "compiler/report.hpp"

namespace kiv {

// The console's "Keyword:" line, which blanks out the previous keyword.
class KeywordProgress {
public:
    void show(Output& output, std::string_view keyword);

private:
    std::size_t previous_length_ = 0;
};

// Processes the text after the marker and reports what it changed.
[[nodiscard]] std::string process_keyword(std::string_view text, std::size_t max_length, Diagnostics& diagnostics);

} // namespace kiv
