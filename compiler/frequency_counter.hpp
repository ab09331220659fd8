// The first pass's character counts, taken off the line processing: the
// processed text lines are gathered into chunks and each chunk is counted
// on a worker thread (counting does not care about order); finish() adds
// everything up. Without worker threads each chunk is counted in place.
#pragma once

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/nibble_code.hpp"

namespace kiv {

class WorkerPool;

class FrequencyCounter {
public:
    explicit FrequencyCounter(WorkerPool& pool);
    ~FrequencyCounter();
    FrequencyCounter(const FrequencyCounter&) = delete;
    FrequencyCounter& operator=(const FrequencyCounter&) = delete;

    void add(std::string_view line) {
        chunk_->text.append(line);
        if (chunk_->text.size() >= chunk_size) submit();
    }
    // Adds every count into `counts`.
    void finish(CharCounts& counts);

private:
    struct alignas(64) Chunk { // workers fill one while this thread fills another
        std::string text;
        CharCounts counts{};
        std::future<void> done;
    };
    static constexpr std::size_t chunk_size = 128 * 1024;
    static constexpr std::size_t max_in_flight = 4;

    void submit();
    void collect_oldest();

    WorkerPool& pool_;
    std::unique_ptr<Chunk> chunk_;
    std::deque<std::unique_ptr<Chunk>> in_flight_;
    std::vector<std::unique_ptr<Chunk>> spare_; // counted chunks, kept for reuse
    CharCounts total_{};
};

} // namespace kiv
