// Finding manual pages: the directories of the manual path, the section
// directories in them (man1, man8 ...) that the sections asked for select,
// and the page files there. A page's name and section come from its file
// name ("gzip.1.gz": gzip, section 1; "req.1ssl.gz": req, section 1ssl).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct ManPage {
    std::string path; // as found on the manual path (a string: a path object costs a copy per part)
    std::string name;
    std::string section;
    std::string directory_section; // "1" for man1, whatever the page's own suffix
    std::uint64_t size = 0;        // of the file, symbolic links followed
    std::int64_t mtime_ns = 0;
    std::string canonical; // the path with symbolic links resolved
    bool symlink = false;
};

// The sections to take: "1,5,8" or "all".
struct SectionChoice {
    bool all = false;
    std::vector<std::string> list;

    [[nodiscard]] bool scans_directory(std::string_view directory_section) const;
    [[nodiscard]] bool takes(const ManPage& page) const;
};

// From the manpath command; without it, MANPATH, else /usr/share/man.
[[nodiscard]] std::vector<std::filesystem::path> manual_path();

// Name and section of a page file name; nothing for a name without a
// section suffix.
[[nodiscard]] bool split_page_file_name(std::string_view file_name, std::string& name, std::string& section);

// Size, time and canonical path; nothing when the file cannot be read.
[[nodiscard]] bool stat_page(ManPage& page);

// Every page of the chosen sections. A name and section found in several
// directories of the path is taken from the first, as man shows it.
[[nodiscard]] std::vector<ManPage> find_pages(const std::vector<std::filesystem::path>& path,
                                              const SectionChoice& sections);

// The pages that one PAGE argument names: a file (any argument with a '/'),
// "name(section)", or a name looked up in the chosen sections.
[[nodiscard]] std::vector<ManPage> find_named_pages(const std::vector<std::filesystem::path>& path,
                                                    const SectionChoice& sections, std::string_view argument);

// The order of sections in which man searches: 1 before 8 before 3 ...
[[nodiscard]] int section_rank(std::string_view directory_section);

} // namespace kiv
