// The keywords of a set of Info manuals: each node's "manual:node", its
// bare name where no other node or anchor of the set has it, the manual's
// name on its Top node; anchors the same way as embedded keywords; and
// every index entry as an embedded keyword on the line it points to, bare
// where that term points to one place only, else with "(manual:node)"
// after it. Names are compared as the help file's keywords are, without
// regard to case or leading punctuation.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/info_convert.hpp"
#include "tools/info_reader.hpp"

namespace kiv {

class InfoKeywords {
public:
    // `manuals` stay where they are while this lives.
    explicit InfoKeywords(const std::vector<const ParsedManual*>& manuals);

    // Synonyms of node `node` of manual `manual`; the first is "manual:node".
    [[nodiscard]] const std::vector<std::string>& node_keywords(std::size_t manual, std::size_t node) const {
        return node_keywords_[manual][node];
    }
    // Embedded keywords of a node: index terms and anchors pointing into it.
    [[nodiscard]] const std::vector<EmbeddedKeyword>& embedded(std::size_t manual, std::size_t node) const {
        return embedded_[manual][node];
    }
    // How references from manual `from` are written.
    [[nodiscard]] ReferenceResolver resolver(std::size_t from) const;

    [[nodiscard]] std::size_t index_terms() const { return index_terms_; }
    // Embedded keywords of every kind: index terms and anchors.
    [[nodiscard]] std::size_t embedded_count() const;
    [[nodiscard]] std::size_t index_entries_read() const { return index_entries_read_; }
    [[nodiscard]] std::size_t too_long() const { return too_long_; }
    [[nodiscard]] std::size_t widest() const { return widest_; }

private:
    struct Place {
        std::size_t manual = 0;
        std::size_t node = 0;
        std::uint32_t line = 1;
        std::string name; // as a keyword: the node's or anchor's name, code page 437
        bool bare = false;
        bool anchor = false;
    };
    [[nodiscard]] const Place* find(std::size_t manual, const std::string& name) const;
    std::string fit(std::string keyword);

    const std::vector<const ParsedManual*>& manuals_;
    std::unordered_map<std::string, std::size_t> manual_by_name_;
    std::vector<std::unordered_map<std::string, Place>> places_; // by manual, by name as the file has it
    std::vector<std::vector<std::vector<std::string>>> node_keywords_;
    std::vector<std::vector<std::vector<EmbeddedKeyword>>> embedded_;
    std::size_t index_terms_ = 0;
    std::size_t index_entries_read_ = 0;
    std::size_t too_long_ = 0;
    std::size_t widest_ = 0;
};

// The comparison key of a keyword: its collation weights, leading
// punctuation skipped as the help file's lookup skips it.
[[nodiscard]] std::string keyword_key(std::string_view keyword);

} // namespace kiv
