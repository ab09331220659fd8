// KIVNOTES. Every entry, directory and line is checked while the listing
// is collected; a damaged file is reported by name and its listing is not
// printed.
#include "tools/kivnotes.hpp"

#include <algorithm>
#include <ostream>
#include <vector>

#include "format/help_reader.hpp"
#include "tools/help_name.hpp"

namespace kiv {

namespace {

// The text of a notes line: from its third byte to its NUL, which must lie
// inside the stored bytes.
bool notes_text(const std::vector<std::uint8_t>& raw, std::string& text) {
    // Needs at least two bytes in raw, or the iterator would pass the end. The bytes x, y, 'H',
    // 'i', 0 give "Hi", and anything behind the NUL is ignored.
    const auto begin = raw.begin() + 2;
    const auto nul = std::find(begin, raw.end(), std::uint8_t{0});
    if (nul == raw.end()) {
        return false;
    }
    text.assign(begin, nul);
    return true;
}

} // namespace

int kivnotes(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "Usage: KIVNOTES <filename>\n where <filename> is the name of a help file (no extension)\n";
        return 1;
    }
    const auto completed = complete_help_name(args[0]);
    if (!completed) {
        err << "Name too long: " << args[0] << "\n";
        return 1;
    }
    // The upper-case form is used both for the search and in the messages from here on.
    const std::string name = to_upper(*completed);
    const auto path = find_help_file(name);
    HelpReader reader;
    const FormatError opened = path ? reader.open(*path, "0") : FormatError::open_failed;
    switch (opened) {
    case FormatError::none: break;
    case FormatError::open_failed: err << "Could not open " << name << "\n"; return 1;
    case FormatError::bad_magic:
    case FormatError::bad_variant: err << name << " is not an appropriate .KIV file\n"; return 1;
    // Other errors fall through to damaged(), which is defined only after the switch.
    default: break;
    }
    // Returns the exit status so that a caller can report and leave in one statement. Entries
    // count from 0 inside and from 1 in the message; -1 stands for an error tied to no entry.
    auto damaged = [&](FormatError e, std::int32_t entry) {
        err << name << " is damaged: " << describe(e);
        if (entry >= 0) {
            err << " (entry " << entry + 1 << ")";
        }
        err << "\n";
        return 1;
    };
    if (opened != FormatError::none) {
        return damaged(opened, -1);
    }

    std::string listing;
    KeywordEntry entry;
    TextBlock block;
    std::vector<std::uint8_t> raw;
    std::string keyword;
    std::string text;
    for (std::int32_t j = 0; j < reader.keyword_count(); ++j) {
        FormatError e = reader.read_entry(j, entry);
        if (e != FormatError::none) {
            return damaged(e, j);
        }
        if (entry.start_line != 0) {
            continue; // an embedded keyword: its block is listed under its owner
        }
        // The block is opened only if the keyword was read, and e keeps whichever error came
        // first.
        if ((e = reader.read_keyword(entry, keyword)) != FormatError::none ||
            (e = reader.open_block(entry, block, line_count_mask)) != FormatError::none) {
            return damaged(e, j);
        }
        // The heading waits for the first notes line, so an entry without notes leaves nothing in
        // the listing. Keyword K with notes a and b gives the lines *K, ]a and ]b.
        bool first = true;
        for (std::size_t i = 0; i < block.line_count(); ++i) {
            if ((e = reader.read_raw_line(block, i, raw)) != FormatError::none) {
                return damaged(e, j);
            }
            if (line_kind(raw) != LineKind::notes) {
                continue;
            }
            if (!notes_text(raw, text)) {
                return damaged(FormatError::bad_special_line, j);
            }
            if (first) {
                listing += '*';
                listing += keyword;
                listing += '\n';
                first = false;
            }
            listing += ']';
            listing += text;
            listing += '\n';
        }
    }
    out << listing;
    // Flushing first lets a write error show in the stream state that decides the exit status.
    out.flush();
    return out ? 0 : 1;
}

} // namespace kiv
