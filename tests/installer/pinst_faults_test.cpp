// KIVPINST's failures: files it must refuse at start-up, and saves that
// cannot be completed (a directory it cannot write, a file made read-only
// meanwhile, a full disk). Each gives its message and leaves `kivtop`
// byte-identical, with no temporary copy left behind.
#include "pinst_fixture.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kiv::test {
namespace {

namespace fs = std::filesystem;
namespace scan = pc::scan;

struct StartCase {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* message;
};

TEST_F(PinstTest, StartUpRefusesFilesThatAreNotAnEditableKivtop) {
    const StartCase cases[] = {
        {"no file", [](const fs::path& p) { fs::remove(p); }, "Cannot find KIVTOP.EXE"},
        {"a directory",
         [](const fs::path& p) {
             // The name has to be free before a directory can take it.
             fs::remove(p);
             fs::create_directory(p);
         },
         "Cannot find KIVTOP.EXE"},
        {"read-only", [](const fs::path& p) { fs::permissions(p, fs::perms::owner_read | fs::perms::group_read); },
         "Cannot find KIVTOP.EXE"},
        {"shorter than 4096 bytes", [](const fs::path& p) { write_bytes(p, std::vector<std::uint8_t>(4095, 'x')); },
         "Not a valid KIVTOP.EXE file"},
        {"no block", [](const fs::path& p) { write_bytes(p, std::vector<std::uint8_t>(20000, 0x90)); },
         "Not a valid KIVTOP.EXE file"},
        {"signature without its tag",
         [](const fs::path& p) {
             auto bytes = read_bytes(p);
             // The trailer is the last config_window_size bytes of the file, so the tag is found
             // by counting back from the end.
             const std::size_t at = bytes.size() - config_window_size + config_offset::product_tag;
             bytes[at] = 'X';
             write_bytes(p, bytes);
         },
         "Not a valid KIVTOP.EXE file"},
        {"block too near the end",
         [](const fs::path& p) {
             // At 8192 bytes the file is longer than the 4096-byte minimum, but its last 40 bytes
             // hold only the beginning of a block.
             std::vector<std::uint8_t> bytes(8192, 0);
             const auto block = encode_config_block(as_built_kivtop());
             std::copy(block.begin(), block.begin() + 40, bytes.end() - 40); // starts past 4064
             write_bytes(p, bytes);
         },
         "Not a valid KIVTOP.EXE file"},
    };
    for (const auto& c : cases) {
        // Each case gets a new machine and a newly written file, so nothing carries over from the
        // run before.
        fresh_machine();
        make_stand_in(kivtop_, as_built_kivtop());
        fs::permissions(kivtop_, fs::perms::owner_read | fs::perms::owner_write);
        c.make(kivtop_);
        const bool exists = fs::is_regular_file(kivtop_);
        const auto before = exists ? read_bytes(kivtop_) : std::vector<std::uint8_t>{};
        start();
        EXPECT_TRUE(scenario_->finished()) << c.what;
        EXPECT_EQ(scenario_->exit_code(), 1) << c.what;
        EXPECT_EQ(pinst_->end(), PinstEnd::file_error) << c.what;
        ASSERT_FALSE(pinst_->messages().empty());
        EXPECT_EQ(pinst_->messages().back(), c.message) << c.what;
        EXPECT_NE(scenario_->screen().find(c.message), std::string::npos) << c.what;
        if (exists) {
            EXPECT_EQ(read_bytes(kivtop_), before) << c.what;
        }
        EXPECT_TRUE(strays().empty()) << c.what;
        std::error_code ec;
        // Makes a read-only file writable again so that the next case can rewrite it. The error
        // code absorbs the failure when the file does not exist.
        fs::permissions(kivtop_, fs::perms::owner_all, fs::perm_options::add, ec);
        if (fs::is_directory(kivtop_)) fs::remove(kivtop_);
    }
}

// Shared course of a failed save: the installer starts on a good file, a change is made, and the
// save must end in the write error with the file intact.
class SaveFaultTest : public PinstTest {
protected:
    // Edits a colour and answers YES, with `fault` in force for the save only.
    void save_with(const std::function<void()>& fault, const std::function<void()>& mend) {
        start();
        item('S');
        key(scan::up);
        enter();
        item('E');
        // The fault comes after start-up and the edit, and just before the answer, so only the
        // save can run into it.
        fault();
        item('Y');
        // Mended before the checks, which need to read the file and list its directory themselves.
        mend();
        EXPECT_TRUE(scenario_->finished());
        EXPECT_EQ(scenario_->exit_code(), 1);
        EXPECT_EQ(pinst_->end(), PinstEnd::file_error);
        ASSERT_FALSE(pinst_->messages().empty());
        EXPECT_EQ(pinst_->messages().back(), "Write error on KIVTOP.EXE - reinstall");
        EXPECT_TRUE(file_unchanged());
        EXPECT_TRUE(strays().empty());
    }
};

TEST_F(SaveFaultTest, UnwritableDirectory) {
    // Root writes any directory, so the save runs as an ordinary user who
    // owns the file but not the directory it lies in.
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    if (root) {
        // Ownership lets the unprivileged user write the file, which leaves the directory as the
        // only obstacle.
        ASSERT_EQ(::chown(kivtop_.c_str(), nobody, nobody), 0);
    }
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    save_with(
        [&] {
            if (root) {
                // Only the effective user changes; -1 leaves the real and saved ids at root, which
                // is what allows the switch back afterwards.
                ASSERT_EQ(::setresuid(static_cast<uid_t>(-1), nobody, static_cast<uid_t>(-1)), 0);
            } else {
                // Without write permission on the directory no new file can be created in it,
                // although the existing one stays writable.
                fs::permissions(dir_.path(), fs::perms::owner_write, fs::perm_options::remove);
            }
        },
        [&] {
            if (root) {
                ASSERT_EQ(::setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1)), 0);
            } else {
                fs::permissions(dir_.path(), fs::perms::owner_write, fs::perm_options::add);
            }
        });
}

// Replacing a directory entry needs no write permission on the file itself, so the refusal has to
// come from a look at the file's own mode.
TEST_F(SaveFaultTest, FileMadeReadOnlyWhileEditing) {
    save_with([&] { fs::permissions(kivtop_, fs::perms::owner_read); },
              [&] { fs::permissions(kivtop_, fs::perms::owner_write, fs::perm_options::add); });
}

TEST_F(SaveFaultTest, FullDisk) {
    // A file-size limit below the file's size: the copy's writes fail as on a full disk.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ would by default kill the test process; when it is ignored, the write past the limit
    // returns an error instead.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    save_with(
        [&] {
            rlimit small = saved;
            small.rlim_cur = 8192;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        },
        [&] { ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0); });
    ::signal(SIGXFSZ, old_handler);
}

TEST_F(SaveFaultTest, FileChangedLengthSinceItWasRead) {
    save_with(
        [&] {
            auto bytes = read_bytes(kivtop_);
            bytes.push_back(0);
            write_bytes(kivtop_, bytes);
            // file_unchanged() compares with original_, so the lengthened file becomes the state
            // that the refused save must preserve.
            original_ = bytes;
        },
        [] {});
}

TEST_F(PinstTest, SaveKeepsTheModeAndLeavesARunningCopyItsOldFile) {
    // A mode with group execute but nothing for others shows whether the save carries the
    // permissions over.
    fs::permissions(kivtop_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::FILE* running = std::fopen(kivtop_.c_str(), "rb"); // a program executing the old file
    ASSERT_NE(running, nullptr);
    start();
    item('M');
    key(scan::space);
    enter();
    save(true);
    EXPECT_EQ(pinst_->end(), PinstEnd::saved);
    EXPECT_EQ(fs::status(kivtop_).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // One byte differs in the whole file, at offset 111 from the start of the block.
    EXPECT_EQ(changes(), (std::map<long, std::uint8_t>{{111, 1}}));
    std::vector<std::uint8_t> old(original_.size());
    // The open handle still refers to the old file, and nothing was read from it before the save.
    // A save that wrote in place would show the changed byte here; one that puts a new file under
    // the name does not.
    EXPECT_EQ(std::fread(old.data(), 1, old.size(), running), old.size());
    std::fclose(running);
    EXPECT_EQ(old, original_);
    EXPECT_TRUE(strays().empty());
}

} // namespace
} // namespace kiv::test
