// Opening the current help file for a screen: the reader validates it, and
// its failure is told to the user here, unless a program asked quietly.
#include "viewer/dialogs.hpp"
#include "viewer/help_viewer.hpp"

#include <string>

namespace kiv {

bool help_open(FrontEnd& fe) {
  const std::string_view name = config_name_text(fe.config.help_file);
  const HelpOpenResult result = fe.help.open(name);
  if (result == HelpOpenResult::ok) return true;
  if (!fe.state.quiet) {
    const std::string text = result == HelpOpenResult::cannot_open ? "Cannot open [" + std::string(name) + "]"
                                                                   : "[" + std::string(name) + "] not a Kivdoc file";
    message_line(fe, text, 0);
  }
  return false;
}

} // namespace kiv
