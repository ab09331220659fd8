// kivprobe on the host: loads the probe into the session it is typed in,
// or starts kivpc_probe with it loaded.
#include "client/resident_launcher.hpp"

int main(int argc, char** argv) {
    return kiv::session::resident_command_main("kivprobe", "kivpc_probe", argc, argv);
}
