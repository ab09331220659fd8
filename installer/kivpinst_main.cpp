// kivpinst: configures the help program by editing the settings block in
// the file `kivtop` in the current directory. It takes no arguments.
#include "installer/pinst_terminal.hpp"

#include <cstdio>

int main(int argc, char**) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: kivpinst (no arguments; edits ./kivtop)\n");
        return 2;
    }
    return kiv::pinst_terminal_main();
}
