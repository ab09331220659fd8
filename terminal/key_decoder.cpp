// libtermkey's keys to PC make and break codes.
#include "terminal/key_decoder.hpp"

#include "pc/keys.hpp"
#include "terminal/character_map.hpp"

#include <poll.h>
#include <termkey.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kiv::session {

namespace {

namespace scan = pc::scan;

// One key press as the PC sees it: the set 1 make code and the modifiers to hold around it. press
// turns it into codes.
struct PcKey {
    std::uint8_t scan = 0;
    bool shift = false, ctrl = false, alt = false;
};

// Gives the scan code alone; decode_key adds the modifiers afterwards. A symbol without a PC key
// gives nullopt, and its bytes then go on without codes.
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
    case TERMKEY_SYM_FIND: return PcKey{scan::home};  // ESC[1~, as tmux and the console send Home
    case TERMKEY_SYM_SELECT: return PcKey{scan::end}; // ESC[4~
    case TERMKEY_SYM_END: return PcKey{scan::end};
    // The keypad's digits come out as the navigation keys printed beneath them, which is also how
    // alt_keypad's pad_digits reach the same physical keys.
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

// Appends one key: modifiers down, the key down and up, then the modifiers up in reverse order, so
// each one encloses the key. A break code is the make code with bit 80h set. Shift+F1 gives
// left_shift, f1, f1|80h, left_shift|80h. The returned entry lets the caller add the terminal's
// bytes and flags.
DecodedKey& press(DecodedInput& out, const PcKey& k) {
    auto& key = out.keys.emplace_back();
    auto& codes = key.codes;
    if (k.ctrl) codes.push_back(scan::ctrl);
    if (k.alt) codes.push_back(scan::alt);
    if (k.shift) codes.push_back(scan::left_shift);
    codes.push_back(k.scan);
    codes.push_back(static_cast<std::uint8_t>(k.scan | 0x80));
    if (k.shift) codes.push_back(scan::left_shift | 0x80);
    if (k.alt) codes.push_back(scan::alt | 0x80);
    if (k.ctrl) codes.push_back(scan::ctrl | 0x80);
    return key;
}

// Types a character by its decimal code with Alt held down, as the PC's BIOS accepts it; the
// character is complete when Alt is released, so that break code has to come last. Code 130 sends
// the pad's 1, 3 and 0: 4F CF 51 D1 52 D2 between Alt's make and break.
DecodedKey& alt_keypad(DecodedInput& out, std::uint8_t code) {
    auto& key = out.keys.emplace_back();
    auto& codes = key.codes;
    codes.push_back(scan::alt);
    const int digits[3] = {code / 100, code / 10 % 10, code % 10};
    bool leading = true;
    for (int i = 0; i < 3; ++i) {
        // Leading zeros are skipped but inner ones kept: 7 sends one digit, 105 sends 1, 0, 5. The
        // test on i leaves the last digit in, so code 0 still types a single 0.
        if (leading && digits[i] == 0 && i < 2) continue;
        leading = false;
        codes.push_back(pad_digits[digits[i]]);
        codes.push_back(static_cast<std::uint8_t>(pad_digits[digits[i]] | 0x80));
    }
    codes.push_back(scan::alt | 0x80);
    return key;
}

// Appends an entry that has bytes but no scan codes, for input with no key on the PC keyboard.
// Empty input adds nothing, so callers may pass whatever is left over.
void beside(DecodedInput& out, std::string bytes, bool paste = false) {
    if (bytes.empty()) return;
    auto& key = out.keys.emplace_back();
    key.bytes = std::move(bytes);
    key.beside = true;
    key.paste = paste;
}

// A key in the terminal's extended reports (CSI u, modifyOtherKeys), which
// the session asks for and its programs may not understand.
bool extended_report(std::string_view bytes) {
    // The shortest report has four bytes, such as ESC [ 9 u, which also keeps substr(2, 3) in
    // range. A tilde counts only after "27;": ESC[27;5;13~ is an extended report, while ESC[3~ is
    // an ordinary Delete.
    if (bytes.size() < 4 || bytes[0] != '\x1b' || bytes[1] != '[') return false;
    return bytes.back() == 'u' || (bytes.back() == '~' && bytes.substr(2, 3) == "27;");
}

// Adds at most one entry to out for a key of libtermkey's and hands it the terminal's own bytes:
// scan codes with bytes for a key the PC has, codes marked beside for a character beyond ASCII, or
// bytes alone when nothing on the keyboard matches.
void decode_key(const TermKeyKey& key, std::string bytes, DecodedInput& out) {
    const bool shift = (key.modifiers & TERMKEY_KEYMOD_SHIFT) != 0;
    const bool alt = (key.modifiers & TERMKEY_KEYMOD_ALT) != 0;
    const bool ctrl = (key.modifiers & TERMKEY_KEYMOD_CTRL) != 0;
    const bool extended = extended_report(bytes);
    std::optional<PcKey> k;
    switch (key.type) {
    case TERMKEY_TYPE_UNICODE: {
        const long c = key.code.codepoint;
        // Escape can arrive as a code point instead of a symbol; it is caught before the ASCII
        // branch looks characters up.
        if (c == 0x1B) {
            k = PcKey{scan::esc};
        } else if (c == 'j' && ctrl && !alt) {
            k = PcKey{scan::enter}; // Ctrl-J stands in for Ctrl-Enter
        } else if (c > 0 && c < 0x80) {
            const auto typed = pc::key_for_char(static_cast<char>(c));
            if (!typed) return beside(out, std::move(bytes));
            // A capital or a shifted sign arrives as the character itself, often without a Shift
            // modifier, so Shift comes from the key that types it: 'A' becomes the A key with
            // Shift.
            k = PcKey{typed->scan, (typed->modifiers & pc::shift) != 0};
        } else if (c >= 0x80 && !ctrl && !alt) {
            // Beside the keyboard, except in a pop-up, which gets the
            // character of code page 437 that stands for it.
            const std::uint8_t b = unicode_to_cp437(static_cast<char32_t>(c));
            DecodedKey* typed = nullptr;
            if (b >= 0x80 || b < 0x20) typed = &alt_keypad(out, b);
            else if (const auto on_key = pc::key_for_char(static_cast<char>(b)))
                typed = &press(out, PcKey{on_key->scan, (on_key->modifiers & pc::shift) != 0});
            if (typed == nullptr) return beside(out, std::move(bytes));
            // The entry carries both forms, codes and original bytes, and beside marks that the
            // codes are not the plain form of the key.
            typed->bytes = std::move(bytes);
            typed->beside = true;
            return;
        } else {
            return beside(out, std::move(bytes));
        }
        break;
    }
    case TERMKEY_TYPE_FUNCTION: {
        // Terminal descriptions number the shifted function keys on: F13-F24
        // are Shift with F1-F12, then Ctrl, Ctrl+Shift and Alt.
        const int n = key.code.number;
        // Five groups of twelve are known. A number outside them leaves k empty, so the bytes go
        // on without codes.
        if (n < 1 || n > 60) break;
        const int base = (n - 1) % 12 + 1, group = (n - 1) / 12;
        // F1 to F10 have consecutive scan codes, but F11 and F12 lie apart at 57h and 58h. F13
        // gives base 1 and group 1, which is Shift+F1; F36 gives base 12 and group 2, which is
        // Ctrl+F12.
        k = PcKey{static_cast<std::uint8_t>(base <= 10 ? scan::f1 + base - 1 : 0x57 + base - 11)};
        k->shift = shift || group == 1 || group == 3;
        k->ctrl = ctrl || group == 2 || group == 3;
        k->alt = alt || group == 4;
        // Pressed here and not at the end of the function, where alt and ctrl are overwritten with
        // the reported modifiers and the ones taken from the group would be lost.
        DecodedKey& pressed = press(out, *k);
        pressed.bytes = std::move(bytes);
        pressed.extended = extended;
        return;
    }
    case TERMKEY_TYPE_KEYSYM: k = symbol_key(key.code.sym); break;
    default: break;
    }
    if (!k) return beside(out, std::move(bytes));
    // Shift is merged because the character lookup may have set it already; alt and ctrl are still
    // unset at this point and are simply assigned.
    k->shift = k->shift || shift;
    k->alt = alt;
    k->ctrl = ctrl;
    DecodedKey& pressed = press(out, *k);
    pressed.bytes = std::move(bytes);
    pressed.extended = extended;
}

// Bracketed paste encloses pasted text in these two sequences. They and the mouse prefix are
// looked for before libtermkey gets the bytes, so that pasted text is not decoded as key presses.
constexpr std::string_view paste_start = "\x1b[200~";
constexpr std::string_view paste_end = "\x1b[201~";
constexpr std::string_view mouse_start = "\x1b[<";

// How much of the end of `s` begins `marker` (never all of it).
std::size_t marker_prefix(std::string_view s, std::string_view marker) {
    // The longest candidate is tried first, so the whole split marker is kept back. Text ending in
    // ESC [ 2 gives 3 for paste_start and 0 for mouse_start.
    for (std::size_t n = std::min(s.size(), marker.size() - 1); n > 0; --n)
        if (s.substr(s.size() - n) == marker.substr(0, n)) return n;
    return 0;
}

} // namespace

KeyDecoder::KeyDecoder(const char* term) {
    // The abstract instance has no file descriptor: bytes are pushed in by push_keys. A null or
    // empty name falls back to xterm.
    tk_ = termkey_new_abstract(term != nullptr && *term != '\0' ? term : "xterm",
                               TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CTRLC);
    // Makes libtermkey report the DEL byte, which many terminals send for Backspace, as Backspace.
    if (tk_ != nullptr) termkey_set_canonflags(tk_, termkey_get_canonflags(tk_) | TERMKEY_CANON_DELBS);
}

KeyDecoder::~KeyDecoder() {
    if (tk_ != nullptr) termkey_destroy(tk_);
}

// Splits the input into keys, mouse reports and pastes, keeping their order in the result. State
// lasts between calls, since a read may end anywhere: held_ is an undecided tail, in_paste_ an
// open paste, and pending_ a sequence that libtermkey has not finished.
DecodedInput KeyDecoder::push(std::string_view bytes) {
    DecodedInput out;
    if (tk_ == nullptr) return out;
    std::string joined;
    if (!held_.empty()) {
        joined = std::move(held_);
        held_.clear();
        joined.append(bytes);
        // The view now points into joined, which has to live as long as the loop below.
        bytes = joined;
    }
    while (!bytes.empty()) {
        if (in_paste_) {
            push_paste(bytes, out);
            continue;
        }
        // npos is the largest value, so the minimum is the marker that comes first, or npos when
        // neither is there.
        const std::size_t start = std::min(bytes.find(paste_start), bytes.find(mouse_start));
        if (start == std::string_view::npos) {
            // A read may end inside a marker: that part waits.
            const std::size_t keep = std::max(marker_prefix(bytes, paste_start), marker_prefix(bytes, mouse_start));
            push_keys(bytes.substr(0, bytes.size() - keep), out);
            held_.assign(bytes.substr(bytes.size() - keep));
            break;
        }
        push_keys(bytes.substr(0, start), out);
        // What libtermkey still holds (a lone ESC) is a key of its own.
        if (pending_) {
            // Forced out before the marker is handled, so that the unfinished key keeps its place
            // ahead of the paste or mouse report.
            DecodedInput rest = drain(true);
            out.keys.insert(out.keys.end(), rest.keys.begin(), rest.keys.end());
        }
        if (bytes.substr(start, mouse_start.size()) == mouse_start) {
            // An SGR mouse report (libtermkey takes it apart): up to its final byte.
            std::size_t end = start + mouse_start.size();
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
            // A report cut off by the end of the read waits in held_ for the rest. From 64 bytes
            // on without a final byte it is passed on as it stands, so held_ cannot grow without
            // limit.
            if (end == bytes.size() && end - start < 64) {
                held_.assign(bytes.substr(start));
                break;
            }
            end = std::min(end + 1, bytes.size());
            beside(out, std::string(bytes.substr(start, end - start)));
            bytes.remove_prefix(end);
            continue;
        }
        // The start marker is passed on too. The loop then hands the remaining bytes to
        // push_paste, and if there are none the open paste carries over to the next call.
        in_paste_ = true;
        paste_tail_.clear();
        beside(out, std::string(paste_start), true);
        bytes.remove_prefix(start + paste_start.size());
    }
    return out;
}

// Passes pasted text on unread until the end marker. It takes all of the caller's bytes and
// empties the view, which ends the loop in push; text after the paste goes through a nested push.
void KeyDecoder::push_paste(std::string_view& bytes, DecodedInput& out) {
    std::string text = std::move(paste_tail_);
    paste_tail_.clear();
    text.append(bytes);
    bytes = {};
    const std::size_t end = text.find(paste_end);
    if (end == std::string::npos) {
        // An end marker may be split between reads: for "abc" ESC [ 2 0 the text abc is delivered
        // and the last four bytes wait in paste_tail_.
        const std::size_t keep = marker_prefix(text, paste_end);
        paste_tail_ = text.substr(text.size() - keep);
        text.resize(text.size() - keep);
        beside(out, std::move(text), true);
        return;
    }
    const std::size_t after = end + paste_end.size();
    beside(out, text.substr(0, after), true);
    // Cleared before the nested push, which would otherwise take the following keys for pasted
    // text.
    in_paste_ = false;
    // What follows the paste is read again as keys (the caller's view of
    // it would point into `text`, which goes away).
    held_ = text.substr(after);
    if (!held_.empty()) {
        std::string rest = std::move(held_);
        // held_ has to be empty here, or push would put the same bytes in front of rest a second
        // time.
        held_.clear();
        DecodedInput more = push(rest);
        out.keys.insert(out.keys.end(), more.keys.begin(), more.keys.end());
        if (more.synchronized_update) out.synchronized_update = more.synchronized_update;
    }
}

// Feeds libtermkey and collects the finished keys. The closing drain runs even for empty input, so
// pending_ is up to date when push tests it.
void KeyDecoder::push_keys(std::string_view bytes, DecodedInput& out) {
    // libtermkey's buffer is small: what does not fit goes in after the
    // keys decoded so far have made room.
    while (!bytes.empty()) {
        const std::size_t room = termkey_get_buffer_remaining(tk_);
        if (room == 0) {
            DecodedInput part = drain(false);
            out.keys.insert(out.keys.end(), part.keys.begin(), part.keys.end());
            // Taken over only when set, so that a piece without a report leaves an earlier answer
            // in place.
            if (part.synchronized_update) out.synchronized_update = part.synchronized_update;
            if (termkey_get_buffer_remaining(tk_) == 0) {
                // A sequence as long as the buffer: taken as it stands.
                part = drain(true);
                out.keys.insert(out.keys.end(), part.keys.begin(), part.keys.end());
            }
            if (termkey_get_buffer_remaining(tk_) == 0) return; // cannot happen; never spin
            continue;
        }
        const std::size_t n = termkey_push_bytes(tk_, bytes.data(), std::min(room, bytes.size()));
        if (n == static_cast<std::size_t>(-1) || n == 0) return;
        // unread_ mirrors the bytes libtermkey accepted, which lets drain cut out each key's own
        // bytes by count.
        unread_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    DecodedInput part = drain(false);
    out.keys.insert(out.keys.end(), part.keys.begin(), part.keys.end());
    if (part.synchronized_update) out.synchronized_update = part.synchronized_update;
}

// How long to wait for more input before calling flush, in milliseconds, or nullopt when nothing
// undecided is held. A split paste end marker does not count, so an open paste has no time limit.
std::optional<int> KeyDecoder::pending_wait() const {
    if ((!pending_ && held_.empty()) || tk_ == nullptr) return std::nullopt;
    return termkey_get_waittime(tk_);
}

// Called when the wait ran out: what looked like the start of a sequence is now decided. A lone
// ESC moves from held_ into libtermkey, which still calls it unfinished, and the forced drain then
// turns it into the Escape key.
DecodedInput KeyDecoder::flush() {
    DecodedInput out;
    if (!held_.empty()) {
        // Not a paste after all: keys (a lone ESC, Alt+[ ...).
        const std::string held = std::move(held_);
        held_.clear();
        push_keys(held, out);
    }
    DecodedInput rest = drain(true);
    out.keys.insert(out.keys.end(), rest.keys.begin(), rest.keys.end());
    if (rest.synchronized_update) out.synchronized_update = rest.synchronized_update;
    return out;
}

// Takes keys from libtermkey until none is left or the rest is unfinished. With force, an
// unfinished sequence is read as the keys it contains.
DecodedInput KeyDecoder::drain(bool force) {
    DecodedInput out;
    pending_ = false;
    if (tk_ == nullptr) return out;
    TermKeyKey key;
    for (;;) {
        const std::size_t before = termkey_get_buffer_remaining(tk_);
        const TermKeyResult r = force ? termkey_getkey_force(tk_, &key) : termkey_getkey(tk_, &key);
        // The bytes libtermkey took for this key are the key's own, less
        // those of a sequence it handed out before and only now lets go of.
        std::size_t used = termkey_get_buffer_remaining(tk_) - before;
        // owed_ counts bytes already given to an earlier key but still in libtermkey's buffer. If
        // ESC [ was released first and three more bytes were claimed for it, the next call frees
        // those three and they must not be charged to the new key.
        const std::size_t late = std::min(used, owed_);
        used -= late;
        owed_ -= late;
        used = std::min(used, unread_.size());
        std::string bytes = unread_.substr(0, used);
        unread_.erase(0, used);
        // A complete sequence ends in a byte from 40h to 7Eh. The length is tested apart because
        // '[' is itself 5Bh and would pass for a final byte.
        if (r == TERMKEY_RES_KEY && bytes.size() >= 2 && bytes[0] == '\x1b' && bytes[1] == '[' &&
            (bytes.size() == 2 || bytes.back() < 0x40 || bytes.back() > 0x7E)) {
            // A sequence libtermkey does not know (a terminal's answer to a
            // query): it keeps its bytes until the next key; all of them are
            // this one's.
            std::size_t end = 0;
            while (end < unread_.size() && (unread_[end] < 0x40 || unread_[end] > 0x7E)) ++end;
            // The final byte belongs to the sequence as well; without one, everything unread is
            // taken.
            if (end < unread_.size()) ++end;
            bytes += unread_.substr(0, end);
            unread_.erase(0, end);
            owed_ += end;
        }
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
                (mode & 0xFF) == (2026 & 0xFF)) {
                // Values 1 and 2 mean the mode is set or reset, so the terminal knows it; other
                // values count as no support. The report is used up here and does not become a
                // key.
                out.synchronized_update = value == 1 || value == 2;
                continue;
            }
        }
        decode_key(key, std::move(bytes), out);
    }
    return out;
}

// Reads until told to stop. Returns true when stop_fd has an event or poll fails, and false when
// the input ends or reading fails.
bool read_terminal_keys(int fd, int stop_fd, const std::function<void(const DecodedInput&)>& deliver) {
    KeyDecoder decoder(std::getenv("TERM"));
    char buffer[4096];
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        const auto wait = decoder.pending_wait();
        // Without undecided input the poll waits indefinitely; otherwise its timeout is what tells
        // a lone ESC from the start of a sequence.
        const int r = ::poll(p, 2, wait ? *wait : -1);
        if (r < 0 && errno == EINTR) continue;
        // The stop descriptor is looked at before the input, so waiting keys do not delay the
        // stop.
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
