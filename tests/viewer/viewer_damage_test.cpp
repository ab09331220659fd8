// The viewer over help files cut short at every byte and damaged at random:
// whatever it can still read it shows, every key works or does nothing, the
// application's screen comes back whole and the file is never written.
#include "tests/viewer/viewer_test_base.hpp"

#include "tests/support/file_bytes.hpp"

#include <random>

namespace kiv::test {
namespace {

const std::string source =
    "*alpha\n"
    "\\2Bold\\2 first line with a needle\n"
    "]a note\n"
    "?13 PIC.PCX \"caption\"\n"
    "last line\n"
    "*beta\n"
    "beta text\n"
    "]beta note\n";

class ViewerDamage : public ViewerTest {
protected:
    void SetUp() override {
        compile("help", source);
        good_ = read_bytes(dir() / "help.KIV");
        boot(config_for("help"));
        before_ = video_bytes();
    }

    // Views alpha in the file `bytes` and works every key on it.
    void work_through(const std::vector<std::uint8_t>& bytes, const std::string& what) {
        const auto path = dir() / "cut.KIV";
        write_bytes(path, bytes);
        ASSERT_EQ(call(2, text_data("cut.KIV")), 0) << what;
        request(1, text_data("alpha"));
        if (!request_result()) {
            ++viewed_;
            for (const pc::KeyPress k : {pc::key(pc::scan::down), pc::key(pc::scan::end), pc::key(pc::scan::pg_up),
                                         pc::key(pc::scan::right, pc::ctrl_key), pc::key(pc::scan::pg_dn, pc::ctrl_key),
                                         pc::key(pc::scan::pg_up, pc::ctrl_key), pc::key_for_char('-').value(),
                                         pc::key_for_char('g').value(), pc::key(pc::scan::f3)})
                press(k, 2);
            type("needle", 2);
            press(pc::scan::enter, 0, 2);
            press(pc::scan::f4, 0, 2);
            // N answers a scan offer, or else edits a note; ESC leaves the note unwritten.
            press(pc::key_for_char('n').value(), 2);
            press(pc::scan::esc, 0, 2);
            // Whatever is still open (a message, a picture, the viewer) ends.
            for (int i = 0; i < 6 && !request_result(); ++i) press(pc::scan::esc, 0, 2);
        }
        ASSERT_TRUE(request_result().has_value()) << what << "\n" << screen_text();
        EXPECT_EQ(read_bytes(path), bytes) << what;
        EXPECT_EQ(video_bytes(), before_) << what;
    }

    std::vector<std::uint8_t> good_;
    std::vector<std::uint8_t> before_;
    int viewed_ = 0; // files in which the entry could be shown
};

TEST_F(ViewerDamage, EveryTruncation) {
    for (std::size_t n = 0; n < good_.size(); ++n)
        work_through(std::vector<std::uint8_t>(good_.begin(), good_.begin() + static_cast<std::ptrdiff_t>(n)),
                     "cut at " + std::to_string(n));
    // Cut inside the text the entry still opens: the last lines are missing.
    EXPECT_GT(viewed_, 100) << good_.size() << " bytes";
    EXPECT_TRUE(machine().faults().empty());
}

TEST_F(ViewerDamage, RandomBytes) {
    std::mt19937 random(11);
    for (int round = 0; round < 150; ++round) {
        auto bytes = good_;
        const int damage = 1 + round % 4;
        for (int i = 0; i < damage; ++i) {
            // The header's first four bytes stay, so the damage reaches past the open.
            const std::size_t at = 4 + random() % (bytes.size() - 4);
            bytes[at] = static_cast<std::uint8_t>(random());
        }
        work_through(bytes, "round " + std::to_string(round));
    }
    EXPECT_GT(viewed_, 50);
    EXPECT_TRUE(machine().faults().empty());
}

} // namespace
} // namespace kiv::test
