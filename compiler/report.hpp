// The compiler's one way of telling the author about a problem: report, with
// its four levels. A FATAL ERROR is remembered here and the passes stop at
// the next check, so the driver can close and delete the output and the
// temporary file in one place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compiler/output.hpp"

namespace kiv {

enum class Level {
    fatal_error = 0, // the output and the temporary file are deleted, the run ends
    problem = 1,     // start-up failures: the run ends
    error = 2,       // the line concerned is dropped or cut
    warning = 3,     // compilation goes on
};

[[nodiscard]] std::string_view level_name(Level level);

class Diagnostics {
public:
    explicit Diagnostics(Output& output) : output_(output) {}

    // Prints "\n<LEVEL> after keyword <keyword>\n--><message>" (with_keyword)
    // or "\n<LEVEL>: <message>", a bell on the console, the printable
    // characters of `text` and a newline.
    void report(bool with_keyword, Level level, std::string_view message,
                std::optional<std::string_view> text = std::nullopt);

    [[nodiscard]] bool fatal() const { return fatal_; }
    [[nodiscard]] int count(Level level) const { return counts_[static_cast<int>(level)]; }

    // The keyword of the entry being worked on; diagnostics name it.
    std::string current_keyword;
    // Set during the first pass; line diagnostics are given only then.
    bool first_pass = false;

    Output& output() { return output_; }

private:
    Output& output_;
    bool fatal_ = false;
    int counts_[4] = {0, 0, 0, 0};
};

} // namespace kiv
