// Whole positioned reads and writes.
#include "format/file_io.hpp"

#include <unistd.h>
#include <cerrno>

namespace kiv {

// Moves a whole span in a loop, with `done` advancing buffer and file offset together; the
// descriptor's own position is neither used nor moved.
bool read_fully(int fd, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // pread leaves errno alone at end of file, so a stale value would look like a read
            // error.
            if (n == 0) errno = 0;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_fully(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            // Bytes written before the failure stay in the file.
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace kiv
