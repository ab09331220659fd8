// The file: a magic line, the setting, then records to the end, every
// length and count checked against what is left before it is used. New
// records are appended; the file is written anew when half of it is dead.
// Numbers are little-endian. Reading keeps only where each text lies.
#include "tools/man_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "tools/cache_codec.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

// load compares this line whole, so a change to the record layout needs a different text here;
// otherwise older files would be read with the wrong layout.
constexpr std::string_view magic = "KIVMAN cache 3\n";
// These tell text_of where a text lies: in the result itself, in the loaded file or in the spool.
// They are not written to the cache; load marks what it reads as in_loaded.
constexpr std::uint8_t in_memory = 0, in_loaded = 1, in_spool = 2;

// Short reads are continued, and reaching the end of the file before `size` bytes counts as
// failure. pread does not move the descriptor's offset, so reading a text back from the spool does
// not disturb where write_spool writes next.
bool pread_all(int fd, char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Writes at the descriptor's current offset and continues after short writes. On false, part of
// the bytes may already be in the file.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads a file front to back through a buffer; `skip` passes over bytes
// without reading them.
class FileReader {
public:
    FileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    bool u64(std::uint64_t& v) { return number(v); }
    bool u32(std::uint32_t& v) { return number(v); }
    bool u8(std::uint8_t& v) {
        char c = 0;
        if (!bytes(&c, 1)) return false;
        v = static_cast<std::uint8_t>(c);
        return true;
    }
    bool string(std::string& s) {
        std::uint32_t n = 0;
        // The length is compared with what is left before the string grows, so a damaged length
        // cannot cause a huge allocation. The subtraction cannot wrap, as position() never passes
        // size_.
        if (!u32(n) || size_ - position() < n) return false;
        s.resize(n);
        return bytes(s.data(), n);
    }
    // A length, then that many bytes passed over; `at` is where they begin.
    bool skip_string(std::uint64_t& at, std::uint32_t& n) {
        if (!u32(n) || size_ - position() < n) return false;
        at = position();
        const std::uint64_t in_buffer = buffer_.size() - used_;
        if (n <= in_buffer) {
            used_ += n;
        } else {
            // What the buffer does not cover is skipped by moving the file position. With 100
            // unread bytes and n = 250, file_at_ advances by 150 and the emptied buffer makes the
            // next read refill from there.
            file_at_ += n - in_buffer;
            buffer_.clear();
            used_ = 0;
        }
        return true;
    }
    // file_at_ is already past the buffered bytes, so those not yet handed out are subtracted.
    [[nodiscard]] std::uint64_t position() const { return file_at_ - (buffer_.size() - used_); }
    [[nodiscard]] bool at_end() const { return position() == size_; }

private:
    template <typename T>
    bool number(T& v) {
        unsigned char b[sizeof(T)];
        if (!bytes(reinterpret_cast<char*>(b), sizeof(T))) return false;
        v = 0;
        // The highest byte is taken first, whatever the machine's byte order: the bytes 01 02 00
        // 00 give 0x0201, or 513.
        for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | b[i]);
        return true;
    }
    // Refills at most 64 KiB at a time, never past the size given at construction, and copies
    // across refills when a value straddles two of them. On false, `out` may be partly filled.
    bool bytes(char* out, std::size_t n) {
        while (n > 0) {
            if (used_ == buffer_.size()) {
                const std::uint64_t left = size_ - file_at_;
                if (left == 0) return false;
                buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 16)));
                if (!pread_all(fd_, buffer_.data(), buffer_.size(), file_at_)) return false;
                file_at_ += buffer_.size();
                used_ = 0;
            }
            const std::size_t k = std::min(n, buffer_.size() - used_);
            std::copy_n(buffer_.data() + used_, k, out);
            used_ += k;
            out += k;
            n -= k;
        }
        return true;
    }
    int fd_;
    std::uint64_t size_;
    std::uint64_t file_at_ = 0; // of the buffer's end
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// A record without its text: the text follows the header, then the count.
void encode_head(std::string& out, const std::string& path, std::uint64_t size, std::int64_t mtime_ns,
                 const PageResult& result, std::uint32_t text_size) {
    // load reads these fields in this same order, so the two must change together. The time passes
    // through an unsigned number and back, which keeps times before 1970 intact.
    put_string(out, path);
    put_u64(out, size);
    put_u64(out, static_cast<std::uint64_t>(mtime_ns));
    out += static_cast<char>(result.kind);
    out += static_cast<char>(result.formatter);
    put_string(out, result.detail);
    put_u32(out, static_cast<std::uint32_t>(result.names.size()));
    for (const std::string& name : result.names) put_string(out, name);
    put_u32(out, text_size);
}

} // namespace

ManCache::~ManCache() {
    // Until here the descriptors must stay open, since stored results hold only offsets into these
    // files. Closing the spool also frees its disk space, as it has no name.
    if (loaded_fd_ >= 0) ::close(loaded_fd_);
    if (spool_fd_ >= 0) ::close(spool_fd_);
}

fs::path ManCache::default_path() {
    return tool_cache_path("man.cache");
}

bool ManCache::load(const fs::path& file) {
    records_.clear();
    // This stays false on each early return below, which makes save write the file anew instead of
    // appending after damage.
    appendable_ = false;
    file_bytes_ = 0;
    if (loaded_fd_ >= 0) ::close(loaded_fd_);
    // The descriptor stays open after loading for text_of. It keeps referring to this same file
    // even after save renames a new one over the path, so the offsets remain valid.
    loaded_fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (loaded_fd_ < 0) return false;
    struct stat st {};
    if (::fstat(loaded_fd_, &st) != 0 || st.st_size <= 0) return false;
    const auto length = static_cast<std::uint64_t>(st.st_size);
    FileReader r(loaded_fd_, length);
    std::string head(magic.size(), '\0');
    for (char& c : head) {
        std::uint8_t b = 0;
        if (!r.u8(b)) return false;
        c = static_cast<char>(b);
    }
    std::string setting;
    // The setting is compared before any record is read, so texts rendered in another way never
    // enter the map.
    if (head != magic || !r.string(setting) || setting != setting_) return false;
    // Records until the end; a later one for a path replaces an earlier.
    // A damaged record ends the reading: those before it are sound.
    while (!r.at_end()) {
        const std::uint64_t start = r.position();
        std::string path;
        Record rec;
        std::uint64_t mtime = 0;
        std::uint8_t kind = 0, formatter = 0;
        std::uint32_t names = 0;
        // kind and formatter are range-checked before they are cast to their enums. A failure here
        // loses only this record, because nothing enters the map until it has been read to its
        // end.
        if (!r.string(path) || !r.u64(rec.size) || !r.u64(mtime) || !r.u8(kind) || !r.u8(formatter) ||
            !r.string(rec.result.detail) || !r.u32(names) || kind > 2 || formatter > 2)
            return false;
        rec.mtime_ns = static_cast<std::int64_t>(mtime);
        rec.result.kind = static_cast<PageResult::Kind>(kind);
        rec.result.formatter = static_cast<Formatter>(formatter);
        // The list grows by one name at a time, so a damaged count runs into a failed read instead
        // of reserving memory for it.
        for (std::uint32_t k = 0; k < names; ++k) {
            std::string name;
            if (!r.string(name)) return false;
            rec.result.names.push_back(std::move(name));
        }
        if (!r.skip_string(rec.result.stored_at, rec.result.stored_size) || !r.u32(rec.result.line_count)) return false;
        rec.result.stored_in = in_loaded;
        // This covers the whole record, header and line count included, because save compares the
        // sum of these with the file's size to tell how much of it is dead.
        rec.stored_bytes = r.position() - start;
        records_[std::move(path)] = std::move(rec);
    }
    appendable_ = true;
    file_bytes_ = length;
    return true;
}

void ManCache::spool_beside(const fs::path& file) {
    if (spool_fd_ >= 0) return;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // The spool takes the cache file's directory, and O_TMPFILE gives it no name, so nothing
    // remains after a crash. If both ways of opening fail, spool_fd_ stays -1 and put keeps texts
    // in memory.
    spool_fd_ = ::open(file.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spool_fd_ >= 0) return;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = file.string() + ".spool-XXXXXX";
    spool_fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (spool_fd_ >= 0) ::unlink(name.c_str());
}

bool ManCache::write_spool(std::string_view bytes) {
    if (!write_all(spool_fd_, bytes)) return false;
    spool_bytes_ += bytes.size();
    return true;
}

bool ManCache::text_of(const PageResult& result, std::string& text) const {
    if (result.stored_in == in_memory) {
        text.assign(result.text);
        return true;
    }
    const int fd = result.stored_in == in_loaded ? loaded_fd_ : spool_fd_;
    // The string is sized before the read, so its contents mean nothing when the result is false.
    text.resize(result.stored_size);
    return fd >= 0 && pread_all(fd, text.data(), text.size(), result.stored_at);
}

bool ManCache::save(const fs::path& file, const fs::path& temp) {
    std::uint64_t live = 0, fresh = 0;
    for (const auto& [path, rec] : records_) {
        if (rec.fresh) fresh += rec.stored_bytes;
        else live += rec.stored_bytes;
    }
    live += fresh;
    std::error_code ec;
    std::string chunk;
    // New records go on the end of a sound file while what they and
    // vanished pages leave dead stays under half of it; they lie in the
    // spool already as they go into the file.
    const bool spooled = spool_fd_ >= 0 && fresh == spool_bytes_;
    // The spool total differs from `fresh` once a spooled record has been replaced or dropped, and
    // then the file is rewritten. Otherwise, with 1000 bytes in the file, 200 new and 700 live in
    // all, 1200 <= 1400 appends; with 500 live, 1200 > 1000 rewrites.
    if (spooled && appendable_ && file_bytes_ + fresh <= 2 * live) {
        // Without O_CREAT, a file that has vanished since loading fails to open and is written in
        // full below, instead of coming back without its magic line.
        const int out = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        bool ok = out >= 0;
        for (std::uint64_t at = 0; ok && at < spool_bytes_; at += chunk.size()) {
            chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(spool_bytes_ - at, 1u << 20)));
            ok = pread_all(spool_fd_, chunk.data(), chunk.size(), at) && write_all(out, chunk);
        }
        // Some file systems report a failed write only at close, so its result counts. After a
        // failed append the full rewrite below is tried.
        if (out >= 0 && ::close(out) != 0) ok = false;
        if (ok) return true;
    }
    fs::create_directories(file.parent_path(), ec);
    // The new file is built under the temporary name while the old texts are still being read
    // through loaded_fd_; truncating the cache file itself would destroy them.
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return false;
    std::string buffer(magic);
    put_string(buffer, setting_);
    std::string text;
    bool ok = true;
    for (const auto& [path, rec] : records_) {
        // One text that cannot be read gives up the whole rewrite, and the temporary file is
        // removed.
        ok = text_of(rec.result, text);
        if (!ok) break;
        encode_head(buffer, path, rec.size, rec.mtime_ns, rec.result, static_cast<std::uint32_t>(text.size()));
        buffer += text;
        put_u32(buffer, rec.result.line_count);
        // Flushing at 1 MiB keeps the texts of all pages from gathering in memory; what remains is
        // written after the loop.
        if (buffer.size() >= (1u << 20)) {
            ok = write_all(out, buffer);
            buffer.clear();
            if (!ok) break;
        }
    }
    ok = ok && write_all(out, buffer);
    if (::close(out) != 0) ok = false;
    if (!ok) {
        fs::remove(temp, ec);
        return false;
    }
    // The rename comes only after every write and the close have succeeded, so the path holds
    // either the old file or the complete new one.
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

const PageResult* ManCache::find(const ManPage& page) const {
    const auto it = records_.find(page.path);
    // Any difference in size or time is a miss, an older time as well as a newer one. The outdated
    // record stays in the map until put replaces it or retain drops it.
    if (it == records_.end() || it->second.size != page.size || it->second.mtime_ns != page.mtime_ns) return nullptr;
    return &it->second.result;
}

const PageResult* ManCache::put(const ManPage& page, PageResult result) {
    const std::string path = page.path;
    std::uint64_t bytes = 0;
    if (spool_fd_ >= 0) {
        std::string record;
        encode_head(record, path, page.size, page.mtime_ns, result, static_cast<std::uint32_t>(result.text.size()));
        // Taken while the record holds only its head: with 500 bytes in the spool and a head of
        // 60, the text begins at 560.
        const std::uint64_t text_at = spool_bytes_ + record.size();
        record += result.text;
        put_u32(record, result.line_count);
        // If the spool write fails, the result keeps its text in memory and its stored size in the
        // record is 0.
        if (write_spool(record)) {
            result.stored_in = in_spool;
            result.stored_at = text_at;
            // The size must be taken before the next line empties the text.
            result.stored_size = static_cast<std::uint32_t>(result.text.size());
            result.text = {};
            result.storage.reset();
            bytes = record.size();
        }
    }
    Record& r = records_[path];
    // The record is assigned in place, so a pointer from an earlier find for this path now sees
    // the new result.
    r = Record{page.size, page.mtime_ns, std::move(result), bytes, true};
    return &r.result;
}

void ManCache::retain(const std::function<bool(const std::string& path)>& keep) {
    for (auto it = records_.begin(); it != records_.end();) {
        if (keep(it->first)) ++it;
        else it = records_.erase(it);
    }
}

} // namespace kiv
