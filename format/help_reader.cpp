// The help file reader. Nothing read from the file is trusted: every
// offset is checked against the file's size before the bytes are fetched,
// and records are checked against each other (a directory against its
// lines, a keyword record against its own length byte). Small reads are
// served from a few 64 KiB windows, which keeps a walk over the index, the
// keyword strings and the text blocks of a large file to few system calls.
#include "format/help_reader.hpp"

#include "format/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

// Serves records of a help file from either a descriptor or a byte vector through one set of
// calls. Opening sets the source and its size, then runs the header check through the reader
// itself, and a failed check closes it again. Later calls lean on the header kept from then: its
// keyword count goes into index and title lookups, its tables into text decoding. To reach a line,
// a caller reads an entry, opens its block and asks for line i. Cached reads end in fill, which
// copies from memory or from one of the windows, and write_bytes empties those windows.
HelpReader::~HelpReader() {
    close();
}

// The member defaults describe a closed reader, so the close() inside the assignment finds no
// descriptor to release.
HelpReader::HelpReader(HelpReader&& other) noexcept {
    *this = std::move(other);
}

HelpReader& HelpReader::operator=(HelpReader&& other) noexcept {
    if (this != &other) {
        // Releases the descriptor held so far, which would leak once fd_ is overwritten. Without
        // the self-check above, this would close the very file being moved.
        close();
        fd_ = std::exchange(other.fd_, -1);
        memory_ = std::move(other.memory_);
        in_memory_ = std::exchange(other.in_memory_, false);
        size_ = std::exchange(other.size_, 0);
        clock_ = other.clock_;
        // The moved-from windows lose their buffers but keep their lengths. Both open calls start
        // with close(), which zeroes those lengths before fill looks at them again.
        windows_ = std::move(other.windows_);
        window_size = other.window_size;
        header_ = other.header_;
    }
    return *this;
}

void HelpReader::set_window_size(std::size_t bytes) {
    // A request of 100 becomes 512, and one of 1000000 becomes 65536.
    window_size = std::clamp<std::size_t>(bytes, 512, default_window_size);
    // A length of 0 marks a window as empty, so later reads refill it at the new size.
    for (auto& w : windows_) {
        w.length = 0;
    }
}

void HelpReader::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    memory_.clear();
    in_memory_ = false;
    size_ = 0;
    // The buffers stay allocated for the next file. Only the lengths go, so that bytes of the old
    // file cannot answer for an offset in the new one.
    for (auto& w : windows_) {
        w.length = 0;
    }
    header_ = HelpHeader{};
}

bool HelpReader::is_open() const {
    return fd_ >= 0 || in_memory_;
}

FormatError HelpReader::open(const std::filesystem::path& path, std::string_view accepted_variants, bool writable) {
    // The earlier file is given up first, so a failed open leaves the reader closed, not back on
    // the old file.
    close();
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        return FormatError::open_failed;
    }
    struct stat st {};
    // Only a regular file has an st_size that bounds its contents, and the later range checks rest
    // on that size.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FormatError::open_failed;
    }
    // The descriptor and size must be in place before check_header, which reads back through this
    // object.
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    const FormatError e = check_header(*this, accepted_variants, header_);
    if (e != FormatError::none) {
        close();
    }
    return e;
}

FormatError HelpReader::open_bytes(std::vector<std::uint8_t> bytes, std::string_view accepted_variants) {
    close();
    memory_ = std::move(bytes);
    // A flag of its own, not a test of memory_, keeps an empty buffer distinct from a closed
    // reader.
    in_memory_ = true;
    size_ = memory_.size();
    const FormatError e = check_header(*this, accepted_variants, header_);
    if (e != FormatError::none) {
        close();
    }
    return e;
}

// The caller must already have checked the range against size_, because nothing here tests it
// again.
bool HelpReader::fill(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (in_memory_) {
        std::memcpy(out.data(), memory_.data() + offset, out.size());
        return true;
    }
    // A request above half a window, 32768 bytes at the default size, goes straight to the file
    // and so does not push out a cached window.
    if (out.size() > window_size / 2) {
        return read_fully(fd_, offset, out);
    }
    ++clock_;
    for (auto& w : windows_) {
        // The request must lie wholly inside one window; a range that straddles two counts as a
        // miss.
        if (w.length > 0 && offset >= w.start && offset + out.size() <= w.start + w.length) {
            std::memcpy(out.data(), w.bytes.data() + (offset - w.start), out.size());
            w.last_use = clock_;
            return true;
        }
    }
    // Windows never used have last_use 0 and are taken first; after that the one left alone
    // longest is replaced.
    auto& w = *std::min_element(windows_.begin(), windows_.end(),
                                [](const Window& a, const Window& b) { return a.last_use < b.last_use; });
    // Start a little before the request, so that reading backwards a bit
    // (the title just behind the last keyword) stays inside.
    std::uint64_t start = offset & ~std::uint64_t{4095};
    // With 512-byte windows, a 100-byte read at 5000 rounds down to 4096, where the window would
    // end at 4608, so it starts at 5000 instead.
    if (offset + out.size() > start + window_size) {
        start = offset;
    }
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(window_size, size_ - start));
    w.bytes.resize(window_size);
    // Emptied before the read, because a failure may leave the buffer partly overwritten while the
    // old start and length still vouch for it.
    w.length = 0;
    if (!read_fully(fd_, start, std::span(w.bytes).first(length))) {
        return false;
    }
    w.start = start;
    w.length = length;
    w.last_use = clock_;
    std::memcpy(out.data(), w.bytes.data() + (offset - start), out.size());
    return true;
}

FormatError HelpReader::read_bytes(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!is_open()) {
        return FormatError::read_failed;
    }
    return read_inside(*this, offset, out);
}

FormatError HelpReader::read_bytes_once(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!is_open()) {
        return FormatError::read_failed;
    }
    // Subtracting from size_ avoids the wrap that offset + out.size() could suffer. In a 100-byte
    // file, 10 bytes at 90 pass and 11 give past_end.
    if (offset > size_ || out.size() > size_ - offset) {
        return FormatError::past_end;
    }
    if (out.empty()) {
        return FormatError::none;
    }
    if (in_memory_) {
        std::memcpy(out.data(), memory_.data() + offset, out.size());
        return FormatError::none;
    }
    return read_fully(fd_, offset, out) ? FormatError::none : FormatError::read_failed;
}

bool HelpReader::write_bytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset > size_ || bytes.size() > size_ - offset) {
        return false; // in-place rewrites never grow the file
    }
    // Any window may overlap the written range, so all are dropped, even if the write then fails
    // part way.
    for (auto& w : windows_) {
        w.length = 0;
    }
    if (in_memory_) {
        std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    return write_fully(fd_, offset, bytes);
}

FormatError HelpReader::read_entry(std::int32_t i, KeywordEntry& out) {
    return read_index_entry(*this, header_.keyword_count, i, out);
}

FormatError HelpReader::read_keyword_at(std::uint64_t offset, std::string& out, std::uint64_t* next) {
    StoredKeyword record;
    const FormatError e = read_keyword_record(*this, offset, record);
    if (e != FormatError::none) {
        return e;
    }
    out.assign(record.keyword());
    // The length byte counts the NUL but not itself: for GOTO it is 5, so the next record starts
    // at offset + 6. Nothing is stored here on failure.
    if (next != nullptr) {
        *next = offset + 1 + record.length;
    }
    return FormatError::none;
}

FormatError HelpReader::read_keyword(const KeywordEntry& entry, std::string& out) {
    return read_keyword_at(entry.keyword_offset, out);
}

FormatError HelpReader::read_keyword(std::int32_t i, std::string& out) {
    KeywordEntry entry;
    const FormatError e = read_entry(i, entry);
    return e != FormatError::none ? e : read_keyword(entry, out);
}

FormatError HelpReader::find_title_offset(std::uint64_t& offset) {
    return find_title(*this, header_.keyword_count, offset);
}

FormatError HelpReader::read_title_block(TitleBlock& out) {
    std::uint64_t offset = 0;
    FormatError e = find_title_offset(offset);
    if (e != FormatError::none) {
        return e;
    }
    TitleBlock::Bytes bytes{};
    e = read_bytes(offset, bytes);
    if (e != FormatError::none) {
        // A file that ends inside the block is reported as a bad title, while a failed read keeps
        // its own code.
        return e == FormatError::past_end ? FormatError::bad_title : e;
    }
    out = TitleBlock::decode(bytes);
    return FormatError::none;
}

FormatError HelpReader::open_block(const KeywordEntry& entry, TextBlock& out, std::size_t max_lines) {
    out.directory_offset = entry.text_pointer;
    out.declared_lines = entry.line_count();
    // declared_lines keeps the full count while n limits what is read: 1500 declared lines under
    // the default cap give 1200. The 15-bit count also keeps n within the array below.
    const std::size_t n = std::min<std::size_t>(out.declared_lines, max_lines);
    // Left uninitialised: read_line_directory fills the first n whole or fails.
    std::array<std::uint8_t, line_count_mask> lengths;
    std::uint32_t first_line = 0;
    const FormatError e = read_line_directory(*this, entry, std::span(lengths).first(n), first_line);
    if (e != FormatError::none) {
        return e;
    }
    out.directory.first_line_offset = first_line;
    out.directory.lengths.assign(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(n));
    // The extra slot holds the end of the last line. Lengths 10, 0 and 25 from offset 1000 give
    // 1000, 1010, 1010 and 1035.
    out.line_offsets.resize(n + 1);
    std::uint64_t at = first_line;
    for (std::size_t i = 0; i < n; ++i) {
        out.line_offsets[i] = static_cast<std::uint32_t>(at);
        at += out.directory.lengths[i];
    }
    out.line_offsets[n] = static_cast<std::uint32_t>(at);
    return FormatError::none;
}

FormatError HelpReader::read_raw_line(const TextBlock& block, std::size_t i, std::vector<std::uint8_t>& out) {
    // The size test guards the indexing below against a block whose two vectors were not filled
    // together by open_block.
    if (i >= block.line_count() || block.line_offsets.size() != block.line_count() + 1) {
        return FormatError::bad_line;
    }
    out.resize(block.directory.lengths[i]);
    const FormatError e = read_bytes(block.line_offsets[i], out);
    return e == FormatError::past_end ? FormatError::bad_line : e;
}

FormatError HelpReader::read_line(const TextBlock& block, std::size_t i, HelpLine& out) {
    const FormatError e = read_raw_line(block, i, out.raw);
    if (e != FormatError::none) {
        out.text.clear();
        return e;
    }
    // The input is a view of out.raw while out also takes the result, so decode_stored_line must
    // change only kind and text.
    return decode_stored_line(out.raw, header_.tables, out);
}

FormatError decode_stored_line(std::span<const std::uint8_t> stored, const NibbleTables& tables, HelpLine& out) {
    out.kind = line_kind(stored);
    out.text.clear();
    switch (out.kind) {
    case LineKind::graphics:
        if (auto g = GraphicsLine::decode(stored)) {
            out.text = std::move(g->caption);
            return FormatError::none;
        }
        // A line that carries the graphics markers but does not parse is an error; it is not tried
        // again as nibble-coded text.
        return FormatError::bad_special_line;
    case LineKind::notes:
        if (auto n = NotesLine::decode(stored)) {
            out.text = n->note();
            return FormatError::none;
        }
        return FormatError::bad_special_line;
    case LineKind::text: break;
    }
    return decode_line(stored, tables, out.text) == DecodeStatus::ok ? FormatError::none : FormatError::bad_line;
}

} // namespace kiv
