// One input of the merge: the help file opened through the checked reader,
// its count and tables, and the entry in hand with its keyword record kept
// byte for byte (length L and L bytes, at most 78 bytes in all).
#pragma once

#include "format/format_error.hpp"
#include "format/help_file.hpp"
#include "format/help_reader.hpp"
#include "merge/input_block.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr std::size_t keyword_buffer_size = 78;

struct MergeInput {
    HelpReader reader;
    std::string name;           // as completed and upper-cased
    std::filesystem::path path; // where the resolver found it
    std::int32_t count = 0;
    KeywordEntry entry;                                     // the entry in hand
    std::array<std::uint8_t, keyword_buffer_size> record{}; // L, then L bytes
    std::int32_t written = 0;                               // entries already written to the output
    InputBlock block;                                       // the text block last read
    // The keyword records lie in entry order: read front to back, in small
    // pieces so that little of the text behind them comes along.
    BlockWindow records{4096};

    // Reads entry i and its keyword record into `entry` and `record`.
    // Records of length below 2, longer than the buffer or not ending in
    // NUL, and blocks of more than 1200 lines, are refused as damage.
    // `known`: the entry as read before, so that only its record is read.
    [[nodiscard]] FormatError read_current(std::int32_t i, const KeywordEntry* known = nullptr);

    [[nodiscard]] std::uint8_t record_length() const { return record[0]; }
    [[nodiscard]] std::span<const std::uint8_t> record_bytes() const {
        return {record.data(), std::size_t(record[0]) + 1};
    }
    // The keyword, without its NUL.
    [[nodiscard]] std::string_view keyword() const {
        return {reinterpret_cast<const char*>(record.data() + 1), std::size_t(record[0]) - 1};
    }
    [[nodiscard]] bool exhausted() const { return written >= count; }
};

} // namespace kiv
