// Kivrun's requests on the simulated PC, made by the application through
// the private function: identification, the help file name, the settings
// snapshot and its checks, unknown codes, unloading, and request 1's
// refusals with their results and nothing on the screen.
#include "tests/runtime/kivrun_scenario.hpp"

#include "pc/names.hpp"
#include "pc/video.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/one_call.hpp"
#include "viewer/resident_state.hpp"

#include <algorithm>
#include <fstream>
#include <utility>

namespace kiv::test {
namespace {

// Checks what the resident program answers when the scripted application calls it. A test sends a
// request code with data, then looks at the result word, the bytes copied back, the screen or the
// vectors. The resident keeps its settings between calls, so a name set by request 2 decides which
// file the next request 1 opens and what request 3 returns.
class KivrunRequests : public KivrunScenario {
protected:
    void SetUp() override {
        compile("help", runtime_help_source());
        std::ofstream(dir() / "plain.KIV") << "this is not a help file at all, only some text";
        boot_kivrun(runtime_config());
        ASSERT_EQ(load_code, 0);
    }
    [[nodiscard]] std::vector<std::uint8_t> snapshot() {
        request(3, {}, settings_snapshot_size);
        EXPECT_EQ(request_result(), 0);
        return last_request().data_after;
    }
    [[nodiscard]] std::string snapshot_name(std::size_t at = 0) {
        const auto s = snapshot();
        // Reads up to the first NUL, so the field at `at` must be terminated inside the snapshot.
        return std::string(reinterpret_cast<const char*>(s.data() + at));
    }
};

TEST_F(KivrunRequests, IdentificationAnswersWithTheTagAndChangesNothingElse) {
    // Drops the machine SetUp booted: this test makes one bare call of its own, so the registers
    // can be compared directly.
    sc_.reset();
    power_on();
    ASSERT_EQ(pc::test::run_program(machine(), std::make_shared<Kivrun>(runtime_config()), 100), 0);
    pc::Regs in;
    in.ax = kivtop_service;
    in.cx = 0;
    // Different values in BX, DX and SI show up a register that is overwritten or swapped; only AX
    // and CX carry the answer.
    in.bx = 0x1234;
    in.dx = 0x5678;
    in.si = 0x9ABC;
    auto call = std::make_shared<OneCall>(in);
    ASSERT_EQ(pc::test::run_program(machine(), call, 10), 0);
    EXPECT_EQ(call->regs.ax, as_built_kivrun().ident_word());
    EXPECT_EQ(call->regs.cx, 0x8100);
    EXPECT_EQ(call->regs.bx, 0x1234);
    EXPECT_EQ(call->regs.dx, 0x5678);
    EXPECT_EQ(call->regs.si, 0x9ABC);
}

TEST_F(KivrunRequests, HelpFileNameAndSettingsSnapshot) {
    EXPECT_EQ(snapshot_name(), "help.KIV");
    // Kept with the drive and directory of this moment.
    const std::string here = host_to_dos(std::filesystem::weakly_canonical(dir())) + "\\";
    EXPECT_EQ(call(2, text_data("OTHER.KIV")), 0);
    EXPECT_EQ(snapshot_name(), here + "OTHER.KIV");
    // 65 characters do not fit, nor does a name with its directory: the old
    // name stays.
    EXPECT_EQ(call(2, text_data(std::string(65, 'A'))), 1);
    // The directory counts too: with a 20-character prefix this asks for 45 letters, and the
    // joined name is 65 again. The prefix must not be longer than 65 characters, or the unsigned
    // subtraction wraps.
    EXPECT_EQ(call(2, text_data(std::string(65 - here.size(), 'A'))), 1);
    EXPECT_EQ(snapshot_name(), here + "OTHER.KIV");
    // 3 + 61 = 64 characters, the longest name accepted; it already has a drive and directory, so
    // it is kept as given.
    const std::string longest = "C:\\" + std::string(61, 'B');
    EXPECT_EQ(call(2, text_data(longest)), 0);
    EXPECT_EQ(snapshot_name(), longest);

    // 3 then 4 with the same bytes changes nothing.
    const auto first = snapshot();
    ASSERT_EQ(first.size(), settings_snapshot_size);
    EXPECT_EQ(call(4, first), 0);
    EXPECT_EQ(snapshot(), first);
    // The snapshot starts with the block's name field and carries its colours.
    EXPECT_EQ(first[config_offset::attr_normal - config_offset::help_file], 0x02);
    EXPECT_EQ(first[config_offset::attr_border - config_offset::help_file], 0x71);
    EXPECT_EQ(first[config_offset::adaptor - config_offset::help_file], 2);
}

TEST_F(KivrunRequests, WrittenSettingsAreKeptInRange) {
    auto bytes = snapshot();
    // Takes an offset within the whole config block; the snapshot begins at help_file, so that
    // much is subtracted. It returns a reference, so assignments go into `bytes`.
    const auto at = [&](std::size_t off) -> std::uint8_t& { return bytes[off - config_offset::help_file]; };
    for (const std::size_t field : {config_offset::help_file, config_offset::video_file, config_offset::graphics_dir}) {
        // Fills the name fields to their last byte with no terminator, so the zero found there
        // afterwards must have been put in by the resident.
        std::fill_n(&at(field), config_name_size, 'x');
    }
    at(config_offset::adaptor) = 7;
    at(config_offset::attr_normal) = 0x1E;
    ASSERT_EQ(call(4, bytes), 0);
    const auto back = snapshot();
    const auto back_at = [&](std::size_t off) { return back[off - config_offset::help_file]; };
    for (const std::size_t field : {config_offset::help_file, config_offset::video_file, config_offset::graphics_dir}) {
        EXPECT_EQ(back_at(field + config_name_size - 1), 0) << field;
        EXPECT_EQ(back_at(field), 'x') << field;
    }
    EXPECT_EQ(back_at(config_offset::adaptor), 0) << "an unknown adaptor shows no pictures";
    EXPECT_EQ(back_at(config_offset::attr_normal), 0x1E);
}

TEST_F(KivrunRequests, UnknownCodesAnswerFFFF) {
    // 0x100 has a zero low byte, so a check of that byte alone would take it for code 0, the
    // identification.
    for (const int code : {6, 7, 0x100, 0xFFFF}) EXPECT_EQ(call(static_cast<std::uint16_t>(code)), 0xFFFF) << code;
}

TEST_F(KivrunRequests, RequestOneRefusalsLeaveTheScreenAlone) {
    const auto screen = video_bytes();
    struct Case {
        std::string file;
        std::vector<std::uint8_t> keyword;
        std::uint16_t result;
    };
    // Two bad keywords: 200 letters with no NUL, and 80 letters with one. Both must end as not
    // found, result 2.
    std::vector<std::uint8_t> no_nul(200, 'p');
    std::vector<std::uint8_t> eighty(80, 'p');
    eighty.push_back(0);
    for (const Case& c : {Case{"missing.KIV", text_data("printf"), 1}, Case{"plain.KIV", text_data("printf"), 1},
                          Case{"help.KIV", text_data("zzz-nothing"), 2}, Case{"help.KIV", text_data("%%%"), 2},
                          Case{"help.KIV", no_nul, 2}, Case{"help.KIV", eighty, 2}}) {
        SCOPED_TRACE(c.file);
        // Request 2 does not look for the file: missing.KIV gives 0 here, and the failure shows
        // only as result 1 of request 1.
        ASSERT_EQ(call(2, text_data(c.file)), 0);
        request(1, c.keyword);
        EXPECT_EQ(request_result(), c.result);
        EXPECT_FALSE(viewer_open());
        EXPECT_EQ(video_bytes(), screen);
    }
}

// A handle left open by each refusal would use them up, and the result would no longer be 2. In
// the second half "prin" finds PRINT although printf comes first in the source: case is ignored,
// and the search order is not that of the source text.
TEST_F(KivrunRequests, NotFoundClosesTheHelpFileEachTime) {
    // More refusals than the program has handles, then an entry still opens.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(call(1, text_data("zzz")), 2) << i;
    // The first keyword that begins with the text.
    for (const auto& [asked, shown] : {std::pair{"printl", " println "}, std::pair{"prin", " PRINT "}}) {
        show(asked);
        EXPECT_TRUE(viewer_open());
        EXPECT_EQ(row(0).substr(1, std::string_view(shown).size()), shown);
        press(pc::key(pc::scan::esc));
        EXPECT_EQ(request_result(), 0);
    }
}

TEST_F(KivrunRequests, RequestOneInGraphicsModeAnswersThreeUntouched) {
    sc_.reset();
    boot_kivrun(runtime_config(), AppScreen{4, 25, 5, 0});
    const std::uint8_t* p = machine().memory().raw(0xB8000);
    const std::vector<std::uint8_t> before(p, p + 0x4000);
    EXPECT_EQ(call(1, text_data("printf")), 3);
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + 0x4000), before);
    EXPECT_EQ(machine().video().mode(), 4);
}

TEST_F(KivrunRequests, UnloadIsRefusedAfterALaterHookOfTheKeyboardInterrupt) {
    const pc::FarPtr ours = machine().vector(0x16);
    // A later program hooks INT 16h and passes everything on.
    const pc::FarPtr later{0x9000, 0x0010};
    // Kivrun still gets its requests through this chain, but the vector no longer points at it.
    // Putting the old vector back now would cut the later program off, hence the refusal.
    machine().set_handler(later, [ours](pc::Machine& m, pc::Regs& r) { m.call_interrupt_handler(ours, r); });
    machine().set_vector(0x16, later);
    EXPECT_EQ(call(5), 1);
    EXPECT_EQ(call(2, text_data("help.KIV")), 0) << "still resident and answering";
    // With the later hook gone it can leave.
    machine().set_vector(0x16, ours);
    EXPECT_EQ(call(5), 0);
    EXPECT_NE(machine().vector(0x16), ours);
    EXPECT_NE(call(0), as_built_kivrun().ident_word()) << "nothing answers any more";
}

} // namespace
} // namespace kiv::test
