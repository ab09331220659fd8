// The checks every reader of a help file makes, over a positioned read of
// the file: the host tools' reader (format/help_reader) and the resident
// programs' reader over a DOS handle (viewer/help_file) open, find and load
// through these alone, so a damaged file is refused at the same places by
// both. Each reader keeps its own buffering behind the read.
#pragma once

#include "format/format_error.hpp"
#include "format/help_file.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

// Variant bytes accepted by most readers; KIVTITLE and KIVNOTES pass
// stricter sets, KIVLIST passes any_variant.
inline constexpr std::string_view general_variants = "0! ";
inline constexpr std::string_view any_variant = {};

// A help file as a positioned read.
class HelpSource {
public:
    virtual ~HelpSource() = default;
    [[nodiscard]] virtual std::uint64_t source_size() const = 0;
    // Fills `into` whole from `offset`, which lies inside the file; false
    // when the bytes do not all arrive.
    [[nodiscard]] virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// `into` from `offset`: past_end when it does not lie inside the file,
// read_failed when the read fails.
[[nodiscard]] FormatError read_inside(HelpSource& source, std::uint64_t offset, std::span<std::uint8_t> into);

// The header: at least "?KIV" (bad_magic), an accepted variant byte (an
// empty set accepts any), all 38 bytes, 0 <= N and the whole index inside
// the file.
[[nodiscard]] FormatError check_header(HelpSource& source, std::string_view accepted_variants, HelpHeader& out);

// Entry i of an index of `count` entries that check_header accepted.
[[nodiscard]] FormatError read_index_entry(HelpSource& source, std::int32_t count, std::int32_t i, KeywordEntry& out);

// A keyword record: its length byte L from 2 to 77, the L bytes inside the
// file, the last a NUL and no NUL before it. `text` gets the L bytes.
struct StoredKeyword {
    std::array<std::uint8_t, max_keyword_record> text{};
    std::uint8_t length = 0; // L: the keyword's characters and its NUL
    [[nodiscard]] std::string_view keyword() const {
        return {reinterpret_cast<const char*>(text.data()), length > 0 ? length - 1u : 0u};
    }
};
[[nodiscard]] FormatError read_keyword_record(HelpSource& source, std::uint64_t offset, StoredKeyword& out);

// Offset E of the title block: just behind the last entry's keyword
// record, with the whole 42-byte block inside the file.
[[nodiscard]] FormatError find_title(HelpSource& source, std::int32_t count, std::uint64_t& offset);

// The line directory of an entry: the first line's offset and the first
// `lengths.size()` line lengths, inside the file, with those lines lying in
// front of the directory.
[[nodiscard]] FormatError read_line_directory(HelpSource& source, const KeywordEntry& entry,
                                              std::span<std::uint8_t> lengths, std::uint32_t& first_line);

} // namespace kiv
