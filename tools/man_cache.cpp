// The file: a magic line, the setting, then records to the end, every
// length and count checked against what is left before it is used. New
// records are appended; the file is written anew when half of it is dead.
// Numbers are little-endian.
#include "tools/man_cache.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

namespace kiv {

namespace fs = std::filesystem;

namespace {

// Keeps the results for manual pages between runs, held in records_ and stored in one file. load
// fills the records from the file, find answers from them, put adds or replaces one, retain drops
// unwanted ones and save writes the outcome back. Loaded page texts are views into a single buffer
// that the records share and keep alive. setting_ must have its value before load, which refuses a
// file stored under another setting.
constexpr std::string_view magic = "KIVMAN cache 3\n";

// Writes the lowest byte first: the 32-bit value 0x01020304 becomes 04 03 02 01.
template <typename T>
void put_number(std::string& out, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_u64(std::string& out, std::uint64_t v) { put_number(out, v); }
void put_u32(std::string& out, std::uint32_t v) { put_number(out, v); }
void put_string(std::string& out, std::string_view s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

// A cursor over bytes it does not own. pos_ never passes the end, so the subtraction in the length
// checks cannot wrap. After a failed read the position may already be past a length field, so the
// reader should be given up, as load does.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool u64(std::uint64_t& v) { return number(v); }
    bool u32(std::uint32_t& v) { return number(v); }
    bool u8(std::uint8_t& v) {
        if (pos_ >= data_.size()) return false;
        v = static_cast<std::uint8_t>(data_[pos_++]);
        return true;
    }
    // Gives a view into the data without copying; it is valid only as long as the underlying
    // buffer.
    bool view(std::string_view& s) {
        std::uint32_t n = 0;
        if (!u32(n) || data_.size() - pos_ < n) return false;
        s = data_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool string(std::string& s) {
        std::string_view v;
        if (!view(v)) return false;
        s.assign(v);
        return true;
    }
    [[nodiscard]] bool at_end() const { return pos_ == data_.size(); }
    [[nodiscard]] std::size_t position() const { return pos_; }

private:
    template <typename T>
    bool number(T& v) {
        if (data_.size() - pos_ < sizeof(T)) return false;
        v = 0;
        // Starts at the last byte, the highest one, and shifts each lower byte in behind it.
        for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | static_cast<unsigned char>(data_[pos_ + i]));
        pos_ += sizeof(T);
        return true;
    }
    std::string_view data_;
    std::size_t pos_ = 0;
};

} // namespace

// A relative XDG_CACHE_HOME is passed over in favour of HOME. With neither usable the path is
// empty.
fs::path ManCache::default_path() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/')
        return fs::path(xdg) / "kiv" / "man.cache";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".cache" / "kiv" / "man.cache";
    return {};
}

namespace {

// The order and widths of the fields must match what load reads; change both together, and the
// magic line with them, or old files will be misread.
void encode_record(std::string& out, const std::string& path, std::uint64_t size, std::int64_t mtime_ns,
                   const PageResult& result) {
    put_string(out, path);
    put_u64(out, size);
    put_u64(out, static_cast<std::uint64_t>(mtime_ns));
    out += static_cast<char>(result.kind);
    out += static_cast<char>(result.formatter);
    put_string(out, result.detail);
    put_u32(out, static_cast<std::uint32_t>(result.names.size()));
    for (const std::string& name : result.names) put_string(out, name);
    put_string(out, result.text);
    put_u32(out, result.line_count);
}

} // namespace

// A false result does not always mean an empty cache: after a damaged record the earlier ones
// remain usable. appendable_ then stays false, so save rewrites the file instead of appending
// behind bad bytes.
bool ManCache::load(const fs::path& file) {
    records_.clear();
    appendable_ = false;
    file_bytes_ = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length <= 0) return false;
    auto buffer = std::make_shared<std::string>(static_cast<std::size_t>(length), '\0');
    in.seekg(0);
    if (!in.read(buffer->data(), length)) return false;
    const std::string& data = *buffer;
    // Also fails for data shorter than the magic, so the substr below starts within range.
    if (data.compare(0, magic.size(), magic) != 0) return false;
    Reader r(std::string_view(data).substr(magic.size()));
    std::string setting;
    if (!r.string(setting) || setting != setting_) return false;
    // Records until the end; a later one for a path replaces an earlier.
    // A damaged record ends the reading: those before it are sound.
    while (!r.at_end()) {
        const std::size_t start = r.position();
        std::string path;
        Record rec;
        std::uint64_t mtime = 0;
        std::uint8_t kind = 0, formatter = 0;
        std::uint32_t names = 0;
        if (!r.string(path) || !r.u64(rec.size) || !r.u64(mtime) || !r.u8(kind) || !r.u8(formatter) ||
            !r.string(rec.result.detail) || !r.u32(names) || kind > 2 || formatter > 2)
            return false;
        rec.mtime_ns = static_cast<std::int64_t>(mtime);
        rec.result.kind = static_cast<PageResult::Kind>(kind);
        rec.result.formatter = static_cast<Formatter>(formatter);
        // No space is reserved from the count, so a wildly large one fails at the first missing
        // string instead of claiming memory.
        for (std::uint32_t k = 0; k < names; ++k) {
            std::string name;
            if (!r.string(name)) return false;
            rec.result.names.push_back(std::move(name));
        }
        if (!r.view(rec.result.text) || !r.u32(rec.result.line_count)) return false;
        rec.result.storage = buffer;
        // The record's size in the file, which save adds up to learn how much is still live.
        rec.stored_bytes = r.position() - start;
        records_[std::move(path)] = std::move(rec);
    }
    appendable_ = true;
    file_bytes_ = static_cast<std::uint64_t>(length);
    return true;
}

// Appends or rewrites by weighing live bytes against the file. With 1000 bytes on disk and 100
// fresh, 700 live loaded bytes give 1100 <= 1600 and an append; 400 give 1100 > 1000 and a
// rewrite.
bool ManCache::save(const fs::path& file, const fs::path& temp) {
    std::string fresh;
    std::uint64_t live = 0;
    for (const auto& [path, rec] : records_) {
        if (rec.fresh) encode_record(fresh, path, rec.size, rec.mtime_ns, rec.result);
        else live += rec.stored_bytes;
    }
    live += fresh.size();
    std::error_code ec;
    // New records go on the end of a sound file while what they and
    // vanished pages leave dead stays under half of it.
    if (appendable_ && file_bytes_ + fresh.size() <= 2 * live) {
        std::ofstream o(file, std::ios::binary | std::ios::app);
        // A failed append falls through to the rewrite, which replaces the file along with any
        // partial tail.
        if (o.write(fresh.data(), static_cast<std::streamsize>(fresh.size())) && o.flush()) return true;
    }
    fs::create_directories(file.parent_path(), ec);
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        std::string out(magic);
        put_string(out, setting_);
        for (const auto& [path, rec] : records_) {
            encode_record(out, path, rec.size, rec.mtime_ns, rec.result);
            // Written in pieces of about 1 MiB to bound memory. A failed piece leaves the stream
            // in error, so the check after the loop catches it.
            if (out.size() >= (1u << 20)) {
                o.write(out.data(), static_cast<std::streamsize>(out.size()));
                out.clear();
            }
        }
        if (!o.write(out.data(), static_cast<std::streamsize>(out.size())) || !o.flush()) {
            o.close();
            fs::remove(temp, ec);
            return false;
        }
    }
    // The old file stays in place until the new one is complete. temp has to be on the same file
    // system, or the rename fails.
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// Size and modification time must both match, so a changed page counts as absent.
const PageResult* ManCache::find(const ManPage& page) const {
    const auto it = records_.find(page.path.string());
    if (it == records_.end() || it->second.size != page.size || it->second.mtime_ns != page.mtime_ns) return nullptr;
    return &it->second.result;
}

// Marked fresh with no stored bytes: save encodes it anew, and the bytes of a loaded record it
// replaces become dead.
const PageResult* ManCache::put(const ManPage& page, PageResult result) {
    Record& r = records_[page.path.string()];
    r = Record{page.size, page.mtime_ns, std::move(result), 0, true};
    return &r.result;
}

// Changes memory only. If save then appends, dropped records remain in the file and the next load
// brings them back.
void ManCache::retain(const std::function<bool(const std::string& path)>& keep) {
    for (auto it = records_.begin(); it != records_.end();) {
        if (keep(it->first)) ++it;
        else it = records_.erase(it);
    }
}

} // namespace kiv
