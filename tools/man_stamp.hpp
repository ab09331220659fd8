// What the last run wrote, so that a run over the same pages with the same
// setting, while its help file is still there untouched, neither renders
// nor compiles: a digest of everything the file is made from (the pages'
// paths, sizes and times, the setting, the command line, this program),
// the help file's size, time and inode, and the report to print again.
// One small file per help file, beside the cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// FNV-1a over the parts, each length first so that no two lists of parts
// give the same bytes.
class RunDigest {
public:
    void add(std::string_view part);
    void add(std::uint64_t number);
    [[nodiscard]] std::string hex() const;

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// The stamp of help file `target` in the cache's directory.
[[nodiscard]] std::filesystem::path stamp_path(const std::filesystem::path& cache_file,
                                               const std::filesystem::path& target);

// The report saved with the stamp when it holds `digest` and `target` is
// the file it was saved for.
[[nodiscard]] std::optional<std::string> stamp_report(const std::filesystem::path& stamp, std::string_view digest,
                                                      const std::filesystem::path& target);

// Written under a temporary name and renamed; false when it could not be.
bool save_stamp(const std::filesystem::path& stamp, std::string_view digest, const std::filesystem::path& target,
                std::string_view report);

} // namespace kiv
