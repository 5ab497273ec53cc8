// EXTERNAL data: one storage area per EXTERNAL name for the whole run, kept
// in pool areas of marked records; the runtime's standard EXTERNAL names;
// and the resolution of a loaded program's references to its EXTERNAL items.
#include <errno.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/neighbours.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/program.h"
#include "runtime/internal/msgtext.h"

int Aextern_area_count = 0;

namespace {

constexpr uint16_t kRecordMarker = 0x1517;
constexpr uint16_t kEndMarker = 0x1618;
constexpr int kMaxAreas = 32;
constexpr uint32_t kMaxItem = 0x7FFF0000u;

struct PoolArea {
  unsigned char *data;
  uint32_t size;
  uint32_t used;
};
PoolArea g_areas[kMaxAreas];

// The predefined EXTERNAL items come from the runtime library's data tables
// (a name longer than any of theirs is none of them), with the size of the
// area behind each (0: not known).
void *standard_item(const char *name, int length, uint32_t *area) {
  char text[64];
  *area = 0;
  if (length <= 0 || length >= static_cast<int>(sizeof text)) return nullptr;
  memcpy(text, name, static_cast<size_t>(length));
  text[length] = '\0';
  return Astd_data_item(text, area);
}

uint16_t get16(const unsigned char *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
void put16(unsigned char *p, uint16_t v) { memcpy(p, &v, 2); }

int stored_length(int length) { return (length & 1) ? length : length + 1; }
uint32_t data_offset(int stored) { return static_cast<uint32_t>(stored + 10) & ~3u; }
uint64_t record_length(int stored, uint32_t size) {
  return (uint64_t{data_offset(stored)} + size + 3u) & ~uint64_t{3};
}

// The name of a mismatched item met while a program loads: the load fails
// as any other, and the run stops once the loader has let go of the
// program (Aextern_stop_on_mismatch), so that a stop point the run returns
// to finds no half-loaded program still marked as loading.
char g_mismatch[256];
bool g_mismatch_pending = false;

void note_mismatch(const char *name, int length) {
  int n = length < 255 ? length : 255;
  memcpy(g_mismatch, name, static_cast<size_t>(n));
  g_mismatch[n] = 0;
  g_mismatch_pending = true;
}

[[noreturn]] void stop_mismatch() {
  g_mismatch_pending = false;
  cobexec::eprint_message(803, "Mismatched EXTERNAL data item: %1\n", g_mismatch);
  os_stop(255);
}

// The item's storage, or null: *mismatch tells a declared size that the
// stored item (or the runtime's own area) contradicts.
unsigned char *find_or_make(const char *name, int name_length, uint32_t size, int flags, bool *mismatch) {
  *mismatch = false;
  if (!name || name_length <= 0 || name_length > 254) return nullptr;
  uint32_t held = 0;
  if (void *p = standard_item(name, name_length, &held)) {
    // A program's item larger than the runtime's area would reach past it.
    if (held && size > held) {
      *mismatch = true;
      return nullptr;
    }
    return static_cast<unsigned char *>(p);
  }
  int stored = stored_length(name_length);
  uint32_t d = data_offset(stored);
  if (size > kMaxItem) {
    *Astdlib_A_call_err() = 4;
    return nullptr;
  }
  uint64_t wanted = record_length(stored, size);
  for (int a = 0; a < Aextern_area_count; ++a) {
    PoolArea &area = g_areas[a];
    uint32_t at = 0;
    for (;;) {
      if (at + 2 > area.size) Amemory_error();
      uint16_t marker = get16(area.data + at);
      if (marker == kEndMarker) break;
      if (marker != kRecordMarker || at + 7 > area.size) Amemory_error();
      uint32_t len = kelmo::load_be32(area.data + at + 2);
      if (len < 8 || len > area.size - at) Amemory_error();
      const unsigned char *r = area.data + at;
      if (r[6] == stored && uint32_t(7 + stored) <= len && memcmp(r + 7, name, static_cast<size_t>(name_length)) == 0 &&
          (name_length == stored || r[7 + name_length] == 0)) {
        if (size && wanted != len) {
          *mismatch = true;
          return nullptr;
        }
        return area.data + at + d;
      }
      at += len;
    }
  }
  if (size == 0) return nullptr;
  PoolArea *area = nullptr;
  for (int a = 0; a < Aextern_area_count && !area; ++a)
    if (uint64_t{g_areas[a].used} + wanted + 1 < g_areas[a].size) area = &g_areas[a];
  if (!area) {
    if (Aextern_area_count >= kMaxAreas) {
      *Astdlib_A_call_err() = 7;
      return nullptr;
    }
    long want = ACGetValueShort("EXTERNAL_SIZE", 0);
    uint64_t asize = want > 0 ? static_cast<uint64_t>(want) : 8192u;
    if (asize < wanted + 2) asize = wanted + 2;
    unsigned char *data = static_cast<unsigned char *>(
        Amalloc(static_cast<unsigned>(asize), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "external segment", nullptr));
    if (!data) {
      *Astdlib_A_call_err() = 4;
      return nullptr;
    }
    memset(data, 0, static_cast<size_t>(asize));
    put16(data, kEndMarker);
    area = &g_areas[Aextern_area_count++];
    *area = {data, static_cast<uint32_t>(asize), 0};
  }
  unsigned char *r = area->data + area->used;
  memset(r, 0, static_cast<size_t>(wanted));
  put16(r, kRecordMarker);
  kelmo::store_be32(r + 2, static_cast<uint32_t>(wanted));
  r[6] = static_cast<unsigned char>(stored);
  memcpy(r + 7, name, static_cast<size_t>(name_length));
  area->used += static_cast<uint32_t>(wanted);
  put16(area->data + area->used, kEndMarker);
  ProgramRecord *p = Aloading_program();
  if (p && (p->info[kelmo::obj::kInfoSemantics] > 69 || (p->cvt.flags & 0x2000)))
    memset(r + d, (flags & kelmo::obj::kExternalZeroFill) ? 0 : p->fill, size);
  return r + d;
}

}  // namespace

unsigned char *Aextern_addr(const char *name, int name_length, uint32_t size, int flags) {
  bool mismatch = false;
  unsigned char *item = find_or_make(name, name_length, size, flags, &mismatch);
  if (mismatch) {
    note_mismatch(name, name_length);
    stop_mismatch();
  }
  return item;
}

void Aextern_stop_on_mismatch(void) {
  if (g_mismatch_pending) stop_mismatch();
}

void Aextern_reset(void) {
  for (int a = 0; a < Aextern_area_count; ++a) {
    Afree(g_areas[a].data, __FILE__, __LINE__, nullptr);
    g_areas[a] = {};
  }
  Aextern_area_count = 0;
}

// A run unit started by CALL RUN shares no EXTERNAL item with its caller:
// the caller's pool is put aside and comes back when the run unit ends.
struct AexternTable {
  PoolArea areas[kMaxAreas];
  int count;
};

AexternTable *Aextern_save(void) {
  auto *saved = static_cast<AexternTable *>(
      Amalloc(sizeof(AexternTable), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "EXTERNAL table", nullptr));
  if (!saved) return nullptr;
  memcpy(saved->areas, g_areas, sizeof g_areas);
  saved->count = Aextern_area_count;
  memset(g_areas, 0, sizeof g_areas);
  Aextern_area_count = 0;
  return saved;
}

void Aextern_restore(AexternTable *saved) {
  Aextern_reset();
  if (!saved) return;
  memcpy(g_areas, saved->areas, sizeof g_areas);
  Aextern_area_count = saved->count;
  Afree(saved, __FILE__, __LINE__, nullptr);
}

AexternTable *Aextern_copy(void) {
  auto *copy = static_cast<AexternTable *>(
      Amalloc(sizeof(AexternTable), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "EXTERNAL table", nullptr));
  if (!copy) return nullptr;
  memcpy(copy->areas, g_areas, sizeof g_areas);
  copy->count = Aextern_area_count;
  return copy;
}

void Aextern_put_back(AexternTable *copy) {
  if (!copy) return;
  // The pool in use still starts with the copied areas: it only grew, and
  // what was added since must stay (putting back the old fill counts would
  // hand the same storage out twice).
  bool grew = Aextern_area_count >= copy->count;
  for (int a = 0; grew && a < copy->count; ++a)
    grew = g_areas[a].data == copy->areas[a].data && g_areas[a].used >= copy->areas[a].used;
  if (!grew) {
    memcpy(g_areas, copy->areas, sizeof g_areas);
    Aextern_area_count = copy->count;
  }
  Afree(copy, __FILE__, __LINE__, nullptr);
}

void pextptr_tbl(uint32_t offset, void *address) {
  ProgramRecord *p = Aloading_program();
  if (!p || !p->xseg || uint64_t{offset} + 4 > p->xseg_size) return;
  AHandle h = H_pointer_to_handle(address);
  put16(p->xseg + offset, static_cast<uint16_t>(h >> 16));
  put16(p->xseg + offset + 2, static_cast<uint16_t>(h & 0xFFFF));
}

void *gextptr_tbl(uint32_t slot) {
  ProgramRecord *p = Aloading_program();
  if (Adbg_ready || !p || !p->xseg || uint64_t{slot} + 4 > p->xseg_size) return nullptr;
  AHandle h = (AHandle{get16(p->xseg + slot)} << 16) | get16(p->xseg + slot + 2);
  return H_get_pointer(h);
}

namespace {

// The EXTERNAL records as a byte stream over their blocks.
struct ExternStream {
  unsigned char block[kelmo::obj::kBlockSize];
  size_t pos = 0;
  bool start(uint32_t first) { pos = 0; return Aload(block, sizeof block, first) != 0; }
  bool next_block() { pos = 0; return Aload(block, sizeof block, 0) != 0; }
  size_t room() const { return sizeof block - pos; }
  bool byte(unsigned *v) {
    if (pos == sizeof block && !next_block()) return false;
    *v = block[pos++];
    return true;
  }
  bool u16(unsigned *v) {
    unsigned hi, lo;
    if (!byte(&hi) || !byte(&lo)) return false;
    *v = hi << 8 | lo;
    return true;
  }
};

}  // namespace

int Aload_externs(uint32_t block) {
  ProgramRecord *p = Aloading_program();
  if (!p) return 0;
  ExternStream s;
  if (!s.start(block)) return 0;
  bool flagged = p->version >= 70 || (p->cvt.flags & 0x2000);
  for (;;) {
    if (s.pos == sizeof s.block && !s.next_block()) return 0;
    unsigned n = s.block[s.pos++];
    if (n == kelmo::obj::kExternalEnd) return 1;
    if (n == kelmo::obj::kExternalNextBlock) {
      if (!s.next_block()) return 0;
      continue;
    }
    // The fixed part lies within this block.
    size_t fixed = (flagged ? 2 : 0) + n + 4 + 2 + (p->version >= 50 ? 4 : 0);
    if (fixed > s.room()) {
      *Astdlib_A_call_err() = 3;
      return 0;
    }
    unsigned flags = 0;
    if (flagged) {
      flags = s.block[s.pos];
      s.pos += 2;
    }
    const char *name = reinterpret_cast<const char *>(s.block + s.pos);
    char name_copy[256];
    memcpy(name_copy, name, n);
    s.pos += n;
    uint32_t size = kelmo::load_be32(s.block + s.pos);
    s.pos += 4;
    unsigned counts[3] = {kelmo::load_be16(s.block + s.pos), 0, 0};
    s.pos += 2;
    if (p->version >= 50) {
      counts[1] = kelmo::load_be16(s.block + s.pos);
      counts[2] = kelmo::load_be16(s.block + s.pos + 2);
      s.pos += 4;
    }
    bool mismatch = false;
    unsigned char *item = find_or_make(name_copy, static_cast<int>(n), size, static_cast<int>(flags), &mismatch);
    if (mismatch) {
      note_mismatch(name_copy, static_cast<int>(n));
      *Astdlib_A_call_err() = 3;
      return 0;
    }
    if (!item) {
      if (!*Astdlib_A_call_err()) *Astdlib_A_call_err() = 4;
      return 0;
    }
    for (int k = 0; k < 3; ++k)
      for (unsigned i = 0; i < counts[k]; ++i) {
        unsigned idx;
        if (!s.u16(&idx)) return 0;
        bool ok = true;
        if (k == 0) {
          if (p->share_data) continue;
          uint64_t at = 2u * uint64_t{idx};
          ok = at + 4 <= p->xseg_size;
          if (ok) {
            uint32_t off = (uint32_t{kelmo::load_be16(p->xseg + at + 2)} << 16) | kelmo::load_be16(p->xseg + at);
            ok = off <= size;
            if (ok) pextptr_tbl(static_cast<uint32_t>(at), item + off);
          }
        } else if (k == 1) {
          ok = idx >= 1 && idx <= p->indirect_count && p->indirects;
          if (ok) {
            uintptr_t off = reinterpret_cast<uintptr_t>(p->indirects[idx]);
            ok = off <= size;
            if (ok) p->indirects[idx] = item + off;
          }
        } else {
          ok = idx >= 1 && idx <= p->std_count && p->std;
          if (ok) {
            StdDescriptor &d = p->std[idx];
            ok = !(d.flags & kStdThreadRelative) && d.address <= size;
            if (ok) d.address += reinterpret_cast<uintptr_t>(item);
          }
        }
        if (!ok) {
          *Astdlib_A_call_err() = 3;
          return 0;
        }
      }
  }
}
