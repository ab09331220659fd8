// The analysis passes: every entry of an input recorded in its text map and
// every text line counted (a block once per keyword that leads to it), then
// the new tables chosen from the combined counts.
#include "merge/merge_run.hpp"

#include "format/help_file.hpp"

namespace kiv {

bool MergeRun::analyse(int n) {
    MergeInput& input = inputs_[std::size_t(n)];
    TextMap& map = maps_[std::size_t(n)];
    const std::string index = "Index " + std::to_string(n + 1);
    std::fprintf(out_, "\nAnalyzing input file %d (%ld keywords)\n", n + 1, long(input.count));
    counter_shown_ = false;  // the line above ended the counter's line
    if (!map.create()) {
        line(index + " creation failed");
        return false;
    }
    if (!map.open()) {
        line(index + " open failed");
        return false;
    }
    for (std::int32_t j = 0; j < input.count; ++j) {
        progress(long(j) + 1);
        if (auto e = input.read_current(j); e != FormatError::none) return damaged(n, e);
        // Every value in the map is 1 during this pass, and adding a pair
        // that is there changes nothing: the add alone does what a find
        // followed by an add of a missing pointer does, to the same file.
        if (!map.add(input.entry.text_pointer, 1)) {
            line(index + " add failed");
            return false;
        }
        reserved_ += input.record_length();
        // The feed reads and counts the block on its own thread; without
        // it (or past where it got to) the block is read and counted here.
        if (const FormatError* e = feed(n, InputFeed::part_of(j, count_parts)).block_error(j)) {
            if (*e != FormatError::none) return damaged(n, *e);
            continue;
        }
        if (auto e = input.block.read(input.reader, input.entry); e != FormatError::none)
            return damaged(n, e);
        count_block(input.block, counter(n), 1);
    }
    return true;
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
