// The output format of report. Control characters of the text (toggles, ESC)
// are left out so that the line concerned prints as the author sees it.
#include "compiler/report.hpp"

namespace kiv {

std::string_view level_name(Level level) {
    switch (level) {
    case Level::fatal_error: return "FATAL ERROR";
    case Level::problem: return "PROBLEM";
    case Level::error: return "ERROR";
    case Level::warning: return "WARNING";
    }
    return {};
}

void Diagnostics::report(bool with_keyword, Level level, std::string_view message,
                         std::optional<std::string_view> text) {
    std::string head = "\n";
    head += level_name(level);
    if (with_keyword) {
        head += " after keyword ";
        head += current_keyword;
        head += "\n-->";
    } else {
        head += ": ";
    }
    head += message;
    output_.out(head);
    output_.console("\a");
    std::string shown;
    if (text) {
        for (char c : *text)
            if (static_cast<unsigned char>(c) >= 0x20) shown += c;
    }
    shown += '\n';
    output_.out(shown);
    ++counts_[static_cast<int>(level)];
    if (level == Level::fatal_error) fatal_ = true;
}

} // namespace kiv
