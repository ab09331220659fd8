// The analysis passes: every entry of an input recorded in its text map and
// every text line counted (a block once per keyword that leads to it, as
// one count weighted by them when the feed counts), then the new tables
// chosen from the combined counts.
#include "merge/merge_run.hpp"

#include "format/help_file.hpp"

#include <system_error>

namespace kiv {

bool MergeRun::analyse(int n) {
    MergeInput& input = inputs_[std::size_t(n)];
    TextMap& map = maps_[std::size_t(n)];
    const std::string index = "Index " + std::to_string(n + 1);
    std::fprintf(out_, "\nAnalyzing input file %d (%ld keywords)\n", n + 1, long(input.count));
    counter_shown_ = false; // the line above ended the counter's line
    if (n == 1) join_second_map();
    const SecondMap early = n == 1 ? second_map_ : SecondMap::later;
    if (early == SecondMap::create_failed || (early == SecondMap::later && !map.create())) {
        line(index + " creation failed");
        return false;
    }
    if (early == SecondMap::open_failed || (early == SecondMap::later && !map.open())) {
        line(index + " open failed");
        return false;
    }
    if (n == 0) start_second_map();
    // Entries of input 2 whose pointers the thread added already.
    const std::int32_t added = early == SecondMap::filling ? second_added_ : 0;
    const std::int32_t add_failed_at = early == SecondMap::filling ? second_failed_at_ : -1;
    // The counter and the message are told when the keyword they stop at
    // is known: the feed finds a block that will not read only once it has
    // read them all, in file order.
    std::int32_t stop = input.count; // the keyword the pass stopped at
    std::string message;
    InputFeed& fed = feed(n);
    const bool counting = fed.counting();
    for (std::int32_t j = 0; j < input.count; ++j) {
        // The feed reads the entries first; the merge takes them from it.
        const KeywordEntry* known = counting ? fed.counted_entry(j) : nullptr;
        if (auto e = input.read_current(j, known); e != FormatError::none) {
            stop = j;
            message = damage(n, e);
            break;
        }
        // Every value in the map is 1 during this pass, and adding a pair
        // that is there changes nothing: the add alone does what a find
        // followed by an add of a missing pointer does, to the same file.
        if (j == add_failed_at || (j >= added && !map.add(input.entry.text_pointer, 1))) {
            stop = j;
            message = index + " add failed";
            break;
        }
        reserved_ += input.record_length();
    }
    std::int32_t at = -1;
    FormatError error = FormatError::none;
    if (counting && fed.block_errors(at, error)) {
        if (at >= 0 && at < stop) {
            stop = at;
            message = damage(n, error);
        }
    } else {
        // Without the feed each keyword's block is read and counted here.
        for (std::int32_t j = 0; j < stop; ++j) {
            FormatError e = input.read_current(j);
            if (e == FormatError::none) e = input.block.read(input.reader, input.entry);
            if (e != FormatError::none) {
                stop = j;
                message = damage(n, e);
                break;
            }
            count_block(input.block, counter(n), 1);
        }
    }
    progress_through(1, long(stop));
    if (stop == input.count) return true;
    progress(long(stop) + 1);
    line(message);
    return false;
}

void MergeRun::start_second_map() {
    // The thread takes the text pointers of the entries the second feed read.
    if (!read_ahead_ || !feed(1).counting() || std::thread::hardware_concurrency() < 2) return;
    if (feed(1).counted_entry(0) == nullptr) return;
    if (!maps_[1].create()) {
        second_map_ = SecondMap::create_failed;
        return;
    }
    if (!maps_[1].open()) {
        second_map_ = SecondMap::open_failed;
        return;
    }
    second_map_ = SecondMap::made;
    second_cancel_.store(false);
    second_added_ = 0;
    second_failed_at_ = -1;
    try {
        second_filler_ = std::thread([this] { fill_second_map(); });
        second_map_ = SecondMap::filling;
    } catch (const std::system_error&) {
        // The second pass adds them itself, to the map made here.
    }
}

void MergeRun::fill_second_map() {
    // As the second pass adds them: in entry order, up to the first that fails.
    InputFeed& fed = feed(1);
    std::int32_t j = 0;
    for (; j < inputs_[1].count && !second_cancel_.load(std::memory_order_relaxed); ++j) {
        const KeywordEntry* entry = fed.counted_entry(j);
        if (entry == nullptr) break;
        if (!maps_[1].add(entry->text_pointer, 1)) {
            second_failed_at_ = j;
            break;
        }
    }
    second_added_ = j;
}

void MergeRun::join_second_map() {
    if (second_filler_.joinable()) second_filler_.join();
}

const LineDecoder& MergeRun::decoder(int n) {
    auto& d = decoders_[std::size_t(n)];
    if (!d) d = std::make_unique<LineDecoder>(inputs_[std::size_t(n)].reader.tables());
    return *d;
}

LineCounter& MergeRun::counter(int n) {
    auto& c = counters_[std::size_t(n)];
    if (!c) c = std::make_unique<LineCounter>(inputs_[std::size_t(n)].reader.tables());
    return *c;
}

const LineRecoder& MergeRun::recoder(int n) {
    auto& r = recoders_[std::size_t(n)];
    if (!r) r = std::make_unique<LineRecoder>(inputs_[std::size_t(n)].reader.tables(), codes_);
    return *r;
}

void MergeRun::classify() {
    std::fputs("\nClassifying characters for compression", out_);
    // The blocks the feeds counted join the ones counted here.
    for (auto& c : counters_)
        if (c) c->take(counts_);
    for (InputFeed& f : feeds_) {
        const CharCounts& fed = f.counts();
        for (std::size_t c = 0; c < counts_.size(); ++c) counts_[c] += fed[c];
    }
    tables_ = build_tables(counts_);
    codes_ = make_code_map(tables_);
}

} // namespace kiv
