// The registry and the programs built in. Each resident program's library
// is linked in when it is built; its factory is one line here.
#include "session/resident_registry.hpp"

#ifdef KIV_HAVE_VIEWER
#include "session/kivtop_factory.hpp"
#endif

namespace kiv::session {

std::shared_ptr<pc::Program> ResidentRegistry::make(const std::string& name, const std::filesystem::path& executable) const {
    auto it = factories_.find(name);
    if (it == factories_.end()) return nullptr;
    return it->second(executable);
}

ResidentRegistry builtin_residents() {
    ResidentRegistry r;
#ifdef KIV_HAVE_VIEWER
    r.add("kivtop", make_kivtop);
#endif
    return r;
}

} // namespace kiv::session
