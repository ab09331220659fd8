// The binary pieces of the tools' cache files: little-endian numbers and
// length-prefixed strings, and a reader that checks every length and count
// against what is left before it uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace kiv {

// Writes the low byte first whatever the machine's own byte order: the 32-bit value 0x01020304
// becomes 04 03 02 01.
template <typename T>
inline void put_number(std::string& out, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put_u64(std::string& out, std::uint64_t v) {
    put_number(out, v);
}
inline void put_u32(std::string& out, std::uint32_t v) {
    put_number(out, v);
}
// The length goes first as 32 bits, without a terminator, so the text may hold zero bytes: "ab"
// takes six bytes.
inline void put_string(std::string& out, std::string_view s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

// Reads values in the order they were written. It does not own the data, which must outlive the
// reader. Each read returns false when too little is left; stop there, since a failed view() may
// already have consumed the length.
class CacheReader {
public:
    explicit CacheReader(std::string_view data) : data_(data) {}
    bool u64(std::uint64_t& v) { return number(v); }
    bool u32(std::uint32_t& v) { return number(v); }
    bool u8(std::uint8_t& v) {
        if (pos_ >= data_.size()) return false;
        v = static_cast<std::uint8_t>(data_[pos_++]);
        return true;
    }
    // The result points into the reader's data and is not a copy; use string() for text that must
    // live longer.
    bool view(std::string_view& s) {
        std::uint32_t n = 0;
        // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could on a
        // 32-bit size_t.
        if (!u32(n) || data_.size() - pos_ < n) return false;
        s = data_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool string(std::string& s) {
        std::string_view v;
        if (!view(v)) return false;
        s.assign(v);
        return true;
    }
    [[nodiscard]] bool at_end() const { return pos_ == data_.size(); }
    [[nodiscard]] std::size_t position() const { return pos_; }

private:
    template <typename T>
    bool number(T& v) {
        // On failure both v and the position stay as they were.
        if (data_.size() - pos_ < sizeof(T)) return false;
        v = 0;
        // Starts at the highest byte, which is stored last, and shifts the rest in below it.
        for (std::size_t i = sizeof(T); i-- > 0;)
            v = static_cast<T>((v << 8) | static_cast<unsigned char>(data_[pos_ + i]));
        pos_ += sizeof(T);
        return true;
    }
    std::string_view data_;
    std::size_t pos_ = 0;
};

// $XDG_CACHE_HOME/kiv/NAME, else ~/.cache/kiv/NAME; empty without either.
[[nodiscard]] inline std::filesystem::path tool_cache_path(std::string_view name) {
    // A relative XDG_CACHE_HOME is ignored and HOME is tried instead.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg) / "kiv" / name;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".cache" / "kiv" / name;
    // Callers must check for the empty path before using it.
    return {};
}

} // namespace kiv
