// The guard's parser: text and controls pass, escape and control sequences
// are collected whole, checked and written again.
#include "session/emulator_guard.hpp"

#include <algorithm>
#include <vector>

namespace kiv::session {

namespace {

// Longer than any sequence a program sends; beyond it the sequence is dropped.
constexpr std::size_t max_sequence = 512;

struct Parameter {
    long number = -1; // -1: left out
    bool sub = false; // joined to the one before by ':'
};

void append_number(std::string& out, long n) {
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) out.push_back(digits[--len]);
}

void append_parameters(std::string& out, const Parameter* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out.push_back(p[i].sub ? ':' : ';');
        if (p[i].number >= 0) append_number(out, p[i].number);
    }
}

// How many parameters an SGR item starting at `i` takes: an extended colour
// (38, 48, 58) with its index or its red, green and blue, else one.
std::size_t sgr_item(const Parameter* p, std::size_t size, std::size_t i) {
    std::size_t n = 1;
    while (i + n < size && p[i + n].sub) ++n;
    if (n > 1) return n;
    const long v = p[i].number;
    if ((v == 38 || v == 48 || v == 58) && i + 1 < size) {
        if (p[i + 1].number == 5) return std::min<std::size_t>(3, size - i);
        if (p[i + 1].number == 2) return std::min<std::size_t>(5, size - i);
    }
    return 1;
}

// The faint attribute after an SGR: 2 sets it, 22 and a reset clear it; the
// numbers of a colour are not attributes.
bool sgr_dim(const Parameter* p, std::size_t count, bool dim) {
    if (count == 0) return false;
    for (std::size_t i = 0; i < count; i += sgr_item(p, count, i)) {
        const long v = p[i].number;
        if (v <= 0 || v == 22) dim = false;
        else if (v == 2) dim = true;
    }
    return dim;
}

} // namespace

void EmulatorGuard::filter(std::string_view in, std::string& out) {
    out.clear();
    dim_changes_.clear();
    out.reserve(in.size() + seq_.size() + 16);
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        switch (state_) {
        case State::ground: {
            // Runs of text and controls are copied as they stand.
            std::size_t end = i;
            while (end < in.size() && in[end] != '\x1b') {
                if (in[end] == '\x0e') modes_.shifted = true;
                else if (in[end] == '\x0f') modes_.shifted = false;
                else if (in[end] >= 0x20 && in[end] < 0x7F) printed_ = true;
                else if (static_cast<unsigned char>(in[end]) >= 0x80) printed_ = false;
                ++end;
            }
            out.append(in.substr(i, end - i));
            if (end < in.size()) {
                state_ = State::escape;
                seq_.clear();
                seq_too_long_ = false;
                ++end;
            }
            i = end;
            continue;
        }
        case State::escape:
            // That libvterm reads these finals as their C1 controls even
            // after intermediates (ESC + P opens a device control string):
            // so does the guard, leaving the intermediates out.
            if (c == '[') {
                seq_.clear();
                state_ = State::csi;
            } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
                // A device control string is only ever a query, which the
                // user's terminal answers (and which that libvterm answers
                // from memory it does not own): it goes no further.
                dropping_ = c == 'P';
                if (!dropping_) {
                    out.push_back('\x1b');
                    out.push_back(static_cast<char>(c));
                }
                state_ = State::string;
            } else if (c >= 0x20 && c < 0x30) {
                // Intermediates: no terminal defines more than two.
                if (seq_.size() < max_sequence) seq_.push_back(static_cast<char>(c));
            } else if (c == 0x1B) {
                seq_.clear(); // an escape cancels the one before
            } else if (c == 0x18 || c == 0x1A) {
                state_ = State::ground; // CAN, SUB: the sequence is abandoned
            } else if (c < 0x20) {
                out.push_back(static_cast<char>(c)); // a control inside still acts
            } else if (c >= 0x7F) {
                // The emulator passes over DEL and 8-bit bytes and stays in
                // the escape (so ESC 0xFF P still opens a device control
                // string): the guard reads them the same way.
            } else {
                if (seq_.size() <= 2) {
                    out.push_back('\x1b');
                    out.append(seq_);
                    out.push_back(static_cast<char>(c));
                    escape_done(static_cast<char>(c), out);
                }
                state_ = State::ground;
            }
            break;
        case State::csi:
            if (c >= 0x40 && c <= 0x7E) {
                csi_done(static_cast<char>(c), out);
                state_ = State::ground;
            } else if (c == 0x1B) {
                state_ = State::escape;
                seq_.clear();
                seq_too_long_ = false;
            } else if (c == 0x18 || c == 0x1A) {
                state_ = State::ground;
            } else if (c < 0x20) {
                out.push_back(static_cast<char>(c));
            } else if (seq_.size() < max_sequence) {
                seq_.push_back(static_cast<char>(c));
            } else {
                seq_too_long_ = true;
            }
            break;
        case State::string:
            if (c == 0x1B) {
                state_ = State::string_escape;
                break;
            }
            if (!dropping_) out.push_back(static_cast<char>(c));
            if (c == 0x07 || c == 0x18 || c == 0x1A) state_ = State::ground;
            break;
        case State::string_escape:
            if (c == '\\') {
                if (!dropping_) out.append("\x1b\\");
                state_ = State::ground;
            } else {
                // An escape that ends the string and starts something else.
                if (!dropping_) out.append("\x1b\\");
                state_ = State::escape;
                seq_.clear();
                seq_too_long_ = false;
                continue;
            }
            break;
        }
        ++i;
    }
}

void EmulatorGuard::set_dim(bool dim, const std::string& out) {
    if (dim == dim_) return;
    dim_ = dim;
    dim_changes_.push_back(DimChange{out.size(), dim});
}

void EmulatorGuard::escape_done(char final, const std::string& out) {
    if (seq_.empty()) {
        if (final == 'c') { // RIS
            modes_ = DrawingModes{};
            printed_ = false;
            other_keys_ = key_flags_set_ = false;
            key_flags_ = 0;
            saved_dim_ = false;
            set_dim(false, out);
        } else if (final == '7') {
            saved_dim_ = dim_; // DECSC keeps the pen with the cursor
        } else if (final == '8') {
            set_dim(saved_dim_, out);
        }
        return;
    }
    if (seq_.size() == 1 && seq_[0] == '(') modes_.g0 = final;
    if (seq_.size() == 1 && seq_[0] == ')') modes_.g1 = final;
}

void EmulatorGuard::csi_done(char final, std::string& out) {
    if (seq_too_long_) return;
    const std::string_view s = seq_;
    std::size_t at = 0;
    char leader = 0;
    while (at < s.size() && s[at] >= 0x3C && s[at] <= 0x3F) {
        if (leader != 0) return; // more than one leader byte
        leader = s[at++];
    }
    std::vector<Parameter> params;
    Parameter current;
    bool any = false;
    while (at < s.size() && ((s[at] >= '0' && s[at] <= '9') || s[at] == ';' || s[at] == ':')) {
        const char ch = s[at++];
        any = true;
        if (ch == ';' || ch == ':') {
            params.push_back(current);
            current = Parameter{};
            current.sub = ch == ':';
        } else {
            const long digit = ch - '0';
            current.number = std::min(max_number, (current.number < 0 ? 0 : current.number) * 10 + digit);
        }
    }
    if (any) params.push_back(current);
    const std::string_view intermediates = s.substr(at);
    if (intermediates.size() > 2) return;
    for (char ch : intermediates)
        if (ch < 0x20 || ch > 0x2F) return; // parameter bytes after intermediates: malformed

    const bool sgr = final == 'm' && leader == 0 && intermediates.empty();
    auto emit = [&](const Parameter* p, std::size_t count) {
        out.append("\x1b[");
        if (leader != 0) out.push_back(leader);
        append_parameters(out, p, count);
        out.append(intermediates);
        out.push_back(final);
        if (sgr) set_dim(sgr_dim(p, count, dim_), out);
    };
    // REP unless the last character printed was plain ASCII: after nothing,
    // or after a combining mark, that libvterm repeats a character of width
    // 0 and never reaches the count.
    if (final == 'b' && leader == 0 && intermediates.empty() && !printed_) return;
    // Too many parameters with sub-parameters among them: cut or split,
    // they still lead that libvterm's SGR past its arguments.
    if (static_cast<int>(params.size()) > max_parameters &&
        std::any_of(params.begin(), params.end(), [](const Parameter& p) { return p.sub; }))
        return;
    if (static_cast<int>(params.size()) <= max_parameters) {
        emit(params.data(), params.size());
    } else if (sgr) {
        // One long SGR as several, none cutting a colour in two.
        std::size_t begin = 0, end = 0;
        while (end < params.size()) {
            const std::size_t n = sgr_item(params.data(), params.size(), end);
            if (end + n - begin > static_cast<std::size_t>(max_parameters)) {
                if (end > begin) emit(&params[begin], end - begin);
                begin = end;
            }
            end += n;
        }
        if (end > begin) {
            std::vector<Parameter> last(params.begin() + static_cast<std::ptrdiff_t>(begin), params.end());
            last[0].sub = false;
            emit(last.data(), std::min<std::size_t>(last.size(), max_parameters));
        }
    } else {
        emit(params.data(), max_parameters);
    }

    long numbers[max_parameters] = {};
    const int count = static_cast<int>(std::min<std::size_t>(params.size(), max_parameters));
    for (int k = 0; k < count; ++k) numbers[k] = params[static_cast<std::size_t>(k)].number;
    csi_modes(leader, intermediates, final, numbers, count, out);
}

void EmulatorGuard::csi_modes(char leader, std::string_view intermediates, char final, const long* numbers, int count,
                              const std::string& out) {
    if (!intermediates.empty()) {
        if (leader == 0 && intermediates == "!" && final == 'p') modes_ = DrawingModes{}; // DECSTR
        return;
    }
    if (leader == '>' && final == 'm' && count >= 1 && numbers[0] == 4) {
        other_keys_ = count >= 2 && numbers[1] > 0;
    } else if (leader == '>' && final == 'u') {
        key_flags_ = std::min(key_flags_ + 1, 64);
    } else if (leader == '<' && final == 'u') {
        key_flags_ =
            std::max(0, key_flags_ - static_cast<int>(count >= 1 && numbers[0] > 0 ? std::min(numbers[0], 64L) : 1));
    } else if (leader == '=' && final == 'u') {
        key_flags_set_ = count >= 1 && numbers[0] > 0;
    } else if (final == 'h' || final == 'l') {
        const bool on = final == 'h';
        for (int k = 0; k < count; ++k) {
            if (leader == '?' && numbers[k] == 6) modes_.origin = on;
            if (leader == '?' && numbers[k] == 7) modes_.autowrap = on;
            if (leader == 0 && numbers[k] == 4) modes_.insert = on;
            if (leader == '?' && (numbers[k] == 1048 || numbers[k] == 1049)) {
                if (on) saved_dim_ = dim_;
                else set_dim(saved_dim_, out);
            }
        }
    } else if (final == 'r' && leader == 0) {
        modes_.top = count > 0 && numbers[0] > 0 ? static_cast<int>(numbers[0]) : 0;
        modes_.bottom = count > 1 && numbers[1] > 0 ? static_cast<int>(numbers[1]) : 0;
    }
}

} // namespace kiv::session
