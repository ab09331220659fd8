// kivrun on the host: loads the run-time module into the session it is typed
// in, or starts a session with it loaded.
#include "client/resident_launcher.hpp"

int main(int argc, char** argv) {
    return kiv::session::resident_command_main("kivrun", "kivpc", argc, argv);
}
