// The rendering cache: what each page gave the last time, keyed by the
// page's path, size and modification time, so that a run after installing
// a package renders only that package's pages. One file, under
// $XDG_CACHE_HOME/kiv (else ~/.cache/kiv); of a damaged file what is sound
// is used, a foreign one is ignored, and either is written anew.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tools/man_pages.hpp"
#include "tools/man_render.hpp"

namespace kiv {

// Texts stay in the files, not in memory: those of the file loaded where
// they lie in it, those put since in a spool file beside it (unlinked from
// the start), each read back when the source is written.
class ManCache {
public:
    // `setting` names how pages are rendered (formatters, width); a cache
    // written with another setting is not used.
    explicit ManCache(std::string setting) : setting_(std::move(setting)) {}
    ~ManCache();
    ManCache(const ManCache&) = delete;
    ManCache& operator=(const ManCache&) = delete;

    // Empty when there is neither XDG_CACHE_HOME nor HOME.
    [[nodiscard]] static std::filesystem::path default_path();

    // False when the file is absent, foreign or damaged: the cache then
    // holds what was sound (the records before the damage), and the next
    // save writes the file anew.
    bool load(const std::filesystem::path& file);
    // Appends the records put since loading, or writes the whole cache to
    // `temp` and renames it to `file`.
    [[nodiscard]] bool save(const std::filesystem::path& file, const std::filesystem::path& temp);

    [[nodiscard]] const PageResult* find(const ManPage& page) const;
    // The stored result stays where it is until the record is replaced or
    // dropped. Its text goes to the spool when there is a cache file
    // (`spool_beside`, before the first put), else it stays in memory.
    const PageResult* put(const ManPage& page, PageResult result);
    void spool_beside(const std::filesystem::path& file);
    // A result's text, wherever it is kept; false when it cannot be read.
    bool text_of(const PageResult& result, std::string& text) const;
    // Drops the records for which `keep` says false.
    void retain(const std::function<bool(const std::string& path)>& keep);
    [[nodiscard]] std::size_t size() const { return records_.size(); }

private:
    struct Record {
        std::uint64_t size = 0;
        std::int64_t mtime_ns = 0;
        PageResult result;
        std::uint64_t stored_bytes = 0; // in the file loaded
        bool fresh = false;             // put since loading
    };
    bool write_spool(std::string_view bytes);
    std::string setting_;
    std::unordered_map<std::string, Record> records_;
    bool appendable_ = false; // the file loaded was sound to its end
    std::uint64_t file_bytes_ = 0;
    int loaded_fd_ = -1; // file 1
    int spool_fd_ = -1;  // file 2
    std::uint64_t spool_bytes_ = 0;
};

} // namespace kiv
