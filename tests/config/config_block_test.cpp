// The block's layout: each field at its offset, and the as-built values.
#include "config/config_block.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

// One row pairs an offset in the encoded block with the byte expected there in each of the two
// as-built blocks.
struct ByteAt {
    std::size_t offset;
    std::uint8_t top;
    std::uint8_t run;
};

TEST(ConfigBlock, AsBuiltValuesStandAtTheirOffsets) {
    const auto top = encode_config_block(as_built_kivtop());
    const auto run = encode_config_block(as_built_kivrun());
    // Two-byte fields are stored low byte first, so rows 114 and 115 together say that the paste
    // speed is 99 in both blocks.
    const ByteAt table[] = {
        {32, 0x35, 0x2B},  {33, 0, 0},        {34, 0x08, 0x08},  {36, 0x2B, 0x2B},  {38, 0x08, 0x04},
        {40, 0, 0},        {105, 0x24, 0x20}, {106, 0x0F, 0x02}, {107, 0x30, 0x20}, {108, 0x0B, 0x09},
        {109, 0x0E, 0x0E}, {110, 0x74, 0x71}, {111, 0, 0},       {112, 0, 0},       {113, 4, 2},
        {114, 99, 99},     {115, 0, 0},       {116, 0, 0},       {358, 0x61, 0x6F}, {424, 0, 0},
        {426, 0, 0},
    };
    for (const auto& e : table) {
        EXPECT_EQ(top[e.offset], e.top) << "KIVTOP offset " << e.offset;
        EXPECT_EQ(run[e.offset], e.run) << "KIVRUN offset " << e.offset;
    }
    for (const auto& bytes : {top, run}) {
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "Tarvelo");
        // The explicit length of 4 keeps the NUL in the expected string; built from the literal
        // alone it would end after KIV and not match the four bytes.
        EXPECT_EQ(std::string(bytes.begin() + 28, bytes.begin() + 32), std::string("KIV\0", 4));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 359)), "KIVKIVKI.VID");
        EXPECT_EQ(bytes[7 + 20], 0) << "reserved text is terminated";
    }
}

TEST(ConfigBlock, IdentificationWordIsTheTagsFirstTwoCharacters) {
    EXPECT_EQ(as_built_kivtop().ident_word(), 'K' | ('I' << 8));
}

TEST(ConfigBlock, DecodeReadsBackEveryField) {
    ConfigBlock b = as_built_kivtop();
    b.paste_speed = 0x1234;
    b.review_position = 0xBEEF;
    b.review_count = 7;
    // Entry 219 lands at offset 357, directly before the field at 358, and unused[16] lands at
    // 133, directly before the review position at 134. A shift in either array shows at these
    // edges.
    b.review_entries[219] = 0x5A;
    b.unused[16] = 0xA5;
    b.graphics_view = 0x0102;
    b.help_file = make_config_name("C:\\HELP\\MANUAL");
    b.graphics_dir = make_config_name("D:\\PICS");
    const auto bytes = encode_config_block(b);
    EXPECT_EQ(bytes[114], 0x34);
    EXPECT_EQ(bytes[115], 0x12);
    EXPECT_EQ(bytes[134], 0xEF);
    EXPECT_EQ(bytes[357], 0x5A);
    EXPECT_EQ(bytes[133], 0xA5);
    EXPECT_EQ(bytes[424], 0x02);
    EXPECT_EQ(bytes[426], 'D');
    const auto back = decode_config_block(bytes);
    // Comparing encodings covers the fields with no byte check above, such as review_count: if
    // decode dropped its 7, the second encoding would differ.
    EXPECT_EQ(encode_config_block(back), bytes);
    EXPECT_EQ(config_name_text(back.help_file), "C:\\HELP\\MANUAL");
}

TEST(ConfigBlock, LongNamesAreCutToSixtyFourCharacters) {
    const auto name = make_config_name(std::string(100, 'x'));
    EXPECT_EQ(config_name_text(name).size(), 64u);
    // The 64 characters are followed by a NUL, so a name takes 65 bytes: the one at 359 ends just
    // before the graphics view at 424.
    EXPECT_EQ(name[64], '\0');
}

} // namespace
} // namespace kiv
