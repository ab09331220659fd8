// The request socket's wire format, shared by the session and its clients.
// A request carries INT 16h register values and the bytes at DS:BX (or, to
// load a resident program, its name, executable and command tail); the
// answer carries AX, CX and the bytes as the call left them. Every length
// is checked against a limit before anything is read into memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::session {

enum class RequestKind : std::uint8_t {
    interrupt = 1, // INT 16h with AX, CX and DS:BX = the data
    load = 2,      // run a resident program: data = name 0 executable 0 tail
};

enum class AnswerStatus : std::uint8_t {
    done = 0,            // the call was made; AX, CX and the data are its results
    malformed = 1,       // the request was not understood; nothing was done
    too_large = 2,       // the request's data exceeds the limit; nothing was done
    refused = 3,         // the peer is not the session's user
    busy = 4,            // the session cannot take the request now
    unknown_program = 5, // load: this session cannot load a program of that name
    ending = 6,          // the session is ending
    forbidden = 7,       // the socket does not carry that call; nothing was done
};

inline constexpr std::size_t header_size = 12;
inline constexpr std::size_t max_interrupt_data = 1024; // a settings snapshot is 469 bytes
inline constexpr std::size_t max_load_data = 4400;      // a path, a name and a 126-byte tail
inline constexpr std::size_t max_answer_data = 16384;   // start-up messages of a loaded program

struct Request {
    RequestKind kind = RequestKind::interrupt;
    std::uint16_t ax = 0;
    std::uint16_t cx = 0;
    std::vector<std::uint8_t> data;
};

struct Answer {
    AnswerStatus status = AnswerStatus::done;
    std::uint16_t ax = 0;
    std::uint16_t cx = 0;
    std::vector<std::uint8_t> data;
};

// What a header announces; the data follows.
struct Header {
    std::uint8_t kind = 0;
    std::uint16_t ax = 0;
    std::uint16_t cx = 0;
    std::uint16_t length = 0;
};

[[nodiscard]] std::vector<std::uint8_t> encode_request(const Request& request);
[[nodiscard]] std::vector<std::uint8_t> encode_answer(const Answer& answer);

// A request header: nothing when the magic is wrong; the status to answer
// when kind or length are out of bounds (done when the header is sound).
[[nodiscard]] std::optional<Header> parse_request_header(std::span<const std::uint8_t, header_size> bytes,
                                                         AnswerStatus& status);
[[nodiscard]] std::optional<Header> parse_answer_header(std::span<const std::uint8_t, header_size> bytes);

// A load request's data: the program's name, its executable, its command tail.
struct LoadRequest {
    std::string name;
    std::string executable;
    std::string tail;
};
[[nodiscard]] std::vector<std::uint8_t> encode_load(const LoadRequest& load);
[[nodiscard]] std::optional<LoadRequest> parse_load(std::span<const std::uint8_t> data);

} // namespace kiv::session
