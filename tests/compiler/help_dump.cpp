// The dump and the command runner of the compiler tests.
#include "tests/compiler/help_dump.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "format/help_file.hpp"
#include "format/help_reader.hpp"

namespace kiv::test {

namespace fs = std::filesystem;

// The result is printable ASCII whatever the bytes, so golden files can be compared and read as
// plain text. A byte with no tag that lies outside 0x20 to 0x7E becomes a hex escape: 0x98 gives
// \x98, 0x7F gives \x7F.
std::string show_bytes(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // A plain char may be signed. 0x98 would then be negative and print as FFFFFF98.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 0x02: out += "<B>"; break;
        case 0x13: out += "<U>"; break;
        case 0x19: out += "<I>"; break;
        case 0x18: out += "<R>"; break;
        case 0x17: out += "<C>"; break;
        case 0x1B: out += "<E>"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// A failure before the first block returns the error line alone. A failure in a block or a line
// keeps the dump so far and puts the error line last, so callers search the whole text for
// "error:".
std::string dump_help_file(const fs::path& path) {
    HelpReader reader;
    if (const FormatError e = reader.open(path); e != FormatError::none)
        return std::string("error: open: ") + describe(e) + "\n";
    std::ostringstream out;
    TitleBlock title;
    if (const FormatError e = reader.read_title_block(title); e != FormatError::none)
        return std::string("error: title: ") + describe(e) + "\n";
    out << "variant " << static_cast<char>(reader.header().variant) << " keywords " << reader.keyword_count()
        << " max_keyword_length " << int(title.max_keyword_length) << "\n";

    // Blocks are numbered in text order (by their directory offset).
    std::vector<KeywordEntry> entries;
    // Keyed by text pointer, so entries that share a block meet in one element and the map keeps
    // the pointers ascending.
    std::map<std::uint32_t, int> block_number;
    for (std::int32_t i = 0; i < reader.keyword_count(); ++i) {
        KeywordEntry entry;
        if (const FormatError e = reader.read_entry(i, entry); e != FormatError::none)
            return std::string("error: entry: ") + describe(e) + "\n";
        entries.push_back(entry);
        // The 0 only holds the place. Numbers can be given once all the pointers are in the map.
        block_number[entry.text_pointer] = 0;
    }
    int n = 0;
    // Pointers 500, 100, 500 end up as 100 numbered 0 and 500 numbered 1.
    for (auto& [pointer, number] : block_number) number = n++;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string keyword;
        if (const FormatError e = reader.read_keyword(entries[i], keyword); e != FormatError::none)
            return std::string("error: keyword: ") + describe(e) + "\n";
        out << "[" << show_bytes(keyword) << "] block " << block_number[entries[i].text_pointer] << " lines "
            << entries[i].line_count() << (entries[i].graphics() ? " graphics" : "") << " start "
            << entries[i].start_line << "\n";
    }
    // emplace ignores a number already present, so a block shared by several keywords is opened
    // and dumped once. The stored addresses hold because entries no longer grows.
    std::map<int, const KeywordEntry*> first_of_block;
    for (const auto& entry : entries) first_of_block.emplace(block_number[entry.text_pointer], &entry);
    for (const auto& [number, entry] : first_of_block) {
        TextBlock block;
        if (const FormatError e = reader.open_block(*entry, block); e != FormatError::none)
            return out.str() + "error: block: " + describe(e) + "\n";
        out << "block " << number << "\n";
        for (std::size_t i = 0; i < block.line_count(); ++i) {
            HelpLine line;
            if (const FormatError e = reader.read_line(block, i, line); e != FormatError::none)
                return out.str() + "error: line: " + describe(e) + "\n";
            switch (line.kind) {
            case LineKind::text: out << "  | " << show_bytes(line.text) << "\n"; break;
            case LineKind::notes: out << "  ] " << show_bytes(line.text) << "\n"; break;
            case LineKind::graphics: {
                const auto graphics = GraphicsLine::decode(line.raw);
                out << "  ?";
                // A graphics line that does not decode leaves a bare "?" in the dump instead of
                // ending it.
                if (graphics) {
                    for (const auto& p : graphics->pictures)
                        out << " " << int(p.video_mode) << ":" << p.name() << "(" << p.x << "," << p.y << ")";
                    out << " \"" << show_bytes(graphics->caption) << "\"";
                }
                out << "\n";
                break;
            }
            }
        }
    }
    return out.str();
}

// mkdtemp writes the final name over the six X, so it needs a writable buffer with its own
// terminating null. Captured output goes into root_, beside work_, which keeps it out of files().
Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kivcomp-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) std::abort();
    root_ = buffer.data();
    work_ = root_ / "work";
    fs::create_directory(work_);
}

Scratch::~Scratch() {
    // The error_code form reports file system errors without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void Scratch::write(const std::string& name, std::string_view bytes) const {
    // Binary mode and the explicit length keep CR, LF, Ctrl-Z and null bytes as given.
    std::ofstream file(work_ / name, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Scratch::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified. The sort is by byte, so "help.KIV" comes before "help.src".
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Nothing is special to the shell inside single quotes except the quote itself, which is closed,
// escaped and reopened: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// A file that does not exist reads as an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

} // namespace

Scratch::Run Scratch::kivcomp(const std::vector<std::string>& arguments, const std::string& prefix,
                              const std::string& environment) const {
    const fs::path out_file = root_ / "stdout.txt";
    const fs::path console_file = root_ / "console.txt";
    // Without the removal, a second run in the same scratch could read the output of the first.
    fs::remove(out_file);
    fs::remove(console_file);
    // prefix and environment go in unquoted, so that "A=1 B=2" reaches env as two settings.
    std::string command = "cd " + quote(work_.string()) + " && " + prefix +
                          " env KIV_CONSOLE=" + quote(console_file.string()) + " " + environment + " " +
                          quote(std::string(KIV_BIN_DIR) + "/kivcomp");
    for (const auto& a : arguments) command += " " + quote(a);
    // Standard error joins standard output, so Run::out holds both.
    command += " > " + quote(out_file.string()) + " 2>&1";
    // The whole command is quoted once more, because system() already passes its string through a
    // shell.
    const std::string shell = "sh -c " + quote(command);
    const int raw = std::system(shell.c_str());
    Run run;
    // -1 stands for a shell that did not exit normally.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(out_file);
    run.console = slurp(console_file);
    return run;
}

} // namespace kiv::test
