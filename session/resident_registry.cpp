// The registry and the programs built in, one line each.
#include "session/resident_registry.hpp"

#include "session/resident_factories.hpp"

namespace kiv::session {

std::shared_ptr<pc::Program> ResidentRegistry::make(const std::string& name,
                                                    const std::filesystem::path& executable) const {
    auto it = factories_.find(name);
    if (it == factories_.end()) return nullptr;
    return it->second(executable);
}

ResidentRegistry builtin_residents() {
    ResidentRegistry r;
    r.add("kivtop", make_kivtop);
    r.add("kivrun", make_kivrun);
    r.add("kivcapt", make_kivcapt);
    return r;
}

} // namespace kiv::session
