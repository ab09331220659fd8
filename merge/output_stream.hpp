// A buffered forward stream into one region of the output file. The merge
// fills three regions at once (index entries, keyword records, text blocks),
// each in one forward sweep, so each gets a stream of its own that writes
// its buffer at its own offset. The first failure's errno is kept for the
// system error report.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

class OutputStream {
public:
    OutputStream(int fd, std::uint64_t start, std::size_t buffer_size = 64 * 1024);

    [[nodiscard]] bool write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool put(std::uint8_t byte) { return write({&byte, 1}); }
    [[nodiscard]] bool flush();

    // Offset in the file of the next byte written.
    [[nodiscard]] std::uint64_t position() const { return start_ + buffer_.size(); }
    // errno of the first failed write, 0 while none failed.
    [[nodiscard]] int error() const { return error_; }

private:
    int fd_;
    std::uint64_t start_; // file offset of buffer_[0]
    std::size_t capacity_;
    std::vector<std::uint8_t> buffer_;
    int error_ = 0;
};

} // namespace kiv
