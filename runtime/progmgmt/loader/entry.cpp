// ENTRY points: the table of a program's entry points read from its object
// file, name normalisation under LITERAL_ENTRY, and the lookup by name that
// CALL and the loader use. Each element maps LINKAGE item indexes to USING
// positions for the call binding.
#include <ctype.h>
#include <stddef.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/ldesc.h"
#include "kelmo/statusw.h"
#include "runtime/internal/neighbours.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/program.h"

// On by default: names are used as they stand.
unsigned char Aliteral_entry = 1;

namespace {

constexpr long kMaxEntryBlocks = 65536;

void normalise(char *name) {
  if (Aliteral_entry) return;
  for (char *p = name; *p; ++p) {
    if (*p == '_') *p = '-';
    else *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  }
}

void free_element(void *data) {
  auto *e = static_cast<EntryPoint *>(data);
  if (!e) return;
  Afree(e->name, __FILE__, __LINE__, nullptr);
  Afree(e->params, __FILE__, __LINE__, nullptr);
  Afree(e, __FILE__, __LINE__, nullptr);
}

const AHashDesc kEntryHash = {HASH_KIND_TEXT61, nullptr, 0, 0, nullptr, free_element, "Entry points",
                              static_cast<unsigned>(offsetof(EntryPoint, name))};

// A bounded reader over the table; every read past its end fails.
struct TableReader {
  const unsigned char *p;
  size_t size;
  size_t pos = 0;
  bool ok = true;
  unsigned u8() {
    if (pos + 1 > size) return ok = false, 0u;
    return p[pos++];
  }
  unsigned u16() {
    if (pos + 2 > size) return ok = false, 0u;
    unsigned v = kelmo::load_be16(p + pos);
    pos += 2;
    return v;
  }
  uint32_t u32() {
    if (pos + 4 > size) return ok = false, 0u;
    uint32_t v = kelmo::load_be32(p + pos);
    pos += 4;
    return v;
  }
};

// Fills hash from the table; the call error is 3 for a damaged table, 4
// when memory runs out.
bool parse(AHashTable *hash, const unsigned char *table, size_t size, int param_count) {
  TableReader r{table, size};
  unsigned m = r.u16();
  if (!r.ok || r.pos + 2u * m > size) return *Astdlib_A_call_err() = 3, false;
  const unsigned char *main_list = table + r.pos;
  r.pos += 2u * m;
  unsigned n = r.u16() + 1;
  if (!r.ok) return *Astdlib_A_call_err() = 3, false;
  for (unsigned i = 0; i < n; ++i) {
    unsigned len = r.u8();
    if (!r.ok || r.pos + len > size) return *Astdlib_A_call_err() = 3, false;
    const unsigned char *name = table + r.pos;
    r.pos += len;
    uint32_t address = r.u32();
    unsigned p = r.u8();
    if (!r.ok || r.pos + 2u * p > size) return *Astdlib_A_call_err() = 3, false;
    auto *e = static_cast<EntryPoint *>(
        Amalloc(sizeof(EntryPoint), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "entry point", nullptr));
    if (!e) return *Astdlib_A_call_err() = 4, false;
    e->name = static_cast<char *>(Amalloc(len + 1, A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "entry name", nullptr));
    e->params = static_cast<uint16_t *>(
        Amalloc(p ? 2 * p : 1, A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "Parameter list", nullptr));
    if (!e->name || !e->params) {
      free_element(e);
      return *Astdlib_A_call_err() = 4, false;
    }
    memcpy(e->name, name, len);
    e->name[len] = 0;
    normalise(e->name);
    e->address = address;
    e->param_total = static_cast<uint16_t>(p);
    for (int k = 0; k < kEntryMapSlots; ++k) e->map[k] = -1;
    // The main entry's map first; LINKAGE indexes of 255 and above have no
    // slot and stay unmapped.
    for (unsigned k = 0; k < m; ++k) {
      unsigned idx = kelmo::load_be16(main_list + 2 * k);
      if (idx < kEntryMapSlots) e->map[idx] = static_cast<int16_t>(param_count - static_cast<int>(k + 1));
    }
    for (unsigned k = 0; k < p; ++k) {
      unsigned idx = kelmo::load_be16(table + r.pos + 2 * k);
      e->params[k] = static_cast<uint16_t>(idx);
      if (idx < kEntryMapSlots) e->map[idx] = static_cast<int16_t>(k);
    }
    r.pos += 2u * p;
    // A later entry of the same name does not hide the first.
    if (HASH_GET(hash, e->name)) {
      free_element(e);
      continue;
    }
    if (!HASH_ADD(hash, e, __FILE__, __LINE__, nullptr)) {
      free_element(e);
      return *Astdlib_A_call_err() = 4, false;
    }
  }
  return true;
}

}  // namespace

int load_entry_point_hash(ProgramRecord *record, const unsigned char *table, long blocks,
                          long first_block) {
  if (!record || record->version <= 51 || blocks < 1 || blocks > kMaxEntryBlocks) return 0;
  size_t size = static_cast<size_t>(blocks) * kelmo::obj::kBlockSize;
  unsigned char *buffer = nullptr;
  if (!table) {
    // The table must be in the file before a buffer is made for it.
    long long end = os_seek_large(Aobj_descriptor, 0, 2);
    uint64_t at = record->file_offset + kelmo::obj::block_offset(static_cast<uint32_t>(first_block));
    if (first_block < 1 || end < 0 || at > static_cast<uint64_t>(end)) {
      *Astdlib_A_call_err() = 3;
      return 0;
    }
    if (static_cast<uint64_t>(end) - at < size) size = static_cast<size_t>(static_cast<uint64_t>(end) - at);
    buffer = static_cast<unsigned char *>(
        Amalloc(static_cast<unsigned>(size ? size : 1), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__,
                "ENTRY point table buffer", nullptr));
    if (!buffer) {
      *Astdlib_A_call_err() = 4;
      return 0;
    }
    if (!Aload(buffer, static_cast<long>(size), first_block)) {
      Afree(buffer, __FILE__, __LINE__, nullptr);
      return 0;
    }
    table = buffer;
  }
  if (!record->entry_hash) record->entry_hash = HASH_NEW(&kEntryHash, __FILE__, __LINE__, nullptr);
  bool ok = record->entry_hash && parse(record->entry_hash, table, size, record->param_count);
  if (!record->entry_hash) *Astdlib_A_call_err() = 4;
  Afree(buffer, __FILE__, __LINE__, nullptr);
  return ok ? 1 : 0;
}

AHashTable *get_entry_point_hash(const unsigned char *table, size_t size, int version,
                                 int param_count) {
  if (!table || version <= 51) return nullptr;
  AHashTable *hash = HASH_NEW(&kEntryHash, __FILE__, __LINE__, nullptr);
  if (!hash) return nullptr;
  if (!parse(hash, table, size, param_count)) {
    HASH_FREE(hash, __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  return hash;
}

EntryPoint *find_entry_point_by_name(AHashTable *hash, const char *name) {
  if (!hash || !name) return nullptr;
  char buf[256];
  size_t n = strlen(name);
  if (n >= sizeof buf) return nullptr;  // no stored name is longer than 255
  memcpy(buf, name, n + 1);
  normalise(buf);
  return static_cast<EntryPoint *>(HASH_GET(hash, buf));
}

void free_entry_point_hash(ProgramRecord *record) {
  if (!record || !record->entry_hash) return;
  HASH_FREE(record->entry_hash, __FILE__, __LINE__, nullptr);
  record->entry_hash = nullptr;
}

void *ASetEntryVariables(const char *, AHandle value, long number, int) {
  // Without a value the setting turns on; with one it follows the value.
  Aliteral_entry = (!value || number) ? 1 : 0;
  return nullptr;
}
