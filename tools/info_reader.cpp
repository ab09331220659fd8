// A node starts after a separator line (^_, maybe with form feeds) with a
// "File: ..., Node: NAME, ..." header; other sections (the indirect and tag
// tables, local variables) are recognised by their first word. Anchor
// positions count bytes of the parts laid end to end; the node holding one
// is the last that begins before it.
#include "tools/info_reader.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>

namespace kiv {

namespace fs = std::filesystem;

namespace {

// A half-open range of byte offsets into one text. `end` is the next separator or the end of the
// text, and it equals `start` for an empty section.
struct Section {
    std::size_t start; // first byte after the separator line
    std::size_t end;
};

// The sections of a file after its preamble.
std::vector<Section> sections_of(const std::string& text, std::size_t& preamble_end) {
    std::vector<Section> sections;
    // Without a separator the whole text is preamble and the list stays empty. Otherwise this
    // becomes the offset of the first separator byte, which parse_manual needs to turn tag table
    // positions into offsets within a part.
    preamble_end = text.size();
    std::size_t at = text.find('\x1f');
    while (at != std::string::npos) {
        std::size_t start = at + 1;
        while (start < text.size() && text[start] == '\f') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
        if (sections.empty()) preamble_end = at;
        // The search resumes at `start`, so a section never begins past its end, even when two
        // separators follow each other directly.
        const std::size_t next = text.find('\x1f', start);
        sections.push_back({start, next == std::string::npos ? text.size() : next});
        at = next;
    }
    return sections;
}

// The line from `start` without its newline; the last line may lack one. `start` must not lie
// beyond the text, or substr throws, so callers loop only while it is below the size.
std::string_view line_at(std::string_view text, std::size_t start) {
    const std::size_t end = text.find('\n', start);
    return text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
}

// The node name of a header line, or empty when it is no node header.
std::string node_name_of(std::string_view header) {
    // For "File: a.info,  Node: Top,  Up: (dir)" the result is "Top": the name runs from the first
    // non-blank after "Node:" to the next comma or tab, trailing spaces dropped. An empty result
    // makes add_nodes pass over the section.
    std::size_t i = 0;
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    if (header.substr(i, 5) != "File:") return {};
    const std::size_t at = header.find("Node:", i);
    if (at == std::string_view::npos) return {};
    std::size_t start = at + 5;
    while (start < header.size() && (header[start] == ' ' || header[start] == '\t')) ++start;
    if (start < header.size() && header[start] == '\x7f') { // a quoted name that holds commas
        const std::size_t close = header.find('\x7f', start + 1);
        // Without a closing mark the name is read as an unquoted one below, and the opening mark
        // stays part of it.
        if (close != std::string_view::npos) return std::string(header.substr(start + 1, close - start - 1));
    }
    std::size_t end = header.find_first_of(",\t", start);
    if (end == std::string_view::npos) end = header.size();
    while (end > start && header[end - 1] == ' ') --end;
    return std::string(header.substr(start, end - start));
}

struct TagRef {
    std::string name;
    std::uint64_t position;
};

// The "Ref:" lines of a tag table (anchors); nodes are found by scanning.
std::vector<TagRef> anchor_tags(std::string_view table) {
    std::vector<TagRef> refs;
    std::size_t start = 0;
    while (start < table.size()) {
        const std::string_view line = line_at(table, start);
        // The one added stands for the newline. After an unterminated last line `start` lands one
        // past the end, which the loop condition catches.
        start += line.size() + 1;
        if (line.substr(0, 5) != "Ref: ") continue;
        // The position follows the last \x7f of the line, so a name may itself contain that byte.
        // In "Ref: foo\x7f1234" it is at 8, the name is the 3 bytes from 5 on, and the position is
        // 1234.
        const std::size_t del = line.rfind('\x7f');
        if (del == std::string_view::npos) continue;
        std::uint64_t position = 0;
        const char* first = line.data() + del + 1;
        // A line without digits there, or with a number too large for 64 bits, is dropped and the
        // rest of the table is still read.
        if (std::from_chars(first, line.data() + line.size(), position).ec != std::errc()) continue;
        refs.push_back({std::string(line.substr(5, del - 5)), position});
    }
    return refs;
}

struct Part {
    std::string file;
    std::uint64_t start = 0; // of its first node, parts laid end to end
};

std::vector<Part> indirect_parts(std::string_view table) {
    std::vector<Part> parts;
    std::size_t start = 0;
    while (start < table.size()) {
        const std::string_view line = line_at(table, start);
        start += line.size() + 1;
        // The last ": " divides name and number, so the name may contain one too: "foo.info-2:
        // 300" gives the file "foo.info-2" starting at 300. Lines without it, such as the empty
        // rest of the "Indirect:" line, are passed over.
        const std::size_t colon = line.rfind(": ");
        if (colon == std::string_view::npos || colon == 0) continue;
        std::uint64_t position = 0;
        const std::string_view number = line.substr(colon + 2);
        if (std::from_chars(number.data(), number.data() + number.size(), position).ec != std::errc()) continue;
        parts.push_back({std::string(line.substr(0, colon)), position});
    }
    return parts;
}

// Where the nodes of one file's text begin (the byte after their
// separator line), appended to `manual`.
struct NodeStart {
    std::size_t offset;
    std::uint32_t node;
};

// Appends, so nodes of several parts share one numbering in `manual.nodes`, while the offsets in
// `starts` belong to this text alone. Sections come in text order, which leaves `starts` ascending
// as the binary search in locate requires.
void add_nodes(const std::string& text, const std::vector<Section>& sections, ParsedManual& manual,
               std::vector<NodeStart>& starts) {
    for (const Section& s : sections) {
        const std::string_view chunk = std::string_view(text).substr(s.start, s.end - s.start);
        const std::string_view header = line_at(chunk, 0);
        std::string name = node_name_of(header);
        if (name.empty()) continue;
        InfoNode node;
        node.name = std::move(name);
        // A header that ends the chunk without a newline has nothing after it; the minimum keeps
        // substr within range and gives an empty body.
        const std::size_t body = std::min(chunk.size(), header.size() + 1);
        node.body.assign(chunk.substr(body));
        node.index = node.body.find(index_cookie) != std::string::npos;
        starts.push_back({s.start, static_cast<std::uint32_t>(manual.nodes.size())});
        manual.nodes.push_back(std::move(node));
    }
}

// The node and line of byte `local` of a text whose nodes begin at `starts`.
bool locate(const std::string& text, const std::vector<NodeStart>& starts, std::size_t local, InfoAnchor& anchor) {
    // Finds the first node that begins after `local`; the one before it holds the byte. With
    // starts 102 and 500, byte 300 stops at 500 and so belongs to the node at 102.
    auto it = std::upper_bound(starts.begin(), starts.end(), local,
                               [](std::size_t v, const NodeStart& s) { return v < s.offset; });
    if (it == starts.begin()) {
        // A tag may point at the separator instead of the header. With ^_ and its newline at 100
        // and 101 the first node starts at 102, so 100 is still accepted; anything earlier is
        // rejected.
        if (starts.empty() || starts.front().offset > local + 2) return false;
        it = starts.begin() + 1; // the separator just before the first node
    }
    const NodeStart& s = *(it - 1);
    anchor.node = s.node;
    const std::size_t end = std::min(local, text.size());
    anchor.line =
        1 + static_cast<std::uint32_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(std::min(s.offset, end)),
                                                  text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    return true;
}

} // namespace

bool stamp_file(const fs::path& file, InfoFileStamp& stamp) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes and the stamp is that of its
    // target. Directories and devices are refused.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.path = file.string();
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool read_info_file(const fs::path& file, std::string& text) {
    text.clear();
    // zlib passes a file without a gzip header through unchanged, so plain and compressed files
    // share this path.
    gzFile in = ::gzopen(file.c_str(), "rb");
    if (in == nullptr) return false;
    ::gzbuffer(in, 1u << 17);
    char buffer[1 << 16];
    int n = 0;
    while ((n = ::gzread(in, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    // The error must be fetched before gzclose frees the handle. A compressed file cut short can
    // still end with a read of 0 bytes, and only this code tells it from a complete one. On
    // failure `text` may hold what was read so far.
    int error = Z_OK;
    ::gzerror(in, &error);
    ::gzclose(in);
    return n == 0 && error == Z_OK;
}

// Both tables are collected before any node is read, because the indirect table decides whether
// the nodes lie in this text or in the parts. An error in a part returns at once, with the nodes
// of earlier parts still in the result, so callers must test `error` before using them.
ParsedManual parse_manual(std::string name, const std::string& main_text, const fs::path& directory) {
    ParsedManual manual;
    manual.name = std::move(name);
    std::size_t preamble = 0;
    const std::vector<Section> sections = sections_of(main_text, preamble);
    std::vector<Part> parts;
    std::vector<TagRef> refs;
    for (const Section& s : sections) {
        const std::string_view chunk = std::string_view(main_text).substr(s.start, s.end - s.start);
        if (chunk.substr(0, 9) == "Indirect:") parts = indirect_parts(chunk.substr(9));
        else if (chunk.substr(0, 10) == "Tag Table:") refs = anchor_tags(chunk.substr(10));
    }
    if (parts.empty()) {
        std::vector<NodeStart> starts;
        add_nodes(main_text, sections, manual, starts);
        for (const TagRef& r : refs) {
            InfoAnchor a{r.name, 0, 1};
            // In an unsplit manual the tag positions are already offsets into this text. Anchors
            // that locate cannot place are left out.
            if (locate(main_text, starts, static_cast<std::size_t>(r.position), a))
                manual.anchors.push_back(std::move(a));
        }
    } else {
        for (std::size_t k = 0; k < parts.size(); ++k) {
            // A part lies beside its main file, as makeinfo writes it.
            if (parts[k].file.find('/') != std::string::npos || parts[k].file == "." || parts[k].file == "..") {
                manual.error = "its part " + parts[k].file + " is not beside it";
                return manual;
            }
            std::string text;
            fs::path file = directory / parts[k].file;
            InfoFileStamp stamp;
            // The plain file is tried first and the name with ".gz" only when that fails, so the
            // plain one wins where both exist.
            if (!stamp_file(file, stamp)) {
                file += ".gz";
                if (!stamp_file(file, stamp)) {
                    manual.error = "its part " + parts[k].file + " is missing";
                    return manual;
                }
            }
            if (!read_info_file(file, text)) {
                manual.error = "its part " + file.filename().string() + " cannot be read";
                return manual;
            }
            manual.files.push_back(stamp);
            std::size_t part_preamble = 0;
            const std::vector<Section> part_sections = sections_of(text, part_preamble);
            std::vector<NodeStart> starts;
            add_nodes(text, part_sections, manual, starts);
            const std::uint64_t begin = parts[k].start;
            // Each part owns the positions from its start up to the start of the next; the last
            // one has no upper bound.
            const std::uint64_t end = k + 1 < parts.size() ? parts[k + 1].start : UINT64_MAX;
            for (const TagRef& r : refs) {
                if (r.position < begin || r.position >= end) continue;
                InfoAnchor a{r.name, 0, 1};
                // The part's preamble is not counted in the table's positions, so it is added
                // back. With a part starting at 300, a preamble of 250 bytes and a tag at 450, the
                // offset in the part is 150 + 250 = 400.
                const std::size_t local = static_cast<std::size_t>(r.position - begin) + part_preamble;
                if (locate(text, starts, local, a)) manual.anchors.push_back(std::move(a));
            }
        }
    }
    if (manual.nodes.empty()) manual.error = "it has no nodes";
    return manual;
}

ParsedManual read_manual(const InfoManual& m) {
    ParsedManual manual;
    manual.name = m.name;
    InfoFileStamp stamp;
    std::string text;
    if (!stamp_file(m.path, stamp) || !read_info_file(m.path, text)) {
        manual.error = "it cannot be read";
        return manual;
    }
    // This replaces the whole object, its name included. The result lists only the stamps of
    // parts, so the main file's stamp is put in front afterwards.
    manual = parse_manual(m.name, text, m.path.parent_path());
    manual.files.insert(manual.files.begin(), stamp);
    return manual;
}

} // namespace kiv
