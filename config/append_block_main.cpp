// Build and install step: appends the configuration block with its
// as-built values, in a 4096-byte trailer, to a resident program's
// executable. The install step names the installed manual as the default
// help file; stamping a file again replaces its trailer.
// Usage: kiv_append_block EXECUTABLE top|run [HELP_FILE]
#include "config/block_file.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kiv_append_block EXECUTABLE top|run [HELP_FILE]\n");
        return 2;
    }
    const std::string_view variant = argv[2];
    if (variant != "top" && variant != "run") {
        std::fprintf(stderr, "kiv_append_block: unknown program '%s'\n", argv[2]);
        return 2;
    }
    auto block = variant == "top" ? kiv::as_built_kivtop() : kiv::as_built_kivrun();
    if (argc == 4) {
        const std::string_view help = argv[3];
        if (help.size() >= kiv::config_name_size) {
            std::fprintf(stderr, "kiv_append_block: the help file name %s is longer than %zu characters\n", argv[3],
                         kiv::config_name_size - 1);
            return 1;
        }
        block.help_file = kiv::make_config_name(help);
    }
    const auto status = kiv::append_config_trailer(argv[1], block);
    if (status != kiv::BlockFileStatus::ok) {
        std::fprintf(stderr, "kiv_append_block: cannot stamp %s\n", argv[1]);
        return 1;
    }
    return 0;
}
