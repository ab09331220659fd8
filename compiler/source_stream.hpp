// The compiler's view of its source file: a byte stream read in blocks, with
// a small pushback stack and a position that the writer saves per keyword and
// seeks back to in the second pass. Every source reader takes its bytes from
// here, so all of them share one notion of where the next line begins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kiv {

class SourceStream {
public:
    static constexpr std::size_t block_size = 65536; // bytes read per refill
    static constexpr std::size_t pushback_depth = 10;

    SourceStream();
    ~SourceStream();
    SourceStream(const SourceStream&) = delete;
    SourceStream& operator=(const SourceStream&) = delete;

    // Opens the file read-only; false when it cannot be opened.
    [[nodiscard]] bool open(const std::filesystem::path& path);
    // Reads from bytes held in memory instead of a file (tests).
    void open_bytes(std::vector<std::uint8_t> bytes);
    // Opens the file that `other` reads, for a second reader of its own;
    // false for bytes held in memory or when the file cannot be shared.
    [[nodiscard]] bool open_same(const SourceStream& other);
    void close();
    [[nodiscard]] bool is_open() const { return fd_ >= 0 || memory_; }

    // The next byte, 0 to 255, or -1 at the end of input.
    [[nodiscard]] int source_getc() {
        if (pushed_ > 0) return pushback_[--pushed_];
        if (next_ < end_) return *next_++;
        return refill();
    }
    // The bytes already buffered after the read position (none while a
    // byte is pushed back), for readers that copy runs of plain bytes;
    // skip() then passes over the ones they took.
    [[nodiscard]] std::span<const std::uint8_t> buffered() const {
        if (pushed_ > 0) return {};
        return {next_, static_cast<std::size_t>(end_ - next_)};
    }
    void skip(std::size_t count) { next_ += count; }
    // Pushes a byte back; it is the next one source_getc returns. Bytes
    // beyond the stack's depth are lost (no reader pushes back that many).
    void source_ungetc(int c);
    // Moves to a position: empties the pushback stack and clears an end of
    // input set by end_input. A position inside the bytes already buffered
    // is reached without reading the file again.
    void seek_source(std::int64_t position);
    // The file offset of the next byte source_getc will return.
    [[nodiscard]] std::int64_t source_position() const {
        return buffer_offset_ + (next_ - buffer_.data()) - static_cast<std::int64_t>(pushed_);
    }
    [[nodiscard]] std::int64_t bytes_remaining() const { return length_ - source_position(); }
    [[nodiscard]] std::int64_t length() const { return length_; }
    // Ends the input here (a Ctrl-Z): source_getc answers -1 until the
    // next seek_source.
    void end_input();

private:
    int refill();

    int fd_ = -1;
    bool memory_ = false;
    bool ended_ = false;
    std::int64_t length_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::int64_t buffer_offset_ = 0; // file offset of buffer_[0]
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::array<std::uint8_t, pushback_depth> pushback_{};
    std::size_t pushed_ = 0;
};

} // namespace kiv
