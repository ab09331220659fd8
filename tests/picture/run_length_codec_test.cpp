// The row encoder against hand-worked codes, and the piecewise decoder against
// the encoder: random rows cut into random pieces, runs that cross rows, and
// resuming from a saved state inside a run.
#include "picture/byte_source.hpp"
#include "picture/run_length_decoder.hpp"
#include "picture/run_length_encoder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encoded(const Bytes& row) {
    Bytes out;
    kiv::encode_row(row, out);
    return out;
}

Bytes repeat(std::uint8_t value, std::size_t n) {
    return Bytes(n, value);
}

TEST(RowEncoder, HandWorkedRows) {
    struct Case {
        const char* what;
        Bytes row;
        Bytes codes;
    };
    const Case cases[] = {
        {"64 zero bytes: a run of 63, then a lone byte", repeat(0x00, 64), {0xFF, 0x00, 0x00}},
        {"a lone byte C0h or above takes a count", {0xC5}, {0xC1, 0xC5}},
        {"the smallest such byte", {0xC0}, {0xC1, 0xC0}},
        {"two equal bytes are a run", {0x41, 0x41}, {0xC2, 0x41}},
        {"a lone byte below C0h stands for itself", {0xBF}, {0xBF}},
        {"mixed", {0x01, 0x02, 0x02, 0xFF, 0x03}, {0x01, 0xC2, 0x02, 0xC1, 0xFF, 0x03}},
        {"63 exactly", repeat(0x7E, 63), {0xFF, 0x7E}},
        {"126: two full runs", repeat(0xE0, 126), {0xFF, 0xE0, 0xFF, 0xE0}},
        {"127: two full runs and a lone C0h+ byte", repeat(0xE0, 127), {0xFF, 0xE0, 0xFF, 0xE0, 0xC1, 0xE0}},
        {"empty row", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(encoded(c.row), c.codes) << c.what;
}

TEST(RowEncoder, BlackEgaRowIsTwelveBytes) {
    // Four planes of 80 bytes: runs go on from one plane into the next.
    const Bytes codes = encoded(repeat(0x00, 4 * 80));
    const Bytes expected{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xC5, 0};
    EXPECT_EQ(codes, expected);
}

// Collects what the buffered encoder writes, and can refuse after a number of writes.
class CollectingSink final : public kiv::ByteSink {
public:
    explicit CollectingSink(int writes_allowed = 1 << 30) : allowed(writes_allowed) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        largest = std::max(largest, bytes.size());
        if (allowed-- <= 0) return false;
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes out;
    std::size_t largest = 0;
    int allowed;
};

TEST(RowEncoder, BufferedEncoderWritesTheSameCodes) {
    std::mt19937 random(8);
    std::uniform_int_distribution<int> value(0, 255), run(1, 80);
    std::vector<Bytes> rows;
    Bytes expected;
    for (int r = 0; r < 30; ++r) {
        Bytes row;
        while (row.size() < 320)
            row.insert(row.end(), static_cast<std::size_t>(run(random)), static_cast<std::uint8_t>(value(random)));
        row.resize(320);
        kiv::encode_row(row, expected);
        rows.push_back(row);
    }
    for (std::size_t size : {2u, 3u, 64u, 6400u}) {
        Bytes buffer(size);
        CollectingSink sink;
        kiv::BufferedRowEncoder encoder(buffer, sink);
        for (const auto& row : rows) encoder.encode_row(row);
        EXPECT_TRUE(encoder.finish()) << size;
        EXPECT_EQ(sink.out, expected) << size;
        EXPECT_LE(sink.largest, size);
    }
    // A refused write is reported at the end; nothing is retried.
    Bytes buffer(100);
    CollectingSink refusing(2);
    kiv::BufferedRowEncoder encoder(buffer, refusing);
    for (const auto& row : rows) encoder.encode_row(row);
    EXPECT_TRUE(encoder.failed());
    EXPECT_FALSE(encoder.finish());
    EXPECT_EQ(refusing.out.size(), 200u);
}

// Decodes `file` by asking for pieces of the given sizes in turn; skipped
// pieces are filled with 0xEE in the result so that a wrong skip shows.
Bytes decode_in_pieces(const Bytes& file, std::size_t buffer_size, std::mt19937& random, std::size_t total) {
    kiv::MemorySource source(file);
    Bytes buffer(buffer_size);
    kiv::RunLengthDecoder decoder(source, buffer);
    decoder.restart(0);
    Bytes out;
    std::uniform_int_distribution<std::size_t> piece(0, 150);
    std::bernoulli_distribution skipping(0.3);
    while (out.size() < total) {
        const std::size_t n = std::min(piece(random), total - out.size());
        if (skipping(random)) {
            EXPECT_EQ(decoder.skip(n), n);
            out.insert(out.end(), n, 0xEE);
        } else {
            Bytes part(n);
            EXPECT_EQ(decoder.produce(part), n);
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    return out;
}

TEST(RowDecoder, RandomRowsSurviveTheRoundTrip) {
    std::mt19937 random(20261222);
    for (int trial = 0; trial < 200; ++trial) {
        // Rows of long runs, short runs and noise, values across the whole range.
        std::uniform_int_distribution<int> rows_count(1, 12), row_size(1, 400), run(1, 140), value(0, 255), kind(0, 2);
        const int rows = rows_count(random);
        const auto size = static_cast<std::size_t>(row_size(random));
        Bytes plain, file;
        for (int r = 0; r < rows; ++r) {
            Bytes row;
            while (row.size() < size) {
                const auto v = static_cast<std::uint8_t>(kind(random) == 0 ? 0xC0 | value(random) : value(random));
                const std::size_t n =
                    std::min<std::size_t>(static_cast<std::size_t>(kind(random) ? run(random) : 1), size - row.size());
                row.insert(row.end(), n, v);
            }
            kiv::encode_row(row, file);
            plain.insert(plain.end(), row.begin(), row.end());
        }
        const std::size_t buffer_size = std::uniform_int_distribution<std::size_t>(1, 300)(random);
        std::mt19937 pieces(static_cast<unsigned>(trial));
        const Bytes decoded = decode_in_pieces(file, buffer_size, pieces, plain.size());
        ASSERT_EQ(decoded.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i)
            if (decoded[i] != 0xEE) {
                ASSERT_EQ(decoded[i], plain[i]) << "trial " << trial << " byte " << i;
            }
        // Nothing comes after the last row.
        kiv::MemorySource source(file);
        Bytes buffer(64), all(plain.size() + 1);
        kiv::RunLengthDecoder whole(source, buffer);
        whole.restart(0);
        EXPECT_EQ(whole.produce(all), plain.size());
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), all.begin()));
    }
}

TEST(RowDecoder, RunCrossingARowStaysPending) {
    // Another program's file: one run of 10 covers a 4-byte row and most of the next two.
    const Bytes file{0xCA, 0x33, 0x01, 0x02};
    kiv::MemorySource source(file);
    Bytes buffer(3);
    kiv::RunLengthDecoder decoder(source, buffer);
    decoder.restart(0);
    Bytes row(4);
    ASSERT_EQ(decoder.produce(row), 4u);
    EXPECT_EQ(row, repeat(0x33, 4));
    const kiv::DecoderState inside = decoder.state();
    EXPECT_EQ(inside, (kiv::DecoderState{2, 6, 0x33}));
    ASSERT_EQ(decoder.skip(4), 4u);
    ASSERT_EQ(decoder.produce(row), 4u);
    EXPECT_EQ(row, (Bytes{0x33, 0x33, 0x01, 0x02}));
    EXPECT_EQ(decoder.produce(row), 0u);

    // A checkpoint that kept the pending run resumes exactly; an emptied
    // decoder at the same position does not (it has lost the run's rest).
    decoder.resume(inside);
    ASSERT_EQ(decoder.produce(row), 4u);
    EXPECT_EQ(row, repeat(0x33, 4));
    decoder.restart(inside.position);
    ASSERT_EQ(decoder.produce(std::span(row).first(2)), 2u);
    EXPECT_EQ(row[0], 0x01);
}

TEST(RowDecoder, EndOfDataCutsTheRequestShort) {
    struct Case {
        const char* what;
        Bytes file;
        std::size_t available;
    };
    const Case cases[] = {
        {"empty file", {}, 0},
        {"count byte without its data byte", {0x05, 0xC3}, 1},
        {"a zero count stands for nothing", {0xC0, 0x44, 0x07}, 1},
        {"run ending the file", {0xC3, 0x10}, 3},
    };
    for (const auto& c : cases) {
        kiv::MemorySource source(c.file);
        Bytes buffer(2), out(10);
        kiv::RunLengthDecoder decoder(source, buffer);
        decoder.restart(0);
        EXPECT_EQ(decoder.produce(out), c.available) << c.what;
        EXPECT_EQ(decoder.produce(out), 0u) << c.what;
        decoder.restart(0);
        EXPECT_EQ(decoder.skip(10), c.available) << c.what;
    }
}

TEST(RowDecoder, RawCodingCopiesBytesUnchanged) {
    Bytes file(50);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(0xC0 + i);
    kiv::MemorySource source(file);
    Bytes buffer(7), out(20);
    kiv::RunLengthDecoder decoder(source, buffer, kiv::PictureCoding::raw);
    decoder.restart(10);
    ASSERT_EQ(decoder.skip(5), 5u);
    ASSERT_EQ(decoder.produce(out), 20u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), file.begin() + 15));
    EXPECT_EQ(decoder.state().position, 35u);
    EXPECT_EQ(decoder.produce(out), 15u);
}

TEST(RowDecoder, EmptyBufferReadsNothing) {
    const Bytes file{1, 2, 3};
    kiv::MemorySource source(file);
    kiv::RunLengthDecoder decoder(source, std::span<std::uint8_t>{});
    decoder.restart(0);
    Bytes out(3);
    EXPECT_EQ(decoder.produce(out), 0u);
}

} // namespace

namespace {

// The viewer's way through a picture: from a checkpoint, skip whole rows,
// then per row and plane skip the bytes left of the view, decode the visible
// ones and skip the rest. Checked against decoding everything, for files
// whose runs stop at row ends (ours) and files whose runs cross them.
TEST(RowDecoder, ViewerWindowsFromCheckpoints) {
    constexpr std::size_t planes = 4, line = 40, rows = 60, row_size = planes * line;
    std::mt19937 random(46);
    std::uniform_int_distribution<int> value(0, 255), run(1, 200);
    Bytes plain;
    while (plain.size() < rows * row_size)
        plain.insert(plain.end(), static_cast<std::size_t>(run(random)),
                     static_cast<std::uint8_t>(value(random) | 0xC0));
    plain.resize(rows * row_size);

    Bytes per_row, crossing;
    for (std::size_t r = 0; r < rows; ++r) kiv::encode_row(std::span(plain).subspan(r * row_size, row_size), per_row);
    kiv::encode_row(plain, crossing); // one stream: runs go on into the next row

    for (const Bytes* file : {&per_row, &crossing}) {
        kiv::MemorySource source(*file);
        Bytes buffer(33);
        kiv::RunLengthDecoder decoder(source, buffer);
        // Checkpoints every 10 rows, taken with their pending run.
        std::vector<kiv::DecoderState> checkpoints;
        decoder.restart(0);
        for (std::size_t r = 0; r < rows; ++r) {
            if (r % 10 == 0) checkpoints.push_back(decoder.state());
            ASSERT_EQ(decoder.skip(row_size), row_size);
        }
        std::uniform_int_distribution<std::size_t> first_row(0, rows - 1), first_byte(0, line - 1);
        for (int view = 0; view < 100; ++view) {
            const std::size_t y = first_row(random), x = first_byte(random);
            const std::size_t height = std::min<std::size_t>(12, rows - y), width = std::min<std::size_t>(15, line - x);
            decoder.resume(checkpoints[y / 10]);
            ASSERT_EQ(decoder.skip((y % 10) * row_size), (y % 10) * row_size);
            for (std::size_t r = y; r < y + height; ++r) {
                for (std::size_t p = 0; p < planes; ++p) {
                    Bytes visible(width);
                    ASSERT_TRUE(kiv::decode_plane_row(decoder, x, visible, line - x - width));
                    const auto expected = plain.begin() + static_cast<std::ptrdiff_t>(r * row_size + p * line + x);
                    ASSERT_TRUE(std::equal(visible.begin(), visible.end(), expected))
                        << (file == &per_row ? "per-row" : "crossing") << " view " << view << " row " << r;
                }
            }
        }
    }
}

} // namespace
