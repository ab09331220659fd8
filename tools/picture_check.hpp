// kivpic --check: every graphics line of a help file against its picture
// files, as the viewer will meet them in the help file's directory.
#pragma once

#include <ostream>
#include <string>

namespace kiv {

// Reports each picture that is missing or that the viewer would refuse for
// its mode, with the reason; 0 when every picture can be shown, 1 otherwise.
int check_pictures(const std::string& name, std::ostream& out, std::ostream& err);

} // namespace kiv
