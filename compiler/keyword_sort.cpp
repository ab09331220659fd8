// The keyword sort: a list merge sort in the manner of Algorithm L (Knuth,
// The Art of Computer Programming, 5.2.4), on links kept in keyword_slots
// and keys read from the temporary file. The initial runs are the natural
// ascending runs of the source order, so a source written in order costs a
// single pass over its records.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

#include "compiler/compilation.hpp"
#include "format/collation.hpp"

namespace kiv {

namespace {

class KeySource {
public:
    // Each record's first sixteen collation weights are gathered once, in
    // two words that compare as they do: most comparisons end there, without
    // reading the records, which the merge visits all over the file.
    KeySource(TempFile& temp, std::int32_t n)
        : temp_(temp), a_(temp.record_size()), b_(temp.record_size()), heads_(static_cast<std::size_t>(n) + 1) {
        for (std::int32_t p = 1; p <= n; ++p) heads_[static_cast<std::size_t>(p)] = head_of(record(p, a_));
    }
    // Asks for a record's bytes early: the merge visits records in list
    // order, which jumps about the file.
    void prefetch(std::int32_t p) {
        if (p > 0) {
            __builtin_prefetch(&heads_[static_cast<std::size_t>(p)]);
            const auto bytes = temp_.record_bytes(static_cast<std::size_t>(p - 1), a_);
            if (!bytes.empty()) __builtin_prefetch(bytes.data());
        }
    }
    // Record numbers count from 1.
    int compare(std::int32_t p, std::int32_t q) {
        const Head& hp = heads_[static_cast<std::size_t>(p)];
        const Head& hq = heads_[static_cast<std::size_t>(q)];
        if (hp.high != hq.high) return hp.high < hq.high ? -1 : 1;
        // The same weights: equal when the keywords end among them.
        if ((hp.high & 0xFF) == 0) return 0;
        if (hp.low != hq.low) return hp.low < hq.low ? -1 : 1;
        if ((hp.low & 0xFF) == 0) return 0;
        // The whole keyword field: compare_keywords stops at its NUL.
        return compare_keywords(record(p, a_), record(q, b_));
    }

private:
    std::string_view record(std::int32_t p, std::vector<std::uint8_t>& scratch) {
        return field(temp_.record_bytes(static_cast<std::size_t>(p - 1), scratch));
    }
    static std::string_view field(std::span<const std::uint8_t> record) {
        if (record.size() <= keyword_record_head) return {};
        return {reinterpret_cast<const char*>(record.data()) + keyword_record_head,
                record.size() - keyword_record_head};
    }
    // The weights compare_keywords walks first, from where it starts (past
    // leading characters that are neither digits nor letters, unless that
    // is all there is), high byte first, 0 past the end.
    struct Head {
        std::uint64_t high = 0; // weights 0-7
        std::uint64_t low = 0;  // weights 8-15
    };
    static Head head_of(std::string_view key) {
        std::size_t end = 0;
        while (end < key.size() && key[end] != '\0') ++end;
        std::size_t start = 0;
        while (start < end && keyword_weight(key[start]) < first_significant_weight) ++start;
        if (start == end) start = 0;
        Head head;
        for (std::size_t i = 0; i < 16; ++i) {
            const std::size_t at = start + i;
            std::uint64_t& word = i < 8 ? head.high : head.low;
            word = word << 8 | (at < end ? keyword_weight(key[at]) : 0u);
        }
        return head;
    }
    TempFile& temp_;
    std::vector<std::uint8_t> a_;
    std::vector<std::uint8_t> b_;
    std::vector<Head> heads_;
};

// Sets L[s] to p, keeping the sign that marks the start of a run.
inline void set_keeping_sign(std::int32_t* L, std::int32_t s, std::int32_t p) {
    L[s] = L[s] < 0 ? -p : p;
}

// Sorts records 1..n of `temp` into the links L[0..n+1]; returns the first
// record's number.
std::int32_t sort_links(TempFile& temp, std::int32_t n, std::int32_t* L) {
    if (n <= 0) return 0;
    // Signed links: record numbers 1..N, heads at 0 and N+1.
    KeySource keys(temp, n);
    const std::int32_t head_b = n + 1;

    // Initial runs. A record goes after the last record of list A if it is
    // not less, else after that of list B, else it starts a new run, in the
    // lists alternately (the first new one in list B).
    L[0] = 1;
    L[head_b] = 0;
    std::int32_t tail_a = 1;
    std::int32_t tail_b = 0; // 0 while list B is empty
    bool next_run_in_b = true;
    for (std::int32_t i = 2; i <= n; ++i) {
        if (keys.compare(i, tail_a) >= 0) {
            L[tail_a] = i;
            tail_a = i;
        } else if (tail_b != 0 && keys.compare(i, tail_b) >= 0) {
            L[tail_b] = i;
            tail_b = i;
        } else if (next_run_in_b) {
            if (tail_b == 0) L[head_b] = i;
            else L[tail_b] = -i;
            tail_b = i;
            next_run_in_b = false;
        } else {
            L[tail_a] = -i;
            tail_a = i;
            next_run_in_b = true;
        }
    }
    L[tail_a] = 0;
    if (tail_b != 0) L[tail_b] = 0;

    // Merge passes, steps L2 to L8.
    for (;;) {
        std::int32_t s = 0;
        std::int32_t t = head_b;
        std::int32_t p = std::abs(L[s]);
        std::int32_t q = std::abs(L[t]);
        if (q == 0) break;
        for (;;) {
            if (keys.compare(p, q) <= 0) {
                // L4: take p.
                set_keeping_sign(L, s, p);
                s = p;
                p = L[p];
                if (p > 0) {
                    keys.prefetch(L[p]);
                    continue;
                }
                // L5: the rest of q's run follows.
                L[s] = q;
                s = t;
                do {
                    t = q;
                    q = L[q];
                } while (q > 0);
            } else {
                // L6: take q.
                set_keeping_sign(L, s, q);
                s = q;
                q = L[q];
                if (q > 0) {
                    keys.prefetch(L[q]);
                    continue;
                }
                // L7: the rest of p's run follows.
                L[s] = p;
                s = t;
                do {
                    t = p;
                    p = L[p];
                } while (p > 0);
            }
            // L8: both runs are used up.
            p = -p;
            q = -q;
            if (q == 0) {
                set_keeping_sign(L, s, p);
                set_keeping_sign(L, t, 0);
                break;
            }
        }
    }
    return std::abs(L[0]);
}

} // namespace

std::int32_t sort_keywords(Compilation& c) {
    c.diagnostics.output().console("\r\nSorting keywords");
    return sort_links(c.temp, c.keyword_count, reinterpret_cast<std::int32_t*>(c.keyword_slots.data()));
}

SortAhead::SortAhead(Compilation& c) : c_(c) {
    if (!c.helper_threads || c.keyword_count <= 0) return;
    links_.assign(static_cast<std::size_t>(c.keyword_count) + 2, 0);
    try {
        thread_ = std::thread([this] {
            try {
                head_ = sort_links(c_.temp, c_.keyword_count, reinterpret_cast<std::int32_t*>(links_.data()));
                sorted_ = true;
            } catch (const std::bad_alloc&) {
                sorted_ = false; // sorted again on the pass's thread
            }
        });
    } catch (const std::system_error&) {
        links_.clear();
    }
}

SortAhead::~SortAhead() {
    if (thread_.joinable()) thread_.join();
}

std::int32_t SortAhead::take() {
    if (thread_.joinable()) thread_.join();
    if (!sorted_) return sort_keywords(c_);
    c_.diagnostics.output().console("\r\nSorting keywords");
    std::copy(links_.begin(), links_.end(), c_.keyword_slots.begin());
    return head_;
}

} // namespace kiv
