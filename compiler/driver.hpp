// KIVCOMP's main program as a function: the command line, the start-up
// checks, both passes and the writing of the keywords, and the clean-up that
// leaves no partial output behind. The kivcomp command and the tests call
// it the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compiler/output.hpp"

namespace kiv {

struct CompilerEnvironment {
    std::filesystem::path current_directory;
    std::optional<std::string> tmp; // the TMP variable, when set
    bool helper_threads = true;     // KIV_THREADS=0 turns them off
    // The size of the parts of a source that threads read side by side in
    // the first pass, and the records per group in the second (0: the
    // defaults); KIV_SEGMENT_BYTES and KIV_GROUP_RECORDS set them, for the
    // tests of the seams.
    std::int64_t segment_bytes = 0;
    std::int64_t group_records = 0;
};

// Runs one compilation; the arguments follow the program name. Returns 0 on
// success, 1 after a PROBLEM or FATAL ERROR, 2 when there was nothing to do
// (no arguments: the usage text).
[[nodiscard]] int run_kivcomp(std::span<const std::string_view> arguments, Output& output,
                              const CompilerEnvironment& environment);

inline constexpr std::string_view kivcomp_banner = "\r\nKIVCOMP V3.02 - Help File Compiler\r\n";

} // namespace kiv
