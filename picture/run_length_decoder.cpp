// The piecewise decoder. `take` serves both produce (out != nullptr) and skip.
#include "picture/run_length_decoder.hpp"

#include "picture/run_length_encoder.hpp"

#include <algorithm>
#include <cstring>

namespace kiv {

// Decodes a byte source in pieces of any size through a buffer owned by the caller, which must
// outlive the decoder, as must the source. Call restart or resume to set the position, then
// produce or skip, which share take(). A run that crosses the end of a request is kept as a
// pending count and value, and state() captures these with the position so that decoding can
// continue later.
RunLengthDecoder::RunLengthDecoder(ByteSource& source, std::span<std::uint8_t> buffer, PictureCoding coding)
    : source_(source), buffer_(buffer), coding_(coding) {}

void RunLengthDecoder::restart(std::uint64_t position) {
    resume({position, 0, 0});
}

void RunLengthDecoder::resume(const DecoderState& state) {
    buffer_position_ = state.position;
    // Marks the buffer as empty, so the next byte is read from the new position.
    filled_ = 0;
    next_ = 0;
    pending_count_ = coding_ == PictureCoding::raw ? 0 : state.pending_count;
    pending_value_ = state.pending_value;
}

DecoderState RunLengthDecoder::state() const {
    // The position of the next unread byte, not of the buffer's start; bytes buffered ahead are
    // simply read again after resume.
    return {buffer_position_ + next_, pending_count_, pending_value_};
}

std::size_t RunLengthDecoder::produce(std::span<std::uint8_t> out) {
    return take(out.data(), out.size());
}

std::size_t RunLengthDecoder::skip(std::size_t count) {
    return take(nullptr, count);
}

bool RunLengthDecoder::next_byte(std::uint8_t& byte) {
    if (next_ == filled_) {
        // Moves past the used-up bytes before refilling, which keeps buffer_position_ equal to the
        // source position of buffer_[0].
        buffer_position_ += filled_;
        next_ = 0;
        filled_ = buffer_.empty() ? 0 : std::min(source_.read_at(buffer_position_, buffer_), buffer_.size());
        if (filled_ == 0) return false;
    }
    byte = buffer_[next_++];
    return true;
}

std::size_t RunLengthDecoder::take(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (pending_count_ > 0) {
            // For a run of 5 with 3 bytes still wanted, 3 are delivered now and 2 stay pending for
            // the next call.
            const std::size_t n = std::min<std::size_t>(pending_count_, count - done);
            if (out) std::memset(out + done, pending_value_, n);
            done += n;
            pending_count_ = static_cast<std::uint8_t>(pending_count_ - n);
            continue;
        }
        if (coding_ == PictureCoding::raw && next_ < filled_) {
            // Whole stretches of the buffer at once: this file has no codes.
            const std::size_t n = std::min(count - done, filled_ - next_);
            if (out) std::memcpy(out + done, buffer_.data() + next_, n);
            next_ += n;
            done += n;
            continue;
        }
        std::uint8_t code = 0;
        if (!next_byte(code)) break;
        if (coding_ == PictureCoding::raw || code < run_length_count_flag) {
            if (out) out[done] = code;
            ++done;
            continue;
        }
        std::uint8_t value = 0;
        if (!next_byte(value)) break; // a count with no data byte ends the data
        // A count of 0 leaves nothing pending, so the loop goes on to the next code without
        // output.
        pending_count_ = static_cast<std::uint8_t>(code & 0x3F);
        pending_value_ = value;
    }
    return done;
}

bool decode_plane_row(RunLengthDecoder& decoder, std::size_t before, std::span<std::uint8_t> into, std::size_t after) {
    // The order matters: the three lengths together should make up one full row, so that the
    // decoder ends at the start of the next. A short result stops the chain and returns false.
    return decoder.skip(before) == before && decoder.produce(into) == into.size() && decoder.skip(after) == after;
}

} // namespace kiv
