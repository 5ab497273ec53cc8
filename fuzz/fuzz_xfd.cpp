// Fuzz target: the XFD readers, text and XML. An input is a flags byte
// (the reader's flags in its low bits, bit 7 a short longest name) and a
// dictionary, written as a file that A4ParseXFD finds along XFD_DIRECTORY;
// a record read is checked for sound counts and every condition tested on
// a record of the dictionary's size, then freed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "cobexec/xfd.h"
#include "fuzz/scratch.h"
#include "fuzz/unsound.h"
#include "kelmo/config.h"
#include "runtime/internal/rtvars.h"

namespace {

using fuzz::unsound;

struct Setup {
  Setup() {
    ACInit();
    Adefine_runtime_variables();
    fsi_init_cfg();
    A4Init();
    ACSetValueString("XFD_DIRECTORY", 0, fuzz::scratch_dir().c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  fuzz::write_input("fuzzdict.xfd", data + 1, size - 1);
  const int flags = data[0] & (XFD_KEEP_COMMENTS | XFD_GROUP_ITEMS | XFD_COPY_OCCURS);
  XfdRecord *r = A4ParseXFD("fuzzdict", flags, data[0] & 0x80 ? 8 : 30);
  if (!r) return 0;
  if (r->x_n_fields < 0 || (r->x_n_fields > 0 && !r->x_fdesc)) unsound("a field count without fields");
  if (r->x_max_rec_size < 0 || r->x_min_rec_size < 0) unsound("a negative record size");
  // Any size is a dictionary's to declare; the conditions are tried on
  // records of a size this target can afford.
  if (r->x_max_rec_size <= 1 << 20) {
    std::vector<char> record(static_cast<std::size_t>(r->x_max_rec_size) + 1, '0');
    for (int c = 0; c < 64; ++c) (void)A4TestCOBOLCond(r, c, record.data());
    (void)A4TestCOBOLCond(r, XFD_GROUP_CONDITION, record.data());
  }
  A4XFDFree(r);
  return 0;
}
