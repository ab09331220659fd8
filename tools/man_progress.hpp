// Progress of a long rendering run on the terminal: pages done of the
// total, the rate and the time left, rewritten in place at most a few
// times a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "compiler/output.hpp"

namespace kiv {

class ManProgress {
public:
    // `verb` and `unit` name the work: "Rendering" ... "pages".
    ManProgress(Output& console, std::size_t total, std::string verb = "Rendering", std::string unit = "pages");
    // Shows `done` unless the last line went out less than a moment ago.
    void update(std::size_t done);
    // Shows the final count and ends the line.
    void finish(std::size_t done);

    // "1234 of 18620 pages, 412 pages/s, 0:40 left"
    [[nodiscard]] static std::string line(std::size_t done, std::size_t total, double seconds,
                                          const std::string& verb = "Rendering", const std::string& unit = "pages");

private:
    void show(std::size_t done);
    Output& console_;
    std::size_t total_;
    std::string verb_;
    std::string unit_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
    std::size_t last_width_ = 0;
};

} // namespace kiv
