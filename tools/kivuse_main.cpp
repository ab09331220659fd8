// kivuse NAME: the resident help uses NAME.KIV from now on.
#include "tools/kivuse.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    std::string out;
    const int status = kiv::tools::kivuse(argc > 1 ? argv[1] : "", out);
    std::fputs(out.c_str(), stdout);
    return status;
}
