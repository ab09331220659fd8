// Positioned, buffered writes for the merge's output file.
#include "merge/output_stream.hpp"

#include "format/file_io.hpp"

#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace kiv {

OutputStream::OutputStream(int fd, std::uint64_t start, std::size_t buffer_size)
    : fd_(fd), start_(start), capacity_(buffer_size) {
    buffer_.reserve(capacity_);
}

bool OutputStream::write(std::span<const std::uint8_t> bytes) {
    if (error_ != 0) return false;
    while (!bytes.empty()) {
        if (buffer_.size() == capacity_ && !flush()) return false;
        const std::size_t room = std::min(capacity_ - buffer_.size(), bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + long(room));
        bytes = bytes.subspan(room);
    }
    return true;
}

bool OutputStream::flush() {
    if (error_ != 0) return false;
    if (!write_fully(fd_, start_, buffer_)) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    start_ += buffer_.size();
    buffer_.clear();
    return true;
}

} // namespace kiv
