// KeywordRecord, the compiler's per-keyword record in its temporary file:
// fixed size (maximum keyword length + 9), record k at k x size, in source
// order. It carries what the index entry needs until the keywords are
// sorted and written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/help_file.hpp"

namespace kiv {

inline constexpr std::size_t keyword_record_head = 8; // bytes before the keyword

struct KeywordRecord {
    std::uint32_t state_or_pointer = 0;                 // 0: reader_state (sign-extended), later the text pointer
    std::uint16_t line_word = 0;                        // 4: bits 0-14 line count (may exceed 1200), bit 15 graphics
    std::uint16_t start_line = 0;                       // 6: 0, or the embedded keyword's line
    std::array<char, max_keyword_length + 1> keyword{}; // 8: NUL-terminated
    std::uint8_t keyword_length = 0;                    // in memory only

    [[nodiscard]] std::string_view keyword_view() const { return {keyword.data(), keyword_length}; }
    void set_keyword(std::string_view text);
    [[nodiscard]] std::uint16_t line_count() const { return line_word & line_count_mask; }
    void set_line_count(std::uint16_t count) {
        line_word = static_cast<std::uint16_t>((line_word & graphics_flag) | (count & line_count_mask));
    }

    // `bytes` is one whole record (maximum keyword length + 9 bytes).
    void encode(std::span<std::uint8_t> bytes) const;
    [[nodiscard]] static KeywordRecord decode(std::span<const std::uint8_t> bytes);
};

// The keyword of an encoded record, up to its NUL, without copying.
[[nodiscard]] std::string_view record_keyword(std::span<const std::uint8_t> bytes);

// What decode gives, read in place: the keyword is a view into `bytes`.
struct RecordView {
    std::uint32_t state_or_pointer = 0;
    std::uint16_t line_word = 0;
    std::uint16_t start_line = 0;
    std::string_view keyword;
    [[nodiscard]] std::uint16_t line_count() const { return line_word & line_count_mask; }
};
[[nodiscard]] RecordView view_record(std::span<const std::uint8_t> bytes);

} // namespace kiv
