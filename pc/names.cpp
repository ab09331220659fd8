// Case-insensitive resolution of DOS names against the host file system.
// Components are matched one at a time so a mixed-case tree (`Docs/Help.src`)
// is found from any spelling; among several matches the exact one wins, then
// the first in byte order, so the answer never depends on directory order.
#include "names.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace kiv {
namespace fs = std::filesystem;

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::vector<std::string> split_components(std::string_view name) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

struct SplitName {
    fs::path base;                       // where the first component is looked up
    std::vector<std::string> components; // "." and ".." kept: DOS has them too
    bool names_directory = false;        // a drive or root alone: "C:", "C:\", "\"
};

std::optional<SplitName> split_name(std::string_view name, const fs::path& cwd, const fs::path& root) {
    SplitName split{cwd, {}, false};
    if (name.size() >= 2 && name[1] == ':') {
        if (upper(name[0]) != 'C') return std::nullopt;
        name.remove_prefix(2);
        split.names_directory = true;
        // "C:name" is relative to the current directory, "C:\name" to the root.
        if (!name.empty() && (name[0] == '\\' || name[0] == '/')) split.base = root;
    } else if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
        split.base = root;
        split.names_directory = true;
    }
    split.components = split_components(name);
    return split;
}

// The entry of `dir` whose name matches `component`, exact spelling first.
std::optional<std::string> match_in(const fs::path& dir, const std::string& component) {
    std::error_code ec;
    if (component == "." || component == "..") return component;
    if (fs::exists(dir / component, ec)) return component;
    std::optional<std::string> best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (same_dos_name(entry, component) && (!best || entry < *best)) best = entry;
    }
    return best;
}

} // namespace

bool same_dos_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

std::optional<fs::path> dos_to_host(std::string_view dos_name, const fs::path& cwd, const fs::path& root) {
    auto split = split_name(dos_name, cwd, root);
    if (!split) return std::nullopt;
    fs::path path = split->base;
    for (const auto& c : split->components) path /= c;
    return path;
}

std::optional<fs::path> find_existing(std::string_view dos_name, const fs::path& cwd, const fs::path& root) {
    auto split = split_name(dos_name, cwd, root);
    if (!split) return std::nullopt;
    fs::path path = split->base;
    if (split->components.empty()) {
        std::error_code ec;
        if (split->names_directory && fs::is_directory(path, ec)) return path;
        return std::nullopt;
    }
    for (const auto& c : split->components) {
        auto found = match_in(path, c);
        if (!found) return std::nullopt;
        path /= *found;
    }
    return path;
}

std::optional<fs::path> path_for_create(std::string_view dos_name, const fs::path& cwd, const fs::path& root) {
    auto split = split_name(dos_name, cwd, root);
    if (!split || split->components.empty()) return std::nullopt;
    fs::path path = split->base;
    const auto& parts = split->components;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto found = match_in(path, parts[i]);
        if (!found) return std::nullopt;
        path /= *found;
    }
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return std::nullopt;
    auto existing = match_in(path, parts.back());
    return path / (existing ? *existing : parts.back());
}

std::string host_to_dos(const fs::path& host, const fs::path& root) {
    const fs::path rel = host.lexically_normal().lexically_relative(root.lexically_normal());
    if (rel.empty() || rel.native().starts_with("..")) return {};
    std::string s = "C:\\";
    if (rel != ".") s += rel.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

std::optional<fs::path> find_existing(std::string_view dos_name) {
    std::error_code ec;
    return find_existing(dos_name, fs::current_path(ec));
}

std::optional<fs::path> path_for_create(std::string_view dos_name) {
    std::error_code ec;
    return path_for_create(dos_name, fs::current_path(ec));
}

} // namespace kiv
