// The resident programs a session can load, each made from the executable
// the user ran (its configuration block is read from that file).
#pragma once

#include "pc/program.hpp"

#include <filesystem>
#include <memory>

namespace kiv::session {

[[nodiscard]] std::shared_ptr<pc::Program> make_kivtop(const std::filesystem::path& executable);
[[nodiscard]] std::shared_ptr<pc::Program> make_kivrun(const std::filesystem::path& executable);
[[nodiscard]] std::shared_ptr<pc::Program> make_kivcapt(const std::filesystem::path& executable);

} // namespace kiv::session
