// One page through the system's formatter: mandoc when it is installed,
// man (with groff) when mandoc is not, or when mandoc fails or meets what
// it does not support; and the other way round when man is asked for
// first. A page that is only a ".so" pointer to another page is recorded
// as that page's other name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/man_pages.hpp"

namespace kiv {

enum class Formatter : std::uint8_t { none = 0, mandoc = 1, man = 2 };

[[nodiscard]] std::string_view formatter_name(Formatter f);

// Width of the rendered text: the viewer's window.
inline constexpr int render_width = 76;

// What rendering one page gave; the cache keeps it as it is.
struct PageResult {
    enum class Kind : std::uint8_t { page = 0, alias = 1, rejected = 2 };
    Kind kind = Kind::rejected;
    Formatter formatter = Formatter::none;
    std::string detail;             // alias: the canonical path of the page it stands for; rejected: why
    std::vector<std::string> names; // of the NAME section
    // The converted lines as help-source text lines, each ended by CR LF,
    // held by `storage`, until the cache takes them.
    std::string_view text;
    std::shared_ptr<const std::string> storage;
    std::uint32_t line_count = 0;
    // Where the cache keeps the text instead, when `text` is not held:
    // one of its files (1, 2 ...) and the place in it.
    std::uint8_t stored_in = 0;
    std::uint64_t stored_at = 0;
    std::uint32_t stored_size = 0;
};

// `order` lists the formatters to try, first choice first. `in_set` says
// whether a canonical path is one of the pages being built, so that a
// ".so" pointer to one of them becomes an alias instead of a copy.
[[nodiscard]] PageResult render_page(const ManPage& page, const std::vector<Formatter>& order,
                                     const std::function<bool(const std::string&)>& in_set);

// A formatter's text of a page as the result kept: converted lines, the
// names of its NAME section.
[[nodiscard]] PageResult page_result_of(std::string_view rendered, Formatter by);

// mandoc and the options every page is rendered with, the files to follow.
[[nodiscard]] std::vector<std::string> mandoc_command();

// The page's text (decompressed) when mandoc can render it among others:
// nothing for a page that is only a ".so" pointer, a file zlib cannot
// read whole, or an empty one, which go through render_page alone.
[[nodiscard]] std::optional<std::string> batch_input(const ManPage& page);

// The formatters installed on this machine, in the order to try them;
// `preferred` ("mandoc", "man" or empty for the default) goes first.
[[nodiscard]] std::vector<Formatter> formatter_order(std::string_view preferred);

} // namespace kiv
