// Completing and asking for the merge's file names.
#include "merge/merge_names.hpp"

#include <cctype>

namespace kiv {

std::optional<std::string> complete_name(std::string_view given) {
    std::string name(given);
    name += ".KIV";
    if (name.size() + 1 > name_buffer_size) return std::nullopt;
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string ask_name(const char* prompt, std::istream& in, std::FILE* out) {
    std::fputs(prompt, out);
    std::fflush(out);
    std::string line;
    if (!std::getline(in, line)) {
        std::fputc('\n', out); // no answer came to end the prompt's line
        return {};
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace kiv
