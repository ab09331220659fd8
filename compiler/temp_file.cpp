// The temporary record file on disk.
#include "compiler/temp_file.hpp"

#include "format/file_io.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv {

namespace {

// Does two jobs: append flushes once this many bytes are pending, and install_text_pointers sizes
// its chunks by it.
constexpr std::size_t append_buffer_bytes = 64 * 1024;

} // namespace

TempFile::~TempFile() {
    close();
}

bool TempFile::create(const std::filesystem::path& directory, std::size_t record_size) {
    close();
    record_size_ = record_size;
    // mkstemp replaces the six X's in place, so it needs a writable, NUL-terminated copy. name_
    // holds the bare pattern until that succeeds.
    std::string pattern = (directory / "KIVCXXXXXX").string();
    name_ = pattern;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) return false;
    name_ = buffer.data();
    ::unlink(buffer.data());
    fd_ = fd;
    count_ = 0;
    buffer_first_ = 0;
    pending_.clear();
    // append flushes only after the record that reaches the limit is in, so one extra record of
    // room avoids a reallocation.
    pending_.reserve(append_buffer_bytes + record_size);
    return true;
}

void TempFile::close() {
    if (map_ != nullptr) ::munmap(const_cast<std::uint8_t*>(map_), map_size_);
    map_ = nullptr;
    map_size_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
    pending_.shrink_to_fit();
}

bool TempFile::flush() {
    if (pending_.empty()) return true;
    const bool ok = write_fully(fd_, static_cast<std::uint64_t>(buffer_first_) * record_size_, pending_);
    pending_.clear();
    // Keeps the rule that pending_ starts at record buffer_first_; with nothing pending, that is
    // the next record to be appended.
    buffer_first_ = count_;
    return ok;
}

bool TempFile::append(const KeywordRecord& record) {
    if (fd_ < 0) return false;
    const std::size_t at = pending_.size();
    pending_.resize(at + record_size_);
    record.encode(std::span(pending_.data() + at, record_size_));
    ++count_;
    if (pending_.size() >= append_buffer_bytes) return flush();
    return true;
}

bool TempFile::read(std::size_t k, KeywordRecord& record) {
    if (k >= count_) return false;
    // Records from buffer_first_ on are not in the file yet. With 50-byte records the first flush
    // comes after 1311 of them (65550 bytes), so record 1313 then lies at byte 100 of pending_.
    if (map_ == nullptr && k >= buffer_first_) {
        record = KeywordRecord::decode(std::span(pending_.data() + (k - buffer_first_) * record_size_, record_size_));
        return true;
    }
    std::vector<std::uint8_t> scratch(record_size_);
    const auto bytes = record_bytes(k, scratch);
    if (bytes.empty()) return false;
    record = KeywordRecord::decode(bytes);
    return true;
}

bool TempFile::rewrite(std::size_t k, const KeywordRecord& record) {
    if (k >= count_) return false;
    if (map_ == nullptr && k >= buffer_first_) {
        record.encode(std::span(pending_.data() + (k - buffer_first_) * record_size_, record_size_));
        return true;
    }
    std::vector<std::uint8_t> bytes(record_size_);
    record.encode(bytes);
    // The mapping is MAP_SHARED, so a record written here after finish_appending also shows
    // through map_.
    return write_fully(fd_, static_cast<std::uint64_t>(k) * record_size_, bytes);
}

bool TempFile::finish_appending() {
    if (!flush()) return false;
    map_size_ = count_ * record_size_;
    // mmap refuses a length of zero, so a file without records succeeds unmapped.
    if (map_size_ == 0) return true;
    void* map = ::mmap(nullptr, map_size_, PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
        map_size_ = 0; // read record by record instead
        return true;
    }
    map_ = static_cast<const std::uint8_t*>(map);
    return true;
}

std::span<const std::uint8_t> TempFile::record_bytes(std::size_t k, std::span<std::uint8_t> scratch) {
    if (k >= count_) return {};
    // This view points into the mapping and ends with close(); the fallback below returns a view
    // of the caller's scratch, which the next call with the same scratch overwrites.
    if (map_ != nullptr) return {map_ + k * record_size_, record_size_};
    if (scratch.size() < record_size_) return {};
    if (!read_fully(fd_, static_cast<std::uint64_t>(k) * record_size_, scratch.first(record_size_))) return {};
    return scratch.first(record_size_);
}

// Looks only at the mapping or the file, never at pending_, so the records must have been flushed
// first.
bool TempFile::install_text_pointers(std::span<const std::uint32_t> pointers) {
    // Whole runs of records are read, patched and written back, rather than
    // 4 bytes at a time.
    const std::size_t per_chunk = std::max<std::size_t>(1, append_buffer_bytes / record_size_);
    std::vector<std::uint8_t> chunk(per_chunk * record_size_);
    for (std::size_t first = 0; first < count_; first += per_chunk) {
        const std::size_t n = std::min(per_chunk, count_ - first);
        const std::uint64_t offset = static_cast<std::uint64_t>(first) * record_size_;
        // The mapping is read-only, so records are patched in a copy and go back through the
        // descriptor.
        if (map_ != nullptr) std::memcpy(chunk.data(), map_ + offset, n * record_size_);
        else if (!read_fully(fd_, offset, std::span(chunk).first(n * record_size_))) return false;
        for (std::size_t i = 0; i < n; ++i) {
            // Records beyond the end of `pointers` get 0.
            const std::uint32_t p = first + i < pointers.size() ? pointers[first + i] : 0;
            std::uint8_t* r = chunk.data() + i * record_size_;
            // Low byte first, whatever the host's byte order: 0x00012345 is stored as 45 23 01 00.
            for (int b = 0; b < 4; ++b) r[b] = static_cast<std::uint8_t>(p >> (8 * b));
        }
        if (!write_fully(fd_, offset, std::span(chunk).first(n * record_size_))) return false;
    }
    return true;
}

} // namespace kiv
