// Pairing numbers drawn from the system's random source.
#include "rcl/pairing_number.h"

#include <errno.h>
#include <sys/random.h>

namespace rcl {

bool system_random(std::uint32_t *value) {
  ssize_t got;
  do {
    got = getrandom(value, sizeof *value, 0);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof *value);
}

bool draw_pairing_number(std::set<std::uint32_t> *in_use, std::uint32_t *out, RandomSource source) {
  std::uint32_t r = 0;
  if (!source(&r)) return false;
  if (r == 0) r = 1;
  // Every value but 0 in use cannot happen (the server has far fewer
  // connections), so the walk ends.
  while (in_use->count(r)) {
    ++r;
    if (r == 0) r = 1;
  }
  try {
    in_use->insert(r);
  } catch (...) {
    return false;
  }
  *out = r;
  return true;
}

}  // namespace rcl
