// Encoding and checking of the request socket's messages: a 12-byte header
// (a 4-byte mark, the kind or status, AX, CX and the data length, little-
// endian) followed by the data.
#include "client/request_protocol.hpp"

#include "format/little_endian.hpp"

#include <algorithm>
#include <cstring>

namespace kiv::session {

namespace {

// Converts requests and answers to bytes for the socket and back, without keeping any state. Both
// directions share one header layout and differ in the mark, so a message of the wrong direction
// is rejected at once. Decoding takes two steps: the header is checked from its fixed 12 bytes,
// and its length then tells the caller how much data to read. A load request packs three strings
// into that data with a coding of its own.
constexpr std::array<std::uint8_t, 4> request_mark = {'K', 'I', 'V', 'Q'};
constexpr std::array<std::uint8_t, 4> answer_mark = {'K', 'I', 'V', 'A'};

std::vector<std::uint8_t> encode(const std::array<std::uint8_t, 4>& mark, std::uint8_t kind, std::uint16_t ax,
                                 std::uint16_t cx, const std::vector<std::uint8_t>& data) {
    // The length field has 16 bits, so data past 65535 bytes is cut off here and the announced
    // length still matches what follows.
    const std::size_t length = std::min<std::size_t>(data.size(), 0xFFFF);
    // The vector starts zeroed, which leaves byte 5, between the kind and AX, at 0.
    std::vector<std::uint8_t> out(header_size + length);
    std::copy(mark.begin(), mark.end(), out.begin());
    out[4] = kind;
    le::put16(out, 6, ax);
    le::put16(out, 8, cx);
    le::put16(out, 10, static_cast<std::uint16_t>(length));
    std::copy_n(data.begin(), length, out.begin() + header_size);
    return out;
}

// Looks at neither the mark nor byte 5; the callers compare the mark first.
Header header_of(std::span<const std::uint8_t, header_size> b) {
    return Header{b[4], le::get16(b, 6), le::get16(b, 8), le::get16(b, 10)};
}

} // namespace

std::vector<std::uint8_t> encode_request(const Request& r) {
    return encode(request_mark, static_cast<std::uint8_t>(r.kind), r.ax, r.cx, r.data);
}

std::vector<std::uint8_t> encode_answer(const Answer& a) {
    return encode(answer_mark, static_cast<std::uint8_t>(a.status), a.ax, a.cx, a.data);
}

// A returned header is not yet an accepted one: with a good mark but an unknown kind or too much
// data it comes back with status malformed or too_large, so the caller must test both.
std::optional<Header> parse_request_header(std::span<const std::uint8_t, header_size> bytes, AnswerStatus& status) {
    if (!std::equal(request_mark.begin(), request_mark.end(), bytes.begin())) {
        status = AnswerStatus::malformed;
        return std::nullopt;
    }
    const Header h = header_of(bytes);
    status = AnswerStatus::done;
    if (h.kind == static_cast<std::uint8_t>(RequestKind::interrupt)) {
        // The limit itself is allowed: 1024 bytes pass, 1025 are too large.
        if (h.length > max_interrupt_data) status = AnswerStatus::too_large;
    } else if (h.kind == static_cast<std::uint8_t>(RequestKind::load)) {
        if (h.length > max_load_data) status = AnswerStatus::too_large;
    } else {
        status = AnswerStatus::malformed;
    }
    return h;
}

// Checks the mark alone; whether the status is known and the length fits the request is for the
// client to decide.
std::optional<Header> parse_answer_header(std::span<const std::uint8_t, header_size> bytes) {
    if (!std::equal(answer_mark.begin(), answer_mark.end(), bytes.begin())) return std::nullopt;
    return header_of(bytes);
}

std::vector<std::uint8_t> encode_load(const LoadRequest& load) {
    std::vector<std::uint8_t> out;
    for (const std::string* s : {&load.name, &load.executable, &load.tail}) {
        out.insert(out.end(), s->begin(), s->end());
        // The tail gets a zero too, even when empty: "kivcapt", "/x" and "" take 8 + 3 + 1 = 12
        // bytes.
        out.push_back(0);
    }
    return out;
}

std::optional<LoadRequest> parse_load(std::span<const std::uint8_t> data) {
    std::string parts[3];
    std::size_t at = 0;
    for (auto& part : parts) {
        // Data that ends before all three strings have begun is refused, which also keeps memchr
        // from searching an empty range.
        if (at >= data.size()) return std::nullopt;
        const auto* begin = data.data() + at;
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, data.size() - at));
        if (end == nullptr) return std::nullopt;
        part.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        // Steps over the closing zero to where the next string starts.
        at += part.size() + 1;
    }
    // The third zero must be the last byte, so a stray zero inside a string is refused as surplus
    // data. Only the tail may be empty, and it may have at most 126 characters.
    if (at != data.size() || parts[0].empty() || parts[1].empty() || parts[2].size() > 126) return std::nullopt;
    return LoadRequest{parts[0], parts[1], parts[2]};
}

} // namespace kiv::session
