// What the command line fixes for one run of the compiler: the source name,
// the source format, the compatibility mode and the maximum keyword length,
// and the option rules that read them from the arguments.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

enum class SourceFormat {
    ascii,        // /A
    wordstar4,    // /S
    wordstar5,    // /S5
    wordperfect4, // /P  (WordPerfect 4.2)
    wordperfect5, // /P5
};

struct Settings {
    static constexpr int default_keyword_length = 41;
    static constexpr int longest_keyword_length = 76;

    std::string name; // as given, without extension
    SourceFormat format = SourceFormat::ascii;
    bool compatibility = false; // /H: restricted help file
    int max_keyword_length = default_keyword_length;

    // Bytes of one temporary KeywordRecord.
    [[nodiscard]] std::size_t record_size() const { return static_cast<std::size_t>(max_keyword_length) + 9; }
};

enum class OptionStatus {
    ok,
    unrecognized,        // `bad_argument` names the argument
    bad_keyword_length,  // a /W value outside 41 to 76
    compatibility_length // /H with a length other than 41
};

struct ParsedOptions {
    OptionStatus status = OptionStatus::ok;
    std::string bad_argument;
};

// Applies the options after the name, left to right, into `settings`.
[[nodiscard]] ParsedOptions apply_options(std::span<const std::string_view> options, Settings& settings);

// The "Expecting" message printed when the source is opened.
[[nodiscard]] std::string_view expecting_message(SourceFormat format);

} // namespace kiv
