// The error values of help-file reading. Every read of a help file checks
// offsets and lengths against the file and answers with one of these
// instead of trusting the bytes.
#pragma once

#include <cstdint>

namespace kiv {

enum class FormatError : std::uint8_t {
    none = 0,
    open_failed,     // the file could not be opened
    read_failed,     // the system reported a read error
    past_end,        // bytes asked for lie (partly) beyond the end of the file
    short_header,    // the signature is sound but the 38 bytes are not all there
    bad_magic,       // bytes 1-3 are not "KIV" (or the file is shorter than 4 bytes)
    bad_variant,     // variant byte not accepted by this reader
    bad_count,       // keyword count negative or larger than the file holds
    no_entry,        // entry index outside 0 .. N-1
    bad_keyword,     // keyword record past the end, of length 0/1, too long or without its NUL
    bad_title,       // title block past the end
    bad_directory,   // line directory past the end or inconsistent with its lines
    bad_line,        // line index outside the block, or line bytes past the end
    too_many_lines,  // more lines than the caller accepts
    bad_special_line // a graphics or notes line whose layout is broken
};

// A short English description, for messages such as "damaged help file".
[[nodiscard]] const char* describe(FormatError error);

} // namespace kiv
