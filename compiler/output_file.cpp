// Positioned writes to the help file. A short write is a failure: the
// caller reports it as fatal and the file is deleted.
#include "compiler/output_file.hpp"

#include "format/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kiv {

// Holds the help file open and writes to it at explicit offsets. An OutputStream adds a buffer and
// a position of its own, so several streams can fill different areas of one OutputFile. Destroying
// the file object closes the file but keeps it on disk; only close(true) deletes it.
OutputFile::~OutputFile() { close(false); }

bool OutputFile::create(const std::filesystem::path& path) {
    close(false);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    // Stored only after a successful open, so close(true) after a failed create deletes nothing.
    path_ = path;
    return true;
}

void OutputFile::close(bool remove) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (remove && !path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

bool OutputFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return write_fully(fd_, offset, bytes);
}

bool OutputFile::set_length(std::uint64_t length) {
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

OutputStream::OutputStream(OutputFile& file, std::uint64_t position, std::size_t buffer_size)
    : file_(file), position_(position), capacity_(buffer_size) {
    buffer_.reserve(capacity_);
}

bool OutputStream::put(std::span<const std::uint8_t> bytes) {
    if (failed_) return false;
    // With a capacity of 100 and 60 bytes pending, a put of 50 first writes the 60, then buffers
    // the 50.
    if (buffer_.size() + bytes.size() > capacity_ && !flush()) return false;
    // The flush above has emptied the buffer by now, so position_ is where these bytes belong.
    if (bytes.size() > capacity_) {
        // More than the buffer holds: straight to the file.
        if (!file_.write_at(position_, bytes)) {
            failed_ = true;
            return false;
        }
        position_ += bytes.size();
        return true;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
}

bool OutputStream::put32(std::uint32_t v) {
    // Lowest byte first, whatever the host's order: 0x01020304 becomes 04 03 02 01.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return put(bytes);
}

bool OutputStream::flush() {
    if (failed_) return false;
    if (buffer_.empty()) return true;
    if (!file_.write_at(position_, buffer_)) {
        // The failure sticks: later puts and flushes return false without touching the file.
        failed_ = true;
        return false;
    }
    position_ += buffer_.size();
    buffer_.clear();
    return true;
}

} // namespace kiv
