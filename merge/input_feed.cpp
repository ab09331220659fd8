// The feed's thread and the hand-over of its results. Progress is one
// atomic word (entries finished, and a bit for the end of the walk), so a
// wait can never miss the end; both sides tell the other only every few
// entries, which keeps the hand-over to a few thousand wake-ups a merge.
#include "merge/input_feed.hpp"

#include "format/help_file.hpp"
#include "merge/line_recode.hpp"

#include <limits>
#include <system_error>

namespace kiv {

void recode_block(const InputBlock& block, const NibbleTables& tables, const CodeMap& codes,
                  FedBlock& out) {
    out.error = FormatError::none;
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
        const std::size_t length = decode_text(stored, tables, decoded);
        const EncodedLine encoded = encode_text({decoded, length}, codes);
        out.text.insert(out.text.end(), encoded.bytes.begin(), encoded.bytes.begin() + encoded.length);
        out.lengths.push_back(encoded.length);
    }
}

void count_block(const InputBlock& block, const NibbleTables& tables, CharCounts& counts) {
    char text[max_decoded_chars];
    for (std::size_t i = 0; i < block.line_count(); ++i) {
        const auto stored = block.line(i);
        if (line_kind(stored) != LineKind::text) continue;
        const std::size_t length = decode_text(stored, tables, text);
        count_line(counts, {text, length});
    }
}

bool InputFeed::start(const std::filesystem::path& path, const CodeMap* codes) {
    stop();
    if (std::thread::hardware_concurrency() < 2) return false;
    if (reader_.open(path, general_variants) != FormatError::none) return false;
    // Blocks are read whole by InputBlock; the windows serve the entries.
    reader_.set_window_size(2048);
    codes_ = codes;
    counts_ = {};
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
    std::int32_t j = 0;
    for (; j < count && !cancel_.load(std::memory_order_relaxed); ++j) {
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
            count_block(block_, reader_.tables(), counts_);
        } else {
            // Room in the ring: the merge must be done with entry j - ring_size.
            for (;;) {
                const std::int32_t done = released_.load(std::memory_order_acquire);
                if (cancel_.load(std::memory_order_relaxed)) return;
                if (j - done < ring_size) break;
                progress_.notify_all();
                released_.wait(done, std::memory_order_acquire);
            }
            FedBlock& slot = ring_[std::size_t(j % ring_size)];
            if (const FormatError e = block_.read(reader_, entry); e != FormatError::none) {
                slot.error = e;
                slot.text.clear();
                slot.lengths.clear();
            } else {
                recode_block(block_, reader_.tables(), *codes_, slot);
            }
        }
        progress_.store(std::uint32_t(j) + 1, std::memory_order_release);
        if ((std::uint32_t(j) + 1) % batch == 0) progress_.notify_all();
    }
    progress_.store(std::uint32_t(j) | done_bit, std::memory_order_release);
    progress_.notify_all();
}

bool InputFeed::wait_for(std::int32_t j) {
    if (!running_) return false;
    for (;;) {
        const std::uint32_t p = progress_.load(std::memory_order_acquire);
        if (std::int32_t(p & ~done_bit) > j) return true;
        if (p & done_bit) return false;
        progress_.wait(p, std::memory_order_acquire);
    }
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
    released_.store(j + 1, std::memory_order_release);
    if ((std::uint32_t(j) + 1) % batch == 0) released_.notify_all();
}

const CharCounts& InputFeed::counts() {
    if (running_) {
        thread_.join();
        running_ = false;
        reader_.close();
    }
    return counts_;
}

void InputFeed::stop() {
    if (!running_) return;
    cancel_.store(true);
    released_.store(std::numeric_limits<std::int32_t>::max() / 2, std::memory_order_release);
    released_.notify_all();
    thread_.join();
    running_ = false;
    reader_.close();
}

} // namespace kiv
