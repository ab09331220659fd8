// The line buffer that every source reader fills, with the storing rule they
// all follow: attribute toggles made from the format's own codes go in as
// they are, a plain byte that looks like a toggle or ESC is escaped, and the
// line never grows beyond 300 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "compiler/byte_scan.hpp"

namespace kiv {

inline constexpr std::uint8_t toggle_bold = 0x02;
inline constexpr std::uint8_t toggle_underline = 0x13;
inline constexpr std::uint8_t toggle_italic = 0x19;
inline constexpr std::uint8_t toggle_border = 0x18;
inline constexpr std::uint8_t toggle_caption = 0x17;
inline constexpr std::uint8_t escape_byte = 0x1B;

[[nodiscard]] constexpr bool is_toggle(std::uint8_t c) {
    return c == toggle_bold || c == toggle_underline || c == toggle_italic || c == toggle_border || c == toggle_caption;
}
[[nodiscard]] constexpr bool is_toggle_or_escape(std::uint8_t c) {
    return is_toggle(c) || c == escape_byte;
}

class SourceLine {
public:
    static constexpr std::size_t capacity = 300; // bytes before the NUL

    void clear() {
        length_ = 0;
        column_ = 0;
        special_ = false;
    }
    // A toggle that the reader made from an attribute code of its format.
    void store_toggle(std::uint8_t toggle) {
        special_ = true;
        if (length_ < capacity) bytes_[length_++] = toggle;
    }
    // A character. Toggle bytes and ESC get an ESC in front so that they
    // stand as plain characters; a pair that does not fit whole is dropped.
    // NUL never enters a line: it would end it early for every later reader.
    void store_char(std::uint8_t c) {
        if (c == 0) return;
        if (is_toggle_or_escape(c)) {
            special_ = true;
            if (length_ + 2 > capacity) return;
            bytes_[length_++] = escape_byte;
        } else if (length_ >= capacity) {
            return;
        }
        bytes_[length_++] = c;
        ++column_;
    }
    // A run of characters that are neither NUL, toggle bytes nor ESC, so
    // none needs an ESC; what does not fit is dropped.
    void store_plain(const std::uint8_t* text, std::size_t count) {
        const std::size_t room = capacity - length_;
        if (count > room) count = room;
        copy_run(bytes_.data() + length_, text, count);
        length_ += count;
        column_ += count;
    }
    // Removes the last `columns` characters (a toggle does not count, an
    // ESC pair counts as one), for formats that can back up over text.
    void back_up(std::size_t columns);
    // Removes the first `count` bytes (WordStar's ".." prefix).
    void drop_front(std::size_t count);
    // Stores the terminating NUL.
    void finish() { bytes_[length_] = 0; }

    // For a reader that copies whole runs of sixteen bytes: the buffer,
    // with `slack` bytes of room past the capacity that such a copy may
    // write over, then the line it wrote by its own rules.
    static constexpr std::size_t slack = 16;
    [[nodiscard]] std::uint8_t* raw() { return bytes_.data(); }
    void set_raw(std::size_t length, std::size_t column, bool special) {
        length_ = length;
        column_ = column;
        special_ = special;
        bytes_[length_] = 0;
    }

    [[nodiscard]] std::size_t length() const { return length_; }
    [[nodiscard]] std::size_t column() const { return column_; }
    [[nodiscard]] bool full() const { return length_ >= capacity; }
    [[nodiscard]] bool empty() const { return length_ == 0; }
    // False when no toggle or ESC byte was stored since clear(), so the
    // line processing need not look for one.
    [[nodiscard]] bool may_hold_toggles() const { return special_; }
    [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
    [[nodiscard]] std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), length_}; }

private:
    std::array<std::uint8_t, capacity + 1 + slack> bytes_{};
    std::size_t length_ = 0;
    std::size_t column_ = 0;
    bool special_ = false;
};

} // namespace kiv
