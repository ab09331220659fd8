// The private requests as another program makes them: show help for a
// keyword, use another help file, read and write the settings snapshot,
// unload; their results, and callers' data that does not fit.
#include "tests/viewer/viewer_test_base.hpp"

#include "pc/names.hpp"

#include "viewer/resident_state.hpp"

namespace kiv::test {
namespace {

const std::string source =
    "*PRINT\nThe statement.\n"
    "*printf\nFormatted output.\n"
    "*println\nA line.\n"
    "*query\nAsks.\n";

std::uint16_t word_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::string name_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::string s;
    for (std::size_t i = at; i < at + 65 && b[i] != 0; ++i) s += static_cast<char>(b[i]);
    return s;
}

class KivtopRequests : public ViewerTest {
protected:
    void SetUp() override {
        compile("help", source);
        boot(config_for("help"));
    }
    std::vector<std::uint8_t> snapshot() {
        EXPECT_EQ(call(3, std::vector<std::uint8_t>(settings_snapshot_size, 0xEE), settings_snapshot_size), 0);
        return last_request().data_after;
    }
};

TEST_F(KivtopRequests, ShowHelpFindsByPrefixAndReturnsWhenLeft) {
    const struct {
        const char* key;
        const char* shown;
    } cases[] = {{"print", "PRINT"}, {"printf ", "printf"},  {"#print", "PRINT"},
                 {"Prin", "PRINT"},  {"println", "println"}, {"que", "query"}};
    for (const auto& c : cases) {
        const auto before = video_bytes();
        view(c.key);
        EXPECT_FALSE(request_result().has_value()) << c.key << ": the call waits in the viewer";
        EXPECT_NE(window_top(c.shown), -1) << c.key << "\n" << screen_text();
        EXPECT_EQ(leave(), 0) << c.key;
        EXPECT_EQ(video_bytes(), before) << c.key;
    }
}

TEST_F(KivtopRequests, ShowHelpRefusesWhatItCannotShow) {
    const auto before = video_bytes();
    // Not found, again and again: each time the help file is closed, or
    // the program would run out of its 15 handles.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(call(1, text_data("zzz")), 2) << i;
    EXPECT_EQ(call(1, text_data("%%%")), 2);
    EXPECT_EQ(call(1, text_data("")), 2);
    // Longer than the keyword input holds: refused, nothing shown.
    EXPECT_EQ(call(1, text_data("query" + std::string(75, ' '))), 2);
    EXPECT_EQ(video_bytes(), before);
    // 79 characters still fit (the trailing blanks do not count).
    view("query" + std::string(74, ' '));
    EXPECT_NE(window_top("query"), -1) << screen_text();
    EXPECT_EQ(leave(), 0);

    // A help file that is not there: result 1, and no message (quiet).
    EXPECT_EQ(call(2, text_data("missing.KIV")), 0);
    EXPECT_EQ(call(1, text_data("print")), 1);
    EXPECT_EQ(video_bytes(), before);
}

TEST_F(KivtopRequests, UseAnotherHelpFile) {
    compile("other", "*zebra\nStripes.\n");
    view("query");
    EXPECT_EQ(leave(), 0);
    auto snap = snapshot();
    EXPECT_EQ(name_at(snap, snapshot_at::help_file), "help.KIV");
    EXPECT_EQ(word_at(snap, snapshot_at::review_count), 1);

    // The name is kept with the drive and directory of this moment.
    const std::string here = host_to_dos(std::filesystem::weakly_canonical(dir())) + "\\";
    EXPECT_EQ(call(2, text_data("other.KIV")), 0);
    snap = snapshot();
    EXPECT_EQ(name_at(snap, snapshot_at::help_file), here + "other.KIV");
    EXPECT_EQ(word_at(snap, snapshot_at::review_count), 0);
    EXPECT_EQ(word_at(snap, snapshot_at::review_position), 0);
    EXPECT_EQ(word_at(snap, snapshot_at::quick_return), 0); // quick-return flag
    view("zebra");
    EXPECT_NE(window_top("zebra"), -1);
    EXPECT_EQ(leave(), 0);

    // Names as given, and as kept.
    const std::string longest = "C:\\" + std::string(61, 'n');
    const struct {
        std::string given, kept;
    } kept[] = {
        {longest, longest},
        {"\\top\\other.KIV", "C:\\top\\other.KIV"},
        {"C:other.KIV", here + "other.KIV"},
        {"/tmp/other.KIV", "C:/tmp/other.KIV"},
        {"D:\\other.KIV", "D:\\other.KIV"},
        {"sub\\other.KIV", here + "sub\\other.KIV"},
    };
    for (const auto& c : kept) {
        EXPECT_EQ(call(2, text_data(c.given)), 0) << c.given;
        EXPECT_EQ(name_at(snapshot(), snapshot_at::help_file), c.kept) << c.given;
    }
    // 64 characters fit the name field; 65 do not, nor a name that does not
    // fit with its directory: refused, the file stays.
    EXPECT_EQ(call(2, text_data("other.KIV")), 0);
    EXPECT_EQ(call(2, text_data("C:\\" + std::string(62, 'n'))), 1);
    EXPECT_EQ(call(2, text_data(std::string(65 - here.size(), 'n'))), 1);
    EXPECT_EQ(name_at(snapshot(), snapshot_at::help_file), here + "other.KIV");
}

TEST_F(KivtopRequests, SettingsWrittenBackAsReadChangeNothing) {
    view("printf");
    press(pc::scan::down);
    EXPECT_EQ(leave(), 0);
    const auto first = snapshot();
    EXPECT_EQ(word_at(first, snapshot_at::keyword_index), 1);
    EXPECT_EQ(call(4, first), 0);
    EXPECT_EQ(snapshot(), first);
    // The block read by request 3 is the live one: what request 4 changes shows.
    auto changed = first;
    changed[snapshot_at::keyword_index] = 3;
    EXPECT_EQ(call(4, changed), 0);
    EXPECT_EQ(snapshot(), changed);
    EXPECT_EQ(call(4, first), 0);
    quick_return_key();
    EXPECT_NE(window_top("printf"), -1) << screen_text();
    press(pc::scan::esc);
}

TEST_F(KivtopRequests, SettingsFromACallerAreKeptInRange) {
    view("printf");
    EXPECT_EQ(leave(), 0);
    auto bytes = snapshot();
    bytes[snapshot_at::review_count] = 200;
    bytes[snapshot_at::review_position] = 44;
    bytes[snapshot_at::review_position + 1] = 1;
    std::fill_n(bytes.begin() + snapshot_at::help_file, 65, 'h');
    std::fill_n(bytes.begin() + snapshot_at::video_file, 65, 'v');
    std::fill_n(bytes.begin() + snapshot_at::graphics_dir, 65, 'g');
    EXPECT_EQ(call(4, bytes), 0);
    const auto after = snapshot();
    EXPECT_EQ(word_at(after, snapshot_at::review_count), 10);
    EXPECT_EQ(word_at(after, snapshot_at::review_position), 9);
    EXPECT_EQ(name_at(after, snapshot_at::help_file), std::string(64, 'h'));
    EXPECT_EQ(name_at(after, snapshot_at::video_file), std::string(64, 'v'));
    EXPECT_EQ(name_at(after, snapshot_at::graphics_dir), std::string(64, 'g'));
}

TEST_F(KivtopRequests, UnknownRequestsAndUnload) {
    for (const std::uint16_t code : {std::uint16_t{6}, std::uint16_t{0x100}, std::uint16_t{0xFFFF}})
        EXPECT_EQ(call(code), 0xFFFF) << code;
    EXPECT_EQ(machine().resident_psps().size(), 1u);
    // A program loaded later hooked the keyboard over Kivtop: not removable.
    const pc::FarPtr kivtop_hook = machine().vector(0x09);
    const pc::FarPtr later{0x9000, 0x0010};
    machine().set_handler(later,
                          [kivtop_hook](pc::Machine& m, pc::Regs& r) { m.call_interrupt_handler(kivtop_hook, r); });
    machine().set_vector(0x09, later);
    EXPECT_EQ(call(5), 1);
    EXPECT_EQ(machine().resident_psps().size(), 1u);
    machine().set_vector(0x09, kivtop_hook);
    EXPECT_EQ(call(5), 0);
    EXPECT_TRUE(machine().resident_psps().empty());
}

} // namespace
} // namespace kiv::test
