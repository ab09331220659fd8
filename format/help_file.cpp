// Encoding and decoding of the help file records, field by field in
// little-endian order, so nothing depends on the host's struct layout.
#include "format/help_file.hpp"

#include "format/little_endian.hpp"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

// Characters of a fixed NUL-terminated field up to the NUL.
template <std::size_t N>
std::string until_nul(const std::array<std::uint8_t, N>& field) {
    // A field without a NUL gives all N characters; the search never leaves the array.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

} // namespace

// The variant is byte 0, the magic 1-3, the count 4-7, and the two 15-byte tables start at 8 and
// 23. decode must keep the same offsets.
HelpHeader::Bytes HelpHeader::encode() const {
    Bytes b{};
    b[0] = variant;
    std::copy(magic.begin(), magic.end(), b.begin() + 1);
    le::put32(b.data() + 4, static_cast<std::uint32_t>(keyword_count));
    std::copy(tables.table_a.begin(), tables.table_a.end(), b.begin() + 8);
    std::copy(tables.table_b.begin(), tables.table_b.end(), b.begin() + 23);
    return b;
}

HelpHeader HelpHeader::decode(std::span<const std::uint8_t, header_size> b) {
    HelpHeader h;
    h.variant = b[0];
    std::copy(b.begin() + 1, b.begin() + 4, h.magic.begin());
    // The cast brings a stored negative count back as negative, which check_header relies on to
    // refuse it.
    h.keyword_count = static_cast<std::int32_t>(le::get32(b.data() + 4));
    std::copy(b.begin() + 8, b.begin() + 23, h.tables.table_a.begin());
    std::copy(b.begin() + 23, b.begin() + 38, h.tables.table_b.begin());
    return h;
}

KeywordEntry::Bytes KeywordEntry::encode() const {
    Bytes b{};
    le::put32(b.data(), keyword_offset);
    le::put32(b.data() + 4, text_pointer);
    le::put16(b.data() + 8, line_word);
    le::put16(b.data() + 10, start_line);
    return b;
}

// Only unpacks the 12 bytes; whether the offsets lie inside the file is for the code that follows
// them to check.
KeywordEntry KeywordEntry::decode(std::span<const std::uint8_t, keyword_entry_size> b) {
    KeywordEntry e;
    e.keyword_offset = le::get32(b.data());
    e.text_pointer = le::get32(b.data() + 4);
    e.line_word = le::get16(b.data() + 8);
    e.start_line = le::get16(b.data() + 10);
    return e;
}

// The length byte counts the NUL: "AB" becomes 3, 'A', 'B', 0. Nothing is checked here, so the
// caller must pass a keyword of at least one character, without a NUL and within
// max_keyword_record, or read_keyword_record will refuse the result.
std::vector<std::uint8_t> encode_keyword_record(std::string_view keyword) {
    std::vector<std::uint8_t> b;
    b.reserve(keyword.size() + 2);
    b.push_back(static_cast<std::uint8_t>(keyword.size() + 1));
    b.insert(b.end(), keyword.begin(), keyword.end());
    b.push_back(0);
    return b;
}

// The title fills bytes 0-39 as it stands, with no NUL added; title_text copes with a full field.
TitleBlock::Bytes TitleBlock::encode() const {
    Bytes b{};
    std::copy(title.begin(), title.end(), b.begin());
    b[40] = max_keyword_length;
    b[41] = spare;
    return b;
}

TitleBlock TitleBlock::decode(std::span<const std::uint8_t, title_block_size> b) {
    TitleBlock t;
    std::copy(b.begin(), b.begin() + 40, t.title.begin());
    t.max_keyword_length = b[40];
    t.spare = b[41];
    return t;
}

std::string TitleBlock::title_text() const {
    return until_nul(title);
}

// A value that is too small, 0 included, is raised to default_keyword_length.
std::size_t TitleBlock::keyword_width() const {
    // A damaged byte must not widen the menu past the longest keyword a
    // file can hold.
    return std::clamp<std::size_t>(max_keyword_length, default_keyword_length, kiv::max_keyword_length);
}

// Each keyword costs 14 bytes beyond its characters: a 12-byte index entry, the length byte and
// the NUL. "AB" and "XYZ" add 16 and 17 to the 80 bytes of header and title, giving 113.
std::uint64_t text_area_offset(std::span<const std::string> keywords) {
    std::uint64_t offset = header_size + title_block_size;
    for (const auto& k : keywords) {
        offset += k.size() + 14;
    }
    return offset;
}

// The number of lines is not stored, so decode has to be told it.
std::vector<std::uint8_t> LineDirectory::encode() const {
    std::vector<std::uint8_t> b(directory_head_size + lengths.size());
    le::put32(b.data(), first_line_offset);
    std::copy(lengths.begin(), lengths.end(), b.begin() + directory_head_size);
    return b;
}

std::optional<LineDirectory> LineDirectory::decode(std::span<const std::uint8_t> b, std::size_t count) {
    // The size is compared with the head first, so the subtraction cannot wrap; bytes beyond
    // `count` lengths are ignored.
    if (b.size() < directory_head_size || b.size() - directory_head_size < count) {
        return std::nullopt;
    }
    LineDirectory d;
    d.first_line_offset = le::get32(b.data());
    d.lengths.assign(b.begin() + directory_head_size,
                     b.begin() + static_cast<std::ptrdiff_t>(directory_head_size + count));
    return d;
}

// Looks at two bytes only. A lone marker, or one followed by another byte, is plain text, and a
// graphics or notes answer does not vouch for the rest of the layout, which the decoders check.
LineKind line_kind(std::span<const std::uint8_t> stored) {
    if (stored.size() >= 2 && stored[0] == line_marker) {
        if (stored[1] == graphics_marker) {
            return LineKind::graphics;
        }
        if (stored[1] == notes_marker) {
            return LineKind::notes;
        }
    }
    return LineKind::text;
}

// Mode at 0, the 13-byte name at 1-13, then the words x at 14 and y at 16.
GraphicsPicture::Bytes GraphicsPicture::encode() const {
    Bytes b{};
    b[0] = video_mode;
    std::copy(file_name.begin(), file_name.end(), b.begin() + 1);
    le::put16(b.data() + 14, x);
    le::put16(b.data() + 16, y);
    return b;
}

GraphicsPicture GraphicsPicture::decode(std::span<const std::uint8_t, graphics_picture_size> b) {
    GraphicsPicture p;
    p.video_mode = b[0];
    std::copy(b.begin() + 1, b.begin() + 14, p.file_name.begin());
    p.x = le::get16(b.data() + 14);
    p.y = le::get16(b.data() + 16);
    return p;
}

std::string GraphicsPicture::name() const {
    return until_nul(file_name);
}

void GraphicsPicture::set_name(std::string_view name) {
    // Clearing first leaves no tail of a longer old name, and the cut to 12 characters keeps a NUL
    // at the end.
    file_name.fill(0);
    const std::size_t n = std::min(name.size(), picture_name_size - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), file_name.begin());
}

// Pictures beyond max_pictures are dropped. An empty list still encodes, but with a count of 0
// that decode refuses, so a usable line needs at least one picture.
std::vector<std::uint8_t> GraphicsLine::encode() const {
    const std::size_t count = std::min(pictures.size(), max_pictures);
    std::vector<std::uint8_t> b{line_marker, graphics_marker, static_cast<std::uint8_t>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        const auto p = pictures[i].encode();
        b.insert(b.end(), p.begin(), p.end());
    }
    // The caption and its NUL must fit in what is left of 255 bytes.
    const std::size_t room = max_stored_line - b.size() - 1;
    // With one picture 21 bytes are used, which leaves 233 for the caption and one for its NUL.
    const std::size_t c = std::min(caption.size(), room);
    b.insert(b.end(), caption.begin(), caption.begin() + static_cast<std::ptrdiff_t>(c));
    b.push_back(0);
    return b;
}

std::optional<GraphicsLine> GraphicsLine::decode(std::span<const std::uint8_t> stored) {
    if (line_kind(stored) != LineKind::graphics || stored.size() < graphics_head_size) {
        return std::nullopt;
    }
    const std::size_t count = stored[2];
    // Must precede the loop, since the count comes from the file and sets how many pictures are
    // read.
    if (count == 0 || count > max_pictures) {
        return std::nullopt;
    }
    const std::size_t caption_start = graphics_head_size + graphics_picture_size * count;
    // For one picture the caption starts at 21, so at least 22 bytes are needed; this also keeps
    // every picture's subspan inside the line.
    if (stored.size() <= caption_start) {
        return std::nullopt; // no room for the caption's NUL
    }
    GraphicsLine g;
    for (std::size_t i = 0; i < count; ++i) {
        g.pictures.push_back(GraphicsPicture::decode(
            stored.subspan(graphics_head_size + graphics_picture_size * i).first<graphics_picture_size>()));
    }
    const auto caption = stored.subspan(caption_start);
    // Bytes behind the caption's NUL are ignored, so encoding the line again can give a shorter
    // one.
    const auto nul = std::find(caption.begin(), caption.end(), std::uint8_t{0});
    if (nul == caption.end()) {
        return std::nullopt;
    }
    g.caption.assign(caption.begin(), nul);
    return g;
}

NotesLine::Bytes NotesLine::encode() const {
    Bytes b{};
    b[0] = line_marker;
    b[1] = notes_marker;
    std::copy(text.begin(), text.end(), b.begin() + 2);
    return b;
}

std::optional<NotesLine> NotesLine::decode(std::span<const std::uint8_t> stored) {
    // The size must match exactly, because the copy below takes everything behind the two markers
    // into the fixed text array.
    if (stored.size() != notes_line_size || line_kind(stored) != LineKind::notes) {
        return std::nullopt;
    }
    NotesLine n;
    std::copy(stored.begin() + 2, stored.end(), n.text.begin());
    return n;
}

std::string NotesLine::note() const {
    return until_nul(text);
}

// A longer note is cut to max_notes_chars. Unlike set_name this does not clear the field: the old
// bytes behind the new NUL remain, unseen by note() but still written by encode.
void NotesLine::set_note(std::string_view note) {
    const std::size_t n = std::min(note.size(), max_notes_chars);
    std::copy(note.begin(), note.begin() + static_cast<std::ptrdiff_t>(n), text.begin());
    text[n] = 0;
}

} // namespace kiv
