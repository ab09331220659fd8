// Reading one Info manual: its main file and, for a split manual, the
// parts its indirect table names, as plain or gzip files; the nodes
// (separated by ^_ lines) with their names and text, and the anchors of
// the tag table as node and line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/info_files.hpp"

namespace kiv {

struct InfoNode {
    std::string name;
    std::string body;   // the text after the header line, as the file has it (UTF-8)
    bool index = false; // holds the index cookie: its menu lines are index entries
};

struct InfoAnchor {
    std::string name;
    std::uint32_t node = 0;
    std::uint32_t line = 1; // counted as index entries count: the header line is line 1
};

// A file the manual was read from, for the cache's key.
struct InfoFileStamp {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
};

struct ParsedManual {
    std::string name;
    std::vector<InfoNode> nodes;
    std::vector<InfoAnchor> anchors;
    std::vector<InfoFileStamp> files;
    std::string error; // why nothing could be read; empty when the nodes are sound
};

// Size and time of a file; false when it cannot be read.
[[nodiscard]] bool stamp_file(const std::filesystem::path& file, InfoFileStamp& stamp);

// The whole content of a plain or gzip file; false when it cannot be read
// or its compressed data is damaged.
[[nodiscard]] bool read_info_file(const std::filesystem::path& file, std::string& text);

[[nodiscard]] ParsedManual read_manual(const InfoManual& manual);

// Nodes and anchors of one file's text (tests feed it directly). The
// indirect table's parts are read relative to `directory`.
[[nodiscard]] ParsedManual parse_manual(std::string name, const std::string& main_text,
                                        const std::filesystem::path& directory);

// The index cookie that marks an index node.
inline constexpr std::string_view index_cookie{"\0\b[index\0\b]", 11};

} // namespace kiv
