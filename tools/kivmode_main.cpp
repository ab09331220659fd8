// The kivmode command: kivmode file.
#include "tools/kivmode.hpp"

#include <cstdio>

// Prints the text from kivmode_output exactly as built, adding no newline, and exits with its
// status.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = 0;
    const std::string out = kiv::kivmode_output(arguments, status);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
}
