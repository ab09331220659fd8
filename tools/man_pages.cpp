// Directory walks and file names. Only the section directories directly in
// a manual path directory are read: translations (de/man1 ...) are not.
#include "tools/man_pages.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "tools/child_process.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

// Finds page files and describes each one as a ManPage. Names are looked up root by root and,
// within a root, in section_rank order; the first usable file under a key is kept, so the order of
// the path decides which duplicate wins. Every candidate has its file name split into name and
// section and is then checked with a stat that also fills in size, time and canonical path. One
// that fails is left out without a message.
constexpr std::string_view compression_suffixes[] = {".gz", ".bz2", ".xz", ".lzma", ".Z", ".zst"};

// Empty parts are dropped: "/a::/b" gives /a and /b.
std::vector<fs::path> split_path_list(std::string_view list) {
    std::vector<fs::path> dirs;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        if (end > start) dirs.emplace_back(std::string(list.substr(start, end - start)));
        start = end + 1;
    }
    return dirs;
}

// The section directories of one manual path directory, as (suffix, path).
std::vector<std::pair<std::string, fs::path>> section_directories(const fs::path& root, const SectionChoice& sections) {
    std::vector<std::pair<std::string, fs::path>> dirs;
    std::error_code ec;
    // With `ec` passed, a directory that is missing or fails midway ends the loop instead of
    // throwing, and what was found until then is kept.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Something must follow "man": man1 and man3p pass, a bare "man" and cat1 do not.
        if (name.size() < 4 || name.compare(0, 3, "man") != 0) continue;
        const std::string suffix = name.substr(3);
        if (!sections.scans_directory(suffix)) continue;
        std::error_code ec2;
        if (!fs::is_directory(it->path(), ec2)) continue;
        dirs.emplace_back(suffix, it->path());
    }
    // A directory walk has no fixed order. Suffixes that section_rank does not list share the last
    // rank and are ordered by their text, so man7 comes before man1ssl, and that before man3p.
    std::sort(dirs.begin(), dirs.end(), [](const auto& a, const auto& b) {
        const int ra = section_rank(a.first), rb = section_rank(b.first);
        return ra != rb ? ra < rb : a.first < b.first;
    });
    return dirs;
}

// The names in a directory, sorted. Plain readdir: a manual directory
// holds thousands of pages, and this is most of a cached run's walk.
std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        // This leaves out "." and ".." along with hidden files.
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(d);
    // Makes the choice between gzip.1 and gzip.1.gz in one directory repeatable: gzip.1 sorts
    // first, and find_pages keeps the first.
    std::sort(names.begin(), names.end());
    return names;
}

// The name is split before the file is touched, so a name without a section costs no stat. On
// false, `page` is partly filled and not to be used.
bool make_page(const fs::path& file, const std::string& directory_section, ManPage& page) {
    page.path = file.string();
    page.directory_section = directory_section;
    if (!split_page_file_name(file.filename().string(), page.name, page.section)) return false;
    return stat_page(page);
}

} // namespace

// The directory's suffix must begin a section asked for: 1ssl scans man1 and man1ssl, but 3 does
// not scan man3p. This only picks directories; takes() then decides for each page.
bool SectionChoice::scans_directory(std::string_view directory_section) const {
    if (all) return true;
    for (const std::string& s : list) {
        if (s.compare(0, directory_section.size(), directory_section) == 0) return true;
    }
    return false;
}

// Either section may match, but exactly. With 1 asked for, req.1ssl in man1 is taken through its
// directory; with 1ssl it is taken through its own suffix, and gzip.1 beside it is not.
bool SectionChoice::takes(const ManPage& page) const {
    if (all) return true;
    for (const std::string& s : list) {
        if (s == page.directory_section || s == page.section) return true;
    }
    return false;
}

// A manpath command that does not start, fails or prints no directory leads on to the environment,
// so the result does not depend on it being installed.
std::vector<fs::path> manual_path() {
    const ProcessResult r = run_process({"manpath", "-q"});
    if (r.started && r.status == 0) {
        std::string text = r.out;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        const auto dirs = split_path_list(text);
        if (!dirs.empty()) return dirs;
    }
    if (const char* env = std::getenv("MANPATH"); env != nullptr && *env != '\0') return split_path_list(env);
    return {fs::path("/usr/share/man")};
}

bool split_page_file_name(std::string_view file_name, std::string& name, std::string& section) {
    std::string_view base = file_name;
    for (std::string_view suffix : compression_suffixes) {
        // The size test keeps a file named just ".gz" from being cut down to nothing. At most one
        // suffix is removed.
        if (base.size() > suffix.size() && base.substr(base.size() - suffix.size()) == suffix) {
            base.remove_suffix(suffix.size());
            break;
        }
    }
    // The last dot divides, so resolv.conf.5.gz gives resolv.conf and section 5. Without a dot, or
    // with the last one at either end, the outputs stay untouched.
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= base.size()) return false;
    name = std::string(base.substr(0, dot));
    section = std::string(base.substr(dot + 1));
    return true;
}

namespace {

// `name` relative to the open directory `dir` (AT_FDCWD: `page.path`):
// one lookup instead of a walk down the whole path per page.
bool stat_page_at(int dir, const char* name, ManPage& page) {
    struct stat st {};
    // The first call looks at the link itself, to recognise it. The second replaces `st` with the
    // data of its target and fails when the link dangles.
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    page.symlink = S_ISLNK(st.st_mode);
    if (page.symlink && ::fstatat(dir, name, &st, 0) != 0) return false;
    // Tested after links are followed: a link to a regular file passes, a directory named like a
    // page does not.
    if (!S_ISREG(st.st_mode)) return false;
    page.size = static_cast<std::uint64_t>(st.st_size);
    // One number for both parts: 2 s and 5 ns give 2000000005. The cast comes first so that the
    // product is formed in 64 bits.
    page.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (page.symlink) {
        // realpath allocates its result, hence the free. If it fails, the path as found stands in.
        char* resolved = ::realpath(page.path.c_str(), nullptr);
        page.canonical = resolved != nullptr ? std::string(resolved) : page.path;
        std::free(resolved);
    } else {
        page.canonical = page.path; // the directories of the path are normalised once
    }
    return true;
}

} // namespace

bool stat_page(ManPage& page) {
    return stat_page_at(AT_FDCWD, page.path.c_str(), page);
}

std::vector<ManPage> find_pages(const std::vector<fs::path>& path, const SectionChoice& sections) {
    std::vector<ManPage> pages;
    // A file name cannot hold NUL, so the key stays unambiguous where plain joining would mix up
    // "ab" + "c" and "a" + "bc".
    std::unordered_set<std::string> seen; // name NUL section
    std::set<std::string> roots;
    for (const fs::path& given : path) {
        // Catches a root listed twice under different spellings, such as /a/./man and /a/man. A
        // root reached through a symbolic link still counts as another one; `seen` then drops its
        // pages.
        const fs::path root = given.lexically_normal();
        if (!roots.insert(root.string()).second) continue;
        for (const auto& [suffix, dir] : section_directories(root, sections)) {
            const std::vector<std::string> files = file_names(dir);
            pages.reserve(pages.size() + files.size());
            const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir_fd < 0) continue;
            for (const std::string& file : files) {
                ManPage page;
                if (!split_page_file_name(file, page.name, page.section)) continue;
                page.directory_section = suffix;
                // Asked before the stat, so that a duplicate costs no system call. The key is
                // entered only after the stat has succeeded: a dangling link in an early directory
                // must not hide a good page in a later one.
                if (!sections.takes(page) || seen.count(page.name + '\0' + page.section) != 0) continue;
                page.path = (dir / file).string();
                if (!stat_page_at(dir_fd, file.c_str(), page)) continue;
                if (!seen.insert(page.name + '\0' + page.section).second) continue;
                pages.push_back(std::move(page));
            }
            ::close(dir_fd);
        }
    }
    return pages;
}

std::vector<ManPage> find_named_pages(const std::vector<fs::path>& path, const SectionChoice& sections,
                                      std::string_view argument) {
    std::vector<ManPage> pages;
    if (argument.find('/') != std::string_view::npos) {
        ManPage page;
        std::error_code ec;
        // Made absolute so that the parent directory has a name: ./gzip.1 given inside man1 still
        // gets directory section 1.
        const fs::path file = fs::absolute(fs::path(std::string(argument)), ec).lexically_normal();
        std::string dir_section = file.parent_path().filename().string();
        dir_section = dir_section.size() > 3 && dir_section.compare(0, 3, "man") == 0 ? dir_section.substr(3) : "";
        if (make_page(file, dir_section, page)) {
            // A file outside a section directory, such as /tmp/foo.1, takes its own suffix
            // instead. The section choice is not applied to a file argument.
            if (page.directory_section.empty()) page.directory_section = page.section;
            pages.push_back(std::move(page));
        }
        return pages;
    }
    std::string name(argument);
    SectionChoice choice = sections;
    // For "gzip(1)", `open` is 4 and the size 7, so one character is taken from position 5. It
    // replaces the sections of the command line and must be copied out before the name is cut to
    // "gzip".
    if (const std::size_t open = name.find('('); open != std::string::npos && name.back() == ')' && open > 0) {
        choice = SectionChoice{false, {name.substr(open + 1, name.size() - open - 2)}};
        name.resize(open);
    }
    std::set<std::string> seen_sections;
    std::set<std::string> roots;
    for (const fs::path& given : path) {
        const fs::path root = given.lexically_normal();
        if (!roots.insert(root.string()).second) continue;
        for (const auto& [suffix, dir] : section_directories(root, choice)) {
            std::error_code ec;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                std::string n, s;
                if (!split_page_file_name(it->path().filename().string(), n, s) || n != name) continue;
                ManPage page;
                if (!make_page(it->path(), suffix, page) || !choice.takes(page)) continue;
                // One page per section: printf gives both printf.1 and printf.3, but not a second
                // printf.3 from a later root. Only a page that passed the checks above claims its
                // section.
                if (!seen_sections.insert(page.section).second) continue;
                pages.push_back(std::move(page));
            }
        }
    }
    return pages;
}

// Matches whole suffixes only: "8" gives 3, while "1ssl" is not listed and gives 12, behind all
// that are.
int section_rank(std::string_view directory_section) {
    static constexpr std::string_view order[] = {"1", "n", "l", "8", "3", "0", "2", "5", "4", "9", "6", "7"};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        if (directory_section == order[i]) return static_cast<int>(i);
    }
    return static_cast<int>(std::size(order));
}

} // namespace kiv
