// The file: a magic line, the setting, then one record a manual. A record whose files no longer match their stamps is
// ignored.
#include "tools/info_cache.hpp"

#include <fstream>
#include <system_error>

#include "tools/cache_codec.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

// Keeps parsed manuals between runs, keyed by their main file. load reads the records saved under
// the same setting, find returns a manual whose files are unchanged, put stores a fresh parse,
// retain drops manuals not on its list and save writes out the rest. encode and decode mirror each
// other field by field; a change of layout needs both changed and a new magic line, or old files
// are misread.
constexpr std::string_view magic = "KIVINFO cache 2\n";

void encode(std::string& out, const std::string& key, const ParsedManual& m) {
    put_string(out, key);
    put_string(out, m.name);
    put_string(out, m.error);
    put_u32(out, static_cast<std::uint32_t>(m.files.size()));
    for (const InfoFileStamp& f : m.files) {
        put_string(out, f.path);
        put_u64(out, f.size);
        put_u64(out, static_cast<std::uint64_t>(f.mtime_ns));
    }
    put_u32(out, static_cast<std::uint32_t>(m.nodes.size()));
    for (const InfoNode& n : m.nodes) {
        put_string(out, n.name);
        put_string(out, n.body);
        out += static_cast<char>(n.index ? 1 : 0);
    }
    put_u32(out, static_cast<std::uint32_t>(m.anchors.size()));
    for (const InfoAnchor& a : m.anchors) {
        put_string(out, a.name);
        put_u32(out, a.node);
        put_u32(out, a.line);
    }
}

// False means the data is cut short or out of range, and m may then be half filled; load drops it.
// No memory is reserved from the counts, so one that is too large fails when the data runs out.
bool decode(CacheReader& r, std::string& key, ParsedManual& m) {
    std::uint32_t count = 0;
    if (!r.string(key) || !r.string(m.name) || !r.string(m.error) || !r.u32(count)) return false;
    for (std::uint32_t k = 0; k < count; ++k) {
        InfoFileStamp f;
        std::uint64_t mtime = 0;
        if (!r.string(f.path) || !r.u64(f.size) || !r.u64(mtime)) return false;
        f.mtime_ns = static_cast<std::int64_t>(mtime);
        m.files.push_back(std::move(f));
    }
    if (!r.u32(count)) return false;
    for (std::uint32_t k = 0; k < count; ++k) {
        InfoNode n;
        std::uint8_t index = 0;
        if (!r.string(n.name) || !r.string(n.body) || !r.u8(index) || index > 1) return false;
        n.index = index == 1;
        m.nodes.push_back(std::move(n));
    }
    if (!r.u32(count)) return false;
    for (std::uint32_t k = 0; k < count; ++k) {
        InfoAnchor a;
        // Nodes are read before anchors so that an anchor's node can be checked here: with 3
        // nodes, 0 to 2 pass.
        if (!r.string(a.name) || !r.u32(a.node) || !r.u32(a.line) || a.node >= m.nodes.size()) return false;
        m.anchors.push_back(std::move(a));
    }
    return true;
}

} // namespace

fs::path InfoCache::default_path() {
    return tool_cache_path("info.cache");
}

// All or nothing: the records gather in a local map, which replaces manuals_ only when the last
// one has decoded. On failure the cache is left empty, without its earlier contents.
bool InfoCache::load(const fs::path& file) {
    manuals_.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.compare(0, magic.size(), magic) != 0) return false;
    CacheReader r(std::string_view(data).substr(magic.size()));
    std::string setting;
    if (!r.string(setting) || setting != setting_) return false;
    std::unordered_map<std::string, ParsedManual> manuals;
    while (!r.at_end()) {
        std::string key;
        ParsedManual m;
        if (!decode(r, key, m)) return false;
        manuals[std::move(key)] = std::move(m);
    }
    manuals_ = std::move(manuals);
    return true;
}

// The whole content goes to the temporary name first and is then renamed, so a reader of the final
// name does not meet half a cache. Both names should be on one file system, as a rename does not
// copy across.
bool InfoCache::save(const fs::path& file, const fs::path& temp) const {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::string out(magic);
    put_string(out, setting_);
    for (const auto& [key, m] : manuals_) encode(out, key, m);
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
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

const ParsedManual* InfoCache::find(const std::string& main_file) const {
    const auto it = manuals_.find(main_file);
    // Without stamps there is nothing to check the manual against, so it counts as out of date.
    if (it == manuals_.end() || it->second.files.empty()) return nullptr;
    for (const InfoFileStamp& f : it->second.files) {
        InfoFileStamp now;
        if (!stamp_file(f.path, now) || now.size != f.size || now.mtime_ns != f.mtime_ns) return nullptr;
    }
    return &it->second;
}

// The pointer survives later additions, as an unordered_map does not move its elements; another
// put for the same file changes what it points to.
const ParsedManual* InfoCache::put(const std::string& main_file, ParsedManual manual) {
    ParsedManual& slot = manuals_[main_file];
    slot = std::move(manual);
    return &slot;
}

void InfoCache::retain(const std::vector<std::string>& main_files) {
    std::unordered_map<std::string, ParsedManual> kept;
    for (const std::string& f : main_files) {
        const auto it = manuals_.find(f);
        // extract hands over the node itself, so the manual is not copied and pointers to it stay
        // good. A name listed twice finds nothing the second time.
        if (it != manuals_.end()) kept.insert(manuals_.extract(it));
    }
    manuals_ = std::move(kept);
}

} // namespace kiv
