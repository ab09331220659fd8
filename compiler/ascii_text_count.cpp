// The first pass scans a line (sixteen bytes at a time, noting where its
// toggle escapes are), runs the toggles through the open ones, and counts
// the line's bytes with those of the lines around it, correcting for what
// the processing leaves out or adds. The second pass copies a line's runs
// as it scans them and stores its toggles between them.
#include "compiler/ascii_text_count.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/source_line.hpp"

namespace kiv {

namespace {

constexpr std::size_t max_escapes = 16;

// Toggles run through the open ones in place, each opening or closing the
// innermost, with what is needed to take them back: the stack is not
// copied, since a copy of it right after a change waits for that change
// to reach the cache.
class ToggleRun {
public:
    explicit ToggleRun(ToggleStack& open) : open_(open) {}
    // False, changing nothing, when the toggle closes one that is not the
    // innermost (a nesting error), or when there are more toggles than the
    // record of them holds.
    bool apply(std::uint8_t t) {
        if (count_ == capacity) return false;
        const std::size_t at = open_.find(t);
        if (at == ToggleStack::depth) {
            open_.push(t);
            pushed_ |= 1u << count_;
        } else if (at + 1 == open_.size()) {
            open_.remove_at(at);
        } else {
            return false;
        }
        toggles_[count_++] = t;
        return true;
    }
    void undo() {
        while (count_ > 0) {
            --count_;
            if ((pushed_ >> count_ & 1u) != 0) open_.remove_at(open_.size() - 1);
            else open_.push(toggles_[count_]);
        }
        pushed_ = 0;
    }

private:
    static constexpr std::size_t capacity = 32; // bits of pushed_
    ToggleStack& open_;
    std::uint8_t toggles_[capacity] = {};
    std::uint32_t pushed_ = 0;
    std::size_t count_ = 0;
};

bool is_marker(std::uint8_t c) {
    return c == '*' || c == '%' || c == '!' || c == '&' || c == ':' || c == '?' || c == ']';
}

} // namespace

void InPlaceCounts::add(const std::uint8_t* first, const std::uint8_t* last) {
    if (first != run_last_) {
        flush();
        run_first_ = first;
    }
    run_last_ = last;
}

void InPlaceCounts::flush() {
    const std::uint8_t* p = run_first_;
    const std::uint8_t* const e = run_last_;
    run_first_ = run_last_ = nullptr;
    if (p == nullptr) return;
    // Four tables in turn: in a run of equal bytes (blanks) each increment
    // would otherwise wait for the one before.
    for (; e - p >= 8; p += 8) {
        ++counts_[0][p[0]];
        ++counts_[1][p[1]];
        ++counts_[2][p[2]];
        ++counts_[3][p[3]];
        ++counts_[0][p[4]];
        ++counts_[1][p[5]];
        ++counts_[2][p[6]];
        ++counts_[3][p[7]];
    }
    for (; p < e; ++p) ++counts_[0][*p];
}

bool count_ascii_text_line(SourceStream& source, ToggleStack& open, InPlaceCounts& in_place) {
#if defined(__SSE2__)
    const auto ahead = source.buffered();
    const std::uint8_t* const start = ahead.data();
    const std::uint8_t* const e = start + ahead.size();
    // The first byte decides the class: only a plain character starts a
    // text line here.
    if (e - start < 16 || *start < 0x20 || *start == '\\' || is_marker(*start)) return false;

    // Where each toggle escape sits and which toggle it is; the line's end.
    const std::uint8_t* escape_at[max_escapes];
    std::uint8_t escape_toggle[max_escapes];
    std::size_t escapes = 0;
    const std::uint8_t* p = start;
    const std::uint8_t* line_end = nullptr; // the terminator
    const std::uint8_t* after = nullptr;    // past it
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i backslash = _mm_set1_epi8('\\');
    while (line_end == nullptr) {
        if (e - p < 16 || p - start > static_cast<std::ptrdiff_t>(SourceLine::capacity)) return false;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, limit), x), _mm_cmpeq_epi8(x, backslash));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        const std::uint8_t* const chunk = p;
        p += 16;
        while (mask != 0) {
            const std::uint8_t* q = chunk + std::countr_zero(mask);
            mask &= mask - 1;
            const std::uint8_t c = *q;
            if (c == '\n' || c == '\r') {
                if (c == '\r' && e - q < 2) return false; // whether LF follows is not known yet
                line_end = q;
                after = q + 1 + (c == '\r' && q[1] == '\n' ? 1 : 0);
                break;
            }
            if (c != '\\' || e - q < 2 || q[1] < '1' || q[1] > '4' || escapes == max_escapes) return false;
            constexpr std::uint8_t toggles[] = {toggle_underline, toggle_bold, toggle_italic, toggle_border};
            escape_at[escapes] = q;
            // Its digit never stops the scan, in this chunk or the next.
            escape_toggle[escapes++] = toggles[q[1] - '1'];
        }
    }
    // The stored line: the raw bytes less one per escape, at most the
    // capacity; its processing adds the open toggles in front and at most
    // two stack's worth per toggle, and must stay clear of the 255 limit.
    const auto raw = static_cast<std::size_t>(line_end - start);
    if (raw - escapes > SourceLine::capacity) return false;
    if (open.size() + raw + 2 * ToggleStack::depth * escapes > ProcessedLine::max_chars - 1) return false;

    // The stored line's trailing blanks go before processing: only the run
    // after the last escape can hold them.
    const std::uint8_t* text_end = line_end;
    const std::uint8_t* const last_run = escapes == 0 ? start : escape_at[escapes - 1] + 2;
    while (text_end > last_run && text_end[-1] == ' ') --text_end;

    // The open toggles before the line go in front of it.
    std::array<std::uint8_t, ToggleStack::depth + max_escapes> pending{};
    std::size_t pending_count = 0;
    for (std::size_t j = 0; j < open.size(); ++j) pending[pending_count++] = open[j];
    // A nesting error needs the warning with the line, which the full
    // processing gives.
    ToggleRun toggles(open);
    for (std::size_t i = 0; i < escapes; ++i) {
        if (!toggles.apply(escape_toggle[i])) {
            toggles.undo();
            return false;
        }
    }

    // The line's bytes are counted whole with the run they belong to; here
    // the corrections. The line end, the trailing blanks and each escape's
    // two bytes are not stored. The open toggles go in front and each escape
    // stores its toggle, but toggles stored after the last character are
    // dropped at the end, so they are counted only once a character follows
    // them. Counts may wrap below zero until the run is added.
    CharCounts& fix = in_place.counts_[0];
    --fix[*line_end];
    if (after - line_end == 2) --fix['\n'];
    fix[' '] -= static_cast<std::uint32_t>(line_end - text_end);
    const std::uint8_t* run = start;
    for (std::size_t i = 0; i <= escapes; ++i) {
        const std::uint8_t* const run_end = i < escapes ? escape_at[i] : text_end;
        if (run_end > run) {
            for (std::size_t j = 0; j < pending_count; ++j) ++fix[pending[j]];
            pending_count = 0;
        }
        if (i == escapes) break;
        --fix['\\'];
        --fix[escape_at[i][1]];
        pending[pending_count++] = escape_toggle[i];
        run = escape_at[i] + 2;
    }
    in_place.add(start, after);
    source.skip(static_cast<std::size_t>(after - start));
    return true;
#else
    (void)source;
    (void)open;
    (void)in_place;
    return false;
#endif
}

bool take_ascii_text_line(SourceStream& source, ToggleStack& open, ProcessedLine& out) {
#if defined(__SSE2__)
    const auto ahead = source.buffered();
    const std::uint8_t* const start = ahead.data();
    const std::uint8_t* const e = start + ahead.size();
    if (e - start < 16 || *start < 0x20 || *start == '\\' || is_marker(*start)) return false;
    std::uint8_t* const o = out.bytes.data();
    std::size_t n = 0;
    for (std::size_t j = 0; j < open.size(); ++j) o[n++] = open[j];
    ToggleRun toggles(open);
    auto give_up = [&toggles] {
        toggles.undo();
        return false;
    };
    std::size_t kept = 0;      // the output up to its last character
    std::size_t run_start = n; // where the run after the last toggle began
    const std::uint8_t* p = start;
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i backslash = _mm_set1_epi8('\\');
    for (;;) {
        // A chunk and a toggle more, clear of the 255-character limit.
        if (e - p < 16 || n + 16 + 2 > ProcessedLine::max_chars) return give_up();
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n), x);
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, limit), x), _mm_cmpeq_epi8(x, backslash));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask == 0) {
            p += 16;
            n += 16;
            continue;
        }
        const auto k = static_cast<std::size_t>(std::countr_zero(mask));
        p += k;
        n += k;
        const std::uint8_t c = *p;
        if (c == '\n' || c == '\r') {
            if (c == '\r' && e - p < 2) return give_up(); // whether LF follows is not known yet
            p += c == '\r' && p[1] == '\n' ? 2 : 1;
            break;
        }
        if (c != '\\' || e - p < 2 || p[1] < '1' || p[1] > '4') return give_up();
        // A toggle: the line's run so far ends with a character unless it
        // is empty.
        if (n > run_start) kept = n;
        constexpr std::uint8_t toggle_of[] = {toggle_underline, toggle_bold, toggle_italic, toggle_border};
        const std::uint8_t t = toggle_of[p[1] - '1'];
        if (!toggles.apply(t)) return give_up(); // a nesting error: processed in full
        o[n++] = t;
        run_start = n;
        p += 2;
    }
    // The stored line's trailing blanks go before processing, and toggles
    // after the last character are dropped.
    while (n > run_start && o[n - 1] == ' ') --n;
    if (n > run_start) kept = n;
    out.length = kept;
    out.nesting_error = false;
    out.truncated = false;
    source.skip(static_cast<std::size_t>(p - start));
    return true;
#else
    (void)source;
    (void)open;
    (void)out;
    return false;
#endif
}

} // namespace kiv
