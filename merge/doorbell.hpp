// Where one thread sleeps until another has moved on: the merge and its
// feeds, the merge and its text map worker. The waiting side spins a
// little, then sleeps; the side that moves on rings, which costs a system
// call only when someone sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kiv {

class Doorbell {
public:
    // `spins`: how long to look before sleeping, for a side that expects
    // the other to move on within microseconds.
    template <class Ready>
    void wait(Ready ready, int spins = 256) {
        for (int spin = 0; spin < spins; ++spin) {
            if (ready()) return;
            relax();
        }
        std::unique_lock lock(mutex_);
        sleeping_.store(true);
        while (!ready()) woken_.wait(lock);
        sleeping_.store(false);
    }
    void ring() {
        if (!sleeping_.load()) return;
        std::lock_guard lock(mutex_);
        woken_.notify_all();
    }

private:
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    std::atomic<bool> sleeping_{false};
};

} // namespace kiv
