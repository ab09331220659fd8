// The requests, their arguments and how each result is reported.
#include "client/kivcall.hpp"

#include "client/resident_call.hpp"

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

constexpr std::size_t kSettingsSize = 469;
constexpr std::size_t kKeywordLimit = 76;  // the longest keyword a help file holds
constexpr std::size_t kNameLimit = 64;     // the help-file name field

constexpr int kNoHelp = 4, kRefused = 5, kUsage = 6;

int usage() {
    std::fputs("usage: kivcall CODE [ARG]\n"
               "  1 KEYWORD   show the help entry for KEYWORD (returns when the viewer closes)\n"
               "  2 FILE      use another help file (the name with its extension)\n"
               "  3 [FILE]    read the settings snapshot (469 bytes) into FILE or standard output\n"
               "  4 [FILE]    write the settings snapshot from FILE or standard input\n"
               "  5           remove the resident help\n",
               stderr);
    return kUsage;
}

std::vector<std::uint8_t> c_string(const std::string& s) {
    std::vector<std::uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

int report_failure(const Answer& a, CallStatus status) {
    if (status == CallStatus::no_session) {
        std::fputs("kivcall: no resident help answers (KIV_SESSION names no running session)\n", stderr);
        return kNoHelp;
    }
    if (a.status == AnswerStatus::busy)
        std::fputs("kivcall: the help is busy: a pop-up is open\n", stderr);
    else if (a.status == AnswerStatus::ending)
        std::fputs("kivcall: the session ended before the help answered\n", stderr);
    else
        std::fputs("kivcall: the session refused the request\n", stderr);
    return kRefused;
}

} // namespace

int kivcall_main(int argc, char** argv) {
    if (argc < 2) return usage();
    char* end = nullptr;
    const long code = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || code < 1 || code > 5) return usage();
    const std::string arg = argc > 2 ? argv[2] : "";

    std::vector<std::uint8_t> data;
    switch (code) {
    case 1:
        if (arg.empty()) return usage();
        if (arg.size() > kKeywordLimit) {
            std::fprintf(stderr, "kivcall: a keyword has at most %zu characters\n", kKeywordLimit);
            return kUsage;
        }
        data = c_string(arg);
        break;
    case 2:
        if (arg.empty()) return usage();
        if (arg.size() > kNameLimit) {
            std::fprintf(stderr, "kivcall: a help-file name has at most %zu characters\n", kNameLimit);
            return kUsage;
        }
        data = c_string(arg);
        break;
    case 3: data.assign(kSettingsSize, 0); break;
    case 4: {
        std::vector<char> bytes;
        if (arg.empty() || arg == "-") {
            bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            std::ifstream in(arg, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "kivcall: cannot read %s\n", arg.c_str());
                return kUsage;
            }
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (bytes.size() != kSettingsSize) {
            std::fprintf(stderr, "kivcall: a settings snapshot has %zu bytes, not %zu\n", kSettingsSize, bytes.size());
            return kUsage;
        }
        data.assign(bytes.begin(), bytes.end());
        break;
    }
    default: break;
    }

    // As every caller does: first ask whether the help is there at all.
    Answer a;
    CallStatus status = resident_call(kHelpService, 0, {}, a);
    if (status != CallStatus::answered) return report_failure(a, status);
    if (a.ax != kTagWord) {
        std::fputs("kivcall: no resident help answers in this session\n", stderr);
        return kNoHelp;
    }
    status = resident_call(kHelpService, static_cast<std::uint16_t>(code), data, a);
    if (status != CallStatus::answered) return report_failure(a, status);

    if (a.ax == kBusyAnswer) {
        std::fputs("kivcall: the help is busy: a pop-up is open\n", stderr);
        return kRefused;
    }
    if (a.ax == 0xFFFF) {
        std::fprintf(stderr, "kivcall: the resident help does not know request %ld\n", code);
        return kRefused;
    }
    switch (code) {
    case 1:
        if (a.ax == 1) std::fputs("kivcall: the help file cannot be opened\n", stderr);
        if (a.ax == 2) std::fprintf(stderr, "kivcall: no entry for %s\n", arg.c_str());
        if (a.ax == 3) std::fputs("kivcall: the screen is not in a text mode; nothing shown\n", stderr);
        break;
    case 3:
        if (a.ax == 0) {
            if (arg.empty() || arg == "-") {
                std::fwrite(a.data.data(), 1, a.data.size(), stdout);
            } else {
                std::ofstream out(arg, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(a.data.data()), static_cast<std::streamsize>(a.data.size()));
                if (!out) {
                    std::fprintf(stderr, "kivcall: cannot write %s\n", arg.c_str());
                    return kUsage;
                }
            }
        }
        break;
    case 5:
        std::puts(a.ax == 0 ? "removed" : "not removed: another program has taken over its interrupts");
        break;
    default: break;
    }
    return a.ax < 256 ? a.ax : kRefused;
}

} // namespace kiv::session
