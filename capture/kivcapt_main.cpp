// kivcapt on the host: loads the capture program into the session it is typed
// in, or starts a session with it loaded.
#include "client/resident_launcher.hpp"

int main(int argc, char** argv) {
    return kiv::session::resident_command_main("kivcapt", "kivpc", argc, argv);
}
