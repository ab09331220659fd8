// Positioned writes to the help file, into a temporary beside it that only
// a finished run renames over the old file. A short write is a failure: the
// caller reports it as fatal and the temporary is deleted.
#include "compiler/output_file.hpp"

#include "format/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kiv {

OutputFile::~OutputFile() {
    close(true);
}

bool OutputFile::create(const std::filesystem::path& path) {
    close(true);
    std::string temp = (path.parent_path() / ("." + path.filename().string() + "-XXXXXX")).string();
    fd_ = ::mkstemp(temp.data());
    if (fd_ < 0) return false;
    // The finished file gets the old one's mode, or what a new file gets.
    struct stat st {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) {
        close(true);
        return false;
    }
    (void)::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    temp_path_ = temp;
    path_ = path;
    return true;
}

void OutputFile::close(bool remove) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (remove && !temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    path_.clear();
}

bool OutputFile::commit() {
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed || ::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        close(true);
        return false;
    }
    temp_path_.clear();
    path_.clear();
    return true;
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
