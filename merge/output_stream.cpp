// Positioned, buffered writes for the merge's output file.
#include "merge/output_stream.hpp"

#include "format/file_io.hpp"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

namespace kiv {

// Collects bytes in buffer_ and writes them at consecutive file offsets, either on the caller's
// thread or through a second buffer that a worker thread empties. write() fills buffer_ and calls
// hand_over() or flush() when it is full; busy_, under mutex_, decides which side may touch
// pending_. If the thread or its buffer cannot be had, thread_ stays unjoinable and the caller's
// thread does the writing. The caller must flush() before destruction, since the destructor does
// not write what buffer_ still holds.
OutputStream::OutputStream(int fd, std::uint64_t start, std::size_t buffer_size, bool behind)
    : fd_(fd), start_(start), capacity_(buffer_size) {
    buffer_.reserve(capacity_);
    if (!behind) return;
    try {
        pending_.reserve(capacity_);
        thread_ = std::thread([this] { write_behind(); });
    } catch (const std::system_error&) {
        // No thread: the stream writes by itself.
    } catch (const std::bad_alloc&) {}
}

OutputStream::~OutputStream() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void OutputStream::write_behind() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return busy_ || stopping_; });
        // busy_ decides even when stopping_ is set, so a buffer already handed over is still
        // written before the thread ends.
        if (!busy_) return;
        lock.unlock();
        const bool ok = write_fully(fd_, pending_at_, pending_);
        // errno is read before relocking, which could change it.
        const int error = ok ? 0 : (errno != 0 ? errno : EIO);
        lock.lock();
        if (!ok) {
            behind_error_ = error;
            failed_.store(true, std::memory_order_release);
        }
        busy_ = false;
        changed_.notify_all();
        // After a failure the stream writes nothing more; the thread waits to stop.
    }
}

bool OutputStream::wait_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_; });
    if (behind_error_ != 0) {
        error_ = behind_error_;
        return false;
    }
    return true;
}

bool OutputStream::hand_over() {
    if (!wait_idle()) return false;
    {
        std::lock_guard lock(mutex_);
        pending_.swap(buffer_);
        pending_at_ = start_;
        busy_ = true;
    }
    changed_.notify_all();
    // start_ grows by what buffer_ loses, so position() is unchanged: 65536 bytes handed over at
    // offset 0 give start_ 65536.
    start_ += pending_.size();
    buffer_.clear();
    return true;
}

bool OutputStream::write(std::span<const std::uint8_t> bytes) {
    if (error_ != 0) return false;
    if (failed_.load(std::memory_order_relaxed)) {
        (void)wait_idle();
        return false;
    }
    while (!bytes.empty()) {
        // A full buffer goes out only when more bytes arrive: with capacity 4, writing 10 bytes
        // sends 4 and 4 and keeps 2.
        if (buffer_.size() == capacity_) {
            if (thread_.joinable() ? !hand_over() : !flush()) return false;
        }
        const std::size_t room = std::min(capacity_ - buffer_.size(), bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + long(room));
        bytes = bytes.subspan(room);
    }
    return true;
}

bool OutputStream::flush() {
    if (error_ != 0) return false;
    if (thread_.joinable() && !wait_idle()) return false;
    if (!write_fully(fd_, start_, buffer_)) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    start_ += buffer_.size();
    buffer_.clear();
    return true;
}

} // namespace kiv
