// The run: manuals, the cache (and the stamp that says nothing changed),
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
#include <system_error>
#include <thread>

#include "compiler/output.hpp"
#include "tools/help_build.hpp"
#include "tools/help_name.hpp"
#include "tools/info_cache.hpp"
#include "tools/info_convert.hpp"
#include "tools/info_files.hpp"
#include "tools/info_keywords.hpp"
#include "tools/info_options.hpp"
#include "tools/info_reader.hpp"
#include "tools/man_cleanup.hpp"
#include "tools/man_progress.hpp"
#include "tools/man_source.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t skipped_listed = 20;

// The conversion's own version: a cache or stamp of an older kivinfo is not used.
constexpr const char* setting = "conversion 1";

struct Skipped {
    std::string manual;
    std::string why;
};

unsigned worker_count(std::size_t items) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(cores, items)));
}

// Runs work(i) for every i below `count` on several threads; the calling
// thread shows progress unless `progress` is null.
template <typename Work>
void for_each_parallel(std::size_t count, Work work, ManProgress* progress) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0}, done{0};
    auto worker = [&] {
        for (std::size_t k = next++; k < count; k = next++) {
            work(k);
            ++done;
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = worker_count(count);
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
    for (std::thread& t : threads) t.join();
    if (progress != nullptr) progress->finish(done.load());
}

// What went into a build and what came out: a run that would make the
// same stamp has nothing to do.
std::string build_stamp(const fs::path& target, const std::vector<const ParsedManual*>& manuals,
                        const std::vector<Skipped>& skipped) {
    std::string stamp = std::string(setting) + "\n";
    std::error_code ec;
    stamp += fs::absolute(target, ec).string() + "\n";
    for (const ParsedManual* m : manuals) {
        stamp += m->name + "\n";
        for (const InfoFileStamp& f : m->files)
            stamp += f.path + " " + std::to_string(f.size) + " " + std::to_string(f.mtime_ns) + "\n";
    }
    for (const Skipped& s : skipped) stamp += "skipped " + s.manual + "\n";
    InfoFileStamp out;
    if (!stamp_file(target, out)) return {};
    return stamp + "out " + std::to_string(out.size) + " " + std::to_string(out.mtime_ns) + "\n";
}

} // namespace

int kivinfo(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<InfoOptions> parsed = parse_info_options(args, error);
    if (!parsed) {
        err << "kivinfo: " << error << "\n" << kivinfo_usage;
        return 2;
    }
    const InfoOptions& options = *parsed;
    install_man_cleanup();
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
        std::set<std::string> seen;
        for (const std::string& name : options.manuals) {
            std::optional<InfoManual> found = find_named_manual(path, name);
            if (!found) skipped.push_back({name, "no such manual"});
            else if (seen.insert(found->name).second) manuals.push_back(std::move(*found));
        }
    }
    std::sort(manuals.begin(), manuals.end(), [](const InfoManual& a, const InfoManual& b) { return a.name < b.name; });

    const std::optional<std::string> completed = complete_help_name(options.output);
    if (!completed) {
        err << "kivinfo: name too long: " << options.output << "\n";
        return 1;
    }
    const std::optional<fs::path> existing = find_help_file(*completed);
    const fs::path target = existing ? *existing : fs::path(*completed);

    // The cache, then whatever it lacks.
    InfoCache cache(setting);
    const fs::path cache_file = InfoCache::default_path();
    if (!cache_file.empty()) cache.load(cache_file);
    std::vector<const ParsedManual*> parsed_manuals(manuals.size(), nullptr);
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < manuals.size(); ++i) {
        parsed_manuals[i] = cache.find(manuals[i].path.string());
        if (parsed_manuals[i] == nullptr) todo.push_back(i);
    }
    if (todo.empty() && !manuals.empty() && !cache.build_stamp().empty() &&
        cache.build_stamp() == build_stamp(target, parsed_manuals, skipped)) {
        out << "kivinfo: " << manuals.size() << (manuals.size() == 1 ? " manual" : " manuals") << " unchanged, "
            << target.string() << " is up to date\n";
        return 0;
    }
    std::vector<ParsedManual> fresh(todo.size());
    {
        ManProgress progress(console, todo.size(), "Reading", "manuals");
        for_each_parallel(
            todo.size(), [&](std::size_t k) { fresh[k] = read_manual(manuals[todo[k]]); },
            options.quiet ? nullptr : &progress);
    }
    for (std::size_t k = 0; k < todo.size(); ++k)
        parsed_manuals[todo[k]] = cache.put(manuals[todo[k]].path.string(), std::move(fresh[k]));

    std::vector<const ParsedManual*> taken;
    std::size_t node_count = 0;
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
    std::vector<std::vector<ConvertedNode>> converted(taken.size());
    for_each_parallel(
        taken.size(),
        [&](std::size_t m) {
            const ReferenceResolver resolve = keywords.resolver(m);
            converted[m].reserve(taken[m]->nodes.size());
            for (std::size_t n = 0; n < taken[m]->nodes.size(); ++n)
                converted[m].push_back(convert_node(taken[m]->nodes[n].body, resolve, keywords.embedded(m, n)));
        },
        nullptr);

    HelpBuild build("kivinfo", "info");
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
            page.continuation_name = page.keywords.front().substr(0, longest_keyword - 7);
            page.text = c.text;
            page.line_count = c.line_count;
            if (c.line_count > entry_line_limit) {
                ++continued;
                const std::size_t parts = (c.line_count + entry_line_limit - 3) / (entry_line_limit - 2);
                keyword_count += parts - 1;
                keyword_width = std::max(keyword_width, continuation_keyword(page.continuation_name, parts).size());
            }
            append_page_source(source, page);
            if (source.size() >= (1u << 20)) {
                build.source().write(source.data(), static_cast<std::streamsize>(source.size()));
                source.clear();
            }
        }
    }
    build.source().write(source.data(), static_cast<std::streamsize>(source.size()));
    std::string().swap(source);
    std::sort(skipped.begin(), skipped.end(), [](const Skipped& a, const Skipped& b) { return a.manual < b.manual; });

    out << "kivinfo: " << taken.size() << (taken.size() == 1 ? " manual" : " manuals") << " taken (" << node_count
        << (node_count == 1 ? " node" : " nodes") << "), " << skipped.size() << " skipped\n";
    out << "kivinfo: " << todo.size() << " read, " << manuals.size() - todo.size() << " from the cache\n";
    out << "kivinfo: " << keyword_count << " keywords, " << keywords.index_terms() << " of them index terms ("
        << keywords.index_entries_read() << " index entries read)";
    if (continued > 0)
        out << "; " << continued << (continued == 1 ? " node" : " nodes") << " continued in further entries";
    out << "\n";
    for (std::size_t k = 0; k < skipped.size() && k < skipped_listed; ++k)
        out << "  skipped " << skipped[k].manual << ": " << skipped[k].why << "\n";
    if (skipped.size() > skipped_listed) out << "  ... and " << skipped.size() - skipped_listed << " more skipped\n";
    if (keywords.too_long() > 0)
        out << "kivinfo: " << keywords.too_long() << " keywords longer than " << longest_keyword
            << " characters are cut\n";
    out.flush();

    const auto save_cache = [&](std::string stamp) {
        if (cache_file.empty()) return;
        std::vector<std::string> kept;
        for (const InfoManual& m : manuals) kept.push_back(m.path.string());
        cache.retain(kept);
        cache.set_build_stamp(std::move(stamp));
        fs::path temp = cache_file;
        temp += ".new-" + std::to_string(::getpid());
        add_partial_file(temp);
        if (!cache.save(cache_file, temp)) err << "kivinfo: could not write the cache " << cache_file.string() << "\n";
        clear_partial_files();
    };
    if (taken.empty()) {
        err << "kivinfo: no manuals, no help file written\n";
        build.clean_up();
        save_cache({});
        return 1;
    }
    if (build.compile(keyword_width, options.quiet, out, err) != 0) {
        build.clean_up();
        save_cache({});
        return 1;
    }
    build.clean_up();
    out << "kivinfo: wrote " << build.target().string() << "\n";
    save_cache(build_stamp(target, parsed_manuals, skipped));
    return out ? 0 : 1;
}

} // namespace kiv
