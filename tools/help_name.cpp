// Name completion for the help-file utilities.
#include "tools/help_name.hpp"

#include "pc/names.hpp"

namespace kiv {

// Builds the file name from a bare name, looks it up on the host through find_existing, and offers
// an upper-casing that changes a to z only.
std::optional<std::string> complete_help_name(std::string_view name) {
    std::string completed(name);
    completed += ".KIV";
    // The 1 is for the NUL: 75 characters become 79 and just fit, 76 do not.
    if (completed.size() + 1 > name_buffer_size) {
        return std::nullopt;
    }
    return completed;
}

std::optional<std::filesystem::path> find_help_file(std::string_view completed) {
    return find_existing(completed);
}

std::string to_upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

} // namespace kiv
