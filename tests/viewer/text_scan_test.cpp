// The Keyword Menu's full-text scan over a file large enough for it to read
// the text area once, front to back: for each text, the entries it stops at
// one scan after another are those that searching entry after entry finds,
// with the same matches, and a scan of the whole file reads its bytes about
// once (counted on their way through INT 21h, with the io buffer Kivtop has).
#include "tests/viewer/reader_machine.hpp"

#include "viewer/keyword_menu.hpp"
#include "viewer/lookup.hpp"
#include "viewer/text_scan.hpp"

#include "format/help_writer.hpp"
#include "format/nibble_code.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kiv::test {
namespace {

constexpr int entries = 3000;
constexpr int needle_every = 29;
const std::vector<std::string> filler = {"the",  "line", "of",     "plain", "text", "in",  "this", "entry", "window",
                                         "help", "menu", "screen", "press", "a",    "key", "to",   "see",   "more"};

// Entries in an order unlike the index's (a multiplicative shuffle of their
// numbers), a synonym now and then, an embedded keyword here and there; and
// in every 29th entry a needle, at a column that moves: jinx in plain text,
// jumbo across bold toggles, jolly in a caption, jester in a notes line,
// jewel at a note's start, a tilde (stored as a literal) in tilde~mark.
std::string scan_source() {
    std::string s;
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < entries; ++i) {
        const int serial = (i * 1237) % entries;
        s += "*k" + std::to_string(100000 + serial) + "\r\n";
        if (i % 9 == 4) s += "*syn" + std::to_string(100000 + serial) + "\r\n";
        const std::uint32_t lines = 4 + next(12);
        for (std::uint32_t l = 0; l < lines; ++l) {
            if (l == 2 && i % 23 == 7) s += "%emb" + std::to_string(100000 + serial) + "\r\n";
            std::string line;
            for (std::uint32_t w = 0, words = 3 + next(9); w < words; ++w)
                line += filler[next(static_cast<std::uint32_t>(filler.size()))] + " ";
            if (i % needle_every == 13 && l == lines - 1) {
                switch ((i / needle_every) % 7) {
                case 1: line += "ju\\2mbo\\2 bold"; break;
                case 2: line = "?13 (1,2) PIC.PCX \"" + line.substr(0, next(20)) + "a jolly one\""; break;
                case 3: line = "]" + line.substr(0, next(30)) + " jester"; break;
                case 4: line = "]jewel " + line.substr(0, next(30)); break;
                case 5: line += "tilde~mark"; break;
                default: line += "jinx"; break;
                }
            }
            s += line + "\r\n";
        }
    }
    return s;
}

const char* const scan_texts[] = {"jinx", "inx", "jumbo", "mbo", "jolly", "jester", "]jewel", "de~ma", "jinxes"};

struct Found {
    std::int32_t index = 0;
    SearchMatch match{};
};

class TextScanTest : public ReaderMachine {
protected:
    void SetUp() override {
        ReaderMachine::SetUp();
        compile("big", scan_source());
        config_.help_file = make_config_name("big.kiv");
        // Every DOS read counted on its way, as the machine delivers it.
        const pc::FarPtr dos = machine_.vector(0x21);
        const pc::FarPtr counter{0x5F00, 0x0000};
        machine_.set_handler(counter, [this, dos](pc::Machine& m, pc::Regs& r) {
            const bool read = r.ah() == 0x3F;
            m.call_interrupt_handler(dos, r);
            if (read && !r.cf) bytes_read_ += r.ax;
            if (read && r.ax > escape_on_read_over_) {
                escape_on_read_over_ = 0xFFFF;
                m.keyboard().press(pc::key(pc::scan::esc));
                m.keyboard().press(pc::key(pc::scan::esc));
            }
        });
        machine_.set_vector(0x21, counter);
    }

    void set_text(const std::string& text) {
        state_.search_text.fill('\0');
        std::memcpy(state_.search_text.data(), text.data(), text.size());
        state_.search_length = static_cast<std::uint16_t>(text.size());
    }

    // Entry after entry from the first, as one scan step searches each: the
    // entries found, each scan going on after the last one found and
    // passing over the text it had.
    std::vector<Found> searched_one_by_one(const std::string& text) {
        set_text(text);
        std::vector<Found> found;
        EXPECT_EQ(help_.open("big.kiv"), HelpOpenResult::ok);
        keyword_count_ = help_.keyword_count();
        std::uint32_t last = 0;
        for (std::int32_t i = 0; i < help_.keyword_count(); ++i) {
            state_.search_again = false;
            if (!help_.help_load_keyword(i) || help_.entry().text_pointer == last) continue;
            last = help_.entry().text_pointer;
            if (help_.help_read_directory() && text_search(fe_)) found.push_back({i, state_.match});
        }
        help_.close();
        return found;
    }

    // The Keyword Menu's scan run again and again, as the viewer's "Scan next
    // entries?" does, until it reaches the last keyword.
    std::vector<Found> scanned(const std::string& text, std::size_t expected) {
        set_text(text);
        std::vector<Found> found;
        state_.menu_top = state_.menu_cursor = 0;
        state_.last_scanned_text = 0;
        for (;;) {
            // The last scan ends on the last keyword with a beep, and the
            // menu waits for a key: ESC then.
            if (found.size() == expected) escape_when_the_scan_ends();
            const std::uint16_t code = keyword_menu(kivtop_fe_, true);
            if (code != screen_code::viewer_marked) break;
            found.push_back({state_.keyword_index, state_.match});
            if (found.size() > expected) break;
            state_.menu_cursor = state_.keyword_index + 1;
            state_.menu_top = state_.keyword_index;
            state_.last_scanned_text = kivtop_help_.entry().text_pointer;
            kivtop_help_.close();
        }
        kivtop_help_.close();
        return found;
    }

    // Checked every tick (the scan's key checks let the clock run): once the
    // scan has ended on the last keyword, these keys.
    void when_the_scan_ends(const std::vector<pc::KeyPress>& keys) {
        machine_.virtual_clock()->at_tick(machine_.ticks() + 1, [this, keys](pc::Machine&) {
            if (state_.menu_cursor == keyword_count_ - 1 && state_.last_scanned_text == 0) {
                script(keys);
            } else {
                when_the_scan_ends(keys);
            }
        });
    }
    void escape_when_the_scan_ends() { when_the_scan_ends({pc::key(pc::scan::esc)}); }

    // Files laid out byte by byte: e a one-nibble character, j and x
    // two-nibble ones, the tilde stored as a literal.
    static NibbleTables letter_tables() {
        CharCounts counts{};
        for (int i = 0; i < 50; ++i)
            count_line(counts, "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee taoinshrdlucmfwyp");
        count_line(counts, "gbvkjxqz0123456789.,");
        return build_tables(counts);
    }
    [[nodiscard]] std::vector<std::uint8_t> stored(const std::string& line) const {
        const EncodedLine e = encode_line(line, codes_);
        return {e.stored().begin(), e.stored().end()};
    }
    // Lines of one-nibble characters, `bytes` stored bytes in all.
    void padding(std::size_t bytes, BlockImage& block) const {
        for (; bytes > 0; bytes -= std::min<std::size_t>(bytes, 250))
            block.lines.push_back(stored(std::string(2 * std::min<std::size_t>(bytes, 250), 'e')));
    }
    const NibbleTables tables_ = letter_tables();
    const CodeMap codes_ = make_code_map(tables_);

    std::uint64_t bytes_read_ = 0;
    // A DOS read of more bytes than this (the sweep's) presses ESC twice.
    std::uint16_t escape_on_read_over_ = 0xFFFF;
    std::int32_t keyword_count_ = 0;
    // The scan under test reads through an io buffer of Kivtop's size.
    HelpFile kivtop_help_{machine_, pc::FarPtr{0x4000, 0x0000}, help_io_size};
    FrontEnd kivtop_fe_{machine_,
                        screen_,
                        kernel_,
                        config_,
                        state_,
                        kivtop_help_,
                        pc::FarPtr{0x7000, 0x0000},
                        pc::FarPtr{0x7000, 0x1000},
                        pc::FarPtr{0x7000, 0x2000}};
};

TEST_F(TextScanTest, FindsWhatSearchingEntryByEntryFinds) {
    const struct {
        const char* text;
        bool somewhere;
    } cases[] = {{"jinx", true},   {"JINX", true},  {"jumbo", true},  {"jolly", true},  {"jester", true},
                 {"]jewel", true}, {"de~ma", true}, {"ji nx", false}, {"jinxes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Found> expected = searched_one_by_one(c.text);
        ASSERT_EQ(!expected.empty(), c.somewhere);
        const std::vector<Found> got = scanned(c.text, expected.size());
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].index, expected[k].index) << k;
            EXPECT_EQ(got[k].match.line, expected[k].match.line) << k;
            EXPECT_EQ(got[k].match.column, expected[k].match.column) << k;
            EXPECT_EQ(got[k].match.raw_offset, expected[k].match.raw_offset) << k;
        }
        EXPECT_EQ(state_.menu_cursor, keyword_count_ - 1) << "the last scan went to the last keyword";
    }
}

TEST_F(TextScanTest, AfterTheSweepEachEntryIsFoundOrPassedOverAsSearchingItAloneSays) {
    // "key" stands in most entries; "see more" has only one-nibble
    // characters, which give the sweep no place to mark, so there is none.
    std::vector<const char*> texts(std::begin(scan_texts), std::end(scan_texts));
    texts.push_back("key");
    texts.push_back("see more");
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const bool common = std::string_view(text) == "key" || std::string_view(text) == "see more";
        set_text(text);
        ASSERT_EQ(help_.open("big.kiv"), HelpOpenResult::ok);
        ASSERT_EQ(kivtop_help_.open("big.kiv"), HelpOpenResult::ok);
        TextScan scan(state_, kivtop_help_.tables(), 0, kivtop_help_.keyword_count());
        int reads = 0;
        while (scan.sweep_step(kivtop_help_)) ++reads;
        if (std::string_view(text) == "see more") {
            EXPECT_EQ(scan.swept_to(), kivtop_help_.text_start());
        } else {
            EXPECT_GT(reads, 100);
            EXPECT_EQ(scan.swept_to(), kivtop_help_.file_size()) << "the sweep went through the file";
        }
        int found = 0;
        for (std::int32_t i = 0; i < help_.keyword_count(); ++i) {
            ASSERT_TRUE(help_.help_load_keyword(i) && kivtop_help_.help_load_keyword(i));
            state_.search_again = false;
            const bool alone = help_.help_read_directory() && text_search(fe_);
            const SearchMatch match = state_.match;
            state_.search_again = false;
            state_.match = {};
            ASSERT_EQ(scan.search_entry(kivtop_fe_), alone) << i;
            if (!alone) continue;
            ++found;
            EXPECT_EQ(state_.match.line, match.line) << i;
            EXPECT_EQ(state_.match.column, match.column) << i;
        }
        EXPECT_EQ(found > 0, std::string_view(text) != "jinxes") << "the needles are where the source puts them";
        if (common) {
            EXPECT_GT(found, 100);
        }
        help_.close();
        kivtop_help_.close();
    }
}

// Needles laid byte by byte across the places where the sweep's pieces and
// reads meet: a text line whose j and literal tilde start half a byte
// further on in each file, just before the first piece's end and just
// before the first read's end, and a notes line that the first read cuts.
TEST_F(TextScanTest, NeedlesAcrossThePiecesAndReadsOfTheSweep) {
    HelpFileImage image;
    image.tables = tables_;
    const std::uint64_t text_start = 38 + 3 * 12 + 3 * 3 + title_block_size; // keywords a, b, c
    for (std::size_t shift = 0; shift < 48; ++shift) {
        SCOPED_TRACE(shift);
        image.blocks.assign(3, {});
        image.keywords = {{"a", 0}, {"b", 1}, {"c", 2}};
        const std::string needle = std::string(shift, 'e') + "jinx de~ma";
        std::uint64_t at = text_start;
        padding(236, image.blocks[0]);
        image.blocks[0].lines.push_back(stored(needle));
        at += 236 + image.blocks[0].lines.back().size() + 4 + 2;
        padding(2816 - 12 - at + text_start, image.blocks[1]);
        image.blocks[1].lines.push_back(stored(needle));
        at = text_start + 2816 - 12 + image.blocks[1].lines.back().size() + 4 + image.blocks[1].lines.size();
        padding(3010 + shift / 2 - (at - text_start), image.blocks[2]);
        image.blocks[2].lines.push_back(store_notes_line(std::string(52, 'e') + " jinx de~ma"));
        write_bytes(file("align.kiv"), build_help_file(image));

        for (const char* text : {"jinx", "de~ma"}) {
            SCOPED_TRACE(text);
            set_text(text);
            ASSERT_EQ(help_.open("align.kiv"), HelpOpenResult::ok);
            ASSERT_EQ(kivtop_help_.open("align.kiv"), HelpOpenResult::ok);
            ASSERT_EQ(kivtop_help_.text_start(), text_start);
            TextScan scan(state_, kivtop_help_.tables(), 0, kivtop_help_.keyword_count());
            while (scan.sweep_step(kivtop_help_)) {}
            ASSERT_EQ(scan.swept_to(), kivtop_help_.file_size());
            for (std::int32_t i = 0; i < 3; ++i) {
                ASSERT_TRUE(help_.help_load_keyword(i) && kivtop_help_.help_load_keyword(i));
                state_.search_again = false;
                ASSERT_TRUE(help_.help_read_directory() && text_search(fe_)) << i;
                state_.search_again = false;
                EXPECT_TRUE(scan.search_entry(kivtop_fe_)) << i;
            }
            help_.close();
            kivtop_help_.close();
        }
    }
}

// More places than the sweep keeps: it ends at the first it cannot mark,
// and the entries from there on are searched as before.
TEST_F(TextScanTest, TooManyPlacesEndTheSweepWhereItIs) {
    HelpFileImage image;
    image.tables = tables_;
    const int blocks = 1200; // the needle in every other one, too far apart for one mark
    for (int b = 0; b < blocks; ++b) {
        image.blocks.emplace_back();
        padding(300, image.blocks.back());
        if (b % 2 == 0) image.blocks.back().lines.push_back(stored("a jinx"));
        image.keywords.push_back({"k" + std::to_string(1000 + (b * 7) % blocks), static_cast<std::size_t>(b)});
    }
    sort_keywords(image.keywords);
    write_bytes(file("many.kiv"), build_help_file(image));
    set_text("jinx");
    ASSERT_EQ(help_.open("many.kiv"), HelpOpenResult::ok);
    ASSERT_EQ(kivtop_help_.open("many.kiv"), HelpOpenResult::ok);
    TextScan scan(state_, kivtop_help_.tables(), 0, kivtop_help_.keyword_count());
    while (scan.sweep_step(kivtop_help_)) {}
    EXPECT_GT(scan.swept_to(), kivtop_help_.file_size() / 3);
    EXPECT_LT(scan.swept_to(), kivtop_help_.file_size() * 2 / 3);
    int found = 0;
    for (std::int32_t i = 0; i < help_.keyword_count(); ++i) {
        ASSERT_TRUE(help_.help_load_keyword(i) && kivtop_help_.help_load_keyword(i));
        state_.search_again = false;
        const bool alone = help_.help_read_directory() && text_search(fe_);
        state_.search_again = false;
        EXPECT_EQ(scan.search_entry(kivtop_fe_), alone) << i;
        found += alone ? 1 : 0;
    }
    EXPECT_EQ(found, blocks / 2);
}

TEST_F(TextScanTest, ASecondF3InTheSameMenuScansForItsOwnText) {
    const std::vector<Found> expected = searched_one_by_one("jinx");
    ASSERT_FALSE(expected.empty());
    set_text("");
    state_.menu_top = state_.menu_cursor = 0;
    state_.last_scanned_text = 0;
    // F3 jinxes, which no entry holds: the scan goes to the last keyword.
    // Then Home, and F3 with the text offered again cut to jinx.
    std::vector<pc::KeyPress> keys = {pc::key(pc::scan::f3)};
    for (const char c : std::string("jinxes")) keys.push_back(*pc::key_for_char(c));
    keys.push_back(pc::key(pc::scan::enter));
    script(keys);
    when_the_scan_ends({pc::key(pc::scan::home), pc::key(pc::scan::f3), pc::key(pc::scan::backspace),
                        pc::key(pc::scan::backspace), pc::key(pc::scan::enter)});
    EXPECT_EQ(keyword_menu(kivtop_fe_, false), screen_code::viewer_marked);
    EXPECT_EQ(state_.keyword_index, expected[0].index);
    EXPECT_EQ(state_.match.line, expected[0].match.line);
    EXPECT_EQ(state_.match.column, expected[0].match.column);
    kivtop_help_.close();
}

TEST_F(TextScanTest, AScanOfTheWholeFileReadsItsBytesAboutOnce) {
    // Besides the file once: the four bytes of each entry's first line
    // offset, and the entries searched one by one before the sweep, each at
    // most a text window of the io buffer.
    const std::string text = "jinxes";
    ASSERT_TRUE(searched_one_by_one(text).empty());
    const std::uint64_t size = std::filesystem::file_size(file("big.KIV"));
    const std::uint64_t before = bytes_read_;
    ASSERT_TRUE(scanned(text, 0).empty());
    const std::uint64_t read = bytes_read_ - before;
    EXPECT_EQ(state_.menu_cursor, keyword_count_ - 1);
    EXPECT_GE(read, size - std::uint64_t{14} * std::uint64_t(keyword_count_)) << "the text area was read";
    EXPECT_LE(read, size + 4 * std::uint64_t(keyword_count_) + 17 * std::uint64_t{help_io_size})
        << "file size " << size << ", " << keyword_count_ << " keywords";
    std::printf("read %llu bytes of a %llu-byte file\n", static_cast<unsigned long long>(read),
                static_cast<unsigned long long>(size));
}

TEST_F(TextScanTest, EscDuringTheSweepStopsTheScan) {
    set_text("jinxes");
    state_.menu_top = state_.menu_cursor = 0;
    state_.last_scanned_text = 0;
    escape_on_read_over_ = 2048; // the sweep's first read
    const std::uint64_t before = bytes_read_;
    // The first ESC stops the scan, the second leaves the menu.
    EXPECT_EQ(keyword_menu(kivtop_fe_, true), screen_code::leave);
    EXPECT_EQ(escape_on_read_over_, 0xFFFF) << "the sweep ran";
    EXPECT_EQ(state_.menu_cursor, 16) << "stopped before the entry after the first ones";
    EXPECT_EQ(state_.last_scanned_text, 0u);
    EXPECT_LT(bytes_read_ - before, std::filesystem::file_size(file("big.KIV")) / 4) << "the sweep stopped at once";
}

} // namespace
} // namespace kiv::test
