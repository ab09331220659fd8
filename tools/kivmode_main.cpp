// The kivmode command: kivmode file.
#include "tools/kivmode.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = 0;
    std::string out = kiv::kivmode_output(arguments, status);
    // A shell prompt follows: the last line is ended here.
    if (!out.empty() && out.back() != '\n') out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
}
