// The start-up sequence and the order of the stages. The help file is
// written under a temporary name beside it and renamed only when complete;
// every failure after that goes through one clean-up, which closes and
// deletes it. The work file is unlinked from the moment it is created.
#include "compiler/driver.hpp"

#include <cstdio>
#include <new>
#include <system_error>

#include "compiler/compilation.hpp"
#include "compiler/interrupt_cleanup.hpp"
#include "compiler/wordperfect.hpp"
#include "pc/names.hpp"

namespace kiv {

namespace {

// Runs a whole compilation from the argument list to the exit code. run_kivcomp checks the
// options, opens the source, creates the temporary and output files, and then hands one
// Compilation to compile, which takes it through the stages in a fixed order. Cheap checks come
// first, so bad options or an unusable source end the run before a file is created. Once the
// stages begin, success and failure each close all three files, and only success keeps the output.
// The result is 2 when no arguments are given, 1 for a failure and 0 for success.
constexpr std::string_view usage_lines[] = {
    "\r\nUsage:",
    "\r\n       KIVCOMP <filename> [<options>]",
    "\r\n<filename> must not have an extension. A file with the name",
    "\r\n  <filename>.SRC must exist and should be a plain ASCII, Wordstar(tm),",
    "\r\n  or WordPerfect(tm) text file containing prepared help text.",
    "\r\n  See Kivtop documentation for details on source file format",
    "\r\n<options> can be:",
    "\r\n         /A   - ASCII file input format (the default)",
    "\r\n         /S   - WordStar (tm) V4.0 input file",
    "\r\n         /S5  - WordStar (tm) V5.0 input file",
    "\r\n         /P   - WordPerfect (tm) V4.2 input file",
    "\r\n         /P5  - WordPerfect (tm) V5.0 input file",
    "\r\n         /H   - set Kivdoc compatibility (no graphics)",
    "\r\n         /Wnn - set maximum keyword length to nn",
    "\r\n                nn is a number between 41 and 76",
    "\r\nAn output file named <filename>.KIV will be created",
};

void write_usage(Output& output) {
    for (std::string_view line : usage_lines) output.console(line);
    output.console("\r\n");
}

// Where the temporary file goes: the TMP directory when it exists.
std::filesystem::path temp_directory(const CompilerEnvironment& env) {
    if (env.tmp && !env.tmp->empty()) {
        std::error_code ec;
        // The error_code form reports a bad path as false instead of throwing, so an unusable TMP
        // falls back to the current directory.
        if (std::filesystem::is_directory(*env.tmp, ec)) return *env.tmp;
    }
    return env.current_directory;
}

// The stages after start-up. False after a FATAL ERROR.
bool compile(Compilation& c) {
    if (!run_first_pass(c)) return false;
    if (!lay_out_file(c)) return false;
    SortAhead sort(c);
    if (!run_second_pass(c)) return false;
    if (!install_text_pointers(c)) return false;
    const std::int32_t head = sort.take();
    if (!write_keywords(c, head)) return false;
    return write_max_keyword_length(c);
}

} // namespace

int run_kivcomp(std::span<const std::string_view> arguments, Output& output, const CompilerEnvironment& env) {
    output.console(kivcomp_banner);
    if (arguments.empty()) {
        write_usage(output);
        return 2;
    }
    Diagnostics diagnostics(output);
    Settings settings;
    settings.name = std::string(arguments[0]);
    const ParsedOptions options = apply_options(arguments.subspan(1), settings);
    switch (options.status) {
    case OptionStatus::ok: break;
    case OptionStatus::unrecognized:
        diagnostics.report(false, Level::problem, "Unrecognized option: ", options.bad_argument);
        write_usage(output);
        return 1;
    case OptionStatus::bad_keyword_length:
        diagnostics.report(false, Level::problem, "/w option must specify a keyword size between 41 and 76");
        return 1;
    case OptionStatus::compatibility_length:
        diagnostics.report(false, Level::problem, "Keyword length (/w) must be 41 for KIVDOC compatibility (/h)");
        return 1;
    }

    Compilation c(settings, diagnostics);
    c.helper_threads = env.helper_threads;
    if (env.segment_bytes > 0) c.segment_bytes = env.segment_bytes;
    if (env.group_records > 0) c.group_records = static_cast<std::size_t>(env.group_records);
    const std::string source_name = settings.name + ".SRC";
    const auto source_path = find_existing(source_name, env.current_directory);
    std::error_code ec;
    if (!source_path || !std::filesystem::is_regular_file(*source_path, ec)) {
        diagnostics.report(false, Level::problem, "Could not find input file ", source_name);
        return 1;
    }
    if (!c.source.open(*source_path)) {
        diagnostics.report(false, Level::problem, "Could not open input file ", source_name);
        return 1;
    }
    // Source positions are kept in 4 bytes, with one value reserved.
    if (c.source.length() >= static_cast<std::int64_t>(embedded_slot)) {
        diagnostics.report(false, Level::problem, "Input file too large: ", source_name);
        return 1;
    }
    output.out(expecting_message(settings.format));
    c.read_source_line = reader_for(settings.format);
    // A WordPerfect 5.0 document says where its text begins; every other
    // source is read from its first byte.
    c.source_start = 0;
    if (settings.format == SourceFormat::wordperfect5 && !check_wordperfect_prefix(c.source, c.source_start)) {
        diagnostics.report(false, Level::problem, "Input file is not a WORDPERFECTtm V5.0 document\n");
        return 1;
    }

    if (!c.temp.create(temp_directory(env), settings.record_size())) {
        diagnostics.report(false, Level::problem, "Could not create temporary file: ", c.temp.name());
        return 1;
    }
    const std::string output_name = settings.name + ".KIV";
    const auto output_path = path_for_create(output_name, env.current_directory);
    if (!output_path || !c.output.create(*output_path)) {
        diagnostics.report(false, Level::problem, "Could not open output file ", output_name);
        return 1;
    }
    set_partial_output(c.output.temp_path());

    allocate_keyword_slots(c);
    char message[64];
    std::snprintf(message, sizeof message, "\nMaximum number of keywords = %ld\n", static_cast<long>(c.max_keywords));
    output.out(message);

    bool compiled = false;
    try {
        compiled = compile(c);
    } catch (const std::bad_alloc&) {
        // Memory ran out after start-up: as fatal as a full disk.
        diagnostics.report(false, Level::fatal_error, "Insufficient memory");
    }
    if (!compiled) {
        // The FATAL ERROR clean-up: nothing of the run stays on the disk, and
        // a help file of an earlier run stays as it was.
        c.source.close();
        c.temp.close();
        c.output.close(true);
        clear_partial_output();
        output.flush();
        return 1;
    }
    c.source.close();
    c.temp.close();
    const bool renamed = c.output.commit();
    clear_partial_output();
    if (!renamed) {
        diagnostics.report(false, Level::problem, "Could not open output file ", output_name);
        output.flush();
        return 1;
    }
    output.console("\r\nKIVCOMP complete for file ");
    output.console(settings.name);
    output.console("\r\n");
    output.flush();
    return 0;
}

} // namespace kiv
