// Fuzz target: the engine client's local file table as open, create and
// transaction replies build and change it. An input is a byte giving the
// table's size (1 to 16 slots) and the server's byte order, then steps of
// an operation byte, a 2-byte big-endian length and that many reply bytes:
// the file records of an open or create reply (`build`, for the function
// the operation names, with a file-set block or without), a transaction
// file list (`undofil`), a close of a data file and its indexes
// (`clear_isam`) or of one slot, and the segment lists kept per index.
// The table is exactly sized on its own blocks, so a slot written or read
// outside it is seen; each slot's chained numbers must stay usable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/unsound.h"
#include "internal/vxfile.h"
#include "vexel/vxatrd.h"

namespace {

using fuzz::unsound;

// The functions whose replies carry file records, and the closes.
constexpr int16_t kBuilders[] = {142, 8332, 8333, 8394, 8543, 8545, 9156, 354, 355};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  vxgvars *g = vxThrdGet();
  if (!g) return 0;
  const int n = 1 + (data[0] & 15);
  // The calls that look at the calling thread's instance find this table.
  void *old_l = g->shlocl, *old_a = g->shauxl;
  const int32_t old_m = g->svx_mxfil, old_k = g->svxmaxdatkey;
  const unsigned char old_flavour = g->svxsflvr[0];
  auto *lb = static_cast<LOCLFILE *>(std::calloc(static_cast<std::size_t>(n), sizeof(LOCLFILE)));
  auto *la = static_cast<LOCLAUX *>(std::calloc(static_cast<std::size_t>(n), sizeof(LOCLAUX)));
  if (!lb || !la) {
    std::free(lb);
    std::free(la);
    return 0;
  }
  vx_init_slots(lb, la, 0, n);
  g->shlocl = lb, g->shauxl = la, g->svx_mxfil = n;
  g->svxmaxdatkey = 1 + (data[0] >> 5);
  g->svxsflvr[0] = data[0] & 0x10 ? 1 : 0;

  IFIL set{};
  IFILBLK blk{};
  blk.ptr_ifil = &set;
  for (std::size_t at = 1; at + 3 <= size;) {
    const std::uint8_t op = data[at];
    const std::size_t len = static_cast<std::size_t>(data[at + 1] << 8 | data[at + 2]);
    at += 3;
    const std::size_t take = len < size - at ? len : size - at;
    // The reply on its own block, so that a read past it is seen.
    std::vector<unsigned char> reply(data + at, data + at + take);
    at += take;
    const int slot = op & 15;
    switch (op >> 4) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
        const int16_t fn = kBuilders[(op >> 4) % (sizeof kBuilders / sizeof kBuilders[0])];
        set.tfilno = -1;
        const int32_t made = build(lb, la, fn, op & 8 ? &blk : nullptr, reply.empty() ? nullptr : reply.data(),
                                   static_cast<int32_t>(reply.size()), g);
        if (made < 0 || static_cast<std::size_t>(made) > reply.size() / 16) unsound("more records than the reply holds");
        if (set.tfilno != -1 && (set.tfilno < 0 || set.tfilno >= n)) unsound("a file-set number outside the table");
        break;
      }
      case 8: case 9: undofil(lb, la, reply.empty() ? nullptr : reply.data(), static_cast<int32_t>(reply.size()), g); break;
      case 10: case 11: clear_isam(slot < n ? slot : slot - 16 + n, g); break;
      case 12: if (slot < n) clear(&lb[slot], &la[slot], op & 1); break;
      case 13: {
        // A list of that many segments made here (none asked of a server).
        (void)vxlfsegget(slot, 1 + (op & 3), nullptr, g);
        break;
      }
      case 14: {
        const int seg = reply.size() >= 2 ? (reply[0] << 8 | reply[1]) : 0;
        const int pos = reply.size() >= 3 ? reply[2] : 0, len2 = reply.size() >= 4 ? reply[3] : 0;
        (void)vxlfsegput(slot, seg, pos, len2, op & 1);
        break;
      }
      default: clear_isam(slot, g); break;
    }
  }
  for (int i = 0; i < n; ++i) clear(&lb[i], &la[i], 1);
  for (int i = 0; i < n; ++i)
    if (lb[i].lfseg || la[i].kseg || (lb[i].lfalt && lb[i].lfalt != reinterpret_cast<void *>(-1)))
      unsound("a cleared slot still holding its caches");
  std::free(lb);
  std::free(la);
  g->shlocl = old_l, g->shauxl = old_a, g->svx_mxfil = old_m, g->svxmaxdatkey = old_k;
  g->svxsflvr[0] = old_flavour;
  return 0;
}
