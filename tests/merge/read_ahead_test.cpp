// The merge with its read-ahead threads and without them: the same output
// file and the same messages, byte for byte, for sound inputs and for
// inputs whose block directory at some entry lies past the end of the file
// (the message must come after that entry's counter, as it does without
// threads). Runs the merge in this process, in the scratch directory.
#include "merge/merge_driver.hpp"
#include "tests/merge/merge_fixture.hpp"

#include <cstdio>
#include <random>
#include <sstream>

using namespace merge_test;

namespace {

class ReadAheadTest : public MergeTest {
protected:
    struct Result {
        Outcome outcome;
        std::vector<std::uint8_t> output; // empty when no output was left
        std::vector<std::string> files;
    };

    Result merge_here(bool read_ahead) {
        const fs::path back = fs::current_path();
        fs::current_path(dir);
        setenv("TMP", tmp.c_str(), 1);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        std::istringstream in;
        const std::vector<std::string> args = {"one", "two", "out"};
        Result r;
        r.outcome.status = kiv::kivmerge(args, in, out, err, read_ahead);
        auto slurp = [](std::FILE* f) {
            std::string s;
            std::rewind(f);
            for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
            std::fclose(f);
            return s;
        };
        r.outcome.out = slurp(out);
        r.outcome.err = slurp(err);
        fs::current_path(back);
        // TMP names the system's temporary directory too: the next test's
        // scratch directory must not go into this one.
        unsetenv("TMP");
        if (fs::exists(dir / "OUT.KIV")) {
            r.output = read_bytes(dir / "OUT.KIV");
            fs::remove(dir / "OUT.KIV");
        }
        r.files = files();
        return r;
    }

    // Points entry j's text pointer past the end of the file (or at `to`).
    void damage(const std::string& file, std::uint32_t j, std::uint32_t to = 0xF0F0F0F0u) {
        auto bytes = read_bytes(dir / file);
        const std::size_t at = 38 + 12 * std::size_t(j) + 4;
        ASSERT_LT(at + 4, bytes.size());
        for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(to >> (8 * i));
        write_bytes(dir / file, bytes);
    }
};

std::string source(unsigned seed, int count) {
    std::mt19937 rng(seed);
    auto pick = [&](std::uint32_t n) { return std::uint32_t(rng()) % n; };
    const char* words[] = {"print", "open", "close", "read", "seek", "file", "menu", "help"};
    std::string s;
    for (int written = 0; written < count;) {
        for (std::uint32_t i = 0, synonyms = pick(5) == 0 ? 1 + pick(2) : 0; i <= synonyms && written < count;
             ++i, ++written)
            s += "*" + std::string(words[pick(8)]) + " " + std::to_string(pick(5000)) + "\n";
        for (std::uint32_t l = 0, lines = 1 + pick(9); l < lines; ++l) {
            std::string line = words[pick(8)];
            while (line.size() < 50) line += std::string(pick(6) == 0 ? "; " : " ") + words[pick(8)];
            s += line + "\n";
        }
    }
    return s;
}

TEST_F(ReadAheadTest, SameFileAndMessagesWithAndWithoutThreads) {
    compile("one", source(1, 1500));
    compile("two", source(2, 1200));
    const auto pristine_one = read_bytes(dir / "one.KIV");
    const auto pristine_two = read_bytes(dir / "two.KIV");
    struct Case {
        const char* what;
        const char* file; // damaged input, or null
        std::uint32_t entry;
        const char* counter;     // the counter the message must follow
        const char* name;        // as the message gives it
        std::int32_t front = -1; // an entry whose block is made to lie in front of all others
    };
    const Case cases[] = {{"sound", nullptr, 0, nullptr, nullptr},
                          {"input 1 damaged", "one.KIV", 700, "\r701\n", "ONE.KIV"},
                          {"input 1 damaged in a second run", "one.KIV", 300, "\r301\n", "ONE.KIV"},
                          {"input 2 damaged", "two.KIV", 1, "\r2\n", "TWO.KIV"},
                          // Blocks are read in file order: the later entry's
                          // damage is met first, the message still names the earlier.
                          {"two entries damaged", "one.KIV", 100, "\r101\n", "ONE.KIV", 900}};
    for (const Case& c : cases) {
        write_bytes(dir / "one.KIV", pristine_one);
        write_bytes(dir / "two.KIV", pristine_two);
        if (c.file) damage(c.file, c.entry);
        if (c.front >= 0) damage(c.file, std::uint32_t(c.front), 40);
        const Result threaded = merge_here(true);
        const Result alone = merge_here(false);
        EXPECT_EQ(threaded.outcome.status, alone.outcome.status) << c.what;
        EXPECT_EQ(threaded.outcome.out, alone.outcome.out) << c.what;
        EXPECT_EQ(threaded.outcome.err, alone.outcome.err) << c.what;
        EXPECT_EQ(threaded.output, alone.output) << c.what;
        EXPECT_EQ(threaded.files, alone.files) << c.what;
        if (c.file) {
            EXPECT_NE(threaded.outcome.status, 0) << c.what;
            EXPECT_TRUE(threaded.output.empty()) << c.what;
            const std::string& out = threaded.outcome.out;
            const std::size_t at = out.find(" is damaged: ");
            ASSERT_NE(at, std::string::npos) << c.what;
            // The damaged input's pass ends with the damaged entry's counter.
            const std::size_t pass = out.rfind("Analyzing input file", at);
            ASSERT_NE(pass, std::string::npos) << c.what;
            const std::string counters = out.substr(pass, at - pass);
            const std::string ending = std::string(c.counter) + c.name;
            ASSERT_GE(counters.size(), ending.size()) << c.what;
            EXPECT_EQ(counters.substr(counters.size() - ending.size()), ending) << c.what;
        } else {
            EXPECT_EQ(threaded.outcome.status, 0) << threaded.outcome.out;
            EXPECT_FALSE(threaded.output.empty());
        }
    }
}

} // namespace
