// A few worker threads for the compiler's parallel chores (encoding batches
// of lines, counting characters), started once per run rather than once
// per chore. With no threads to be had, work runs at once on the caller's
// thread, so the results are the same either way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kiv {

class WorkerPool {
public:
    // Up to `wanted` threads, fewer on a machine with fewer cores.
    explicit WorkerPool(std::size_t wanted);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    [[nodiscard]] std::size_t size() const { return threads_.size(); }
    // Runs `work` on a worker; the future becomes ready when it is done.
    [[nodiscard]] std::future<void> run(std::function<void()> work);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace kiv
