// The scratch directory and its two files are named to the signal handler
// of man_cleanup, so that Ctrl-C during the compilation removes them too.
#include "tools/help_build.hpp"

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "compiler/driver.hpp"
#include "compiler/output.hpp"
#include "tools/help_name.hpp"
#include "tools/man_cleanup.hpp"

namespace kiv {

namespace fs = std::filesystem;

// Carries a help file from source text to its final name. open picks the target and makes the
// scratch directory, the caller writes through source(), compile runs the compiler there and
// renames the result, and clean_up, which the destructor also calls, removes what is left. The
// calls must come in that order, as each step relies on the paths open has set. The two functions
// at the end strip the compiler's own remarks from its output and count the diagnostics, for
// compile to show or sum up.
HelpBuild::HelpBuild(std::string program, std::string base) : program_(std::move(program)), base_(std::move(base)) {}

HelpBuild::~HelpBuild() {
    clean_up();
}

std::optional<fs::path> HelpBuild::target_for(const std::string& output, std::ostream& err) const {
    const std::optional<std::string> completed = complete_help_name(output);
    if (!completed) {
        err << program_ << ": name too long: " << output << "\n";
        return std::nullopt;
    }
    const std::optional<fs::path> existing = find_help_file(*completed);
    return existing ? *existing : fs::path(*completed);
}

bool HelpBuild::open(const std::string& output, std::ostream& err) {
    const std::optional<fs::path> target = target_for(output, err);
    if (!target) return false;
    target_ = *target;
    const fs::path target_directory = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    // Beside the target, so that the final rename stays within one directory tree. mkdtemp writes
    // the real name over the X's in this string.
    std::string scratch_name = (target_directory / ("." + program_ + "-XXXXXX")).string();
    if (::mkdtemp(scratch_name.data()) == nullptr) {
        err << program_ << ": could not make a scratch directory in " << target_directory.string() << "\n";
        return false;
    }
    std::error_code ec;
    scratch_ = fs::absolute(scratch_name, ec);
    source_file_ = scratch_ / (base_ + ".SRC");
    help_file_ = scratch_ / (base_ + ".KIV");
    // Registered before the source is created, so that neither file exists unknown to the signal
    // handler.
    add_partial_directory(scratch_);
    add_partial_file(source_file_);
    add_partial_file(help_file_);
    source_.open(source_file_, std::ios::binary | std::ios::trunc);
    if (!source_) {
        err << program_ << ": could not write " << source_file_.string() << "\n";
        return false;
    }
    return true;
}

// Can be called again: an empty scratch_ means there is nothing to do. Errors are ignored, as the
// destructor has nobody to tell; after a successful compile the help file has moved away and its
// removal finds nothing.
void HelpBuild::clean_up() {
    if (source_.is_open()) source_.close();
    if (scratch_.empty()) return;
    std::error_code e;
    fs::remove(source_file_, e);
    fs::remove(help_file_, e);
    // The directory comes after its files, as remove takes only an empty one.
    fs::remove(scratch_, e);
    scratch_.clear();
    // Dropped last, so that an interrupt during the removal still finds the names registered.
    clear_partial_files();
}

int HelpBuild::compile(std::size_t keyword_width, bool quiet, std::ostream& out, std::ostream& err, bool count_notes) {
    // Closing writes out what is still buffered, so a full disk shows in the stream state tested
    // next.
    if (source_.is_open()) source_.close();
    if (!source_) {
        err << program_ << ": could not write " << source_file_.string() << "\n";
        return 1;
    }
    std::string discarded, compiler_out;
    int status = 1;
    {
        Output compiler_output(quiet ? Output::Sink{.capture = &discarded} : Output::default_console(),
                               Output::Sink{.capture = &compiler_out});
        CompilerEnvironment environment;
        environment.current_directory = scratch_;
        if (const char* tmp = std::getenv("TMP")) environment.tmp = tmp;
        if (const char* threads = std::getenv("KIV_THREADS"); threads != nullptr && std::string_view(threads) == "0")
            environment.helper_threads = false;
        // arguments holds views, so this string has to live until the compiler returns. A width of
        // 60 gives "/W60"; up to 41 the option is left out.
        const std::string width = "/W" + std::to_string(keyword_width);
        std::vector<std::string_view> arguments{base_};
        if (keyword_width > default_keyword_limit) arguments.push_back(width);
        status = run_kivcomp(arguments, compiler_output, environment);
        if (!quiet) compiler_output.console("\r\n");
        compiler_output.flush();
    }
    const std::string diagnostics = without_compiler_notes(compiler_out);
    // A failed run shows its diagnostics in full even when only a count was asked for.
    if (!count_notes || status != 0) {
        out << diagnostics;
    } else if (const std::size_t notes = diagnostic_count(diagnostics); notes > 0) {
        out << program_ << ": " << notes << (notes == 1 ? " note" : " notes")
            << " of the compiler not shown (-v shows them)\n";
    }
    out.flush();
    if (status != 0) {
        err << program_ << ": the help compiler failed, no help file written\n";
        return 1;
    }
    std::error_code ec;
    // Replaces an old file in one step; if the rename fails, the old one stays as it was.
    fs::rename(help_file_, target_, ec);
    if (ec) {
        err << program_ << ": could not write " << target_.string() << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}

std::size_t diagnostic_count(std::string_view text) {
    // Diagnostics are lines; blank ones only keep them apart.
    std::size_t count = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // A line of blanks or a lone carriage return does not count: "a\r\n\r\nb" gives 2.
        if (text.substr(start, end - start).find_first_not_of(" \r") != std::string_view::npos) ++count;
        start = end + 1;
    }
    return count;
}

std::string without_compiler_notes(std::string text) {
    for (std::string_view note : {std::string_view("\nExpecting plain ASCII format input\n")}) {
        if (const std::size_t at = text.find(note); at != std::string::npos) text.erase(at, note.size());
    }
    constexpr std::string_view maximum = "\nMaximum number of keywords = ";
    if (const std::size_t at = text.find(maximum); at != std::string::npos) {
        const std::size_t end = text.find('\n', at + maximum.size());
        // The line goes together with the newline before it and the one after; with no closing
        // newline, everything to the end goes.
        text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    return text;
}

} // namespace kiv
