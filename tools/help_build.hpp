// Building a help file from a generated source, as kivman and kivinfo do:
// the source is written in a scratch directory beside NAME.KIV, compiled
// there with the help compiler, and the result renamed into place, so that
// an interrupted or failed run leaves the old file (or none) and never
// half of a new one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Keyword width of the compiler's default, and the widest /W allows.
inline constexpr std::size_t default_keyword_limit = 41;
inline constexpr std::size_t longest_keyword = 76;

class HelpBuild {
public:
    // `program` prefixes the messages and names the scratch directory
    // (".kivman-XXXXXX"); `base` is the source's name in it.
    HelpBuild(std::string program, std::string base);
    ~HelpBuild();
    HelpBuild(const HelpBuild&) = delete;
    HelpBuild& operator=(const HelpBuild&) = delete;

    // Completes `output` to NAME.KIV (an existing file of that name in any
    // case is the one replaced), makes the scratch directory and opens the
    // source. False, with the reason on `err`, when it cannot.
    bool open(const std::string& output, std::ostream& err);
    // The file `open` would replace or create; nothing (said on `err`)
    // when the name is too long.
    [[nodiscard]] std::optional<std::filesystem::path> target_for(const std::string& output, std::ostream& err) const;

    std::ofstream& source() { return source_; }
    [[nodiscard]] const std::filesystem::path& target() const { return target_; }

    // Closes the source, compiles it with keywords up to `keyword_width`
    // characters and renames the help file into place. The compiler's
    // diagnostics go to `out` (only their count when `count_notes`, unless
    // the compilation fails), its banner and progress to the terminal
    // unless `quiet`. 0 when the file was written, else 1 (said on `err`).
    [[nodiscard]] int compile(std::size_t keyword_width, bool quiet, std::ostream& out, std::ostream& err,
                              bool count_notes = false);

    // Removes the scratch directory and what is in it.
    void clean_up();

private:
    std::string program_;
    std::string base_;
    std::filesystem::path target_;
    std::filesystem::path scratch_;
    std::filesystem::path source_file_;
    std::filesystem::path help_file_;
    std::ofstream source_;
};

// The diagnostics in the compiler's printed text.
[[nodiscard]] std::size_t diagnostic_count(std::string_view text);

// What the compiler prints on standard output besides its diagnostics.
[[nodiscard]] std::string without_compiler_notes(std::string text);

} // namespace kiv
