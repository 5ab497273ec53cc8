// The object loader: reads a COBOL object file into a program record (code,
// data segments, tables, descriptors; the value records are ldvalues.cpp's,
// the operand loaders ldstd.cpp's). Every
// offset, size and count taken from the file is checked against the area it
// addresses; a damaged file fails with load error 3 and writes nothing
// outside the record's areas.
#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include <new>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/ldesc.h"
#include "kelmo/mpe.h"
#include "kelmo/statusw.h"
#include "cobexec/share.h"
#include "cobexec/xconfig.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/codecheck.h"
#include "runtime/internal/fastpath.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/oop.h"
#include "runtime/progmgmt/guarded.h"
#include "runtime/progmgmt/linkguard.h"
#include "runtime/internal/perform.h"
#include "runtime/progmgmt/loader.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/program.h"

namespace o = kelmo::obj;

unsigned char Ano_lib_load = 0;
int advance_amt = -1;
unsigned char Aimplied_starts = 0;
int64_t Aprogram_memory_total = 0;
// Set by a browser plug-in or ActiveX host: older objects are refused there.
unsigned char Aplugin_host = 0;

namespace cobexec::loader {

// One allocation never takes more than this.
constexpr uint32_t kMaxAlloc = 0x7FFFFF00u;

// The record being loaded; Ald_values and LoadExcepConds work on it (the
// running record when no load is in progress).
ProgramRecord *g_loading = nullptr;


void set_error(short code) { *Astdlib_A_call_err() = code; }

ProgramRecord *current() { return g_loading ? g_loading : Apgm; }

// The instruction loop fetches an opcode and two operand bytes at once, also
// for a one-byte instruction at the end of a segment: every code segment
// has that many bytes more, each an opcode that ends the run (above 225),
// so that code which runs off its end stops inside its own memory.
constexpr uint32_t kFetchSlack = 3;
constexpr unsigned char kEndOfCode = 226;

void *alloc(ProgramRecord *rec, uint64_t size, const char *what, bool clear) {
  if (size > kMaxAlloc) return nullptr;
  unsigned n = size ? static_cast<unsigned>(size) : 1u;
  void *p = Amalloc(n, static_cast<unsigned short>(A_MEM_CLASS_PROGRAMS | (clear ? 0 : A_MEM_NOCLEAR)),
                    __FILE__, __LINE__, what, nullptr);
  if (p && rec) rec->mem_used += n;
  return p;
}

// The program's data, descriptor area and long data lie in mappings of their
// own with inaccessible pages around them.
unsigned char *guarded(ProgramRecord *rec, uint64_t size) {
  if (size > kMaxAlloc) return nullptr;
  unsigned char *p = Aguarded_alloc(size);
  if (p && rec) rec->mem_used += static_cast<uint32_t>(size);
  return p;
}

void fill(unsigned char *p, uint64_t n, unsigned char c) {
  while (n) {
    size_t piece = n > 32768 ? 32768 : static_cast<size_t>(n);
    memset(p, c, piece);
    p += piece;
    n -= piece;
  }
}

bool read_exact(void *buffer, uint64_t size) {
  unsigned char *p = static_cast<unsigned char *>(buffer);
  while (size) {
    long piece = size > 0x40000000u ? 0x40000000L : static_cast<long>(size);
    long got = os_read(Aobj_descriptor, p, piece);
    if (got <= 0) return false;
    p += got;
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

bool seek_block(uint32_t block) {
  ProgramRecord *rec = current();
  long long at = static_cast<long long>(rec->file_offset + o::block_offset(block));
  return os_seek_large(Aobj_descriptor, at, 0) == at;
}

// A target area of a value record or a table entry: base and size.

}  // namespace cobexec::loader

using namespace cobexec::loader;

namespace {

uint64_t g_locator_serial = 0;
int call_error_or(int fallback) { return *Astdlib_A_call_err() ? *Astdlib_A_call_err() : fallback; }

}  // namespace

// ---- Exception conditions ----

int LoadExcepConds(uint32_t block) {
  ProgramRecord *rec = current();
  if (!rec || block == 0) return 1;
  unsigned char buf[o::kBlockSize];
  if (!Aload(buf, o::kBlockSize, static_cast<long>(block))) return 0;
  uint16_t count = kelmo::load_be16(buf);
  rec->except_conds = static_cast<uint16_t *>(alloc(rec, uint64_t{count} * 4u, "Excep Conds"));
  if (!rec->except_conds) {
    set_error(kErrMemory);
    return 0;
  }
  rec->except_count = count;
  size_t pos = 2;
  for (uint16_t i = 0; i < count;) {
    if (pos + o::kExceptEntrySize > o::kBlockSize || kelmo::load_be16(buf + pos) == 0) {
      if (!Aload(buf, o::kBlockSize, 0)) return 0;
      pos = 0;
      // The next block starts with the next entry's key; a key of 0 there
      // would never end.
      if (kelmo::load_be16(buf) == 0) {
        set_error(kErrCorrupt);
        return 0;
      }
      continue;
    }
    rec->except_conds[2 * i] = kelmo::load_be16(buf + pos);
    rec->except_conds[2 * i + 1] = kelmo::load_be16(buf + pos + 2);
    pos += o::kExceptEntrySize;
    ++i;
  }
  return 1;
}

// ---- Reading ----

int Aload(void *buffer, long size, long block) {
  if (size < 0 || Aobj_descriptor < 0) {
    set_error(kErrCorrupt);
    return 0;
  }
  if (block >= 1 && !seek_block(static_cast<uint32_t>(block))) {
    set_error(kErrCorrupt);
    return 0;
  }
  if (!read_exact(buffer, static_cast<uint64_t>(size))) {
    set_error(kErrCorrupt);
    return 0;
  }
  return 1;
}

long Aread_object_block(ProgramRecord *record, void *buffer, uint32_t block) {
  if (!record || block < 1) return -1;
  // The loader's open file when it is this record's; otherwise a descriptor
  // of its own, so that the loader's file and position stay as they were.
  const bool own = Aobj_descriptor < 0 || Aobj_program != record;
  const int fd = own ? (record->filename ? os_open(record->filename, OS_OPEN_READ) : -1) : Aobj_descriptor;
  if (fd < 0) return -1;
  const long long at = static_cast<long long>(record->file_offset + o::block_offset(block));
  long have = -1;
  if (os_seek_large(fd, at, 0) == at) {
    unsigned char *p = static_cast<unsigned char *>(buffer);
    have = 0;
    while (have < static_cast<long>(o::kBlockSize)) {
      const long got = os_read(fd, p + have, static_cast<long>(o::kBlockSize) - have);
      if (got <= 0) break;
      have += got;
    }
    if (have < static_cast<long>(o::kBlockSize)) memset(p + have, 0, o::kBlockSize - static_cast<size_t>(have));
  }
  if (own) os_close(fd);
  return have;
}

int AgetDebugHeaderData(ProgramRecord *record, const unsigned char *header, long *debug_block,
                        long *debug_count, long *debug_size, long *cmd_block) {
  unsigned char buf[o::kHeaderSize];
  if (!header) {
    ProgramRecord *saved = g_loading;
    g_loading = record;
    if (!Acheck_obj_file() || !seek_block(1) || !read_exact(buf, sizeof buf)) {
      g_loading = saved;
      return 0;
    }
    g_loading = saved;
    header = buf;
  }
  o::Header h{header};
  int v = h.version();
  if (cmd_block) *cmd_block = v > 70 ? h.u16(o::kHdrWord16) : 0;
  if (v <= 60) {
    *debug_block = h.u16(o::kHdrDebug);
  } else {
    uint32_t d = h.u32(o::kHdrDebug);
    if (d == 0xFFFFFFFFu) {
      record->no_debug_stop = 1;
      d = 0;
    }
    *debug_block = static_cast<long>(d);
  }
  if (v <= 49) {
    *debug_count = h.u16(o::kHdrWord38);
    *debug_size = static_cast<long>(h.u16(o::kHdrMaxDigits)) * (v < 20 ? 2 : 16);
  } else {
    *debug_count = 0;
    *debug_size = 0;
  }
  return 1;
}

ProgramRecord *AGetPgm(void) { return Apgm; }

ProgramRecord *Aloading_program(void) { return current(); }

void AfreeExecutableMemory(void *code, size_t size) {
  if (code && size) munmap(code, size);
}

void Afree_program_memory(ProgramRecord *rec) {
  if (!rec) return;
  cobexec::fast::invalidate();  // the statement plans of its code go
  Aforget_file_descriptions();  // and where its file descriptions lie
  auto f = [](void *p) { Afree(p, __FILE__, __LINE__, nullptr); };
  if (rec->shared_code) Ashare_obj_unload(rec);
  if (rec->owns_code) {
    if (rec->code_mapped) {
      AfreeExecutableMemory(rec->cseg[0], rec->code_map_size);
    } else {
      for (int i = 0; i < 16; ++i) f(rec->cseg[i]);
    }
  }
  for (int i = 0; i < 16; ++i) rec->cseg[i] = nullptr;
  f(rec->ovly_buf);
  rec->ovly_buf = rec->cseg[16] = nullptr;
  if (rec->owns_data) {
    Aguarded_free(rec->dseg_alloc);
    Aguarded_free(rec->long_data);
    Aguarded_free(rec->xseg_alloc);
  }
  rec->dseg_alloc = rec->long_data = rec->xseg_alloc = rec->xseg = nullptr;
  f(rec->indirects);
  f(rec->indirect_code);
  f(rec->std);
  f(rec->linkage_patch);
  f(rec->bind_check);
  f(rec->temp_data);
  f(rec->use_giving_table);
  f(rec->cached_values);
  f(rec->except_conds);
  if (rec->patch_lists) {
    for (int i = 0; i < rec->param_count; ++i) f(rec->patch_lists[i]);
    f(rec->patch_lists);
  }
  rec->indirects = nullptr;
  rec->indirect_code = nullptr;
  rec->std = nullptr;
  rec->linkage_patch = nullptr;
  rec->bind_check = nullptr;
  rec->temp_data = nullptr;
  rec->use_giving_table = nullptr;
  rec->cached_values = nullptr;
  rec->except_conds = nullptr;
  rec->patch_lists = nullptr;
  free_entry_point_hash(rec);
  Adbg_free(rec);
  oop_free_pgm(rec);
  if (rec->locator) H_FREE(rec->locator, __FILE__, __LINE__, nullptr);
  rec->locator = 0;
}

// ---- The loader ----

namespace {

// Entries whose value the loader keeps as it stands: the offsets into an
// EXTERNAL item that the EXTERNAL records then add the item's address to.
// An entry of such a kind that no EXTERNAL record binds would be a raw
// address from the file: damage, refused once the externals are bound.
struct RawEntry {
  bool descriptor;
  uint16_t kind;
  uint16_t index;
  uint64_t value;
};
std::vector<RawEntry> g_raw_entries;

// Reads one address-table entry's target: the resolved address, or false
// when it points outside the area it names.
bool resolve(ProgramRecord *rec, uint16_t kind, uint32_t value, bool descriptor, uint64_t *out,
             uint8_t *flags) {
  switch (kind & 7) {
    case o::kAddrData: {
      if (rec->version > 72) {
        if (value > rec->dseg_total) return false;
        *out = reinterpret_cast<uintptr_t>(rec->dseg_alloc + value);
        return true;
      }
      uint32_t seg = value >> 16, off = value & 0xFFFFu;
      if (value > 0x3FFFFFFFu || seg >= rec->dseg_count || off > rec->dseg_size[seg]) return false;
      *out = reinterpret_cast<uintptr_t>(rec->dseg[seg] + off);
      return true;
    }
    case o::kAddrLinkage:
      // Until a call binds it, the item was not passed.
      *out = reinterpret_cast<uintptr_t>(Aunpassed_linkage(value));
      return true;
    case o::kAddrLongData:
      if (!rec->long_data || value > rec->long_data_len) return false;
      *out = reinterpret_cast<uintptr_t>(rec->long_data + value);
      return true;
    case o::kAddrThreadData:
      if (descriptor) {
        if (value > rec->thread_data_size) return false;
        *out = value;
        *flags |= kStdThreadRelative;
        return true;
      }
      [[fallthrough]];
    default:
      // Kinds 3, 5 to 7 (and 4 in the indirect table): kept for the
      // EXTERNAL binding, which load_tables' caller makes sure of.
      *out = value;
      return true;
  }
}

bool is_raw_kind(uint16_t kind, bool descriptor) {
  const int k = kind & 7;
  return k == 3 || k >= 5 || (k == o::kAddrThreadData && !descriptor);
}

// Notes an entry of a kept kind, to be bound by an EXTERNAL record.
bool note_raw(uint16_t kind, bool descriptor, uint16_t index, uint64_t value) {
  if (!is_raw_kind(kind, descriptor)) return true;
  try {
    g_raw_entries.push_back({descriptor, kind, index, value});
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// Whether value is a code address of the program as its jumps read one:
// an offset into the flat code, or segment * 65536 + offset (segments 16
// and up are overlays, read when they are entered). Native code keeps the
// offsets of the intermediate code it was made from, which it never reads.
bool code_offset(const ProgramRecord *rec, uint64_t value) {
  if (rec->kind != 0) return true;
  if (rec->version >= 73) return value < rec->cseg_size[0];
  const uint64_t seg = value >> 16, off = value & 0xFFFF;
  if (seg >= 16) return rec->ovly_size != 0;
  return seg < rec->cseg_count && off < rec->cseg_size[seg];
}

// The kept entries once the EXTERNAL records are bound (the binding adds
// the item's address, so a bound entry no longer holds the value from the
// file). An unbound indirect entry of kind 3 or 5 to 7 is a code offset,
// which the jumps through the table read (the code check keeps every other
// use off it); any other unbound entry would be a raw address: 0 when the
// entries are sound, else the load error.
int settle_raw_entries(ProgramRecord *rec) {
  for (const RawEntry &e : g_raw_entries) {
    const uint64_t now = e.descriptor ? rec->std[e.index].address
                                      : reinterpret_cast<uintptr_t>(rec->indirects[e.index]);
    if (now != e.value) continue;
    if (e.descriptor || (e.kind & 7) == o::kAddrThreadData || !code_offset(rec, e.value)) return kErrCorrupt;
    if (!rec->indirect_code) {
      rec->indirect_code = static_cast<uint8_t *>(alloc(rec, uint64_t{rec->indirect_count} + 1, "indirect code offsets", true));
      if (!rec->indirect_code) return kErrMemory;
    }
    rec->indirect_code[e.index] = 1;
  }
  return 0;
}

bool add_patch(ProgramRecord *rec, uint16_t *used, uint16_t kind, uint32_t value, uint16_t index,
               uint8_t source) {
  if (!rec->linkage_patch) return true;  // class programs: address 0, no binding
  if (*used >= rec->patch_count) return false;
  rec->linkage_patch[(*used)++] = {value, index, static_cast<uint8_t>(kind >> 3), source};
  return true;
}

// Indirect, then std descriptor entries, from the address tables block.
int load_tables(ProgramRecord *rec, const o::Header &h, bool with_patches) {
  uint16_t patches = h.u16(o::kHdrLinkagePatches);
  uint16_t nind = h.u16(o::kHdrIndirectCount);
  uint16_t nstd = h.u16(o::kHdrDescriptorCount);
  uint16_t block = h.u16(o::kHdrAddressBlock);
  if ((nind || nstd) && block == 0) return kErrCorrupt;
  rec->patch_count = patches;
  if (with_patches && patches) {
    rec->linkage_patch = static_cast<LinkagePatchEntry *>(
        alloc(rec, uint64_t{patches} * sizeof(LinkagePatchEntry), "linkage patch table"));
    if (!rec->linkage_patch) return kErrMemory;
  }
  uint16_t used = 0;
  unsigned char buf[o::kBlockSize];
  rec->indirects = static_cast<unsigned char **>(alloc(rec, (uint64_t{nind} + 1) * sizeof(void *), "indirect address table"));
  rec->std = static_cast<StdDescriptor *>(alloc(rec, (uint64_t{nstd} + 1) * sizeof(StdDescriptor), "std descriptor table"));
  if (!rec->indirects || !rec->std) return kErrMemory;
  rec->indirect_count = nind;
  rec->std_count = nstd;
  if (nind) {
    if (!Aload(buf, o::kBlockSize, block)) return kErrCorrupt;
    for (uint32_t i = 0, pos = 0; i < nind; ++i, pos += o::kIndirectEntrySize) {
      if (pos == o::kBlockSize) {
        if (!Aload(buf, o::kBlockSize, 0)) return kErrCorrupt;
        pos = 0;
      }
      o::IndirectEntry e = o::decode_indirect(buf + pos);
      if (e.index == 0 || e.index > nind) return kErrCorrupt;
      uint64_t addr = 0;
      uint8_t fl = 0;
      if (!resolve(rec, e.kind, e.value, false, &addr, &fl)) return kErrCorrupt;
      if (!note_raw(e.kind, false, e.index, addr)) return kErrMemory;
      if ((e.kind & 7) == o::kAddrLinkage && !add_patch(rec, &used, e.kind, e.value, e.index, kPatchIndirect))
        return kErrCorrupt;
      rec->indirects[e.index] = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(addr));
    }
  }
  if (nstd) {
    if (!Aload(buf, o::kBlockSize, static_cast<long>(o::std_first_block(block, nind)))) return kErrCorrupt;
    for (uint32_t i = 0, pos = 0; i < nstd; ++i, pos += o::kStdEntrySize) {
      if (pos == o::kBlockSize) {
        if (!Aload(buf, o::kBlockSize, 0)) return kErrCorrupt;
        pos = 0;
      }
      o::StdEntry e = o::decode_std(buf + pos);
      if (e.index == 0 || e.index > nstd) return kErrCorrupt;
      StdDescriptor &d = rec->std[e.index];
      d = StdDescriptor{};
      uint64_t address = 0;
      if (!resolve(rec, e.kind, e.value, true, &address, &d.flags)) return kErrCorrupt;
      d.address = static_cast<uintptr_t>(address);
      if (!note_raw(e.kind, true, e.index, address)) return kErrMemory;
      if ((e.kind & 7) == o::kAddrLinkage && !add_patch(rec, &used, e.kind, e.value, e.index, kPatchStd))
        return kErrCorrupt;
      d.size = e.size;
      d.type = e.type;
      d.digits = e.digits;
      d.scale = e.scale;
      AnormaliseStd(&d);
    }
  }
  rec->patch_count = with_patches ? used : 0;
  return 0;
}

// Initialised data: from segment seg, offset off on, segment after segment.
int load_init(ProgramRecord *rec, const o::Header &h) {
  uint32_t len = h.init_length();
  uint32_t block = h.u16(o::kHdrInitBlock);
  int v = rec->version;
  uint32_t seg = 0;
  uint64_t off = 0;
  if (v <= 4) {
    off = h.u16(o::kHdrOldInitOffset);
  } else if (v <= 72) {
    seg = h.u16(o::kHdrInitSegment);
    off = h.u16(o::kHdrInitOffset);
  } else {
    off = h.init_offset32();
  }
  // Without initialised data every segment is refreshed whole on a reload.
  if (len == 0 || block == 0) return 0;
  // The lengths that precede the initialised data.
  for (int i = 0; i < rec->dseg_count; ++i)
    rec->dseg_len[i] = i < static_cast<int>(seg) ? rec->dseg_size[i]
                       : i == static_cast<int>(seg) ? static_cast<uint32_t>(off < rec->dseg_size[i] ? off : rec->dseg_size[i])
                                                    : 0;
  if (seg >= rec->dseg_count || off > rec->dseg_size[seg]) return kErrCorrupt;
  if (!seek_block(block)) return kErrCorrupt;
  uint64_t left = len;
  for (uint32_t s = seg; left; ++s, off = 0) {
    if (s >= rec->dseg_count) return kErrCorrupt;
    uint64_t piece = rec->dseg_size[s] - off;
    if (piece > left) piece = left;
    if (piece && !read_exact(rec->dseg[s] + off, piece)) return kErrCorrupt;
    left -= piece;
  }
  return 0;
}

// Where the file table lies; false when it does not fit its segment.
bool place_files(ProgramRecord *rec, const o::Header &h) {
  uint32_t size = h.u16(o::kHdrFileTableSize);
  int v = rec->version;
  rec->files_size = size;
  if (rec->dseg_count == 0) {
    rec->files = nullptr;
    return size == 0;
  }
  unsigned char *base;
  uint64_t room;
  if (v <= 4) {
    uint64_t at = uint64_t{h.u16(o::kHdrOldInitOffset)} + h.init_length();
    if (at > rec->dseg_size[0]) return false;
    base = rec->dseg[0] + at;
    room = rec->dseg_size[0] - at;
  } else if (v <= 72) {
    int last = rec->dseg_count - 1;
    uint32_t at = h.u16(o::kHdrFileTableOffset);
    if (at > rec->dseg_size[last]) return false;
    base = rec->dseg[last] + at;
    room = rec->dseg_size[last] - at;
  } else {
    uint32_t at = h.file_table_offset32();
    if (at > rec->dseg_size[0]) return false;
    base = rec->dseg[0] + at;
    room = rec->dseg_size[0] - at;
  }
  rec->files = base;
  Aforget_file_descriptions();
  return size <= room;
}

// Floating-point values: block by block until code 0.
int load_floats(ProgramRecord *rec, uint32_t block) {
  unsigned char buf[o::kBlockSize];
  if (!Aload(buf, o::kBlockSize, block)) return kErrCorrupt;
  size_t pos = 0;
  FloatContext fc{rec, nullptr, 0};
  for (;;) {
    if (pos + 2 > o::kBlockSize) {
      if (!Aload(buf, o::kBlockSize, 0)) return kErrCorrupt;
      pos = 0;
    }
    uint16_t code = kelmo::load_be16(buf + pos) & 0x3FFF;
    if (code == 0) return 0;
    if (code == 260) {
      if (!Aload(buf, o::kBlockSize, 0)) return kErrCorrupt;
      pos = 0;
      continue;
    }
    if (code != o::kValFloat) return kErrCorrupt;
    int n = float_length(buf + pos, o::kBlockSize - pos, &fc);
    if (n <= 0 || static_cast<size_t>(n) > o::kBlockSize - pos) return kErrCorrupt;
    if (!fc.address || fc.length <= 0 || !inside_data(rec, fc.address, static_cast<uint64_t>(fc.length)))
      return kErrCorrupt;
    pos += static_cast<size_t>(n);
  }
}

int use_giving(ProgramRecord *rec) {
  uint16_t n = rec->file_count;
  if (!n) return 0;
  rec->use_giving_table = static_cast<unsigned char *>(alloc(rec, uint64_t{n} * 16u, "use giving table"));
  if (!rec->use_giving_table) return kErrMemory;
  uint64_t at = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (!rec->files || at + 40 > rec->files_size) return kErrCorrupt;
    unsigned char *r = rec->files + at;
    uint16_t length = kelmo::load_be16(r + 26);
    if (length < 40) return kErrCorrupt;
    unsigned char *e = rec->use_giving_table + 16u * i;
    memcpy(e, &r, sizeof r);
    memcpy(e + 8, r + 36, 2);
    memcpy(e + 10, r + 38, 2);
    memset(r + 36, 0, 4);
    at += length;
  }
  return 0;
}

void set_cvt(ProgramRecord *rec, const o::Header &h) {
  CvtInfo &c = rec->cvt;
  c.workLength = static_cast<int16_t>(h.work_length());
  uint16_t flags = rec->version >= 20 ? kelmo::load_be16(rec->info + o::kInfoCvtFlags)
                                      : static_cast<uint16_t>(ACGetValueBool("SPACES_ZERO", 0) ? 1 : 0);
  if (rec->version <= 51) {
    rec->old_flag14 = (flags & 0x4000) ? 1 : 0;
    flags &= static_cast<uint16_t>(~0x4000);
  }
  c.flags = flags;
  bool b3 = flags & 0x08, b6 = flags & 0x40;
  c.signOffset = !b3 ? 25 : (b6 ? 16 : 64);
  c.letterSign = (b3 && b6) ? SIGN_NEGATIVE : SIGN_POSITIVE;
  // A program without these bytes (objects before the information block,
  // or a block that leaves them 0) takes the built-in "." and ",": a zero
  // character would end every numeric display text at its point.
  c.decimalPoint = rec->info[37] ? rec->info[37] : '.';
  c.grouping = rec->info[39] ? rec->info[39] : (c.decimalPoint == ',' ? '.' : ',');
  c.encoding = rec->info[69];
  c.signMap = nullptr;
  AsetupNISDecoder(&c);
}

int perform_stack(ProgramRecord *rec) {
  if (!(rec->cvt.flags & o::kCvtPerformStack)) return 0;
  ThreadRecord *t = ApCurThread;
  if (!t || t->perform_stack) return 0;
  int n = ACGetValueShort("PERFORM_STACK", 0);
  if (n <= 0) n = 128;
  auto *stack = static_cast<unsigned char *>(alloc(nullptr, (uint64_t(n) + kPerformSpare) * kPerformEntrySize, "Aperf_stack"));
  if (!stack) return kErrMemory;
  t->perform_stack = stack;
  // The depth limit; the stack has kPerformSpare entries beyond it.
  t->perform_limit = static_cast<int16_t>(n);
  // The bottom entry: no paragraph end, mark 5.
  Aperform_entry_write(stack, 0, kPerformNoEnd, kPerformMarkBottom, 0);
  t->perform_top = stack + kPerformEntrySize;
  Arca.perfTop = static_cast<unsigned char *>(t->perform_top);
  ATrace(0, 3, "Aload_pgm() setting perf_top to %d\n", 1);
  return 0;
}

int load_code(ProgramRecord *rec, const o::Header &h, ProgramRecord *first) {
  cobexec::fast::invalidate();  // new code, perhaps where other code was
  bool native = Aruns_native(rec->kind);
  uint32_t block = h.u16(o::kHdrCodeBlock);
  // A recursion copy, and an object (a further copy of a class), run the
  // first copy's code.
  bool reuse = first && (rec->rdepth >= 1 || first->methods);
  if (reuse) {
    for (int i = 0; i < 16; ++i) {
      rec->cseg[i] = first->cseg[i];
      rec->cseg_size[i] = first->cseg_size[i];
    }
    rec->native_operands = first->native_operands;
    rec->owns_code = 0;
    return 0;
  }
  uint64_t size = rec->code_size;
  // Intermediate code may come from the shared-code server instead; native
  // code always lives in this process's executable pages.
  const bool shared = !native && Ashare_config_query(rec->name) && Ashare_obj_load(rec);
  if (shared) {
    if (!block) return kErrCorrupt;
    // Filled by another runtime already: nothing to read.
    if (rec->shared_code != ASHARE_FILL_IT) return 0;
  } else {
    rec->owns_code = 1;
  }
  if (shared) {
  } else if (native) {
    long q = ACGetValueShort("ICACHE_SIZE", 0);
    if (q < 1024) q = 1024;
    uint64_t map = (size + static_cast<uint64_t>(q) - 1) / static_cast<uint64_t>(q) * static_cast<uint64_t>(q);
    if (size < 4) return kErrCorrupt;
    void *p = mmap(nullptr, map, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return kErrMemory;
    rec->cseg[0] = static_cast<unsigned char *>(p);
    rec->cseg_size[0] = static_cast<uint32_t>(size);
    rec->code_mapped = 1;
    rec->code_map_size = map;
    rec->mem_used += static_cast<uint32_t>(map);
  } else if (rec->version > 72) {
    rec->cseg[0] = static_cast<unsigned char *>(alloc(rec, size + kFetchSlack, "code segment", false));
    if (!rec->cseg[0]) return kErrMemory;
    memset(rec->cseg[0] + size, kEndOfCode, kFetchSlack);
    rec->cseg_size[0] = static_cast<uint32_t>(size);
  } else {
    int n = rec->cseg_count < 16 ? rec->cseg_count : 16;
    for (int i = 0; i < n; ++i) {
      uint32_t s = i + 1 == rec->cseg_count ? h.u16(o::kHdrLastCodeSeg) : o::kFullCodeSegment;
      rec->cseg[i] = static_cast<unsigned char *>(alloc(rec, s + kFetchSlack, "code segment", false));
      if (!rec->cseg[i]) return kErrMemory;
      memset(rec->cseg[i] + s, kEndOfCode, kFetchSlack);
      rec->cseg_size[i] = s;
    }
  }
  if (!block) return kErrCorrupt;
  if (native || rec->version > 72) {
    if (!seek_block(block) || !read_exact(rec->cseg[0], size)) return kErrCorrupt;
  } else {
    int n = rec->cseg_count < 16 ? rec->cseg_count : 16;
    for (int i = 0; i < n; ++i)
      if (!seek_block(block + 256u * static_cast<uint32_t>(i)) || !read_exact(rec->cseg[i], rec->cseg_size[i]))
        return kErrCorrupt;
  }
  if (shared) {
    Ashare_obj_loaded(rec);
    return 0;
  }
  if (native) {
    const uint32_t last = kelmo::load_be32(rec->cseg[0] + size - 4);
    if (last > size - 4) return kErrCorrupt;
    if (rec->kind == kKindNativeHere) {
      // The last 4 bytes hold the distance back from themselves to the
      // entry; operand offsets count from the code's base.
      rec->cseg[1] = rec->cseg[0] + (size - 4) - last;
      rec->native_operands = rec->cseg[0];
    } else {
      // Translated code is entered at its first byte; the last 4 bytes
      // hold the length of the operand stream before them.
      rec->cseg[1] = rec->cseg[0];
      rec->native_operands = rec->cseg[0] + (size - 4) - last;
    }
    // Loaded code is never written again: read and execute only.
    if (mprotect(rec->cseg[0], rec->code_map_size, PROT_READ | PROT_EXEC) != 0) return kErrMemory;
  }
  return 0;
}

int load_data(ProgramRecord *rec, const o::Header &h, ProgramRecord *first) {
  int v = rec->version;
  rec->long_data_len = h.u32(o::kHdrLongDataSize);
  int64_t xsize = int64_t{h.u16(o::kHdrExtraSize)} + 2;
  if (v <= 51) xsize -= h.u16(o::kHdrExtraAdjust);
  if (xsize < 0) return kErrCorrupt;
  if (rec->share_data && first) {
    rec->owns_data = 0;
    rec->long_data = first->long_data;
    rec->long_data_len = first->long_data_len;
    rec->xseg_alloc = rec->xseg = first->xseg_alloc;
    rec->xseg_size = first->xseg_size;
    rec->dseg_count = first->dseg_count;
    rec->dseg_alloc = first->dseg_alloc;
    rec->dseg_total = first->dseg_total;
    for (int i = 0; i < kMaxDataSegments; ++i) {
      rec->dseg[i] = first->dseg[i];
      rec->dseg_len[i] = first->dseg_len[i];
      rec->dseg_size[i] = first->dseg_size[i];
    }
  } else {
    rec->share_data = 0;
    rec->owns_data = 1;
    if (rec->long_data_len) {
      rec->long_data = guarded(rec, rec->long_data_len);
      if (!rec->long_data) return kErrMemory;
      fill(rec->long_data, rec->long_data_len, rec->fill);
    }
    rec->xseg_alloc = guarded(rec, static_cast<uint64_t>(xsize));
    if (!rec->xseg_alloc) return kErrMemory;
    rec->xseg_size = static_cast<uint32_t>(xsize);
    rec->xseg = rec->xseg_alloc;
    // Data segments, back to back.
    uint64_t total = 0;
    if (v <= 4) {
      rec->dseg_count = 1;
      rec->dseg_size[0] = (h.u16(o::kHdrDataSegCount) + 7u) & ~7u;
    } else if (v <= 72) {
      uint16_t n = h.u16(o::kHdrDataSegCount);
      if (n > kMaxDataSegments) return kErrCorrupt;
      rec->dseg_count = n;
      for (int i = 0; i < n; ++i) rec->dseg_size[i] = (h.u16(o::kHdrDataSegSizes + 2u * i) + 7u) & ~7u;
    } else {
      rec->dseg_count = 1;
      uint64_t s = (uint64_t{h.data_size32()} + 7u) & ~uint64_t{7};
      if (s > kMaxAlloc) return kErrMemory;
      rec->dseg_size[0] = static_cast<uint32_t>(s);
    }
    for (int i = 0; i < rec->dseg_count; ++i) total += rec->dseg_size[i];
    rec->dseg_alloc = guarded(rec, total);
    if (!rec->dseg_alloc) return kErrMemory;
    rec->dseg_total = total;
    fill(rec->dseg_alloc, total, rec->fill);
    unsigned char *p = rec->dseg_alloc;
    for (int i = 0; i < rec->dseg_count; ++i) {
      rec->dseg[i] = p;
      rec->dseg_len[i] = rec->dseg_size[i];
      p += rec->dseg_size[i];
    }
  }
  if (h.u16(o::kHdrOverlaySize)) {
    rec->ovly_size = h.u16(o::kHdrOverlaySize);
    rec->ovly_buf = static_cast<unsigned char *>(alloc(rec, rec->ovly_size, "overlay buffer"));
    if (!rec->ovly_buf) return kErrMemory;
    rec->cseg[16] = rec->ovly_buf;
    rec->cseg_size[16] = rec->ovly_size;
  }
  rec->ovly_in_use = -1;
  if (!rec->share_data) {
    if (!seek_block(2)) return kErrCorrupt;
    if (!Ald_values(h.values_size())) return *Astdlib_A_call_err();
  }
  return 0;
}

int load_rest(ProgramRecord *rec, const o::Header &h, unsigned char *param_buffer) {
  int v = rec->version;
  int err;
  // A copy that shares the first copy's data must not read the initialised
  // data over the data the first copy is working with.
  if (!rec->share_data && (err = load_init(rec, h)) != 0) return err;
  if (!place_files(rec, h)) return kErrCorrupt;
  if (!rec->share_data) {
    if (h.u16(o::kHdrFloatBlock) && (err = load_floats(rec, h.u16(o::kHdrFloatBlock))) != 0) return err;
    if (rec->files_size && h.u16(o::kHdrFileTableBlock) &&
        !Aload(rec->files, rec->files_size, h.u16(o::kHdrFileTableBlock)))
      return kErrCorrupt;
    uint32_t xload = h.u16(o::kHdrExtraLoadSize);
    if (xload > rec->xseg_size) return kErrCorrupt;
    if (xload && h.u16(o::kHdrExtraBlock) && !Aload(rec->xseg_alloc, xload, h.u16(o::kHdrExtraBlock)))
      return kErrCorrupt;
  }
  rec->xseg = rec->xseg_alloc;
  // Information block.
  memset(rec->info, 0, sizeof rec->info);
  if (v >= 24) {
    if (h.u16(o::kHdrInfoBlock) && !Aload(rec->info, o::kInfoBlockSize, h.u16(o::kHdrInfoBlock))) return kErrCorrupt;
  } else {
    // The last 50 loaded bytes of the extra segment (fewer when less was
    // loaded, ending at byte 49).
    uint32_t xload = h.u16(o::kHdrExtraLoadSize);
    uint32_t n = xload < 50 ? xload : 50;
    if (n) memcpy(rec->info + (50 - n), rec->xseg_alloc + xload - n, n);
  }
  rec->file_count = kelmo::load_be16(rec->info + o::kInfoFileCount);
  // The shared file table was walked (and its words moved out) by the first copy.
  if ((rec->header_flags & o::kFlagUseGiving) && !rec->share_data && (err = use_giving(rec)) != 0) return err;
  // Program-thread data.
  rec->temp_offset = h.u16(o::kHdrTempOffset);
  if (v >= 32) {
    rec->temp_size = kelmo::load_be16(rec->info + o::kInfoTempSizeLow) |
                     (uint32_t{kelmo::load_be16(rec->info + o::kInfoTempSizeHigh)} << 16);
    if (rec->temp_size == 0)
      ATrace(0, 31, "Warning in load_v3(): TempSize=0, filename='%s', src_offset=%d, obj_version=%d\n",
             rec->filename ? rec->filename : "", static_cast<int>(rec->file_offset), v);
    if (rec->temp_offset > rec->temp_size) return kErrCorrupt;
    rec->temp_data = static_cast<unsigned char *>(alloc(rec, rec->temp_size, "program temp data"));
    if (!rec->temp_data) return kErrMemory;
    rec->thread_data = rec->temp_data;
    rec->thread_data_size = rec->temp_size;
  } else {
    rec->thread_data = rec->files;
    rec->thread_data_size = rec->files_size;
  }
  if (ApPTInfo && ApPTInfo->program == rec) {
    ApPTInfo->temp_data = rec->thread_data;
    ApPTInfo->temp_args = rec->thread_data ? rec->thread_data + (v >= 32 ? rec->temp_offset : 0) : nullptr;
  }
  // Sizes of the per-thread areas.
  rec->stack_word = kelmo::load_be16(rec->info + o::kInfoStackWords);
  uint32_t uses = kelmo::load_be16(rec->info + o::kInfoUseSetCount);
  if (uses == 0) uses = 50;
  if (v == 50) uses += 1;
  uint32_t accepts = kelmo::load_be16(rec->info + o::kInfoAcceptCount);
  rec->use_acpt_size = uses * 32u + 16u;
  rec->use_set_size = rec->use_acpt_size + accepts * 72u;
  rec->params_ex_size = uses * 8u;
  rec->reuse_count = v >= 71 ? kelmo::load_be16(rec->info + o::kInfoReuseCount) : 0;
  if (ApPTInfo && ApPTInfo->program == rec) {
    if (!AllocStack(ApPTInfo) || !A_allocUseSet(ApPTInfo, rec)) return kErrMemory;
  }
  set_cvt(rec, h);
  if ((err = perform_stack(rec)) != 0) return err;
  if (v >= 80 && kelmo::load_be16(rec->info + o::kInfoExceptBlock) &&
      !LoadExcepConds(kelmo::load_be16(rec->info + o::kInfoExceptBlock)))
    return *Astdlib_A_call_err();
  rec->main_param_count = kelmo::load_be16(rec->info + o::kInfoMainParams);
  if (param_buffer && rec->main_param_count) {
    if (rec->main_param_count > kMainParamMax) return kErrCorrupt;
    if (!Aload(param_buffer, static_cast<long>(rec->main_param_count) * 6, 0)) return kErrCorrupt;
    // The command-line arguments are later copied where these say: each
    // must lie inside its data segment.
    for (int i = 0; i < rec->main_param_count; ++i) {
      const unsigned char *d = param_buffer + 6 * i;
      Area area;
      uint64_t at = 0;
      if (!value_area(rec, kelmo::load_be16(d), kelmo::load_be16(d + 2), &area, &at) || !area.base ||
          at + kelmo::load_be16(d + 4) > area.size)
        return kErrCorrupt;
    }
  }
  if (v <= 49) {
    rec->old_words[0] = h.u16(o::kHdrWord16);
    rec->old_words[1] = h.u16(o::kHdrWord30);
    rec->debug_offset = rec->file_offset + o::block_offset(h.u16(o::kHdrWord38));
  }
  return 0;
}

int bind_and_entry(ProgramRecord *rec, const o::Header &h) {
  int v = rec->version;
  if (v >= 24) {
    rec->param_count = h.u16(o::kHdrParamCount);
  } else if (ApPTInfo) {
    rec->param_count = ApPTInfo->arg_count;
  }
  if (ApPTInfo && ApPTInfo->program == rec && ApPTInfo->param_owner == 1 &&
      rec->param_count > ApPTInfo->params_alloc) {
    void *grown = Arealloc(ApPTInfo->params, static_cast<unsigned>(rec->param_count * sizeof(CallParameter)),
                           __FILE__, __LINE__, nullptr);
    if (!grown) return kErrMemory;
    ApPTInfo->params = static_cast<CallParameter *>(grown);
    memset(ApPTInfo->params + ApPTInfo->params_alloc, 0,
           (rec->param_count - ApPTInfo->params_alloc) * sizeof(CallParameter));
    ApPTInfo->params_alloc = rec->param_count;
  }
  rec->bind_count = -1;
  if (v >= 24 && ACGetValueBool("ECN_3214", 0)) {
    rec->bind_check = static_cast<unsigned char **>(
        alloc(rec, (uint64_t{rec->param_count} + 1) * sizeof(void *), "check binding parameters"));
    if (!rec->bind_check) return kErrMemory;
  }
  if (v >= 52 && !rec->is_class && h.u16(o::kHdrEntryBlock)) {
    if (!load_entry_point_hash(rec, nullptr, long{h.u16(o::kHdrEntryLength)} + 1, h.u16(o::kHdrEntryBlock)))
      return call_error_or(kErrCorrupt);
    if (ApPTInfo && ApPTInfo->program == rec) ApPTInfo->entry = find_entry_point_by_name(rec->entry_hash, "");
  }
  return 0;
}

int make_locator(ProgramRecord *rec) {
  if (Alocator_class <= 0) {
    // Start-up declares the type; a loader used without it declares it here.
    static const AHandleType kLocator = {16, {0, 0}, 0, nullptr, nullptr};
    Alocator_class = H_declare(&kLocator);
    if (Alocator_class <= 0) return kErrMemory;
  }
  rec->locator = HBUILDV(Alocator_class, 16, nullptr, __FILE__, __LINE__, "Program locator", nullptr);
  if (!rec->locator) return kErrMemory;
  unsigned char *obj = static_cast<unsigned char *>(H_get(rec->locator, Alocator_class));
  uint64_t serial = g_locator_serial++;
  memcpy(obj, &serial, 8);
  memcpy(obj + 8, &rec, sizeof rec);
  return 0;
}

// While the debugger or the profiler runs, a program's symbols come with
// it; otherwise they load when something asks for them.
void load_debug_symbols(ProgramRecord *rec, const unsigned char *header) {
  if (!Adbg_ready && !(dbginfo.link_flags & kDbgProfiling)) return;
  const DebugInfo *d = static_cast<const DebugInfo *>(rec->debug_syms);
  if (d && d->symbols) return;
  long block = 0, end = 0, names = 0;
  if (!AgetDebugHeaderData(rec, header, &block, &end, &names, nullptr) || block <= 0) return;
  (void)Aload_dbg(block, end, names);
}

int load(ProgramRecord *rec, int descriptor, long long offset, unsigned char *param_buffer,
         ProgramRecord *first) {
  if (descriptor < 0) {
    Aclose_obj_file();
    descriptor = rec->filename ? os_open(rec->filename, OS_OPEN_READ) : -1;
    if (descriptor < 0) {
      if (Xconfig.listing) eprintf("%s: %s\n", rec->filename ? rec->filename : "", strerror(errno));
      return kErrMissing;
    }
    if (A_logical_cancels_trace)
      eprintf("[LC] %s loaded from disk in Aload_pgm(), cp=%s, f=%s, rdepth=%d\n", rec->name,
              rec->cp ? rec->cp : "", rec->filename, rec->rdepth);
    ++rec->lc_loads;
  } else if (Aobj_descriptor >= 0 && Aobj_descriptor != descriptor) {
    Aclose_obj_file();
  }
  Aobj_descriptor = descriptor;
  Aobj_program = rec;
  rec->file_offset = static_cast<uint64_t>(offset);
  unsigned char hb[o::kHeaderSize];
  if (!seek_block(1) || !read_exact(hb, sizeof hb)) return kErrCorrupt;
  rec->link_count = 0;
  rec->link_table = nullptr;
  o::Header h{hb};
  if (h.magic() != o::kProgramMagic) return kErrMagic;
  int v = h.version();
  if (v < o::kMinVersion || v > o::kMaxVersion || (Aplugin_host && v <= 39)) return kErrVersion;
  rec->version = static_cast<uint8_t>(v);
  // Libraries (program count above 1) get their link table from the
  // library reader; a lone program needs none.
  if (v >= 50) {
    rec->kind = hb[o::kHdrKind];
    if (o::is_foreign_native(rec->kind) && !Aruns_native(rec->kind)) return kErrProcessor;
  }
  rec->compiled = rec->compiled2 = h.u32(o::kHdrCompileTime);
  rec->header_flags = hb[o::kHdrFlags];
  if (rec->header_flags & o::kFlagHpCobol) hp3000cobol = 1;
  advance_amt = (rec->header_flags & o::kFlagUseGiving) ? 1 : -1;
  rec->use_giving = (rec->header_flags & o::kFlagUseGiving) ? 1 : 0;
  if ((rec->header_flags & o::kFlagImpliedStarts) && !Aimplied_starts) Aimplied_starts = 1;
  rec->compat = hb[o::kHdrCompat];
  rec->residence = hb[o::kHdrResidence + 1];
  rec->fill = h.fill_char();
  rec->share_data = (rec->rdepth >= 1 && ACGetValueBool("RECURSION_DATA_GLOBAL", 0)) ? 1 : 0;
  rec->is_class = (v >= 80 && h.u16(o::kHdrClassBlock)) ? 1 : 0;
  uint16_t segs = h.u16(o::kHdrCodeSegCount);
  if (segs == 0) return kErrCorrupt;  // the code size would wrap
  rec->cseg_count = (v > 72 || Aruns_native(rec->kind)) ? 1 : segs;
  h.program_id(rec->name, sizeof rec->name);
  rec->code_size = h.code_size();
  // The code must be in the file before memory is given to it.
  long long end = os_seek_large(Aobj_descriptor, 0, 2);
  if (end < 0 || rec->code_size > static_cast<uint64_t>(end)) return kErrCorrupt;
  if (!seek_block(2)) return kErrCorrupt;
  int err;
  if ((err = load_data(rec, h, first)) != 0) return err;
  if ((err = load_code(rec, h, first)) != 0) return err;
  if ((err = load_rest(rec, h, param_buffer)) != 0) return err;
  load_debug_symbols(rec, hb);
  if ((err = bind_and_entry(rec, h)) != 0) return err;
  Ano_lib_load = 0;
  rec->cur_cseg = 0;
  g_raw_entries.clear();
  if (v >= 50 && (err = load_tables(rec, h, !rec->is_class)) != 0) return err;
  // EXTERNAL items give their std descriptors the addresses the code check
  // looks for.
  if (h.u16(o::kHdrExternalBlock) && !Aload_externs(h.u16(o::kHdrExternalBlock)))
    return call_error_or(kErrCorrupt);
  // The class tables bind to the indirect and std tables just loaded.
  if (rec->is_class) {
    int r = opp_GetHdrValues(h.u16(o::kHdrClassBlock), rec);
    if (r == kOopNoTableMemory || (r >= kOopNoListMemory && r < kOopCorrupt)) return kErrMemory;
    if (r) return kErrCorrupt;
  }
  err = settle_raw_entries(rec);
  g_raw_entries.clear();
  if (err == kErrCorrupt && Xconfig.listing) eprintf("%s: address table entry of no address kind\n", rec->name);
  if (err) return err;
  // With the tables in place the code can be checked against them; the loop
  // then trusts every operand it reads.
  if ((err = Acheck_program_code(rec)) != 0) return err;
  if ((err = make_locator(rec)) != 0) return err;
  if (ApPTInfo && ApPTInfo->program == rec) {
    ApPTInfo->cur_seg = 0;
    ApPTInfo->saved_pc = Aruns_native(rec->kind) ? rec->cseg[1] : rec->cseg[0];
    ApPTInfo->state = 1;
  }
  return 0;
}

}  // namespace

int Aload_pgm(ProgramRecord *record, int descriptor, long long offset, unsigned char *param_buffer,
              ProgramRecord *first_copy) {
  if (!record) {
    set_error(kErrMemory);
    return -1;
  }
  ProgramRecord *saved = g_loading;
  g_loading = record;
  *Astdlib_A_call_err() = 0;
  int err = load(record, descriptor, offset, param_buffer, first_copy);
  g_loading = saved;
  if (err) {
    set_error(static_cast<short>(err));
    Aclose_obj_file();
    Aextern_stop_on_mismatch();
    return -1;
  }
  record->mem_used += 1000;
  Aprogram_memory_total += record->mem_used;
  // Monitors waiting for this program and the remembered file:line
  // breakpoints take it up.
  if (Adbg_ready) AdbgProgramLoaded(record);
  if (f_trace >= 2) {
    eprintf("Aload_pgm(\"%s\") used %d bytes memory\n", record->name, static_cast<int>(record->mem_used));
    eprintf("%d bytes total program memory used\n", static_cast<int>(Aprogram_memory_total));
    eprintf("Memory tracker reports %d bytes program memory used\n",
            static_cast<int>(Aget_mem_used(A_MEM_CLASS_PROGRAMS)));
  }
  return 1;
}
