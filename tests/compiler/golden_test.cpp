// Golden fixtures: each tests/compiler/golden/NAME.src is compiled by the
// real kivcomp with the options named on its first line ("! options: ..."),
// and its diagnostics and a dump of the help file must match NAME.out and
// NAME.dump. KIV_UPDATE_GOLDEN=1 writes the expected files afresh (read
// them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compiler/help_dump.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::vector<std::string> options_of(const std::string& source) {
    std::vector<std::string> options;
    const std::string marker = "! options:";
    if (!source.starts_with(marker)) return options;
    std::istringstream words(source.substr(marker.size(), source.find('\r') - marker.size()));
    for (std::string w; words >> w;) options.push_back(w);
    return options;
}

TEST(Golden, FixturesCompileAsRecorded) {
    const fs::path folder = fs::path(KIV_SOURCE_DIR) / "tests" / "compiler" / "golden";
    const bool update = std::getenv("KIV_UPDATE_GOLDEN") != nullptr;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".src") continue;
        const std::string source = read_file(entry.path());
        test::Scratch s;
        s.write("golden.src", source);
        std::vector<std::string> arguments = {"golden"};
        for (const auto& o : options_of(source)) arguments.push_back(o);
        const auto run = s.kivcomp(arguments);
        const std::string dump = test::dump_help_file(s.work() / "golden.KIV");
        fs::path out_file = entry.path();
        fs::path dump_file = entry.path();
        out_file.replace_extension(".out");
        dump_file.replace_extension(".dump");
        if (update) {
            write_file(out_file, run.out);
            write_file(dump_file, dump);
            continue;
        }
        EXPECT_EQ(run.status, 0) << entry.path();
        EXPECT_EQ(run.out, read_file(out_file)) << entry.path();
        EXPECT_EQ(dump, read_file(dump_file)) << entry.path();
        ++checked;
    }
    if (!update) {
        EXPECT_GE(checked, 4);
    }
}

} // namespace
} // namespace kiv
