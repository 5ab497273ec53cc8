// "$SORTTABLE": sorts the entries of a table in place by keys passed as
// arguments, with the sort key comparators for numeric keys.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/internal/sortstmt.h"

namespace {

struct TableKey {
  bool ascending;
  SortKey key;        // operand: type, size and digits of the key
  SortCompare compare;  // null: compared like strncmp
};

// Signed display keys go to the sign-aware comparators: a byte comparison
// would put -5 above -3.
SortCompare table_compare(int t) {
  switch (t) {
    case OP_NNU: return Azaksm_compare_rmemcmp;
    case OP_NCS: return Azaksm_compare_NCS;
    case OP_NPS:
    case OP_NPP: return Azaksm_compare_NPS;
    case OP_NBS: return Azaksm_compare_NBS;
    case OP_NNS: return Azaksm_compare_NNS;
    case OP_NSS: return Azaksm_compare_NSS;
    case OP_NSS_LEADING: return Azaksm_compare_NSSL;
    case OP_NIS: return Azaksm_compare_NIS;
    case OP_NIS_LEADING: return Azaksm_compare_NISL;
    case OP_NATIVE_UNSIGNED_SIZED:
    case OP_NATIVE_SIGNED_SIZED:
    case OP_FLOAT:
    case OP_DEC_FLOAT:
    case OP_EFP:
    case OP_NBFP: return Azaksm_compare_any_numeric;
    default: return Azaksm_compare_memcmp;  // 14, 16, 20, 21
  }
}

int compare_entries(const unsigned char *a, const unsigned char *b, const std::vector<TableKey> &keys) {
  for (const TableKey &k : keys) {
    const unsigned char *x = a + k.key.offset, *y = b + k.key.offset;
    int r;
    if (k.compare) {
      r = k.compare(x, y, &k.key);
    } else {
      r = std::strncmp(reinterpret_cast<const char *>(x), reinterpret_cast<const char *>(y),
                       static_cast<size_t>(k.key.operand.size));
    }
    if (r) return k.ascending ? r : -r;
  }
  return 0;
}

}  // namespace

extern "C" int c_sort_table(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 8 || !args[0].a_address || args[0].a_size <= 0) return -1;
  unsigned char *table = args[0].a_address;
  const size_t entry = static_cast<size_t>(args[0].a_size);
  // Exactly the count given: the table's contents say nothing about it.
  long count = Ac_int_param(name, &args[1]);
  if (count < 2) return 0;
  const int nkeys = (argc - 3) / 5;
  try {
    std::vector<TableKey> keys;
    for (int i = 0; i < nkeys; i++) {
      ArgumentDescriptor *p = args + 2 + 5 * i;
      TableKey k{};
      k.ascending = (Ac_int_param(name, &p[0]) & 0xFF) != 0;
      const int t = static_cast<signed char>(Ac_int_param(name, &p[1]) & 0xFF) >> 2;
      const long off = Ac_int_param(name, &p[2]) & 0xFFFF, len = Ac_int_param(name, &p[3]) & 0xFFFF;
      // A key beyond the entry would compare bytes of the next entry, or
      // past the table: it takes no part.
      if (len == 0 || static_cast<size_t>(off + len) > entry) continue;
      k.key.offset = static_cast<uint32_t>(off);
      k.key.operand.type = static_cast<uint8_t>(t);
      k.key.operand.size = len;
      k.key.operand.digits = static_cast<int16_t>(Ac_int_param(name, &p[4]) & 0xFF);
      k.key.numeric = cobexec::is_numeric_type(t);
      k.compare = k.key.numeric ? table_compare(t) : nullptr;
      keys.push_back(k);
    }
    std::vector<size_t> order(static_cast<size_t>(count));
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Stable: entries whose keys are all equal keep their table order.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      return compare_entries(table + x * entry, table + y * entry, keys) < 0;
    });
    std::vector<unsigned char> sorted(order.size() * entry);
    for (size_t i = 0; i < order.size(); i++) std::memcpy(&sorted[i * entry], table + order[i] * entry, entry);
    std::memcpy(table, sorted.data(), sorted.size());
  } catch (const std::bad_alloc &) {
    return 0;  // the table is left as it was
  }
  return 0;
}
