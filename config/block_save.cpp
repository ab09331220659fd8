// The temporary-copy save. The copy is made with mkstemp in the file's own
// directory, so the rename stays on one file system and replaces the file
// in one step; a running program keeps the old file it has open.
#include "config/block_save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kiv {
namespace {

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies `count` bytes of `from` (at its current offset) into `to`.
bool copy_bytes(int from, int to, std::uint64_t count) {
    std::vector<std::uint8_t> buffer(65536);
    while (count > 0) {
        const std::size_t want = count < buffer.size() ? static_cast<std::size_t>(count) : buffer.size();
        const ssize_t n = ::read(from, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!write_all(to, buffer.data(), static_cast<std::size_t>(n))) return false;
        count -= static_cast<std::uint64_t>(n);
    }
    return true;
}

constexpr mode_t any_write = S_IWUSR | S_IWGRP | S_IWOTH;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // Closes now and says whether the close (the last chance for an error) went well.
    [[nodiscard]] bool close_checked() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

bool config_file_writable(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & any_write) == 0) return false;
    const FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    return fd.get() >= 0;
}

BlockFileStatus save_config_copy(const ConfigWindow& window) {
    const std::filesystem::path& path = window.path;
    FileDescriptor original(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (original.get() < 0 || ::fstat(original.get(), &st) != 0) return BlockFileStatus::write_error;
    if (!S_ISREG(st.st_mode) || (st.st_mode & any_write) == 0) return BlockFileStatus::write_error;
    if (static_cast<std::uint64_t>(st.st_size) != window.position + config_window_size)
        return BlockFileStatus::write_error;

    std::string temp = (path.parent_path() / ("." + path.filename().string() + "-XXXXXX")).string();
    if (path.parent_path().empty()) temp = "." + path.filename().string() + "-XXXXXX";
    FileDescriptor copy(::mkstemp(temp.data()));
    if (copy.get() < 0) return BlockFileStatus::write_error;

    bool ok = ::fchmod(copy.get(), st.st_mode & 07777) == 0;
    // Root editing someone else's file hands it back to its owner; for anyone
    // else this fails harmlessly, as the owner is already the user.
    if (ok && ::geteuid() == 0) (void)::fchown(copy.get(), st.st_uid, st.st_gid);
    ok = ok && copy_bytes(original.get(), copy.get(), window.position);
    ok = ok && write_all(copy.get(), window.bytes.data(), window.bytes.size());
    ok = ok && ::fsync(copy.get()) == 0;
    ok = copy.close_checked() && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return BlockFileStatus::write_error;
    }
    // The rename itself reaches the disk with the directory.
    const FileDescriptor dir(
        ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)::fsync(dir.get());
    return BlockFileStatus::ok;
}

} // namespace kiv
