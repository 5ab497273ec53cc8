// Alphabet tables: the item that an alphabet operand names holds the 256
// translations (or collating weights) of the byte values.
#include "runtime/internal/alphamap.h"

#include "runtime/internal/extbytes.h"

unsigned char *Aalpha_map(uint32_t n) {
  if (n == 0) return nullptr;
  OperandRecord r{};
  cobexec::extops::load_into(&r, n);
  if (!r.address || r.size < 256) return nullptr;
  return r.address;
}

void Aalpha_translate(unsigned char *p, uint32_t n, uint32_t alphabet) {
  const unsigned char *table = Aalpha_map(alphabet);
  if (!table || !p) return;
  for (uint32_t i = 0; i < n; i++) p[i] = table[p[i]];
}
