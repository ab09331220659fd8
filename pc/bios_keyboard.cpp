// The keyboard side of the BIOS: INT 09h turns make and break codes into
// shift flags and key words of the US layout, INT 16h reads and peeks the
// 16-slot buffer at 0040:001Eh, waiting at interruption points.
#include "pc/bios.hpp"

#include "pc/keyboard_controller.hpp"
#include "pc/keys.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"

#include <array>

namespace kiv::pc {

namespace {

constexpr std::uint8_t right_shift_bit = 0x01, left_shift_bit = 0x02, ctrl_bit = 0x04, alt_bit = 0x08;
constexpr std::uint8_t scroll_bit = 0x10, num_bit = 0x20, caps_bit = 0x40, insert_bit = 0x80;

// One row of the translation table: the key word for normal, Shift, Ctrl
// and Alt, 0 where the combination stores nothing.
struct KeyRow {
    std::uint16_t normal, shift, ctrl, alt;
};

// Make codes 01h-58h, US layout.
constexpr std::array<KeyRow, 0x59> make_table() {
    std::array<KeyRow, 0x59> t{};
    auto set = [&t](std::uint8_t sc, std::uint16_t n, std::uint16_t s, std::uint16_t c, std::uint16_t a) {
        t[sc] = KeyRow{n, s, c, a};
    };
    auto word = [](std::uint8_t sc, std::uint8_t ch) { return static_cast<std::uint16_t>((sc << 8) | ch); };
    // Escape, digits row, Backspace, Tab.
    set(0x01, word(0x01, 0x1B), word(0x01, 0x1B), word(0x01, 0x1B), 0);
    const char digits[] = "1234567890-=";
    const char digits_s[] = "!@#$%^&*()_+";
    for (std::uint8_t i = 0; i < 12; ++i) {
        const auto sc = static_cast<std::uint8_t>(0x02 + i);
        std::uint16_t c = 0;
        if (sc == 0x03) c = word(0x03, 0x00); // Ctrl-2: NUL
        if (sc == 0x07) c = word(0x07, 0x1E); // Ctrl-6: RS
        if (sc == 0x0C) c = word(0x0C, 0x1F); // Ctrl--: US
        set(sc, word(sc, static_cast<std::uint8_t>(digits[i])), word(sc, static_cast<std::uint8_t>(digits_s[i])), c,
            static_cast<std::uint16_t>((0x78 + i) << 8)); // Alt-1..Alt-= are 7800h-8300h
    }
    set(0x0E, word(0x0E, 0x08), word(0x0E, 0x08), word(0x0E, 0x7F), 0);
    set(0x0F, word(0x0F, 0x09), word(0x0F, 0x00), 0, 0);
    // Letter rows and punctuation.
    struct Span {
        std::uint8_t first;
        const char* plain;
        const char* shifted;
    };
    const Span spans[] = {{0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
                          {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
                          {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"}};
    for (const auto& sp : spans) {
        for (std::uint8_t i = 0; sp.plain[i] != 0; ++i) {
            const auto sc = static_cast<std::uint8_t>(sp.first + i);
            const auto ch = static_cast<std::uint8_t>(sp.plain[i]);
            const auto chs = static_cast<std::uint8_t>(sp.shifted[i]);
            std::uint16_t c = 0, a = 0;
            if (ch >= 'a' && ch <= 'z') {
                c = word(sc, static_cast<std::uint8_t>(ch - 'a' + 1));
                a = static_cast<std::uint16_t>(sc << 8);
            } else if (ch == '[') {
                c = word(sc, 0x1B);
            } else if (ch == ']') {
                c = word(sc, 0x1D);
            } else if (ch == '\\') {
                c = word(sc, 0x1C);
            }
            set(sc, word(sc, ch), word(sc, chs), c, a);
        }
    }
    set(0x1C, word(0x1C, 0x0D), word(0x1C, 0x0D), word(0x1C, 0x0A), 0);
    set(0x37, word(0x37, '*'), word(0x37, '*'), 0x7200, 0); // Ctrl-PrtSc
    set(0x39, word(0x39, ' '), word(0x39, ' '), word(0x39, ' '), word(0x39, ' '));
    // F1-F10: normal 3Bh-44h, Shift 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h.
    for (std::uint8_t i = 0; i < 10; ++i) {
        const auto sc = static_cast<std::uint8_t>(0x3B + i);
        set(sc, static_cast<std::uint16_t>(sc << 8), static_cast<std::uint16_t>((0x54 + i) << 8),
            static_cast<std::uint16_t>((0x5E + i) << 8), static_cast<std::uint16_t>((0x68 + i) << 8));
    }
    // Numeric pad as cursor keys (Shift or Num Lock gives digits, below).
    set(0x47, 0x4700, word(0x47, '7'), 0x7700, 0);
    set(0x48, 0x4800, word(0x48, '8'), 0, 0);
    set(0x49, 0x4900, word(0x49, '9'), 0x8400, 0);
    set(0x4A, word(0x4A, '-'), word(0x4A, '-'), 0, 0);
    set(0x4B, 0x4B00, word(0x4B, '4'), 0x7300, 0);
    set(0x4C, 0, word(0x4C, '5'), 0, 0);
    set(0x4D, 0x4D00, word(0x4D, '6'), 0x7400, 0);
    set(0x4E, word(0x4E, '+'), word(0x4E, '+'), 0, 0);
    set(0x4F, 0x4F00, word(0x4F, '1'), 0x7500, 0);
    set(0x50, 0x5000, word(0x50, '2'), 0, 0);
    set(0x51, 0x5100, word(0x51, '3'), 0x7600, 0);
    set(0x52, 0x5200, word(0x52, '0'), 0, 0);
    set(0x53, 0x5300, word(0x53, '.'), 0, 0);
    return t;
}

constexpr auto table = make_table();

// The keys Caps Lock acts on. The ranges leave out the punctuation in the same rows, such as '['
// on 1Ah, which follows Shift alone.
bool is_letter(std::uint8_t scan) {
    return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

bool is_pad(std::uint8_t scan) {
    return scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E;
}

} // namespace

std::optional<std::uint16_t> translate_key(std::uint8_t scan, std::uint8_t flags) {
    if (scan == 0 || scan >= table.size()) return std::nullopt;
    const KeyRow& row = table[scan];
    const bool shift = (flags & (left_shift_bit | right_shift_bit)) != 0;
    std::uint16_t w;
    if (flags & alt_bit) {
        w = row.alt;
    } else if (flags & ctrl_bit) {
        w = row.ctrl;
    } else if (is_pad(scan)) {
        // Num Lock flips the pad between cursor keys and digits; Shift flips it back.
        const bool digits = shift != ((flags & num_bit) != 0);
        w = digits ? row.shift : row.normal;
    } else if (is_letter(scan)) {
        const bool upper = shift != ((flags & caps_bit) != 0);
        w = upper ? row.shift : row.normal;
    } else {
        w = shift ? row.shift : row.normal;
    }
    if (w == 0) return std::nullopt;
    return w;
}

// --- Keyboard buffer --------------------------------------------------------

bool Bios::buffer_put(std::uint16_t key_word) {
    Memory& mem = machine_.memory();
    const FarPtr tail_p{bios_segment, bda::buffer_tail};
    const std::uint16_t tail = mem.read16(tail_p);
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
    if (next >= bda::buffer_end) next = bda::buffer_start;
    if (next == mem.read16(FarPtr{bios_segment, bda::buffer_head})) return false;
    mem.write16(FarPtr{bios_segment, tail}, key_word);
    mem.write16(tail_p, next);
    ++words_stored_;
    last_stored_offset_ = tail;
    return true;
}

std::optional<std::uint16_t> Bios::buffer_peek() const {
    const Memory& mem = machine_.memory();
    const std::uint16_t head = mem.read16(FarPtr{bios_segment, bda::buffer_head});
    if (head == mem.read16(FarPtr{bios_segment, bda::buffer_tail})) return std::nullopt;
    // A damaged head pointer outside the buffer reads as empty rather than anywhere.
    if (head < bda::buffer_start || head >= bda::buffer_end) return std::nullopt;
    return mem.read16(FarPtr{bios_segment, head});
}

std::optional<std::uint16_t> Bios::buffer_get() {
    const auto w = buffer_peek();
    if (!w) return std::nullopt;
    Memory& mem = machine_.memory();
    const FarPtr head_p{bios_segment, bda::buffer_head};
    std::uint16_t head = static_cast<std::uint16_t>(mem.read16(head_p) + 2);
    if (head >= bda::buffer_end) head = bda::buffer_start;
    mem.write16(head_p, head);
    return w;
}

int Bios::buffer_count() const {
    const Memory& mem = machine_.memory();
    const int head = mem.read16(FarPtr{bios_segment, bda::buffer_head});
    const int tail = mem.read16(FarPtr{bios_segment, bda::buffer_tail});
    return ((tail - head + 32) % 32) / 2;
}

// --- INT 09h ------------------------------------------------------------------

void Bios::int09(Regs&) {
    Memory& mem = machine_.memory();
    const std::uint8_t code = machine_.in(0x60);
    // Acknowledge the keyboard: pulse bit 7 of port 61h.
    const std::uint8_t b = machine_.in(0x61);
    machine_.out(0x61, static_cast<std::uint8_t>(b | 0x80));
    machine_.out(0x61, b);

    const FarPtr flags_p{bios_segment, bda::keyboard_flags};
    const FarPtr flags2_p{bios_segment, bda::keyboard_flags2};
    std::uint8_t flags = mem.read8(flags_p);
    std::uint8_t flags2 = mem.read8(flags2_p);
    const bool brk = (code & 0x80) != 0;
    const auto sc = static_cast<std::uint8_t>(code & 0x7F);
    if (!brk) ++make_codes_seen_;

    auto shift_key = [&](std::uint8_t bit) {
        flags = brk ? static_cast<std::uint8_t>(flags & ~bit) : static_cast<std::uint8_t>(flags | bit);
    };
    auto toggle_key = [&](std::uint8_t bit, std::uint8_t held) {
        if (brk) {
            flags2 = static_cast<std::uint8_t>(flags2 & ~held);
        } else if (!(flags2 & held)) { // typematic repeats do not toggle again
            flags2 = static_cast<std::uint8_t>(flags2 | held);
            flags = static_cast<std::uint8_t>(flags ^ bit);
        }
    };

    bool store = false;
    std::uint16_t word = 0;
    if (!brk && (flags & alt_bit) && !(flags & ctrl_bit) && sc >= 0x47 && sc <= 0x52 && sc != 0x4A && sc != 0x4E) {
        // Alt + pad digit: accumulate the character number, stored when Alt is released.
        static constexpr std::int8_t digit[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0};
        const FarPtr acc{bios_segment, bda::alt_keypad};
        mem.write8(acc, static_cast<std::uint8_t>(mem.read8(acc) * 10 + digit[sc - 0x47]));
        machine_.out(0x20, 0x20);
        return;
    }
    switch (sc) {
    case scan::right_shift: shift_key(right_shift_bit); break;
    case scan::left_shift: shift_key(left_shift_bit); break;
    case scan::ctrl: shift_key(ctrl_bit); break;
    case scan::alt:
        shift_key(alt_bit);
        if (brk) {
            // Alt released after digits on the pad: the character typed by number.
            const std::uint8_t n = mem.read8(FarPtr{bios_segment, bda::alt_keypad});
            mem.write8(FarPtr{bios_segment, bda::alt_keypad}, 0);
            if (n != 0) {
                store = true;
                word = n;
            }
        }
        break;
    case scan::caps_lock: toggle_key(caps_bit, 0x40); break;
    case scan::num_lock: toggle_key(num_bit, 0x20); break;
    case scan::scroll_lock:
        if ((flags & ctrl_bit) && !brk) {
            // Ctrl-Break: flush the buffer, set the break flag, INT 1Bh, store 0000h.
            mem.write16(FarPtr{bios_segment, bda::buffer_tail}, mem.read16(FarPtr{bios_segment, bda::buffer_head}));
            mem.write8(FarPtr{bios_segment, bda::break_flag}, 0x80);
            mem.write8(flags_p, flags);
            Regs r;
            machine_.interrupt(0x1B, r);
            store = true;
            word = 0x0000;
        } else {
            toggle_key(scroll_bit, 0x10);
        }
        break;
    case scan::ins:
        if (!brk) {
            const bool digits = ((flags & (left_shift_bit | right_shift_bit)) != 0) != ((flags & num_bit) != 0);
            if (!digits && !(flags & (alt_bit | ctrl_bit))) toggle_key(insert_bit, 0x80);
        } else {
            flags2 = static_cast<std::uint8_t>(flags2 & ~0x80);
        }
        if (!brk) {
            if (auto w = translate_key(sc, flags)) {
                store = true;
                word = *w;
            }
        }
        break;
    default:
        if (brk) break;
        // Another key while Alt is down ends a character typed by number.
        if (flags & alt_bit) mem.write8(FarPtr{bios_segment, bda::alt_keypad}, 0);
        if ((flags & (ctrl_bit | alt_bit)) == (ctrl_bit | alt_bit) && sc == scan::del) {
            break; // Ctrl-Alt-Del: no reboot on this machine
        }
        if (auto w = translate_key(sc, flags)) {
            store = true;
            word = *w;
        }
        break;
    }
    mem.write8(flags_p, flags);
    mem.write8(flags2_p, flags2);
    if (store && !buffer_put(word)) {
        // Buffer full: the BIOS beeps and drops the key.
        const std::uint8_t p = machine_.in(0x61);
        machine_.out(0x61, static_cast<std::uint8_t>(p | 3));
        machine_.out(0x61, p);
    }
    machine_.out(0x20, 0x20);
}

// --- INT 16h ------------------------------------------------------------------

void Bios::int16(Regs& regs) {
    switch (regs.ah()) {
    case 0x00:
    case 0x10: {
        // Wait with interrupts enabled, taking ticks and keys as they come.
        machine_.sti();
        for (;;) {
            machine_.poll();
            if (auto w = buffer_get()) {
                regs.ax = *w;
                return;
            }
            machine_.idle();
        }
    }
    case 0x01:
    case 0x11: {
        machine_.sti();
        machine_.poll();
        if (auto w = buffer_peek()) {
            regs.ax = *w;
            regs.zf = false;
        } else {
            regs.zf = true;
        }
        return;
    }
    case 0x02: regs.set_al(machine_.memory().read8(FarPtr{bios_segment, bda::keyboard_flags})); return;
    case 0x12: { // extended shift state: AL as 02h, AH the keys held down
        const Memory& mem = machine_.memory();
        regs.set_al(mem.read8(FarPtr{bios_segment, bda::keyboard_flags}));
        const std::uint8_t f = regs.al();
        const std::uint8_t held = mem.read8(FarPtr{bios_segment, bda::keyboard_flags2});
        regs.set_ah(static_cast<std::uint8_t>(((f & 0x04) ? 0x01 : 0) | ((f & 0x08) ? 0x02 : 0) | (held & 0x70)));
        return;
    }
    case 0x05: { // store a key word (AT BIOS): AL = 0 stored, 1 full
        regs.set_al(buffer_put(regs.cx) ? 0 : 1);
        return;
    }
    default: return;
    }
}

// --- INT 08h ------------------------------------------------------------------

void Bios::int08(Regs&) {
    Memory& mem = machine_.memory();
    const FarPtr count_p{bios_segment, bda::tick_count};
    std::uint32_t count = mem.read32(count_p.linear()) + 1;
    if (count >= 0x1800B0) {
        count = 0;
        mem.write8(FarPtr{bios_segment, bda::midnight}, 1);
    }
    mem.write32(count_p.linear(), count);
    Regs r;
    machine_.interrupt(0x1C, r);
    machine_.out(0x20, 0x20);
}

} // namespace kiv::pc
