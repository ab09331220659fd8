// The run: pages, cache, parallel rendering with progress, the source with
// every page's names as keywords, the compilation in a scratch directory
// beside the help file, and the rename that puts the finished file in
// place, so that an interrupted or failed run leaves the old file (or none)
// and never half of a new one.
#include "tools/kivman.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "compiler/output.hpp"
#include "format/collation.hpp"
#include "tools/help_build.hpp"
#include "tools/man_cache.hpp"
#include "tools/man_cleanup.hpp"
#include "tools/man_options.hpp"
#include "tools/man_pages.hpp"
#include "tools/man_progress.hpp"
#include "tools/man_render.hpp"
#include "tools/man_source.hpp"
#include "tools/man_text.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t skipped_listed = 20;

struct Skipped {
    std::string page;
    std::string why;
};

// One page being built: the file and what rendering gave.
struct Work {
    ManPage page;
    PageResult fresh;                  // rendered this run
    const PageResult* result = nullptr; // in the cache
    bool rendered = false;
    std::size_t alias_of = SIZE_MAX;
};

std::string setting_of(const std::vector<Formatter>& order) {
    // The conversion's own version too: a cache of an older kivman is not used.
    std::string s = "conversion 3; width " + std::to_string(render_width) + "; lines " +
                    std::to_string(max_help_line) + ";";
    for (Formatter f : order) s += " " + std::string(formatter_name(f));
    return s;
}

// Renders the pages in `todo` on `jobs` threads; the calling thread shows
// progress.
void render_all(std::vector<Work>& works, const std::vector<std::size_t>& todo, unsigned jobs,
                const std::vector<Formatter>& order, const std::unordered_set<std::string>& canonical_set,
                Output& console, bool quiet) {
    if (todo.empty()) return;
    std::atomic<std::size_t> next{0}, done{0};
    const auto in_set = [&](const std::string& path) { return canonical_set.count(path) != 0; };
    auto worker = [&] {
        for (std::size_t k = next++; k < todo.size(); k = next++) {
            Work& w = works[todo[k]];
            w.fresh = render_page(w.page, order, in_set);
            w.rendered = true;
            ++done;
        }
    };
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(todo.size())));
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);
    ManProgress progress(console, todo.size());
    while (done.load() < todo.size()) {
        if (!quiet) progress.update(done.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (std::thread& t : threads) t.join();
    if (!quiet) progress.finish(done.load());
}

// Keywords of a page: each name of its NAME section (or of its file) bare
// and as name(section), and the same for the names of its links.
std::vector<std::string> page_keywords(const Work& w, const std::vector<const Work*>& aliases,
                                       std::size_t& too_long) {
    std::vector<std::string> names = w.result->names;
    std::vector<std::pair<std::string, std::string>> named; // (name, section)
    for (const std::string& n : names) named.emplace_back(n, w.page.section);
    named.emplace_back(w.page.name, w.page.section);
    for (const Work* a : aliases) named.emplace_back(a->page.name, a->page.section);
    std::vector<std::string> keywords;
    auto add = [&](std::string k) {
        if (k.size() > longest_keyword) {
            ++too_long;
            return;
        }
        for (const std::string& have : keywords) {
            if (have == k) return;
        }
        keywords.push_back(std::move(k));
    };
    for (const auto& [n, s] : named) add(n);
    for (const auto& [n, s] : named) add(n + "(" + s + ")");
    return keywords;
}

} // namespace

int kivman(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<ManOptions> parsed = parse_man_options(args, error);
    if (!parsed) {
        err << "kivman: " << error << "\n" << kivman_usage;
        return 2;
    }
    const ManOptions& options = *parsed;
    install_man_cleanup();
    std::string discarded;
    Output console(options.quiet ? Output::Sink{.capture = &discarded} : Output::default_console(),
                   Output::Sink{.capture = &discarded});

    const char* preferred = std::getenv("KIVMAN_FORMATTER");
    const std::vector<Formatter> order = formatter_order(preferred != nullptr ? preferred : "");

    // The pages.
    std::vector<Work> works;
    std::vector<Skipped> skipped;
    const std::vector<fs::path> path = manual_path();
    if (options.pages.empty()) {
        for (ManPage& p : find_pages(path, options.sections)) works.push_back({std::move(p), {}, nullptr, false});
    } else {
        std::set<std::string> seen;
        for (const std::string& name : options.pages) {
            std::vector<ManPage> found = find_named_pages(path, options.sections, name);
            if (found.empty()) skipped.push_back({name, "no such page"});
            for (ManPage& p : found) {
                if (seen.insert(p.path.string()).second) works.push_back({std::move(p), {}, nullptr, false});
            }
        }
    }

    // Links to a page being built are other names of it.
    std::unordered_set<std::string> canonical_set;
    std::unordered_map<std::string, std::size_t> by_canonical;
    for (std::size_t i = 0; i < works.size(); ++i) {
        canonical_set.insert(works[i].page.canonical);
        if (!works[i].page.symlink) by_canonical.emplace(works[i].page.canonical, i);
    }
    for (std::size_t i = 0; i < works.size(); ++i) {
        if (!works[i].page.symlink) continue;
        const auto it = by_canonical.emplace(works[i].page.canonical, i).first;
        if (it->second != i) works[i].alias_of = it->second;
    }

    // The cache, then whatever it lacks.
    ManCache cache(setting_of(order));
    const fs::path cache_file = ManCache::default_path();
    if (!cache_file.empty()) cache.load(cache_file);
    std::vector<std::size_t> todo;
    std::size_t cached_count = 0;
    for (std::size_t i = 0; i < works.size(); ++i) {
        Work& w = works[i];
        if (w.alias_of != SIZE_MAX) continue;
        const PageResult* cached = cache.find(w.page);
        // A ".so" page recorded as another's name holds only while that
        // other page is being built too.
        if (cached != nullptr && (cached->kind != PageResult::Kind::alias || canonical_set.count(cached->detail) != 0)) {
            w.result = cached;
            ++cached_count;
        } else {
            todo.push_back(i);
        }
    }
    const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    render_all(works, todo, jobs, order, canonical_set, console, options.quiet);

    for (Work& w : works) {
        if (w.rendered) w.result = cache.put(w.page, std::move(w.fresh));
    }
    if (!cache_file.empty() && !todo.empty()) {
        std::unordered_set<std::string> in_run;
        for (const Work& w : works) in_run.insert(w.page.path.string());
        cache.retain([&](const std::string& p) {
            std::error_code ec;
            return in_run.count(p) != 0 || fs::exists(p, ec);
        });
        fs::path temp = cache_file;
        temp += ".new-" + std::to_string(::getpid());
        add_partial_file(temp);
        if (!cache.save(cache_file, temp)) err << "kivman: could not write the cache " << cache_file.string() << "\n";
        clear_partial_files();
    }

    // ".so" pages and links join the page they stand for.
    std::unordered_map<std::string, std::size_t> page_by_canonical;
    for (std::size_t i = 0; i < works.size(); ++i) {
        if (works[i].alias_of == SIZE_MAX && works[i].result->kind == PageResult::Kind::page)
            page_by_canonical.emplace(works[i].page.canonical, i);
    }
    std::vector<std::vector<const Work*>> aliases(works.size());
    std::size_t alias_count = 0;
    std::vector<std::size_t> pages;
    std::size_t by_formatter[3] = {0, 0, 0};
    for (std::size_t i = 0; i < works.size(); ++i) {
        const Work& w = works[i];
        std::size_t target = SIZE_MAX;
        if (w.alias_of != SIZE_MAX) {
            target = w.alias_of;
        } else if (w.result->kind == PageResult::Kind::alias) {
            const auto it = page_by_canonical.find(w.result->detail);
            if (it != page_by_canonical.end()) target = it->second;
        } else if (w.result->kind == PageResult::Kind::page) {
            pages.push_back(i);
            continue;
        } else {
            skipped.push_back({w.page.path.string(), w.result->detail});
            continue;
        }
        if (target != SIZE_MAX && works[target].result->kind == PageResult::Kind::page) {
            aliases[target].push_back(&w);
            ++alias_count;
        } else {
            skipped.push_back({w.page.path.string(), "it is another name of a page that was skipped"});
        }
    }

    // Same names together, section 1 first (man's order of sections).
    std::stable_sort(pages.begin(), pages.end(), [&](std::size_t a, std::size_t b) {
        const ManPage& pa = works[a].page;
        const ManPage& pb = works[b].page;
        if (pa.name != pb.name) return pa.name < pb.name;
        const int ra = section_rank(pa.directory_section), rb = section_rank(pb.directory_section);
        return ra != rb ? ra < rb : pa.section < pb.section;
    });

    // The help file: compiled in a scratch directory beside it, then
    // renamed into place.
    HelpBuild build("kivman", "man");
    if (!build.open(options.output, err)) return 1;
    std::ofstream& src = build.source();

    std::string source;
    std::size_t too_long = 0, shortened = 0, keyword_width = default_keyword_limit, taken = 0;
    std::set<std::string> bare_used;
    for (std::size_t i : pages) {
        const Work& w = works[i];
        SourcePage sp;
        sp.keywords = page_keywords(w, aliases[i], too_long);
        if (sp.keywords.empty()) {
            // Every name is too long: the page still goes in, under its
            // first name cut to the longest keyword.
            std::string k = (w.result->names.empty() ? w.page.name : w.result->names.front()).substr(0, longest_keyword);
            while (!k.empty() && k.back() == ' ') k.pop_back();
            sp.keywords.push_back(std::move(k));
            ++shortened;
        }
        // The first page of a name continues under the bare name, the
        // others under name(section).
        const std::string& first = sp.keywords.front();
        sp.continuation_name = bare_used.insert(first).second ? first : first + "(" + w.page.section + ")";
        if (continuation_keyword(sp.continuation_name, 99).size() > longest_keyword)
            sp.continuation_name = w.page.name.substr(0, longest_keyword - 10);
        for (const std::string& k : sp.keywords) keyword_width = std::max(keyword_width, k.size());
        keyword_width = std::max(keyword_width, std::min(longest_keyword, continuation_keyword(sp.continuation_name, 99).size()));
        sp.text = w.result->text;
        sp.line_count = w.result->line_count;
        append_page_source(source, sp);
        if (source.size() >= (1u << 20)) {
            src.write(source.data(), static_cast<std::streamsize>(source.size()));
            source.clear();
        }
        ++taken;
        ++by_formatter[static_cast<int>(w.result->formatter)];
    }
    src.write(source.data(), static_cast<std::streamsize>(source.size()));
    std::string().swap(source);
    std::sort(skipped.begin(), skipped.end(), [](const Skipped& a, const Skipped& b) { return a.page < b.page; });

    out << "kivman: " << taken << (taken == 1 ? " page" : " pages") << " taken";
    if (taken > 0) {
        out << " (";
        bool any = false;
        for (Formatter f : {Formatter::mandoc, Formatter::man}) {
            if (by_formatter[static_cast<int>(f)] == 0) continue;
            out << (any ? ", " : "") << by_formatter[static_cast<int>(f)] << " rendered by " << formatter_name(f);
            any = true;
        }
        out << ")";
    }
    if (alias_count > 0) out << ", " << alias_count << " more as other names of them";
    out << ", " << skipped.size() << " skipped\n";
    out << "kivman: " << todo.size() << " rendered, " << cached_count << " from the cache\n";
    for (std::size_t k = 0; k < skipped.size() && k < skipped_listed; ++k)
        out << "  skipped " << skipped[k].page << ": " << skipped[k].why << "\n";
    if (skipped.size() > skipped_listed) out << "  ... and " << skipped.size() - skipped_listed << " more skipped\n";
    if (too_long > 0) out << "kivman: " << too_long << " names longer than " << longest_keyword << " characters are not keywords\n";
    if (shortened > 0)
        out << "kivman: " << shortened << (shortened == 1 ? " page" : " pages") << " with no shorter name go in under their name cut to "
            << longest_keyword << " characters\n";
    out.flush();
    if (taken == 0) {
        err << "kivman: no pages, no help file written\n";
        return 1;
    }
    if (build.compile(keyword_width, options.quiet, out, err) != 0) return 1;
    out << "kivman: wrote " << build.target().string() << "\n";
    return out ? 0 : 1;
}

} // namespace kiv
