// The resident reader of the current help file, over one DOS handle: open
// and validate, load an index entry with its keyword, read a line directory,
// read and decode lines, find graphics and notes lines, rewrite a notes line
// in place. Every byte comes through INT 21h into the io buffer in the
// program's block, and every offset and length is checked against the
// file's size first, so a damaged file is refused or shown as far as it is
// sound.
#include "viewer/help_file.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kiv {
namespace {

constexpr std::uint64_t unknown_position = std::numeric_limits<std::uint64_t>::max();
// A read that jumps somewhere new fetches this much; reads that follow on
// from a window double it, up to the window's half of the io buffer.
constexpr std::uint32_t first_fill = 512;
// What a stored line takes before any directory has been read, to guess
// how far before a directory an entry's lines begin; after that, the mean
// of the lines seen so far and an eighth more.
constexpr std::uint32_t first_line_guess = 40;
constexpr std::uint32_t max_dos_transfer = 0xFFFF;
constexpr char caption_toggle = 0x17; // shows a graphics line's caption in the caption colour

} // namespace

HelpFile::HelpFile(pc::Machine& machine, pc::FarPtr io, std::uint16_t io_size)
    : machine_(machine),
      io_(io),
      // DOS moves data within one segment, so the buffer must not wrap.
      io_size_(static_cast<std::uint16_t>(std::min<std::uint32_t>(io_size, 0x10000u - io.offset))) {
    // Index entries and keyword records are small and read near each other;
    // the text area takes the rest.
    const auto small = static_cast<std::uint16_t>(std::min<std::uint32_t>(first_fill, io_size_ / 8u));
    windows_[0].slot = 0;
    windows_[0].capacity = small;
    windows_[1].slot = small;
    windows_[1].capacity = small;
    windows_[2].slot = static_cast<std::uint16_t>(2 * small);
    windows_[2].capacity = static_cast<std::uint16_t>(std::min<std::uint32_t>(io_size_ - 2u * small, max_dos_transfer));
}

// --- DOS calls ----------------------------------------------------------

bool HelpFile::open_handle(std::string_view name, std::uint8_t access) {
    name = name.substr(0, std::min(name.size(), name.find('\0')));
    if (name.empty() || name.size() >= name_.size() || name.size() >= io_size_) return false;
    forget_windows();
    auto& mem = machine_.memory();
    for (std::size_t i = 0; i < name.size(); ++i) {
        mem.write8(io_.plus(static_cast<std::uint32_t>(i)), static_cast<std::uint8_t>(name[i]));
    }
    mem.write8(io_.plus(static_cast<std::uint32_t>(name.size())), 0);
    pc::Regs r;
    r.ax = static_cast<std::uint16_t>(0x3D00 | access);
    r.ds = io_.segment;
    r.dx = io_.offset;
    machine_.interrupt(0x21, r);
    if (r.cf) return false;
    handle_ = r.ax;
    open_ = true;
    std::fill(name_.begin(), name_.end(), '\0');
    std::copy(name.begin(), name.end(), name_.begin());
    // The size, by seeking to the end.
    pc::Regs s;
    s.ax = 0x4202;
    s.bx = handle_;
    machine_.interrupt(0x21, s);
    if (s.cf) {
        close_handle();
        return false;
    }
    size_ = std::uint64_t{s.dx} << 16 | s.ax;
    dos_position_ = size_;
    return true;
}

void HelpFile::close_handle() {
    if (!open_) return;
    pc::Regs r;
    r.ax = 0x3E00;
    r.bx = handle_;
    machine_.interrupt(0x21, r);
    open_ = false;
    forget_windows();
}

bool HelpFile::dos_seek(std::uint64_t offset) {
    if (dos_position_ == offset) return true;
    pc::Regs r;
    r.ax = 0x4200;
    r.bx = handle_;
    r.cx = static_cast<std::uint16_t>(offset >> 16);
    r.dx = static_cast<std::uint16_t>(offset);
    machine_.interrupt(0x21, r);
    if (r.cf || (std::uint64_t{r.dx} << 16 | r.ax) != offset) {
        dos_position_ = unknown_position;
        return false;
    }
    dos_position_ = offset;
    return true;
}

// --- Read-ahead windows -------------------------------------------------

void HelpFile::forget_windows() {
    for (auto& w : windows_) {
        w.start = 0;
        w.length = 0;
        w.last_fill = 0;
    }
    dos_position_ = unknown_position;
}

// Fills the stream's window so that it holds `need` bytes from `offset`
// (or, placed `ending_at`, the bytes up to `end`, with room before them).
// A read that continues the window grows: twice the last fill, up to the
// window's part of the io buffer.
bool HelpFile::fill(std::uint64_t offset, std::uint32_t need, Stream stream, Placement placement, std::uint64_t end) {
    Window& w = windows_[static_cast<std::size_t>(stream)];
    const std::uint32_t capacity = w.capacity;
    if (capacity == 0) return false;
    const bool follows = w.length != 0 && w.start + w.length == offset;
    std::uint64_t start = offset;
    std::uint32_t want = std::min(capacity, follows ? std::max(first_fill, 2 * w.last_fill) : first_fill);
    if (placement == Placement::ending_at) {
        // The lines of an entry lie just before its directory: take them too.
        const std::uint64_t directory = end - offset;
        const std::uint64_t per_line = seen_lines_ == 0
                                           ? first_line_guess
                                           : seen_line_bytes_ / seen_lines_ + seen_line_bytes_ / seen_lines_ / 8 + 1;
        const std::uint64_t lines_guess =
            (directory - std::min<std::uint64_t>(directory, directory_head_size)) * per_line;
        const std::uint64_t span = std::max(directory, std::min<std::uint64_t>(capacity, directory + lines_guess));
        start = directory > capacity ? offset : end - std::min(end, span);
        want = static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, end - start));
    } else if (stream == Stream::text && stream_end_ > offset) {
        // Lines read one after another: as far as the entry's lines go.
        want = std::max(want, static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, stream_end_ - offset)));
    }
    want = std::max(want, std::min(need, capacity));
    want = static_cast<std::uint32_t>(std::min<std::uint64_t>(want, size_ - start));
    if (offset < start || offset >= start + want) return false;
    w.length = 0;
    // A directory's window ends at its slot's end, so that lines found to
    // begin before it can be read in front of it.
    const auto base = static_cast<std::uint16_t>(placement == Placement::ending_at ? w.slot + capacity - want : w.slot);
    if (!dos_read(start, want, base)) return false;
    w.start = start;
    w.length = want;
    w.last_fill = want;
    w.base = base;
    return true;
}

// One DOS read of `count` bytes from `start` to offset `into` of the io
// buffer.
bool HelpFile::dos_read(std::uint64_t start, std::uint32_t count, std::uint16_t into) {
    if (!dos_seek(start)) return false;
    const pc::FarPtr at = io_.plus(into);
    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = handle_;
    r.cx = static_cast<std::uint16_t>(count);
    r.ds = at.segment;
    r.dx = at.offset;
    machine_.interrupt(0x21, r);
    if (r.cf || r.ax != count) {
        // A short read: the file is not what its size said.
        dos_position_ = unknown_position;
        return false;
    }
    dos_position_ = start + count;
    return true;
}

// After a directory is read: when its window begins after the block's
// first line and the slot has room in front of the window, the missing
// lines are read there, so that the block's bytes come in once each.
void HelpFile::read_lines_ahead(std::uint64_t first_line) {
    Window& w = windows_[static_cast<std::size_t>(Stream::text)];
    if (w.length == 0 || first_line >= w.start || w.start - first_line > std::uint64_t{w.base} - w.slot) return;
    const auto missing = static_cast<std::uint32_t>(w.start - first_line);
    const auto base = static_cast<std::uint16_t>(w.base - missing);
    if (!dos_read(first_line, missing, base)) {
        w.length = 0;
        return;
    }
    w.start = first_line;
    w.length += missing;
    w.last_fill = w.length;
    w.base = base;
}

std::span<const std::uint8_t> HelpFile::stream_text(std::uint64_t from, std::uint32_t keep) {
    Window& w = windows_[static_cast<std::size_t>(Stream::text)];
    if (!open_ || from > size_ || keep >= w.capacity) return {};
    if (keep != 0 && (w.length < keep || w.start + w.length != from)) return {};
    std::uint8_t* const slot = machine_.memory().raw(io_.plus(w.slot).linear());
    if (keep != 0) std::memmove(slot, machine_.memory().raw(io_.plus(w.base + w.length - keep).linear()), keep);
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(w.capacity - keep, size_ - from));
    w.length = 0;
    if (count != 0 && !dos_read(from, count, static_cast<std::uint16_t>(w.slot + keep))) return {};
    w.start = from - keep;
    w.length = keep + count;
    w.last_fill = w.length;
    w.base = w.slot;
    return {slot, w.length};
}

bool HelpFile::read_directory_head(std::uint32_t text_pointer, std::uint32_t& first_line) {
    Window& w = windows_[static_cast<std::size_t>(Stream::text)];
    if (!open_ || w.capacity < directory_head_size || std::uint64_t{text_pointer} + directory_head_size > size_)
        return false;
    w.length = 0;
    if (!dos_read(text_pointer, directory_head_size, w.slot)) return false;
    w.start = text_pointer;
    w.length = directory_head_size;
    w.last_fill = w.length;
    w.base = w.slot;
    first_line = machine_.memory().read32(io_.plus(w.slot).linear());
    return true;
}

// Copies file bytes into `out`, from whichever window holds them or else
// through the stream's own: false, with `out` partly written, when they do
// not all lie inside the file or DOS does not deliver them.
bool HelpFile::fetch(std::uint64_t offset, std::span<std::uint8_t> out, Stream stream) {
    if (!open_ || offset > size_ || out.size() > size_ - offset) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        const Window* hit = nullptr;
        for (const auto& w : windows_) {
            if (w.length != 0 && at >= w.start && at < w.start + w.length) hit = &w;
        }
        if (hit == nullptr) {
            if (!fill(at, static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - done, max_dos_transfer)),
                      stream, Placement::forward, 0)) {
                return false;
            }
            continue;
        }
        const auto in = static_cast<std::uint32_t>(at - hit->start);
        const std::size_t n = std::min<std::size_t>(out.size() - done, hit->length - in);
        machine_.memory().read_block(io_.plus(hit->base + in).linear(), out.subspan(done, n));
        done += n;
    }
    return true;
}

// --- Open and validate --------------------------------------------------

HelpOpenResult HelpFile::open(std::string_view name) {
    close();
    if (!open_handle(name, 0)) return HelpOpenResult::cannot_open;
    if (!validate()) {
        close();
        return HelpOpenResult::not_help_file;
    }
    return HelpOpenResult::ok;
}

void HelpFile::close() {
    close_handle();
    stream_end_ = 0;
    loaded_index_ = -1;
}

bool HelpFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
    return fetch(offset, into, offset < index_end_ ? Stream::index : checked_stream_);
}

// Accepts the file only when its header, the whole index, the last
// keyword record and the title block behind it lie inside the file.
bool HelpFile::validate() {
    index_end_ = std::numeric_limits<std::uint64_t>::max();
    HelpHeader header;
    if (check_header(*this, general_variants, header) != FormatError::none) return false;
    const std::int32_t n = header.keyword_count;
    index_end_ = index_base + keyword_entry_size * std::uint64_t(n);
    KeywordEntry last;
    std::uint64_t title_at = 0;
    if (n < 1 || read_index_entry(*this, n, n - 1, last) != FormatError::none ||
        find_title(*this, n, title_at) != FormatError::none) {
        return false;
    }
    std::array<std::uint8_t, title_block_size> title{};
    if (!fetch(title_at, title, Stream::keywords)) return false;

    keyword_count_ = n;
    text_start_ = title_at + title_block_size;
    tables_ = header.tables;
    decoder_.emplace(tables_);
    const TitleBlock block = TitleBlock::decode(title);
    std::copy(title.begin(), title.end(), reinterpret_cast<std::uint8_t*>(title_.data()));
    menu_width_ = static_cast<std::uint8_t>(block.keyword_width());
    entry_ = last;
    // The title stands in the keyword text until a keyword is loaded; a
    // title area without its NUL ends at its 40th byte.
    std::fill(keyword_.begin(), keyword_.end(), '\0');
    std::copy(block.title.begin(), block.title.end(), reinterpret_cast<std::uint8_t*>(keyword_.data()));
    line_count_ = 0;
    return true;
}

// --- Entries and keywords -----------------------------------------------

bool HelpFile::read_keyword_record(std::uint64_t offset, std::array<char, keyword_text_size>& out,
                                   std::uint8_t& length) {
    StoredKeyword record;
    if (kiv::read_keyword_record(*this, offset, record) != FormatError::none) return false;
    length = record.length;
    std::fill(out.begin(), out.end(), '\0');
    std::memcpy(out.data(), record.text.data(), length);
    return true;
}

bool HelpFile::help_load_keyword(std::int32_t i) {
    if (!open_ || i < 0 || i >= keyword_count_) return false;
    // The menu draws the keyword that the scan has just loaded: the file
    // cannot change while it is open in a pop-up.
    if (i == loaded_index_) return true;
    KeywordEntry entry;
    if (read_index_entry(*this, keyword_count_, i, entry) != FormatError::none) return false;
    std::array<char, keyword_text_size> text{};
    std::uint8_t length = 0;
    if (!read_keyword_record(entry.keyword_offset, text, length)) return false;
    entry_ = entry;
    keyword_ = text;
    loaded_index_ = i;
    return true;
}

std::string_view HelpFile::keyword() const {
    return {keyword_.data(),
            static_cast<std::size_t>(std::find(keyword_.begin(), keyword_.end(), '\0') - keyword_.begin())};
}

// --- Directory and lines ------------------------------------------------

bool HelpFile::help_read_directory() {
    if (!open_) return false;
    const std::uint16_t n = std::min(entry_lines(), max_block_lines);
    const std::uint64_t at = entry_.text_pointer;
    const std::uint64_t end = at + directory_head_size + n;
    if (end > size_) return false;
    bool missing = true;
    for (const auto& w : windows_) {
        missing = missing && !(w.length != 0 && at >= w.start && end <= w.start + w.length);
    }
    if (missing && !fill(at, static_cast<std::uint32_t>(end - at), Stream::text, Placement::ending_at, end))
        return false;
    std::array<std::uint8_t, max_block_lines> lengths{};
    std::uint32_t first_line = 0;
    checked_stream_ = Stream::text;
    const FormatError e = read_line_directory(*this, entry_, std::span<std::uint8_t>(lengths.data(), n), first_line);
    checked_stream_ = Stream::keywords;
    if (e != FormatError::none) return false;
    first_line_position_ = first_line;
    if (missing) read_lines_ahead(first_line);
    line_lengths_ = lengths;
    line_count_ = n;
    for (std::uint16_t k = 0; k < n; ++k) seen_line_bytes_ += lengths[k];
    seen_lines_ += n;
    stream_end_ = 0;
    return true;
}

bool HelpFile::help_line_position(std::int32_t k, std::uint32_t& position) {
    if (!open_ || k < 0 || k > line_count_) return false;
    std::uint64_t p = first_line_position_;
    for (std::int32_t j = 0; j < k; ++j) p += line_lengths_[static_cast<std::size_t>(j)];
    if (p > size_) return false;
    std::uint64_t end = p;
    for (std::int32_t j = k; j < line_count_; ++j) end += line_lengths_[static_cast<std::size_t>(j)];
    position_ = p;
    stream_end_ = std::min(end, size_);
    position = static_cast<std::uint32_t>(p);
    return true;
}

bool HelpFile::help_read_line(std::uint8_t length) {
    if (!help_read_raw_line(length)) return false;
    decode_raw_line();
    return true;
}

bool HelpFile::help_read_raw_line(std::uint8_t length) {
    // Lines read one after another mostly lie in the text window.
    const Window& w = windows_[static_cast<std::size_t>(Stream::text)];
    if (open_ && w.length != 0 && position_ >= w.start && position_ + length <= w.start + w.length) {
        const auto in = static_cast<std::uint32_t>(w.base + (position_ - w.start));
        machine_.memory().read_block(io_.plus(in).linear(), std::span<std::uint8_t>(raw_line_.data(), length));
        raw_length_ = length;
        position_ += length;
        return true;
    }
    std::array<std::uint8_t, max_stored_line> raw; // only its first `length` bytes are used
    if (!fetch(position_, std::span<std::uint8_t>(raw.data(), length), Stream::text)) return false;
    std::copy_n(raw.begin(), length, raw_line_.begin());
    raw_length_ = length;
    position_ += length;
    return true;
}

std::span<const std::uint8_t> HelpFile::held_lines(std::int32_t k) const {
    if (!open_ || k < 0 || k >= line_count_) return {};
    std::uint64_t from = first_line_position_;
    for (std::int32_t j = 0; j < k; ++j) from += line_lengths_[static_cast<std::size_t>(j)];
    std::uint64_t to = from;
    for (std::int32_t j = k; j < line_count_; ++j) to += line_lengths_[static_cast<std::size_t>(j)];
    const Window& w = windows_[static_cast<std::size_t>(Stream::text)];
    if (w.length == 0 || from == to || from < w.start || to > w.start + w.length) return {};
    const auto in = static_cast<std::uint32_t>(w.base + (from - w.start));
    return {machine_.memory().raw(io_.plus(in).linear()), static_cast<std::size_t>(to - from)};
}

// Graphics and notes lines count only when the whole record is there: a
// graphics line with 1 to 13 pictures and its caption's NUL inside the
// line, a notes line of exactly 78 bytes. Anything else that starts with
// their markers is damage, never text.
bool HelpFile::special_line(std::span<const std::uint8_t> stored, std::uint8_t kind) const {
    if (kind == graphics_marker) {
        if (line_kind(stored) != LineKind::graphics || stored.size() < graphics_head_size) return false;
        const std::size_t count = stored[2];
        if (count == 0 || count > max_pictures) return false;
        const std::size_t caption = graphics_head_size + graphics_picture_size * count;
        return caption < stored.size() && std::find(stored.begin() + static_cast<std::ptrdiff_t>(caption), stored.end(),
                                                    std::uint8_t{0}) != stored.end();
    }
    return line_kind(stored) == LineKind::notes && stored.size() == notes_line_size;
}

void HelpFile::decode_raw_line() {
    const std::span<const std::uint8_t> stored(raw_line_.data(), raw_length_);
    std::size_t n = 0;
    switch (line_kind(stored)) {
    case LineKind::graphics:
        if (special_line(stored, graphics_marker)) {
            line_text_[n++] = caption_toggle;
            const std::size_t caption = graphics_head_size + graphics_picture_size * std::size_t{stored[2]};
            for (std::size_t i = caption; i < stored.size() && stored[i] != 0; ++i)
                line_text_[n++] = static_cast<char>(stored[i]);
        }
        break;
    case LineKind::notes:
        if (special_line(stored, notes_marker)) {
            line_text_[n++] = ']';
            for (std::size_t i = 2; i < 2 + max_notes_chars && stored[i] != 0; ++i)
                line_text_[n++] = static_cast<char>(stored[i]);
        }
        break;
    case LineKind::text:
        // The sound part of a line with a broken code is kept.
        (void)decoder_->decode(stored, line_text_.data(), n);
        break;
    }
    line_text_[n] = '\0';
    line_text_length_ = static_cast<std::uint16_t>(n);
}

std::string_view HelpFile::line_text() const {
    return {line_text_.data(), line_text_length_};
}

// --- Marker lines -------------------------------------------------------

std::int32_t HelpFile::help_find_marker_forward(std::int32_t k, std::uint8_t kind) {
    if (!open_ || k < -1) return -1;
    std::uint64_t p = first_line_position_;
    std::array<std::uint8_t, max_stored_line> raw{};
    for (std::int32_t j = 0; j < line_count_; ++j) {
        const std::uint8_t length = line_lengths_[static_cast<std::size_t>(j)];
        if (j > k && length >= 2) {
            if (!fetch(p, std::span<std::uint8_t>(raw.data(), 2), Stream::text)) return -1;
            if (raw[0] == line_marker && raw[1] == kind &&
                fetch(p, std::span<std::uint8_t>(raw.data(), length), Stream::text) &&
                special_line(std::span<const std::uint8_t>(raw.data(), length), kind)) {
                return j;
            }
        }
        p += length;
    }
    return -1;
}

std::int32_t HelpFile::help_find_marker_backward(std::int32_t k, std::uint8_t kind) {
    if (!open_ || k <= 0) return -1;
    k = std::min<std::int32_t>(k, line_count_);
    std::uint64_t p = first_line_position_;
    for (std::int32_t j = 0; j < k; ++j) p += line_lengths_[static_cast<std::size_t>(j)];
    std::array<std::uint8_t, max_stored_line> raw{};
    for (std::int32_t j = k - 1; j >= 0; --j) {
        const std::uint8_t length = line_lengths_[static_cast<std::size_t>(j)];
        p -= length;
        if (length < 2 || !fetch(p, std::span<std::uint8_t>(raw.data(), 2), Stream::text)) continue;
        if (raw[0] == line_marker && raw[1] == kind &&
            fetch(p, std::span<std::uint8_t>(raw.data(), length), Stream::text) &&
            special_line(std::span<const std::uint8_t>(raw.data(), length), kind)) {
            return j;
        }
    }
    return -1;
}

// --- Notes write-back ---------------------------------------------------

std::uint8_t HelpFile::write_notes_line(std::int32_t k, std::string_view text) {
    if (!open_ || k < 0 || k >= line_count_ || io_size_ < notes_line_size) return 4;
    const std::array<char, 81> name = name_;
    const std::string_view file_name(
        name.data(), static_cast<std::size_t>(std::find(name.begin(), name.end(), '\0') - name.begin()));
    const KeywordEntry entry = entry_;
    const auto keyword = keyword_;
    const std::int32_t loaded = loaded_index_;
    std::uint64_t p = first_line_position_;
    for (std::int32_t j = 0; j < k; ++j) p += line_lengths_[static_cast<std::size_t>(j)];
    const bool stored_as_notes = line_lengths_[static_cast<std::size_t>(k)] == notes_line_size;

    std::uint8_t result = 0;
    close_handle();
    if (!open_handle(file_name, 2)) {
        result = 1;
    } else {
        std::array<std::uint8_t, notes_line_size> bytes{};
        std::optional<NotesLine> line;
        if (stored_as_notes && fetch(p, bytes, Stream::text)) line = NotesLine::decode(bytes);
        if (!line) {
            result = 2;
        } else {
            line->set_note(text.substr(0, std::min(text.size(), text.find('\0'))));
            const NotesLine::Bytes out = line->encode();
            forget_windows();
            for (std::size_t i = 0; i < out.size(); ++i)
                machine_.memory().write8(io_.plus(static_cast<std::uint32_t>(i)), out[i]);
            pc::Regs r;
            r.ax = 0x4000;
            r.bx = handle_;
            r.cx = static_cast<std::uint16_t>(out.size());
            r.ds = io_.segment;
            r.dx = io_.offset;
            if (!dos_seek(p)) {
                result = 3;
            } else {
                machine_.interrupt(0x21, r);
                if (r.cf || r.ax != out.size()) result = 3;
            }
            dos_position_ = unknown_position;
        }
        close_handle();
    }
    // Always back to reading only, with the entry and directory the caller had.
    const auto lengths = line_lengths_;
    const std::uint16_t count = line_count_;
    const std::uint32_t first = first_line_position_;
    if (open(file_name) != HelpOpenResult::ok) return 4;
    entry_ = entry;
    keyword_ = keyword;
    loaded_index_ = loaded;
    line_lengths_ = lengths;
    line_count_ = count;
    first_line_position_ = first;
    return result;
}

} // namespace kiv
