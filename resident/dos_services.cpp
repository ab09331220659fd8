// Directory searches inside a pop-up, through DOS and the pop-up's own DTA.
// Names handed to DOS are copied into the program's scratch area first.
#include "resident/services.hpp"

#include <algorithm>
#include <optional>

namespace kiv {
namespace {

constexpr std::size_t scratch_size = 128;
constexpr std::uint16_t dta_attribute = 0x15;
constexpr std::uint16_t dta_name = 0x1E;

} // namespace

// A name that does not fit is refused, not cut: its front part could name
// some other file or directory.
std::optional<pc::FarPtr> ScreenServices::put_dos_string(std::string_view text) {
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    if (text.size() >= scratch_size) return std::nullopt;
    auto& mem = machine_.memory();
    for (std::size_t i = 0; i < text.size(); ++i) {
        mem.write8(scratch_.plus(static_cast<std::uint32_t>(i)), static_cast<std::uint8_t>(text[i]));
    }
    mem.write8(scratch_.plus(static_cast<std::uint32_t>(text.size())), 0);
    return scratch_;
}

std::uint8_t ScreenServices::take_found_name(const pc::Regs& result, DosName& name) {
    if (result.cf) return 1;
    pc::Regs r;
    r.ax = 0x2F00;
    machine_.interrupt(0x21, r);
    const pc::FarPtr dta{r.es, r.bx};
    const auto& mem = machine_.memory();
    for (std::uint16_t i = 0; i < name.size(); ++i) name[i] = static_cast<char>(mem.read8(dta.plus(dta_name + i)));
    name.back() = '\0'; // the field is 13 bytes; its last is the terminator whatever DOS left
    return 0;
}

std::uint8_t ScreenServices::find_first(DosName& name, std::string_view pattern) {
    const auto p = put_dos_string(pattern);
    if (!p) return 1;
    pc::Regs r;
    r.ax = 0x4E00;
    r.cx = 0;
    r.ds = p->segment;
    r.dx = p->offset;
    machine_.interrupt(0x21, r);
    return take_found_name(r, name);
}

std::uint8_t ScreenServices::find_next(DosName& name) {
    pc::Regs r;
    r.ax = 0x4F00;
    machine_.interrupt(0x21, r);
    return take_found_name(r, name);
}

std::uint8_t ScreenServices::is_directory(std::string_view path) {
    const auto p = put_dos_string(path);
    if (!p) return 0;
    pc::Regs r;
    r.ax = 0x4E00;
    r.cx = 0x10;
    r.ds = p->segment;
    r.dx = p->offset;
    machine_.interrupt(0x21, r);
    if (r.cf) return 0;
    pc::Regs d;
    d.ax = 0x2F00;
    machine_.interrupt(0x21, d);
    const std::uint8_t attribute =
        machine_.memory().read8(pc::FarPtr{d.es, static_cast<std::uint16_t>(d.bx + dta_attribute)});
    return (attribute & 0x10) != 0 ? 1 : 0;
}

} // namespace kiv
