// The run in steps: collect the pages, resolve links between them, consult
// the cache, render what it lacks, write the source with every page's names
// as keywords, report, and compile in a scratch directory beside the help
// file, renamed into place, so that an interrupted or failed run leaves the
// old file (or none) and never half of a new one.
#include "tools/kivman.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "compiler/driver.hpp"
#include "compiler/output.hpp"
#include "format/collation.hpp"
#include "tools/help_build.hpp"
#include "tools/man_cache.hpp"
#include "tools/man_cleanup.hpp"
#include "tools/man_options.hpp"
#include "tools/man_pages.hpp"
#include "tools/man_render.hpp"
#include "tools/man_rendering.hpp"
#include "tools/man_source.hpp"
#include "tools/man_stamp.hpp"
#include "tools/man_text.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t skipped_listed = 20;

// The page is a path, or the name as it was typed when nothing was found for it.
struct Skipped {
    std::string page;
    std::string why;
};

// One page being built: the file and what rendering gave.
struct Work {
    ManPage page;
    const PageResult* result = nullptr; // in the cache
    std::size_t alias_of = SIZE_MAX;    // a link to that work's page
};

std::string setting_of(const std::vector<Formatter>& order) {
    // The conversion's own version too: a cache of an older kivman is not used.
    std::string s =
        "conversion 3; width " + std::to_string(render_width) + "; lines " + std::to_string(max_help_line) + ";";
    for (Formatter f : order) {
        s += ' ';
        s += formatter_name(f);
    }
    return s;
}

// Keywords of a page: each name of its NAME section (or of its file) bare
// and as name(section), and the same for the names of its links.
std::vector<std::string> page_keywords(const Work& w, const std::vector<const Work*>& aliases, std::size_t& too_long) {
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

// What the pages came to, as the report gives it.
struct Taken {
    std::vector<std::size_t> pages;                // works that go in, in the order they go
    std::vector<std::vector<const Work*>> aliases; // per work: its other names
    std::size_t alias_count = 0;
};

struct SourceSummary {
    std::size_t taken = 0, too_long = 0, shortened = 0;
    std::size_t keyword_width = default_keyword_limit;
    std::size_t by_formatter[3] = {0, 0, 0};
};

// The pages the command line asks for, with those named and not found.
std::vector<Work> collect_pages(const ManOptions& options, std::vector<Skipped>& skipped) {
    std::vector<Work> works;
    const std::vector<fs::path> path = manual_path();
    if (options.pages.empty()) {
        std::vector<ManPage> found = find_pages(path, options.sections);
        works.reserve(found.size());
        for (ManPage& p : found) works.push_back({std::move(p)});
        return works;
    }
    std::set<std::string> seen;
    for (const std::string& name : options.pages) {
        std::vector<ManPage> found = find_named_pages(path, options.sections, name);
        if (found.empty()) skipped.push_back({name, "no such page"});
        for (ManPage& p : found) {
            if (seen.insert(p.path).second) works.push_back({std::move(p)});
        }
    }
    return works;
}

// Links to a page being built are other names of it. Gives the canonical
// paths of every page being built.
std::unordered_set<std::string> resolve_links(std::vector<Work>& works) {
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
    return canonical_set;
}

// Takes what the cache holds; gives the works it lacks.
std::vector<std::size_t> consult_cache(std::vector<Work>& works, const ManCache& cache,
                                       const std::unordered_set<std::string>& canonical_set) {
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < works.size(); ++i) {
        Work& w = works[i];
        if (w.alias_of != SIZE_MAX) continue;
        const PageResult* cached = cache.find(w.page);
        // A ".so" page recorded as another's name holds only while that
        // other page is being built too.
        if (cached != nullptr && (cached->kind != PageResult::Kind::alias || canonical_set.count(cached->detail) != 0))
            w.result = cached;
        else todo.push_back(i);
    }
    return todo;
}

// Renders the works in `todo` into the cache, and saves it.
void render_missing(std::vector<Work>& works, const std::vector<std::size_t>& todo, ManCache& cache,
                    const fs::path& cache_file, const RenderSettings& settings,
                    const std::unordered_set<std::string>& canonical_set, Output& console, std::ostream& err) {
    if (todo.empty()) return;
    std::vector<RenderTask> tasks;
    tasks.reserve(todo.size());
    for (std::size_t i : todo) tasks.push_back({&works[i].page, {}, i});
    // Each text goes to the cache's spool as soon as it is rendered, so
    // that the run never holds them all.
    if (!cache_file.empty()) cache.spool_beside(cache_file);
    render_pages(
        tasks, settings, [&](const std::string& p) { return canonical_set.count(p) != 0; },
        [&](RenderTask& t) { works[t.owner].result = cache.put(*t.page, std::move(t.result)); }, console);
    if (cache_file.empty()) return;
    std::unordered_set<std::string> in_run;
    for (const Work& w : works) in_run.insert(w.page.path);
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

// ".so" pages and links join the page they stand for; same names go
// together, section 1 first (man's order of sections).
Taken gather_pages(const std::vector<Work>& works, std::vector<Skipped>& skipped) {
    Taken t;
    std::unordered_map<std::string, std::size_t> page_by_canonical;
    for (std::size_t i = 0; i < works.size(); ++i) {
        if (works[i].alias_of == SIZE_MAX && works[i].result->kind == PageResult::Kind::page)
            page_by_canonical.emplace(works[i].page.canonical, i);
    }
    t.aliases.resize(works.size());
    for (std::size_t i = 0; i < works.size(); ++i) {
        const Work& w = works[i];
        std::size_t target = SIZE_MAX;
        if (w.alias_of != SIZE_MAX) {
            target = w.alias_of;
        } else if (w.result->kind == PageResult::Kind::alias) {
            const auto it = page_by_canonical.find(w.result->detail);
            if (it != page_by_canonical.end()) target = it->second;
        } else if (w.result->kind == PageResult::Kind::page) {
            t.pages.push_back(i);
            continue;
        } else {
            skipped.push_back({w.page.path, w.result->detail});
            continue;
        }
        if (target != SIZE_MAX && works[target].result->kind == PageResult::Kind::page) {
            t.aliases[target].push_back(&w);
            ++t.alias_count;
        } else {
            skipped.push_back({w.page.path, "it is another name of a page that was skipped"});
        }
    }
    std::stable_sort(t.pages.begin(), t.pages.end(), [&](std::size_t a, std::size_t b) {
        const ManPage& pa = works[a].page;
        const ManPage& pb = works[b].page;
        if (pa.name != pb.name) return pa.name < pb.name;
        const int ra = section_rank(pa.directory_section), rb = section_rank(pb.directory_section);
        return ra != rb ? ra < rb : pa.section < pb.section;
    });
    std::sort(skipped.begin(), skipped.end(), [](const Skipped& a, const Skipped& b) { return a.page < b.page; });
    return t;
}

// The help source of the pages taken; false when a text could not be read back.
bool write_source(std::ostream& src, const std::vector<Work>& works, const Taken& taken, const ManCache& cache,
                  SourceSummary& summary) {
    std::string text;
    std::string source;
    std::set<std::string> bare_used;
    for (std::size_t i : taken.pages) {
        const Work& w = works[i];
        SourcePage sp;
        sp.keywords = page_keywords(w, taken.aliases[i], summary.too_long);
        if (sp.keywords.empty()) {
            // Every name is too long: the page still goes in, under its
            // first name cut to the longest keyword.
            std::string k =
                (w.result->names.empty() ? w.page.name : w.result->names.front()).substr(0, longest_keyword);
            while (!k.empty() && k.back() == ' ') k.pop_back();
            sp.keywords.push_back(std::move(k));
            ++summary.shortened;
        }
        // The first page of a name continues under the bare name, the
        // others under name(section).
        const std::string& first = sp.keywords.front();
        sp.continuation_name = bare_used.insert(first).second ? first : first + "(" + w.page.section + ")";
        if (continuation_keyword(sp.continuation_name, 99).size() > longest_keyword)
            sp.continuation_name = w.page.name.substr(0, longest_keyword - 10);
        for (const std::string& k : sp.keywords) summary.keyword_width = std::max(summary.keyword_width, k.size());
        summary.keyword_width = std::max(
            summary.keyword_width, std::min(longest_keyword, continuation_keyword(sp.continuation_name, 99).size()));
        if (!cache.text_of(*w.result, text)) return false;
        sp.text = text;
        sp.line_count = w.result->line_count;
        append_page_source(source, sp);
        if (source.size() >= (1u << 20)) {
            src.write(source.data(), static_cast<std::streamsize>(source.size()));
            source.clear();
        }
        ++summary.taken;
        ++summary.by_formatter[static_cast<int>(w.result->formatter)];
    }
    src.write(source.data(), static_cast<std::streamsize>(source.size()));
    return true;
}

void report(std::ostream& out, const SourceSummary& s, const Taken& taken, const std::vector<Skipped>& skipped,
            std::size_t rendered, std::size_t cached) {
    out << "kivman: " << s.taken << (s.taken == 1 ? " page" : " pages") << " taken";
    if (s.taken > 0) {
        out << " (";
        bool any = false;
        for (Formatter f : {Formatter::mandoc, Formatter::man}) {
            if (s.by_formatter[static_cast<int>(f)] == 0) continue;
            out << (any ? ", " : "") << s.by_formatter[static_cast<int>(f)] << " rendered by " << formatter_name(f);
            any = true;
        }
        out << ")";
    }
    if (taken.alias_count > 0) out << ", " << taken.alias_count << " more as other names of them";
    out << ", " << skipped.size() << " skipped\n";
    out << "kivman: " << rendered << " rendered, " << cached << " from the cache\n";
    for (std::size_t k = 0; k < skipped.size() && k < skipped_listed; ++k)
        out << "  skipped " << skipped[k].page << ": " << skipped[k].why << "\n";
    if (skipped.size() > skipped_listed) out << "  ... and " << skipped.size() - skipped_listed << " more skipped\n";
    if (s.too_long > 0)
        out << "kivman: " << s.too_long << " names longer than " << longest_keyword << " characters are not keywords\n";
    if (s.shortened > 0)
        out << "kivman: " << s.shortened << (s.shortened == 1 ? " page" : " pages")
            << " with no shorter name go in under their name cut to " << longest_keyword << " characters\n";
    out.flush();
}

// Everything the help file is made from; see man_stamp.hpp.
std::string run_digest(const std::string& setting, const ManOptions& options, const fs::path& target,
                       const std::vector<Work>& works) {
    RunDigest d;
    d.add(setting);
    std::error_code ec;
    d.add(fs::absolute(target, ec).lexically_normal().string());
    d.add(options.sections.all ? "all" : "");
    for (const std::string& s : options.sections.list) d.add(s);
    d.add(static_cast<std::uint64_t>(options.pages.size()));
    for (const std::string& p : options.pages) d.add(p);
    // A rebuilt kivman or compiler may write another file.
    struct stat self {};
    if (::stat("/proc/self/exe", &self) == 0) {
        d.add(static_cast<std::uint64_t>(self.st_size));
        d.add(static_cast<std::uint64_t>(self.st_mtim.tv_sec) * 1000000000u +
              static_cast<std::uint64_t>(self.st_mtim.tv_nsec));
    }
    for (const Work& w : works) {
        d.add(w.page.path);
        d.add(w.page.size);
        d.add(static_cast<std::uint64_t>(w.page.mtime_ns));
        d.add(w.page.canonical);
        d.add(w.page.symlink ? 1u : 0u);
    }
    return d.hex();
}

// What the run knows when the source is written: enough to compile it and
// to stamp the result; the pages and the cache are gone by then.
struct Prepared {
    enum class Outcome : std::uint8_t { compile, up_to_date, failed } outcome = Outcome::failed;
    SourceSummary summary;
    std::string digest;
    std::string stamp_report; // the report as a run with nothing changed prints it
};

// Every step up to the written source and the report.
Prepared prepare(const ManOptions& options, const RenderSettings& settings, HelpBuild& build, const fs::path& target,
                 const fs::path& cache_file, const fs::path& stamp, Output& console, std::ostream& out,
                 std::ostream& err) {
    Prepared p;
    std::vector<Skipped> skipped;
    std::vector<Work> works = collect_pages(options, skipped);
    // Nothing changed since the last run wrote the file: nothing to do.
    p.digest = run_digest(setting_of(settings.order), options, target, works);
    if (!stamp.empty()) {
        if (const std::optional<std::string> saved = stamp_report(stamp, p.digest, target)) {
            out << *saved << "kivman: " << target.string() << " is up to date\n";
            p.outcome = Prepared::Outcome::up_to_date;
            return p;
        }
    }
    const std::unordered_set<std::string> canonical_set = resolve_links(works);
    ManCache cache(setting_of(settings.order));
    if (!cache_file.empty()) cache.load(cache_file);
    const std::vector<std::size_t> todo = consult_cache(works, cache, canonical_set);
    const std::size_t cached_count =
        works.size() - todo.size() -
        static_cast<std::size_t>(
            std::count_if(works.begin(), works.end(), [](const Work& w) { return w.alias_of != SIZE_MAX; }));
    render_missing(works, todo, cache, cache_file, settings, canonical_set, console, err);
    const Taken taken = gather_pages(works, skipped);

    if (!build.open(options.output, err)) return p;
    const bool written = write_source(build.source(), works, taken, cache, p.summary);
    report(out, p.summary, taken, skipped, todo.size(), cached_count);
    if (!written) {
        err << "kivman: could not read the cache back, no help file written\n";
        return p;
    }
    if (p.summary.taken == 0) {
        err << "kivman: no pages, no help file written\n";
        return p;
    }
    std::ostringstream again;
    report(again, p.summary, taken, skipped, 0, cached_count + todo.size());
    p.stamp_report = again.str();
    p.outcome = Prepared::Outcome::compile;
    return p;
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

    RenderSettings settings;
    const char* preferred = std::getenv("KIVMAN_FORMATTER");
    settings.order = formatter_order(preferred != nullptr ? preferred : "");
    settings.jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (const char* batch = std::getenv("KIVMAN_BATCH"))
        settings.batch = static_cast<std::size_t>(std::strtoul(batch, nullptr, 10));
    settings.quiet = options.quiet;

    HelpBuild build("kivman", "man");
    const std::optional<fs::path> to_write = build.target_for(options.output, err);
    if (!to_write) return 1;
    const fs::path& target = *to_write;
    const fs::path cache_file = ManCache::default_path();
    const fs::path stamp = cache_file.empty() ? fs::path() : stamp_path(cache_file, target);

    const Prepared prepared = prepare(options, settings, build, target, cache_file, stamp, console, out, err);
    if (prepared.outcome == Prepared::Outcome::up_to_date) return out ? 0 : 1;
    if (prepared.outcome == Prepared::Outcome::failed) return 1;
    if (build.compile(prepared.summary.keyword_width, options.quiet, out, err, options.quiet && !options.verbose) != 0)
        return 1;
    out << "kivman: wrote " << target.string() << "\n";
    if (!stamp.empty()) save_stamp(stamp, prepared.digest, target, prepared.stamp_report);
    return out ? 0 : 1;
}

} // namespace kiv
