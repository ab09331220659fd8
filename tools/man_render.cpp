// Running the formatters and reading ".so" pointers. mandoc is asked to
// report what it does not support (-W unsupp, exit status 4); such a page
// goes to man as well, and mandoc's text is kept only when man fails too.
#include "tools/man_render.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <system_error>

#include "tools/child_process.hpp"
#include "tools/man_names.hpp"
#include "tools/man_source.hpp"
#include "tools/man_text.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

// Renders a page to text lines with the first formatter that manages it. render_page first looks
// for a ".so" pointer: if the target is in the set the result is an alias, else the target is
// rendered in the page's place. The formatters are then tried in order through run_formatter, and
// page_result_of converts the text and collects the names. Where no page comes out, `detail` holds
// the reason. batch_input supplies the unpacked source of pages that need not go alone.
constexpr int mandoc_unsupported = 4;

// At most one of `ok` and `partial` is set, and `text` is filled only then. `message` is set even
// on success, so test the flags and not the message.
struct Rendering {
    bool ok = false;
    bool partial = false; // output, but with something left out
    std::string text;
    std::string message;
};

// A formatter can end with status 0 and print only blank lines; that counts as no output.
bool has_text(const std::string& s) {
    for (char c : s) {
        if (c != ' ' && c != '\n' && c != '\t') return true;
    }
    return false;
}

// Leading empty lines are skipped: "\n\nbad page\n" gives "bad page".
std::string first_line(const std::string& s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        if (end > start) return s.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

Rendering run_formatter(Formatter f, const fs::path& file) {
    Rendering r;
    // Both formatters get the same width: man through MANWIDTH, mandoc through the arguments from
    // mandoc_command. MAN_KEEP_FORMATTING makes man keep bold and underline although its output is
    // not a terminal.
    const std::string width = std::to_string(render_width);
    ProcessResult p;
    if (f == Formatter::mandoc) {
        std::vector<std::string> argv = mandoc_command();
        argv.push_back(file.string());
        p = run_process(argv);
    } else {
        // man keeps its system-call filter: the pages are outside input,
        // and the filter is worth its cost on the few pages that come here.
        p = run_process({"man", "-l", file.string()}, {"MANWIDTH=" + width, "MAN_KEEP_FORMATTING=1", "MANPAGER=cat",
                                                       "PAGER=cat", "LC_ALL=C.UTF-8", "MANOPT="});
    }
    if (!p.started) {
        r.message = std::string(formatter_name(f)) + " could not be run";
        return r;
    }
    // Worked out before `p.out` is moved away, because the message below still needs it.
    const bool text = has_text(p.out);
    r.ok = text && p.status == 0;
    // Status 4 has this meaning for mandoc only; from man it is a plain failure.
    r.partial = text && f == Formatter::mandoc && p.status == mandoc_unsupported;
    if (r.ok || r.partial) r.text = std::move(p.out);
    r.message = first_line(p.err);
    if (r.message.empty()) r.message = text ? "exit status " + std::to_string(p.status) : "no output";
    return r;
}

// The search for a pointer stops after this many bytes, so a ".so" line behind a longer run of
// comments is not seen.
constexpr std::size_t so_head = 4096;

// zlib passes uncompressed files through unchanged, so gzip.1 counts as readable just like
// gzip.1.gz.
bool zlib_reads(const fs::path& file) {
    const std::string ext = file.extension().string();
    return ext != ".bz2" && ext != ".xz" && ext != ".lzma" && ext != ".zst" && ext != ".Z";
}

// The target of a page whose text begins `head` and is only
// ".so man1/other.1", or empty.
std::string so_target_in(std::string_view head) {
    head = head.substr(0, so_head);
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t end = head.find('\n', start);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        start = end + 1;
        // Blank lines and roff comments may stand before the request; the first other line
        // decides. A comment followed by ".so man1/gzip.1" gives man1/gzip.1, while a page that
        // starts with .TH gives nothing.
        if (line.empty() || line.substr(0, 3) == ".\\\"" || line.substr(0, 3) == "'\\\"") continue;
        if (line.substr(0, 4) != ".so " && line.substr(0, 4) != ".so\t") return {};
        line.remove_prefix(4);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        return std::string(line);
    }
    return {};
}

std::string so_target(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".bz2" || ext == ".xz" || ext == ".lzma" || ext == ".zst") return {};
    gzFile in = ::gzopen(file.c_str(), "rb");
    if (in == nullptr) return {};
    char buffer[so_head];
    // The buffer is not terminated, so `n` has to carry the length. It is 0 for an empty file and
    // negative for a read error.
    const int n = ::gzread(in, buffer, sizeof buffer);
    ::gzclose(in);
    if (n <= 0) return {};
    return so_target_in(std::string_view(buffer, static_cast<std::size_t>(n)));
}

// Where a ".so" target lies: relative to the manual path directory (the
// usual "man1/x.1"), else to the page's own directory; maybe compressed.
fs::path resolve_so(const fs::path& page, const std::string& target) {
    // For /usr/share/man/man1/zcat.1.gz these are /usr/share/man and then /usr/share/man/man1.
    const fs::path bases[] = {page.parent_path().parent_path(), page.parent_path()};
    for (const fs::path& base : bases) {
        const fs::path plain = fs::path(target).is_absolute() ? fs::path(target) : base / target;
        // The target as written is tried first, so an uncompressed file wins over a compressed one
        // beside it.
        for (std::string_view suffix : {"", ".gz", ".bz2", ".xz", ".zst"}) {
            fs::path candidate = plain;
            candidate += std::string(suffix);
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) return candidate;
        }
    }
    return {};
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view list(path);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string dir(list.substr(start, end - start));
        // An empty part of PATH means the current directory.
        const std::string file = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string_view formatter_name(Formatter f) {
    switch (f) {
    case Formatter::mandoc: return "mandoc";
    case Formatter::man: return "man";
    case Formatter::none: break;
    }
    return "none";
}

// "man" puts man first, any other value mandoc; the second one stays in the list as the fallback.
// The list is empty when neither is found, which render_page reports.
std::vector<Formatter> formatter_order(std::string_view preferred) {
    std::vector<Formatter> order;
    const bool mandoc = on_path("mandoc"), man = on_path("man");
    if (preferred == "man") {
        if (man) order.push_back(Formatter::man);
        if (mandoc) order.push_back(Formatter::mandoc);
    } else {
        if (mandoc) order.push_back(Formatter::mandoc);
        if (man) order.push_back(Formatter::man);
    }
    return order;
}

// Pointers are dealt with before the check for an empty `order`, since an alias needs no
// formatter.
PageResult render_page(const ManPage& page, const std::vector<Formatter>& order,
                       const std::function<bool(const std::string&)>& in_set) {
    PageResult result;
    fs::path file = page.path;
    if (const std::string target = so_target(file); !target.empty()) {
        const fs::path resolved = resolve_so(file, target);
        if (resolved.empty()) {
            result.detail = "it points to " + target + ", which is missing";
            return result;
        }
        std::error_code ec;
        // Links are resolved so that a page reached by different paths has one spelling, both for
        // `in_set` and for the alias.
        const fs::path canonical = fs::canonical(resolved, ec);
        if (!ec && in_set(canonical.string())) {
            result.kind = PageResult::Kind::alias;
            result.detail = canonical.string();
            return result;
        }
        file = resolved; // the other page is not being built: this one shows it
    }
    if (order.empty()) {
        result.detail = "neither mandoc nor man is installed";
        return result;
    }
    Rendering kept;
    Formatter kept_by = Formatter::none;
    std::string message;
    for (Formatter f : order) {
        Rendering r = run_formatter(f, file);
        // A full rendering ends the search and replaces a partial one kept earlier. If mandoc
        // exits with 4 and man succeeds, man's text is used; if man fails, mandoc's partial text
        // remains.
        if (r.ok) {
            kept = std::move(r);
            kept_by = f;
            break;
        }
        if (r.partial && kept_by == Formatter::none) {
            kept = std::move(r);
            kept_by = f;
        } else if (message.empty()) {
            // Only the first failure is reported, the one of the formatter tried first.
            message = std::string(formatter_name(f)) + ": " + r.message;
        }
    }
    if (kept_by == Formatter::none) {
        result.detail = message;
        return result;
    }
    // The lines are copied into a string that the result holds, so `kept` may end with this call.
    return page_result_of(kept.text, kept_by);
}

PageResult page_result_of(std::string_view rendered, Formatter by) {
    PageResult result;
    // Kept as source lines: a later run copies them into the source as
    // they are.
    auto text = std::make_shared<std::string>();
    NameScan names;
    std::uint32_t count = 0;
    // Each converted line goes to the text and to the name scan in the same pass, so the output is
    // walked only once.
    convert_rendered(rendered, max_help_line, [&](std::string_view line) {
        append_text_line(*text, line);
        names.feed(line);
        ++count;
    });
    if (count == 0) {
        result.detail = "no output";
        return result;
    }
    result.kind = PageResult::Kind::page;
    result.formatter = by;
    result.names = names.names();
    // Has to be read before the next statement moves the pointer into `storage` and leaves `text`
    // null.
    result.text = *text;
    result.storage = std::move(text);
    result.line_count = count;
    return result;
}

// The list ends without a file, so run_formatter can append one. Its check for status 4 relies on
// -W unsupp being here.
std::vector<std::string> mandoc_command() {
    return {"mandoc", "-W", "unsupp", "-T", "utf8", "-O", "width=" + std::to_string(render_width)};
}

// Nothing is returned for a page that zlib cannot read, that is damaged or empty, or that is a
// pointer.
std::optional<std::string> batch_input(const ManPage& page) {
    if (!zlib_reads(page.path)) return std::nullopt;
    gzFile in = ::gzopen(page.path.c_str(), "rb");
    if (in == nullptr) return std::nullopt;
    std::string text;
    char buffer[65536];
    int n = 0;
    while ((n = ::gzread(in, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    // gzerror must come before gzclose, which frees the state it reads. A gzip stream that was cut
    // short can end the loop with 0 instead of a negative count, and then shows only here.
    int error = Z_OK;
    ::gzerror(in, &error);
    ::gzclose(in);
    // A damaged file, or one that points elsewhere, goes alone.
    if (n < 0 || (error != Z_OK && error != Z_STREAM_END) || text.empty() || !so_target_in(text).empty())
        return std::nullopt;
    return text;
}

} // namespace kiv
