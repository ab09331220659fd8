// Descriptions of the help-file reading errors, worded for a user who
// sees them after the file's name.
#include "format/format_error.hpp"

namespace kiv {

// Maps an error value to a fixed phrase that can follow a file name, as in "x is truncated" for a
// name ending in "file". The strings are literals, so the caller never frees them and may keep the
// pointer.
const char* describe(FormatError error) {
    switch (error) {
    case FormatError::none: return "no error";
    case FormatError::open_failed: return "cannot be opened";
    case FormatError::read_failed: return "read error";
    case FormatError::past_end: return "file is truncated";
    case FormatError::short_header: return "header is truncated";
    case FormatError::bad_magic: return "not a help file";
    case FormatError::bad_variant: return "help file variant not accepted";
    case FormatError::bad_count: return "keyword count does not fit the file";
    case FormatError::no_entry: return "no such keyword entry";
    case FormatError::bad_keyword: return "damaged keyword record";
    case FormatError::bad_title: return "damaged title area";
    case FormatError::bad_directory: return "damaged line directory";
    case FormatError::bad_line: return "damaged text line";
    case FormatError::too_many_lines: return "too many lines in an entry";
    case FormatError::bad_special_line: return "damaged graphics or notes line";
    }
    // The switch has no default, which lets a compiler warn when a new enumerator lacks a phrase.
    // This line answers for a value cast from a number that matches no enumerator.
    return "unknown error";
}

} // namespace kiv
