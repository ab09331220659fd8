// kivinfo's cache: each manual as it was read (nodes, anchors), keyed by
// the path, size and modification time of its files, so that a run reads
// only manuals that are new or changed. One file,
// $XDG_CACHE_HOME/kiv/info.cache (else ~/.cache/kiv); a damaged or foreign
// one is ignored and written anew.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/info_reader.hpp"

namespace kiv {

class InfoCache {
public:
    explicit InfoCache(std::string setting) : setting_(std::move(setting)) {}

    [[nodiscard]] static std::filesystem::path default_path();

    bool load(const std::filesystem::path& file);
    // Writes the whole cache to `temp` and renames it to `file`.
    [[nodiscard]] bool save(const std::filesystem::path& file, const std::filesystem::path& temp) const;

    // The manual read from `main_file` when none of its files changed since.
    [[nodiscard]] const ParsedManual* find(const std::string& main_file) const;
    const ParsedManual* put(const std::string& main_file, ParsedManual manual);
    // Keeps only the manuals of these main files.
    void retain(const std::vector<std::string>& main_files);

private:
    std::string setting_;
    std::unordered_map<std::string, ParsedManual> manuals_;
};

} // namespace kiv
