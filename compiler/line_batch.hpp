// A batch of the second pass's lines on their way to the help file: block
// starts and ends with the records they cover, processed text lines still
// to be encoded, and lines stored verbatim. The stages of the second pass
// hand such batches on. A batch given an encoder stores each line's bytes
// as it is added instead, so the line itself is kept only when a message
// will need it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
        // The first record's keyword, for messages: in keywords.
        std::uint32_t keyword_offset = 0;
        std::uint32_t keyword_length = 0;
    };

    // Set: lines are encoded as they are added (encode() then does nothing).
    const LineEncoder* encoder = nullptr;
    std::vector<std::uint8_t> input;
    std::vector<Item> items;
    std::vector<Block> blocks;
    std::vector<char> keywords;
    bool last = false;   // no batch follows
    bool failed = false; // a temporary record could not be read
    // Filled by encode(): the stored bytes of every line item, in order
    // (the first output_size bytes of output, which only grows, so that
    // reusing a batch costs no clearing), and per line item its stored
    // length and whether the encoder truncated it.
    // Grown without clearing: only the bytes written are ever touched.
    std::unique_ptr<std::uint8_t[]> output;
    std::size_t output_capacity = 0;
    std::size_t output_size = 0;
    std::vector<std::uint8_t> stored_lengths;
    std::vector<std::uint8_t> truncated;

    static constexpr std::size_t full_size = 64 * 1024;
    [[nodiscard]] bool full() const { return input.size() + output_size >= full_size; }

    void clear() {
        input.clear();
        items.clear();
        blocks.clear();
        keywords.clear();
        output_size = 0;
        stored_lengths.clear();
        truncated.clear();
        last = failed = false;
    }
    void add_line(Kind kind, std::span<const std::uint8_t> bytes) {
        if (encoder != nullptr) {
            store_line(kind, bytes);
            return;
        }
        items.push_back({kind, static_cast<std::uint32_t>(input.size()), static_cast<std::uint32_t>(bytes.size())});
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    void add_block(Kind kind, std::uint32_t block) { items.push_back({kind, block, 0}); }
    // A new block's entry, its items to follow.
    std::uint32_t start_block(std::size_t record, std::string_view keyword) {
        const auto block = static_cast<std::uint32_t>(blocks.size());
        blocks.push_back(
            {record, record, static_cast<std::uint32_t>(keywords.size()), static_cast<std::uint32_t>(keyword.size())});
        keywords.insert(keywords.end(), keyword.begin(), keyword.end());
        add_block(Kind::block_start, block);
        return block;
    }
    [[nodiscard]] std::string_view keyword(const Block& block) const {
        return {keywords.data() + block.keyword_offset, block.keyword_length};
    }
    [[nodiscard]] std::string_view line(const Item& item) const {
        return {reinterpret_cast<const char*>(input.data()) + item.offset, item.length};
    }

    // Encodes the text lines and copies the verbatim ones into output.
    void encode(const LineEncoder& encoder_to_use) {
        if (encoder != nullptr) return;
        const LineEncoder& e = encoder_to_use;
        // A text line stores at most two bytes per character and a
        // verbatim one its own length, and the encoder needs its slack.
        reserve_output(2 * input.size() + LineEncoder::room);
        std::uint8_t* out = output.get();
        std::size_t n = 0;
        for (const Item& item : items) {
            if (item.kind == Kind::text) {
                const LineEncoder::Result encoded = e.encode(line(item), out + n);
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

private:
    // Room for `size` bytes of output, keeping those stored.
    void reserve_output(std::size_t size) {
        if (output_capacity >= size) return;
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[size]);
        if (output_size != 0) std::memcpy(grown.get(), output.get(), output_size);
        output = std::move(grown);
        output_capacity = size;
    }
    // Stores a line straight into output; its bytes go to input only for
    // the message about a truncated line.
    void store_line(Kind kind, std::span<const std::uint8_t> bytes) {
        if (output_capacity < output_size + LineEncoder::room)
            reserve_output(std::max(2 * output_capacity, output_size + LineEncoder::room));
        std::uint8_t* out = output.get() + output_size;
        Item item{kind, 0, 0};
        if (kind == Kind::text) {
            const LineEncoder::Result encoded =
                encoder->encode({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, out);
            output_size += encoded.length;
            stored_lengths.push_back(encoded.length);
            truncated.push_back(encoded.truncated ? 1 : 0);
            if (encoded.truncated) {
                item = {kind, static_cast<std::uint32_t>(input.size()), static_cast<std::uint32_t>(bytes.size())};
                input.insert(input.end(), bytes.begin(), bytes.end());
            }
        } else {
            if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
            output_size += bytes.size();
            stored_lengths.push_back(static_cast<std::uint8_t>(bytes.size()));
            truncated.push_back(0);
        }
        items.push_back(item);
    }
};

} // namespace kiv
