// The toggle bookkeeping of text lines. Closing a toggle that is not the
// innermost one closes everything above it too and opens those again, so the
// stored line nests properly whatever the author wrote.
#include "compiler/text_line.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/byte_scan.hpp"
#include "compiler/source_line.hpp"

namespace kiv {

namespace {

// Whether the byte at `i` is taken literally by the ESC before it: the run
// of ESC bytes in front of it has odd length.
bool escaped_at(const std::uint8_t* bytes, std::size_t i) {
    std::size_t run = 0;
    while (run < i && bytes[i - 1 - run] == escape_byte) ++run;
    return (run & 1) != 0;
}

// Drops toggles at the end (they would switch something on or off for
// nothing) and an ESC left without its byte by a cut.
void trim_end(ProcessedLine& out) {
    while (out.length > 0) {
        const std::uint8_t last = out.bytes[out.length - 1];
        const bool literal = escaped_at(out.bytes.data(), out.length - 1);
        if (is_toggle(last) && !literal) --out.length;
        else if (last == escape_byte && !literal) --out.length;
        else break;
    }
}

} // namespace

std::optional<std::string_view> plain_text_line(std::string_view delivered, const ToggleStack& open) {
    if (open.size() != 0) return std::nullopt;
    while (!delivered.empty() && delivered.back() == ' ') delivered.remove_suffix(1);
    if (delivered.size() > ProcessedLine::max_chars) return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(delivered.data());
    for (std::size_t i = plain_run(p, delivered.size(), 0); i < delivered.size(); ++i)
        if (is_toggle_or_escape(p[i])) return std::nullopt;
    return delivered;
}

std::optional<std::string_view> plain_text_line(const SourceLine& delivered, const ToggleStack& open) {
    // A stored toggle or ESC needs the full processing (a line that lost it
    // again by backing up gets that too, which gives the same result).
    if (delivered.may_hold_toggles() || open.size() != 0) return std::nullopt;
    std::string_view text = delivered.view();
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() > ProcessedLine::max_chars) return std::nullopt;
    return text;
}

namespace {

// The byte at p that is not plain: an ESC pair, a toggle (its closing
// closes what was opened after it and opens that again) or another
// control byte. Returns the new output length.
std::size_t take_special(const std::uint8_t*& p, const std::uint8_t* end, ToggleStack& open, std::uint8_t* o,
                         std::size_t n, ProcessedLine& out, bool& stop) {
    const std::uint8_t c = *p++;
    if (c == escape_byte) {
        if (p == end) { // an ESC without its byte stands for nothing
            stop = true;
            return n;
        }
        o[n++] = c;
        o[n++] = *p++;
    } else if (is_toggle(c)) {
        const std::size_t at = open.find(c);
        if (at == ToggleStack::depth) {
            open.push(c);
            o[n++] = c;
            return n;
        }
        for (std::size_t j = open.size(); j-- > at;) o[n++] = open[j];
        if (at + 1 != open.size()) out.nesting_error = true;
        open.remove_at(at);
        for (std::size_t j = at; j < open.size(); ++j) o[n++] = open[j];
    } else {
        o[n++] = c;
    }
    return n;
}

// Trims, sets the length and cuts to 255 characters.
void finish(ProcessedLine& out, std::size_t n) {
    out.length = n;
    trim_end(out);
    if (out.length > ProcessedLine::max_chars) {
        out.truncated = true;
        out.length = ProcessedLine::max_chars;
        trim_end(out);
    }
}

std::size_t start(ToggleStack& open, ProcessedLine& out) {
    out.length = 0;
    out.nesting_error = false;
    out.truncated = false;
    std::size_t n = 0;
    for (std::size_t j = 0; j < open.size(); ++j) out.bytes[n++] = open[j];
    return n;
}

} // namespace

void process_text_line(std::string_view delivered, ToggleStack& open, ProcessedLine& out) {
    while (!delivered.empty() && delivered.back() == ' ') delivered.remove_suffix(1);
    std::size_t n = start(open, out);
    std::uint8_t* o = out.bytes.data();
    const auto* p = reinterpret_cast<const std::uint8_t*>(delivered.data());
    const auto* end = p + delivered.size();
    while (p < end && n < 256) {
        // Plain bytes go across in runs.
        const auto* limit = end - p > static_cast<std::ptrdiff_t>(256 - n) ? p + (256 - n) : end;
        const auto* q = p + plain_run(p, static_cast<std::size_t>(limit - p), 0);
        while (q < limit && !is_toggle_or_escape(*q)) ++q;
        if (q != p) {
            copy_run(o + n, p, static_cast<std::size_t>(q - p));
            n += static_cast<std::size_t>(q - p);
            p = q;
            continue;
        }
        bool stop = false;
        n = take_special(p, end, open, o, n, out, stop);
        if (stop) break;
    }
    finish(out, n);
}

void process_text_line(const SourceLine& delivered, ToggleStack& open, ProcessedLine& out) {
#if defined(__SSE2__)
    static_assert(SourceLine::slack >= 16 && ProcessedLine::max_chars + 1 + 16 + 2 * ToggleStack::depth <=
                                                 std::tuple_size_v<decltype(ProcessedLine::bytes)>);
    std::size_t size = delivered.length();
    const std::uint8_t* p = delivered.data();
    while (size > 0 && p[size - 1] == ' ') --size;
    std::size_t n = start(open, out);
    std::uint8_t* o = out.bytes.data();
    const std::uint8_t* const end = p + size;
    const __m128i limit = _mm_set1_epi8(0x1F);
    // Sixteen bytes are copied at a time (reading into the line buffer's
    // slack and writing into the output's spare room); only those before
    // the end, the 256-byte stop and the first toggle or ESC count.
    while (p < end && n < 256) {
        const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(end - p), 256 - n);
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n), x);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, limit), x)));
        if (room < 16) mask |= 1u << room;
        const std::size_t k = mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
        p += k;
        n += k;
        if (k == 16 || k == room) continue;
        if (!is_toggle_or_escape(*p)) {
            o[n++] = *p++; // another control byte: plain
            continue;
        }
        bool stop = false;
        n = take_special(p, end, open, o, n, out, stop);
        if (stop) break;
    }
    finish(out, n);
#else
    process_text_line(delivered.view(), open, out);
#endif
}

} // namespace kiv
