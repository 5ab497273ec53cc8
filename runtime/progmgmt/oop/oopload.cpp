// The class tables of a class program's object file: the object-class
// header block, the linkage and locals data items, the method records and
// the locals entries. Every count and index is checked against the table
// or area it names before anything is stored through it.
#include <string.h>

#include "kelmo/alloc.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/program.h"
#include "runtime/progmgmt/linkguard.h"
#include "support/library/internal/objfile.h"

namespace {

constexpr size_t kBlock = kelmo::obj::kBlockSize;
constexpr size_t kLocalsRecord = 14;
constexpr size_t kLocalsPerBlock = kBlock / kLocalsRecord;  // 18; the rest of a block is unused
constexpr size_t kMethodNameMax = 255;

// The returned memory is zeroed, and the code below relies on it: a null name marks a method slot
// as free, and a half-filled table can be released because its unset pointers are null. Zero bytes
// are asked for as one.
void *zalloc(size_t bytes, const char *what) {
  if (bytes == 0) bytes = 1;
  void *p = Amalloc(static_cast<unsigned>(bytes), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, what, nullptr);
  if (p) memset(p, 0, bytes);
  return p;
}
void release(void *p) { Afree(p, __FILE__, __LINE__, nullptr); }

// The records of one table as a byte stream over its blocks.
struct TableStream {
  unsigned char block[kBlock];
  size_t pos = 0;
  // Block 0 is refused because next_block passes 0 to Aload to go on from the last block; a table
  // without a block number must not continue some earlier read.
  bool start(uint32_t first) { pos = 0; return first != 0 && Aload(block, sizeof block, first) != 0; }
  // The stream holds no block number of its own. Which block comes next depends on the last Aload,
  // so no other block may be loaded while a table is being read.
  bool next_block() { pos = 0; return Aload(block, sizeof block, 0) != 0; }
  size_t room() const { return sizeof block - pos; }
  // The next block is loaded only when a byte of it is wanted, so a table that ends exactly at a
  // block's end needs no block after it.
  bool byte(unsigned *v) {
    if (pos == sizeof block && !next_block()) return false;
    *v = block[pos++];
    return true;
  }
  // High byte first: the bytes 0x01 0x02 give 258. The two may lie in different blocks.
  bool u16(unsigned *v) {
    unsigned hi, lo;
    if (!byte(&hi) || !byte(&lo)) return false;
    *v = hi << 8 | lo;
    return true;
  }
  bool bytes(unsigned char *to, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      unsigned b;
      if (!byte(&b)) return false;
      to[i] = static_cast<unsigned char>(b);
    }
    return true;
  }
};

// The count must be the one the table was allocated with. Items that were not reached by a failed
// read hold null pointers from zalloc.
void free_items(OopDataItem *items, uint16_t count) {
  if (!items) return;
  for (uint16_t i = 0; i < count; ++i) {
    release(items[i].name);
    release(items[i].slots);
    release(items[i].indirects);
    release(items[i].indirect_offsets);
    release(items[i].stds);
  }
  release(items);
}

// Reads count data items; read_error when a block cannot be read.
int read_items(ProgramRecord *p, uint32_t block, uint16_t count, OopDataItem **out, const char *what,
               int read_error) {
  *out = nullptr;
  // Returning before the stream starts lets an empty table have block number 0.
  if (count == 0) return kOopOk;
  // The table goes to *out before any item is read, so after an error the caller still has it and
  // oop_free_pgm can release what was filled.
  OopDataItem *items = static_cast<OopDataItem *>(zalloc(sizeof(OopDataItem) * count, what));
  if (!items) return kOopNoTableMemory;
  *out = items;
  TableStream s;
  if (!s.start(block)) return read_error;
  for (uint16_t i = 0; i < count; ++i) {
    unsigned n;
    // A length byte of 0 means the rest of this block is unused and the next item starts in the
    // next block.
    for (;;) {
      if (!s.byte(&n)) return read_error;
      if (n != 0) break;
      if (!s.next_block()) return read_error;
    }
    if (n == 255) return kOopCorrupt;  // the table ends before its count
    // The fixed part, from the length byte on, lies within this block.
    if (n + 12 > s.room() + 1) return kOopCorrupt;
    // One byte between the length and the name is passed over, so the name is at f + 1. With n = 6
    // the size is at f + 7, the three counts at f + 11, and the lists begin at f + 17, which is
    // the n + 11 added to pos.
    OopDataItem &it = items[i];
    const unsigned char *f = s.block + s.pos;
    // Names are kept only when Adbg_ready is set; otherwise it.name stays null.
    if (Adbg_ready) {
      it.name = static_cast<char *>(zalloc(n + 1, "OOP data name"));
      if (!it.name) return kOopNoListMemory;
      memcpy(it.name, f + 1, n);
    }
    f += 1 + n;
    it.size = kelmo::load_be32(f);
    it.slot_count = kelmo::load_be16(f + 4);
    it.indirect_count = kelmo::load_be16(f + 6);
    it.std_count = kelmo::load_be16(f + 8);
    s.pos += n + 11;
    if (it.slot_count) {
      it.slots = static_cast<uint32_t *>(zalloc(sizeof(uint32_t) * it.slot_count, "OOP data slots"));
      if (!it.slots) return kOopNoListMemory + 1;
    }
    if (it.indirect_count) {
      it.indirects = static_cast<uint16_t *>(zalloc(sizeof(uint16_t) * it.indirect_count, "OOP data indirects"));
      it.indirect_offsets = static_cast<uint64_t *>(zalloc(sizeof(uint64_t) * it.indirect_count, "OOP data offsets"));
      if (!it.indirects || !it.indirect_offsets) return kOopNoListMemory + 2;
    }
    if (it.std_count) {
      it.stds = static_cast<uint16_t *>(zalloc(sizeof(uint16_t) * it.std_count, "OOP data descriptors"));
      if (!it.stds) return kOopNoListMemory + 3;
    }
    // The three lists follow the fixed part in the order slots, indirects, descriptors. They are
    // read through the stream, so unlike the fixed part they may cross into the next block.
    for (uint16_t k = 0; k < it.slot_count; ++k) {
      unsigned idx;
      if (!s.u16(&idx)) return read_error;
      // The index counts 2-byte units and the slot takes four bytes: index 3 gives offset 6 and
      // needs an extra segment of at least 10 bytes.
      uint64_t at = 2u * uint64_t{idx};
      if (!p->xseg || at + 4 > p->xseg_size) return kOopCorrupt;
      it.slots[k] = static_cast<uint32_t>(at);
    }
    for (uint16_t k = 0; k < it.indirect_count; ++k) {
      unsigned idx;
      if (!s.u16(&idx)) return read_error;
      // Indirect indexes start at 1. At this point the entry holds an offset into the item, not an
      // address, and an offset equal to the size is still accepted.
      if (idx < 1 || idx > p->indirect_count || !p->indirects) return kOopCorrupt;
      uint64_t off = reinterpret_cast<uintptr_t>(p->indirects[idx]);
      if (off > it.size) return kOopCorrupt;
      it.indirects[k] = static_cast<uint16_t>(idx);
      it.indirect_offsets[k] = off;
    }
    for (uint16_t k = 0; k < it.std_count; ++k) {
      unsigned idx;
      if (!s.u16(&idx)) return read_error;
      if (idx < 1 || idx > p->std_count || !p->std) return kOopCorrupt;
      it.stds[k] = static_cast<uint16_t>(idx);
    }
    // The first descriptor gives the item's place in its buffer. It has to be taken here, because
    // the loops below replace the offsets with unpassed-range addresses. An item without
    // descriptors keeps offset 0.
    if (it.std_count) {
      const StdDescriptor &d = p->std[it.stds[0]];
      if ((d.flags & kStdThreadRelative) || d.address > 0xFFFFFFFFu) return kOopCorrupt;
      it.offset = d.address;
    }
    // Until a method call binds the item its entries point into the range
    // of unpassed LINKAGE items, so a use before the call is caught.
    for (uint16_t k = 0; k < it.indirect_count; ++k)
      p->indirects[it.indirects[k]] = Aunpassed_linkage(it.indirect_offsets[k]);
    for (uint16_t k = 0; k < it.std_count; ++k)
      p->std[it.stds[k]].address = reinterpret_cast<uintptr_t>(Aunpassed_linkage(p->std[it.stds[k]].address));
  }
  return kOopOk;
}

// A NUL-terminated name; a used-up block goes on at the next one.
bool read_name(TableStream &s, char **out, bool skip_nuls) {
  char text[kMethodNameMax + 1];
  size_t n = 0;
  unsigned c;
  // Only the caller's first name skips leading NULs, which passes over padding between records.
  // For the second name a NUL at once means an empty name.
  if (!s.byte(&c)) return false;
  while (skip_nuls && c == 0)
    if (!s.byte(&c)) return false;
  while (c != 0) {
    // 255 characters fit with their NUL; a 256th fails the read.
    if (n == kMethodNameMax) return false;
    text[n++] = static_cast<char>(c);
    if (!s.byte(&c)) return false;
  }
  text[n] = '\0';
  *out = static_cast<char *>(zalloc(n + 1, "OOP method name"));
  if (!*out) return false;
  memcpy(*out, text, n + 1);
  return true;
}

// Every item of a range lies inside the buffer it is bound in.
bool range_fits(const OopDataItem *items, uint16_t count, uint16_t first, uint16_t last, uint32_t buffer) {
  // kOopNone as the first index means the method has no items, so the last index and the buffer
  // size are not looked at.
  if (first == kOopNone) return true;
  if (first > last || last >= count) return false;
  // An item may end exactly at the buffer's end: offset 4 and size 6 need a buffer of 10.
  for (unsigned i = first; i <= last; ++i)
    if (items[i].offset + items[i].size > buffer) return false;
  return true;
}

}  // namespace

int setup_oop_link_data(ProgramRecord *p, uint32_t block, uint16_t count) {
  int r = read_items(p, block, count, &p->oop_link_data, "OOP Linkage Data", kOopLinkRead);
  // The count is set even when the read failed, because the items were allocated and must be
  // freed. It is 0 when there is no table, so count and pointer agree for range_fits and
  // free_items.
  p->oop_link_count = p->oop_link_data ? count : 0;
  return r;
}

int setup_oop_locals_data(ProgramRecord *p, uint32_t block, uint16_t count) {
  int r = read_items(p, block, count, &p->locals_data, "OOP locals Data", kOopLocalsRead);
  p->locals_count = p->locals_data ? count : 0;
  return r;
}

// Fills the method table in the order of each record's own index, not of the file. The linkage
// items must be loaded first, since the ranges are checked against them.
int setup_oop_link_entry(ProgramRecord *p, uint32_t block, uint16_t count) {
  if (count == 0) return kOopOk;
  p->methods = static_cast<OopMethod *>(zalloc(sizeof(OopMethod) * count, "OOP Methods"));
  if (!p->methods) return kOopNoTableMemory;
  // Set before the records are read, so that oop_free_pgm also walks a table whose load stopped
  // halfway.
  p->method_count = count;
  TableStream s;
  if (!s.start(block)) return kOopMethodRead;
  for (uint16_t i = 0; i < count; ++i) {
    char *name = nullptr, *second = nullptr;
    unsigned char f[32];
    bool ok = read_name(s, &name, true) && read_name(s, &second, false) && s.bytes(f, sizeof f);
    if (!ok) {
      // Until a slot is chosen the names belong to this loop. Once stored in the method, later
      // errors leave them to oop_free_pgm.
      release(name);
      release(second);
      return kOopMethodRead;
    }
    unsigned index = kelmo::load_be16(f + 30);
    // A slot with a name is already taken. As there are count records, with distinct indexes below
    // count, a full read leaves no slot empty.
    if (index >= count || p->methods[index].name) {
      release(name);
      release(second);
      return index >= count ? kOopBadMethod : kOopCorrupt;
    }
    OopMethod &m = p->methods[index];
    m.name = name;
    m.second = second;
    m.link_first = kelmo::load_be16(f);
    m.link_last = kelmo::load_be16(f + 2);
    m.link_size = kelmo::load_be32(f + 4);
    m.entry = kelmo::load_be32(f + 12);
    m.key = kelmo::load_be32(f + 20);
    m.param_count = kelmo::load_be16(f + 28);
    m.index = static_cast<uint16_t>(index);
    // Stays so for a method that gets no record in setup_oop_locals_entry.
    m.locals_first = m.locals_last = kOopNone;
    m.owner = p;
    if (m.entry >= p->code_size) return kOopCorrupt;
    if (!range_fits(p->oop_link_data, p->oop_link_count, m.link_first, m.link_last, m.link_size))
      return kOopCorrupt;
    if (m.param_count) {
      m.params = static_cast<OopParam *>(zalloc(sizeof(OopParam) * m.param_count, "OOP method parameters"));
      if (!m.params) return kOopNoListMemory + 4;
    }
    for (uint16_t k = 0; k < m.param_count; ++k) {
      unsigned link, position;
      if (!s.u16(&link) || !s.u16(&position)) return kOopMethodRead;
      // A parameter is one of the method's own linkage items.
      if (m.link_first == kOopNone || link < m.link_first || link > m.link_last) return kOopCorrupt;
      // With three parameters the positions 1, 2 and 3 are accepted, and kOopReturning for the
      // returning item.
      if (position != kOopReturning && (position < 1 || position > m.param_count)) return kOopCorrupt;
      m.params[k] = OopParam{static_cast<uint16_t>(link), static_cast<uint16_t>(position)};
    }
  }
  return kOopOk;
}

// Attaches locals ranges to methods that are already loaded; a method without an entry keeps
// kOopNone. If two entries name one method, the later one holds.
int setup_oop_locals_entry(ProgramRecord *p, uint32_t block, uint16_t count) {
  if (count == 0) return kOopOk;
  TableStream s;
  if (!s.start(block)) return kOopEntryRead;
  for (uint16_t i = 0; i < count; ++i) {
    // Records do not cross blocks here. Entry 18 starts a new block; reading straight on would
    // take the unused tail bytes as its beginning.
    if (i && i % kLocalsPerBlock == 0 && !s.next_block()) return kOopEntryRead;
    unsigned char e[kLocalsRecord];
    if (!s.bytes(e, sizeof e)) return kOopEntryRead;
    unsigned index = kelmo::load_be16(e);
    if (index >= p->method_count) return kOopBadMethod;
    OopMethod &m = p->methods[index];
    uint16_t first = kelmo::load_be16(e + 2), last = kelmo::load_be16(e + 4);
    uint32_t size = kelmo::load_be32(e + 6);
    if (!range_fits(p->locals_data, p->locals_count, first, last, size)) return kOopCorrupt;
    m.locals_first = first;
    m.locals_last = last;
    m.locals_size = size;
  }
  return kOopOk;
}

// The header is four pairs of count and block number. The tables are read in another order than
// they are listed: methods need the linkage items for their range checks, and locals entries need
// both the methods and the locals items.
int opp_GetHdrValues(uint32_t block, ProgramRecord *p) {
  unsigned char h[kBlock];
  if (!p || !Aload(h, sizeof h, block)) return kOopLinkRead;
  const uint16_t locals_count = kelmo::load_be16(h), locals_block = kelmo::load_be16(h + 2);
  const uint16_t entry_count = kelmo::load_be16(h + 4), entry_block = kelmo::load_be16(h + 6);
  const uint16_t link_count = kelmo::load_be16(h + 8), link_block = kelmo::load_be16(h + 10);
  const uint16_t method_count = kelmo::load_be16(h + 12), method_block = kelmo::load_be16(h + 14);
  // Without a method block none of the other tables is read, whatever their counts say.
  if (method_block == 0) return kOopOk;
  int r;
  if ((r = setup_oop_link_data(p, link_block, link_count)) != 0) return r;
  if ((r = setup_oop_link_entry(p, method_block, method_count)) != 0) return r;
  if ((r = setup_oop_locals_data(p, locals_block, locals_count)) != 0) return r;
  return setup_oop_locals_entry(p, entry_block, entry_count);
}

// Also releases tables that a failed load left half filled. Pointers and counts are cleared at the
// end, so a second call finds nothing left to release.
void oop_free_pgm(ProgramRecord *p) {
  if (!p) return;
  // The superclass records (INHERITS) belong to their class.
  ProgramRecord *supers = p->supers;
  const uint16_t super_count = p->super_count;
  // The superclass records are detached before they are freed, so p does not point at them while
  // oop_free_block runs.
  p->supers = nullptr;
  p->super_count = 0;
  oop_free_block(supers, super_count);
  if (p->methods) {
    for (uint16_t i = 0; i < p->method_count; ++i) {
      OopMethod &m = p->methods[i];
      release(m.name);
      release(m.second);
      release(m.link_buffer);
      release(m.locals_buffer);
      release(m.params);
    }
    release(p->methods);
  }
  // The item tables are freed while their counts still stand, since free_items needs them to reach
  // each item's lists.
  free_items(p->oop_link_data, p->oop_link_count);
  free_items(p->locals_data, p->locals_count);
  release(p->pc_stack);
  release(p->entry_stack);
  p->methods = nullptr;
  p->oop_link_data = p->locals_data = nullptr;
  p->method_count = p->oop_link_count = p->locals_count = 0;
  p->pc_stack = nullptr;
  p->entry_stack = nullptr;
  p->pc_cap = p->pc_used = p->entry_cap = p->entry_used = 0;
}
