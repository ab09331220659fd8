// Reading an input's text block in one go. The compiler writes a block's
// lines just ahead of its directory, so one read reaching back a little
// way from the directory nearly always holds the whole block.
#include "merge/input_block.hpp"

#include "format/little_endian.hpp"

#include <algorithm>

namespace kiv {

namespace {

// How far ahead of the directory the first read reaches: the most n lines
// can take, but no more than a few kilobytes.
constexpr std::uint64_t reach = 2048;

} // namespace

FormatError InputBlock::read(HelpReader& reader, const KeywordEntry& entry) {
    const std::size_t n = entry.line_count();
    const std::uint64_t directory = entry.text_pointer;
    const std::uint64_t before = std::min<std::uint64_t>(
        {directory, reach, std::uint64_t(max_stored_line) * n});
    const std::uint64_t start = directory - before;
    bytes_.resize(std::size_t(before) + directory_head_size + n);
    if (const FormatError e = reader.read_bytes(start, bytes_); e != FormatError::none)
        return e == FormatError::past_end ? FormatError::bad_directory : e;

    const std::uint8_t* head = bytes_.data() + before;
    lengths_ = std::span<const std::uint8_t>(head + directory_head_size, n);
    const std::uint64_t first = le::get32(head);
    offsets_.resize(n);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        offsets_[i] = std::uint32_t(at);
        at += lengths_[i];
    }
    // The lines lie in front of their directory; anything else is damage.
    if (first + at > directory) return FormatError::bad_directory;
    if (first >= start) {
        lines_ = bytes_.data() + (first - start);
        return FormatError::none;
    }
    far_lines_.resize(std::size_t(at));
    if (const FormatError e = reader.read_bytes(first, far_lines_); e != FormatError::none)
        return e == FormatError::past_end ? FormatError::bad_line : e;
    lines_ = far_lines_.data();
    return FormatError::none;
}

} // namespace kiv
