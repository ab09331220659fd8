// Build step: appends the configuration block with its as-built values, in
// a 4096-byte trailer, to a resident program's executable.
// Usage: kiv_append_block EXECUTABLE top|run
#include "config/block_file.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kiv_append_block EXECUTABLE top|run\n");
    return 2;
  }
  const std::string_view variant = argv[2];
  if (variant != "top" && variant != "run") {
    std::fprintf(stderr, "kiv_append_block: unknown program '%s'\n", argv[2]);
    return 2;
  }
  const auto block = variant == "top" ? kiv::as_built_kivtop() : kiv::as_built_kivrun();
  const auto status = kiv::append_config_trailer(argv[1], block);
  if (status != kiv::BlockFileStatus::ok) {
    std::fprintf(stderr, "kiv_append_block: cannot stamp %s\n", argv[1]);
    return 1;
  }
  return 0;
}
