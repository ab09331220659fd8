// The help program's factory for the session's registry, built only when
// the viewer library is (its program class lives in viewer/).
#pragma once

#include "pc/program.hpp"

#include <filesystem>
#include <memory>

namespace kiv::session {

[[nodiscard]] std::shared_ptr<pc::Program> make_kivtop(const std::filesystem::path& executable);

} // namespace kiv::session
