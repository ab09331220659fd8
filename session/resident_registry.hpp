// The resident programs a session can load, by command name: `kivtop` typed
// in the session's shell asks for "kivtop", and the registry makes the
// program object that the machine's exec runs, given the executable the
// user ran (the program reads its configuration block from that file).
#pragma once

#include "pc/program.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kiv::session {

using ResidentFactory = std::function<std::shared_ptr<pc::Program>(const std::filesystem::path& executable)>;

class ResidentRegistry {
public:
    void add(std::string name, ResidentFactory factory) { factories_[std::move(name)] = std::move(factory); }
    // The program for `name`, or nullptr when this session cannot load it.
    [[nodiscard]] std::shared_ptr<pc::Program> make(const std::string& name,
                                                    const std::filesystem::path& executable) const;
    [[nodiscard]] bool has(const std::string& name) const { return factories_.count(name) != 0; }

private:
    std::map<std::string, ResidentFactory> factories_;
};

// The resident programs built into this copy of kivpc.
[[nodiscard]] ResidentRegistry builtin_residents();

} // namespace kiv::session
