// Kivcapt's start-up and its capture: the name dialogue on the top twenty
// pixel rows (saved first and put back after), the overwrite question, and
// the picture written to a new file beside the target that replaces it only
// once every byte is on disk, so a failed capture never costs the old file.
#include "capture/kivcapt.hpp"

#include "capture/dos_calls.hpp"
#include "capture/screen_file.hpp"
#include "capture/screen_rows.hpp"

#include <cctype>
#include <span>

namespace kiv {
namespace {

// Buffers in the program's own block.
constexpr std::uint16_t target_name_offset = 0x0200; // 128 bytes each
constexpr std::uint16_t temp_name_offset = 0x0280;
constexpr std::uint16_t work_offset = 0x0400;      // capture_work_size bytes
constexpr std::uint16_t block_paragraphs = 0x0300; // 12 KiB, the stack at the top
// Keeps 2 KiB free above the work area for the stack. The block is 0x300 * 16 = 12288 bytes, so
// with 1024 below the work area and 2048 above, capture_work_size may be at most 9216.
static_assert(work_offset + capture_work_size + 0x0800 <= block_paragraphs * 16u);

constexpr std::uint16_t dialogue_rows = 20;
constexpr std::uint16_t dos_error_exists = 0x50;

} // namespace

Kivcapt::Kivcapt() : config_(as_built_kivtop()) {}

std::uint16_t Kivcapt::paragraphs() const {
    return block_paragraphs;
}

void Kivcapt::print(std::string_view text) {
    // DOS direct console output: on a graphics screen the BIOS draws it at
    // the cursor in its graphics font.
    for (const char c : text) {
        pc::Regs r;
        r.ax = 0x0600;
        r.dx = static_cast<std::uint8_t>(c);
        machine_->interrupt(0x21, r);
    }
}

// Looks for a resident copy before setting anything up. Control comes back from install_resident
// only when it failed, so the lines after it are the failure path. The capture handler holds this,
// so the object must live as long as the resident program.
int Kivcapt::main(pc::Machine& machine, const pc::ProgramStart& start) {
    machine_ = &machine;
    start_ = start;
    print("KIVCAPT Graphics Capture Program V1.00\r\n");
    print("Activate with Ctl-TAB\r\n");
    pc::Regs id;
    // A copy already loaded answers this INT 16h service with the identification word in AX.
    id.ax = kivcapt_service;
    id.cx = 0;
    machine.interrupt(0x16, id);
    if (id.ax == config_.ident_word()) {
        print("Already loaded!");
        return 0;
    }
    print("Loading");
    screen_.emplace(machine, config_, pc::FarPtr{start.psp, target_name_offset});
    kernel_.emplace(machine, start, config_, capture_kernel());
    (void)kernel_->install_resident(
        kivcapt_shift, kivcapt_scan, [this](std::uint16_t) { capture(); }, kivcapt_service, config_.ident_word());
    print("\r\nLOAD FAILURE!");
    return 1;
}

// The page comes from the BIOS data area at 40:62, the active display page, so the cursor moves on
// the page being shown. DH takes the row and DL the column.
void Kivcapt::set_cursor(std::uint16_t row, std::uint16_t column) {
    pc::Regs r;
    r.ax = 0x0200;
    r.set_bh(machine_->memory().read8(pc::FarPtr{0x40, 0x62}));
    r.dx = static_cast<std::uint16_t>(row << 8 | column);
    machine_->interrupt(0x10, r);
}

// Fills the work area with one zero row followed by the twenty saved rows, row y at (y + 1) *
// size. With 80-byte rows, row 0 is at 80, row 19 at 1600, and 1680 bytes are used. Each row is
// read before it is blanked.
void Kivcapt::save_top_rows(const CaptureScreen& screen) {
    const std::uint16_t size = screen.row_size();
    std::uint8_t* work = machine_->memory().raw(pc::FarPtr{start_.psp, work_offset}.linear());
    std::fill_n(work, size, std::uint8_t{0});
    PlaneAccess access(*machine_, screen);
    for (std::uint16_t y = 0; y < dialogue_rows; ++y) {
        read_screen_row(*machine_, screen, y, {work + (y + 1) * size, size});
        write_screen_row(*machine_, screen, y, {work, size});
    }
}

// Draws with the zero row that save_top_rows left at the start of the work area, so it may be
// called only while that area is intact.
void Kivcapt::blank_top_rows(const CaptureScreen& screen) {
    const std::uint16_t size = screen.row_size();
    const std::uint8_t* work = machine_->memory().raw(pc::FarPtr{start_.psp, work_offset}.linear());
    PlaneAccess access(*machine_, screen);
    for (std::uint16_t y = 0; y < dialogue_rows; ++y) write_screen_row(*machine_, screen, y, {work, size});
}

// Needs the rows from the last save_top_rows still in the work area; it leaves them there.
void Kivcapt::restore_top_rows(const CaptureScreen& screen) {
    const std::uint16_t size = screen.row_size();
    const std::uint8_t* work = machine_->memory().raw(pc::FarPtr{start_.psp, work_offset}.linear());
    PlaneAccess access(*machine_, screen);
    for (std::uint16_t y = 0; y < dialogue_rows; ++y) {
        write_screen_row(*machine_, screen, y, {work + (y + 1) * size, size});
    }
}

// Empty means cancelled: ESC, or Enter with nothing typed.
std::optional<std::string> Kivcapt::read_name() {
    std::string name;
    for (;;) {
        const Key k = screen_->read_key();
        if (k.extended()) continue; // a function or cursor key is no part of a name
        if (k.character == key::enter) return name.empty() ? std::nullopt : std::optional<std::string>(name);
        if (k.character == key::escape) return std::nullopt;
        if (k.character == key::backspace) {
            if (!name.empty()) {
                name.pop_back();
                // Steps back, draws a space over the character and steps back again.
                print("\b \b");
            }
            continue;
        }
        // Only visible ASCII is taken, so a name cannot hold a space.
        if (std::isgraph(k.character) == 0 || k.character > 0x7E) continue;
        name.push_back(static_cast<char>(k.character));
        print(std::string_view(&name.back(), 1));
        // The 64th character ends the input and cancels, as ESC does.
        if (name.size() == kivcapt_name_limit) return std::nullopt;
    }
}

// Other keys, ESC and Enter among them, are ignored until one of the two answers comes.
bool Kivcapt::ask_overwrite() {
    for (;;) {
        const Key k = screen_->read_key();
        if (k.is('Y') || k.is('y')) return true;
        if (k.is('N') || k.is('n')) return false;
    }
}

// Blanks the rows from the work area, so save_top_rows must have run and the area must be
// unchanged. Putting the screen back is left to the caller.
void Kivcapt::file_error(const CaptureScreen& screen) {
    blank_top_rows(screen);
    set_cursor(0, 0);
    print("File error - press a key");
    (void)screen_->read_key();
}

// The temporary file goes in the target's own directory, because a DOS rename cannot move a file
// to another drive. "C:\PICS\A.PCX" gives "C:\PICS\" and "A:PIC" gives "A:"; n = 7 gives
// KIVCAP07.$$$.
std::optional<std::uint16_t> Kivcapt::create_temporary(const std::string& target) {
    const std::size_t cut = target.find_last_of("\\/:");
    const std::string directory = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    const pc::FarPtr at{start_.psp, temp_name_offset};
    for (int n = 0; n < 100; ++n) {
        const std::string name =
            directory + "KIVCAP" + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10) + ".$$$";
        // Each try overwrites the last, so on success the buffer holds the name of the file
        // created, which capture later renames or deletes.
        put_dos_name(*machine_, at, name);
        std::uint16_t error = 0;
        if (const auto handle = dos_create_new(*machine_, at, error)) return handle;
        // Only a name already taken is worth another number; any other error ends the search.
        if (error != dos_error_exists) return std::nullopt;
    }
    return std::nullopt;
}

// Runs the dialogue first and writes the picture after. The temporary file is created while the
// dialogue rows are still saved, so that a failure can be shown there.
void Kivcapt::capture() {
    const auto screen = capture_screen(*machine_);
    // A screen that cannot be captured gets a beep, and nothing on it has been changed yet.
    if (!screen) {
        print("\a");
        return;
    }
    pc::Regs r;
    r.ax = 0x0300;
    r.set_bh(machine_->memory().read8(pc::FarPtr{0x40, 0x62}));
    machine_->interrupt(0x10, r);
    const std::uint16_t cursor = r.dx;

    save_top_rows(*screen);
    set_cursor(0, 0);
    print("Save as>");
    screen_->clear_pending_key();
    const auto name = read_name();
    const pc::FarPtr target{start_.psp, target_name_offset};
    const pc::FarPtr temporary{start_.psp, temp_name_offset};
    // Stays empty when the name is cancelled, the overwrite is refused or the file cannot be
    // created; then only the screen and cursor are put back.
    std::optional<std::uint16_t> handle;
    bool replace = false;
    if (name) {
        put_dos_name(*machine_, target, *name);
        replace = dos_file_exists(*machine_, target);
        bool go = true;
        if (replace) {
            blank_top_rows(*screen);
            set_cursor(0, 0);
            print("Overwrite (Y/N)?");
            go = ask_overwrite();
        }
        if (go) {
            handle = create_temporary(*name);
            if (!handle) file_error(*screen);
        }
    }
    // Must come before the picture is written, for two reasons: the prompt would otherwise be part
    // of it, and write_screen_file is given the same work area that holds the saved rows.
    restore_top_rows(*screen);

    if (handle) {
        bool ok = write_screen_file(*machine_, *screen, *handle, pc::FarPtr{start_.psp, work_offset},
                                    kernel_->palette_copy());
        // Closed whether or not the write succeeded, before the file is renamed or deleted.
        dos_close_file(*machine_, *handle);
        // The old file goes only once the new one is whole, and the new one
        // takes its name as it was stored.
        if (ok && replace) {
            // Fetched before the delete, since afterwards there is no file to find. With
            // "pics\a.pcx" typed and A.PCX stored, the new file is named "pics\A.PCX".
            const std::string stored = dos_stored_name(*machine_, target);
            ok = dos_delete(*machine_, target);
            const std::size_t cut = name->find_last_of("\\/:");
            if (ok && !stored.empty())
                put_dos_name(*machine_, target, name->substr(0, cut == std::string::npos ? 0 : cut + 1) + stored);
        }
        if (ok) ok = dos_rename(*machine_, temporary, target);
        if (!ok) {
            (void)dos_delete(*machine_, temporary);
            // The rows are saved again because the work area was handed to write_screen_file;
            // file_error needs the zero row and restore_top_rows the saved ones.
            save_top_rows(*screen);
            file_error(*screen);
            restore_top_rows(*screen);
        }
    }
    // The cursor goes back where it was on entry: 0x0A05 is row 10, column 5.
    set_cursor(static_cast<std::uint16_t>(cursor >> 8), static_cast<std::uint16_t>(cursor & 0xFF));
}

} // namespace kiv
