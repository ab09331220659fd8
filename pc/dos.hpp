// The DOS services of INT 21h with DOS's semantics and error codes, the
// DOS segment with its InDOS and critical-error bytes, the memory arena of
// memory control blocks, PSPs and DTAs of the programs exec runs, file
// handles on the host file system through the shared DOS name resolver, and
// the critical-error (INT 24h) and Ctrl-C (INT 23h) paths.
#pragma once

#include "pc/far_ptr.hpp"
#include "pc/program.hpp"
#include "pc/regs.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kiv::pc {

class Machine;

namespace dos_error {
inline constexpr std::uint16_t invalid_function = 0x01;
inline constexpr std::uint16_t file_not_found = 0x02;
inline constexpr std::uint16_t path_not_found = 0x03;
inline constexpr std::uint16_t too_many_files = 0x04;
inline constexpr std::uint16_t access_denied = 0x05;
inline constexpr std::uint16_t invalid_handle = 0x06;
inline constexpr std::uint16_t arena_trashed = 0x07;
inline constexpr std::uint16_t not_enough_memory = 0x08;
inline constexpr std::uint16_t invalid_block = 0x09;
inline constexpr std::uint16_t invalid_data = 0x0D;
inline constexpr std::uint16_t invalid_drive = 0x0F;
inline constexpr std::uint16_t no_more_files = 0x12;
inline constexpr std::uint16_t not_ready = 0x15;
inline constexpr std::uint16_t fail_on_int24 = 0x53;
} // namespace dos_error

// One memory control block as the arena walk sees it.
struct McbInfo {
    std::uint16_t segment = 0; // of the MCB itself; the block starts one paragraph later
    std::uint16_t owner = 0;   // PSP of the owner, 0 = free
    std::uint16_t paragraphs = 0;
    bool last = false; // 'Z' block
};

class Dos {
public:
    explicit Dos(Machine& machine);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;
    void install(); // DOS segment bytes, vectors 20h-2Fh, the arena, the root PSP

    void int20(Regs& regs);
    void int21(Regs& regs);
    void int27(Regs& regs);

    // --- State ------------------------------------------------------------
    [[nodiscard]] std::uint16_t current_psp() const { return psp_; }
    void set_current_psp(std::uint16_t psp) { psp_ = psp; }
    [[nodiscard]] FarPtr dta() const { return dta_; }
    void set_dta(FarPtr dta) { dta_ = dta; }
    [[nodiscard]] std::uint8_t indos() const;
    [[nodiscard]] std::uint8_t critical_error() const;
    [[nodiscard]] bool break_checking() const { return break_check_; }
    [[nodiscard]] std::uint16_t root_psp() const { return root_psp_; }
    [[nodiscard]] const std::filesystem::path& cwd() const { return cwd_; }
    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    void set_cwd(std::filesystem::path cwd) { cwd_ = std::move(cwd); }
    // Adds "NAME=value" to the command interpreter's environment, which
    // programs started afterwards inherit; false when it does not fit.
    [[nodiscard]] bool add_environment_entry(std::string_view entry);
    // The last error as function 59h reports it.
    [[nodiscard]] std::uint16_t last_error() const { return ext_error_.ax; }

    // --- Test controls ----------------------------------------------------
    // The next INT 21h call of function `ah` lasts this many timer ticks,
    // with interrupts enabled so that IRQs keep arriving meanwhile.
    void set_call_ticks(std::uint8_t ah, std::uint32_t ticks) { call_ticks_[ah] = ticks; }
    // A drive that is not ready raises INT 24h on every access (A: by default).
    void set_drive_ready(char drive, bool ready);
    // What DOS's own INT 24h handler answers (3 fail by default; 0 ignore on DOS 2).
    void set_default_critical_answer(std::uint8_t al) { default_critical_answer_ = al; }
    // Programs that function 4Bh can find by DOS name.
    void register_program(std::string dos_name, std::function<std::shared_ptr<Program>()> factory);

    // --- Memory arena -----------------------------------------------------
    [[nodiscard]] std::vector<McbInfo> arena() const;
    // Allocate: the segment of the block, or the DOS error with the largest free size.
    [[nodiscard]] std::optional<std::uint16_t> allocate(std::uint16_t paragraphs, std::uint16_t owner,
                                                        std::uint16_t& error, std::uint16_t& largest);
    [[nodiscard]] std::uint16_t free_block(std::uint16_t segment); // 0 or the error
    [[nodiscard]] std::uint16_t resize_block(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest);

    // --- Programs (used by Machine::exec) ---------------------------------
    struct Started {
        std::uint16_t psp = 0;
        std::uint16_t environment = 0;
        std::uint16_t paragraphs = 0;
        std::uint16_t parent_psp = 0;
        FarPtr parent_dta{};
        FarPtr parent_stack{};
    };
    [[nodiscard]] std::optional<Started> start_program(std::uint16_t paragraphs, std::string_view tail,
                                                       std::uint16_t& error);
    void end_program(const Started& started, const ProgramTermination& how);
    [[nodiscard]] std::uint8_t last_return_code() const { return return_code_; }

private:
    struct OpenFile {
        int fd = -1;
        std::string dos_name;
        bool device = false; // CON: reads the keyboard, writes the screen
        std::uint8_t mode = 0;
        std::uint16_t owner = 0; // PSP that opened it
    };
    static void close_host(OpenFile& file);
    [[nodiscard]] OpenFile* handle(std::uint16_t h);
    // A free handle number for the current process, 0 when it has 15 files open.
    [[nodiscard]] std::uint16_t new_handle() const;
    void console_read(Regs& regs);
    struct Found {
        std::string name;
        std::uint8_t attribute = 0;
        std::uint32_t size = 0;
        std::uint16_t time = 0, date = 0;
    };
    struct Search {
        std::vector<Found> entries;
        std::size_t next = 0;
    };
    struct ExtError {
        std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    };

    void enter(Regs& regs);
    void leave();
    void dispatch(Regs& regs);
    void fail(Regs& regs, std::uint16_t error);
    void succeed(Regs& regs) { regs.cf = false; }
    // Raises INT 24h for a not-ready drive: true when the drive is ready
    // (or became so on a retry) and the call goes on; false when the call
    // has been answered (failed, ignored).
    [[nodiscard]] bool drive_guard(Regs& regs, std::string_view dos_name, bool writing);
    void console(Regs& regs);
    // A character from the keyboard (extended keys as 0 then the scan code);
    // waiting issues INT 28h with InDOS at 1. Ctrl-C raises INT 23h when checked.
    [[nodiscard]] std::optional<std::uint8_t> console_char(bool wait, bool check_break);
    void console_out(std::uint8_t ch);
    void buffered_input(Regs& regs);
    void ctrl_c();
    void change_directory(Regs& regs);
    void current_directory(Regs& regs);
    void file_rename(Regs& regs);

    void file_create(Regs& regs, bool fail_if_exists);
    void file_open(Regs& regs);
    void file_close(Regs& regs);
    void file_read(Regs& regs);
    void file_write(Regs& regs);
    void file_delete(Regs& regs);
    void file_seek(Regs& regs);
    void file_attributes(Regs& regs);
    void find_first(Regs& regs);
    void find_next(Regs& regs);
    void fill_dta(std::uint32_t id, const Found& found);
    void exec(Regs& regs);
    void write_pattern();
    void build_psp(std::uint16_t psp, std::uint16_t env, std::uint16_t end_segment, std::string_view tail,
                   std::uint16_t parent);
    [[nodiscard]] std::uint16_t build_environment(std::uint16_t owner, std::uint16_t& error);
    [[nodiscard]] std::optional<std::filesystem::path> resolve(std::string_view name, std::uint16_t& error) const;
    [[nodiscard]] bool mcb_valid(std::uint16_t mcb) const;
    // Whether a host path lies on drive C: (inside the machine's root).
    [[nodiscard]] bool on_drive(const std::filesystem::path& host) const;

    Machine& machine_;
    std::uint16_t psp_ = 0;
    std::uint16_t root_psp_ = 0;
    FarPtr dta_{};
    bool break_check_ = false;
    ExtError ext_error_{};
    std::uint8_t error_class_ = 0, error_action_ = 0, error_locus_ = 0;
    std::uint8_t return_code_ = 0;
    std::uint8_t return_type_ = 0; // 0 ended, 1 Ctrl-C, 2 critical error, 3 resident
    std::uint8_t pending_scan_ = 0;
    std::uint16_t exec_environment_ = 0; // environment named by function 4Bh's parameter block
    std::map<std::uint16_t, OpenFile> files_;
    std::map<std::uint32_t, Search> searches_;
    std::uint32_t next_search_ = 1;
    std::map<std::uint8_t, std::uint32_t> call_ticks_;
    std::set<char> not_ready_ = {'A', 'B'};
    std::uint8_t default_critical_answer_ = 3;
    std::map<std::string, std::function<std::shared_ptr<Program>()>> programs_;
    std::filesystem::path root_; // host directory that is C:\, absolute and normal
    std::filesystem::path cwd_;
    int depth_ = 0;                           // nested INT 21h calls
    std::vector<std::uint8_t> pending_input_; // rest of a CON line read by handle
};

} // namespace kiv::pc
