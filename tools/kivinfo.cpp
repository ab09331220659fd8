// The run: manuals, the stamp that says nothing changed, the cache,
// reading what the cache lacks on several threads with progress, the
// keywords of the whole set, each node converted, the source with its
// continuation entries, and the help compiler through HelpBuild.
#include "tools/kivinfo.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "compiler/output.hpp"
#include "tools/help_build.hpp"
#include "tools/info_cache.hpp"
#include "tools/info_convert.hpp"
#include "tools/info_files.hpp"
#include "tools/info_keywords.hpp"
#include "tools/info_options.hpp"
#include "tools/info_reader.hpp"
#include "tools/man_cleanup.hpp"
#include "tools/man_progress.hpp"
#include "tools/man_source.hpp"
#include "tools/man_stamp.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

// Limits the reasons printed in the summary: with 25 skipped manuals, 20 are listed and one line
// says that 5 more were skipped.
constexpr std::size_t skipped_listed = 20;

// The conversion's own version: a cache or stamp of an older kivinfo is not used.
constexpr const char* setting = "conversion 1";

struct Skipped {
    std::string manual;
    std::string why;
};

unsigned worker_count(std::size_t items) {
    // hardware_concurrency may return 0 when the number is unknown. The result is at least 1 and
    // not more than the items: 8 cores and 3 items give 3.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(cores, items)));
}

// Runs work(i) for every i below `count` on several threads; the calling
// thread shows progress unless `progress` is null.
template <typename Work>
void for_each_parallel(std::size_t count, Work work, ManProgress* progress) {
    if (count == 0) return;
    // `next` hands out the indices and `done` counts finished items. They differ while work is
    // under way, so progress must be taken from `done`.
    std::atomic<std::size_t> next{0}, done{0};
    auto worker = [&] {
        // The atomic increment gives each index to exactly one worker. `work` therefore needs no
        // lock as long as item k touches only data of its own.
        for (std::size_t k = next++; k < count; k = next++) {
            work(k);
            ++done;
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = worker_count(count);
    // Starts one thread fewer than wanted. Without progress the calling thread is the last worker;
    // with it, one more thread is started and the calling thread only polls every 20 ms.
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(worker);
    if (progress == nullptr) {
        worker();
    } else {
        threads.emplace_back(worker);
        while (done.load() < count) {
            progress->update(done.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The threads use `next`, `done` and `work` by reference, so they must have ended before this
    // function returns.
    for (std::thread& t : threads) t.join();
    if (progress != nullptr) progress->finish(done.load());
}

// Everything the help file is made from; see man_stamp.hpp.
std::string run_digest(const InfoOptions& options, const fs::path& target, const std::vector<InfoManual>& manuals) {
    RunDigest d;
    d.add(setting);
    std::error_code ec;
    // The absolute path makes the same output name in another directory a different run.
    d.add(fs::absolute(target, ec).lexically_normal().string());
    d.add(static_cast<std::uint64_t>(options.manuals.size()));
    for (const std::string& m : options.manuals) d.add(m);
    // A rebuilt kivinfo or compiler may write another file.
    InfoFileStamp self;
    // On Linux this link leads to the running program. If it cannot be read, the digest is made
    // without it.
    if (stamp_file("/proc/self/exe", self)) {
        d.add(self.size);
        d.add(static_cast<std::uint64_t>(self.mtime_ns));
    }
    for (const InfoManual& m : manuals) {
        d.add(m.name);
        std::vector<fs::path> files{m.path};
        for (fs::path& part : manual_parts(m)) files.push_back(std::move(part));
        for (const fs::path& f : files) {
            InfoFileStamp s;
            // The path goes in even when the file cannot be stamped; size and time join it once
            // the file is there, so its appearance changes the input of the digest.
            d.add(f.string());
            if (!stamp_file(f, s)) continue;
            d.add(s.size);
            d.add(static_cast<std::uint64_t>(s.mtime_ns));
        }
    }
    return d.hex();
}

} // namespace

// Returns 2 for a wrong command line, 1 when no help file could be made or output failed, and 0
// otherwise. Skipped manuals alone do not make the run fail.
int kivinfo(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<InfoOptions> parsed = parse_info_options(args, error);
    if (!parsed) {
        err << "kivinfo: " << error << "\n" << kivinfo_usage;
        return 2;
    }
    const InfoOptions& options = *parsed;
    install_man_cleanup();
    // Declared before `console`, whose sinks point to it, so that it is destroyed after it.
    std::string discarded;
    Output console(options.quiet ? Output::Sink{.capture = &discarded} : Output::default_console(),
                   Output::Sink{.capture = &discarded});

    // The manuals.
    std::vector<InfoManual> manuals;
    std::vector<Skipped> skipped;
    const std::vector<fs::path> path = info_path();
    if (options.manuals.empty()) {
        manuals = find_manuals(path);
    } else {
        // Two arguments can lead to the same manual, for instance its name and its file; only the
        // first is kept. An unknown name is noted as skipped and the run goes on.
        std::set<std::string> seen;
        for (const std::string& name : options.manuals) {
            std::optional<InfoManual> found = find_named_manual(path, name);
            if (!found) skipped.push_back({name, "no such manual"});
            else if (seen.insert(found->name).second) manuals.push_back(std::move(*found));
        }
    }
    // From here on the index in `manuals` also identifies the slot in `parsed_manuals`, so the
    // order must not change again.
    std::sort(manuals.begin(), manuals.end(), [](const InfoManual& a, const InfoManual& b) { return a.name < b.name; });

    HelpBuild build("kivinfo", "info");
    const std::optional<fs::path> to_write = build.target_for(options.output, err);
    if (!to_write) return 1;
    const fs::path& target = *to_write;

    // Nothing changed since the last run wrote the file: nothing to do.
    const fs::path cache_file = InfoCache::default_path();
    const std::string digest = run_digest(options, target, manuals);
    // Without a cache path there is no stamp either, and each run does the full work.
    const fs::path stamp = cache_file.empty() ? fs::path() : stamp_path(cache_file, target);
    if (!stamp.empty()) {
        if (const std::optional<std::string> saved = stamp_report(stamp, digest, target)) {
            out << *saved << "kivinfo: " << target.string() << " is up to date\n";
            return out ? 0 : 1;
        }
    }

    // The cache, then whatever it lacks.
    InfoCache cache(setting);
    if (!cache_file.empty()) cache.load(cache_file);
    std::vector<const ParsedManual*> parsed_manuals(manuals.size(), nullptr);
    // Indices of the manuals the cache lacks. If 1 and 3 of five are missing, this is {1, 3}, and
    // fresh[1] later fills slot 3.
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < manuals.size(); ++i) {
        parsed_manuals[i] = cache.find(manuals[i].path.string());
        if (parsed_manuals[i] == nullptr) todo.push_back(i);
    }
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates under them.
    std::vector<ParsedManual> fresh(todo.size());
    {
        ManProgress progress(console, todo.size(), "Reading", "manuals");
        for_each_parallel(
            todo.size(), [&](std::size_t k) { fresh[k] = read_manual(manuals[todo[k]]); },
            options.quiet ? nullptr : &progress);
    }
    // The cache is filled only after the threads have been joined, so it needs no lock. The
    // pointers from `find` and `put` are used until the source is written, so entries must stay
    // where they are.
    for (std::size_t k = 0; k < todo.size(); ++k)
        parsed_manuals[todo[k]] = cache.put(manuals[todo[k]].path.string(), std::move(fresh[k]));

    std::vector<const ParsedManual*> taken;
    std::size_t node_count = 0;
    // Manuals with an error leave the run here. Later indices `m` count in `taken`, not in
    // `manuals`.
    for (const ParsedManual* m : parsed_manuals) {
        if (!m->error.empty()) {
            skipped.push_back({m->name, m->error});
            continue;
        }
        taken.push_back(m);
        node_count += m->nodes.size();
    }

    // Keywords of the whole set, then each node on its own.
    const InfoKeywords keywords(taken);
    // Node by node, so that one large manual does not keep the others waiting.
    std::vector<std::vector<ConvertedNode>> converted(taken.size());
    std::vector<ReferenceResolver> resolvers;
    std::vector<std::pair<std::size_t, std::size_t>> all_nodes;
    for (std::size_t m = 0; m < taken.size(); ++m) {
        // All result slots and resolvers exist before the threads start; they then only read
        // shared data and write converted[m][n].
        converted[m].resize(taken[m]->nodes.size());
        resolvers.push_back(keywords.resolver(m));
        for (std::size_t n = 0; n < taken[m]->nodes.size(); ++n) all_nodes.emplace_back(m, n);
    }
    for_each_parallel(
        all_nodes.size(),
        [&](std::size_t k) {
            const auto [m, n] = all_nodes[k];
            converted[m][n] = convert_node(taken[m]->nodes[n].body, resolvers[m], keywords.embedded(m, n));
        },
        nullptr);

    if (!build.open(options.output, err)) return 1;
    std::string source;
    std::size_t keyword_width = std::max(default_keyword_limit, keywords.widest());
    std::size_t continued = 0, keyword_count = keywords.embedded_count();
    for (std::size_t m = 0; m < taken.size(); ++m) {
        for (std::size_t n = 0; n < taken[m]->nodes.size(); ++n) {
            const ConvertedNode& c = converted[m][n];
            SourcePage page;
            page.keywords = keywords.node_keywords(m, n);
            keyword_count += page.keywords.size();
            // front() needs at least one keyword for each node; "manual:node" is that one.
            page.continuation_name = page.keywords.front().substr(0, longest_keyword - 7);
            page.text = c.text;
            page.line_count = c.line_count;
            if (c.line_count > entry_line_limit) {
                ++continued;
                // Rounds up, with limit - 2 lines for each part. If the limit were 100, 250 lines
                // would give (250 + 97) / 98 = 3 parts and so 2 further keywords. The last part
                // has the largest number and thus stands for the width of all.
                const std::size_t parts = (c.line_count + entry_line_limit - 3) / (entry_line_limit - 2);
                keyword_count += parts - 1;
                keyword_width = std::max(keyword_width, continuation_keyword(page.continuation_name, parts).size());
            }
            append_page_source(source, page);
            // Writing out at 1 MiB keeps the whole source from gathering in memory; the remainder
            // follows after the loops.
            if (source.size() >= (1u << 20)) {
                build.source().write(source.data(), static_cast<std::streamsize>(source.size()));
                source.clear();
            }
        }
    }
    build.source().write(source.data(), static_cast<std::streamsize>(source.size()));
    // Swapping with an empty string releases the buffer before the compiler runs; clear() would
    // normally keep its capacity.
    std::string().swap(source);
    std::sort(skipped.begin(), skipped.end(), [](const Skipped& a, const Skipped& b) { return a.manual < b.manual; });

    std::ostringstream summary;
    summary << "kivinfo: " << taken.size() << (taken.size() == 1 ? " manual" : " manuals") << " taken (" << node_count
            << (node_count == 1 ? " node" : " nodes") << "), " << skipped.size() << " skipped\n";
    summary << "kivinfo: " << keyword_count << " keywords, " << keywords.index_terms() << " of them index terms ("
            << keywords.index_entries_read() << " index entries read)";
    if (continued > 0)
        summary << "; " << continued << (continued == 1 ? " node" : " nodes") << " continued in further entries";
    summary << "\n";
    for (std::size_t k = 0; k < skipped.size() && k < skipped_listed; ++k)
        summary << "  skipped " << skipped[k].manual << ": " << skipped[k].why << "\n";
    if (skipped.size() > skipped_listed)
        summary << "  ... and " << skipped.size() - skipped_listed << " more skipped\n";
    if (keywords.too_long() > 0)
        summary << "kivinfo: " << keywords.too_long() << " keywords longer than " << longest_keyword
                << " characters are cut\n";
    // The summary is split after its first line so that the counts of read and cached manuals can
    // go between. They are kept out of `summary` because a repeated run reports other numbers.
    std::istringstream lines(summary.str());
    std::string first_line;
    std::getline(lines, first_line);
    out << first_line << "\n"
        << "kivinfo: " << todo.size() << " read, " << manuals.size() - todo.size() << " from the cache\n"
        << summary.str().substr(first_line.size() + 1);
    out.flush();

    const auto save_cache = [&] {
        if (cache_file.empty()) return;
        std::vector<std::string> kept;
        for (const InfoManual& m : manuals) kept.push_back(m.path.string());
        cache.retain(kept);
        fs::path temp = cache_file;
        // The process id keeps two runs at the same time from writing to the same temporary file.
        // A failed save only gives a message, since the help file does not depend on it.
        temp += ".new-" + std::to_string(::getpid());
        add_partial_file(temp);
        if (!cache.save(cache_file, temp)) err << "kivinfo: could not write the cache " << cache_file.string() << "\n";
        clear_partial_files();
    };
    // Saved before compiling, so manuals read now need not be read again if the compiler fails.
    if (!todo.empty()) save_cache();
    if (taken.empty()) {
        err << "kivinfo: no manuals, no help file written\n";
        return 1;
    }
    if (build.compile(keyword_width, options.quiet, out, err, options.quiet && !options.verbose) != 0) return 1;
    out << "kivinfo: wrote " << target.string() << "\n";
    // Reached only after a successful compile, so a failed run is not taken for up to date next
    // time.
    if (!stamp.empty()) {
        const std::string report = summary.str();
        // The report a later unchanged run prints: the same lines, but with 0 read and all manuals
        // from the cache, as nothing is read then.
        std::string again = report.substr(0, report.find('\n') + 1) + "kivinfo: 0 read, " +
                            std::to_string(manuals.size()) + " from the cache\n" + report.substr(report.find('\n') + 1);
        save_stamp(stamp, digest, target, again);
    }
    return out ? 0 : 1;
}

} // namespace kiv
