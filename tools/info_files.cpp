// Compressed manuals are read through zlib, so only gzip (and plain) files
// are manuals here; the dir file's entries add names whose files lack the
// ".info" suffix.
#include "tools/info_files.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

namespace kiv {

namespace fs = std::filesystem;

namespace {

// Turns a search path, or one argument, into manual names and their main files. info_path gives
// the directories in order; find_manuals scans each, joins the names told by file suffixes with
// those from the directory's dir file, and keeps the first file found for a name.
// find_named_manual scans nothing and only tries the possible spellings, while manual_parts goes
// from a main file to the split files beside it. No state is kept between calls, and a directory
// that cannot be opened counts as empty.
constexpr const char* usual_directories[] = {"/usr/local/share/info", "/usr/local/info", "/usr/share/info",
                                             "/usr/info"};

// The name must be longer than the suffix, so ".info" alone stays whole and no empty name comes
// out. The result views the caller's characters and must be copied before they go.
std::string_view without_suffix(std::string_view name, std::string_view suffix) {
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
        name.remove_suffix(suffix.size());
    return name;
}

bool split_part(std::string_view name) {
    // "find.info-2": a dash and digits after ".info".
    const std::size_t dash = name.rfind('-');
    // Without the second test "find.info-" would pass, since all_of holds for an empty range.
    if (dash == std::string_view::npos || dash + 1 == name.size()) return false;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return name.substr(0, dash).ends_with(".info");
}

// The manual names that a dir file's menu lines give: "* Label: (name)Node."
std::vector<std::string> dir_file_names(const fs::path& dir_file) {
    std::vector<std::string> names;
    // gzopen reads plain files as they are, so one loop serves both dir and dir.gz; a missing file
    // gives no names.
    gzFile in = ::gzopen(dir_file.c_str(), "rb");
    if (in == nullptr) return names;
    std::string text;
    char buffer[16384];
    for (int n; (n = ::gzread(in, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::gzclose(in);
    for (std::size_t at = text.find("\n* "); at != std::string::npos; at = text.find("\n* ", at + 1)) {
        const std::size_t open = text.find('(', at);
        const std::size_t end = text.find('\n', at + 1);
        // The '(' must stand on the entry's own line, else "* Menu:" would take the name of a
        // later entry. On a last line without a line end, end is npos and the entry still counts.
        if (open == std::string::npos || open > end) continue;
        const std::size_t close = text.find(')', open);
        if (close == std::string::npos || close > end) continue;
        names.push_back(text.substr(open + 1, close - open - 1));
    }
    return names;
}

// The file of manual `name` in `directory`, as info tries the spellings.
std::optional<fs::path> manual_file(const fs::path& directory, std::string_view name) {
    // The order decides when several spellings exist: .info wins over .info.gz, and the bare name
    // comes after both. The empty suffix also finds a name given with its suffix, such as
    // "find.info".
    for (std::string_view suffix : {".info", ".info.gz", "", ".gz"}) {
        fs::path candidate = directory / (std::string(name) + std::string(suffix));
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

} // namespace

std::vector<fs::path> info_path() {
    std::vector<fs::path> path;
    const char* variable = std::getenv("INFOPATH");
    const std::string_view list = variable != nullptr ? variable : "";
    // For "/a:" the loop below stops after the colon without seeing an empty part, so a trailing
    // colon is tested here.
    bool usual = list.empty() || list.back() == ':';
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        if (end == start) usual = true; // "::" stands for the usual directories too
        else path.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    // The usual directories go to the end wherever the empty part stood: "/a::/b" gives /a, /b,
    // then these.
    if (usual) {
        for (const char* d : usual_directories) path.emplace_back(d);
    }
    // The first of equal paths stays, so precedence is unchanged. Paths are compared as spelled:
    // "/a" and "/a/" are both kept.
    std::vector<fs::path> unique;
    for (const fs::path& p : path) {
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    }
    return unique;
}

std::string manual_name_of(std::string_view file_name) {
    std::string_view name = without_suffix(file_name, ".gz");
    if (split_part(name)) return {};
    const std::string_view base = without_suffix(name, ".info");
    if (base.size() == name.size()) return {}; // no ".info": only a dir entry makes it a manual
    return std::string(base);
}

std::vector<InfoManual> find_manuals(const std::vector<fs::path>& path) {
    std::vector<InfoManual> manuals;
    std::set<std::string> seen;
    for (const fs::path& directory : path) {
        std::error_code ec;
        std::vector<std::pair<std::string, fs::path>> here;
        for (const auto& entry : fs::directory_iterator(directory, ec)) {
            std::error_code e;
            if (!entry.is_regular_file(e)) continue;
            const std::string name = manual_name_of(entry.path().filename().string());
            if (!name.empty()) here.emplace_back(name, entry.path());
        }
        for (const char* dir_name : {"dir", "dir.gz"}) {
            for (const std::string& name : dir_file_names(directory / dir_name)) {
                if (const auto file = manual_file(directory, name)) here.emplace_back(name, *file);
            }
        }
        // A directory is read in no fixed order, so sorting makes the choice repeatable: pairs
        // order by name, then path, which puts find.info before find.info.gz, and `seen` drops the
        // latter. It also drops the second copy of a manual found both by the scan and through
        // dir.
        std::sort(here.begin(), here.end());
        for (auto& [name, file] : here) {
            if (seen.insert(name).second) manuals.push_back({name, file});
        }
    }
    return manuals;
}

std::vector<fs::path> manual_parts(const InfoManual& manual) {
    std::vector<fs::path> parts;
    // Both names are compared without ".gz", so find.info.gz finds find.info-1.gz as well as a
    // plain find.info-1.
    const std::string main = std::string(without_suffix(manual.path.filename().string(), ".gz"));
    std::error_code ec;
    for (const auto& entry :
         fs::directory_iterator(manual.path.parent_path().empty() ? fs::path(".") : manual.path.parent_path(), ec)) {
        const std::string name = std::string(without_suffix(entry.path().filename().string(), ".gz"));
        if (name.size() > main.size() + 1 && name.starts_with(main) && name[main.size()] == '-' && split_part(name))
            parts.push_back(entry.path());
    }
    // Sorted as text, with -10 before -2: a repeatable order, not the numeric one.
    std::sort(parts.begin(), parts.end());
    return parts;
}

std::optional<InfoManual> find_named_manual(const std::vector<fs::path>& path, std::string_view argument) {
    if (argument.find('/') != std::string_view::npos) {
        std::error_code ec;
        if (!fs::is_regular_file(argument, ec)) return std::nullopt;
        const fs::path file(argument);
        std::string name = manual_name_of(file.filename().string());
        // A file given by path need not look like a manual: "./notes.gz" gets the name notes, and
        // "./find.info-1" the name find.info-1.
        if (name.empty()) name = std::string(without_suffix(file.filename().string(), ".gz"));
        return InfoManual{name, file};
    }
    for (const fs::path& directory : path) {
        if (const auto file = manual_file(directory, argument)) return InfoManual{std::string(argument), *file};
    }
    return std::nullopt;
}

} // namespace kiv
