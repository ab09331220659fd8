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

#include "tools/cache_codec.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view magic = "KIVMAN cache 3\n";

} // namespace

fs::path ManCache::default_path() { return tool_cache_path("man.cache"); }

namespace {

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
    if (data.compare(0, magic.size(), magic) != 0) return false;
    CacheReader r(std::string_view(data).substr(magic.size()));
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
        for (std::uint32_t k = 0; k < names; ++k) {
            std::string name;
            if (!r.string(name)) return false;
            rec.result.names.push_back(std::move(name));
        }
        if (!r.view(rec.result.text) || !r.u32(rec.result.line_count)) return false;
        rec.result.storage = buffer;
        rec.stored_bytes = r.position() - start;
        records_[std::move(path)] = std::move(rec);
    }
    appendable_ = true;
    file_bytes_ = static_cast<std::uint64_t>(length);
    return true;
}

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
        if (o.write(fresh.data(), static_cast<std::streamsize>(fresh.size())) && o.flush()) return true;
    }
    fs::create_directories(file.parent_path(), ec);
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        std::string out(magic);
        put_string(out, setting_);
        for (const auto& [path, rec] : records_) {
            encode_record(out, path, rec.size, rec.mtime_ns, rec.result);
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
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

const PageResult* ManCache::find(const ManPage& page) const {
    const auto it = records_.find(page.path.string());
    if (it == records_.end() || it->second.size != page.size || it->second.mtime_ns != page.mtime_ns) return nullptr;
    return &it->second.result;
}

const PageResult* ManCache::put(const ManPage& page, PageResult result) {
    Record& r = records_[page.path.string()];
    r = Record{page.size, page.mtime_ns, std::move(result), 0, true};
    return &r.result;
}

void ManCache::retain(const std::function<bool(const std::string& path)>& keep) {
    for (auto it = records_.begin(); it != records_.end();) {
        if (keep(it->first)) ++it;
        else it = records_.erase(it);
    }
}

} // namespace kiv
