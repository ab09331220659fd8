// kivpc_probe: kivpc with the tests' probe resident program loadable
// besides the programs built in, so that the pop-up path runs end to end.
#include "probe_resident.hpp"
#include "session/resident_registry.hpp"
#include "session/session_host.hpp"

int main(int argc, char** argv) {
    auto registry = kiv::session::builtin_residents();
    registry.add("kivprobe",
                 [](const std::filesystem::path& exe) { return std::make_shared<kiv::test::ProbeResident>(exe); });
    return kiv::session::kivpc_main(argc, argv, registry);
}
