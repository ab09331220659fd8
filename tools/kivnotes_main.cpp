// The kivnotes command.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kivnotes.hpp"

// Unties the C++ streams from stdio before any output, then exits with the result of kivnotes.
int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kiv::kivnotes(args, std::cout, std::cerr);
}
