// Text line processing: trailing blanks go, attributes left open by earlier
// lines are switched on again at the start, toggles are kept properly nested
// and the result is cut to 255 characters, so every stored line can be shown
// by itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kiv {

class SourceLine;

// The attributes switched on, innermost last; each toggle at most once.
class ToggleStack {
public:
    static constexpr std::size_t depth = 5;

    void clear() { size_ = 0; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::uint8_t operator[](std::size_t i) const { return items_[i]; }
    // Position of `toggle` from the bottom, or depth when it is not on.
    [[nodiscard]] std::size_t find(std::uint8_t toggle) const {
        for (std::size_t i = 0; i < size_; ++i)
            if (items_[i] == toggle) return i;
        return depth;
    }
    void push(std::uint8_t toggle) {
        if (size_ < depth) items_[size_++] = toggle;
    }
    void remove_at(std::size_t i) {
        for (std::size_t j = i + 1; j < size_; ++j) items_[j - 1] = items_[j];
        --size_;
    }
    [[nodiscard]] bool operator==(const ToggleStack& other) const {
        if (size_ != other.size_) return false;
        for (std::size_t i = 0; i < size_; ++i)
            if (items_[i] != other.items_[i]) return false;
        return true;
    }

private:
    std::array<std::uint8_t, depth> items_{};
    std::size_t size_ = 0;
};

struct ProcessedLine {
    static constexpr std::size_t max_chars = 255;

    // Room for 255 characters and what one more step of processing may add.
    std::array<std::uint8_t, 288> bytes{};
    std::size_t length = 0;
    bool nesting_error = false; // a toggle closed while others opened after it were on
    bool truncated = false;     // cut to 255 characters

    [[nodiscard]] std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), length}; }
};

// Processes one delivered text line against the open toggles (updated).
void process_text_line(std::string_view delivered, ToggleStack& open, ProcessedLine& out);
// The same for a line as the reader left it: its buffer's slack lets the
// plain runs go across sixteen bytes at a time.
void process_text_line(const SourceLine& delivered, ToggleStack& open, ProcessedLine& out);

// The common case without copying: when no attribute is open and the line
// holds no toggle or ESC and fits, its processed form is the line itself
// without trailing blanks. Empty when the full processing is needed.
[[nodiscard]] std::optional<std::string_view> plain_text_line(std::string_view delivered, const ToggleStack& open);
// The same for a line as the reader left it, without scanning it: it has
// the shortcut only when the reader stored no toggle or ESC in it.
[[nodiscard]] std::optional<std::string_view> plain_text_line(const SourceLine& delivered, const ToggleStack& open);

} // namespace kiv
