// The resolver on a real directory tree with mixed-case names.
#include "pc/names.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

// Checks how DOS names, in whatever case they are typed, resolve to host paths on real files.
// SetUp builds a small mixed-case tree before each test, and the tests hand its root to the
// resolver as the current directory. Expected paths are spelled as on disk, so a result that
// merely echoes a name typed in another case fails.
class NamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = temp.path();
        ASSERT_FALSE(root.empty());
        fs::create_directories(root / "Docs" / "sub");
        std::ofstream(root / "help.src") << "x";
        std::ofstream(root / "Docs" / "Manual.SRC") << "y";
        std::ofstream(root / "Docs" / "sub" / "pic.pcx") << "z";
    }
    kiv::test::TempDir temp{"kiv-names"};
    fs::path root;
};

TEST_F(NamesTest, FindsAnySpelling) {
    struct Case {
        const char* dos;
        const char* host;
    };
    // Only the spelling is corrected: the last row keeps . and .. as path parts, so the expected
    // path is not shortened to help.src.
    const Case cases[] = {
        {"help.src", "help.src"},
        {"HELP.SRC", "help.src"},
        {"docs\\manual.src", "Docs/Manual.SRC"},
        {"DOCS/SUB/PIC.PCX", "Docs/sub/pic.pcx"},
        {"docs\\.\\..\\Help.Src", "Docs/./../help.src"},
    };
    for (const auto& c : cases) {
        auto found = kiv::find_existing(c.dos, root);
        ASSERT_TRUE(found) << c.dos;
        EXPECT_EQ(*found, root / c.host) << c.dos;
    }
}

TEST_F(NamesTest, MissingAndOtherDrives) {
    EXPECT_FALSE(kiv::find_existing("nothere.src", root));
    EXPECT_FALSE(kiv::find_existing("nodir\\help.src", root));
    EXPECT_FALSE(kiv::find_existing("A:help.src", root));
    EXPECT_FALSE(kiv::find_existing("", root));
}

TEST_F(NamesTest, DriveAndRoot) {
    EXPECT_EQ(*kiv::dos_to_host("C:\\tmp\\x", root), fs::path("/tmp/x"));
    EXPECT_EQ(*kiv::dos_to_host("c:x", root), root / "x");
    EXPECT_EQ(*kiv::dos_to_host("/tmp", root), fs::path("/tmp"));
    // The drive letter comes off an absolute host path, and the slashes from root may stand beside
    // backslashes in one name.
    auto found = kiv::find_existing("C:" + root.string() + "\\DOCS\\manual.src", root);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, root / "Docs" / "Manual.SRC");
}

TEST_F(NamesTest, CreateReusesExistingSpelling) {
    EXPECT_EQ(*kiv::path_for_create("HELP.SRC", root), root / "help.src");
    EXPECT_EQ(*kiv::path_for_create("docs\\NEW.KIV", root), root / "Docs" / "NEW.KIV");
    EXPECT_FALSE(kiv::path_for_create("missing\\NEW.KIV", root));
    EXPECT_FALSE(kiv::path_for_create("help.src\\NEW.KIV", root));
}

TEST_F(NamesTest, ExactMatchWinsOverOtherCase) {
    // This needs a case-sensitive file system: elsewhere it would overwrite help.src instead of
    // making a second file.
    std::ofstream(root / "HELP.SRC") << "upper";
    EXPECT_EQ(*kiv::find_existing("HELP.SRC", root), root / "HELP.SRC");
    EXPECT_EQ(*kiv::find_existing("help.src", root), root / "help.src");
    // Neither spelling exact: the first in byte order, whatever the directory order.
    EXPECT_EQ(*kiv::find_existing("Help.Src", root), root / "HELP.SRC");
}
