// The records of a help file (.KIV) as plain values with little-endian
// encode and decode: header, index entry, keyword string record, title
// block, line directory, graphics line and notes line. Layout, in order:
// header, N index entries, N keyword records, 40-byte title area, maximum
// keyword length byte, spare byte, text blocks (lines then directory).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/nibble_code.hpp"

namespace kiv {

inline constexpr std::size_t header_size = 38;
inline constexpr std::size_t keyword_entry_size = 12;
inline constexpr std::size_t index_base = header_size; // entry i at 38 + 12 * i
inline constexpr std::size_t title_area_size = 40;
inline constexpr std::size_t title_block_size = 42; // title area, length byte, spare
inline constexpr std::size_t max_title_chars = 39;
inline constexpr std::size_t directory_head_size = 4; // first line offset
inline constexpr std::size_t graphics_picture_size = 18;
inline constexpr std::size_t graphics_head_size = 3; // 0xFF '*' count
inline constexpr std::size_t max_pictures = 13;
inline constexpr std::size_t picture_name_size = 13; // 12 characters and NUL
inline constexpr std::size_t notes_line_size = 78;
inline constexpr std::size_t notes_text_size = 76;
inline constexpr std::size_t max_notes_chars = 75;
inline constexpr std::uint16_t max_block_lines = 1200;
inline constexpr std::uint16_t graphics_flag = 0x8000; // bit 15 of the line word
inline constexpr std::uint16_t line_count_mask = 0x7FFF;
inline constexpr std::size_t default_keyword_length = 41;
inline constexpr std::size_t max_keyword_length = 76;                     // largest /W the format allows
inline constexpr std::size_t max_keyword_record = max_keyword_length + 1; // L: chars + NUL
inline constexpr std::uint8_t line_marker = 0xFF;
inline constexpr std::uint8_t graphics_marker = '*';
inline constexpr std::uint8_t notes_marker = '!';

inline constexpr std::uint8_t variant_full = '0';
inline constexpr std::uint8_t variant_restricted = '!';
inline constexpr std::uint8_t variant_blank = ' '; // accepted, never written

// Header (38 bytes at offset 0).
struct HelpHeader {
    std::uint8_t variant = variant_full;              // 0: '0', '!' or ' '
    std::array<std::uint8_t, 3> magic{'K', 'I', 'V'}; // 1: "KIV"
    std::int32_t keyword_count = 0;                   // 4: N
    NibbleTables tables;                              // 8: table A, 23: table B

    using Bytes = std::array<std::uint8_t, header_size>;
    [[nodiscard]] Bytes encode() const;
    [[nodiscard]] static HelpHeader decode(std::span<const std::uint8_t, header_size> bytes);
    [[nodiscard]] bool magic_ok() const { return magic[0] == 'K' && magic[1] == 'I' && magic[2] == 'V'; }
};
static_assert(std::tuple_size_v<HelpHeader::Bytes> == 1 + 3 + 4 + 2 * nibble_table_size);

// Index entry, KeywordEntry (12 bytes at 38 + 12 * i).
struct KeywordEntry {
    std::uint32_t keyword_offset = 0; // 0: offset of the keyword string record
    std::uint32_t text_pointer = 0;   // 4: offset of the block's line directory
    std::uint16_t line_word = 0;      // 8: bits 0-14 line count, bit 15 graphics flag
    std::uint16_t start_line = 0;     // 10: line at which the entry opens

    using Bytes = std::array<std::uint8_t, keyword_entry_size>;
    [[nodiscard]] Bytes encode() const;
    [[nodiscard]] static KeywordEntry decode(std::span<const std::uint8_t, keyword_entry_size> bytes);
    [[nodiscard]] std::uint16_t line_count() const { return line_word & line_count_mask; }
    [[nodiscard]] bool graphics() const { return (line_word & graphics_flag) != 0; }
};
static_assert(std::tuple_size_v<KeywordEntry::Bytes> == 4 + 4 + 2 + 2);

// Keyword string record: L = keyword length + 1, then the keyword and NUL.
[[nodiscard]] std::vector<std::uint8_t> encode_keyword_record(std::string_view keyword);
[[nodiscard]] inline std::size_t keyword_record_size(std::string_view keyword) {
    return 1 + keyword.size() + 1;
}

// Title block (42 bytes at E): the 40-byte title area, the maximum keyword
// length byte and the spare byte.
struct TitleBlock {
    std::array<std::uint8_t, title_area_size> title{}; // 0: NUL-terminated title
    std::uint8_t max_keyword_length = 0;               // 40: 41-76, 0 means 41
    std::uint8_t spare = 0;                            // 41: written 0, never read

    using Bytes = std::array<std::uint8_t, title_block_size>;
    [[nodiscard]] Bytes encode() const;
    [[nodiscard]] static TitleBlock decode(std::span<const std::uint8_t, title_block_size> bytes);
    // The title up to its NUL (all 40 bytes when there is none).
    [[nodiscard]] std::string title_text() const;
    // The keyword-menu width: the length byte, raised to 41 when smaller and
    // held to 76 when a damaged byte says more.
    [[nodiscard]] std::size_t keyword_width() const;
};
static_assert(std::tuple_size_v<TitleBlock::Bytes> == title_area_size + 1 + 1);

// Offset of the text area for a set of keywords: 80 + sum(length + 14).
[[nodiscard]] std::uint64_t text_area_offset(std::span<const std::string> keywords);

// Line directory of a text block: first line offset, one length per line.
struct LineDirectory {
    std::uint32_t first_line_offset = 0; // 0: where the block's lines begin
    std::vector<std::uint8_t> lengths;   // 4: stored length of each line

    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    // Reads the head and `count` lengths; empty when `bytes` is too short.
    [[nodiscard]] static std::optional<LineDirectory> decode(std::span<const std::uint8_t> bytes, std::size_t count);
};

// The kind of a stored line, told by its first two bytes.
enum class LineKind : std::uint8_t { text, graphics, notes };

[[nodiscard]] LineKind line_kind(std::span<const std::uint8_t> stored);

// One picture of a graphics line (18 bytes).
struct GraphicsPicture {
    std::uint8_t video_mode = 0;                             // 0: BIOS mode
    std::array<std::uint8_t, picture_name_size> file_name{}; // 1: NUL-terminated, 1-12 chars
    std::uint16_t x = 0;                                     // 14: as written, 0 if not given
    std::uint16_t y = 0;                                     // 16: as written, 0 if not given

    using Bytes = std::array<std::uint8_t, graphics_picture_size>;
    [[nodiscard]] Bytes encode() const;
    [[nodiscard]] static GraphicsPicture decode(std::span<const std::uint8_t, graphics_picture_size> bytes);
    [[nodiscard]] std::string name() const; // up to the NUL
    void set_name(std::string_view name);   // cut to 12 characters
};
static_assert(std::tuple_size_v<GraphicsPicture::Bytes> == 1 + picture_name_size + 2 + 2);

// Graphics line: 0xFF '*' P, P pictures, NUL-terminated caption.
struct GraphicsLine {
    std::vector<GraphicsPicture> pictures; // 1-13, in source order
    std::string caption;                   // without its NUL

    // The caption is cut so that the line stays within 255 bytes; at most
    // 13 pictures are written.
    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    // Empty when the bytes are not a sound graphics line: wrong markers,
    // a count of 0 or above 13, pictures or caption NUL past the end.
    [[nodiscard]] static std::optional<GraphicsLine> decode(std::span<const std::uint8_t> stored);
};

// Notes line (78 bytes): 0xFF '!' and 76 bytes of NUL-terminated text.
struct NotesLine {
    std::array<std::uint8_t, notes_text_size> text{}; // 2: at most 75 chars, NUL

    using Bytes = std::array<std::uint8_t, notes_line_size>;
    [[nodiscard]] Bytes encode() const;
    // Empty unless the bytes are exactly 78 with the markers.
    [[nodiscard]] static std::optional<NotesLine> decode(std::span<const std::uint8_t> stored);
    [[nodiscard]] std::string note() const; // up to the NUL (at most 76 bytes)
    void set_note(std::string_view note);   // cut to 75, keeps bytes after the NUL
};
static_assert(std::tuple_size_v<NotesLine::Bytes> == 2 + notes_text_size);

} // namespace kiv
