// Reads picture data a piece at a time, as the viewer draws: produce k bytes
// into a plane's row, or skip k bytes without storing them. A run that goes on
// past the bytes asked for stays pending for the next call, so the caller may
// cut rows and planes wherever it likes. The file is read through a buffer
// the caller provides (the viewer's lies in its save area).
#pragma once

#include "picture/byte_source.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kiv {

enum class PictureCoding {
    run_length, // codes of the run-length picture file
    raw,        // bytes copied unchanged (the 256-colour file)
};

// Where decoding stands: the file position of the next code and the run
// still pending. Kept with a checkpoint, it lets a redraw resume exactly,
// even inside a run that crosses a row boundary.
struct DecoderState {
    std::uint64_t position = 0;
    std::uint8_t pending_count = 0;
    std::uint8_t pending_value = 0;
    friend bool operator==(const DecoderState&, const DecoderState&) = default;
};

class RunLengthDecoder {
public:
    // An empty buffer reads nothing: every request then comes up short.
    RunLengthDecoder(ByteSource& source, std::span<std::uint8_t> buffer,
                     PictureCoding coding = PictureCoding::run_length);

    // Empties the decoder (no pending run) and goes on from `position`.
    void restart(std::uint64_t position);
    void resume(const DecoderState& state);
    [[nodiscard]] DecoderState state() const;

    // Fill `out`; returns the bytes produced, fewer only at the end of the data.
    [[nodiscard]] std::size_t produce(std::span<std::uint8_t> out);
    // Pass over `count` bytes; returns the bytes passed, fewer only at the end.
    [[nodiscard]] std::size_t skip(std::size_t count);

private:
    std::size_t take(std::uint8_t* out, std::size_t count);
    bool next_byte(std::uint8_t& byte);

    ByteSource& source_;
    std::span<std::uint8_t> buffer_;
    PictureCoding coding_;
    std::uint64_t buffer_position_ = 0; // file position of buffer_[0]
    std::size_t filled_ = 0;            // bytes of the buffer holding file data
    std::size_t next_ = 0;              // index of the next unread byte
    std::uint8_t pending_count_ = 0;
    std::uint8_t pending_value_ = 0;
};

// One plane's part of a picture row as the viewer draws it: `before` bytes
// left of the view skipped, the visible bytes decoded into `into`, `after`
// bytes right of it skipped. False when the data ends first.
[[nodiscard]] bool decode_plane_row(RunLengthDecoder& decoder, std::size_t before, std::span<std::uint8_t> into,
                                    std::size_t after);

} // namespace kiv
