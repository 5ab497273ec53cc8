// "-sum": the position-weighted checksum and the byte count of each file.
#include <cstdint>

#include "kelmo/lstream.h"
#include "objkit/objkit.h"

namespace objkit {

int sum_command(int count, char **args) {
  for (int i = 0; i < count; ++i) {
    void *f = os_fopen(args[i], "rb", 1);
    if (!f) {
      perror_name(args[i]);
      continue;
    }
    // The sum of each byte times its position from 1, wrapping at 32 bits.
    std::uint32_t sum = 0;
    std::uint32_t position = 0;
    long bytes = 0;
    unsigned char buffer[4096];
    long n;
    while ((n = os_fread(buffer, 1, sizeof buffer, f)) > 0) {
      for (long k = 0; k < n; ++k) sum += buffer[k] * ++position;
      bytes += n;
    }
    os_fclose(f);
    out(format("0x%08x %10ld %s\n", static_cast<unsigned>(sum), bytes, args[i]));
  }
  return 0;
}

}  // namespace objkit
