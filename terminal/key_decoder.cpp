// libtermkey's keys to PC make and break codes.
#include "terminal/key_decoder.hpp"

#include "pc/keys.hpp"
#include "terminal/character_map.hpp"

#include <poll.h>
#include <termkey.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kiv::session {

namespace {

namespace scan = pc::scan;

struct PcKey {
    std::uint8_t scan = 0;
    bool shift = false, ctrl = false, alt = false;
};

std::optional<PcKey> symbol_key(TermKeySym sym) {
    switch (sym) {
    case TERMKEY_SYM_BACKSPACE: return PcKey{scan::backspace};
    case TERMKEY_SYM_TAB: return PcKey{scan::tab};
    case TERMKEY_SYM_ENTER: return PcKey{scan::enter};
    case TERMKEY_SYM_KPENTER: return PcKey{scan::enter};
    case TERMKEY_SYM_ESCAPE: return PcKey{scan::esc};
    case TERMKEY_SYM_SPACE: return PcKey{scan::space};
    case TERMKEY_SYM_UP: return PcKey{scan::up};
    case TERMKEY_SYM_DOWN: return PcKey{scan::down};
    case TERMKEY_SYM_LEFT: return PcKey{scan::left};
    case TERMKEY_SYM_RIGHT: return PcKey{scan::right};
    case TERMKEY_SYM_BEGIN: return PcKey{scan::pad5};
    case TERMKEY_SYM_INSERT: return PcKey{scan::ins};
    case TERMKEY_SYM_DELETE: return PcKey{scan::del};
    case TERMKEY_SYM_DEL: return PcKey{scan::backspace};
    case TERMKEY_SYM_PAGEUP: return PcKey{scan::pg_up};
    case TERMKEY_SYM_PAGEDOWN: return PcKey{scan::pg_dn};
    case TERMKEY_SYM_HOME: return PcKey{scan::home};
    case TERMKEY_SYM_END: return PcKey{scan::end};
    case TERMKEY_SYM_KP0: return PcKey{scan::ins};
    case TERMKEY_SYM_KP1: return PcKey{scan::end};
    case TERMKEY_SYM_KP2: return PcKey{scan::down};
    case TERMKEY_SYM_KP3: return PcKey{scan::pg_dn};
    case TERMKEY_SYM_KP4: return PcKey{scan::left};
    case TERMKEY_SYM_KP5: return PcKey{scan::pad5};
    case TERMKEY_SYM_KP6: return PcKey{scan::right};
    case TERMKEY_SYM_KP7: return PcKey{scan::home};
    case TERMKEY_SYM_KP8: return PcKey{scan::up};
    case TERMKEY_SYM_KP9: return PcKey{scan::pg_up};
    case TERMKEY_SYM_KPPLUS: return PcKey{scan::pad_plus};
    case TERMKEY_SYM_KPMINUS: return PcKey{scan::pad_minus};
    case TERMKEY_SYM_KPMULT: return PcKey{scan::pad_star};
    case TERMKEY_SYM_KPDIV: return PcKey{scan::slash};
    case TERMKEY_SYM_KPPERIOD: return PcKey{scan::del};
    default: return std::nullopt;
    }
}

// The keypad keys that type the digits 0-9 with Alt held.
constexpr std::uint8_t pad_digits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

void press(std::vector<std::vector<std::uint8_t>>& keys, const PcKey& k) {
    auto& out = keys.emplace_back();
    if (k.ctrl) out.push_back(scan::ctrl);
    if (k.alt) out.push_back(scan::alt);
    if (k.shift) out.push_back(scan::left_shift);
    out.push_back(k.scan);
    out.push_back(static_cast<std::uint8_t>(k.scan | 0x80));
    if (k.shift) out.push_back(scan::left_shift | 0x80);
    if (k.alt) out.push_back(scan::alt | 0x80);
    if (k.ctrl) out.push_back(scan::ctrl | 0x80);
}

void alt_keypad(std::vector<std::vector<std::uint8_t>>& keys, std::uint8_t code) {
    auto& out = keys.emplace_back();
    out.push_back(scan::alt);
    const int digits[3] = {code / 100, code / 10 % 10, code % 10};
    bool leading = true;
    for (int i = 0; i < 3; ++i) {
        if (leading && digits[i] == 0 && i < 2) continue;
        leading = false;
        out.push_back(pad_digits[digits[i]]);
        out.push_back(static_cast<std::uint8_t>(pad_digits[digits[i]] | 0x80));
    }
    out.push_back(scan::alt | 0x80);
}

void decode_function(PcKey k, bool ctrl, bool alt, DecodedInput& out) {
    k.ctrl = ctrl;
    k.alt = alt;
    press(out.keys, k);
}

void decode_key(const TermKeyKey& key, DecodedInput& out) {
    const bool shift = (key.modifiers & TERMKEY_KEYMOD_SHIFT) != 0;
    const bool alt = (key.modifiers & TERMKEY_KEYMOD_ALT) != 0;
    const bool ctrl = (key.modifiers & TERMKEY_KEYMOD_CTRL) != 0;
    std::optional<PcKey> k;
    switch (key.type) {
    case TERMKEY_TYPE_UNICODE: {
        const long c = key.code.codepoint;
        if (c == 0x1B) {
            k = PcKey{scan::esc};
        } else if (c == 'j' && ctrl && !alt) {
            k = PcKey{scan::enter}; // Ctrl-J stands in for Ctrl-Enter
        } else if (c > 0 && c < 0x80) {
            const auto typed = pc::key_for_char(static_cast<char>(c));
            if (!typed) return;
            k = PcKey{typed->scan, (typed->modifiers & pc::shift) != 0};
        } else if (c >= 0x80 && !ctrl && !alt) {
            const std::uint8_t b = unicode_to_cp437(static_cast<char32_t>(c));
            if (b >= 0x80 || b < 0x20) alt_keypad(out.keys, b);
            else if (const auto typed = pc::key_for_char(static_cast<char>(b))) press(out.keys, PcKey{typed->scan, (typed->modifiers & pc::shift) != 0});
            return;
        }
        break;
    }
    case TERMKEY_TYPE_FUNCTION: {
        // Terminal descriptions number the shifted function keys on: F13-F24
        // are Shift with F1-F12, then Ctrl, Ctrl+Shift and Alt.
        const int n = key.code.number;
        if (n < 1 || n > 60) break;
        const int base = (n - 1) % 12 + 1, group = (n - 1) / 12;
        k = PcKey{static_cast<std::uint8_t>(base <= 10 ? scan::f1 + base - 1 : 0x57 + base - 11)};
        k->shift = group == 1 || group == 3;
        if (group == 2 || group == 3) return decode_function(*k, true, alt, out);
        if (group == 4) return decode_function(*k, ctrl, true, out);
        break;
    }
    case TERMKEY_TYPE_KEYSYM: k = symbol_key(key.code.sym); break;
    default: break;
    }
    if (!k) return;
    k->shift = k->shift || shift;
    k->alt = alt;
    k->ctrl = ctrl;
    press(out.keys, *k);
}

} // namespace

KeyDecoder::KeyDecoder(const char* term) {
    tk_ = termkey_new_abstract(term != nullptr && *term != '\0' ? term : "xterm",
                               TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CTRLC);
    if (tk_ != nullptr) termkey_set_canonflags(tk_, termkey_get_canonflags(tk_) | TERMKEY_CANON_DELBS);
}

KeyDecoder::~KeyDecoder() {
    if (tk_ != nullptr) termkey_destroy(tk_);
}

DecodedInput KeyDecoder::push(std::string_view bytes) {
    if (tk_ == nullptr) return {};
    while (!bytes.empty()) {
        const std::size_t n = termkey_push_bytes(tk_, bytes.data(), bytes.size());
        if (n == 0) break; // its buffer is full: what does not fit is dropped
        bytes.remove_prefix(n);
    }
    return drain(false);
}

std::optional<int> KeyDecoder::pending_wait() const {
    if (!pending_ || tk_ == nullptr) return std::nullopt;
    return termkey_get_waittime(tk_);
}

DecodedInput KeyDecoder::flush() { return drain(true); }

DecodedInput KeyDecoder::drain(bool force) {
    DecodedInput out;
    pending_ = false;
    if (tk_ == nullptr) return out;
    TermKeyKey key;
    for (;;) {
        const TermKeyResult r = force ? termkey_getkey_force(tk_, &key) : termkey_getkey(tk_, &key);
        if (r == TERMKEY_RES_AGAIN) {
            pending_ = true;
            break;
        }
        if (r != TERMKEY_RES_KEY) break;
        if (key.type == TERMKEY_TYPE_MODEREPORT) {
            int initial = 0, mode = 0, value = 0;
            // Only one mode is ever asked about; libtermkey keeps just the
            // low byte of the mode's number.
            if (termkey_interpret_modereport(tk_, &key, &initial, &mode, &value) == TERMKEY_RES_KEY && initial == '?' &&
                (mode & 0xFF) == (2026 & 0xFF))
                out.synchronized_update = value == 1 || value == 2;
            continue;
        }
        decode_key(key, out);
    }
    return out;
}

bool read_terminal_keys(int fd, int stop_fd, const std::function<void(const DecodedInput&)>& deliver) {
    KeyDecoder decoder(std::getenv("TERM"));
    char buffer[4096];
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        const auto wait = decoder.pending_wait();
        const int r = ::poll(p, 2, wait ? *wait : -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || p[1].revents != 0) return true;
        if (r == 0) {
            deliver(decoder.flush());
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        deliver(decoder.push(std::string_view(buffer, static_cast<std::size_t>(n))));
    }
}

} // namespace kiv::session
