// Fuzz target: the configuration-file reader. An input is a configuration
// file, loaded into a fresh variable set (COPY lines followed) and then
// saved again.
#include <cstdint>

#include "fuzz/scratch.h"
#include "kelmo/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = [] {
    ACInit();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::write_input("input.cfg", data, size);
  const int set = ACNewTreeType();
  if (set < 0) return 0;
  ACLoadFile(path.c_str(), 0, set, 1);
  ACSaveFile((fuzz::scratch_dir() + "/saved.cfg").c_str(), set);
  ACFreeTreeType(set);
  return 0;
}
