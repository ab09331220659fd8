// kivtop on the session's machine: the viewer's program class, reading its
// configuration block from the executable the user ran. When the viewer's
// program class takes other arguments, this is the line to change.
#include "session/kivtop_factory.hpp"

#include "viewer/kivtop.hpp"

namespace kiv::session {

std::shared_ptr<pc::Program> make_kivtop(const std::filesystem::path& executable) {
    return std::make_shared<Kivtop>(executable);
}

} // namespace kiv::session
