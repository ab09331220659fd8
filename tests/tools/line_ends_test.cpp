// Every message of every command ends its line, so that the shell's prompt
// starts a line of its own: each command run on inputs that make it speak
// (no arguments, a missing file, a file that is not what it should be),
// outside any session. (The resident programs' texts are the session's
// tests' business: they are printed through the machine.)
#include "tests/tools/tool_fixture.hpp"

namespace kiv::test {
namespace {

class LineEndsTest : public ToolTest {};

TEST_F(LineEndsTest, EveryMessageEndsItsLine) {
    std::ofstream(dir_ / "junk.PCX") << "x\n";
    std::ofstream(dir_ / "bad.KIV") << "not a help file\n";
    std::ofstream(dir_ / "bad.src") << "no keyword line\n";
    const char* const cases[] = {
        "kivmode",
        "kivmode nosuch",
        "kivmode junk.PCX",
        "kivlist",
        "kivlist nosuch",
        "kivlist bad",
        "kivnotes",
        "kivnotes nosuch",
        "kivnotes bad",
        "kivtitle nosuch",
        "kivuse",
        "kivuse pics",
        "kivcomp",
        "kivcomp nosuch",
        "kivcomp bad",
        "kivmerge nosuch1 nosuch2 out",
        "kivpic",
        "kivpic junk.PCX",
        "kivpic --check nosuch",
        "kivman -x",
        "kivinfo -x",
        "kivcall",
        "kivcall 9",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const std::string text(c);
        const std::size_t blank = text.find(' ');
        const std::string command = text.substr(0, blank);
        if (!fs::exists(std::string(KIV_BIN_DIR) + "/" + command)) continue;
        const CommandResult r = run_command(
            "cd " + quoted(dir_.string()) + " && rm -f console && unset KIV_SESSION && export KIV_CONSOLE=console && " +
            quoted(std::string(KIV_BIN_DIR) + "/" + command) +
            (blank == std::string::npos ? std::string() : text.substr(blank)) + " </dev/null");
        // The compilers' progress and messages go to the console file.
        std::string console = read_text(dir_ / "console");
        while (console.ends_with('\a')) console.pop_back(); // the beeps after a message
        EXPECT_FALSE(r.out.empty() && r.err.empty() && console.empty()) << "says nothing";
        if (!console.empty()) {
            EXPECT_EQ(console.back(), '\n') << console;
        }
        if (!r.out.empty()) {
            EXPECT_EQ(r.out.back(), '\n') << r.out;
        }
        if (!r.err.empty()) {
            EXPECT_EQ(r.err.back(), '\n') << r.err;
        }
    }
}

} // namespace
} // namespace kiv::test
