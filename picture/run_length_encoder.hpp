// The run-length coding of picture rows as the capture program writes it:
// each row on its own (no run crosses into the next row, though one may run
// on from one plane's bytes into the next), longest runs of at most 63, a
// single byte below C0h written as itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

inline constexpr std::uint8_t run_length_count_flag = 0xC0;
inline constexpr std::size_t run_length_longest_run = 63;

// Appends the codes of one row (all its planes) to `out`.
void encode_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

// The most bytes a row of `row_size` bytes can take encoded (every byte a
// lone value of C0h or above).
[[nodiscard]] constexpr std::size_t max_encoded_row(std::size_t row_size) {
    return 2 * row_size;
}

// Where encoded bytes go when the encoder's buffer is full.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Returns false when the bytes could not all be written.
    [[nodiscard]] virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

// Encodes rows into a fixed buffer and hands it to the sink whenever it is
// full and at `finish`: the capture program's way, which allocates nothing
// while it runs. A failed write is remembered, not retried.
class BufferedRowEncoder {
public:
    // The buffer needs at least 2 bytes (one count and its data byte).
    BufferedRowEncoder(std::span<std::uint8_t> buffer, ByteSink& sink) : buffer_(buffer), sink_(sink) {}
    void encode_row(std::span<const std::uint8_t> row);
    // Writes out what the buffer still holds; true when every write succeeded.
    [[nodiscard]] bool finish();
    [[nodiscard]] bool failed() const { return failed_; }

private:
    void put(std::uint8_t byte);
    void flush();

    std::span<std::uint8_t> buffer_;
    ByteSink& sink_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace kiv
