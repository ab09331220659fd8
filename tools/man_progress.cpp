// The line is padded to the width of the one before so that no remnant of
// a longer line stays on the screen.
#include "tools/man_progress.hpp"

#include <cstdio>

namespace kiv {

// Rewrites one console line by starting each output with a carriage return. The clock starts here,
// so the rate is an average since construction; update drops calls that come too soon, while
// finish writes regardless and ends the line.
ManProgress::ManProgress(Output& console, std::size_t total, std::string verb, std::string unit)
    : console_(console),
      total_(total),
      verb_(std::move(verb)),
      unit_(std::move(unit)),
      start_(std::chrono::steady_clock::now()) {}

std::string ManProgress::line(std::size_t done, std::size_t total, double seconds, const std::string& verb,
                              const std::string& unit) {
    char text[160];
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    if (done == 0 || rate <= 0) {
        std::snprintf(text, sizeof text, "%s %zu of %zu %s", verb.c_str(), done, total, unit.c_str());
    } else {
        // Rounded to the nearest second: 600 of 1000 done in 3 s is 200 per second, so the
        // remaining 400 show as 0:02. `done` must not exceed `total`, or the unsigned difference
        // wraps.
        const auto left = static_cast<long>(static_cast<double>(total - done) / rate + 0.5);
        std::snprintf(text, sizeof text, "%s %zu of %zu %s, %.0f %s/s, %ld:%02ld left", verb.c_str(), done, total,
                      unit.c_str(), rate, unit.c_str(), left / 60, left % 60);
    }
    return text;
}

void ManProgress::show(std::size_t done) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    std::string text = line(done, total_, elapsed.count(), verb_, unit_);
    const std::size_t width = text.size();
    if (text.size() < last_width_) text.append(last_width_ - text.size(), ' ');
    // The width without padding; otherwise one long line would keep all later ones padded to its
    // length.
    last_width_ = width;
    console_.console("\r" + text);
    console_.flush();
}

void ManProgress::update(std::size_t done) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    show(done);
}

void ManProgress::finish(std::size_t done) {
    show(done);
    console_.console("\r\n");
    console_.flush();
}

} // namespace kiv
