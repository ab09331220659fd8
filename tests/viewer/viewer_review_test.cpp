// Moving between entries in the viewer: the previous and next keyword, the
// review list of the ten entries viewed last, and Quick Return, also when
// the help file was recompiled between two pop-ups.
#include "tests/viewer/viewer_test_base.hpp"

#include "viewer/resident_state.hpp"

namespace kiv::test {
namespace {

const char* const names[] = {"alpha", "bravo", "charlie", "delta",  "echo", "foxtrot",
                             "golf",  "hotel", "india",   "juliet", "kilo"};

std::string entries(int count, int lines) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += "*" + std::string(names[i]) + "\n";
        for (int l = 0; l < lines; ++l)
            s += std::string(names[i]) + " line " + std::to_string(l) +
                 " of its entry, long enough to scroll sideways\n";
    }
    return s;
}

class ViewerReview : public ViewerTest {
protected:
    void SetUp() override { compile("help", entries(11, 30)); }
    void see(const char* name) {
        view(name);
        ASSERT_NE(window_top(name), -1) << screen_text();
        ASSERT_EQ(leave(), 0);
    }
    // The review list as keyword indices, and its index.
    std::pair<std::vector<int>, int> review() {
        EXPECT_EQ(call(3, std::vector<std::uint8_t>(settings_snapshot_size), settings_snapshot_size), 0);
        const auto& b = last_request().data_after;
        const int count = b[snapshot_at::review_count] | b[snapshot_at::review_count + 1] << 8;
        std::vector<int> list;
        for (int i = 0; i < count; ++i) list.push_back(b[snapshot_at::review_entries + 22u * static_cast<unsigned>(i)]);
        return {list, b[snapshot_at::review_position] | b[snapshot_at::review_position + 1] << 8};
    }
    [[nodiscard]] bool showing(const char* name) const { return window_top(name) != -1; }
};

TEST_F(ViewerReview, CtrlPageKeysStepThroughTheKeywords) {
    boot(config_for("help"));
    view("charlie");
    press(pc::scan::right);
    press(pc::scan::down);
    press(pc::scan::pg_dn, pc::ctrl_key);
    EXPECT_TRUE(showing("delta")) << screen_text();
    EXPECT_EQ(text_at(1), "delta line 0 of its entry, long enough to scroll sideways");
    for (int i = 4; i <= 10; ++i) press(pc::scan::pg_dn, pc::ctrl_key, 1);
    EXPECT_TRUE(showing("kilo"));
    press(pc::scan::pg_dn, pc::ctrl_key);
    EXPECT_TRUE(showing("kilo"));
    for (int i = 0; i < 10; ++i) press(pc::scan::pg_up, pc::ctrl_key, 1);
    EXPECT_TRUE(showing("alpha"));
    press(pc::scan::pg_up, pc::ctrl_key);
    EXPECT_TRUE(showing("alpha"));
    EXPECT_EQ(leave(), 0);
}

TEST_F(ViewerReview, GoingBackThenChoosingMakesTheOldEntryNewest) {
    boot(config_for("help"));
    for (const char* name : {"alpha", "bravo", "charlie", "delta"}) see(name);
    EXPECT_EQ(review(), (std::pair<std::vector<int>, int>{{0, 1, 2, 3}, 3}));
    quick_return_key();
    EXPECT_TRUE(showing("delta")) << screen_text();
    press(pc::scan::pad_plus); // the newest: nothing
    EXPECT_TRUE(showing("delta"));
    press(pc::key_for_char('-').value());
    EXPECT_TRUE(showing("charlie"));
    press(pc::key_for_char('-').value());
    EXPECT_TRUE(showing("bravo"));
    press(pc::key_for_char('+').value());
    EXPECT_TRUE(showing("charlie"));
    press(pc::key_for_char('-').value());
    EXPECT_TRUE(showing("bravo"));
    press(pc::scan::esc);
    see("echo");
    EXPECT_EQ(review(), (std::pair<std::vector<int>, int>{{0, 2, 3, 1, 4}, 4}));
}

TEST_F(ViewerReview, TheEleventhEntryDropsTheOldest) {
    boot(config_for("help"));
    for (const char* name : names) see(name);
    EXPECT_EQ(review(), (std::pair<std::vector<int>, int>{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9}));
    quick_return_key();
    for (int i = 0; i < 12; ++i) press(pc::key_for_char('-').value(), 1);
    EXPECT_TRUE(showing("bravo"));
    press(pc::scan::esc);
}

TEST_F(ViewerReview, ReviewKeepsThePlaceInTheEntry) {
    boot(config_for("help"));
    view("charlie");
    press(pc::scan::pg_dn);
    press(pc::scan::right);
    const std::string place = text_at(1);
    EXPECT_EQ(place, std::string("charlie line 9 of its entry, long enough to scroll sideways").substr(5));
    EXPECT_EQ(leave(), 0);
    see("delta");
    quick_return_key();
    press(pc::key_for_char('-').value());
    EXPECT_TRUE(showing("charlie"));
    EXPECT_EQ(text_at(1), place);
    press(pc::scan::esc);
    // Quick Return shows it exactly as it was left.
    quick_return_key();
    EXPECT_TRUE(showing("charlie"));
    EXPECT_EQ(text_at(1), place);
    press(pc::scan::esc);
}

TEST_F(ViewerReview, QuickReturnOnlyAfterAnEntryWasViewed) {
    compile("other", entries(2, 3));
    boot(config_for("help"));
    const auto before = video_bytes();
    quick_return_key();
    EXPECT_EQ(video_bytes(), before);
    see("golf");
    EXPECT_EQ(call(2, text_data("other.KIV")), 0);
    quick_return_key();
    EXPECT_EQ(video_bytes(), before);
    see("bravo");
    quick_return_key();
    EXPECT_TRUE(showing("bravo"));
    press(pc::scan::esc);
}

// The file recompiled between pop-ups: fewer keywords, or the same keyword
// with a shorter entry. "Cannot return!" once, then nothing until an entry
// is viewed again; the stale review entries are not shown.
TEST_F(ViewerReview, QuickReturnAfterTheFileShrank) {
    const struct { int keywords, lines; } shrunk[] = {{5, 30}, {11, 4}};
    for (const auto& s : shrunk) {
        compile("help", entries(11, 30));
        boot(config_for("help"));
        see("alpha");
        view("kilo");
        press(pc::scan::pg_dn);
        EXPECT_EQ(leave(), 0);
        compile("help", entries(s.keywords, s.lines));
        const auto before = video_bytes();
        quick_return_key();
        EXPECT_EQ(row(0).substr(0, 31),
                  "\x20"
                  "Cannot return! Press any key.\x20")
            << screen_text();
        press(pc::key_for_char('x').value());
        EXPECT_EQ(video_bytes(), before);
        EXPECT_TRUE(app().keys.empty()); // the key went to the message
        quick_return_key();
        EXPECT_EQ(video_bytes(), before);

        // The review list still names the old places: "-" from a new entry
        // goes back only to what the file still has (a keyword that is gone
        // is not left for), and an entry that shrank shows from its top.
        view("echo");
        press(pc::key_for_char('-').value());
        if (s.keywords > 10) {
            EXPECT_TRUE(showing("kilo")) << screen_text();
            EXPECT_EQ(text_at(1), "kilo line 0 of its entry, long enough to scroll sideways");
            press(pc::key_for_char('-').value());
            EXPECT_TRUE(showing("alpha"));
        } else {
            EXPECT_TRUE(showing("echo")) << screen_text();
            press(pc::key_for_char('-').value());
            EXPECT_TRUE(showing("echo"));
        }
        EXPECT_EQ(leave(), 0);
    }
}

} // namespace
} // namespace kiv::test
