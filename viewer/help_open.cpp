// Opening the current help file for a screen: the reader validates it, and
// its failure is told to the user here, unless a program asked quietly.
#include "viewer/dialogs.hpp"
#include "viewer/help_viewer.hpp"

#include <string>

namespace kiv {
namespace {

// The words of a message matter more than the start of a long path: the
// name gives way first, keeping its end (the file's own name).
std::string fitted_name(std::string_view name, std::size_t words, std::size_t room) {
    if (words + name.size() <= room) return std::string(name);
    constexpr std::string_view ellipsis = "...";
    const std::size_t keep = room > words + ellipsis.size() ? room - words - ellipsis.size() : 0;
    return std::string(ellipsis) + std::string(name.substr(name.size() - std::min(keep, name.size())));
}

} // namespace

bool help_open(FrontEnd& fe) {
    const std::string_view name = config_name_text(fe.config.help_file);
    const HelpOpenResult result = fe.help.open(name);
    if (result == HelpOpenResult::ok) return true;
    if (!fe.state.quiet) {
        // message_line keeps the row's last 16 cells for " Press any key.".
        const std::size_t room = fe.screen.context().columns - 1u - 15u;
        constexpr std::string_view open_words = "Cannot open []";
        constexpr std::string_view kind_words = "[] not a Kivdoc file";
        const std::string text = result == HelpOpenResult::cannot_open
                                     ? "Cannot open [" + fitted_name(name, open_words.size(), room) + "]"
                                     : "[" + fitted_name(name, kind_words.size(), room) + "] not a Kivdoc file";
        message_line(fe, text, 0);
    }
    return false;
}

} // namespace kiv
