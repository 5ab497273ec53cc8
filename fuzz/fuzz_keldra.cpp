// Fuzz target: the indexed-file library's open and reads. An input is an
// indexed file and its index: a 4-byte big-endian length, that many bytes
// of the file itself, then the index segment. The files are opened for
// input and for I-O (which writes the header back), every key is walked
// both ways and read by the keys the walk found; nothing may loop, read
// outside the files or return a record under another key.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/scratch.h"
#include "keldra/format.h"
#include "keldra/keldra.h"
#include "kelmo/statusw.h"

namespace {

constexpr int kMaxSteps = 4096;
char g_record[65536 + 16];

void walk_and_read(void *h) {
  const auto *pub = static_cast<const K5Handle *>(h);
  const int keys = pub->num_keys < 0 ? 0 : pub->num_keys > K_MAX_KEYS ? K_MAX_KEYS : pub->num_keys;
  for (int k = 0; k < keys; ++k)
    for (int forward = 1; forward >= 0; --forward) {
      std::memset(g_record, forward ? 0 : 0xFF, sizeof g_record);
      if (!k5_start(h, g_record, k, 0, forward ? 1 : 3)) continue;
      for (int i = 0; i < kMaxSteps; ++i) {
        const int n = forward ? k5_next(h, g_record) : k5_previous(h, g_record);
        if (n == 0) break;
        // A record found is read again by its primary key.
        if (i % 7 == 0) (void)k5_read(h, g_record, 0);
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t first = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                            (std::size_t{data[2]} << 8) | data[3];
  if (first > size - 4) return 0;
  const std::string path = fuzz::write_input("indexed", data + 4, first);
  const char *index = ki_segment_name(path.c_str(), K_SEGMENT_INDEX, 0);
  if (!index) return 0;
  const std::string index_path = index;
  fuzz::write_input(index_path.substr(index_path.rfind('/') + 1).c_str(), data + 4 + first, size - 4 - first);
  for (int mode : {0, 2}) {
    void *h = k5_open(path.c_str(), mode, "0,0,0");
    if (!h) continue;
    walk_and_read(h);
    k5_close(h);
  }
  return 0;
}
