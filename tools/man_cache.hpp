// The rendering cache: what each page gave the last time, keyed by the
// page's path, size and modification time, so that a run after installing
// a package renders only that package's pages. One file, under
// $XDG_CACHE_HOME/kiv (else ~/.cache/kiv); a damaged or foreign file is
// ignored and rewritten.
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

class ManCache {
public:
    // `setting` names how pages are rendered (formatters, width); a cache
    // written with another setting is not used.
    explicit ManCache(std::string setting) : setting_(std::move(setting)) {}

    // Empty when there is neither XDG_CACHE_HOME nor HOME.
    [[nodiscard]] static std::filesystem::path default_path();

    // False when the file is absent, foreign or damaged: the cache is then empty.
    bool load(const std::filesystem::path& file);
    // Writes `temp` and renames it to `file`.
    [[nodiscard]] bool save(const std::filesystem::path& file, const std::filesystem::path& temp) const;

    [[nodiscard]] const PageResult* find(const ManPage& page) const;
    // The stored result stays where it is until the record is replaced or dropped.
    const PageResult* put(const ManPage& page, PageResult result);
    // Drops the records for which `keep` says false.
    void retain(const std::function<bool(const std::string& path)>& keep);
    [[nodiscard]] std::size_t size() const { return records_.size(); }

private:
    struct Record {
        std::uint64_t size = 0;
        std::int64_t mtime_ns = 0;
        PageResult result;
    };
    std::string setting_;
    std::unordered_map<std::string, Record> records_;
};

} // namespace kiv
