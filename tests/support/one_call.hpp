// A program that makes one INT 16h call with the registers it is given and
// keeps what came back: how a test asks a resident program who it is
// without an application around it. Header only.
#pragma once

#include "pc/machine.hpp"
#include "pc/program.hpp"

namespace kiv::test {

class OneCall : public pc::Program {
public:
    explicit OneCall(pc::Regs in) : regs(in) {}
    int main(pc::Machine& m, const pc::ProgramStart&) override {
        m.interrupt(0x16, regs);
        return 0;
    }
    pc::Regs regs;
};

} // namespace kiv::test
