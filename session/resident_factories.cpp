// The help program, the run-time module and the capture program as the
// session's machine runs them.
#include "session/resident_factories.hpp"

#include "capture/kivcapt.hpp"
#include "runtime/kivrun.hpp"
#include "viewer/kivtop.hpp"

namespace kiv::session {

std::shared_ptr<pc::Program> make_kivtop(const std::filesystem::path& executable) {
    return std::make_shared<Kivtop>(executable);
}

std::shared_ptr<pc::Program> make_kivrun(const std::filesystem::path& executable) {
    return std::make_shared<Kivrun>(executable);
}

// The capture program has no configuration block.
std::shared_ptr<pc::Program> make_kivcapt(const std::filesystem::path&) {
    return std::make_shared<Kivcapt>();
}

} // namespace kiv::session
