// The names a manual page documents, from its NAME section: "gzip, gunzip,
// zcat - compress or expand files" names gzip, gunzip and zcat.
#pragma once

#include <string>
#include <vector>

namespace kiv {

// `lines` are converted page lines (toggles in-band). Empty when the page
// has no NAME section or it names nothing.
[[nodiscard]] std::vector<std::string> names_from_page(const std::vector<std::string>& lines);

} // namespace kiv
