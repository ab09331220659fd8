// Reading and writing the caller's data of a service request.
#include "resident/caller_data.hpp"

namespace kiv {

std::uint16_t read_caller_text(pc::Machine& machine, ServiceRequest& request, std::span<char> out) {
    auto& mem = machine.memory();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<char>(mem.read8(request.data.plus(static_cast<std::uint32_t>(i))));
        out[i] = c;
        if (c == '\0') {
            request.data = request.data.plus(static_cast<std::uint32_t>(i + 1));
            return static_cast<std::uint16_t>(i);
        }
    }
    if (!out.empty()) out[0] = '\0';
    return static_cast<std::uint16_t>(out.size());
}

void read_caller_bytes(pc::Machine& machine, ServiceRequest& request, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = machine.memory().read8(request.data.plus(static_cast<std::uint32_t>(i)));
    request.data = request.data.plus(static_cast<std::uint32_t>(out.size()));
}

void write_caller_bytes(pc::Machine& machine, ServiceRequest& request, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        machine.memory().write8(request.data.plus(static_cast<std::uint32_t>(i)), bytes[i]);
    request.data = request.data.plus(static_cast<std::uint32_t>(bytes.size()));
}

} // namespace kiv
