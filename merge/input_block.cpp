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

FormatError BlockWindow::get(HelpReader& reader, std::uint64_t start, std::size_t size, const std::uint8_t*& bytes) {
    if (start >= base_ && start - base_ + size <= bytes_.size()) {
        bytes = bytes_.data() + (start - base_);
        return FormatError::none;
    }
    if (start > reader.file_size() || size > reader.file_size() - start) return FormatError::past_end;
    // The new piece starts where the blocks done with end, when that is
    // not past what is asked for; what it shares with the old one is kept.
    const std::uint64_t from = keep_from_ <= start && start - keep_from_ < piece_ ? keep_from_ : start;
    const std::uint64_t to =
        std::min<std::uint64_t>(reader.file_size(), std::max<std::uint64_t>(start + size, from + piece_));
    const std::uint64_t old_end = base_ + bytes_.size();
    std::uint64_t have = from; // [from, have) comes from the old piece
    if (from >= base_ && from < old_end) {
        have = std::min(old_end, to);
        std::copy(bytes_.begin() + std::ptrdiff_t(from - base_), bytes_.begin() + std::ptrdiff_t(have - base_),
                  bytes_.begin());
    }
    bytes_.resize(std::size_t(to - from));
    base_ = from;
    if (have < to) {
        const FormatError e = reader.read_bytes_once(have, std::span(bytes_).subspan(std::size_t(have - from)));
        if (e != FormatError::none) {
            bytes_.clear();
            return e;
        }
    }
    bytes = bytes_.data() + (start - base_);
    return FormatError::none;
}

FormatError InputBlock::take_directory(const std::uint8_t* head, std::size_t n, std::uint64_t directory) {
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
    lines_at_ = first;
    lines_size_ = at;
    seen_bytes_ += at;
    seen_lines_ += n;
    return FormatError::none;
}

FormatError InputBlock::read(HelpReader& reader, const KeywordEntry& entry) {
    const std::size_t n = entry.line_count();
    const std::uint64_t directory = entry.text_pointer;
    const std::uint64_t before = std::min<std::uint64_t>({directory, reach, lines_guess(n, seen_bytes_, seen_lines_)});
    return read_from(reader, entry, directory - before);
}

FormatError InputBlock::read(HelpReader& reader, const KeywordEntry& entry, std::uint64_t lines_at) {
    return read_from(reader, entry, std::min<std::uint64_t>(lines_at, entry.text_pointer));
}

FormatError InputBlock::read_from(HelpReader& reader, const KeywordEntry& entry, std::uint64_t start) {
    const std::size_t n = entry.line_count();
    const std::uint64_t directory = entry.text_pointer;
    const std::uint64_t before = directory - start;
    bytes_.resize(std::size_t(before) + directory_head_size + n);
    if (const FormatError e = reader.read_bytes_once(start, bytes_); e != FormatError::none)
        return e == FormatError::past_end ? FormatError::bad_directory : e;
    if (const FormatError e = take_directory(bytes_.data() + before, n, directory); e != FormatError::none) return e;
    const std::uint64_t first = lines_at_;
    const std::uint64_t at = lines_size_;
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

FormatError InputBlock::read(HelpReader& reader, BlockWindow& window, const KeywordEntry& entry) {
    const std::size_t n = entry.line_count();
    const std::uint64_t directory = entry.text_pointer;
    // From where the last block ended, when the lines start there.
    // From where the last block ended, when the lines start there; else as
    // far back as the lines so far suggest.
    const std::uint64_t kept = window.kept_from();
    std::uint64_t start =
        kept <= directory && directory - kept <= max_stored_line * n
            ? kept
            : directory - std::min<std::uint64_t>(directory, lines_guess(n, seen_bytes_, seen_lines_));
    const std::uint8_t* bytes = nullptr;
    const std::size_t size = std::size_t(directory - start) + directory_head_size + n;
    if (const FormatError e = window.get(reader, start, size, bytes); e != FormatError::none)
        return e == FormatError::past_end ? FormatError::bad_directory : e;
    if (const FormatError e = take_directory(bytes + (directory - start), n, directory); e != FormatError::none)
        return e;
    if (lines_at_ < start) {
        // Lines further back than the last block's end: the window reads again.
        if (const FormatError e =
                window.get(reader, lines_at_, std::size_t(directory - lines_at_) + directory_head_size + n, bytes);
            e != FormatError::none)
            return e == FormatError::past_end ? FormatError::bad_line : e;
        start = lines_at_;
    }
    lengths_ = std::span<const std::uint8_t>(bytes + (directory - start) + directory_head_size, n);
    lines_ = bytes + (lines_at_ - start);
    window.done_before(directory + directory_head_size + n);
    return FormatError::none;
}

} // namespace kiv
