// What the two WordPerfect readers share: one call's line with the page
// layout rebuilt around it (margin blanks, tabs to columns, indents, backing
// up), the hidden-group states and the reading of a code's data bytes, where
// a document that ends inside a code ends the line and the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/reader.hpp"

namespace kiv {

// reader_state values of the WordPerfect readers.
inline constexpr std::uint16_t wp_document_text = 0;
inline constexpr std::uint16_t wp_hidden_lines = 1;  // group began at the start of a line
inline constexpr std::uint16_t wp_hidden_inline = 2; // group began within a line
inline constexpr std::uint16_t wp_group_closed = 3;  // the line the closing code ended

// What handling one code leaves the line to do.
enum class CodeResult {
    go_on,      // the line goes on
    line_ends,  // the code ended the line
    input_ends, // the document ended inside the code
};

// What a hidden-group code means in the state the line is in.
enum class GroupEdge {
    closes_line,   // a whole-line group closed: the line ends (state 3)
    closes_inline, // a group within the line closed: the line goes on (state 0)
    opens,         // no group was open: the caller reads the group's header
};

class WordPerfectLine {
public:
    WordPerfectLine(SourceStream& source, ReaderState& state, SourceLine& line)
        : source_(source), state_(state), line_(line) {}

    // Starts the call: state 3 becomes 0, and a line in document text gets
    // blanks from column 10 up to the larger of margin and indent. False
    // (and no line) when no byte remains.
    [[nodiscard]] bool begin();
    // Ends the call: a line ending inside an in-line group is delivered as
    // hidden (state 1). Returns 1, read_source_line's "a line delivered".
    [[nodiscard]] int finish();
    // The document ended inside a code: nothing more is read.
    [[nodiscard]] int finish_input();

    // Storing. Nothing is stored while an in-line group is open.
    void character(std::uint8_t c);
    void toggle(std::uint8_t t);
    void blanks(long count) { fill(count, ' '); }
    void fill(long count, std::uint8_t fill);
    // Fills with `fill` until the column counter reaches `column`.
    void fill_to(long column, std::uint8_t fill);
    // Blanks up to the next multiple of `stop`, then one more.
    void tab(long stop);
    void back_up(long columns);

    // Layout state, kept within sane bounds whatever the codes say.
    void add_left_margin(long delta);
    void set_indent(long column);
    void add_indent(long delta);
    void reset_indent() { state_.current_indent = state_.left_margin; }
    [[nodiscard]] long left_margin() const { return state_.left_margin; }

    // Hidden groups: what a group code means now, and the start of a group
    // (state 2 when the line holds characters of its own, else state 1).
    [[nodiscard]] GroupEdge group_code();
    void open_group();
    [[nodiscard]] std::uint16_t state() const { return state_.value; }

    // A code's data bytes: -1 at the end of the document.
    [[nodiscard]] int data_byte() { return source_.source_getc(); }
    [[nodiscard]] bool data(std::uint8_t* out, std::size_t count);
    [[nodiscard]] bool data_u16(std::uint16_t& out);
    [[nodiscard]] bool skip(std::size_t count);
    // Skips up to and including the next byte equal to `code`.
    [[nodiscard]] bool skip_through(std::uint8_t code);

    [[nodiscard]] SourceStream& source() { return source_; }
    [[nodiscard]] ReaderState& reader_state() { return state_; }

private:
    [[nodiscard]] bool storing() const { return state_.value != wp_hidden_inline; }

    SourceStream& source_;
    ReaderState& state_;
    SourceLine& line_;
    std::size_t margin_blanks_ = 0; // the blanks begin() put in front
};

// The total length of WordPerfect 4.2 code 0xC0 to 0xFF, code byte
// included; 0 for the codes that run to the next byte equal to the code.
[[nodiscard]] std::uint8_t wordperfect42_code_length(std::uint8_t code);

// The code page 437 byte of WordPerfect 5.0 extended character `number` of
// character set `set`; 0 when the pair has none.
[[nodiscard]] std::uint8_t wordperfect50_character(std::uint8_t number, std::uint8_t set);
// How many pairs the table holds.
[[nodiscard]] std::size_t wordperfect50_character_count();

} // namespace kiv
