// The kivmerge command: KIVMERGE [first [second [output]]].
#include "merge/merge_driver.hpp"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A file size limit must end in a failed write that the merge reports
    // and cleans up after, not in a signal that leaves partial files behind.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kiv::kivmerge(args, std::cin, stdout, stderr);
}
