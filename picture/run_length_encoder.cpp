// Row encoder: v is the value of the run being counted and n its length. The
// codes are produced once, by `encode_codes`, for both kinds of output.
#include "picture/run_length_encoder.hpp"

namespace kiv {

namespace {

template <typename Emit>
void emit_run(std::uint8_t value, std::size_t count, Emit& emit) {
    if (count > 1 || value >= run_length_count_flag) emit(static_cast<std::uint8_t>(run_length_count_flag + count));
    emit(value);
}

template <typename Emit>
void encode_codes(std::span<const std::uint8_t> row, Emit&& emit) {
    if (row.empty()) return;
    std::uint8_t value = row[0];
    std::size_t count = 0;
    for (std::uint8_t b : row) {
        if (count == run_length_longest_run || b != value) {
            emit_run(value, count, emit);
            value = b;
            count = 0;
        }
        ++count;
    }
    emit_run(value, count, emit);
}

} // namespace

void encode_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
    encode_codes(row, [&out](std::uint8_t b) { out.push_back(b); });
}

void BufferedRowEncoder::encode_row(std::span<const std::uint8_t> row) {
    encode_codes(row, [this](std::uint8_t b) { put(b); });
}

void BufferedRowEncoder::put(std::uint8_t byte) {
    if (used_ == buffer_.size()) flush();
    if (buffer_.empty()) {
        failed_ = true; // nowhere to put anything
        return;
    }
    buffer_[used_++] = byte;
}

void BufferedRowEncoder::flush() {
    if (used_ > 0 && !sink_.write(buffer_.first(used_))) failed_ = true;
    used_ = 0;
}

bool BufferedRowEncoder::finish() {
    flush();
    return !failed_;
}

} // namespace kiv
