// The fuzz target of the help file checks: any bytes, read by the host
// reader as the utilities read them, and as the current help file in DOS's
// directory by the resident reader, opened through INT 21h and read as the
// screens read it (every entry, keyword, directory and line, the marker
// searches, a quiet lookup and a text search). The reader's limits are
// checked after each read, and the two readers must agree.
#include "config/config_block.hpp"
#include "format/help_reader.hpp"
#include "pc/machine.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"
#include "viewer/front_end.hpp"
#include "viewer/help_file.hpp"
#include "viewer/lookup.hpp"

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace kiv;

struct Rig {
    std::filesystem::path dir;
    std::unique_ptr<pc::Machine> machine;
    ConfigBlock config = as_built_kivtop();
    ResidentState state;
    std::unique_ptr<ScreenServices> screen;
    std::unique_ptr<ResidentKernel> kernel;
    std::unique_ptr<HelpFile> help;
    std::unique_ptr<FrontEnd> fe;

    Rig() {
        char name[] = "/tmp/kiv-fuzz-reader-XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        dir = name;
        pc::MachineConfig mc;
        mc.cwd = dir;
        machine = std::make_unique<pc::Machine>(mc);
        screen = std::make_unique<ScreenServices>(*machine, config, pc::FarPtr{0x7000, 0x3000});
        screen->capture_context();
        kernel = std::make_unique<ResidentKernel>(
            *machine, pc::ProgramStart{0x5000, 0, 0x1000, {}, pc::FarPtr{0x5000, 0xFFFE}}, config);
        help = std::make_unique<HelpFile>(*machine, pc::FarPtr{0x6000, 0}, 0x1000);
        fe =
            std::make_unique<FrontEnd>(FrontEnd{*machine, *screen, *kernel, config, state, *help, pc::FarPtr{0x7000, 0},
                                                pc::FarPtr{0x7000, 0x1000}, pc::FarPtr{0x7000, 0x2000}});
    }
    ~Rig() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

// The host reader over the same bytes, walked as the utilities and the
// merge walk it (title, every keyword record in a row, entry, keyword,
// directory and line), and the bytes decoded as one text line.
void walk_on_the_host(HelpReader& reader, std::span<const std::uint8_t> bytes) {
    NibbleTables tables;
    for (std::size_t i = 0; i < nibble_table_size; ++i) {
        tables.table_a[i] = static_cast<std::uint8_t>(' ' + i);
        tables.table_b[i] = static_cast<std::uint8_t>('a' + i);
    }
    std::string text;
    (void)decode_line(bytes.first(std::min<std::size_t>(bytes.size(), max_stored_line)), tables, text);
    check(text.size() <= max_decoded_chars);
    if (!reader.is_open()) return;
    TitleBlock title;
    (void)reader.read_title_block(title);
    const std::int32_t n = std::min(reader.keyword_count(), 2000);
    std::uint64_t offset = index_base + keyword_entry_size * static_cast<std::uint64_t>(reader.keyword_count());
    for (std::int32_t i = 0; i < n; ++i) {
        std::string keyword;
        if (reader.read_keyword_at(offset, keyword, &offset) != FormatError::none) break;
        check(keyword.size() <= max_keyword_length);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        KeywordEntry entry;
        check(reader.read_entry(i, entry) == FormatError::none); // inside the checked index
        TextBlock block;
        if (reader.open_block(entry, block) != FormatError::none) continue;
        for (std::size_t j = 0; j < block.line_count(); ++j) {
            HelpLine line;
            (void)reader.read_line(block, j, line);
            check(line.raw.size() <= max_stored_line);
        }
    }
}

} // namespace

// Both readers share one set of checks, so they must agree on every file:
// the resident reader opens what the host reader opens (when it has a
// keyword and a title), and loads the same entries, keywords and line
// directories.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    HelpReader host;
    std::uint64_t title_at = 0;
    const bool host_opens = host.open_bytes(std::vector<std::uint8_t>(data, data + size)) == FormatError::none &&
                            host.keyword_count() >= 1 && host.find_title_offset(title_at) == FormatError::none;
    walk_on_the_host(host, std::span<const std::uint8_t>(data, size));

    std::ofstream(rig.dir / "F.KIV", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    HelpFile& help = *rig.help;
    const bool opens = help.open("f.kiv") == HelpOpenResult::ok;
    check(opens == host_opens);
    if (!opens) {
        check(!help.is_open());
        return 0;
    }
    check(help.keyword_count() == host.keyword_count());
    check(help.menu_width() >= 41 && help.menu_width() <= 76);
    const std::int32_t n = std::min(help.keyword_count(), 500);
    for (std::int32_t i = 0; i < n; ++i) {
        std::string keyword;
        const bool host_loads = host.read_keyword(i, keyword) == FormatError::none;
        const bool loads = help.help_load_keyword(i);
        check(loads == host_loads);
        if (!loads) continue;
        check(help.keyword() == keyword);
        TextBlock block;
        const bool host_directory = host.open_block(help.entry(), block, max_block_lines) == FormatError::none;
        const bool directory = help.help_read_directory();
        check(directory == host_directory);
        if (!directory) continue;
        check(help.line_count() == block.line_count());
        std::uint32_t position = 0;
        if (help.help_line_position(0, position)) {
            for (std::int32_t k = 0; k < help.line_count(); ++k) {
                if (!help.help_read_line(help.line_length(k))) break;
                check(help.raw_line().size() <= max_stored_line);
                check(help.line_text().size() <= max_decoded_chars);
            }
        }
        check(help.help_find_marker_forward(-1, '*') < help.line_count());
        check(help.help_find_marker_backward(help.line_count(), '!') < help.line_count());
        ResidentState& st = rig.state;
        std::strcpy(st.search_text.data(), "e");
        st.search_length = 1;
        st.search_again = false;
        for (int again = 0; again < 3 && text_search(*rig.fe); ++again) {
            check(st.match.line >= 0 && st.match.line < help.line_count());
            st.marked = st.match;
        }
    }
    // Quiet lookups walk the binary search over whatever the index holds.
    rig.state.quiet = true;
    for (const char* key : {"a", "print", "zzz", "%%%"}) {
        rig.state.keyword_input.fill('\0');
        std::strcpy(rig.state.keyword_input.data(), key);
        if (lookup_keyword(*rig.fe))
            check(rig.state.keyword_index >= 0 && rig.state.keyword_index < help.keyword_count());
    }
    help.close();
    return 0;
}
