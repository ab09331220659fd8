// KIVTITLE. Before anything is written, the whole file up to the title area
// is read and checked: the header, every keyword record in sequence, and
// that the sequence ends where the last index entry's record ends, so the
// title lands exactly in the title area or nowhere.
#include "tools/kivtitle.hpp"

#include <istream>
#include <ostream>
#include <vector>

#include "format/help_reader.hpp"
#include "tools/help_name.hpp"

namespace kiv {

namespace {

constexpr const char* banner = "KIVTITLE V1.00  help file title setter";

// One typed line without its line end; false at the end of input with
// nothing read.
bool read_answer(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) {
        line.clear();
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// Where the title area starts, after checking everything in front of it.
FormatError locate_title(HelpReader& reader, std::uint64_t& title_offset) {
    if (reader.keyword_count() < 1) {
        return FormatError::bad_count;
    }
    std::uint64_t offset = index_base + keyword_entry_size * static_cast<std::uint64_t>(reader.keyword_count());
    std::string keyword;
    for (std::int32_t i = 0; i < reader.keyword_count(); ++i) {
        if (const FormatError e = reader.read_keyword_at(offset, keyword, &offset); e != FormatError::none) {
            return e;
        }
    }
    std::uint64_t from_entry = 0;
    if (const FormatError e = reader.find_title_offset(from_entry); e != FormatError::none) {
        return e;
    }
    if (from_entry != offset) {
        return FormatError::bad_keyword; // the last entry does not point at the last record
    }
    title_offset = offset;
    return FormatError::none;
}

} // namespace

int kivtitle(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
    out << banner << "\n";
    std::string typed;
    if (args.empty()) {
        out << "Enter name of help file (no extension).\nHelp file:" << std::flush;
        read_answer(in, typed);
        if (typed.empty()) {
            return 0;
        }
        if (typed.size() + 1 > line_buffer_size) {
            out << "\n";
            err << "Name too long\n";
            return 1;
        }
    } else {
        typed = args[0];
    }
    const auto name = complete_help_name(typed);
    if (!name) {
        err << "Name too long: " << typed << "\n";
        return 1;
    }
    const auto path = find_help_file(*name);
    HelpReader reader;
    const FormatError opened = path ? reader.open(*path, "!0", true) : FormatError::open_failed;
    switch (opened) {
    case FormatError::none: break;
    case FormatError::open_failed: err << "Could not open help file " << *name << "\n"; return 1;
    case FormatError::bad_magic:
    case FormatError::bad_variant: err << *name << " cannot be given a title\n"; return 1;
    default: err << *name << " is damaged: " << describe(opened) << "\n"; return 1;
    }
    std::uint64_t title_offset = 0;
    TitleBlock title;
    FormatError e = locate_title(reader, title_offset);
    if (e == FormatError::none) {
        e = reader.read_title_block(title);
    }
    if (e != FormatError::none) {
        err << *name << " is damaged: " << describe(e) << "\n";
        return 1;
    }

    out << "  Current title:[" << title.title_text() << "]\n";
    out << "Enter new title:[" << std::string(max_title_chars, ' ') << "]" << std::string(title_area_size, '\b')
        << std::flush;
    if (!read_answer(in, typed)) {
        out << "\n";
        err << "No title given; the title of " << *name << " is unchanged\n";
        return 1;
    }
    if (typed.size() + 1 > line_buffer_size) {
        out << "\n";
        err << "Title too long: at most " << max_title_chars << " characters are kept, " << typed.size()
            << " were typed; the title is unchanged\n";
        return 1;
    }
    if (typed.size() > max_title_chars) {
        typed.resize(max_title_chars);
    }
    std::vector<std::uint8_t> bytes(typed.begin(), typed.end());
    bytes.push_back(0);
    if (!reader.write_bytes(title_offset, bytes)) {
        out << "\n";
        err << "Could not write the title to " << *name << "\n";
        return 1;
    }
    reader.close();
    out << "\nTitle installed\n";
    return out ? 0 : 1;
}

} // namespace kiv
