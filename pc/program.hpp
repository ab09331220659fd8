// A program the simulated DOS runs: native code with a `main` that exec
// calls. A program that ends with terminate-and-stay-resident keeps its
// memory block and this object; its handlers live at addresses inside the
// block and keep running until the block is freed.
#pragma once

#include "pc/far_ptr.hpp"

#include <cstdint>
#include <string>

namespace kiv::pc {

class Machine;

// What exec hands a program when it starts.
struct ProgramStart {
    std::uint16_t psp = 0;         // segment of its PSP = start of its memory block
    std::uint16_t environment = 0; // segment of its environment block (also at PSP:2Ch)
    std::uint16_t paragraphs = 0;  // size of its memory block
    std::string command_tail;      // as at PSP:81h, without the final CR
    FarPtr stack_top;              // the stack it starts on (top of its block)

    // Addresses inside the program's block at which it may register
    // handlers: the k-th "entry point" of its code, past the PSP.
    [[nodiscard]] FarPtr code(std::uint16_t k) const { return FarPtr{psp, static_cast<std::uint16_t>(0x0100 + k * 4)}; }
};

class Program {
public:
    virtual ~Program() = default;
    // Paragraphs of memory the program's block needs (PSP, code, data, stack).
    [[nodiscard]] virtual std::uint16_t paragraphs() const { return 0x1000; }
    // Runs the program; the result is its return code (as INT 21h 4Ch's AL).
    // INT 21h 4Ch and 31h end it at once from anywhere inside.
    virtual int main(Machine& machine, const ProgramStart& start) = 0;
};

// Thrown by INT 21h functions 4Ch and 31h to end the running program; exec catches it.
struct ProgramTermination {
    std::uint8_t code = 0;
    bool stay_resident = false;
    std::uint16_t keep_paragraphs = 0;
    std::uint8_t reason = 0; // as INT 21h 4Dh reports it in AH: 0 ended, 1 Ctrl-C, 2 critical error
};

} // namespace kiv::pc
