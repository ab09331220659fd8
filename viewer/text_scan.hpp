// The Keyword Menu's full-text scan: entry after entry in index order, but
// with the file's text read once, front to back, when most of the index is
// still to come. That sweep marks the few stretches of bytes where the text
// could stand; an entry whose lines lie wholly outside them needs no reading.
#pragma once

#include "viewer/front_end.hpp"
#include "viewer/lookup.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

class TextScan {
public:
    // `first` is the index the scan starts at, `count` the file's keywords.
    // The state's search text must not change while the scan is in use.
    TextScan(const ResidentState& st, const NibbleTables& tables, std::int32_t first, std::int32_t count);

    // Whether the sweep should run before the entry at `index` is searched:
    // once, after a few entries (a common text is found among them), and
    // only while at least half of the index is still to come.
    [[nodiscard]] bool sweep_due(std::int32_t index) const;
    // One read of the sweep; false once it is over (done, or given up when
    // DOS fails or too many stretches are marked: the rest is then searched
    // entry by entry).
    [[nodiscard]] bool sweep_step(HelpFile& help);
    // The bytes before this have been looked over (the file's size when the
    // sweep went through it all).
    [[nodiscard]] std::uint64_t swept_to() const { return decided_; }

    // The loaded entry's lines searched, with the result text_search gives.
    [[nodiscard]] bool search_entry(FrontEnd& fe) const;

private:
    // DOS offsets: 32 bits.
    struct Stretch {
        std::uint32_t from = 0, to = 0;
    };
    // Bytes looked at together, and the most stretches kept: 2 KiB, well
    // inside the room the program's block has left (a text that many
    // entries hold is found long before that many are marked).
    static constexpr std::uint32_t piece = 256;
    static constexpr std::size_t max_stretches = 256;

    [[nodiscard]] bool may_stand(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to) const;
    [[nodiscard]] bool char_at(std::span<const std::uint8_t> bytes, std::size_t q, std::uint8_t& c,
                               std::size_t& next) const;
    [[nodiscard]] bool text_goes_on(std::span<const std::uint8_t> bytes, std::size_t next, std::uint8_t c) const;
    [[nodiscard]] bool special_may_hold(std::span<const std::uint8_t> stored) const;
    [[nodiscard]] bool passes_over(HelpFile& help) const;

    TextSearch search_;
    NibbleTables tables_;
    std::int32_t first_;
    std::int32_t count_;
    enum class Sweep : std::uint8_t { not_run, running, done } sweep_ = Sweep::not_run;
    std::uint64_t start_ = 0;   // the sweep's first byte: the text area's
    std::uint64_t decided_ = 0; // bytes before this are looked over
    std::uint32_t keep_ = 0;    // bytes from decided_ on, read but not yet looked over
    std::array<Stretch, max_stretches> stretches_{};
    std::size_t stretch_count_ = 0;
};

} // namespace kiv
