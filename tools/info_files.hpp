// Finding Info manuals as info finds them: the directories of INFOPATH (a
// trailing colon adds the usual ones), else the usual ones; in each, every
// manual file (NAME.info, NAME.info.gz, or a name its dir file lists) but
// the split parts (NAME.info-1 ...), which the reader finds through the
// manual's own indirect table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct InfoManual {
    std::string name;           // "coreutils", what (coreutils)Node calls it
    std::filesystem::path path; // the main file
};

[[nodiscard]] std::vector<std::filesystem::path> info_path();

// The manual name of a file name ("find.info.gz": find), empty for a file
// that is no manual (a split part, the dir file, a picture).
[[nodiscard]] std::string manual_name_of(std::string_view file_name);

// Every manual of the path; a name found twice is taken from the first
// directory.
[[nodiscard]] std::vector<InfoManual> find_manuals(const std::vector<std::filesystem::path>& path);

// The split parts beside a manual's main file ("find.info-1.gz" ...), as
// a stamp of the manual without reading it.
[[nodiscard]] std::vector<std::filesystem::path> manual_parts(const InfoManual& manual);

// One MANUAL argument: a file (an argument with a '/'), or a manual name
// looked up on the path.
[[nodiscard]] std::optional<InfoManual> find_named_manual(const std::vector<std::filesystem::path>& path,
                                                          std::string_view argument);

} // namespace kiv
