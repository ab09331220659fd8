// Running a helper program (the manual-page formatters, manpath) as a child
// process and collecting what it prints. Both output streams are read as
// they come, so a child that writes much to either never blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct ProcessResult {
    bool started = false; // false: the program could not be run at all
    int status = -1;      // the exit status; 128 + the signal's number when one ended it
    std::string out;
    std::string err;
};

// argv[0] is looked up on PATH. `environment` holds extra NAME=VALUE
// settings laid over the caller's environment. Standard input is /dev/null.
[[nodiscard]] ProcessResult run_process(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment = {});

// The same, with each of `inputs` readable by the child as a file: their
// names ("/dev/fd/N", in order) go on the end of argv and into `names`.
// Its messages are held in memory until it ends; its text is collected as it
// comes.
[[nodiscard]] ProcessResult run_process_fed(std::vector<std::string> argv, const std::vector<std::string_view>& inputs,
                                            std::vector<std::string>& names);

} // namespace kiv
