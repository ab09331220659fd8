// How fast the resident reader serves the pop-up on a large help file, on
// the simulated PC with the io buffer Kivtop has: request-1 lookups of
// random keywords (CPU and DOS calls each), an entry opened and its viewer
// drawn, and the full-text scan of the Keyword Menu for a text that only
// the last entry holds. With --dump it writes the file's text decoded, one
// line per stored line and each block once, for grep to search.
#include "config/config_block.hpp"
#include "format/collation.hpp"
#include "format/help_reader.hpp"
#include "pc/machine.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"
#include "viewer/front_end.hpp"
#include "viewer/help_file.hpp"
#include "viewer/help_viewer.hpp"
#include "viewer/keyword_menu.hpp"
#include "viewer/lookup.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace kiv;
namespace fs = std::filesystem;

// Times the resident reader on a simulated PC in three parts: quiet keyword lookups, entries
// opened and drawn, and a full-text scan. main picks random keywords with a host-side HelpReader,
// then drives a single Rig through the parts in turn. The DOS counters in the Rig run on from part
// to part, so figures come from differences. State left by one part carries into the next, which
// is why the parts set the ResidentState fields they depend on first. The dump path uses the
// host-side reader alone and builds no Rig.
constexpr std::uint16_t kivtop_io_size = 0x1000; // as Kivtop's block holds it

// Counts the CPU time of the whole process, the simulated machine's work included, but not time
// spent waiting. Only the difference of two calls means anything.
double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
// The steady clock cannot be set back during a run, so differences are never negative; its
// starting point is arbitrary.
double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int dump(const fs::path& help_path, const fs::path& out_path) {
    HelpReader r;
    if (r.open(help_path) != FormatError::none) return 1;
    std::ofstream out(out_path, std::ios::binary);
    std::unordered_set<std::uint32_t> seen;
    for (std::int32_t i = 0; i < r.keyword_count(); ++i) {
        KeywordEntry e;
        if (r.read_entry(i, e) != FormatError::none) return 1;
        // Several keywords may point at one text block. insert reports false for a pointer already
        // seen, so pointers 100, 100, 200 write two blocks, in the order they are first met.
        if (!seen.insert(e.text_pointer).second) continue;
        TextBlock block;
        if (r.open_block(e, block) != FormatError::none) return 1;
        for (std::size_t k = 0; k < block.line_count(); ++k) {
            HelpLine line;
            (void)r.read_line(block, k, line);
            out << line.text << '\n';
        }
    }
    // The stream remembers a failed open or a failed write, so either one ends here as 1.
    return out ? 0 : 1;
}

// Members are built in the order they are declared, and the later ones are handed the earlier
// ones, so the machine must stay first and the front end after all it uses. The four pointers into
// segment 0x7000 lie 0x1000 apart, which leaves 4 KiB from each of the first three to the next.
struct Rig {
    pc::Machine machine;
    ConfigBlock config = as_built_kivtop();
    ResidentState state;
    ScreenServices screen{machine, config, pc::FarPtr{0x7000, 0x3000}};
    ResidentKernel kernel{machine, pc::ProgramStart{0x5000, 0, 0x1000, {}, pc::FarPtr{0x5000, 0xFFFE}}, config};
    HelpFile help{machine, pc::FarPtr{0x6000, 0}, kivtop_io_size};
    FrontEnd fe{machine,
                screen,
                kernel,
                config,
                state,
                help,
                pc::FarPtr{0x7000, 0},
                pc::FarPtr{0x7000, 0x1000},
                pc::FarPtr{0x7000, 0x2000}};
    // Never reset; a caller notes the value before its work and subtracts.
    std::uint64_t dos_calls = 0;
    std::uint64_t dos_bytes_read = 0;

    // The counter is hooked in last, so DOS calls made while the members are built or in
    // capture_context are not counted. The handler holds this, so a Rig must stay where it was
    // built.
    explicit Rig(pc::MachineConfig mc) : machine(mc) {
        screen.capture_context();
        // Every INT 21h counted on its way to DOS.
        const pc::FarPtr dos = machine.vector(0x21);
        // The vector needs an address to point at. This one is linear 0x5F000, below the help
        // buffer at 0x60000.
        const pc::FarPtr counter{0x5F00, 0x0000};
        machine.set_handler(counter, [this, dos](pc::Machine& m, pc::Regs& r) {
            ++dos_calls;
            // Must be noted before DOS runs: a read returns its byte count in AX, which overwrites
            // the function number in AH.
            const bool read = r.ah() == 0x3F;
            m.call_interrupt_handler(dos, r);
            // With carry set AX is an error code and not a count, so a failed read adds no bytes.
            if (read && !r.cf) dos_bytes_read += r.ax;
        });
        machine.set_vector(0x21, counter);
    }
    // INT 16h function 05h puts CX in the keyboard buffer, scan code in the high byte and
    // character in the low: 0x011B is ESC.
    void stuff_key(std::uint16_t word) {
        pc::Regs r;
        r.ax = 0x0500;
        r.cx = word;
        machine.interrupt(0x16, r);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HELPFILE TEXT [lookups]\n       %s --dump HELPFILE OUT\n", argv[0], argv[0]);
        return 2;
    }
    // Made absolute because the parent directory becomes the simulated PC's current directory; a
    // bare file name would have an empty parent.
    const fs::path help_path = fs::absolute(argv[1]);
    const std::string text = argv[2];
    const int lookups = argc > 3 ? std::atoi(argv[3]) : 2000;
    // The copy into search_text further down has no length test of its own and relies on this one.
    if (text.empty() || text.size() > 41) return 2;

    // The keywords to look up, from the host-side reader.
    HelpReader host;
    if (host.open(help_path) != FormatError::none) {
        std::fprintf(stderr, "cannot read %s\n", help_path.c_str());
        return 1;
    }
    const std::int32_t n = host.keyword_count();
    // A fixed seed gives the same keywords for the same file and lookup count, so two runs can be
    // compared.
    std::mt19937 random(1991);
    std::vector<std::pair<std::int32_t, std::string>> keys;
    for (int i = 0; i < lookups; ++i) {
        // The unsigned remainder stays within 0 to n - 1. The same keyword may be drawn more than
        // once.
        const auto at = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(n));
        std::string k;
        if (host.read_keyword(at, k) != FormatError::none) return 1;
        // Both are kept because the lookups go by text and the viewer part goes by index.
        keys.emplace_back(at, k);
    }

    pc::MachineConfig mc;
    mc.cwd = help_path.parent_path();
    Rig rig(mc);
    // Only the file name goes into the configuration; the directory was given as the current one
    // above.
    rig.config.help_file = make_config_name(help_path.filename().string());
    std::printf("help file: %s, %d keywords, %.1f MB; io buffer %u bytes\n", help_path.filename().c_str(), n,
                double(fs::file_size(help_path)) / 1e6, unsigned{kivtop_io_size});

    // Request 1: open, look up quietly, close.
    {
        double worst = 0;
        std::uint64_t calls = 0, most = 0;
        int wrong = 0;
        const double start = cpu_seconds();
        for (const auto& [index, keyword] : keys) {
            const double t0 = cpu_seconds();
            const std::uint64_t c0 = rig.dos_calls;
            rig.state.quiet = true;
            // Cleared first so that no tail of the last keyword stays behind: "puts" copied over
            // "printf" would read "putstf".
            rig.state.keyword_input.fill('\0');
            std::memcpy(rig.state.keyword_input.data(), keyword.data(), std::min<std::size_t>(keyword.size(), 79));
            const bool found = help_open(rig.fe) && lookup_keyword(rig.fe);
            // Closing inside the loop makes each lookup pay for its own open, as a separate
            // request would.
            rig.help.close();
            rig.state.quiet = false;
            // A keyword that another begins with finds the first of them.
            if (!found || compare_keywords(rig.help.keyword(), keyword) != 0) ++wrong;
            // The time covers the close and the check of the keyword as well as the lookup itself.
            worst = std::max(worst, cpu_seconds() - t0);
            calls += rig.dos_calls - c0;
            most = std::max(most, rig.dos_calls - c0);
        }
        const double each = (cpu_seconds() - start) / double(keys.size());
        std::printf(
            "lookup (request 1: open, binary search, close): %.1f us CPU each (worst %.1f us), "
            "%.1f DOS calls each (most %llu); %d of %zu not found as themselves (goal: under 500 us)\n",
            each * 1e6, worst * 1e6, double(calls) / double(keys.size()), static_cast<unsigned long long>(most), wrong,
            keys.size());
    }

    // An entry opened and drawn: the viewer on a 25-row screen, then ESC.
    {
        // At most 500 of the keywords drawn above are reused, so the default 2000 lookups give 500
        // entries here.
        const int entries = std::min<int>(500, static_cast<int>(keys.size()));
        const double start = cpu_seconds();
        const std::uint64_t c0 = rig.dos_calls;
        int failed = 0;
        for (int i = 0; i < entries; ++i) {
            rig.state.keyword_index = keys[static_cast<std::size_t>(i)].first;
            rig.state.saved_row = rig.state.reference_row = 24;
            // The index is loaded directly, with no search by text. An entry that fails here
            // queues no key, so no stray ESC waits for the next one, but it still counts in the
            // average.
            if (!help_open(rig.fe) || !rig.help.help_load_keyword(rig.state.keyword_index)) {
                ++failed;
                continue;
            }
            enter_entry(rig.fe);
            rig.config.graphics_view = 0; // the text, not a picture
            // Queued before the viewer starts, so that the key is already waiting when the viewer
            // comes to read one.
            rig.stuff_key(0x011B);
            if (view_entry(rig.fe, false) != screen_code::leave) ++failed;
        }
        const double each = (cpu_seconds() - start) / entries;
        std::printf(
            "entry opened and viewer drawn (24 rows, then ESC): %.1f us CPU each, %.1f DOS calls each; "
            "%d failed (goal: under 1000 us)\n",
            each * 1e6, double(rig.dos_calls - c0) / entries, failed);
    }

    // The full-text scan from the first keyword, best of three.
    double best_wall = 0, best_cpu = 0;
    std::uint64_t calls = 0, bytes = 0;
    // Stays true only if all three runs stop at the last entry.
    bool last = true;
    for (int run = 0; run < 3; ++run) {
        // The menu position and the search fields are set afresh so that each run begins at the
        // first keyword and repeats the same work, not from where the last run stopped.
        rig.state.menu_top = rig.state.menu_cursor = 0;
        rig.state.search_text.fill('\0');
        std::memcpy(rig.state.search_text.data(), text.data(), text.size());
        rig.state.search_length = static_cast<std::uint16_t>(text.size());
        rig.state.search_again = false;
        rig.state.last_scanned_text = 0;
        const std::uint64_t c0 = rig.dos_calls;
        const std::uint64_t b0 = rig.dos_bytes_read;
        const double w0 = wall_seconds();
        const double t0 = cpu_seconds();
        const std::uint16_t code = keyword_menu(rig.fe, true);
        const double cpu = cpu_seconds() - t0;
        const double wall = wall_seconds() - w0;
        rig.help.close();
        // Keywords count from 0, so n - 1 is the last. A match in an earlier entry ends the scan
        // early and makes the timing meaningless for the whole file.
        last = last && code == screen_code::viewer_marked && rig.state.keyword_index == n - 1;
        // The first run is always taken, since the best times start at 0. The CPU time kept is
        // that of the run with the least wall time: walls of 0.5, 0.4 and 0.45 s keep the second
        // run's CPU time, even if another used less.
        if (run == 0 || wall < best_wall) {
            best_wall = wall;
            best_cpu = cpu;
        }
        // Overwritten on each run, so the report shows the calls and bytes of the third run,
        // whichever was fastest.
        calls = rig.dos_calls - c0;
        bytes = rig.dos_bytes_read - b0;
    }
    std::printf(
        "full-text scan of %d entries for \"%s\": %.3f s wall, %.3f s CPU (best of 3), %llu DOS calls reading "
        "%.1f MB (%.3f times the file; goal: each byte once); %s\n",
        n, text.c_str(), best_wall, best_cpu, static_cast<unsigned long long>(calls), double(bytes) / 1e6,
        double(bytes) / double(fs::file_size(help_path)),
        last ? "found in the last entry" : "NOT found in the last entry");
    // The goals are only printed; a slow run still returns 0, and a scan that misses the last
    // entry returns 1.
    return last ? 0 : 1;
}
