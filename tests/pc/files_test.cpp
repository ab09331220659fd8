// DOS files on a real temporary directory: mixed-case names, the file
// functions and find first/next with the DTA layout.
#include "pc/dos.hpp"
#include "pc/machine.hpp"
#include "pc/names.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace kiv::pc {
namespace {

namespace fs = std::filesystem;
// Runs the DOS file functions against real files in a temporary directory and compares both sides:
// what the registers and the DTA say, and what is then on the host's disk. The fixture builds the
// tree and a machine whose current directory it is, call() places a file name in this segment and
// raises INT 21h, and find_all() walks a whole search through the DTA. Names are mostly typed in
// another case than on disk, so nearly every test also exercises the name lookup. The machine goes
// before the directory it works in is removed.
constexpr std::uint16_t data = 0x9000;

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps runs at the same time out of each other's directory.
        dir_ = fs::temp_directory_path() / ("kiv_pc_files_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "Docs");
        std::ofstream(dir_ / "help.src") << "keyword text";
        std::ofstream(dir_ / "Readme.TXT") << "12345";
        // At 25 characters this name does not fit the DTA's name field, so searches must leave it
        // out.
        std::ofstream(dir_ / "a_very_long_file_name.txt") << "x";
        std::ofstream(dir_ / "Docs" / "Pic.PCX") << "pcx";
        MachineConfig c;
        c.cwd = dir_;
        m_ = std::make_unique<Machine>(c);
    }
    void TearDown() override {
        // Destroyed first, so that no machine is still working on the tree when it is removed.
        m_.reset();
        fs::remove_all(dir_);
    }
    // The name always goes to offset 0, so it replaces the one from the call before. The callback
    // runs last and may override DS and DX; calls that use a buffer or a handle leave the name
    // empty and set their registers there.
    Regs call(std::uint16_t ax, std::string_view name = {}, std::function<void(Regs&)> more = {}) {
        Regs r;
        r.ax = ax;
        if (!name.empty()) {
            m_->memory().write_string(FarPtr{data, 0}, name);
            r.ds = data;
            r.dx = 0;
        }
        if (more) more(r);
        m_->interrupt(0x21, r);
        return r;
    }
    // The field at 1Eh is 13 bytes, 12 characters and a closing zero. The DTA address is asked for
    // each time instead of being taken for granted.
    std::string dta_name() {
        Regs r = call(0x2F00);
        return m_->memory().read_string(FarPtr{r.es, static_cast<std::uint16_t>(r.bx + 0x1E)}, 13);
    }
    std::uint8_t dta_attribute() {
        Regs r = call(0x2F00);
        return m_->memory().read8(FarPtr{r.es, static_cast<std::uint16_t>(r.bx + 0x15)});
    }
    // Function 4Fh gets no pattern: it goes on from the state the last search left in the DTA, so
    // nothing may write there between two steps. The loop stops at the first carry, and only
    // no_more_files counts as a proper end. A pattern with no match gives an empty set in the same
    // way.
    std::set<std::string> find_all(std::string_view pattern, std::uint16_t attributes) {
        std::set<std::string> names;
        Regs r = call(0x4E00, pattern, [attributes](Regs& rr) { rr.cx = attributes; });
        while (!r.cf) {
            names.insert(dta_name());
            r = call(0x4F00);
        }
        EXPECT_EQ(r.ax, dos_error::no_more_files);
        return names;
    }

    fs::path dir_;
    std::unique_ptr<Machine> m_;
};

TEST_F(Files, OpenFindsAnySpellingAndReads) {
    Regs r = call(0x3D00, "HELP.SRC");
    ASSERT_FALSE(r.cf) << r.ax;
    const std::uint16_t h = r.ax;
    // Handles 0 to 4 are the standard devices, so the first file gets 5 or more.
    EXPECT_GE(h, 5);
    r = call(0x3F00, {}, [h](Regs& rr) {
        rr.bx = h;
        rr.cx = 100;
        rr.ds = data;
        rr.dx = 0x200;
    });
    ASSERT_FALSE(r.cf);
    // Asking for 100 bytes of a 12-byte file is no error: AX holds the number really read.
    EXPECT_EQ(r.ax, 12);
    EXPECT_EQ(m_->memory().read_string(FarPtr{data, 0x200}, 12), "keyword text");
    // Seek back 4 from the end and read the rest.
    r = call(0x4202, {}, [h](Regs& rr) {
        rr.bx = h;
        // CX:DX is one signed 32-bit distance: FFFFh:FFFCh is -4. From the end of 12 bytes that
        // gives position 8, which comes back in AX, and four bytes are left to read.
        rr.cx = 0xFFFF;
        rr.dx = 0xFFFC;
    });
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(r.ax, 8);
    r = call(0x3F00, {}, [h](Regs& rr) {
        rr.bx = h;
        rr.cx = 100;
        rr.ds = data;
        rr.dx = 0x200;
    });
    EXPECT_EQ(r.ax, 4);
    EXPECT_FALSE(call(0x3E00, {}, [h](Regs& rr) { rr.bx = h; }).cf);
    // The handle is free after the first close, so the second must be refused.
    r = call(0x3E00, {}, [h](Regs& rr) { rr.bx = h; });
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::invalid_handle);
    EXPECT_FALSE(call(0x3D00, "docs\\PIC.pcx").cf);
}

TEST_F(Files, ErrorsAsDosGivesThem) {
    Regs r = call(0x3D00, "MISSING.TXT");
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::file_not_found);
    r = call(0x3D00, "NODIR\\X.TXT");
    EXPECT_EQ(r.ax, dos_error::path_not_found);
    r = call(0x3D00, "DOCS");
    EXPECT_EQ(r.ax, dos_error::access_denied);
    r = call(0x3D00, "Q:\\X");
    // Drive C: is the only one the machine has, so this fails on the drive before any directory is
    // looked at.
    EXPECT_EQ(r.ax, dos_error::invalid_drive);
    r = call(0x4100, "MISSING.TXT");
    EXPECT_EQ(r.ax, dos_error::file_not_found);
    r = call(0x3F00, {}, [](Regs& rr) {
        rr.bx = 17;
        rr.cx = 1;
    });
    EXPECT_EQ(r.ax, dos_error::invalid_handle);
    // Reading a file opened for writing only.
    r = call(0x3D01, "readme.txt");
    const std::uint16_t h = r.ax;
    r = call(0x3F00, {}, [h](Regs& rr) {
        rr.bx = h;
        rr.cx = 1;
        rr.ds = data;
        rr.dx = 0x200;
    });
    EXPECT_EQ(r.ax, dos_error::access_denied);
}

TEST_F(Files, HostFilesThatAreNotRegularAreMissingForDos) {
    // Each would block the machine in open() or in its first read.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.kiv").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero.kiv");
    fs::create_symlink("/dev/tty", dir_ / "tty.kiv");
    struct Case {
        const char* name;
        std::uint16_t ax;
        std::uint16_t error;
    };
    // Opening reports such a name as not found, but creating cannot: the name is taken, so the
    // answer is access_denied.
    const Case cases[] = {
        {"PIPE.KIV", 0x3D00, dos_error::file_not_found}, {"PIPE.KIV", 0x3D01, dos_error::file_not_found},
        {"PIPE.KIV", 0x3D02, dos_error::file_not_found}, {"ZERO.KIV", 0x3D00, dos_error::file_not_found},
        {"TTY.KIV", 0x3D02, dos_error::file_not_found},  {"PIPE.KIV", 0x3C00, dos_error::access_denied},
        {"ZERO.KIV", 0x3C00, dos_error::access_denied},
    };
    for (const auto& c : cases) {
        const Regs r = call(c.ax, c.name);
        EXPECT_TRUE(r.cf) << c.name << " " << std::hex << c.ax;
        EXPECT_EQ(r.ax, c.error) << c.name << " " << std::hex << c.ax;
    }
    EXPECT_FALSE(call(0x3D00, "HELP.SRC").cf) << "a regular file still opens";
}

TEST_F(Files, CreateReusesACaseInsensitiveMatch) {
    std::ofstream(dir_ / "help.kiv") << "old contents";
    Regs r = call(0x3C00, "HELP.KIV", [](Regs& rr) { rr.cx = 0; });
    ASSERT_FALSE(r.cf);
    const std::uint16_t h = r.ax;
    m_->memory().write_string(FarPtr{data, 0x300}, "NEW");
    r = call(0x4000, {}, [h](Regs& rr) {
        rr.bx = h;
        rr.cx = 3;
        rr.ds = data;
        rr.dx = 0x300;
    });
    EXPECT_EQ(r.ax, 3);
    (void)call(0x3E00, {}, [h](Regs& rr) { rr.bx = h; });
    // The existing file was emptied and written under its own spelling. A second file in capitals
    // would leave DOS with two names it cannot tell apart.
    EXPECT_FALSE(fs::exists(dir_ / "HELP.KIV"));
    std::ifstream in(dir_ / "help.kiv");
    std::string text;
    std::getline(in, text);
    // The whole line is compared, so remains of the longer old text would show.
    EXPECT_EQ(text, "NEW");
    // Create-new refuses an existing file; write of 0 bytes truncates.
    EXPECT_EQ(call(0x5B00, "Help.Kiv", [](Regs& rr) { rr.cx = 0; }).ax, 0x50);
    r = call(0x3D02, "help.kiv");
    const std::uint16_t h2 = r.ax;
    (void)call(0x4200, {}, [h2](Regs& rr) {
        rr.bx = h2;
        rr.cx = 0;
        rr.dx = 1;
    });
    (void)call(0x4000, {}, [h2](Regs& rr) {
        rr.bx = h2;
        rr.cx = 0;
        rr.ds = data;
        rr.dx = 0x300;
    });
    (void)call(0x3E00, {}, [h2](Regs& rr) { rr.bx = h2; });
    // The position was set to 1 and a write of no bytes cuts the file there, so of NEW only the N
    // is left.
    EXPECT_EQ(fs::file_size(dir_ / "help.kiv"), 1u);
    EXPECT_FALSE(call(0x4100, "HELP.KIV").cf);
    EXPECT_FALSE(fs::exists(dir_ / "help.kiv"));
}

TEST_F(Files, AttributesOfFilesAndDirectories) {
    Regs r = call(0x4300, "docs");
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(r.cx & 0x10, 0x10);
    r = call(0x4300, "README.TXT");
    EXPECT_EQ(r.cx & 0x10, 0);
    EXPECT_TRUE(call(0x4300, "nothing.here").cf);
}

TEST_F(Files, FindFirstNextWithDtaLayout) {
    EXPECT_EQ(find_all("*.*", 0), (std::set<std::string>{"Readme.TXT", "help.src"}))
        << "no directories without 10h, no names over 12 characters";
    EXPECT_EQ(find_all("*.*", 0x10), (std::set<std::string>{".", "..", "Docs", "Readme.TXT", "help.src"}))
        << "a directory below the root lists . and ..";
    EXPECT_EQ(find_all("*.SRC", 0), (std::set<std::string>{"help.src"}));
    EXPECT_EQ(find_all("README.*", 0), (std::set<std::string>{"Readme.TXT"}));
    // Each question mark stands for one character here, and letters match in either case.
    EXPECT_EQ(find_all("?ELP.SR?", 0), (std::set<std::string>{"help.src"}));
    EXPECT_EQ(find_all("DOCS\\*.*", 0x10), (std::set<std::string>{".", "..", "Pic.PCX"}));

    Regs r = call(0x4E00, "readme.txt", [](Regs& rr) { rr.cx = 0; });
    ASSERT_FALSE(r.cf);
    Regs d = call(0x2F00);
    const FarPtr dta{d.es, d.bx};
    // An ordinary file carries the archive bit, 20h.
    EXPECT_EQ(m_->memory().read8(dta.plus(0x15)), 0x20);
    EXPECT_EQ(m_->memory().read16(dta.plus(0x1A)), 5) << "size";
    EXPECT_EQ(m_->memory().read_string(dta.plus(0x1E), 13), "Readme.TXT");
    // The name has ten characters, so the first byte after it is at offset 10 of the field.
    EXPECT_EQ(m_->memory().read8(dta.plus(0x1E + 10)), 0) << "name field padded with zeros";
    // Month and day both count from 1 in the packed date, so a real date can never be 0.
    EXPECT_NE(m_->memory().read16(dta.plus(0x18)), 0) << "date";

    // Directories are recognised by the attribute byte.
    r = call(0x4E00, "DOCS", [](Regs& rr) { rr.cx = 0x10; });
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(dta_attribute() & 0x10, 0x10);
    // A directory that exists but holds no match gives no_more_files; one that does not exist
    // gives path_not_found.
    r = call(0x4E00, "*.XYZ", [](Regs& rr) { rr.cx = 0; });
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::no_more_files);
    r = call(0x4E00, "NODIR\\*.*", [](Regs& rr) { rr.cx = 0; });
    EXPECT_EQ(r.ax, dos_error::path_not_found);
}

// A read-only file cannot be written, truncated by create or deleted; it
// can be read, and once writable again, deleted.
TEST_F(Files, ReadOnlyFilesAreRefusedChanges) {
    // AL 1 sets the attributes from CX, and bit 0 is read-only. Every refusal below depends on it.
    ASSERT_FALSE(call(0x4301, "HELP.SRC", [](Regs& rr) { rr.cx = 0x01; }).cf);
    EXPECT_EQ(call(0x4300, "help.src").cx & 0x01, 0x01);
    EXPECT_EQ(call(0x3D01, "help.src").ax, dos_error::access_denied);
    EXPECT_EQ(call(0x3D02, "help.src").ax, dos_error::access_denied);
    EXPECT_EQ(call(0x3C00, "HELP.SRC", [](Regs& rr) { rr.cx = 0; }).ax, dos_error::access_denied);
    EXPECT_EQ(call(0x4100, "help.src").ax, dos_error::access_denied);
    Regs r = call(0x3D00, "help.src");
    ASSERT_FALSE(r.cf);
    (void)call(0x3E00, {}, [&r](Regs& rr) { rr.bx = r.ax; });
    EXPECT_EQ(fs::file_size(dir_ / "help.src"), 12u) << "nothing truncated";
    // The value replaces all the attributes: 20h has bit 0 clear, so the file can be deleted
    // again.
    ASSERT_FALSE(call(0x4301, "help.src", [](Regs& rr) { rr.cx = 0x20; }).cf);
    EXPECT_FALSE(call(0x4100, "help.src").cf);
    EXPECT_FALSE(fs::exists(dir_ / "help.src"));
}

TEST_F(Files, CurrentDirectoryFollowsChdir) {
    ASSERT_FALSE(call(0x3B00, "DOCS").cf);
    EXPECT_FALSE(call(0x3D00, "pic.pcx").cf);
    (void)call(0x4700, {}, [](Regs& rr) {
        rr.dx = 0;
        rr.ds = data;
        rr.si = 0x400;
    });
    const std::string cwd = m_->memory().read_string(FarPtr{data, 0x400}, 64);
    // Only the end is compared, since the path before it depends on where the temporary directory
    // lies. The name comes back as Docs, spelled as on disk, although DOCS was typed.
    EXPECT_TRUE(cwd.size() >= 5 && cwd.substr(cwd.size() - 5) == "\\Docs") << cwd;
    EXPECT_EQ(call(0x3B00, "NOWHERE").ax, dos_error::path_not_found);
}

// Drive C: is the machine's configured root: absolute names, the root named
// alone and patterns on it all stay inside it.
TEST_F(Files, DriveCIsTheConfiguredRoot) {
    MachineConfig c;
    c.root = dir_;
    // Replaces the fixture's machine, whose drive C: was not confined to this directory.
    m_ = std::make_unique<Machine>(c); // no current directory given: it starts at the root

    EXPECT_EQ(find_all("C:\\*.SRC", 0), (std::set<std::string>{"help.src"}));
    EXPECT_EQ(find_all("\\*.TXT", 0), (std::set<std::string>{"Readme.TXT"}));
    EXPECT_EQ(find_all("C:*.SRC", 0), (std::set<std::string>{"help.src"}));
    EXPECT_EQ(find_all("C:\\*.*", 0x10), (std::set<std::string>{"Docs", "Readme.TXT", "help.src"}))
        << "the root has no . and ..";
    EXPECT_EQ(find_all("C:\\DOCS\\*.PCX", 0), (std::set<std::string>{"Pic.PCX"}));

    Regs r = call(0x3D00, "C:\\help.SRC");
    ASSERT_FALSE(r.cf) << r.ax;
    (void)call(0x3E00, {}, [&r](Regs& rr) { rr.bx = r.ax; });

    // Into a directory and back to the root by an absolute name.
    ASSERT_FALSE(call(0x3B00, "C:\\docs").cf);
    // The current directory is Docs by now, so a leading backslash that was not taken from the
    // root would look for Docs inside Docs.
    EXPECT_FALSE(call(0x3D00, "\\DOCS\\PIC.PCX").cf);
    EXPECT_EQ(find_all("C:\\*.SRC", 0), (std::set<std::string>{"help.src"}));
    (void)call(0x4700, {}, [](Regs& rr) {
        rr.dx = 0;
        rr.ds = data;
        rr.si = 0x400;
    });
    // Function 47h leaves out the drive and the leading backslash.
    EXPECT_EQ(m_->memory().read_string(FarPtr{data, 0x400}, 64), "Docs");
    ASSERT_FALSE(call(0x3B00, "\\").cf);
    (void)call(0x4700, {}, [](Regs& rr) {
        rr.dx = 0;
        rr.ds = data;
        rr.si = 0x400;
    });
    EXPECT_EQ(m_->memory().read_string(FarPtr{data, 0x400}, 64), "");

    // ".." above the root leads nowhere: nothing outside the root is read or made.
    const std::string outside = "kiv_pc_outside_" + dir_.filename().string();
    // The name contains the random part of the directory's own, so a file left by another run
    // cannot be mistaken for one made here.
    EXPECT_EQ(call(0x3C00, "C:\\..\\" + outside, [](Regs& rr) { rr.cx = 0; }).ax, dos_error::path_not_found);
    EXPECT_FALSE(fs::exists(dir_.parent_path() / outside));
    // The current directory is the root again after the change above, so a single .. would already
    // lead out of it.
    EXPECT_EQ(call(0x3B00, "..").ax, dos_error::path_not_found);
    EXPECT_TRUE(call(0x4E00, "..\\*.*", [](Regs& rr) { rr.cx = 0; }).cf);
}

// The resolver on its own, as the file tools use it: the root is the one
// it is given, the host's by default.
TEST_F(Files, ResolverRootDefaultsToTheHostRoot) {
    EXPECT_EQ(kiv::dos_to_host("C:\\tmp\\x", dir_), fs::path("/tmp/x"));
    // The second argument is the current directory and the third the root. An absolute name
    // ignores the former, a relative one the latter, as the made-up paths in these two lines show.
    EXPECT_EQ(kiv::dos_to_host("C:\\Docs", "/elsewhere", dir_), dir_ / "Docs");
    EXPECT_EQ(kiv::dos_to_host("name", dir_, "/r"), dir_ / "name");
    EXPECT_EQ(kiv::find_existing("\\docs\\pic.pcx", "/", dir_), dir_ / "Docs" / "Pic.PCX");
    EXPECT_EQ(kiv::find_existing("C:\\", "/", dir_), dir_);
    // A drive letter alone means the current directory, not the root.
    EXPECT_EQ(kiv::find_existing("C:", dir_ / "Docs", "/"), dir_ / "Docs");
    EXPECT_EQ(kiv::find_existing("", dir_), std::nullopt);
    EXPECT_EQ(kiv::find_existing("D:\\help.src", dir_, dir_), std::nullopt);
    EXPECT_EQ(kiv::path_for_create("\\HELP.SRC", "/", dir_), dir_ / "help.src");
}

TEST_F(Files, HandlesAreLimited) {
    std::vector<std::uint16_t> open;
    Regs r;
    for (int i = 0; i < 30; ++i) {
        r = call(0x3D00, "help.src");
        if (r.cf) break;
        open.push_back(r.ax);
    }
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, dos_error::too_many_files);
    // A program has 20 handles and the five standard devices take the first, so 15 files open and
    // the sixteenth attempt ends the loop.
    EXPECT_EQ(open.size(), 15u);
    // The limit is each program's own: a child still gets its fifteen.
    int child_opened = 0;
    // Tries 20 times and counts the opens that succeed through the pointer, so the count outlives
    // the program object. It closes nothing itself: its handles are left for DOS to close when it
    // ends.
    struct Child : Program {
        int* count;
        explicit Child(int* c) : count(c) {}
        int main(Machine& mm, const ProgramStart&) override {
            for (int i = 0; i < 20; ++i) {
                Regs rr;
                rr.ax = 0x3D00;
                mm.memory().write_string(FarPtr{data, 0}, "help.src");
                rr.ds = data;
                rr.dx = 0;
                mm.interrupt(0x21, rr);
                if (rr.cf) break;
                ++*count;
            }
            return 0;
        }
    };
    EXPECT_EQ(m_->exec(std::make_shared<Child>(&child_opened)), 0);
    EXPECT_EQ(child_opened, 15);
    // The parent must still be at its limit. Had the child's exit closed the parent's files too,
    // this open would succeed.
    r = call(0x3D00, "help.src");
    EXPECT_TRUE(r.cf) << "the child's files were closed at its exit, the parent's stay";
}

} // namespace
} // namespace kiv::pc
