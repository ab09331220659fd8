// A text block of a merge input read whole: its line directory and its
// lines fetched together, so that a block costs one read of the input
// (two when its lines lie further ahead of the directory than the first
// read reaches) instead of one per directory and window of lines. The
// first read reaches as far as the input's lines so far suggest, so that
// little of the neighbouring blocks is read with it.
#pragma once

#include "format/format_error.hpp"
#include "format/help_file.hpp"
#include "format/help_reader.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

// A part of an input read front to back in pieces, for blocks (or
// keyword records) visited in file order: each piece starts where the last
// one served ended, so every byte between them is read once.
class BlockWindow {
public:
    explicit BlockWindow(std::size_t piece = 256 * 1024) : piece_(piece) {}
    // Bytes [start, start + size) of the input, valid until the next call.
    [[nodiscard]] FormatError get(HelpReader& reader, std::uint64_t start, std::size_t size,
                                  const std::uint8_t*& bytes);
    // The blocks before `end` are done with: a later piece may leave them out.
    void done_before(std::uint64_t end) { keep_from_ = end; }
    // Where the last block served ended, or nothing_done.
    [[nodiscard]] std::uint64_t kept_from() const { return keep_from_; }

private:
    std::size_t piece_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t base_ = 0; // file offset of bytes_[0]
    static constexpr std::uint64_t nothing_done = ~std::uint64_t{0};
    std::uint64_t keep_from_ = nothing_done; // where the next piece may start
};

class InputBlock {
public:
    // Reads the block of `entry`, checked as the help file reader checks a
    // block: the directory inside the file (else bad_directory) and the
    // lines ending at or before the directory (else bad_directory).
    [[nodiscard]] FormatError read(HelpReader& reader, const KeywordEntry& entry);
    // The same, the block's lines known to start at `lines_at` (as an
    // earlier read found): one read of exactly the block.
    [[nodiscard]] FormatError read(HelpReader& reader, const KeywordEntry& entry, std::uint64_t lines_at);
    // The same through a window, blocks taken in file order; the lines
    // stay valid until the window's next read.
    [[nodiscard]] FormatError read(HelpReader& reader, BlockWindow& window, const KeywordEntry& entry);
    // Where the lines of the block last read start in the input.
    [[nodiscard]] std::uint64_t lines_at() const { return lines_at_; }

    [[nodiscard]] std::size_t line_count() const { return lengths_.size(); }
    // The stored bytes of line i.
    [[nodiscard]] std::span<const std::uint8_t> line(std::size_t i) const {
        return {lines_ + offsets_[i], lengths_[i]};
    }
    [[nodiscard]] std::span<const std::uint8_t> lengths() const { return lengths_; }

private:
    std::vector<std::uint8_t> bytes_;       // from some way before the directory to its end
    std::vector<std::uint8_t> far_lines_;   // the lines, when they begin before bytes_
    const std::uint8_t* lines_ = nullptr;   // line 0
    std::span<const std::uint8_t> lengths_; // the directory's lengths, inside bytes_
    std::vector<std::uint32_t> offsets_;    // of each line from line 0
    std::uint64_t lines_at_ = 0;
    std::uint64_t lines_size_ = 0;
    [[nodiscard]] FormatError read_from(HelpReader& reader, const KeywordEntry& entry, std::uint64_t start);
    // Sets the lengths and offsets from the directory at `head`; the end of
    // the lines from line 0, or bad_directory past the directory.
    [[nodiscard]] FormatError take_directory(const std::uint8_t* head, std::size_t n, std::uint64_t directory);
    std::uint64_t seen_bytes_ = 0; // of the lines of the blocks read so far
    std::uint64_t seen_lines_ = 0;
};

} // namespace kiv
