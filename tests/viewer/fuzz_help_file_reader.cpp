// Fuzz target for the resident reader on the simulated PC: any bytes as the
// current help file in DOS's directory, opened through INT 21h and read as
// the screens read it (every entry, keyword, directory and line, the marker
// searches, a quiet lookup and a text search), with the reader's limits
// checked after each read.
#include "config/config_block.hpp"
#include "pc/machine.hpp"
#include "resident/kernel.hpp"
#include "resident/services.hpp"
#include "viewer/front_end.hpp"
#include "viewer/help_file.hpp"
#include "viewer/lookup.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using namespace kiv;

struct Rig {
  std::filesystem::path dir;
  std::unique_ptr<pc::Machine> machine;
  ConfigBlock config = as_built_kivtop();
  ResidentState state;
  std::unique_ptr<ScreenServices> screen;
  std::unique_ptr<ResidentKernel> kernel;
  std::unique_ptr<HelpFile> help;
  std::unique_ptr<FrontEnd> fe;

  Rig() {
    char name[] = "/tmp/kiv-fuzz-reader-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    dir = name;
    pc::MachineConfig mc;
    mc.cwd = dir;
    machine = std::make_unique<pc::Machine>(mc);
    screen = std::make_unique<ScreenServices>(*machine, config, pc::FarPtr{0x7000, 0x3000});
    screen->capture_context();
    kernel = std::make_unique<ResidentKernel>(*machine, pc::ProgramStart{0x5000, 0, 0x1000, {}, pc::FarPtr{0x5000, 0xFFFE}},
                                              config);
    help = std::make_unique<HelpFile>(*machine, pc::FarPtr{0x6000, 0}, 0x1000);
    fe = std::make_unique<FrontEnd>(FrontEnd{*machine, *screen, *kernel, config, state, *help, pc::FarPtr{0x7000, 0},
                                             pc::FarPtr{0x7000, 0x1000}, pc::FarPtr{0x7000, 0x2000}});
  }
  ~Rig() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  std::ofstream(rig.dir / "F.KIV", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  HelpFile& help = *rig.help;
  if (help.open("f.kiv") != HelpOpenResult::ok) {
    check(!help.is_open());
    return 0;
  }
  check(help.keyword_count() >= 1);
  check(help.menu_width() >= 41 && help.menu_width() <= 76);
  const std::int32_t n = std::min(help.keyword_count(), 500);
  for (std::int32_t i = 0; i < n; ++i) {
    if (!help.help_load_keyword(i)) continue;
    check(help.keyword().size() <= max_keyword_length);
    if (!help.help_read_directory()) continue;
    check(help.line_count() <= max_block_lines);
    std::uint32_t position = 0;
    if (help.help_line_position(0, position)) {
      for (std::int32_t k = 0; k < help.line_count(); ++k) {
        if (!help.help_read_line(help.line_length(k))) break;
        check(help.raw_line().size() <= max_stored_line);
        check(help.line_text().size() <= max_decoded_chars);
      }
    }
    check(help.help_find_marker_forward(-1, '*') < help.line_count());
    check(help.help_find_marker_backward(help.line_count(), '!') < help.line_count());
    ResidentState& st = rig.state;
    std::strcpy(st.search_text.data(), "e");
    st.search_length = 1;
    st.search_again = false;
    for (int again = 0; again < 3 && text_search(*rig.fe); ++again) {
      check(st.match.line >= 0 && st.match.line < help.line_count());
      st.marked = st.match;
    }
  }
  // Quiet lookups walk the binary search over whatever the index holds.
  rig.state.quiet = true;
  for (const char* key : {"a", "print", "zzz", "%%%"}) {
    rig.state.keyword_input.fill('\0');
    std::strcpy(rig.state.keyword_input.data(), key);
    if (lookup_keyword(*rig.fe)) check(rig.state.keyword_index >= 0 && rig.state.keyword_index < help.keyword_count());
  }
  help.close();
  return 0;
}
