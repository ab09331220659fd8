// The help file reader of the resident programs: one help file open at a
// time through one DOS file handle, read a record at a time straight from
// the file (index entry, keyword, line directory, one line), every read
// checked against the file's size. The screens never hold more of a file
// than the current entry, its line directory and one line.
#pragma once

#include "format/help_checks.hpp"
#include "format/help_file.hpp"
#include "format/nibble_code.hpp"
#include "pc/far_ptr.hpp"
#include "pc/machine.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kiv {

enum class HelpOpenResult : std::uint8_t {
    ok,
    cannot_open,   // "Cannot open [" name "]"
    not_help_file, // "[" name "] not a Kivdoc file" (also any damage found while validating)
};

inline constexpr std::size_t keyword_text_size = 80;
inline constexpr std::size_t line_text_size = max_decoded_chars + 1; // 510 characters and a NUL

class HelpFile : private HelpSource {
public:
    // `io` is a buffer of `io_size` bytes in the program's block through which
    // DOS reads and writes go (names handed to DOS are put there too).
    HelpFile(pc::Machine& machine, pc::FarPtr io, std::uint16_t io_size);

    // Opens the named file read-only (DOS current directory applies) and
    // validates it; on failure nothing stays open. The caller shows the message.
    [[nodiscard]] HelpOpenResult open(std::string_view name);
    void close();
    [[nodiscard]] bool is_open() const { return open_; }

    // All false results mean the file is damaged there; the fields keep
    // their earlier contents.
    [[nodiscard]] bool help_load_keyword(std::int32_t i);
    [[nodiscard]] bool help_read_directory();
    // Position of line k of the loaded directory; also seeks the handle there.
    [[nodiscard]] bool help_line_position(std::int32_t k, std::uint32_t& position);
    // Reads the next stored line of `length` bytes at the handle's position
    // and decodes it into line_text (graphics: 17h and the caption; notes:
    // ']' and the note).
    [[nodiscard]] bool help_read_line(std::uint8_t length);
    // The same without decoding (a search that can tell from the stored
    // bytes that the line cannot hold its text); decode_raw_line then
    // decodes it when it might.
    [[nodiscard]] bool help_read_raw_line(std::uint8_t length);
    void decode_raw_line();
    // The stored bytes of line k to the last line of the loaded directory as
    // the io buffer holds them, when the text window has them all (empty
    // otherwise): a search can look them over at once.
    [[nodiscard]] std::span<const std::uint8_t> held_lines(std::int32_t k) const;
    // Line index, or -1: the first line after k (k may be -1) / the last line
    // before k whose stored bytes begin FFh, kind.
    [[nodiscard]] std::int32_t help_find_marker_forward(std::int32_t k, std::uint8_t kind);
    [[nodiscard]] std::int32_t help_find_marker_backward(std::int32_t k, std::uint8_t kind);

    // Rewrites notes line k of the loaded directory in place with `text` (at
    // most 75 characters): reopens the file read-write, checks that the 78
    // bytes there still are a notes line, writes exactly 78 bytes, closes,
    // and reopens it read-only. 0 done; 1 cannot open for writing; 2 the line
    // is no longer a notes line; 3 the write failed; 4 cannot reopen.
    [[nodiscard]] std::uint8_t write_notes_line(std::int32_t k, std::string_view text);

    // Header, title and menu width (set by open).
    [[nodiscard]] std::int32_t keyword_count() const { return keyword_count_; }
    [[nodiscard]] const NibbleTables& tables() const { return tables_; }
    [[nodiscard]] const std::array<char, title_block_size>& title() const { return title_; }
    [[nodiscard]] std::uint8_t menu_width() const { return menu_width_; }
    [[nodiscard]] std::uint64_t file_size() const { return size_; }
    // Where the text blocks begin: just behind the title block.
    [[nodiscard]] std::uint64_t text_start() const { return text_start_; }

    // The file read straight through, for a scan of all its text: the text
    // window's last `keep` bytes (the window must end at `from`) move to the
    // front of its slot and one DOS read puts the bytes from `from` on
    // behind them, as many as the slot holds. The window's bytes, which
    // begin at from - keep; empty when DOS fails.
    [[nodiscard]] std::span<const std::uint8_t> stream_text(std::uint64_t from, std::uint32_t keep);
    // The first line offset of the directory at `text_pointer`: its four
    // bytes read on their own, nothing around them.
    [[nodiscard]] bool read_directory_head(std::uint32_t text_pointer, std::uint32_t& first_line);

    // The current entry and its keyword (NUL-terminated).
    [[nodiscard]] const KeywordEntry& entry() const { return entry_; }
    [[nodiscard]] std::string_view keyword() const;
    [[nodiscard]] std::uint16_t entry_lines() const {
        return static_cast<std::uint16_t>(entry_.line_word & line_count_mask);
    }

    // The loaded line directory: at most 1200 lines.
    [[nodiscard]] std::uint16_t line_count() const { return line_count_; }
    [[nodiscard]] std::uint8_t line_length(std::int32_t k) const {
        return k >= 0 && k < line_count_ ? line_lengths_[static_cast<std::size_t>(k)] : 0;
    }

    // The last line read: its stored bytes and decoded text (NUL-terminated).
    [[nodiscard]] std::span<const std::uint8_t> raw_line() const { return {raw_line_.data(), raw_length_}; }
    [[nodiscard]] std::string_view line_text() const;

private:
    pc::Machine& machine_;
    pc::FarPtr io_;
    std::uint16_t io_size_;
    bool open_ = false;
    std::uint16_t handle_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t text_start_ = 0;
    std::int32_t keyword_count_ = 0;
    NibbleTables tables_{};
    std::array<char, title_block_size> title_{};
    std::uint8_t menu_width_ = 41;
    KeywordEntry entry_{};
    std::array<char, keyword_text_size> keyword_{};
    std::int32_t loaded_index_ = -1; // the index entry that entry_ and keyword_ hold (-1: none)
    std::uint32_t first_line_position_ = 0;
    std::array<std::uint8_t, max_block_lines> line_lengths_{};
    std::uint16_t line_count_ = 0;
    std::array<std::uint8_t, max_stored_line + 1> raw_line_{};
    std::uint16_t raw_length_ = 0;
    std::array<char, line_text_size> line_text_{};
    std::uint16_t line_text_length_ = 0;

    // Reads go through three read-ahead windows in the io buffer, one for
    // each part of the file that the screens walk: the index, the keyword
    // records and the text area.
    enum class Stream : std::uint8_t { index, keywords, text };
    struct Window {
        std::uint16_t slot = 0;     // offset of its part of the io buffer
        std::uint16_t capacity = 0; // and that part's size
        std::uint16_t base = 0;     // offset in the io buffer of the window's first byte
        std::uint64_t start = 0;    // file offset of the window's first byte
        std::uint32_t length = 0;   // bytes held (0: empty)
        std::uint32_t last_fill = 0;
    };
    enum class Placement : std::uint8_t { forward, ending_at };
    [[nodiscard]] bool fetch(std::uint64_t offset, std::span<std::uint8_t> out, Stream stream);
    [[nodiscard]] bool fill(std::uint64_t offset, std::uint32_t need, Stream stream, Placement placement,
                            std::uint64_t end);
    [[nodiscard]] bool dos_read(std::uint64_t start, std::uint32_t count, std::uint16_t into);
    void read_lines_ahead(std::uint64_t first_line);
    void forget_windows();
    [[nodiscard]] bool dos_seek(std::uint64_t offset);
    [[nodiscard]] bool open_handle(std::string_view name, std::uint8_t access);
    void close_handle();
    [[nodiscard]] bool validate();
    [[nodiscard]] bool read_keyword_record(std::uint64_t offset, std::array<char, keyword_text_size>& out,
                                           std::uint8_t& length);
    // The checks of format/help_checks read through these: the index from the
    // index's window, anything else from `checked_stream_`'s.
    [[nodiscard]] std::uint64_t source_size() const override { return size_; }
    [[nodiscard]] bool read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;
    [[nodiscard]] bool special_line(std::span<const std::uint8_t> stored, std::uint8_t kind) const;

    std::array<Window, 3> windows_{};
    std::uint64_t index_end_ = 0;
    Stream checked_stream_ = Stream::keywords;
    std::uint64_t dos_position_ = 0;                     // where DOS's file pointer is (unknown_position: not known)
    std::uint64_t position_ = 0;                         // the handle's position as the callers see it
    std::uint64_t stream_end_ = 0;                       // lines read one after another end here
    std::uint64_t seen_line_bytes_ = 0, seen_lines_ = 0; // for the read-ahead's guess
    std::optional<LineDecoder> decoder_;
    std::array<char, 81> name_{}; // for the reopen after a notes write
};

} // namespace kiv
