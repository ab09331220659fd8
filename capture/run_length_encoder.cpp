// Row encoder: v is the value of the run being counted and n its length.
#include "capture/run_length_encoder.hpp"

namespace kiv {

namespace {

void emit_run(std::uint8_t value, std::size_t count, std::vector<std::uint8_t>& out) {
    if (count > 1 || value >= run_length_count_flag)
        out.push_back(static_cast<std::uint8_t>(run_length_count_flag + count));
    out.push_back(value);
}

} // namespace

void encode_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
    if (row.empty()) return;
    std::uint8_t value = row[0];
    std::size_t count = 0;
    for (std::uint8_t b : row) {
        if (count == run_length_longest_run || b != value) {
            emit_run(value, count, out);
            value = b;
            count = 0;
        }
        ++count;
    }
    emit_run(value, count, out);
}

} // namespace kiv
