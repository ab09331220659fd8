// kivlist on files built with the record encoders: the listing format,
// variants, duplicates, long keywords, command-line mistakes and damage.
#include "tests/tools/tool_fixture.hpp"

namespace kiv::test {
namespace {

HelpFileImage three_keywords(std::uint8_t variant = '0') {
    HelpFileImage image;
    image.variant = variant;
    image.blocks.resize(1);
    image.keywords = {{"apple", 0, 0, false}, {"Banana", 0, 0, false}, {"cherry pie", 0, 0, false}};
    return image;
}

std::string padded(const std::string& k) {
    return k + std::string(k.size() < 41 ? 41 - k.size() : 0, ' ') + "\n";
}

using KivList = ToolTest;

TEST_F(KivList, ListsCountAndPaddedKeywords) {
    write_bytes(dir_ / "fruit.KIV", build_help_file(three_keywords()));
    const auto r = run("kivlist", "fruit");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "       3\n" + padded("apple") + padded("Banana") + padded("cherry pie"));
    EXPECT_EQ(r.err, "");
}

TEST_F(KivList, AnyVariantByteIsListed) {
    for (const std::uint8_t v : {'0', '!', ' ', 'X'}) {
        write_bytes(dir_ / "fruit.KIV", build_help_file(three_keywords(v)));
        const auto r = run("kivlist", "fruit");
        EXPECT_EQ(r.status, 0) << v;
        EXPECT_EQ(r.out.substr(0, 9), "       3\n") << v;
    }
}

TEST_F(KivList, DuplicatesAndLongKeywords) {
    HelpFileImage image;
    image.blocks.resize(1);
    const std::string long_keyword(60, 'k');
    image.keywords = {{"Print", 0, 0, false}, {"PRINT", 0, 0, false}, {long_keyword, 0, 0, false}};
    image.max_keyword_length = 60;
    write_bytes(dir_ / "dup.KIV", build_help_file(image));
    const auto r = run("kivlist", "dup");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "       3\n" + padded("Print") + padded("PRINT") + long_keyword + "\n");
}

TEST_F(KivList, NameIsFoundInAnyCase) {
    write_bytes(dir_ / "fruit.kiv", build_help_file(three_keywords()));
    const auto r = run("kivlist", "FRUIT");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 9), "       3\n");
}

TEST_F(KivList, CommandLineAndFileMistakes) {
    write_bytes(dir_ / "bad.KIV", Bytes{'0', 'K', 'I', 'X', 0, 0, 0, 0});
    struct Case {
        std::string args;
        std::string err;
    };
    const Case cases[] = {
        {"", "Wrong number of args\n"},
        {"a b", "Wrong number of args\n"},
        {"missing", "ERROR: Could not open missing.KIV\n"},
        {"bad", "ERROR: bad.KIV not a valid KIV file\n"},
        {std::string(76, 'n'), "ERROR: name too long: " + std::string(76, 'n') + "\n"},
    };
    for (const auto& c : cases) {
        const auto r = run("kivlist", c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

TEST_F(KivList, DamagedFilesAreReportedByName) {
    const Bytes sound = build_help_file(three_keywords());
    const std::size_t strings = 38 + 12 * 3;
    // Truncated inside the header, inside the index, inside each keyword
    // record; then a record whose length byte runs past the end, and one
    // longer than any keyword may be.
    std::vector<Bytes> damaged;
    for (const std::size_t size :
         {std::size_t{2}, std::size_t{20}, strings - 1, strings + 1, strings + 7, strings + 15, strings + 26}) {
        damaged.emplace_back(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(size));
    }
    Bytes b = sound;
    b[strings + 15] = 70; // the last record would end past the end of the file
    damaged.push_back(b);
    b = sound;
    b[strings] = 100;
    damaged.push_back(b);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        write_bytes(dir_ / "cut.KIV", damaged[i]);
        const auto r = run("kivlist", "cut");
        EXPECT_NE(r.status, 0) << i;
        EXPECT_EQ(r.out, "") << i;
        EXPECT_NE(r.err.find("cut.KIV"), std::string::npos) << i << ": " << r.err;
    }
    // The text area is not read: a file cut behind its keyword records
    // still lists.
    write_bytes(dir_ / "cut.KIV", Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(strings + 27)));
    EXPECT_EQ(run("kivlist", "cut").status, 0);
}

} // namespace
} // namespace kiv::test
