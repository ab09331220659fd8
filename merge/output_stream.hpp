// A buffered forward stream into one region of the output file. The merge
// fills three regions at once (index entries, keyword records, text blocks),
// each in one forward sweep, so each gets a stream of its own that writes
// its buffer at its own offset. The first failure's errno is kept for the
// system error report. A stream that writes behind hands each full buffer
// to a thread of its own and fills a second one meanwhile; a failure there
// is reported at the stream's next write or flush, with the same errno.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace kiv {

class OutputStream {
public:
    // `behind`: the writes go on a thread of the stream's own (when one
    // can be had).
    OutputStream(int fd, std::uint64_t start, std::size_t buffer_size = 64 * 1024, bool behind = false);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    [[nodiscard]] bool write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool put(std::uint8_t byte) { return write({&byte, 1}); }
    // Writes what the buffer holds; behind, also waits for the thread's write.
    [[nodiscard]] bool flush();

    // Offset in the file of the next byte written.
    [[nodiscard]] std::uint64_t position() const { return start_ + buffer_.size(); }
    // errno of the first failed write, 0 while none failed.
    [[nodiscard]] int error() const { return error_; }

private:
    // Hands the buffer to the thread (after its previous write ended).
    [[nodiscard]] bool hand_over();
    // Waits until the thread holds no buffer; false (error_ set) when a write of its failed.
    [[nodiscard]] bool wait_idle();
    void write_behind();

    int fd_;
    std::uint64_t start_; // file offset of buffer_[0]
    std::size_t capacity_;
    std::vector<std::uint8_t> buffer_;
    int error_ = 0;

    // Writing behind: the thread writes `pending_` at `pending_at_`.
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> pending_;
    std::uint64_t pending_at_ = 0;
    bool busy_ = false; // pending_ is the thread's
    bool stopping_ = false;
    int behind_error_ = 0;            // under mutex_
    std::atomic<bool> failed_{false}; // a write of the thread's failed: told at the next write
};

} // namespace kiv
