// The check of the WordPerfect 5.0 prefix: 0xFF "WPC", the text offset,
// product 1, file type 0x0A (a document), two version bytes that any
// version may have, and an encryption word that must be 0.
#include "compiler/wordperfect.hpp"

#include "format/little_endian.hpp"

#include <array>

namespace kiv {

bool check_wordperfect_prefix(SourceStream& source, std::int64_t& text_offset) {
    std::array<std::uint8_t, wordperfect_prefix_size> prefix{};
    source.seek_source(0);
    for (std::uint8_t& b : prefix) {
        const int c = source.source_getc();
        if (c < 0) {
            source.seek_source(0);
            return false;
        }
        b = static_cast<std::uint8_t>(c);
    }
    source.seek_source(0);
    if (prefix[0] != 0xFF || prefix[1] != 'W' || prefix[2] != 'P' || prefix[3] != 'C') return false;
    if (prefix[8] != 1 || prefix[9] != 0x0A) return false;
    if (prefix[12] != 0 || prefix[13] != 0) return false;
    const std::int64_t offset = le::get32(prefix.data() + 4);
    // An offset past the end is not refused here: the first pass then
    // finds no text, and so no keywords, which is what gets reported.
    text_offset = offset;
    return true;
}

} // namespace kiv
