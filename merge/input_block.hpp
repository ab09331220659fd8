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

class InputBlock {
public:
    // Reads the block of `entry`, checked as the help file reader checks a
    // block: the directory inside the file (else bad_directory) and the
    // lines ending at or before the directory (else bad_directory).
    [[nodiscard]] FormatError read(HelpReader& reader, const KeywordEntry& entry);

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
    std::uint64_t seen_bytes_ = 0;          // of the lines of the blocks read so far
    std::uint64_t seen_lines_ = 0;
};

} // namespace kiv
