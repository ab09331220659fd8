// An Info node as help text. The header line goes; a heading (a line over
// a rule of '*', '=', '-' or '.') turns bold over a drawn rule; menu lines
// and cross-references stay readable ("*Note Sorting::" reads "See
// Sorting") with their target written as the keyword that finds it and
// underlined; the lines go to code page 437, wrapped at a blank where too
// long. Index terms and anchors that point into the node become embedded
// keyword lines before the line they point to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// How a reference's target is written: `prefix` goes before the node name
// as the text has it ("grep:" where the bare name is no keyword, "" where
// it is); nothing when the target is not in the help file.
struct ReferenceTarget {
    std::string prefix;
};

// (manual, node): `manual` is empty for the node's own manual.
using ReferenceResolver = std::function<std::optional<ReferenceTarget>(std::string_view manual, std::string_view node)>;

// An embedded keyword at a line of the node, counted as index entries
// count ("(line N)": the header line is line 1).
struct EmbeddedKeyword {
    std::uint32_t line = 1;
    std::string keyword; // code page 437
};

struct ConvertedNode {
    std::string text;           // source lines, each ended by CR LF
    std::size_t line_count = 0; // lines of text, embedded keyword lines not counted
};

[[nodiscard]] ConvertedNode convert_node(std::string_view body, const ReferenceResolver& resolve,
                                         std::vector<EmbeddedKeyword> embedded);

// One entry of an index node: "* TERM: NODE.  (line N)".
struct IndexEntry {
    std::string term;   // UTF-8 as the file has it
    std::string manual; // empty: the index's own manual
    std::string node;
    std::uint32_t line = 1;
};

[[nodiscard]] std::vector<IndexEntry> index_entries(std::string_view body);

// Blanks and line ends inside a name collapsed to one blank, none at the ends.
[[nodiscard]] std::string normalized_name(std::string_view name);

// UTF-8 text as code page 437, as keywords are written.
[[nodiscard]] std::string cp437_of(std::string_view utf8);

} // namespace kiv
