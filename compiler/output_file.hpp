// The help file being written, and the buffered streams that write it: the
// text stream during the second pass, then the entry and string streams
// while the sorted keywords are written. Each stream writes its buffer at
// its own file position, so the index can be filled in after the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace kiv {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates a temporary beside `path` for reading and writing; a file
    // already at `path` stays as it is until commit.
    [[nodiscard]] bool create(const std::filesystem::path& path);
    // Closes the temporary and, when `remove` is set, deletes it.
    void close(bool remove);
    // Closes the finished temporary and renames it to the path given to
    // create; on failure it is deleted and the old file stays.
    [[nodiscard]] bool commit();
    [[nodiscard]] bool is_open() const { return fd_ >= 0; }
    // The temporary's name while it is open (for the interrupt clean-up).
    [[nodiscard]] const std::filesystem::path& temp_path() const { return temp_path_; }

    [[nodiscard]] bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Sets the length; the bytes added read as zeros.
    [[nodiscard]] bool set_length(std::uint64_t length);

private:
    int fd_ = -1;
    std::filesystem::path path_;
    std::filesystem::path temp_path_;
};

class OutputStream {
public:
    OutputStream(OutputFile& file, std::uint64_t position, std::size_t buffer_size);

    // False once a flush has failed; later writes are dropped.
    bool put(std::span<const std::uint8_t> bytes);
    bool put_byte(std::uint8_t b) { return put(std::span(&b, 1)); }
    bool put32(std::uint32_t v);
    [[nodiscard]] bool flush();
    // The file offset of the next byte put.
    [[nodiscard]] std::uint64_t offset() const { return position_ + buffer_.size(); }
    [[nodiscard]] bool failed() const { return failed_; }

private:
    OutputFile& file_;
    std::uint64_t position_;
    std::size_t capacity_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

} // namespace kiv
