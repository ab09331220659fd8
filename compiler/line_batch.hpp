// A batch of the second pass's lines on their way to the help file: block
// starts and ends with the records they cover, processed text lines still
// to be encoded, and lines stored verbatim. The stages of the second pass hand such batches on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/line_encoder.hpp"

namespace kiv {

// Aligned so that stages working on different batches at once never share
// a cache line.
struct alignas(64) LineBatch {
    enum class Kind : std::uint8_t {
        block_start, // offset: index into blocks
        text,        // a processed text line, to be encoded
        verbatim,    // a graphics or notes line (or padding), stored as it is
        block_end,   // offset: index into blocks
    };
    struct Item {
        Kind kind;
        std::uint32_t offset = 0; // into input (lines) or blocks (block items)
        std::uint32_t length = 0;
    };
    struct Block {
        std::size_t first = 0; // first record of the block
        std::size_t last = 0;  // last record of the block
        std::string keyword;   // the first record's keyword, for messages
    };

    std::vector<std::uint8_t> input;
    std::vector<Item> items;
    std::vector<Block> blocks;
    bool last = false;   // no batch follows
    bool failed = false; // a temporary record could not be read
    // Filled by encode(): the stored bytes of every line item, in order
    // (the first output_size bytes of output, which only grows, so that
    // reusing a batch costs no clearing), and per line item its stored
    // length and whether the encoder truncated it.
    std::vector<std::uint8_t> output;
    std::size_t output_size = 0;
    std::vector<std::uint8_t> stored_lengths;
    std::vector<std::uint8_t> truncated;

    static constexpr std::size_t full_size = 64 * 1024;
    [[nodiscard]] bool full() const { return input.size() >= full_size; }

    void clear() {
        input.clear();
        items.clear();
        blocks.clear();
        output_size = 0;
        stored_lengths.clear();
        truncated.clear();
        last = failed = false;
    }
    void add_line(Kind kind, std::span<const std::uint8_t> bytes) {
        items.push_back({kind, static_cast<std::uint32_t>(input.size()), static_cast<std::uint32_t>(bytes.size())});
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    void add_block(Kind kind, std::uint32_t block) { items.push_back({kind, block, 0}); }
    [[nodiscard]] std::string_view line(const Item& item) const {
        return {reinterpret_cast<const char*>(input.data()) + item.offset, item.length};
    }

    // Encodes the text lines and copies the verbatim ones into output.
    void encode(const LineEncoder& encoder) {
        // A text line stores at most two bytes per character and a
        // verbatim one its own length, and the encoder needs its slack.
        const std::size_t most = 2 * input.size() + LineEncoder::room;
        if (output.size() < most) output.resize(most);
        std::uint8_t* out = output.data();
        std::size_t n = 0;
        for (const Item& item : items) {
            if (item.kind == Kind::text) {
                const LineEncoder::Result encoded = encoder.encode(line(item), out + n);
                n += encoded.length;
                stored_lengths.push_back(encoded.length);
                truncated.push_back(encoded.truncated ? 1 : 0);
            } else if (item.kind == Kind::verbatim) {
                if (item.length != 0) std::memcpy(out + n, input.data() + item.offset, item.length);
                n += item.length;
                stored_lengths.push_back(static_cast<std::uint8_t>(item.length));
                truncated.push_back(0);
            }
        }
        output_size = n;
    }
};

} // namespace kiv
