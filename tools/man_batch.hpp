// Many pages through one mandoc: starting a formatter per page costs more
// than most pages' rendering. mandoc prints the pages it is given one after
// another with a ruled line between them; a page that draws any message
// (what mandoc does not support, a failure), or a batch whose text does
// not part cleanly, is left to be rendered alone, so that every page's
// text is exactly what mandoc gives it alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The text between two pages of one run of mandoc at the render width.
[[nodiscard]] std::string batch_separator();

// `count` pages' texts out of one run's output; empty when it does not
// part into exactly that many.
[[nodiscard]] std::vector<std::string_view> split_batch_output(std::string_view output, std::size_t count);

// The pages of one mandoc message on standard error ("mandoc: FILE:1:2:
// UNSUPP: ..."): the index in `names` of its file, or nothing for a
// message about the run as a whole.
[[nodiscard]] std::optional<std::size_t> message_page(std::string_view line, const std::vector<std::string>& names);

// What one mandoc run gave: its output, and for each page its text in it,
// or nothing when the page must be rendered alone.
struct MandocBatch {
    std::string output;
    std::vector<std::optional<std::string_view>> pages;
};

// Renders `inputs` (page texts) with one mandoc.
[[nodiscard]] MandocBatch render_mandoc_batch(const std::vector<std::string_view>& inputs);

} // namespace kiv
