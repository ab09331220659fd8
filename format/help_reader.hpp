// Reading a help file a record at a time, with every offset and length
// checked against the file's size before use: validate, read entry i, read
// a keyword, open a block, read line i raw or decoded, find the title block.
// Reads go through a small window cache, so walking every entry of a large
// file costs few system calls.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_error.hpp"
#include "format/help_checks.hpp"
#include "format/help_file.hpp"
#include "format/nibble_code.hpp"

namespace kiv {

// An opened text block: where its lines lie.
struct TextBlock {
    std::uint32_t directory_offset = 0;      // the entry's text pointer
    std::uint16_t declared_lines = 0;        // line word & 0x7FFF
    LineDirectory directory;                 // lengths of the lines read (at most the cap)
    std::vector<std::uint32_t> line_offsets; // offset of each line, plus one past the last

    [[nodiscard]] std::size_t line_count() const { return directory.lengths.size(); }
};

// One line as read: its stored bytes and, by kind, its text.
struct HelpLine {
    LineKind kind = LineKind::text;
    std::vector<std::uint8_t> raw; // the stored bytes
    std::string text;              // text line: decoded; notes: the note; graphics: the caption
};

class HelpReader : private HelpSource {
public:
    HelpReader() = default;
    ~HelpReader();
    HelpReader(const HelpReader&) = delete;
    HelpReader& operator=(const HelpReader&) = delete;
    HelpReader(HelpReader&& other) noexcept;
    HelpReader& operator=(HelpReader&& other) noexcept;

    // Opens a file read-only (or read-write, for in-place rewrites) and
    // validates it: 38-byte header, "KIV", an accepted variant byte (empty
    // set: any), 0 <= N and the whole index inside the file.
    [[nodiscard]] FormatError open(const std::filesystem::path& path,
                                   std::string_view accepted_variants = general_variants, bool writable = false);
    // The same over bytes held in memory (fuzzing, tests of damaged data).
    [[nodiscard]] FormatError open_bytes(std::vector<std::uint8_t> bytes,
                                         std::string_view accepted_variants = general_variants);
    void close();
    [[nodiscard]] bool is_open() const;

    // The size of each read window, 64 KiB unless set (kept within 512
    // bytes to 64 KiB). A reader that jumps about the text area, as the
    // merge does, wastes less with small windows.
    static constexpr std::size_t default_window_size = 64 * 1024;
    void set_window_size(std::size_t bytes);

    [[nodiscard]] const HelpHeader& header() const { return header_; }
    [[nodiscard]] std::int32_t keyword_count() const { return header_.keyword_count; }
    [[nodiscard]] const NibbleTables& tables() const { return header_.tables; }
    [[nodiscard]] std::uint64_t file_size() const { return size_; }

    // Entry i, 0 <= i < N.
    [[nodiscard]] FormatError read_entry(std::int32_t i, KeywordEntry& out);
    // The keyword of a record at `offset` (without its NUL); `next` gets the
    // offset just behind the record. Records longer than 77 bytes, of
    // length below 2 or whose last byte is not NUL are refused.
    [[nodiscard]] FormatError read_keyword_at(std::uint64_t offset, std::string& out, std::uint64_t* next = nullptr);
    [[nodiscard]] FormatError read_keyword(const KeywordEntry& entry, std::string& out);
    [[nodiscard]] FormatError read_keyword(std::int32_t i, std::string& out);

    // Offset E of the title area: behind the last entry's keyword record.
    [[nodiscard]] FormatError find_title_offset(std::uint64_t& offset);
    // The 42-byte title block (title, maximum keyword length, spare).
    [[nodiscard]] FormatError read_title_block(TitleBlock& out);

    // Reads an entry's line directory: at most `max_lines` lengths (longer
    // blocks show their first lines), checked against the file.
    [[nodiscard]] FormatError open_block(const KeywordEntry& entry, TextBlock& out,
                                         std::size_t max_lines = max_block_lines);
    // Line i of an opened block: stored bytes only, or also decoded by kind.
    [[nodiscard]] FormatError read_raw_line(const TextBlock& block, std::size_t i, std::vector<std::uint8_t>& out);
    [[nodiscard]] FormatError read_line(const TextBlock& block, std::size_t i, HelpLine& out);

    // Reads any bytes of the file, checked against its size.
    [[nodiscard]] FormatError read_bytes(std::uint64_t offset, std::span<std::uint8_t> out);
    // The same straight from the file, leaving the windows as they are: for
    // a caller that reads each place once and knows how much it needs.
    [[nodiscard]] FormatError read_bytes_once(std::uint64_t offset, std::span<std::uint8_t> out);
    // Writes bytes in place (file opened writable); false on any failure.
    [[nodiscard]] bool write_bytes(std::uint64_t offset, std::span<const std::uint8_t> bytes);

private:
    [[nodiscard]] std::uint64_t source_size() const override { return size_; }
    [[nodiscard]] bool read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
        return fill(offset, into);
    }
    [[nodiscard]] bool fill(std::uint64_t offset, std::span<std::uint8_t> out);

    struct Window {
        std::uint64_t start = 0;
        std::size_t length = 0;
        std::uint64_t last_use = 0;
        std::vector<std::uint8_t> bytes;
    };
    static constexpr std::size_t window_count = 4;
    std::size_t window_size = default_window_size;

    int fd_ = -1;
    std::vector<std::uint8_t> memory_;
    bool in_memory_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t clock_ = 0;
    std::array<Window, window_count> windows_{};
    HelpHeader header_;
};

// Decodes a stored line by its kind into `out.text` (graphics: caption,
// notes: note text, text: nibble-decoded). Graphics and notes lines that do
// not parse give bad_special_line; a text line with an incomplete code or a
// NUL gives bad_line, with the sound part in `out.text`.
[[nodiscard]] FormatError decode_stored_line(std::span<const std::uint8_t> stored, const NibbleTables& tables,
                                             HelpLine& out);

} // namespace kiv
