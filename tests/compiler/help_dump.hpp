// Test helpers for the compiler: a readable dump of a help file (header,
// index entries in order, then each text block once with its lines
// decoded) for golden comparisons, and a runner for the real kivcomp
// command in a scratch directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::test {

// The dump, or a line starting "error:" when the file does not read back.
[[nodiscard]] std::string dump_help_file(const std::filesystem::path& path);

// Control characters as <B> <U> <I> <R> <C> for the toggles, <E> for ESC,
// \xNN for the others.
[[nodiscard]] std::string show_bytes(std::string_view text);

// A scratch directory with a work folder in which kivcomp runs.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    [[nodiscard]] const std::filesystem::path& work() const { return work_; }
    void write(const std::string& name, std::string_view bytes) const;
    [[nodiscard]] std::vector<std::string> files() const; // names in work(), sorted

    struct Run {
        int status = -1;
        std::string out;     // standard output
        std::string console; // the console channel
    };
    // Runs kivcomp with the arguments (each quoted for the shell) in work().
    // `prefix` goes before the command inside the shell (e.g. "ulimit -f 8;").
    [[nodiscard]] Run kivcomp(const std::vector<std::string>& arguments, const std::string& prefix = "",
                              const std::string& environment = "") const;

private:
    std::filesystem::path root_;
    std::filesystem::path work_;
};

} // namespace kiv::test
