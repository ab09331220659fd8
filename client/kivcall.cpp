// The requests, their arguments and how each result is reported: one table
// row per request code.
#include "client/kivcall.hpp"

#include "client/resident_call.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace kiv::session {

namespace {

// Turns a request number and an optional argument into a call to the resident help, and the answer
// into messages and an exit status. The table row for the number supplies a prepare step, which
// checks the argument and builds the data, and a report step, which interprets the result.
// kivcall_main prepares first, so a bad argument is refused before the session is contacted. It
// then probes with request 0 and sends the real request only if the help identifies itself.
constexpr std::size_t settings_size = 469;
constexpr std::size_t keyword_limit = 76; // the longest keyword a help file holds
constexpr std::size_t name_limit = 64;    // the help-file name field

// These start above 3 so that they stay apart from request 1's own results 0 to 3.
constexpr int exit_no_help = 4, exit_refused = 5, exit_usage = 6;

std::vector<std::uint8_t> c_string(const std::string& s) {
    std::vector<std::uint8_t> out(s.begin(), s.end());
    // The zero travels with the text and counts in the data length: a keyword of 76 characters is
    // sent as 77 bytes.
    out.push_back(0);
    return out;
}

// Each prepare step fills the request's data from the argument, or says
// what is wrong and answers false; each report step tells the result and
// gives the exit status.
using Prepare = bool (*)(const std::string& arg, std::vector<std::uint8_t>& data);
using Report = int (*)(const std::string& arg, const Answer& a);

bool keyword(const std::string& arg, std::vector<std::uint8_t>& data) {
    // The limit excludes the closing zero, so 76 characters pass and 77 are refused. An empty
    // keyword is stopped earlier, by needs_argument.
    if (arg.size() > keyword_limit) {
        std::fprintf(stderr, "kivcall: a keyword has at most %zu characters\n", keyword_limit);
        return false;
    }
    data = c_string(arg);
    return true;
}

bool file_name(const std::string& arg, std::vector<std::uint8_t>& data) {
    if (arg.size() > name_limit) {
        std::fprintf(stderr, "kivcall: a help-file name has at most %zu characters\n", name_limit);
        return false;
    }
    data = c_string(arg);
    return true;
}

bool settings_space(const std::string&, std::vector<std::uint8_t>& data) {
    // The zeros are room for the result. An answer is accepted only with as many bytes as the
    // request sent, so this size decides how much comes back.
    data.assign(settings_size, 0);
    return true;
}

bool settings_from(const std::string& arg, std::vector<std::uint8_t>& data) {
    std::vector<char> bytes;
    // With no argument or "-" the snapshot comes from standard input, read to its end.
    if (arg.empty() || arg == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(arg, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kivcall: cannot read %s\n", arg.c_str());
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Only an exact fit is sent on; a snapshot cut short or with extra bytes is refused before the
    // resident settings can change.
    if (bytes.size() != settings_size) {
        std::fprintf(stderr, "kivcall: a settings snapshot has %zu bytes, not %zu\n", settings_size, bytes.size());
        return false;
    }
    data.assign(bytes.begin(), bytes.end());
    return true;
}

// For requests without data: the empty vector also means that the answer must be empty.
bool nothing(const std::string&, std::vector<std::uint8_t>&) {
    return true;
}

// AX becomes the exit status whether or not it has a message here; 0 passes silently.
int show_result(const std::string& arg, const Answer& a) {
    if (a.ax == 1) std::fputs("kivcall: the help file cannot be opened\n", stderr);
    if (a.ax == 2) std::fprintf(stderr, "kivcall: no entry for %s\n", arg.c_str());
    if (a.ax == 3) std::fputs("kivcall: the screen is not in a text mode; nothing shown\n", stderr);
    return a.ax;
}

int plain_result(const std::string&, const Answer& a) {
    return a.ax;
}

int settings_out(const std::string& arg, const Answer& a) {
    // A failed request returns before the file is opened, so an existing snapshot is not
    // truncated.
    if (a.ax != 0) return a.ax;
    if (arg.empty() || arg == "-") {
        std::fwrite(a.data.data(), 1, a.data.size(), stdout);
        return 0;
    }
    std::ofstream out(arg, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(a.data.data()), static_cast<std::streamsize>(a.data.size()));
    if (!out) {
        std::fprintf(stderr, "kivcall: cannot write %s\n", arg.c_str());
        return exit_usage;
    }
    return 0;
}

int unload_result(const std::string&, const Answer& a) {
    // Any result but 0 counts as not removed and is passed on as the exit status.
    std::puts(a.ax == 0 ? "removed" : "not removed: another program has taken over its interrupts");
    return a.ax;
}

// One request as the command line sees it. prepare runs before any contact with the session,
// report only once the help has given a result of its own.
struct RequestCode {
    const char* usage; // the usage line after the code
    // When false, an empty argument is allowed and reaches prepare, which gives it a meaning or
    // ignores it.
    bool needs_argument;
    Prepare prepare;
    Report report;
};

// The position is the request number less one: the first row is request 1, the last request 5.
// Moving a row would send its data under another number.
constexpr std::array<RequestCode, 5> codes = {{
    {"KEYWORD   show the help entry for KEYWORD (returns when the viewer closes)", true, keyword, show_result},
    {"FILE      use another help file (the name with its extension)", true, file_name, plain_result},
    {"[FILE]    read the settings snapshot (469 bytes) into FILE or standard output", false, settings_space,
     settings_out},
    {"[FILE]    write the settings snapshot from FILE or standard input", false, settings_from, plain_result},
    {"          remove the resident help", false, nothing, unload_result},
}};

int usage() {
    std::fputs("usage: kivcall CODE [ARG]\n", stderr);
    for (std::size_t i = 0; i < codes.size(); ++i) std::fprintf(stderr, "  %zu %s\n", i + 1, codes[i].usage);
    return exit_usage;
}

// Explains a call that brought no usable result. The transport status is looked at first; only for
// failed does the session's own status in the answer say why.
int report_failure(const Answer& a, CallStatus status) {
    switch (status) {
    case CallStatus::not_in_session:
        std::fputs("kivcall: not in a session: KIV_SESSION is not set (start one with kivpc, or kivtop)\n", stderr);
        return exit_no_help;
    case CallStatus::no_session:
        std::fputs("kivcall: no resident help answers (KIV_SESSION names no running session)\n", stderr);
        return exit_no_help;
    case CallStatus::untrusted:
        std::fputs(
            "kivcall: KIV_SESSION does not name a private session of yours (or its answer does not fit the request); "
            "nothing was taken from it\n",
            stderr);
        return exit_no_help;
    // These leave the switch for the tests below. The callers come here only when the status is
    // not answered, so in practice this is failed.
    case CallStatus::answered:
    case CallStatus::failed: break;
    }
    // This is the session declining the request; the help's own busy answer arrives in AX and is
    // handled in kivcall_main.
    if (a.status == AnswerStatus::busy) std::fputs("kivcall: the help is busy: a pop-up is open\n", stderr);
    else if (a.status == AnswerStatus::ending)
        std::fputs("kivcall: the session ended before the help answered\n", stderr);
    else std::fputs("kivcall: the session refused the request\n", stderr);
    return exit_refused;
}

} // namespace

int kivcall_main(int argc, char** argv) {
    if (argc < 2) return usage();
    char* end = nullptr;
    const long code = std::strtol(argv[1], &end, 10);
    // Refuses text without digits, trailing characters as in "3x", and numbers outside the table.
    // A number too big for long is clamped by strtol to a limit and fails the range test too.
    if (end == argv[1] || *end != '\0' || code < 1 || code > static_cast<long>(codes.size())) return usage();
    const RequestCode& request = codes[static_cast<std::size_t>(code - 1)];
    const std::string arg = argc > 2 ? argv[2] : "";
    if (request.needs_argument && arg.empty()) return usage();
    std::vector<std::uint8_t> data;
    if (!request.prepare(arg, data)) return exit_usage;

    // As every caller does: first ask whether the help is there at all.
    Answer a;
    // Request 0 carries no data and is used only to identify the help.
    CallStatus status = resident_call(help_service, 0, {}, a);
    if (status != CallStatus::answered) return report_failure(a, status);
    // An answered call proves only that the session runs; the expected word in AX shows that the
    // help is loaded in it.
    if (a.ax != tag_word) {
        std::fputs("kivcall: no resident help answers in this session\n", stderr);
        return exit_no_help;
    }
    status = resident_call(help_service, static_cast<std::uint16_t>(code), data, a);
    if (status != CallStatus::answered) return report_failure(a, status);
    // This and the next test must come before report, which would take these special AX values for
    // results of the request.
    if (a.ax == busy_answer) {
        std::fputs("kivcall: the help is busy: a pop-up is open\n", stderr);
        return exit_refused;
    }
    if (a.ax == 0xFFFF) {
        std::fprintf(stderr, "kivcall: the resident help does not know request %ld\n", code);
        return exit_refused;
    }
    const int result = request.report(arg, a);
    // An exit status keeps only eight bits, so 256 would reach the shell as 0 and look like
    // success; larger results become 5 instead.
    return result >= 0 && result < 256 ? result : exit_refused;
}

} // namespace kiv::session
