// The editing operations of the line buffer that the storing rule does not
// cover: backing up over stored characters and dropping a prefix.
#include "compiler/source_line.hpp"

#include <cstring>

namespace kiv {

void SourceLine::back_up(std::size_t columns) {
    while (columns > 0 && length_ > 0) {
        // Work out whether the last byte is the second half of an ESC pair
        // by scanning from the start: an ESC always takes the next byte.
        std::size_t i = 0;
        std::size_t last_start = 0;
        bool last_is_toggle = false;
        while (i < length_) {
            last_start = i;
            if (bytes_[i] == escape_byte && i + 1 < length_) {
                last_is_toggle = false;
                i += 2;
            } else {
                last_is_toggle = is_toggle(bytes_[i]);
                i += 1;
            }
        }
        length_ = last_start;
        if (!last_is_toggle) {
            --columns;
            if (column_ > 0) --column_;
        }
    }
}

void SourceLine::drop_front(std::size_t count) {
    if (count >= length_) {
        length_ = 0;
        return;
    }
    std::memmove(bytes_.data(), bytes_.data() + count, length_ - count);
    length_ -= count;
}

} // namespace kiv
