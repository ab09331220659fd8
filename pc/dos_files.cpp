// DOS files on the host file system: names through the shared resolver
// (exact spelling first, then without case), handles 0-4 for the standard
// devices, the file functions with DOS's error codes, and find first/next
// filling the DTA (attribute at 15h, time, date, size, 13-byte name at 1Eh).
#include "pc/dos.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"
#include "pc/names.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace kiv::pc {

namespace fs = std::filesystem;

namespace {

// Numbers below this belong to the standard devices and have no entry in files_. Close, read,
// write and seek answer for them without needing one.
constexpr std::uint16_t first_file_handle = 5;
constexpr std::size_t files_per_process = 15; // 20 handles, 5 of them the standard devices
// file_create answers with this when it was told not to overwrite and the name is already taken.
constexpr std::uint16_t file_exists = 0x50;

// Only ASCII letters change; any other byte passes through as it is, whatever the host's locale.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Recursive match without regard to ASCII case. A star tries each possible tail, the whole name
// and the empty one included; a question mark needs exactly one character. "A*C" on "abc": A takes
// a, then the star tries "bc" and "c", and the second fits.
bool glob(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') {
        for (std::size_t i = 0; i <= name.size(); ++i)
            if (glob(pattern.substr(1), name.substr(i))) return true;
        return false;
    }
    if (name.empty()) return false;
    if (pattern[0] != '?' && upper(pattern[0]) != upper(name[0])) return false;
    return glob(pattern.substr(1), name.substr(1));
}

// DOS wildcard matching: "*.*" is everything, "NAME.*" also finds "NAME".
bool dos_match(std::string_view pattern, std::string_view name) {
    // glob alone would insist on a dot for "*.*" and so miss a name such as "README".
    if (pattern == "*.*" || pattern == "*") return true;
    if (glob(pattern, name)) return true;
    // "README.*" fails on "readme" in glob, because the dot finds no character left. Cutting the
    // last two characters leaves "README", which matches. The size test keeps ".*" from shrinking
    // to an empty pattern.
    if (pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*")
        return glob(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// Directory, drive and everything from the first dot on are cut off before the comparison, so
// "C:\TMP\CON.TXT" means the console just as "CON" does.
bool is_device_name(std::string_view name) {
    const auto slash = name.find_last_of("\\/:");
    std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
    if (const auto dot = base.find('.'); dot != std::string::npos) base.resize(dot);
    return kiv::same_dos_name(base, "CON");
}

// DOS refuses to change a read-only file (the host may not, for root).
bool read_only(const fs::path& path) {
    // A path that cannot be examined counts as writable, which lets file_create go on with a new
    // name. Directories also give false, so callers test for them separately. Only the owner's
    // write bit matters, the same bit file_attributes reports and restores.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// Kept apart from -1 because errno explains only a -1; callers must test for this value before
// they look at errno.
constexpr int not_regular = -2;

// Opens a host file for a DOS handle without ever waiting: a FIFO, a device
// or a socket could block the machine in open() or in every read after it,
// so only a regular file is kept (not_regular otherwise, -1 with errno on a
// failed open). Creating truncates only once the file is known regular.
int open_regular(const fs::path& path, int flags) {
    const bool truncate = (flags & O_TRUNC) != 0;
    // O_NONBLOCK makes opening a FIFO return at once, O_NOCTTY keeps a terminal from becoming the
    // controlling one, and O_CLOEXEC keeps the descriptor out of host programs started later.
    // O_TRUNC is held back until the type is known.
    const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return errno == ENXIO ? not_regular : -1; // a FIFO opened for writing with no reader
    struct stat st {};
    // The type is taken from the open descriptor, not from the path, so the file examined is the
    // very one that is kept.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return not_regular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (truncate && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Packs local time into DOS's two words: hours from bit 11, minutes from bit 5, seconds halved to
// fit five bits. 14:30:20 becomes 28672 + 960 + 10 = 29642, or 73CAh.
void dos_time(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // The date word has seven bits for the year counted from 1980, hence 0 to 127. A year outside
    // that range is moved to the nearest end and keeps its month and day.
    const int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

} // namespace

// Setting fd to -1 makes a second call harmless. Console entries hold -1 from the start and pass
// through untouched.
void Dos::close_host(OpenFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
}

// The limit is counted per process, but the numbers come from one table shared by all. If a parent
// holds 5 and 6, a child with nothing open gets 7. Nothing is reserved here: the number stays free
// until the caller stores an entry under it, so a call that fails later has nothing to undo.
std::uint16_t Dos::new_handle() const {
    std::size_t mine = 0;
    for (const auto& [h, f] : files_)
        if (f.owner == psp_) ++mine;
    // Zero can stand for failure because file handles start at 5.
    if (mine >= files_per_process) return 0;
    std::uint16_t h = first_file_handle;
    while (files_.count(h)) ++h;
    return h;
}

// The owner is not compared, so a process can use an entry that another one opened. The pointer is
// good only until that entry is erased.
Dos::OpenFile* Dos::handle(std::uint16_t h) {
    auto it = files_.find(h);
    return it == files_.end() ? nullptr : &it->second;
}

bool Dos::on_drive(const fs::path& host) const {
    // ".." above C:\ leads nowhere on DOS; here it would leave the machine's directory.
    if (root_ == "/") return true;
    // The test works on the text of the path, so the target need not exist yet. With root /dos,
    // /dos/../etc/x normalises to /etc/x, whose relative form starts with ".." and is refused;
    // /dos/sub/../a.txt gives "a.txt" and passes. The root itself gives "." and passes too.
    const fs::path rel = fs::absolute(host).lexically_normal().lexically_relative(root_);
    return !rel.empty() && *rel.begin() != "..";
}

// Finds something that already exists; names about to be created go through path_for_create
// instead. The error is written only when the result is empty.
std::optional<fs::path> Dos::resolve(std::string_view name, std::uint16_t& error) const {
    if (name.size() >= 2 && name[1] == ':' && upper(name[0]) != 'C') {
        error = dos_error::invalid_drive;
        return std::nullopt;
    }
    auto path = kiv::find_existing(name, cwd_, root_);
    // A path outside the root is treated as if it had not been found, so the error is chosen below
    // like any other.
    if (path && !on_drive(*path)) path.reset();
    if (!path) {
        // Missing file or missing directory on the way to it.
        const auto slash = name.find_last_of("\\/");
        error = dos_error::file_not_found;
        // A slash in first place means the parent is the root, which exists, so "file not found"
        // stands.
        if (slash != std::string_view::npos && slash > 0) {
            const std::string dir(name.substr(0, slash));
            // For "C:\A.TXT" the part before the slash is only "C:", again the root. For
            // "C:\NODIR\A.TXT" it is "C:\NODIR", and if that is no directory the answer changes
            // from error 2 to error 3.
            if (dir.size() > 2 || dir.back() != ':') {
                auto d = kiv::find_existing(dir, cwd_, root_);
                if (!d || !on_drive(*d) || !fs::is_directory(*d)) error = dos_error::path_not_found;
            }
        }
    }
    return path;
}

void Dos::file_create(Regs& regs, bool fail_if_exists) {
    const std::string name = machine_.memory().read_string(FarPtr{regs.ds, regs.dx}, 128);
    // When the guard returns false it has already answered the call, so the registers must be left
    // alone here.
    if (!drive_guard(regs, name, true)) return;
    // resolve is not used for a name that may not exist yet, so its drive check is repeated.
    if (name.size() >= 2 && name[1] == ':' && upper(name[0]) != 'C') return fail(regs, dos_error::invalid_drive);
    const std::uint16_t h = new_handle();
    if (h == 0) return fail(regs, dos_error::too_many_files);
    // Device names are handled before any path is built, so creating "CON" does not make a host
    // file of that name.
    if (is_device_name(name)) {
        files_[h] = OpenFile{-1, name, true, 2, psp_};
        regs.ax = h;
        return succeed(regs);
    }
    const auto path = kiv::path_for_create(name, cwd_, root_);
    if (!path || !on_drive(*path)) return fail(regs, dos_error::path_not_found);
    std::error_code ec;
    // Tested before the existence check, so a directory of that name gives "access denied" even
    // when overwriting is forbidden.
    if (fs::is_directory(*path, ec)) return fail(regs, dos_error::access_denied);
    if (fail_if_exists && fs::exists(*path, ec)) return fail(regs, file_exists);
    if (read_only(*path)) return fail(regs, dos_error::access_denied);
    const int fd = open_regular(*path, O_RDWR | O_CREAT | O_TRUNC);
    if (fd == not_regular) return fail(regs, dos_error::access_denied);
    if (fd < 0) return fail(regs, errno == ENOENT ? dos_error::path_not_found : dos_error::access_denied);
    // The write permission goes only after the file is open. This handle can still write to the
    // new file, while later opens for writing are refused by read_only. The other attribute bits
    // in CX have no effect.
    if (regs.cx & 0x01) ::fchmod(fd, 0444);
    files_[h] = OpenFile{fd, name, false, 2, psp_};
    regs.ax = h;
    succeed(regs);
}

void Dos::file_open(Regs& regs) {
    const std::string name = machine_.memory().read_string(FarPtr{regs.ds, regs.dx}, 128);
    if (!drive_guard(regs, name, false)) return;
    // Only the low two bits choose read, write or both; the sharing and inheritance bits above
    // them are dropped.
    const std::uint8_t access = regs.al() & 3;
    if (access == 3) return fail(regs, 0x0C); // invalid access code
    const std::uint16_t h = new_handle();
    if (h == 0) return fail(regs, dos_error::too_many_files);
    if (is_device_name(name)) {
        files_[h] = OpenFile{-1, name, true, access, psp_};
        regs.ax = h;
        return succeed(regs);
    }
    std::uint16_t error = 0;
    const auto path = resolve(name, error);
    if (!path) return fail(regs, error);
    std::error_code ec;
    // A read-only file can still be opened for reading, so its permission matters only for the
    // other two modes.
    if (fs::is_directory(*path, ec) || (access != 0 && read_only(*path))) return fail(regs, dos_error::access_denied);
    const int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    const int fd = open_regular(*path, flags);
    // To a program opening it, a FIFO, socket or host device looks like a missing file.
    if (fd == not_regular) return fail(regs, dos_error::file_not_found);
    if (fd < 0) return fail(regs, errno == ENOENT ? dos_error::file_not_found : dos_error::access_denied);
    files_[h] = OpenFile{fd, name, false, access, psp_};
    regs.ax = h;
    succeed(regs);
}

void Dos::file_close(Regs& regs) {
    if (regs.bx < first_file_handle) return succeed(regs); // the standard devices stay
    OpenFile* f = handle(regs.bx);
    if (!f) return fail(regs, dos_error::invalid_handle);
    // The descriptor is closed first because f points into the entry that the next line erases. A
    // console entry has no descriptor, but its number becomes free all the same.
    close_host(*f);
    files_.erase(regs.bx);
    succeed(regs);
}

// The rest of a line waits in pending_input_, which handle 0 and opened CON handles share. If
// "DIR" is typed and CX is 2, the first read gives "DI" and later ones hand out "R", CR and LF
// without waiting for the keyboard.
void Dos::console_read(Regs& regs) {
    // A line from the keyboard, as function 0Ah reads it, handed out as asked.
    if (pending_input_.empty()) {
        Memory& mem = machine_.memory();
        // Work space in DOS's own segment, below its stack.
        const FarPtr buf{dos_segment, static_cast<std::uint16_t>(dosseg::stack_top - dosseg::stack_bytes - 0x100)};
        // The first byte is the buffer size for buffered_input, which keeps one place for the CR,
        // so a line holds at most 127 characters.
        mem.write8(buf, 128);
        // A copy carries the work buffer's address, so the caller's DS:DX still names the real
        // destination below.
        Regs r = regs;
        r.ds = buf.segment;
        r.dx = buf.offset;
        buffered_input(r);
        const std::uint8_t n = mem.read8(buf.plus(1));
        for (std::uint8_t i = 0; i < n; ++i) pending_input_.push_back(mem.read8(buf.plus(2u + i)));
        // The count byte leaves out the CR, so both line-end characters are added here. The CR was
        // echoed during input; only the LF remains to be shown.
        pending_input_.push_back('\r');
        pending_input_.push_back('\n');
        console_out('\n');
    }
    const std::size_t n = std::min<std::size_t>(regs.cx, pending_input_.size());
    for (std::size_t i = 0; i < n; ++i)
        machine_.memory().write8(FarPtr{regs.ds, regs.dx}.plus(static_cast<std::uint32_t>(i)), pending_input_[i]);
    pending_input_.erase(pending_input_.begin(), pending_input_.begin() + static_cast<std::ptrdiff_t>(n));
    regs.ax = static_cast<std::uint16_t>(n);
    succeed(regs);
}

void Dos::file_read(Regs& regs) {
    if (regs.bx == 0) return console_read(regs);
    // Handles 1 to 4 give no data: a count of zero reads as end of file.
    if (regs.bx < first_file_handle) {
        regs.ax = 0;
        return succeed(regs);
    }
    OpenFile* f = handle(regs.bx);
    if (!f) return fail(regs, dos_error::invalid_handle);
    if (f->device) return console_read(regs);
    if (f->mode == 1) return fail(regs, dos_error::access_denied);
    std::vector<std::uint8_t> buf(regs.cx);
    // Fewer bytes than asked for is a success; AX tells how many came, and zero means the end of
    // the file.
    const ssize_t got = ::read(f->fd, buf.data(), buf.size());
    if (got < 0) return fail(regs, dos_error::access_denied);
    buf.resize(static_cast<std::size_t>(got));
    // The transfer stays inside the caller's segment, as DOS's does; one
    // that does not reach the segment's end is a single block move.
    const FarPtr to{regs.ds, regs.dx};
    // 10h bytes at offset FFF0h end exactly at 10000h and still go as one block. 20h bytes would
    // pass the segment's end and take the bytewise loop, as does a transfer beyond the end of
    // memory.
    if (std::uint32_t{to.offset} + buf.size() <= 0x10000 && to.linear() + buf.size() <= memory_size) {
        machine_.memory().write_block(to.linear(), buf);
    } else {
        for (std::size_t i = 0; i < buf.size(); ++i)
            machine_.memory().write8(to.plus(static_cast<std::uint32_t>(i)), buf[i]);
    }
    regs.ax = static_cast<std::uint16_t>(got);
    succeed(regs);
}

void Dos::file_write(Regs& regs) {
    const FarPtr from{regs.ds, regs.dx};
    // Shared by handles 1 and 2 and by opened CON entries. The console takes every byte, so the
    // full count is reported.
    auto to_console = [&]() {
        for (std::uint16_t i = 0; i < regs.cx; ++i) console_out(machine_.memory().read8(from.plus(i)));
        regs.ax = regs.cx;
        succeed(regs);
    };
    if (regs.bx == 1 || regs.bx == 2) return to_console();
    // Output to handles 0, 3 and 4 is dropped but reported as written, so the program carries on.
    if (regs.bx < first_file_handle) {
        regs.ax = regs.cx;
        return succeed(regs);
    }
    OpenFile* f = handle(regs.bx);
    if (!f) return fail(regs, dos_error::invalid_handle);
    if (f->device) return to_console();
    if (f->mode == 0) return fail(regs, dos_error::access_denied);
    if (regs.cx == 0) {
        // Writing nothing sets the file's length to the current position.
        const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
        // This can lengthen a file as well as cut it: after a seek to 1000 in a file of 400 bytes,
        // an empty write makes it 1000 bytes long.
        if (at < 0 || ::ftruncate(f->fd, at) != 0) return fail(regs, dos_error::access_denied);
        regs.ax = 0;
        return succeed(regs);
    }
    std::vector<std::uint8_t> buf(regs.cx);
    for (std::size_t i = 0; i < buf.size(); ++i)
        buf[i] = machine_.memory().read8(from.plus(static_cast<std::uint32_t>(i)));
    const ssize_t put = ::write(f->fd, buf.data(), buf.size());
    if (put < 0) return fail(regs, dos_error::access_denied);
    regs.ax = static_cast<std::uint16_t>(put); // a full disk shows as a short count
    succeed(regs);
}

void Dos::file_delete(Regs& regs) {
    const std::string name = machine_.memory().read_string(FarPtr{regs.ds, regs.dx}, 128);
    if (!drive_guard(regs, name, true)) return;
    std::uint16_t error = 0;
    const auto path = resolve(name, error);
    if (!path) return fail(regs, error);
    std::error_code ec;
    // The directory test is needed because fs::remove would also delete an empty directory. It
    // returns false when nothing was removed, which is reported as a refusal too.
    if (fs::is_directory(*path, ec) || read_only(*path) || !fs::remove(*path, ec))
        return fail(regs, dos_error::access_denied);
    succeed(regs);
}

void Dos::file_seek(Regs& regs) {
    OpenFile* f = handle(regs.bx);
    // The console has no position, so it reports zero. This comes before the null test because low
    // handles have no entry and must still succeed.
    if (regs.bx < first_file_handle || (f && f->device)) {
        regs.ax = 0;
        regs.dx = 0;
        return succeed(regs);
    }
    if (!f) return fail(regs, dos_error::invalid_handle);
    if (regs.al() > 2) return fail(regs, dos_error::invalid_function);
    // CX:DX is one 32-bit number: FFFFh and FFF6h make -10.
    const auto offset = static_cast<std::int32_t>((std::uint32_t{regs.cx} << 16) | regs.dx);
    const int whence = regs.al() == 0 ? SEEK_SET : regs.al() == 1 ? SEEK_CUR : SEEK_END;
    // From the start of the file the distance is unsigned, so positions above 2 GB can be reached;
    // from the current position or the end it keeps its sign. With AL 2 the -10 above lands ten
    // bytes before the end.
    const off_t at =
        ::lseek(f->fd, regs.al() == 0 ? static_cast<off_t>(static_cast<std::uint32_t>(offset)) : offset, whence);
    if (at < 0) return fail(regs, dos_error::invalid_function);
    // The new position goes back in DX:AX; 70000 is 11170h, so DX is 1 and AX is 1170h.
    regs.ax = static_cast<std::uint16_t>(at & 0xFFFF);
    regs.dx = static_cast<std::uint16_t>((at >> 16) & 0xFFFF);
    succeed(regs);
}

void Dos::file_attributes(Regs& regs) {
    const std::string name = machine_.memory().read_string(FarPtr{regs.ds, regs.dx}, 128);
    // Only setting attributes counts as a write to the drive.
    if (!drive_guard(regs, name, regs.al() == 1)) return;
    std::uint16_t error = 0;
    const auto path = resolve(name, error);
    if (!path) return fail(regs, error);
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) return fail(regs, dos_error::file_not_found);
    if (regs.al() == 0) {
        std::uint16_t attr = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
        if (!(st.st_mode & S_IWUSR)) attr |= 0x01;
        regs.cx = attr;
        regs.ax = attr;
        return succeed(regs);
    }
    if (regs.al() == 1) {
        // Making a file read-only takes away all three write bits; undoing it gives back only the
        // owner's. Mode 0666 thus becomes 0444 and then 0644.
        const mode_t mode = (regs.cx & 0x01) ? (st.st_mode & ~static_cast<mode_t>(0222)) : (st.st_mode | S_IWUSR);
        if (::chmod(path->c_str(), mode) != 0) return fail(regs, dos_error::access_denied);
        return succeed(regs);
    }
    fail(regs, dos_error::invalid_function);
}

void Dos::file_rename(Regs& regs) {
    Memory& mem = machine_.memory();
    const std::string from = mem.read_string(FarPtr{regs.ds, regs.dx}, 128);
    const std::string to = mem.read_string(FarPtr{regs.es, regs.di}, 128);
    if (!drive_guard(regs, from, true)) return;
    std::uint16_t error = 0;
    const auto src = resolve(from, error);
    if (!src) return fail(regs, error);
    // The new name usually does not exist, so resolve would refuse it.
    const auto dst = kiv::path_for_create(to, cwd_, root_);
    std::error_code ec;
    if (!dst || !on_drive(*dst)) return fail(regs, dos_error::path_not_found);
    // A host rename would silently replace an existing target, while DOS refuses. The equivalence
    // test still allows a new name that leads to the same host file.
    if (fs::exists(*dst, ec) && !fs::equivalent(*src, *dst, ec)) return fail(regs, dos_error::access_denied);
    fs::rename(*src, *dst, ec);
    if (ec) return fail(regs, dos_error::access_denied);
    succeed(regs);
}

void Dos::change_directory(Regs& regs) {
    const std::string name = machine_.memory().read_string(FarPtr{regs.ds, regs.dx}, 128);
    if (!drive_guard(regs, name, false)) return;
    std::uint16_t error = 0;
    const auto path = resolve(name, error);
    std::error_code ec;
    // Whatever resolve reported, a wrong drive included, the caller sees "path not found".
    if (!path || !fs::is_directory(*path, ec)) return fail(regs, dos_error::path_not_found);
    cwd_ = fs::weakly_canonical(*path, ec);
    succeed(regs);
}

void Dos::current_directory(Regs& regs) {
    // DL 0 is the current drive and 3 is C:, which are the same here.
    if (regs.dl() != 0 && regs.dl() != 3) return fail(regs, dos_error::invalid_drive);
    std::error_code ec;
    // Both paths are made canonical before they are compared; otherwise a symbolic link in the
    // root's path could make a directory below it look foreign.
    const fs::path root = fs::weakly_canonical(root_, ec);
    const fs::path rel = fs::weakly_canonical(cwd_, ec).lexically_relative(root);
    // DOS gives the path without drive or leading backslash, so the root is an empty string and
    // GAMES/SAVE below it becomes "GAMES\SAVE".
    std::string s = (rel.empty() || rel == "." || rel.native().starts_with("..")) ? std::string() : rel.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    // DOS callers supply 64 bytes, which leaves room for the closing zero.
    if (s.size() > 63) s.resize(63);
    machine_.memory().write_string(FarPtr{regs.ds, regs.si}, s);
    succeed(regs);
}

// --- Find first and next -----------------------------------------------------------

void Dos::fill_dta(std::uint32_t id, const Found& found) {
    Memory& mem = machine_.memory();
    mem.write8(dta_, 3); // drive C:
    // The search must already be stored under this id, since indexing the map would otherwise
    // create an empty one.
    mem.write16(dta_.plus(0x0D), static_cast<std::uint16_t>(searches_[id].next));
    // This id is what find_next uses to pick up the search. Programs can run several searches at
    // once by giving each its own DTA, but must leave these bytes alone between calls.
    mem.write32(dta_.plus(0x0F).linear(), id);
    mem.write8(dta_.plus(0x15), found.attribute);
    mem.write16(dta_.plus(0x16), found.time);
    mem.write16(dta_.plus(0x18), found.date);
    mem.write16(dta_.plus(0x1A), static_cast<std::uint16_t>(found.size & 0xFFFF));
    mem.write16(dta_.plus(0x1C), static_cast<std::uint16_t>(found.size >> 16));
    // Names reach this point with at most 12 characters, so the 13 bytes end in at least one zero.
    for (std::uint16_t i = 0; i < 13; ++i)
        mem.write8(dta_.plus(0x1Eu + i), i < found.name.size() ? static_cast<std::uint8_t>(found.name[i]) : 0);
}

void Dos::find_first(Regs& regs) {
    const std::string pattern_full = machine_.memory().read_string(FarPtr{regs.ds, regs.dx}, 128);
    if (!drive_guard(regs, pattern_full, false)) return;
    // The colon counts as a separator, so "C:*.TXT" splits into "C:" and "*.TXT".
    const auto slash = pattern_full.find_last_of("\\/:");
    const std::string dir = slash == std::string::npos ? std::string() : pattern_full.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? pattern_full : pattern_full.substr(slash + 1);
    fs::path where;
    std::error_code ec;
    if (dir.empty()) {
        where = cwd_;
    } else {
        std::uint16_t error = 0;
        std::string d = dir;
        // "C:\DOS\" loses its last backslash before the lookup, but "C:\" and "\" keep theirs
        // because they name the root.
        if (d.size() > 1 && (d.back() == '\\' || d.back() == '/') && d[d.size() - 2] != ':') d.pop_back();
        const auto p = resolve(d, error);
        if (!p || !fs::is_directory(*p, ec))
            return fail(regs, error == dos_error::invalid_drive ? error : dos_error::path_not_found);
        where = *p;
    }
    const std::uint16_t wanted = regs.cx;
    Search search;
    auto consider = [&](const std::string& name, std::uint8_t attr, std::uint32_t size, std::time_t mtime) {
        // Eight characters, a dot and three more are all the DTA can hold, so longer host names
        // are left out.
        if (name.size() > 12) return;
        // Hidden, system and directory entries only when asked for.
        if ((attr & 0x16) & ~wanted) return;
        // The dot entries pass this line and are judged by the next, so "*.TXT" drops them and
        // "*.*" keeps them.
        if (!dos_match(pattern, name) && !(name == "." || name == "..")) return;
        if ((name == "." || name == "..") && !dos_match(pattern, name) && pattern != "*.*") return;
        Found f{name, attr, size, 0, 0};
        dos_time(mtime, f.time, f.date);
        search.entries.push_back(std::move(f));
    };
    // The whole directory is read now, so files made or deleted between calls to find_next do not
    // change the list.
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(where, ec)) entries.push_back(e);
    // The host gives entries in no fixed order; sorting makes the results repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    const fs::path root = fs::weakly_canonical(root_, ec);
    // As on DOS, the root directory has no dot entries.
    if ((wanted & 0x10) && fs::weakly_canonical(where, ec) != root) {
        consider(".", 0x10, 0, 0);
        consider("..", 0x10, 0, 0);
    }
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        struct stat st {};
        // stat follows symbolic links, so a link that leads nowhere fails here and is left out.
        if (::stat(e.path().c_str(), &st) != 0) continue;
        std::uint8_t attr = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
        if (!(st.st_mode & S_IWUSR)) attr |= 0x01;
        // Host names starting with a dot are shown as hidden files, so a search without bit 02h in
        // CX passes them over.
        if (!name.empty() && name[0] == '.') attr |= 0x02;
        // The DTA has 32 bits for the size, so a larger file is reported with the greatest value
        // that fits.
        consider(name, attr,
                 S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF)),
                 st.st_mtime);
    }
    if (search.entries.empty()) return fail(regs, dos_error::no_more_files);
    // Old searches that were never finished make room for new ones.
    while (searches_.size() >= 64) searches_.erase(searches_.begin());
    // Numbers rise with each search, so the map's first entry, the one dropped above, is the
    // oldest.
    const std::uint32_t id = next_search_++;
    // Entry 0 is delivered by this call, so find_next starts at 1.
    search.next = 1;
    const Found first = search.entries[0];
    searches_[id] = std::move(search);
    fill_dta(id, first);
    regs.ax = 0;
    succeed(regs);
}

void Dos::find_next(Regs& regs) {
    const std::uint32_t id = machine_.memory().read32(dta_.plus(0x0F).linear());
    auto it = searches_.find(id);
    if (it == searches_.end() || it->second.next >= it->second.entries.size()) {
        // A search that has run out is forgotten. Asking again with the same DTA then finds no
        // entry and gets the same error.
        if (it != searches_.end()) searches_.erase(it);
        return fail(regs, dos_error::no_more_files);
    }
    // The index moves on before the DTA is filled, so the number written there already points at
    // the following entry.
    const Found f = it->second.entries[it->second.next++];
    fill_dta(id, f);
    regs.ax = 0;
    succeed(regs);
}

} // namespace kiv::pc
