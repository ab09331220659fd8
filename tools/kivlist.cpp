// KIVLIST. Output is "%8ld\n" with the count, then "%-41s\n" per keyword;
// failures print the program's fixed messages. A damaged file is reported
// by name and nothing of its listing is printed.
#include "tools/kivlist.hpp"

#include <cstdio>
#include <ostream>
#include <vector>

#include "format/help_reader.hpp"
#include "tools/help_name.hpp"

namespace kiv {

// Turns the single argument into a help file path, opens it through HelpReader and builds the
// whole listing in a string before out gets a byte. The keyword records are read by offset: each
// read_keyword_at call takes the current offset and writes back the one for the next, so the loop
// has to run in order from the first record. Failures of the name, the file or a record go to err
// with status 1; a failed write to out shows only in the status.
int kivlist(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "Wrong number of args\n";
        return 1;
    }
    const auto name = complete_help_name(args[0]);
    if (!name) {
        err << "ERROR: name too long: " << args[0] << "\n";
        return 1;
    }
    const auto path = find_help_file(*name);
    HelpReader reader;
    const FormatError opened = path ? reader.open(*path, any_variant) : FormatError::open_failed;
    switch (opened) {
    case FormatError::none: break;
    case FormatError::open_failed: err << "ERROR: Could not open " << *name << "\n"; return 1;
    case FormatError::bad_magic: err << "ERROR: " << *name << " not a valid KIV file\n"; return 1;
    default: err << "ERROR: " << *name << " is damaged: " << describe(opened) << "\n"; return 1;
    }

    std::string listing;
    char line[32];
    std::snprintf(line, sizeof line, "%8ld\n", static_cast<long>(reader.keyword_count()));
    listing += line;
    // The first string record lies behind the index, one keyword_entry_size per keyword past
    // index_base. Widening the count first makes the product 64 bits wide.
    std::uint64_t offset = index_base + keyword_entry_size * static_cast<std::uint64_t>(reader.keyword_count());
    std::string keyword;
    for (std::int32_t i = 0; i < reader.keyword_count(); ++i) {
        const FormatError e = reader.read_keyword_at(offset, keyword, &offset);
        if (e != FormatError::none) {
            err << "ERROR: " << *name << " is damaged: " << describe(e) << " (keyword " << i + 1 << ")\n";
            return 1;
        }
        listing += keyword;
        // The test also guards the unsigned subtraction, which would wrap for a longer keyword;
        // such a keyword is printed uncut.
        if (keyword.size() < default_keyword_length) {
            listing.append(default_keyword_length - keyword.size(), ' ');
        }
        listing += '\n';
    }
    out << listing;
    out.flush();
    return out ? 0 : 1;
}

} // namespace kiv
