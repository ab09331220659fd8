// The choice of reader by source format.
#include "compiler/reader.hpp"

namespace kiv {

// Turns the format setting into a bare function pointer and keeps no state, so asking again for a
// format gives the same reader.
ReadSourceLine reader_for(SourceFormat format) {
    switch (format) {
    case SourceFormat::ascii: return read_ascii_line;
    case SourceFormat::wordstar4: return read_wordstar4_line;
    case SourceFormat::wordstar5: return read_wordstar5_line;
    case SourceFormat::wordperfect4: return read_wordperfect42_line;
    case SourceFormat::wordperfect5: return read_wordperfect50_line;
    }
    // Reached only by a value outside the five enumerators; calling through this null pointer
    // would be undefined.
    return nullptr;
}

} // namespace kiv
