// Running a command as a test would from a shell: bash runs the given text
// with the given standard input, and the test gets the exit status and
// what went to standard output and standard error. Header only.
#pragma once

#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kiv::test {

struct CommandResult {
    int status = -1; // the exit status; 128 + the signal's number when one ended it
    std::string out;
    std::string err;
};

// `s` in single quotes for the shell.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `command` (bash text: it may change directory, set variables or
// redirect) with `input` on its standard input. The three streams go
// through files of their own scratch directory, so the command's working
// directory sees none of them.
inline CommandResult run_command(const std::string& command, const std::string& input = {}) {
    CommandResult r;
    const TempDir io("kiv-run");
    if (io.path().empty()) return r;
    const auto in = io.path() / "stdin", out = io.path() / "stdout", err = io.path() / "stderr";
    std::ofstream(in, std::ios::binary) << input;
    const std::string line = "bash -c " + quoted(command) + " <" + quoted(in.string()) + " >" + quoted(out.string()) +
                             " 2>" + quoted(err.string());
    const int raw = std::system(line.c_str());
    r.status = raw == -1 ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
}

} // namespace kiv::test
