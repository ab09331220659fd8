// The feed's thread and the hand-over of its results. Progress is one
// atomic word (entries finished, and a bit for the end of the walk); both
// sides tell the other only every few entries, and the feed before it
// waits, which keeps the hand-over to a few thousand wake-ups a merge.
#include "merge/input_feed.hpp"

#include "format/help_file.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>

namespace kiv {

void recode_block(const InputBlock& block, const LineDecoder& decoder, const LineRecoder& recoder,
                  const CodeMap& codes, FedBlock& out) {
    out.error = FormatError::none;
    out.skipped = false;
    out.text.clear();
    out.lengths.clear();
    char decoded[max_decoded_chars];
    for (std::size_t i = 0; i < block.line_count(); ++i) {
        const auto stored = block.line(i);
        if (line_kind(stored) != LineKind::text) {
            out.text.insert(out.text.end(), stored.begin(), stored.end());
            out.lengths.push_back(std::uint8_t(stored.size()));
            continue;
        }
        // Most lines keep every code's length: replaced nibble by nibble.
        const std::size_t at = out.text.size();
        out.text.resize(at + stored.size());
        if (recoder.recode(stored, out.text.data() + at)) {
            out.lengths.push_back(std::uint8_t(stored.size()));
            continue;
        }
        out.text.resize(at);
        // A damaged line keeps its sound part.
        std::size_t length = 0;
        (void)decoder.decode(stored, decoded, length);
        const EncodedLine encoded = encode_line_until_full({decoded, length}, codes);
        out.text.insert(out.text.end(), encoded.bytes.begin(), encoded.bytes.begin() + encoded.length);
        out.lengths.push_back(encoded.length);
    }
}

void count_block(const InputBlock& block, LineCounter& counter, std::uint32_t weight) {
    for (std::size_t i = 0; i < block.line_count(); ++i) {
        const auto stored = block.line(i);
        if (line_kind(stored) == LineKind::text) counter.add(stored, weight);
    }
}

bool InputFeed::start(const std::filesystem::path& path, const CodeMap* codes, int part,
                      int parts) {
    stop();
    // Re-encoded blocks go out in entry order through one ring: one feed.
    if (parts < 1 || part < 0 || part >= parts || (codes != nullptr && parts != 1)) return false;
    part_ = part;
    parts_ = parts;
    if (std::thread::hardware_concurrency() < 2) return false;
    if (reader_.open(path, general_variants) != FormatError::none) return false;
    // Blocks are read whole by InputBlock; the windows serve the entries.
    reader_.set_window_size(2048);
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
    first_error_ = FormatError::none;
    error_at_.store(-1);
    progress_.store(0);
    released_.store(0);
    cancel_.store(false);
    try {
        thread_ = std::thread([this] { walk(); });
    } catch (const std::system_error&) {
        reader_.close();
        return false;
    }
    running_ = true;
    return true;
}

void InputFeed::walk() {
    const std::int32_t count = reader_.keyword_count();
    // This feed's entries: all of them, or its share of the runs.
    std::int32_t j = parts_ == 1 ? 0 : std::int32_t(std::min<std::int64_t>(count, std::int64_t(part_) * count_chunk));
    for (; j < count && !cancel_.load(std::memory_order_relaxed); ++j) {
        if (parts_ > 1 && part_of(j, parts_) != part_) {
            // On to this feed's next run; the entries between are another's.
            j = std::int32_t(std::min<std::int64_t>(count, std::int64_t(j) + std::int64_t(parts_ - 1) * count_chunk)) - 1;
            continue;
        }
        KeywordEntry entry;
        // An entry the merge's own reading refuses ends the merge there; the
        // feed has nothing to add past it.
        if (reader_.read_entry(j, entry) != FormatError::none) break;
        if (entry.line_count() > max_block_lines) break;
        if (codes_ == nullptr) {
            if (const FormatError e = block_.read(reader_, entry); e != FormatError::none) {
                first_error_ = e;
                error_at_.store(j, std::memory_order_relaxed);
                ++j;
                break;
            }
            count_block(block_, *counter_, 1);
        } else {
            // Room in the ring: the merge must be done with entry j - ring_size.
            if (j - released_.load() >= ring_size) {
                progressed_.ring();
                released_bell_.wait([&] { return j - released_.load() < ring_size; });
                if (cancel_.load()) break;
            }
            FedBlock& slot = ring_[std::size_t(j % ring_size)];
            if (!seen_.insert(entry.text_pointer).second) {
                slot.skipped = true;
                slot.error = FormatError::none;
            } else if (const FormatError e = block_.read(reader_, entry); e != FormatError::none) {
                slot.error = e;
                slot.skipped = false;
                slot.text.clear();
                slot.lengths.clear();
            } else {
                recode_block(block_, *decoder_, *recoder_, *codes_, slot);
            }
        }
        progress_.store(std::uint32_t(j) + 1);
        if ((std::uint32_t(j) + 1) % batch == 0) progressed_.ring();
    }
    progress_.store(std::uint32_t(j) | done_bit);
    progressed_.ring();
}

bool InputFeed::wait_for(std::int32_t j) {
    if (!running_) return false;
    auto covered = [&](std::uint32_t p) { return std::int32_t(p & ~done_bit) > j; };
    if (!covered(progress_.load()))
        progressed_.wait([&] {
            const std::uint32_t p = progress_.load();
            return covered(p) || (p & done_bit) != 0;
        });
    return covered(progress_.load());
}

const FormatError* InputFeed::block_error(std::int32_t j) {
    static constexpr FormatError fine = FormatError::none;
    if (!wait_for(j)) return nullptr;
    return j == error_at_.load(std::memory_order_relaxed) ? &first_error_ : &fine;
}

const FedBlock* InputFeed::block(std::int32_t j) {
    if (!wait_for(j)) return nullptr;
    return &ring_[std::size_t(j % ring_size)];
}

void InputFeed::release(std::int32_t j) {
    if (!running_) return;
    released_.store(j + 1);
    if ((std::uint32_t(j) + 1) % batch == 0) released_bell_.ring();
}

const CharCounts& InputFeed::counts() {
    if (running_) {
        thread_.join();
        running_ = false;
        reader_.close();
        if (counter_) counter_->take(counts_);
    }
    return counts_;
}

void InputFeed::stop() {
    if (!running_) return;
    cancel_.store(true);
    released_.store(std::numeric_limits<std::int32_t>::max() / 2);
    released_bell_.ring();
    thread_.join();
    running_ = false;
    reader_.close();
}

} // namespace kiv
