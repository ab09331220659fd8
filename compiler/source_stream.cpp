// Block reading, pushback and seeking of the compiler's source. A read error
// is taken as the end of the input: the readers never fail, and the passes
// then see a shorter file.
#include "compiler/source_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kiv {

SourceStream::SourceStream() = default;

SourceStream::~SourceStream() {
    close();
}

bool SourceStream::open(const std::filesystem::path& path) {
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    length_ = st.st_size;
    buffer_.assign(block_size, 0);
    buffer_offset_ = 0;
    next_ = end_ = buffer_.data();
    pushed_ = 0;
    ended_ = false;
#ifdef POSIX_FADV_SEQUENTIAL
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

void SourceStream::open_bytes(std::vector<std::uint8_t> bytes) {
    close();
    memory_ = true;
    buffer_ = std::move(bytes);
    length_ = static_cast<std::int64_t>(buffer_.size());
    buffer_offset_ = 0;
    next_ = buffer_.data();
    end_ = next_ + buffer_.size();
    pushed_ = 0;
    ended_ = false;
}

bool SourceStream::open_same(const SourceStream& other) {
    close();
    if (other.fd_ < 0) return false;
    const int fd = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    fd_ = fd;
    length_ = other.length_;
    buffer_.assign(block_size, 0);
    buffer_offset_ = 0;
    next_ = end_ = buffer_.data();
    pushed_ = 0;
    ended_ = false;
    return true;
}

void SourceStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    memory_ = false;
    buffer_.clear();
    buffer_offset_ = 0;
    next_ = end_ = nullptr;
    pushed_ = 0;
    length_ = 0;
}

void SourceStream::source_ungetc(int c) {
    if (c < 0 || pushed_ >= pushback_depth) return;
    pushback_[pushed_++] = static_cast<std::uint8_t>(c);
}

void SourceStream::end_input() {
    ended_ = true;
    pushed_ = 0;
    // Cut the buffered range at the read pointer so that source_getc takes
    // the slow path, which answers -1 while ended_ is set; the position
    // stays where the input ended.
    end_ = next_;
}

void SourceStream::seek_source(std::int64_t position) {
    pushed_ = 0;
    ended_ = false;
    if (position < 0) position = 0;
    if (position > length_) position = length_;
    if (memory_) end_ = buffer_.data() + buffer_.size(); // undo an end_input
    const std::int64_t buffered = end_ - buffer_.data();
    if (memory_ || (position >= buffer_offset_ && position <= buffer_offset_ + buffered)) {
        next_ = buffer_.data() + (position - buffer_offset_);
        return;
    }
    buffer_offset_ = position;
    next_ = end_ = buffer_.data();
}

int SourceStream::refill() {
    if (ended_ || memory_ || fd_ < 0) return -1;
    const std::int64_t offset = buffer_offset_ + (end_ - buffer_.data());
    ssize_t got;
    do {
        got = ::pread(fd_, buffer_.data(), buffer_.size(), offset);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // Keep the position where it was: an empty buffer at that offset.
        buffer_offset_ = offset;
        next_ = end_ = buffer_.data();
        return -1;
    }
    buffer_offset_ = offset;
    next_ = buffer_.data();
    end_ = next_ + got;
    return *next_++;
}

} // namespace kiv
