// The feed's thread and the hand-over of its results. Progress is one
// atomic word (entries finished, and a bit for the end of the walk); both
// sides tell the other only every few entries, and the feed before it
// waits, which keeps the hand-over to a few thousand wake-ups a merge.
#include "merge/input_feed.hpp"

#include "format/help_file.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

namespace kiv {

std::uint8_t* TextBuffer::room(std::size_t n) {
    if (capacity_ - size_ < n) {
        const std::size_t capacity = std::max(2 * capacity_, size_ + n + 1024);
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

void TextBuffer::append(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
}

void recode_block(const InputBlock& block, const LineDecoder& decoder, const LineRecoder& recoder, const CodeMap& codes,
                  FedBlock& out) {
    out.error = FormatError::none;
    out.skipped = false;
    out.text.clear();
    // Each length put after its line: a resize would clear them first, in a
    // call of its own for every block.
    out.lengths.clear();
    out.lengths.reserve(block.line_count());
    char decoded[max_decoded_chars];
    for (std::size_t i = 0; i < block.line_count(); ++i) {
        const auto stored = block.line(i);
        if (line_kind(stored) != LineKind::text) {
            out.text.append(stored);
            out.lengths.push_back(std::uint8_t(stored.size()));
            continue;
        }
        // Straight from the old codes to the new ones, into place.
        if (const int length = recoder.recode(stored, out.text.room(LineRecoder::room)); length >= 0) {
            out.text.grow(std::size_t(length));
            out.lengths.push_back(std::uint8_t(length));
            continue;
        }
        // A damaged line keeps its sound part.
        std::size_t length = 0;
        (void)decoder.decode(stored, decoded, length);
        const EncodedLine encoded = encode_line_until_full({decoded, length}, codes);
        out.text.append(encoded.stored());
        out.lengths.push_back(encoded.length);
    }
}

void count_block(const InputBlock& block, LineCounter& counter, std::uint32_t weight) {
    for (std::size_t i = 0; i < block.line_count(); ++i) {
        const auto stored = block.line(i);
        if (line_kind(stored) == LineKind::text) counter.add(stored, weight);
    }
}

namespace {

// A block's place in the file (text pointer, then line count) and the
// entry leading to it: what the count sorts to read in file order.
struct Place {
    std::uint64_t at;
    std::int32_t j;
};

// Sorts by place, then entry: the entries come in entry order, so a stable
// sort by place alone gives that order. By digits of 12 bits, lowest first,
// of the text pointer's 32 bits over the line count's 15, passing over any
// digit every place shares.
void sort_places(std::vector<Place>& places) {
    constexpr unsigned count_bits = 15;
    constexpr unsigned digit_bits = 12;
    constexpr std::size_t buckets = std::size_t(1) << digit_bits;
    auto key = [](const Place& p) { return (p.at >> 32) << count_bits | (p.at & line_count_mask); };
    std::vector<Place> other(places.size());
    std::vector<std::size_t> starts(buckets);
    for (unsigned shift = 0; shift < 32 + count_bits; shift += digit_bits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const Place& p : places) ++starts[key(p) >> shift & (buckets - 1)];
        if (std::find(starts.begin(), starts.end(), places.size()) != starts.end()) continue;
        std::size_t at = 0;
        for (std::size_t& start : starts) at += std::exchange(start, at);
        for (const Place& p : places) other[starts[key(p) >> shift & (buckets - 1)]++] = p;
        places.swap(other);
    }
}

} // namespace

bool InputFeed::start(const std::filesystem::path& path, const CodeMap* codes) {
    return start_lane(path, codes, nullptr, 0);
}

bool InputFeed::start_lane(const std::filesystem::path& path, const CodeMap* codes, const InputFeed* source, int lane) {
    stop();
    if (std::thread::hardware_concurrency() < 2) return false;
    source_ = source;
    lane_ = lane;
    lanes_ = source != nullptr ? 2 : 1;
    // Blocks are read whole by InputBlock; the windows serve the entries
    // (and, small from the start, the header check).
    reader_.set_window_size(2048);
    if (reader_.open(path, general_variants) != FormatError::none) return false;
    decoder_.reset(new (std::nothrow) LineDecoder(reader_.tables()));
    codes_ = codes;
    recoder_.reset(codes != nullptr ? new (std::nothrow) LineRecoder(reader_.tables(), *codes) : nullptr);
    counter_.reset(codes == nullptr ? new (std::nothrow) LineCounter(reader_.tables()) : nullptr);
    if (!decoder_ || (codes != nullptr ? !recoder_ : !counter_)) {
        reader_.close();
        return false;
    }
    counts_ = {};
    seen_.clear();
    if (codes == nullptr) {
        entries_.clear();
        lines_at_.clear();
        leader_.clear();
        block_error_at_ = -1;
        block_error_ = FormatError::none;
    }
    progress_.store(0);
    seen_progress_ = 0;
    released_.store(0);
    wake_at_.store(std::numeric_limits<std::int32_t>::max()); // set when the feed waits
    cancel_.store(false);
    // Re-encoding after a count that read every entry, with cores to spare:
    // a second lane takes every other stretch of entries.
    if (codes != nullptr && source == nullptr && leader_.size() == std::size_t(reader_.keyword_count()) &&
        std::thread::hardware_concurrency() >= 4) {
        if (!partner_) partner_.reset(new (std::nothrow) InputFeed());
        if (partner_ && partner_->start_lane(path, codes, this, 1)) lanes_ = 2;
    }
    try {
        thread_ = std::thread([this] { codes_ == nullptr ? count_walk() : recode_walk(); });
    } catch (const std::system_error&) {
        if (partner_) partner_->stop();
        reader_.close();
        return false;
    }
    running_ = true;
    return true;
}

void InputFeed::count_walk() {
    try {
        const std::int32_t count = reader_.keyword_count();
        // An entry the merge's own reading refuses ends the merge there; the
        // feed has nothing to add past it.
        for (std::int32_t j = 0; j < count && !cancel_.load(std::memory_order_relaxed); ++j) {
            KeywordEntry entry;
            if (reader_.read_entry(j, entry) != FormatError::none) break;
            if (entry.line_count() > max_block_lines) break;
            entries_.push_back(entry);
        }
        // The entries are there for the merge to take (entries_ stays as it is).
        progress_.store(done_bit);
        progressed_.ring();
        // The blocks in file order, the entries of each together, first first.
        // Sorted by keys of their own, side by side, not through the entries.
        std::vector<Place> places(entries_.size());
        for (std::size_t j = 0; j < places.size(); ++j) {
            const KeywordEntry& e = entries_[j];
            places[j] = {std::uint64_t(e.text_pointer) << 32 | e.line_count(), std::int32_t(j)};
        }
        sort_places(places);
        std::vector<std::int32_t> order(places.size());
        for (std::size_t g = 0; g < order.size(); ++g) order[g] = places[g].j;
        places = {};
        lines_at_.assign(entries_.size(), 0);
        // The first entry of each text pointer is where the merge writes its block.
        leader_.assign(entries_.size(), -1);
        for (std::size_t g = 0; g < order.size();) {
            std::size_t end = g + 1;
            std::int32_t first = order[g];
            for (; end < order.size() &&
                   entries_[std::size_t(order[end])].text_pointer == entries_[std::size_t(order[g])].text_pointer;
                 ++end)
                first = std::min(first, order[end]);
            for (std::size_t k = g; k < end; ++k) leader_[std::size_t(order[k])] = first;
            g = end;
        }
        BlockWindow window;
        for (std::size_t g = 0; g < order.size() && !cancel_.load(std::memory_order_relaxed);) {
            const KeywordEntry& entry = entries_[std::size_t(order[g])];
            std::size_t end = g + 1;
            while (end < order.size() && entries_[std::size_t(order[end])].text_pointer == entry.text_pointer &&
                   entries_[std::size_t(order[end])].line_count() == entry.line_count())
                ++end;
            if (const FormatError e = block_.read(reader_, window, entry); e != FormatError::none) {
                if (block_error_at_ < 0 || order[g] < block_error_at_) {
                    block_error_at_ = order[g];
                    block_error_ = e;
                }
            } else {
                count_block(block_, *counter_, std::uint32_t(end - g));
                for (std::size_t k = g; k < end; ++k)
                    lines_at_[std::size_t(order[k])] = std::uint32_t(block_.lines_at());
            }
            g = end;
        }
        counter_->take(counts_);
    } catch (const std::bad_alloc&) {
        cancel_.store(true); // the merge counts by itself
        progress_.store(done_bit);
        progressed_.ring();
    }
}

bool InputFeed::next_entry(std::int32_t j, KeywordEntry& entry) {
    const std::vector<KeywordEntry>& entries = counted().entries_;
    if (std::size_t(j) < entries.size()) {
        entry = entries[std::size_t(j)];
        return true;
    }
    return reader_.read_entry(j, entry) == FormatError::none && entry.line_count() <= max_block_lines;
}

void InputFeed::recode_walk() {
    const std::int32_t count = reader_.keyword_count();
    std::int32_t j = 0;
    // The merge's release as last read: read again only when the ring looks
    // full, so that the merge's line stays with the merge's core.
    std::int32_t released = 0;
    const std::vector<std::int32_t>& leader = counted().leader_;
    const std::vector<std::uint32_t>& lines_at_of = counted().lines_at_;
    std::uint32_t done = 0; // entries of this lane finished
    for (; j < count && !cancel_.load(std::memory_order_relaxed); ++j) {
        if (lane_of(j) != lane_) continue;
        KeywordEntry entry;
        if (!next_entry(j, entry)) break;
        // Room in the ring: the merge must be done with entry j - ring_size.
        // A full ring waits until half of it is free, so that the merge
        // wakes the feed once every half ring, not for every few blocks.
        if (j - released >= ring_size) released = released_.load();
        if (j - released >= ring_size) {
            const std::int32_t at = j - ring_size / 2;
            wake_at_.store(at);
            progressed_.ring();
            released_bell_.wait([&] { return released_.load() >= at; });
            // Awake: the merge's releases need no barrier until the next wait.
            wake_at_.store(std::numeric_limits<std::int32_t>::max());
            if (cancel_.load()) break;
            released = released_.load();
        }
        FedBlock& slot = ring_[std::size_t(j % ring_size)];
        const bool leads =
            std::size_t(j) < leader.size() ? leader[std::size_t(j)] == j : seen_.insert(entry.text_pointer).second;
        if (!leads) {
            slot.skipped = true;
            slot.error = FormatError::none;
        } else {
            // Where the count found the block's lines: exactly the block is read.
            const std::uint32_t lines_at = std::size_t(j) < lines_at_of.size() ? lines_at_of[std::size_t(j)] : 0;
            const FormatError e = lines_at != 0 ? block_.read(reader_, entry, lines_at) : block_.read(reader_, entry);
            if (e != FormatError::none) {
                slot.error = e;
                slot.skipped = false;
                slot.text.clear();
                slot.lengths.clear();
            } else {
                recode_block(block_, *decoder_, *recoder_, *codes_, slot);
            }
        }
        // Told without a full barrier; the one a wake-up needs (the merge
        // may be going to sleep) comes only with the ring.
        progress_.store(std::uint32_t(j) + 1, std::memory_order_release);
        if (++done % batch == 0) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            progressed_.ring();
        }
    }
    progress_.store(std::uint32_t(j) | done_bit);
    progressed_.ring();
}

bool InputFeed::wait_for(std::int32_t j) {
    if (!running_) return false;
    auto covered = [&](std::uint32_t p) { return std::int32_t(p & ~done_bit) > j; };
    // What the feed told last time often covers j already: the feed's line
    // is not read again for every block.
    if (covered(seen_progress_)) return true;
    if (!covered(progress_.load()))
        // Behind the feed the merge sleeps at once: the feed rings for a
        // batch of blocks, and looking for each one meanwhile only burns time.
        progressed_.wait(
            [&] {
                const std::uint32_t p = progress_.load();
                return covered(p) || (p & done_bit) != 0;
            },
            0);
    seen_progress_ = progress_.load();
    return covered(seen_progress_);
}

const KeywordEntry* InputFeed::counted_entry(std::int32_t j) {
    if (!counting()) return nullptr;
    if ((progress_.load() & done_bit) == 0) progressed_.wait([&] { return (progress_.load() & done_bit) != 0; });
    return std::size_t(j) < entries_.size() ? &entries_[std::size_t(j)] : nullptr;
}

bool InputFeed::block_errors(std::int32_t& at, FormatError& error) {
    if (!counting()) return false;
    // The reader stays open until the counts are taken, as the feed's
    // handle did before.
    if (thread_.joinable()) thread_.join();
    if (cancel_.load()) return false;
    at = block_error_at_;
    error = block_error_;
    return true;
}

const FedBlock* InputFeed::block(std::int32_t j) {
    if (lane_of(j) != lane_) return partner_->block(j);
    if (!wait_for(j)) return nullptr;
    return &ring_[std::size_t(j % ring_size)];
}

void InputFeed::release(std::int32_t j) {
    if (lanes_ == 2 && source_ == nullptr) partner_->release(j);
    if (!running_) return;
    released_.store(j + 1, std::memory_order_release);
    if (j + 1 >= wake_at_.load(std::memory_order_relaxed)) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        released_bell_.ring();
    }
}

const CharCounts& InputFeed::counts() {
    if (running_) {
        if (thread_.joinable()) thread_.join();
        running_ = false;
        reader_.close();
    }
    return counts_;
}

void InputFeed::stop() {
    if (partner_) partner_->stop();
    if (!running_) return;
    cancel_.store(true);
    released_.store(std::numeric_limits<std::int32_t>::max() / 2);
    released_bell_.ring();
    if (thread_.joinable()) thread_.join();
    running_ = false;
    reader_.close();
}

} // namespace kiv
