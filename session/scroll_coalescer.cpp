// The filter's parser (just enough to know where text is and which
// sequences set margins) and the replacement of long plain runs.
#include "session/scroll_coalescer.hpp"

#include <algorithm>
#include <vector>

namespace kiv::session {

namespace {

bool plain(unsigned char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n';
}

} // namespace

void ScrollCoalescer::control_sequence_done(char final) {
    const bool private_marker =
        !params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '<' || params_[0] == '=');
    if (final == 'r' && !private_marker) {
        // DECSTBM: the whole screen when it runs from the top (or no row
        // given) to the last row (or none given).
        int numbers[2] = {0, 0};
        int k = 0;
        for (char ch : params_) {
            if (ch == ';') {
                if (++k > 1) break;
            } else if (ch >= '0' && ch <= '9') {
                numbers[k] = std::min(numbers[k] * 10 + (ch - '0'), 10000);
            }
        }
        region_full_ = numbers[0] <= 1 && (numbers[1] == 0 || numbers[1] >= rows_);
    } else if ((final == 'h' || final == 'l') && params_.size() >= 3 && params_[0] == '?') {
        // DECLRMM (mode 69) among the modes set or reset.
        std::size_t at = 1;
        while (at < params_.size()) {
            const std::size_t end = std::min(params_.find(';', at), params_.size());
            if (params_.compare(at, end - at, "69") == 0) side_margins_ = final == 'h';
            at = end + 1;
        }
    } else if (final == 'p' && params_ == "!") {
        region_full_ = true; // DECSTR
        side_margins_ = false;
    }
}

std::string_view ScrollCoalescer::filter(std::string_view in, int rows, std::string& out) {
    rows_ = rows;
    bool changed = false;
    std::size_t copied = 0; // bytes of `in` already accounted for in `out`
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (state_ == State::ground) {
            if (plain(c)) {
                std::size_t end = i;
                while (end < in.size() && plain(static_cast<unsigned char>(in[end]))) ++end;
                const std::string_view run = in.substr(i, end - i);
                if (region_full_ && !side_margins_ &&
                    std::count(run.begin(), run.end(), '\n') > 2 * static_cast<std::ptrdiff_t>(rows) + 1) {
                    if (!changed) out.clear();
                    changed = true;
                    out.append(in.substr(copied, i - copied));
                    append_run(out, run, rows);
                    copied = end;
                }
                i = end;
                continue;
            }
            if (c == 0x1B) state_ = State::escape;
            ++i;
            continue;
        }
        switch (state_) {
        case State::escape:
            if (c == '[') {
                state_ = State::csi;
                params_.clear();
            } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
                state_ = State::string;
            } else if (c == 'c') {
                region_full_ = true; // RIS
                side_margins_ = false;
                state_ = State::ground;
            } else if (c >= 0x20 && c < 0x30) {
                // an intermediate (character set designation and the like): the final byte follows
            } else {
                state_ = State::ground;
            }
            break;
        case State::csi:
            if (c >= 0x40 && c <= 0x7E) {
                control_sequence_done(static_cast<char>(c));
                state_ = State::ground;
            } else if (c == 0x1B) {
                state_ = State::escape;
            } else if (c >= 0x20) {
                if (params_.size() < 64) params_.push_back(static_cast<char>(c));
            } else if (c == 0x18 || c == 0x1A) {
                state_ = State::ground;
            }
            break;
        case State::string:
            if (c == 0x07) state_ = State::ground;
            else if (c == 0x1B) state_ = State::string_escape;
            break;
        case State::string_escape: state_ = c == '\\' ? State::ground : State::string; break;
        case State::ground: break;
        }
        ++i;
    }
    if (!changed) return in;
    out.append(in.substr(copied));
    return out;
}

void ScrollCoalescer::append_run(std::string& out, std::string_view run, int rows) const {
    // The tail keeps the last rows + 1 line feeds; the prefix before it must
    // end in CR LF (so the tail starts at column 0 on a fresh bottom row).
    std::vector<std::size_t> feeds;
    for (std::size_t k = 0; k < run.size(); ++k)
        if (run[k] == '\n') feeds.push_back(k);
    const std::size_t keep = static_cast<std::size_t>(rows) + 1;
    for (std::size_t n = feeds.size() - keep; n-- > static_cast<std::size_t>(rows);) {
        const std::size_t at = feeds[n];
        if (at > 0 && run[at - 1] == '\r') {
            // Enough line feeds to bring the cursor to the bottom row from
            // anywhere and scroll at least once, as the prefix did.
            for (int k = 0; k <= rows; ++k) out.append("\r\n");
            out.append(run.substr(at + 1));
            return;
        }
    }
    out.append(run);
}

} // namespace kiv::session
