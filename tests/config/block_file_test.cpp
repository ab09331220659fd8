// The block in an executable file: the build's trailer, the refusals of
// files that are not the program's, and a write-back that changes only the
// edited bytes.
#include "config/block_file.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kiv {
namespace {

namespace fs = std::filesystem;

using test::read_bytes;
using test::write_bytes;

// Checks how the configuration block is found, read and rewritten in files made for each test, and
// in the probe program that the build stamped. The usual path is locate_config_block, which fills
// a ConfigWindow from the end of the file, then read_config_fields, store_config_fields into the
// same window, and write_config_window. Tests compare whole files before and after, so bytes
// changed outside the edited fields show up. The files live in the fixture's temporary directory.
class BlockFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes files under an
    // empty path.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    // A stand-in executable: filler, the block somewhere in the last 4096
    // bytes, and filler after it.
    fs::path make_file(std::size_t before, std::size_t after, const ConfigBlock& block) {
        // Both fillers vary from byte to byte, so a window written back at a shifted position
        // would alter the file visibly.
        std::vector<std::uint8_t> bytes(before);
        for (std::size_t i = 0; i < before; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        const auto enc = encode_config_block(block);
        bytes.insert(bytes.end(), enc.begin(), enc.end());
        for (std::size_t i = 0; i < after; ++i) bytes.push_back(static_cast<std::uint8_t>(0xC3 ^ i));
        const auto p = dir_ / "KIVTOP.EXE";
        write_bytes(p, bytes);
        return p;
    }

    // Has to stay ahead of dir_, which is initialised from it; members are built in the order they
    // are declared.
    test::TempDir temp_{"kiv-block"};
    fs::path dir_ = temp_.path();
};

TEST_F(BlockFile, FindsTheBlockTheBuildAppendedToAnExecutable) {
    const fs::path probe = KIV_PROBE;
    ConfigWindow w;
    ASSERT_EQ(locate_config_block(probe, BlockAccess::read_only, w), BlockFileStatus::ok);
    // The window is the last stretch of the file, so its start plus its size is the file's length.
    EXPECT_EQ(w.position + config_window_size, fs::file_size(probe));
    // Comparing the encoded forms covers all encoded fields at once.
    EXPECT_EQ(encode_config_block(read_config_fields(w)), encode_config_block(as_built_kivtop()));
}

TEST_F(BlockFile, AProgramReadsItsOwnBlock) {
    // Runs the probe as a process of its own, so the block is read from the file of a running
    // program.
    const auto r = test::run_command(test::quoted(KIV_PROBE));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "35/08 2B/08 speed 99 file '' video 'KIVKIVKI.VID'\n");
}

TEST_F(BlockFile, StampingTwiceReplacesTheTrailer) {
    const auto p = dir_ / "prog";
    // 5000 bytes without a block, so the first stamp has to append its trailer.
    write_bytes(p, std::vector<std::uint8_t>(5000, 0x90));
    ASSERT_EQ(append_config_trailer(p, as_built_kivtop()), BlockFileStatus::ok);
    ASSERT_EQ(append_config_trailer(p, as_built_kivrun()), BlockFileStatus::ok);
    // 5000 plus one window of 4096 is 9096; a second trailer added behind the first would make it
    // 13192.
    EXPECT_EQ(fs::file_size(p), 5000u + config_window_size);
    ConfigBlock b;
    ASSERT_EQ(read_own_config_block(p, b), BlockFileStatus::ok);
    EXPECT_EQ(b.quick_shift, 0x04) << "the second stamp's values";
}

TEST_F(BlockFile, RefusesFilesThatDoNotCarryTheBlock) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        BlockFileStatus expected;
    };
    // The window of a 6000-byte file starts at 1904, so the signature at 5000 is well inside it.
    // Only the tag at 5028 is wrong, "KIX" in place of "KIV".
    std::vector<std::uint8_t> no_tag(6000, 0);
    std::copy_n("Tarvelo", 7, no_tag.begin() + 5000);
    std::copy_n("KIX", 3, no_tag.begin() + 5028);
    // Holds a complete block but is one byte shorter than the window, so its size alone must cause
    // the refusal.
    std::vector<std::uint8_t> short_file = [] {
        std::vector<std::uint8_t> b(config_window_size - 1, 0);
        const auto enc = encode_config_block(as_built_kivtop());
        std::copy(enc.begin(), enc.end(), b.begin());
        return b;
    }();
    // A block that starts past the first 4064 positions of the window is not
    // looked for: it would not fit a rewrite of the window.
    std::vector<std::uint8_t> too_late(config_window_size + 100, 0);
    // The file has 4196 bytes and its window starts at 100. The signature at 4176 is therefore at
    // window position 4076, past the limit of 4064.
    std::copy_n("Tarvelo", 7, too_late.end() - 20);
    const Case cases[] = {
        {"Tarvelo without KIV 28 bytes on", no_tag, BlockFileStatus::not_valid},
        {"shorter than 4096 bytes", short_file, BlockFileStatus::not_valid},
        {"signature too near the end", too_late, BlockFileStatus::not_valid},
    };
    for (const auto& c : cases) {
        const auto p = dir_ / "KIVTOP.EXE";
        write_bytes(p, c.bytes);
        ConfigWindow w;
        EXPECT_EQ(locate_config_block(p, BlockAccess::read_write, w), c.expected) << c.what;
        // The file was opened for writing, so a refusal also has to leave its contents alone.
        EXPECT_EQ(read_bytes(p), c.bytes) << c.what << ": file untouched";
    }
    ConfigWindow w;
    EXPECT_EQ(locate_config_block(dir_ / "missing.exe", BlockAccess::read_write, w), BlockFileStatus::cannot_open);
    EXPECT_EQ(block_file_message(BlockFileStatus::not_valid, "KIVTOP.EXE"), "Not a valid KIVTOP.EXE file");
    EXPECT_EQ(block_file_message(BlockFileStatus::cannot_open, "KIVTOP.EXE"), "Cannot find KIVTOP.EXE");
    EXPECT_EQ(block_file_message(BlockFileStatus::read_error, "KIVTOP.EXE"), "Read error on KIVTOP.EXE");
    EXPECT_EQ(block_file_message(BlockFileStatus::write_error, "KIVTOP.EXE"), "Write error on KIVTOP.EXE - reinstall");
}

TEST_F(BlockFile, FindsTheFirstFullMatchInTheWindow) {
    ConfigBlock b = as_built_kivtop();
    const auto p = make_file(9000, 3000, b);
    ConfigWindow w;
    ASSERT_EQ(locate_config_block(p, BlockAccess::read_write, w), BlockFileStatus::ok);
    // block_at counts from the start of the window, so the window's file position has to be added
    // to get 9000.
    EXPECT_EQ(w.position + w.block_at, 9000u);
}

TEST_F(BlockFile, SavingWithoutChangesWritesAnIdenticalFile) {
    ConfigBlock b = as_built_kivtop();
    // The name has 20 characters and fills the 21-byte field together with its terminator.
    b.help_file = make_config_name("C:\\DOCS\\LONGHELPNAME");
    const auto p = make_file(5000, 1200, b);
    const auto before = read_bytes(p);
    ConfigWindow w;
    ASSERT_EQ(locate_config_block(p, BlockAccess::read_write, w), BlockFileStatus::ok);
    // Storing the fields just read must be neutral: a field encoded in another way than it was
    // read would change the file.
    store_config_fields(w, read_config_fields(w));
    ASSERT_EQ(write_config_window(w), BlockFileStatus::ok);
    EXPECT_EQ(read_bytes(p), before);
}

TEST_F(BlockFile, WriteBackChangesOnlyTheEditedFields) {
    ConfigBlock b = as_built_kivtop();
    b.help_file = make_config_name("C:\\DOCS\\LONGHELPNAME");
    b.review_count = 3; // run-time state the installer must not touch
    // Set to a value of its own so that a store which cleared or rebuilt the entries would show in
    // the comparison.
    b.review_entries[5] = 0x77;
    const std::size_t at = 5000;
    const auto p = make_file(at, 1200, b);
    const auto before = read_bytes(p);

    ConfigWindow w;
    ASSERT_EQ(locate_config_block(p, BlockAccess::read_write, w), BlockFileStatus::ok);
    ConfigBlock edited = read_config_fields(w);
    // Each attribute gets a distinct value; two fields stored in each other's place could not both
    // read back as intended.
    edited.attr_normal = 0x1F;
    edited.attr_selection = 0x70;
    edited.attr_underline = 0x01;
    edited.attr_bold = 0x02;
    edited.attr_italic = 0x03;
    edited.attr_border = 0x04;
    edited.attr_caption = 0x05;
    edited.review_count = 0; // ignored by the store
    store_config_fields(w, edited);
    ASSERT_EQ(write_config_window(w), BlockFileStatus::ok);
    const auto after = read_bytes(p);
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Offsets are counted from the block's start. A change ahead of the block would wrap to a
        // huge unsigned number and fail the comparison too.
        if (after[i] != before[i]) changed.push_back(i - at);
    }
    // Seven edited attributes, seven offsets. The review_count set to 0 above would add another if
    // the store took it over.
    EXPECT_EQ(changed, (std::vector<std::size_t>{105, 106, 107, 108, 109, 110, 358}));

    // A shorter help file name: the terminator moves, the old tail stays.
    ConfigWindow w2;
    // Locates the block again in the file as just written, so the second edit also proves that the
    // first left a valid block.
    ASSERT_EQ(locate_config_block(p, BlockAccess::read_write, w2), BlockFileStatus::ok);
    ConfigBlock renamed = read_config_fields(w2);
    renamed.help_file = make_config_name("A:\\X");
    store_config_fields(w2, renamed);
    ASSERT_EQ(write_config_window(w2), BlockFileStatus::ok);
    const auto renamed_bytes = read_bytes(p);
    // The help file field is the 21 bytes from offset 40 of the block.
    const std::string field(renamed_bytes.begin() + static_cast<long>(at + 40),
                            renamed_bytes.begin() + static_cast<long>(at + 40 + 21));
    // "A:\X" and its terminator cover the first 5 bytes, "C:\DO", and the other 16 stay as they
    // were. The explicit length is needed because the expected text contains a zero byte.
    EXPECT_EQ(field, std::string("A:\\X\0CS\\LONGHELPNAME\0", 21));
}

} // namespace
} // namespace kiv
