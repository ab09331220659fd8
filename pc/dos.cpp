// DOS at power-on and the INT 21h dispatcher.
#include "pc/dos.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"

namespace kiv::pc {

Dos::Dos(Machine& machine) : machine_(machine) {}

void Dos::install() {}
void Dos::int20(Regs&) {}
void Dos::int21(Regs&) {}
void Dos::int27(Regs&) {}
std::uint8_t Dos::indos() const { return 0; }
std::uint8_t Dos::critical_error() const { return 0; }
void Dos::set_drive_ready(char, bool) {}
void Dos::register_program(std::string, std::function<std::shared_ptr<Program>()>) {}
std::vector<McbInfo> Dos::arena() const { return {}; }
std::optional<std::uint16_t> Dos::allocate(std::uint16_t, std::uint16_t, std::uint16_t&, std::uint16_t&) { return {}; }
std::uint16_t Dos::free_block(std::uint16_t) { return 0; }
std::uint16_t Dos::resize_block(std::uint16_t, std::uint16_t, std::uint16_t&) { return 0; }
std::optional<Dos::Started> Dos::start_program(std::uint16_t, std::string_view, std::uint16_t&) { return {}; }
void Dos::end_program(const Started&, const ProgramTermination&) {}

} // namespace kiv::pc
