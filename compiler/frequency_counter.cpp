// Counting chunks of processed text on worker threads.
#include "compiler/frequency_counter.hpp"

#include "compiler/worker_pool.hpp"

namespace kiv {

// The spare 512 bytes leave room for the line that carries a chunk past chunk_size, since add()
// appends the whole line before it compares sizes.
FrequencyCounter::FrequencyCounter(WorkerPool& pool) : pool_(pool), chunk_(std::make_unique<Chunk>()) {
    chunk_->text.reserve(chunk_size + 512);
}

// A worker holds a plain pointer to its chunk, so no chunk may be freed while its task runs.
// wait() is used rather than get() because get() would rethrow a worker's exception inside the
// destructor.
FrequencyCounter::~FrequencyCounter() {
    for (auto& chunk : in_flight_)
        if (chunk->done.valid()) chunk->done.wait();
}

void FrequencyCounter::collect_oldest() {
    std::unique_ptr<Chunk> chunk = std::move(in_flight_.front());
    in_flight_.pop_front();
    if (chunk->done.valid()) chunk->done.get(); // passes on a worker's failure (memory)
    for (std::size_t i = 0; i < total_.size(); ++i) total_[i] += chunk->counts[i];
    chunk->text.clear();
    chunk->counts = {};
    spare_.push_back(std::move(chunk));
}

void FrequencyCounter::submit() {
    std::unique_ptr<Chunk> chunk = std::move(chunk_);
    if (!spare_.empty()) {
        chunk_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        chunk_ = std::make_unique<Chunk>();
        chunk_->text.reserve(chunk_size + 512);
    }
    Chunk* c = chunk.get();
    // The pointer stays good when the unique_ptr moves into the queue, as only the ownership moves
    // and the Chunk keeps its address.
    c->done = pool_.run([c] { count_line(c->counts, c->text); });
    in_flight_.push_back(std::move(chunk));
    while (in_flight_.size() > max_in_flight) collect_oldest();
}

void FrequencyCounter::finish(CharCounts& counts) {
    if (!chunk_->text.empty()) submit();
    while (!in_flight_.empty()) collect_oldest();
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += total_[i];
    // Zeroed so that a later finish() adds only text counted since this one.
    total_ = {};
}

} // namespace kiv
