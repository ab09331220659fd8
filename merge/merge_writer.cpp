// Writing the merged file: header and reserved space first, then the merge
// loop walks both inputs in keyword order, writing each block once (lines
// re-compressed, special lines as they are) and every entry and keyword
// record into the space reserved for them.
#include "merge/merge_run.hpp"

#include "format/collation.hpp"
#include "format/file_io.hpp"
#include "format/help_file.hpp"
#include "format/little_endian.hpp"

#include <algorithm>
#include <cerrno>

namespace kiv {

namespace {

constexpr std::size_t text_buffer_size = 256 * 1024;

} // namespace

bool MergeRun::write_block(int n, OutputStream& text, std::uint32_t& out_pointer) {
    MergeInput& input = inputs_[std::size_t(n)];
    const std::string index = "Index " + std::to_string(n + 1);
    // The feed has the block re-encoded already; without it (or past where
    // it got to) the block is read and re-encoded here.
    const FedBlock* fed = feed(n).block(input.written);
    if (fed == nullptr || fed->skipped) {
        if (auto e = input.block.read(input.reader, input.entry); e != FormatError::none) return damaged(n, e);
        recode_block(input.block, decoder(n), recoder(n), codes_, own_block_);
        fed = &own_block_;
    } else if (fed->error != FormatError::none) {
        return damaged(n, fed->error);
    }
    // The directory's head: where the block's lines begin.
    std::array<std::uint8_t, directory_head_size> head{};
    le::put32(head.data(), std::uint32_t(text.position()));
    if (text.position() + fed->text.size() <= max_output_offset) {
        if (!text.write(fed->text.bytes())) return system_error(text.error());
    } else {
        // The line that passes the limit is the last one written.
        std::size_t at = 0;
        for (const std::uint8_t length : fed->lengths) {
            if (!text.write(fed->text.bytes().subspan(at, length))) return system_error(text.error());
            at += length;
            if (text.position() > max_output_offset) return too_large();
        }
    }
    out_pointer = std::uint32_t(text.position());
    const std::uint32_t old_pointer = input.entry.text_pointer;
    if (!maps_[std::size_t(n)].remove(old_pointer, 1)) {
        line(index + " remove failed");
        return false;
    }
    if (!maps_[std::size_t(n)].add(old_pointer, std::int32_t(out_pointer))) {
        line(index + " re-add failed");
        return false;
    }
    if (!text.write(head) || !text.write(fed->lengths)) return system_error(text.error());
    if (text.position() > max_output_offset) return too_large();
    return true;
}

void MergeRun::post_step(int n, MapOp op, std::uint32_t text_pointer, std::int32_t value, std::int32_t entry) {
    map_workers_[std::size_t(n)].post({op, std::uint8_t(n), text_pointer, value, entry});
}

void MergeRun::drain_maps() {
    for (MapWorker& w : map_workers_) w.drain();
}

void MergeRun::stop_maps() {
    for (MapWorker& w : map_workers_) w.stop();
}

const MapStep* MergeRun::first_map_failure() const {
    const MapStep* first = nullptr;
    for (const MapWorker& w : map_workers_)
        if (w.failed() && (first == nullptr || w.failure().entry < first->entry)) first = &w.failure();
    return first;
}

void MergeRun::show_counters(long number) {
    if (counters_shown_ >= number) return;
    progress_through(counters_shown_ + 1, number);
    counters_shown_ = number;
}

bool MergeRun::map_failure() {
    drain_maps();
    const MapStep& step = *first_map_failure();
    show_counters(long(step.entry) + 1);
    const char* what = step.op == MapOp::find     ? " find failed"
                       : step.op == MapOp::remove ? " remove failed"
                                                  : " re-add failed";
    line("Index " + std::to_string(step.map + 1) + what);
    return false;
}

bool MergeRun::map_failed_first(long k) {
    // Every step posted so far came before the failure in hand.
    drain_maps();
    if (first_map_failure() != nullptr) {
        (void)map_failure();
        return true;
    }
    show_counters(k + 1);
    return false;
}

bool MergeRun::write_block_ahead(int n, long k, OutputStream& text, std::uint32_t& out_pointer) {
    MergeInput& input = inputs_[std::size_t(n)];
    const FedBlock* fed = feed(n).block(input.written);
    if (fed == nullptr || fed->skipped) {
        if (auto e = input.block.read(input.reader, input.entry); e != FormatError::none)
            return !map_failed_first(k) && damaged(n, e);
        recode_block(input.block, decoder(n), recoder(n), codes_, own_block_);
        fed = &own_block_;
    } else if (fed->error != FormatError::none) {
        return !map_failed_first(k) && damaged(n, fed->error);
    }
    std::array<std::uint8_t, directory_head_size> head{};
    le::put32(head.data(), std::uint32_t(text.position()));
    if (text.position() + fed->text.size() <= max_output_offset) {
        if (!text.write(fed->text.bytes())) return !map_failed_first(k) && system_error(text.error());
    } else {
        std::size_t at = 0;
        for (const std::uint8_t length : fed->lengths) {
            if (!text.write(fed->text.bytes().subspan(at, length)))
                return !map_failed_first(k) && system_error(text.error());
            at += length;
            if (text.position() > max_output_offset) return !map_failed_first(k) && too_large();
        }
    }
    out_pointer = std::uint32_t(text.position());
    const std::uint32_t old_pointer = input.entry.text_pointer;
    post_step(n, MapOp::remove, old_pointer, 1, std::int32_t(k));
    post_step(n, MapOp::add, old_pointer, std::int32_t(out_pointer), std::int32_t(k));
    if (!text.write(head) || !text.write(fed->lengths)) return !map_failed_first(k) && system_error(text.error());
    if (text.position() > max_output_offset) return !map_failed_first(k) && too_large();
    return true;
}

bool MergeRun::write_entries_ahead(OutputStream& entries, OutputStream& keywords, OutputStream& text) {
    // The messages, counters included, are what the loop of write_output prints; only
    // a full disk may now show at another step, as the output and the maps
    // are written side by side.
    for (int n = 0; n < 2; ++n) out_pointers_[std::size_t(n)].assign(std::size_t(inputs_[std::size_t(n)].count), 0);
    counters_shown_ = 0;
    long k = 0;
    for (; !inputs_[0].exhausted() || !inputs_[1].exhausted(); ++k) {
        // A counter shows once every step before its entry is sound.
        if (map_workers_[0].failed() || map_workers_[1].failed()) return map_failure();
        // The workers' progress is looked at every so many entries only.
        if (k % 64 == 0) {
            const std::int32_t limit = std::int32_t(k);
            show_counters(long(std::min(map_workers_[0].sound_below(limit), map_workers_[1].sound_below(limit))) + 1);
        }
        int n = 0;
        if (inputs_[0].exhausted()) n = 1;
        else if (!inputs_[1].exhausted() && compare_keywords(inputs_[0].keyword(), inputs_[1].keyword()) > 0) n = 1;
        MergeInput& input = inputs_[std::size_t(n)];
        auto& outs = out_pointers_[std::size_t(n)];
        const std::int32_t j = input.written;
        const std::int32_t leader = feed(n).leader(j);
        const bool first = leader == j;
        std::uint32_t out_pointer = first ? 1 : outs[std::size_t(leader)];
        post_step(n, MapOp::find, input.entry.text_pointer, std::int32_t(out_pointer), std::int32_t(k));
        if (first) {
            if (!write_block_ahead(n, k, text, out_pointer)) return false;
            outs[std::size_t(j)] = out_pointer;
        }

        KeywordEntry entry = input.entry;
        entry.text_pointer = out_pointer;
        entry.keyword_offset = std::uint32_t(keywords.position());
        if (!keywords.write(input.record_bytes())) return !map_failed_first(k) && system_error(keywords.error());
        if (!entries.write(entry.encode())) return !map_failed_first(k) && system_error(entries.error());
        feed(n).release(j);
        ++input.written;
        if (!input.exhausted())
            if (auto e = input.read_current(input.written, feed(n).entry(input.written)); e != FormatError::none)
                return !map_failed_first(k) && damaged(n, e);
    }
    drain_maps();
    if (first_map_failure() != nullptr) return map_failure();
    show_counters(k);
    return true;
}

bool MergeRun::write_output() {
    const std::uint64_t count = std::uint64_t(inputs_[0].count) + std::uint64_t(inputs_[1].count);
    if (count > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return too_large();
    std::fprintf(out_, "\nWriting output for %ld keywords\n", long(count));
    counter_shown_ = false;

    HelpHeader header;
    header.variant = variant_full;
    header.keyword_count = std::int32_t(count);
    header.tables = tables_;
    if (!write_fully(output_fd_, 0, header.encode())) return system_error(errno);

    reserved_ += 13 * count;
    const std::uint64_t text_start = header_size + reserved_;
    if (text_start > max_output_offset) return too_large();
    // The index, keyword records, title area, length byte and spare byte,
    // all zero until the merge loop fills them in.
    static const std::array<std::uint8_t, 64 * 1024> zeros{};
    for (std::uint64_t at = header_size; at < text_start; at += zeros.size()) {
        const std::size_t size = std::size_t(std::min<std::uint64_t>(zeros.size(), text_start - at));
        if (!write_fully(output_fd_, at, std::span(zeros).first(size))) return system_error(errno);
    }
    const std::uint8_t length_byte = max_length_byte_;
    if (!write_fully(output_fd_, text_start - 2, {&length_byte, 1})) return system_error(errno);

    OutputStream entries(output_fd_, header_size);
    OutputStream keywords(output_fd_, header_size + keyword_entry_size * count);
    // The text, nearly all of the output, is written on a thread of its own.
    OutputStream text(output_fd_, text_start, text_buffer_size, read_ahead_);
    // The entries as the first pass's feeds read them, when they did.
    for (int n = 0; n < 2; ++n)
        if (auto e = inputs_[std::size_t(n)].read_current(0, feed(n).entry(0)); e != FormatError::none)
            return damaged(n, e);
    // Each input's blocks are read and re-encoded ahead, in its entry order.
    if (read_ahead_)
        for (int n = 0; n < 2; ++n) (void)feed(n).start(inputs_[std::size_t(n)].path, &codes_);
    // The text map steps go to the map worker when the count knows the
    // first entry of every block: then the merge knows what they must find.
    auto leaders_known = [&](int n) { return feed(n).leader(inputs_[std::size_t(n)].count - 1) >= 0; };
    if (read_ahead_ && leaders_known(0) && leaders_known(1) && map_workers_[0].start(maps_[0]) &&
        !map_workers_[1].start(maps_[1]))
        stop_maps();
    if (maps_ahead()) {
        if (!write_entries_ahead(entries, keywords, text)) return false;
        for (OutputStream* s : {&entries, &keywords, &text})
            if (!s->flush()) return system_error(s->error());
        output_size_ = text.position();
        return true;
    }
    // Else the steps are done here.
    stop_maps();

    for (long k = 0; !inputs_[0].exhausted() || !inputs_[1].exhausted(); ++k) {
        progress(k + 1);
        int n = 0;
        if (inputs_[0].exhausted()) n = 1;
        else if (!inputs_[1].exhausted() && compare_keywords(inputs_[0].keyword(), inputs_[1].keyword()) > 0) n = 1;
        MergeInput& input = inputs_[std::size_t(n)];
        std::int32_t value = 0;
        if (!maps_[std::size_t(n)].find(input.entry.text_pointer, value)) {
            line("Index " + std::to_string(n + 1) + " find failed");
            return false;
        }
        std::uint32_t out_pointer = std::uint32_t(value);
        if (value == 1 && !write_block(n, text, out_pointer)) return false;

        KeywordEntry entry = input.entry;
        entry.text_pointer = out_pointer;
        entry.keyword_offset = std::uint32_t(keywords.position());
        if (!keywords.write(input.record_bytes())) return system_error(keywords.error());
        if (!entries.write(entry.encode())) return system_error(entries.error());
        feed(n).release(input.written);
        ++input.written;
        if (!input.exhausted())
            if (auto e = input.read_current(input.written, feed(n).entry(input.written)); e != FormatError::none)
                return damaged(n, e);
    }
    for (OutputStream* s : {&entries, &keywords, &text})
        if (!s->flush()) return system_error(s->error());
    output_size_ = text.position();
    return true;
}

} // namespace kiv
