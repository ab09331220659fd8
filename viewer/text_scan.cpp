// The sweep reads the text area in the text window, a slot at a time, and
// looks over each piece of it without knowing where its lines begin: at
// every nibble where a code of the filter's character could start (the
// stored-line filter tells the pieces that have one), the code is decoded
// on from there and compared with the rest of the text as the matcher
// compares; and what any graphics or notes line starting in the piece would
// show goes to the matcher. An entry's lines lie between its first line
// offset and its directory, so the four bytes of that offset are all that
// is read for it afterwards.
#include "viewer/text_scan.hpp"

#include "format/collation.hpp"
#include "format/help_file.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kiv {
namespace {

// The entries searched one by one before a sweep is worth its reading.
constexpr std::int32_t probe_entries = 16;
// Bytes needed behind a piece: a code's two following bytes, and a special
// line's whole record.
constexpr std::uint32_t context = max_stored_line + 1;

std::uint8_t nibble_at(const std::uint8_t* s, std::size_t q) {
    return (q & 1) != 0 ? s[q / 2] & 0x0F : s[q / 2] >> 4;
}

} // namespace

TextScan::TextScan(const ResidentState& st, const NibbleTables& tables, std::int32_t first, std::int32_t count)
    : search_(st, tables), tables_(tables), first_(first), count_(count) {}

bool TextScan::sweep_due(std::int32_t index) const {
    return sweep_ == Sweep::not_run && search_.filter().active() && index - first_ >= probe_entries &&
           std::int64_t{count_ - index} * 2 >= count_;
}

bool TextScan::sweep_step(HelpFile& help) {
    if (sweep_ == Sweep::done) return false;
    if (sweep_ == Sweep::not_run) {
        start_ = decided_ = help.text_start();
        keep_ = 0;
        // A text of one-nibble characters only gives no place to mark.
        sweep_ = search_.filter().active() ? Sweep::running : Sweep::done;
        if (sweep_ == Sweep::done) return false;
    }
    const std::uint64_t end = help.file_size();
    const std::uint64_t from = decided_ + keep_;
    const std::span<const std::uint8_t> window =
        from < end ? help.stream_text(from, keep_) : std::span<const std::uint8_t>{};
    const std::uint64_t window_end = decided_ + window.size();
    const bool last = window_end >= end;
    // A window too small to move on (or DOS failing) ends the sweep where it is.
    if (!last && window.size() < keep_ + 2 * context) {
        sweep_ = Sweep::done;
        return false;
    }
    const std::uint64_t limit = last ? window_end : window_end - context;
    for (std::uint64_t a = decided_; a < limit;) {
        const std::uint64_t b = std::min<std::uint64_t>(a + piece, limit);
        if (may_stand(window, static_cast<std::size_t>(a - decided_), static_cast<std::size_t>(b - decided_))) {
            if (stretch_count_ != 0 && stretches_[stretch_count_ - 1].to == a) {
                stretches_[stretch_count_ - 1].to = static_cast<std::uint32_t>(b);
            } else if (stretch_count_ < max_stretches) {
                stretches_[stretch_count_++] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
            } else {
                decided_ = a;
                sweep_ = Sweep::done;
                return false;
            }
        }
        a = b;
    }
    keep_ = static_cast<std::uint32_t>(window_end - limit);
    decided_ = limit;
    if (last) sweep_ = Sweep::done;
    return !last;
}

// Whether a line holding the text could have a byte in [from, to) of the
// window: a code of the filter's character starting there, or a graphics
// or notes line starting there whose text holds it.
bool TextScan::may_stand(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to) const {
    const std::uint8_t* const s = bytes.data();
    const std::size_t n = bytes.size();
    if (search_.filter().might_hold(bytes.subspan(from, std::min(to + 2, n) - from))) {
        for (std::size_t q = 2 * from; q < 2 * to; ++q) {
            std::uint8_t c = 0;
            std::size_t next = 0;
            if (char_at(bytes, q, c, next) && keyword_weights[c] == search_.filter().weight() &&
                text_goes_on(bytes, next, c))
                return true;
        }
    }
    for (const void* at = std::memchr(s + from, line_marker, to - from); at != nullptr;) {
        const auto p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - s);
        if (p + 1 < n && (s[p + 1] == graphics_marker || s[p + 1] == notes_marker) &&
            special_may_hold(bytes.subspan(p, std::min<std::size_t>(n - p, max_stored_line)))) {
            return true;
        }
        at = p + 1 < to ? std::memchr(s + p + 1, line_marker, to - p - 1) : nullptr;
    }
    return false;
}

// The character whose code starts at nibble q, and the nibble behind it;
// false when the code runs past the bytes.
bool TextScan::char_at(std::span<const std::uint8_t> bytes, std::size_t q, std::uint8_t& c, std::size_t& next) const {
    const std::size_t n = 2 * bytes.size();
    const std::uint8_t* const s = bytes.data();
    if (q >= n) return false;
    if (const std::uint8_t v = nibble_at(s, q); v < 0x0F) {
        c = tables_.table_a[v];
        next = q + 1;
        return true;
    }
    if (q + 1 >= n) return false;
    if (const std::uint8_t v = nibble_at(s, q + 1); v < 0x0F) {
        c = tables_.table_b[v];
        next = q + 2;
        return true;
    }
    if (q + 3 >= n) return false;
    c = static_cast<std::uint8_t>(nibble_at(s, q + 2) << 4 | nibble_at(s, q + 3));
    next = q + 4;
    return true;
}

// Whether the characters decoded from nibble `next` on can be the rest of
// the text after the character `c` at one of the places where the text has
// its weight: compared as the matcher compares, codes skipped; a NUL ends
// the line. Running past the bytes counts as going on.
bool TextScan::text_goes_on(std::span<const std::uint8_t> bytes, std::size_t next, std::uint8_t c) const {
    const std::string_view text = search_.text();
    for (std::size_t t = 0; t < text.size(); ++t) {
        if (keyword_weight(text[t]) != keyword_weights[c]) continue;
        std::size_t matched = t + 1;
        std::size_t p = next;
        bool literal = false;
        bool goes_on = true;
        while (matched < text.size()) {
            std::uint8_t b = 0;
            if (!char_at(bytes, p, b, p)) break;
            if (b == 0) {
                goes_on = false;
                break;
            }
            if (!literal && is_text_code(b)) {
                literal = b == escape_code;
                continue;
            }
            if (keyword_weights[b] != keyword_weight(text[matched])) {
                goes_on = false;
                break;
            }
            literal = false;
            ++matched;
        }
        if (goes_on) return true;
    }
    return false;
}

// What the reader shows of a graphics line (caption toggle and caption) or
// a notes line (']' and the note) starting at `stored`, its length unknown
// but at most the longest line's: the matcher on it.
bool TextScan::special_may_hold(std::span<const std::uint8_t> stored) const {
    std::array<char, max_stored_line + 1> shown{};
    std::size_t n = 0;
    if (stored[1] == graphics_marker) {
        if (stored.size() < graphics_head_size || stored[2] == 0 || stored[2] > max_pictures) return false;
        shown[n++] = 0x17;
        for (std::size_t i = graphics_head_size + graphics_picture_size * std::size_t{stored[2]};
             i < stored.size() && stored[i] != 0; ++i)
            shown[n++] = static_cast<char>(stored[i]);
    } else {
        shown[n++] = ']';
        for (std::size_t i = 2; i < 2 + max_notes_chars && i < stored.size() && stored[i] != 0; ++i)
            shown[n++] = static_cast<char>(stored[i]);
    }
    return search_.matcher().find(std::string_view(shown.data(), n)).has_value();
}

// True when the sweep shows that the loaded entry's lines cannot hold the
// text: they lie between its first line offset and its directory, inside
// the looked-over bytes and outside every marked stretch.
bool TextScan::passes_over(HelpFile& help) const {
    if (sweep_ != Sweep::done) return false;
    const std::uint32_t directory = help.entry().text_pointer;
    std::uint32_t first_line = 0;
    if (directory < start_ || directory > decided_ || !help.read_directory_head(directory, first_line) ||
        first_line < start_ || first_line > directory) {
        return false;
    }
    const auto marked_end = stretches_.begin() + static_cast<std::ptrdiff_t>(stretch_count_);
    const auto marked =
        std::find_if(stretches_.begin(), marked_end, [&](const Stretch& s) { return s.to > first_line; });
    return marked == marked_end || marked->from >= directory;
}

bool TextScan::search_entry(FrontEnd& fe) const {
    if (passes_over(fe.help)) return false;
    return fe.help.help_read_directory() && search_.run(fe);
}

} // namespace kiv
