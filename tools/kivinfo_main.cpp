// The kivinfo command.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/kivinfo.hpp"

int main(int argc, char** argv) {
    // A reader of the summary that has gone away must not stop the build.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kiv::kivinfo(args, std::cout, std::cerr);
}
