// The kivtitle command: answers come from standard input.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kivtitle.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kiv::kivtitle(args, std::cin, std::cout, std::cerr);
}
