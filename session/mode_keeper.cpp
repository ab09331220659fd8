// A parser of the terminal's sequences, as far as it needs to know where one
// ends and which ones draw: text between them is skipped with memchr, so
// that following a flood of plain text costs next to nothing.
#include "session/mode_keeper.hpp"

#include <cstring>

namespace kiv::session {

namespace {

constexpr char esc = '\x1b';
// A held sequence longer than this is dropped whole; no mode needs as much.
constexpr std::size_t held_limit = 512;

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool one_of(char c, const char* set) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

// The continuation bytes a character begun at the end of `text` still
// lacks, and where it begins (text.size() when none is unfinished).
int unfinished(std::string_view text, std::size_t& begins) {
    begins = text.size();
    for (std::size_t k = 1; k <= 4 && k <= text.size(); ++k) {
        const auto b = static_cast<unsigned char>(text[text.size() - k]);
        if ((b & 0xC0) == 0x80) continue;
        if (b < 0xC0) return 0;
        const std::size_t need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        if (need < k) return 0;
        begins = text.size() - k;
        return static_cast<int>(need - (k - 1));
    }
    return 0;
}

// Whether a sequence that has ended sets a mode (or asks something) rather
// than draws or moves the cursor.
bool sets_mode(bool csi, char private_marker, char intermediate, char final_byte, std::size_t length) {
    if (!csi) {
        if (intermediate == 0) return one_of(final_byte, "c=><Z");
        return !one_of(intermediate, "()*+-./#");
    }
    if (private_marker == 0 && intermediate == 0) {
        // CSI s and CSI u without parameters save and restore the cursor;
        // with them they set margins or keyboard modes.
        if (final_byte == 's' || final_byte == 'u') return length > 3;
        return !one_of(final_byte, "@ABCDEFGHIJKLMPSTXZ`abdefmI");
    }
    if (private_marker == '?' && intermediate == 0) return !one_of(final_byte, "JK");
    if (intermediate == '$') return !one_of(final_byte, "xz{vrt");
    if (intermediate == '\'') return !one_of(final_byte, "}~");
    if (intermediate == ' ') return !one_of(final_byte, "@A");
    return true;
}

} // namespace

void ModeKeeper::follow(std::string_view bytes) {
    run(bytes, nullptr);
}

void ModeKeeper::keep(std::string_view bytes, std::string& out) {
    run(bytes, &out);
}

std::string ModeKeeper::resume() {
    std::string held;
    if (!passing_ && state_ != State::ground) held.swap(held_);
    if (!utf8_passing_ && utf8_left_ > 0) held.swap(held_);
    held_.clear();
    passing_ = true;
    utf8_passing_ = true;
    return held;
}

std::string ModeKeeper::interrupt() {
    replay_.clear();
    // (A character begun is left as it is: terminals differ on what they
    // keep of one across the drawing's sequences.)
    if (state_ == State::ground || !passing_) return {};
    if (!begun_overlong_) replay_ = begun_;
    return std::string(1, '\x18');
}

std::string ModeKeeper::take_replay() {
    std::string r;
    r.swap(replay_);
    return r;
}

void ModeKeeper::note(char c) {
    if (begun_.size() < held_limit) begun_.push_back(c);
    else begun_overlong_ = true;
}

void ModeKeeper::add(char c, std::string* out) {
    if (passing_) {
        note(c);
        if (out != nullptr) out->push_back(c);
    } else if (held_.size() < held_limit) {
        held_.push_back(c);
    } else {
        overlong_ = true;
    }
}

void ModeKeeper::begin_escape(std::string* out) {
    state_ = State::escape;
    private_ = intermediate_ = 0;
    overlong_ = false;
    utf8_left_ = 0;
    held_.clear();
    passing_ = out == nullptr;
    begun_.assign(passing_ ? 1 : 0, esc);
    begun_overlong_ = false;
    if (out == nullptr) return;
    held_.push_back(esc);
}

void ModeKeeper::finish_sequence(std::string* out, char final_byte) {
    const bool csi = state_ == State::csi;
    add(final_byte, out);
    state_ = State::ground;
    begun_.clear();
    if (passing_ || out == nullptr) {
        held_.clear();
        return;
    }
    if (!overlong_ && sets_mode(csi, private_, intermediate_, final_byte, held_.size())) out->append(held_);
    held_.clear();
}

void ModeKeeper::run(std::string_view bytes, std::string* out) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        if (state_ == State::ground) {
            // The rest of a character begun earlier.
            while (utf8_left_ > 0 && i < n && continuation(bytes[i])) {
                if (out != nullptr) {
                    if (utf8_passing_) out->push_back(bytes[i]);
                    else held_.push_back(bytes[i]);
                }
                ++i;
                if (--utf8_left_ == 0 && !utf8_passing_) held_.clear();
            }
            if (utf8_left_ > 0 && i < n) {
                utf8_left_ = 0;
                if (!utf8_passing_) held_.clear();
            }
            if (i == n) break;
            const void* found = std::memchr(bytes.data() + i, esc, n - i);
            const std::size_t end =
                found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : n;
            const std::string_view text = bytes.substr(i, end - i);
            if (out != nullptr) {
                // A held-back terminal still rings its bell.
                for (std::size_t b = text.find('\a'); b != std::string_view::npos; b = text.find('\a', b + 1))
                    out->push_back('\a');
            }
            std::size_t begins = 0;
            utf8_left_ = unfinished(text, begins);
            utf8_passing_ = out == nullptr;
            if (utf8_left_ > 0 && out != nullptr) held_.assign(text.substr(begins));
            i = end;
            if (i < n) {
                begin_escape(out);
                ++i;
            }
            continue;
        }
        const char c = bytes[i++];
        if (c == '\x18' || c == '\x1a') {
            // CAN and SUB end any sequence.
            if (passing_ && out != nullptr) out->push_back(c);
            state_ = State::ground;
            held_.clear();
            begun_.clear();
            continue;
        }
        if (state_ == State::string || state_ == State::string_escape) {
            if (state_ == State::string_escape && c != '\\' && c != esc) {
                // ESC that was no string terminator: the string ended, and
                // a sequence begins whose ESC has passed already.
                state_ = State::escape;
                private_ = intermediate_ = 0;
                overlong_ = false;
                begun_.assign(1, esc);
                begun_overlong_ = false;
                --i;
                continue;
            }
            if (passing_) note(c);
            if (passing_ && out != nullptr) out->push_back(c);
            if (c == esc) {
                state_ = State::string_escape;
            } else if (c == '\a' || state_ == State::string_escape) {
                state_ = State::ground;
                begun_.clear();
            }
            continue;
        }
        if (c == esc) {
            begin_escape(out);
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            // Controls inside a sequence act on their own.
            if (passing_ && out != nullptr) out->push_back(c);
            continue;
        }
        if (state_ == State::escape) {
            if (c == '[') {
                state_ = State::csi;
                add(c, out);
            } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                // Strings pass whole: titles, clipboard, queries.
                state_ = State::string;
                if (!passing_ && out != nullptr) {
                    out->append(held_);
                    begun_ = held_;
                }
                held_.clear();
                passing_ = true;
                add(c, out);
            } else if (c >= 0x20 && c <= 0x2F) {
                state_ = State::escape_intermediate;
                intermediate_ = c;
                add(c, out);
            } else {
                finish_sequence(out, c);
            }
            continue;
        }
        if (state_ == State::escape_intermediate) {
            if (c >= 0x20 && c <= 0x2F) add(c, out);
            else finish_sequence(out, c);
            continue;
        }
        // CSI: a private marker first, parameters, intermediates, a final.
        if (c >= 0x30 && c <= 0x3F) {
            if (private_ == 0 && held_.size() == 2 && one_of(c, "<=>?")) private_ = c;
            add(c, out);
        } else if (c >= 0x20 && c <= 0x2F) {
            intermediate_ = c;
            add(c, out);
        } else {
            finish_sequence(out, c);
        }
    }
}

} // namespace kiv::session
