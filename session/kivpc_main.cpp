// kivpc: a session with the resident programs built into this copy.
#include "session/resident_registry.hpp"
#include "session/session_host.hpp"

int main(int argc, char** argv) {
    return kiv::session::kivpc_main(argc, argv, kiv::session::builtin_residents());
}
