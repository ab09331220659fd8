// Parting one mandoc run's output into its pages and matching its messages
// to them; and real batches through mandoc, with a page that must go alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/man_batch.hpp"
#include "tools/man_render.hpp"

namespace kiv {

TEST(ManBatch, OutputPartsIntoExactlyItsPages) {
    const std::string sep = batch_separator();
    struct Case {
        const char* what;
        std::string output;
        std::size_t count;
        std::vector<std::string> parts; // empty: refused
    };
    // Output of n pages must hold exactly n - 1 separators. With one too few or too many there is
    // no telling which text belongs to which page, so the whole output is refused instead of being
    // parted by guesswork.
    const Case cases[] = {
        {"one page", "A(1)\n", 1, {"A(1)\n"}},
        {"three pages", "a\n" + sep + "b\n" + sep + "c\n", 3, {"a\n", "b\n", "c\n"}},
        {"a page printed nothing", "a\n" + sep + "c\n", 3, {}},
        {"a page held a separator of its own", "a\n" + sep + "b\n" + sep + "c\n", 2, {}},
        {"a ruled line of another width is text",
         "a\n\n" + std::string(40, '-') + "\n\nb\n",
         1,
         {"a\n\n" + std::string(40, '-') + "\n\nb\n"}},
    };
    for (const Case& c : cases) {
        // The parts are views into c.output, which outlives them here; they are copied into
        // strings only for the comparison. A refusal is an empty vector.
        const std::vector<std::string_view> got = split_batch_output(c.output, c.count);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.parts) << c.what;
    }
}

TEST(ManBatch, MessagesNameTheirPage) {
    // The first name is a prefix of the second, so a match has to run up to the colon behind the
    // name. /dev/fd/700 begins with both names and belongs to neither.
    const std::vector<std::string> names{"/dev/fd/7", "/dev/fd/70"};
    struct Case {
        std::string line;
        std::optional<std::size_t> page;
    };
    // The expected page is the position in `names`.
    const Case cases[] = {
        {"mandoc: /dev/fd/7:1:10: UNSUPP: unsupported control character: 0x8", 0},
        {"mandoc: /dev/fd/70:3:1: UNSUPP: unsupported roff request: cu", 1},
        {"mandoc: /dev/fd/700:3:1: UNSUPP: x", std::nullopt},
        {"mandoc: see above the output for UNSUPP messages", std::nullopt},
        {"/dev/fd/7:1:1: not from mandoc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(message_page(c.line, names), c.page) << c.line;
}

TEST(ManBatch, EachPageAsMandocGivesItAloneAndTheUnsupportedOneLeftOut) {
    // The emptiness test comes first because front() on an empty vector is undefined.
    if (formatter_order("mandoc").empty() || formatter_order("mandoc").front() != Formatter::mandoc)
        GTEST_SKIP() << "mandoc is not installed";
    // Two pages use man macros and the last uses mdoc, so the batch also mixes macro sets.
    const std::vector<std::string> pages{
        ".TH ONE 1\n.SH NAME\none \\- first\n.SH DESCRIPTION\nText of \\fBone\\fR.\n",
        ".TH TWO 1\n.SH NAME\ntwo \\- second\n.SH DESCRIPTION\nBefore.\n.fc\nAfter.\n",
        ".Dd January 1, 2027\n.Dt THREE 1\n.Os\n.Sh NAME\n.Nm three\n.Nd third\n.Sh DESCRIPTION\n.Fl q\n",
    };
    const MandocBatch batch = render_mandoc_batch(std::vector<std::string_view>(pages.begin(), pages.end()));
    ASSERT_EQ(batch.pages.size(), pages.size());
    EXPECT_FALSE(batch.pages[1].has_value()); // mandoc does not support .fc
    for (std::size_t k : {0u, 2u}) {
        ASSERT_TRUE(batch.pages[k].has_value()) << k;
        // The same page in a batch of its own: equal text shows that its neighbours, the
        // unsupported one included, left no trace in it.
        const MandocBatch alone = render_mandoc_batch({pages[k]});
        ASSERT_TRUE(alone.pages[0].has_value()) << k;
        EXPECT_EQ(*batch.pages[k], *alone.pages[0]) << k;
        EXPECT_NE(batch.pages[k]->find(k == 0 ? "first" : "third"), std::string::npos) << *batch.pages[k];
    }
}

// mandoc's text comes through a pipe drained while it runs: more than the
// pipe holds must come back whole, each page in its place.
TEST(ManBatch, TextLargerThanThePipeComesBackWhole) {
    if (formatter_order("mandoc").empty() || formatter_order("mandoc").front() != Formatter::mandoc)
        GTEST_SKIP() << "mandoc is not installed";
    // Enough to pass 1 MiB by the row text alone: 480000 bytes for "row" and the line ends plus
    // 608890 digits make 1088890, against 1048576. A noticeably smaller count could fail the size
    // check below.
    constexpr int lines = 120000;
    std::string big = ".TH BIG 1\n.SH NAME\nbig \\- large\n.SH DESCRIPTION\n";
    // The .br after each row stops mandoc from filling several rows into one line; the search
    // below needs each row at the end of its line.
    for (int k = 0; k < lines; ++k) big += "row" + std::to_string(k) + "\n.br\n";
    const std::vector<std::string> pages{big, ".TH SMALL 1\n.SH NAME\nsmall \\- after it\n"};
    const MandocBatch batch = render_mandoc_batch(std::vector<std::string_view>(pages.begin(), pages.end()));
    ASSERT_EQ(batch.pages.size(), 2u);
    ASSERT_TRUE(batch.pages[0].has_value());
    ASSERT_TRUE(batch.pages[1].has_value());
    EXPECT_GT(batch.pages[0]->size(), std::size_t{1} << 20); // more than the largest pipe
    std::size_t rows = 0, at = 0;
    for (int k = 0; k < lines; ++k) {
        // Each search starts at the previous hit, so rows out of order are not found and the scan
        // stays linear. The line end in the pattern keeps "row1" from matching "row10".
        at = batch.pages[0]->find("row" + std::to_string(k) + "\n", at);
        // Stopping at the first gap leaves `rows` equal to the number of the missing row, which
        // the failure message then shows.
        if (at == std::string::npos) break;
        ++rows;
    }
    EXPECT_EQ(rows, static_cast<std::size_t>(lines));
    EXPECT_NE(batch.pages[1]->find("after it"), std::string::npos) << *batch.pages[1];
}

} // namespace kiv
