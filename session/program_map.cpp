// Blanks around the name and the file do not count; a name is one word.
#include "session/program_map.hpp"

#include <cstdlib>

namespace kiv::session {

namespace fs = std::filesystem;

namespace {

// Turns the text of a programs file into a table from program name to help file path, and works
// out where that file lives. The parser goes through the text once; a line it cannot use becomes a
// numbered entry in problems, and the lines after it are still read. A lookup tries the exact name
// first and then the fallback, so its result is empty only when neither exists.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<fs::path> ProgramMap::file_for(const std::string& program) const {
    const auto it = files.find(program);
    if (it != files.end()) return it->second;
    return fallback;
}

ProgramMap parse_program_map(std::string_view text, const fs::path& directory) {
    ProgramMap map;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts: it ends at the text's end, and start then
        // passes the size and stops the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number in a problem matches
        // the line in the file.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        // Only the first '=' splits: "a = b=c" maps a to "b=c".
        const std::size_t equals = line.find('=');
        const std::string where = "line " + std::to_string(number) + ": ";
        if (equals == std::string_view::npos) {
            map.problems.push_back(where + "no '=' between a program and a help file");
            continue;
        }
        const std::string name(trimmed(line.substr(0, equals)));
        const std::string file(trimmed(line.substr(equals + 1)));
        if (name.empty() || name.find_first_of(" \t") != std::string::npos) {
            map.problems.push_back(where + "a program name is one word");
            continue;
        }
        if (file.empty()) {
            map.problems.push_back(where + "no help file for " + name);
            continue;
        }
        fs::path path = file;
        if (file.starts_with("~/")) {
            const char* home = std::getenv("HOME");
            path = fs::path(home != nullptr ? home : "") / file.substr(2);
        } else if (path.is_relative()) {
            path = directory / path;
        }
        // Works on the text alone: the file need not exist and links are not resolved.
        path = path.lexically_normal();
        // A later line for the same name, or a later "*", replaces the earlier one.
        if (name == "*") map.fallback = path;
        else map.files[name] = path;
    }
    return map;
}

fs::path programs_file_path() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
        return fs::path(xdg) / "kiv" / "programs";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".config" / "kiv" / "programs";
    return {};
}

} // namespace kiv::session
