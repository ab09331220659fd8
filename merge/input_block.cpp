// Reading an input's text block in one go. The compiler writes a block's
// lines just ahead of its directory, so one read reaching back a little
// way from the directory nearly always holds the whole block.
#include "merge/input_block.hpp"

#include "format/little_endian.hpp"

#include <algorithm>

namespace kiv {

namespace {

// How far ahead of the directory the first read reaches: what n lines of
// the input's average length so far take, with a little to spare, and at
// most a few kilobytes (the most n lines can take, before any were seen).
constexpr std::uint64_t reach = 2048;

std::uint64_t lines_guess(std::size_t n, std::uint64_t seen_bytes, std::uint64_t seen_lines) {
    if (seen_lines == 0) return std::uint64_t(max_stored_line) * n;
    const std::uint64_t average = seen_bytes / seen_lines + 1;
    return n * (average + average / 8) + 4;
}

} // namespace

FormatError InputBlock::read(HelpReader& reader, const KeywordEntry& entry) {
    const std::size_t n = entry.line_count();
    const std::uint64_t directory = entry.text_pointer;
    const std::uint64_t before = std::min<std::uint64_t>({directory, reach, lines_guess(n, seen_bytes_, seen_lines_)});
    const std::uint64_t start = directory - before;
    bytes_.resize(std::size_t(before) + directory_head_size + n);
    if (const FormatError e = reader.read_bytes_once(start, bytes_); e != FormatError::none)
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
    seen_bytes_ += at;
    seen_lines_ += n;
    if (first >= start) {
        lines_ = bytes_.data() + (first - start);
        return FormatError::none;
    }
    // Only what the first read did not reach is read again; the rest of
    // the lines are copied from it.
    far_lines_.resize(std::size_t(at));
    const auto missing = std::size_t(std::min<std::uint64_t>(start - first, at));
    if (const FormatError e = reader.read_bytes_once(first, std::span<std::uint8_t>(far_lines_.data(), missing));
        e != FormatError::none)
        return e == FormatError::past_end ? FormatError::bad_line : e;
    std::copy_n(bytes_.begin(), far_lines_.size() - missing, far_lines_.begin() + std::ptrdiff_t(missing));
    lines_ = far_lines_.data();
    return FormatError::none;
}

} // namespace kiv
