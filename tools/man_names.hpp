// The names a manual page documents, from its NAME section: "gzip, gunzip,
// zcat - compress or expand files" names gzip, gunzip and zcat.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The same, fed one line at a time, so that the lines need not be kept.
class NameScan {
public:
    void feed(std::string_view line);
    [[nodiscard]] std::vector<std::string> names() const;

private:
    enum class State : unsigned char { before, inside, after } state_ = State::before;
    std::string text_; // the NAME section's text joined
};

// `lines` are converted page lines (toggles in-band). Empty when the page
// has no NAME section or it names nothing.
[[nodiscard]] std::vector<std::string> names_from_page(const std::vector<std::string>& lines);

} // namespace kiv
