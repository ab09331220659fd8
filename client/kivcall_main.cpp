// kivcall CODE [ARG]: a service request to the session's resident help.
#include "client/kivcall.hpp"

int main(int argc, char** argv) {
    return kiv::session::kivcall_main(argc, argv);
}
