// The worker threads and their queue.
#include "compiler/worker_pool.hpp"

#include <system_error>

namespace kiv {

// Work passed to run waits in tasks_ until a thread looping in serve takes it from the front, so
// tasks start in the order queued. The queue and stop_ are shared under mutex_, while threads_ is
// filled only in the constructor and run reads it without the lock. The destructor sets stop_ and
// joins, and workers empty the queue before they leave.
WorkerPool::WorkerPool(std::size_t wanted) {
    const unsigned cores = std::thread::hardware_concurrency();
    // One core stays with the caller: on 8 cores, a wish for 10 gives 7. An unknown core count is
    // reported as 0 and gives none.
    const std::size_t count = cores > 1 ? std::min<std::size_t>(wanted, cores - 1) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break; // as many as could be started
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
}

std::future<void> WorkerPool::run(std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    if (threads_.empty()) {
        task();
        return done;
    }
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
    return done;
}

void WorkerPool::serve() {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
            if (tasks_.empty()) return; // stopping, nothing left to do
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs outside the lock, so other workers can take tasks meanwhile; an exception ends up
        // in the future.
        task();
    }
}

} // namespace kiv
