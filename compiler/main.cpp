// The kivcomp command: the arguments, the environment and the two output
// channels of a real run, handed to run_kivcomp.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "compiler/driver.hpp"
#include "compiler/interrupt_cleanup.hpp"

int main(int argc, char** argv) {
    // A file size limit must end in our FATAL ERROR and clean-up, not in
    // the signal's default of killing the process mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    // Nor may a reader of the messages that has gone away (a pager quit
    // early): the messages are lost, the help file is still written whole.
    std::signal(SIGPIPE, SIG_IGN);
    kiv::install_interrupt_cleanup();
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    kiv::CompilerEnvironment environment;
    std::error_code ec;
    environment.current_directory = std::filesystem::current_path(ec);
    if (const char* tmp = std::getenv("TMP")) environment.tmp = tmp;
    // KIV_THREADS=0: every stage on one thread (same output, for machines
    // where extra threads do not pay, and for the tests of that path).
    if (const char* threads = std::getenv("KIV_THREADS"); threads != nullptr && std::string_view(threads) == "0")
        environment.helper_threads = false;
    if (const char* bytes = std::getenv("KIV_SEGMENT_BYTES"); bytes != nullptr)
        environment.segment_bytes = std::strtoll(bytes, nullptr, 10);
    if (const char* records = std::getenv("KIV_GROUP_RECORDS"); records != nullptr)
        environment.group_records = std::strtoll(records, nullptr, 10);
    kiv::Output output(kiv::Output::default_console(), kiv::Output::Sink{.file = stdout});
    return kiv::run_kivcomp(arguments, output, environment);
}
