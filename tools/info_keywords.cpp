// Built in three passes: names (nodes and anchors, counted by key across
// all manuals), the index entries of every index node, then the lists of
// each node.
#include "tools/info_keywords.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "format/collation.hpp"
#include "tools/help_build.hpp"

namespace kiv {

namespace {

// Works out which keywords lead to each node, anchor and index term, and what prefix a reference
// needs to name a node or anchor. The constructor does the work in an order that matters: names
// are counted over all manuals before one is judged unique, and the keys of node and anchor
// keywords are gathered before index terms are worded around them. After that, find and resolver
// only read the place tables, so references follow the same rule as the keywords. Anchors with
// "-Footnote-" in their name are left out of the tables.
bool footnote_anchor(const std::string& name) {
    return name.find("-Footnote-") != std::string::npos;
}

} // namespace

// The key is the string of the characters' collation weights, so keywords that differ only in
// characters of equal weight share a key and count as the same keyword here. Leading characters
// below first_significant_weight are left out.
std::string keyword_key(std::string_view keyword) {
    std::size_t start = 0;
    while (start < keyword.size() && keyword_weight(keyword[start]) < first_significant_weight) ++start;
    // A keyword made only of such characters keeps them all, else all of these would share the
    // empty key.
    if (start == keyword.size()) start = 0;
    std::string key;
    for (std::size_t i = start; i < keyword.size(); ++i) key += static_cast<char>(keyword_weight(keyword[i]));
    return key;
}

// The width is taken after the cut, so widest_ never exceeds longest_keyword. too_long_ counts
// calls that cut, not distinct keywords.
std::string InfoKeywords::fit(std::string keyword) {
    if (keyword.size() > longest_keyword) {
        ++too_long_;
        keyword.resize(longest_keyword);
        while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
    }
    widest_ = std::max(widest_, keyword.size());
    return keyword;
}

// The manuals are held by pointer and read again by resolver, so they must outlive this object.
InfoKeywords::InfoKeywords(const std::vector<const ParsedManual*>& manuals) : manuals_(manuals) {
    const std::size_t count = manuals.size();
    places_.resize(count);
    node_keywords_.resize(count);
    embedded_.resize(count);
    std::map<std::string, std::size_t> bare_count; // by key
    for (std::size_t m = 0; m < count; ++m) {
        manual_by_name_.emplace(manuals[m]->name, m);
        // A manual's name counts like a node's: a node "grep" in the manual grep brings the count
        // to 2, and neither gets the bare keyword.
        ++bare_count[keyword_key(cp437_of(manuals[m]->name))];
        for (std::size_t n = 0; n < manuals[m]->nodes.size(); ++n) {
            const std::string& name = manuals[m]->nodes[n].name;
            // The first use of a name in a manual wins and is counted once. Nodes go in before
            // anchors, so an anchor named like a node of its manual is dropped.
            if (places_[m]
                    .emplace(normalized_name(name), Place{m, n, 1, cp437_of(normalized_name(name)), false, false})
                    .second)
                ++bare_count[keyword_key(cp437_of(normalized_name(name)))];
        }
        for (const InfoAnchor& a : manuals[m]->anchors) {
            if (footnote_anchor(a.name)) continue;
            if (places_[m]
                    .emplace(normalized_name(a.name),
                             Place{m, a.node, a.line, cp437_of(normalized_name(a.name)), false, true})
                    .second)
                ++bare_count[keyword_key(cp437_of(normalized_name(a.name)))];
        }
    }
    // Every key a node or anchor keyword takes, which an index term must leave alone.
    std::set<std::string> taken;
    for (std::size_t m = 0; m < count; ++m) {
        node_keywords_[m].resize(manuals[m]->nodes.size());
        embedded_[m].resize(manuals[m]->nodes.size());
        const std::string manual_name = cp437_of(manuals[m]->name);
        for (auto& [name, place] : places_[m]) {
            // A count of 1 means that this place alone has the key. With "Overview" in both grep
            // and sed, only "grep:Overview" and "sed:Overview" are written.
            place.bare = bare_count[keyword_key(place.name)] == 1;
            const std::string qualified = fit(manual_name + ":" + place.name);
            taken.insert(keyword_key(qualified));
            if (place.bare) taken.insert(keyword_key(place.name));
            if (place.anchor) {
                embedded_[m][place.node].push_back({place.line, qualified});
                if (place.bare) embedded_[m][place.node].push_back({place.line, fit(place.name)});
                continue;
            }
            std::vector<std::string>& k = node_keywords_[m][place.node];
            // The qualified name leads the list, then the bare one: "grep:Sorting", "Sorting".
            k.insert(k.begin(), qualified);
            if (place.bare) k.push_back(fit(place.name));
        }
        // The manual's name opens its Top node, as "(grep)" does in Info.
        const auto top = places_[m].find("Top");
        // The count of 1 is the manual's own name. The test of `taken` adds the qualified keywords
        // gathered so far, which bare_count does not hold.
        if (top != places_[m].end() && bare_count[keyword_key(manual_name)] == 1 &&
            !taken.count(keyword_key(manual_name))) {
            node_keywords_[m][top->second.node].push_back(fit(manual_name));
            taken.insert(keyword_key(manual_name));
        }
    }

    // Index entries, one each (the same term may stand in several index
    // nodes), grouped by the term's key.
    struct Entry {
        std::string term; // code page 437
        std::size_t manual, node;
        std::uint32_t line;
    };
    std::vector<Entry> entries;
    std::set<std::tuple<std::string, std::size_t, std::size_t, std::uint32_t>> seen;
    std::map<std::string, std::set<std::pair<std::size_t, std::size_t>>> targets; // key -> nodes
    for (std::size_t m = 0; m < count; ++m) {
        for (const InfoNode& node : manuals[m]->nodes) {
            if (!node.index) continue;
            for (const IndexEntry& e : index_entries(node.body)) {
                ++index_entries_read_;
                std::size_t target_manual = m;
                if (!e.manual.empty()) {
                    const auto it = manual_by_name_.find(e.manual);
                    // An entry into a manual that is not in this help gets no keyword, though
                    // index_entries_read_ has counted it.
                    if (it == manual_by_name_.end()) continue;
                    target_manual = it->second;
                }
                const Place* p = find(target_manual, e.node);
                if (p == nullptr) continue;
                const std::uint32_t line = p->line + e.line - 1;
                const std::string term = cp437_of(e.term);
                if (term.empty() || !seen.emplace(term, p->manual, p->node, line).second) continue;
                entries.push_back({term, p->manual, p->node, line});
                targets[keyword_key(term)].emplace(p->manual, p->node);
            }
        }
    }
    std::set<std::string> written;
    for (const Entry& e : entries) {
        const std::string key = keyword_key(e.term);
        std::string keyword = e.term;
        // Needs `targets` complete, so it cannot move into the loop above. A term whose key leads
        // to two nodes, or is a node's or anchor's keyword, names its place: "sort (coreutils:sort
        // invocation)".
        if (targets[key].size() > 1 || taken.count(key) != 0)
            keyword += " (" + cp437_of(manuals[e.manual]->name) + ":" +
                       cp437_of(normalized_name(manuals[e.manual]->nodes[e.node].name)) + ")";
        // A term that points twice into one node: "term <2>", as Info marks it.
        std::string numbered = fit(keyword);
        // The 8 characters held back leave room for " <", up to five digits and ">". Without them
        // fit would cut the number off a long term, and each try could give the same key again.
        for (int n = 2; !written.insert(keyword_key(numbered)).second; ++n)
            numbered = fit(keyword.substr(0, longest_keyword - 8) + " <" + std::to_string(n) + ">");
        keyword = std::move(numbered);
        // These follow the anchors' keywords and are not in line order; convert_node sorts stably
        // by line, so at one line the anchors' keywords stay first.
        embedded_[e.manual][e.node].push_back({e.line, std::move(keyword)});
        ++index_terms_;
    }
}

// Counts keywords, not places: an anchor with a unique name adds two, the qualified and the bare
// one.
std::size_t InfoKeywords::embedded_count() const {
    std::size_t n = 0;
    for (const auto& manual : embedded_) {
        for (const auto& node : manual) n += node.size();
    }
    return n;
}

// The name must be in the form normalized_name gives, as the table's keys are; the manual's index
// is not checked.
const InfoKeywords::Place* InfoKeywords::find(std::size_t manual, const std::string& name) const {
    const auto it = places_[manual].find(name);
    return it == places_[manual].end() ? nullptr : &it->second;
}

// The returned function holds `this`, so it must not be called after this object is gone. An empty
// result makes append_target leave the reference as the text has it.
ReferenceResolver InfoKeywords::resolver(std::size_t from) const {
    return [this, from](std::string_view manual, std::string_view node) -> std::optional<ReferenceTarget> {
        std::size_t target = from;
        if (!manual.empty()) {
            const auto it = manual_by_name_.find(std::string(manual));
            if (it == manual_by_name_.end()) return std::nullopt;
            target = it->second;
        }
        const Place* p = find(target, std::string(node));
        if (p == nullptr) return std::nullopt;
        // A reference to another manual keeps its manual's name, as the text had it.
        if (target != from || !p->bare) return ReferenceTarget{manuals_[target]->name + ":"};
        // Within the same manual a unique name is a keyword by itself and needs no prefix.
        return ReferenceTarget{""};
    };
}

} // namespace kiv
