// Loading a program's debug symbols and source-file table from its object
// blocks. The object is untrusted: every record is read inside its block,
// every count is bounded before it sizes an allocation.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "kelmo/alloc.h"
#include "kelmo/message.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/program.h"
#include "support/library/internal/objfile.h"
#include "support/stdlib/internal/endian.h"

namespace o = kelmo::obj;
using kelmo::load_be16;
using kelmo::load_be32;

// Filled by out_of_memory, cut to the buffer's size, and emptied when Adbg_load_symbols starts. A
// 0 from that function with the text still empty means there was nothing usable to load, not a
// lack of memory.
COBEXEC_API char Adbg_ldmsg[128];

namespace {

constexpr long kBlock = 256;
// Exclusive end of the symbol blocks when the object names no listing block. The walk usually
// stops earlier, at the announced counts or at the first failed read.
constexpr long kNoListingEnd = 30000;

// The context is the ProgramRecord that Adbg_file_source stored. Aread_object_block takes the
// buffer before the block number, the reverse of this callback.
long read_file(void *context, uint32_t block, unsigned char *buffer) {
  return Aread_object_block(static_cast<ProgramRecord *>(context), buffer, block);
}

// Blocks count from 1, and -1 means the block is outside the image. Testing at against the size
// first keeps the subtraction below from wrapping. With 88 bytes left, 88 are copied, 168 are
// zeroed and 88 is returned; the zeroes read as the end of a symbol block.
long read_memory(void *context, uint32_t block, unsigned char *buffer) {
  const DebugMemoryImage *m = static_cast<const DebugMemoryImage *>(context);
  const uint64_t at = o::block_offset(block);
  if (block < 1 || at >= m->size) return -1;
  const size_t have = std::min<size_t>(kBlock, m->size - at);
  memcpy(buffer, m->data + at, have);
  if (have < static_cast<size_t>(kBlock)) memset(buffer + have, 0, kBlock - have);
  return static_cast<long>(have);
}

// Callers rely on the zero fill: hash chains start empty and unset pointers are null. The upper
// limit keeps the cast to unsigned from cutting the size, and a size of 0 yields null.
void *dbg_alloc(uint64_t size, const char *what) {
  if (size == 0 || size > 0x7FFFFFFFu) return nullptr;
  void *p = Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, what, nullptr);
  if (p) memset(p, 0, size);
  return p;
}
void dbg_free(void *p) { Afree(p, __FILE__, __LINE__, nullptr); }

void out_of_memory() {
  snprintf(Adbg_ldmsg, sizeof Adbg_ldmsg, "%s",
           message_get(728, 0, "Not enough memory to load debugger symbols"));
}

// Frees as many names as source_count says, which is why the reader raises that count with each
// name it stores. The reset makes a second call harmless.
void free_sources(DebugInfo *d) {
  if (d->source_files) {
    for (int i = 0; i < d->source_count; ++i) dbg_free(d->source_files[i]);
    dbg_free(d->source_files);
  }
  d->source_files = nullptr;
  d->source_count = 0;
}

// The same test as in the symbol dump, on raw descriptor bytes. The two must agree, since here it
// decides whether a trailer is expected after the record.
bool is_file_entry(const unsigned char *desc, int version) {
  return (version >= 24 ? (desc[0] & 0x3F) : (desc[0] & 0xDF)) == 0x1C;
}

// The walk of the symbol blocks: records in file order, data items first.
struct SymbolLoad {
  ProgramRecord *program;
  DebugInfo *d;
  // The announced counts. They split d->symbols in two: data items fill it from 0, paragraphs from
  // want_data.
  int want_data, want_para;
  int data = 0, para = 0;
  uint64_t names_used = 0;
  bool large = false;
  bool trailers = false;
  // Tells a stop for lack of memory from a full names area; block returns false for both, but the
  // second keeps the entries read so far.
  bool failed_memory = false;

  bool full() const { return data >= want_data && para >= want_para; }

  // The occurs object of a new entry (0 when memory ran out).
  OccursInfo *occurs_object() {
    // The class is declared with the first entry that needs it, so a program without tables
    // declares none.
    if (!d->occurs_class) {
      AHandleType t{};
      t.size = sizeof(OccursInfo);
      d->occurs_class = H_declare(&t);
      if (!d->occurs_class) return nullptr;
    }
    AHandle h = HBUILDV(d->occurs_class, sizeof(OccursInfo), nullptr, __FILE__, __LINE__, "symbol extension",
                        nullptr);
    OccursInfo *o = h ? static_cast<OccursInfo *>(H_get(h, d->occurs_class)) : nullptr;
    // The first handle and its object are the proof Adbg_free_symbols uses later to see that the
    // class still belongs to this record.
    if (o && !d->occurs_first) {
      d->occurs_first = h;
      d->occurs_first_object = o;
    }
    return o;
  }

  // The records of one block; false when loading must stop (memory).
  bool block(const unsigned char *b) {
    long pos = 0;
    const int v = program->version;
    // A zero byte where a name should start ends the block. A record that does not fit drops the
    // rest of its block as well, yet returns true, so the walk goes on with the next block.
    while (pos < kBlock && b[pos] != 0 && !full()) {
      const unsigned char *nul = static_cast<const unsigned char *>(memchr(b + pos, 0, kBlock - pos));
      if (!nul) return true;  // a name without its zero byte ends the block
      const long name_len = nul - (b + pos);
      const char *name = reinterpret_cast<const char *>(b + pos);
      long at = pos + name_len + 1;
      if (at >= kBlock) return true;
      // Length of the descriptor that follows, except that 127 marks a paragraph: a 2-byte offset
      // and a 1-byte segment, with no descriptor.
      const int n = b[at++];
      DebugSymbol e{};
      e.parent = -1;
      bool is_para = false;
      if (n == 127) {
        if (at + 3 > kBlock) return true;
        const uint16_t offset = load_be16(b + at);
        const uint16_t segment = b[at + 2];
        // Offset and segment are stored in host byte order as two 16-bit values; the sort in
        // Adbg_load_symbols reads them back the same way, so the two places must change together.
        memcpy(e.desc, &offset, 2);
        memcpy(e.desc + 2, &segment, 2);
        at += 3;
        is_para = true;
      } else {
        // The limit of 16 protects desc. The extra byte in the second test is the dimension byte
        // behind the descriptor.
        if (n > 16 || at + n + 1 > kBlock) return true;
        memcpy(e.desc, b + at, static_cast<size_t>(n));
        at += n;
        // The low seven bits count the dimensions; bit 0x80 announces a 2-byte value behind them.
        // 0x82 means two dimensions and a value.
        const int g = b[at++];
        const int dims = g & 0x7F;
        const int width = large ? 8 : (v < 32 ? 2 : 4);
        // Checks the dimensions and the optional value at once, before any of them is read.
        if (at + static_cast<long>(dims) * width + ((g & 0x80) ? 2 : 0) > kBlock) return true;
        OccursInfo occ{};
        for (int i = 0; i < dims; ++i) {
          // Stored from the last dimension to the first.
          const int k = dims - 1 - i;
          const unsigned char *q = b + at + static_cast<long>(i) * width;
          // Four dimensions are kept. Further ones are not stored, but at still moves over them so
          // that the next record is found.
          if (k < 4) {
            if (large) {
              occ.stride[k] = static_cast<int32_t>(load_be32(q));
              occ.max[k] = static_cast<int32_t>(load_be32(q + 4));
            } else {
              occ.stride[k] = load_be16(q);
              // Objects before version 32 carry a stride without a maximum, so the largest 16-bit
              // number takes its place.
              occ.max[k] = v < 32 ? 0xFFFF : load_be16(q + 2);
            }
          }
        }
        at += static_cast<long>(dims) * width;
        if (g & 0x80) {
          occ.value = load_be16(b + at);
          at += 2;
        }
        if (trailers && !is_file_entry(e.desc, v)) {
          if (at >= kBlock) return true;
          const int t = b[at];
          // The trailer's length includes its own byte: length, level, qualifiers and a 4-byte
          // parent make the minimum of 7. A longer trailer is accepted and its extra bytes are
          // skipped.
          if (t < 7 || at + t > kBlock) return true;
          e.level = b[at + 1];
          e.qualifiers = b[at + 2];
          e.parent = static_cast<int32_t>(load_be32(b + at + 3));
          at += t;
        }
        if (dims || (g & 0x80)) {
          // Room is tested before the occurs object is built, so an entry that will be skipped
          // below does not leave an object behind.
          const bool room = data < want_data && names_used + name_len + 1 <= d->names_size;
          if (room) {
            e.occurs = occurs_object();
            if (!e.occurs) {
              failed_memory = true;
              return false;
            }
            *e.occurs = occ;
          }
        }
      }
      // Moves on before the checks below, so a record beyond its kind's count is passed over while
      // the other kind can still be read.
      pos = at;
      int *count = is_para ? &para : &data;
      const int want = is_para ? want_para : want_data;
      if (*count >= want) continue;
      if (names_used + name_len + 1 > d->names_size) return false;  // the names area is full
      e.name = d->names + names_used;
      memcpy(e.name, name, static_cast<size_t>(name_len) + 1);
      names_used += name_len + 1;
      // Paragraphs go behind the space reserved for all announced data items, because the final
      // number of data items is not known yet.
      d->symbols[(is_para ? want_data : 0) + *count] = e;
      ++*count;
    }
    return true;
  }
};

}  // namespace

// The source keeps the pointer it is given, here and in the memory variant, so the program or
// image must outlive it.
DebugSource Adbg_file_source(ProgramRecord *program) { return DebugSource{read_file, program}; }
DebugSource Adbg_memory_source(DebugMemoryImage *image) { return DebugSource{read_memory, image}; }

// Creates the zero-filled record on first use and returns the same one afterwards; null when there
// is no program or no memory.
DebugInfo *Adbg_info(ProgramRecord *p) {
  if (!p) return nullptr;
  if (!p->debug_syms) p->debug_syms = dbg_alloc(sizeof(DebugInfo), "debugger information");
  return static_cast<DebugInfo *>(p->debug_syms);
}

// Drops the entries, names and hash chains but leaves source files, flags and line-table values.
// Everything it frees is reset, so the loader can call it before a load and again after a failed
// one.
void Adbg_free_symbols(DebugInfo *d) {
  if (!d) return;
  // Only a class that is still ours is released.
  if (d->occurs_class && (!d->occurs_first || H_get(d->occurs_first, d->occurs_class) == d->occurs_first_object))
    H_undeclare(d->occurs_class);
  d->occurs_class = 0;
  d->occurs_first = 0;
  d->occurs_first_object = nullptr;
  dbg_free(d->symbols);
  dbg_free(d->names);
  dbg_free(d->hash);
  d->symbols = nullptr;
  d->names = nullptr;
  d->hash = nullptr;
  d->data_count = d->para_count = 0;
  d->names_size = 0;
}

// The parts go before the record that points to them. Clearing debug_syms lets Adbg_info build a
// new record later.
void Adbg_free(ProgramRecord *p) {
  DebugInfo *d = p ? static_cast<DebugInfo *>(p->debug_syms) : nullptr;
  if (!d) return;
  Adbg_free_symbols(d);
  free_sources(d);
  dbg_free(d->lines);
  dbg_free(d->marks);
  dbg_free(d->options);
  dbg_free(d);
  p->debug_syms = nullptr;
}

// From version 50 on, first is the debug header block, and the header replaces first, end and
// names. Older objects use the caller's values and take the counts from old_words. Returns 1 when
// at least one entry was read.
int Adbg_load_symbols(ProgramRecord *p, const DebugSource &src, long first, long end, uint64_t names) {
  Adbg_ldmsg[0] = '\0';
  DebugInfo *d = Adbg_info(p);
  if (!d) {
    out_of_memory();
    return 0;
  }
  // Old symbols go before anything is read, so a load that fails leaves none rather than stale
  // ones.
  Adbg_free_symbols(d);
  const int v = p->version;
  unsigned char b[kBlock];
  long want_data = 0, want_para = 0;
  if (v >= 50) {
    // The first argument is the debug header block.
    if (first <= 0 || src.read(src.context, static_cast<uint32_t>(first), b) < 24) return 0;
    d->flags = load_be16(b);
    want_data = load_be16(b + 2);
    want_para = load_be16(b + 4);
    const long listing = load_be16(b + 8);
    // The size is split into units of 16 bytes and of 1048576: words 3 and 1 give 48 + 1048576 =
    // 1048624.
    names = uint64_t{load_be16(b + 10)} * 16 + uint64_t{load_be16(b + 22)} * 1048576;
    first = load_be16(b + 6);
    end = listing ? listing : kNoListingEnd;
    if (listing) d->listing_pos = p->file_offset + o::block_offset(static_cast<uint32_t>(listing));
    // The source files and the line table's place come with the symbols.
    const long files = load_be16(b + 12), files_block = load_be16(b + 16);
    // The result is ignored on purpose of the flow here: symbols are loaded even when the
    // source-file table cannot be read.
    if (files && files_block) (void)Adbg_read_source_files(d, src, files_block, files);
    d->line_block = load_be16(b + 14);
    d->line_count = load_be16(b + 18);
    d->header_loaded = 1;
  } else {
    want_data = p->old_words[0];
    want_para = p->old_words[1];
    if (end <= 0) end = kNoListingEnd;
    d->flags = 0;
  }
  if (first <= 0 || end <= first || want_data + want_para == 0) return 0;
  // A names area never holds more than the symbol blocks do, nor more than
  // the entries' names (each shorter than a block).
  const uint64_t blocks_bytes = static_cast<uint64_t>(end - first) * kBlock;
  // The smallest bound wins: blocks 5 and 6 hold 512 bytes and three entries allow 768, so a
  // stated size of 4096 becomes 512.
  names = std::min<uint64_t>({names, blocks_bytes, static_cast<uint64_t>(want_data + want_para) * kBlock});
  if (names == 0) return 0;
  d->symbols = static_cast<DebugSymbol *>(
      dbg_alloc(static_cast<uint64_t>(want_data + want_para) * sizeof(DebugSymbol), "debugger symbols"));
  d->names = static_cast<char *>(dbg_alloc(names, "debugger names"));
  d->hash = static_cast<DebugSymbol **>(dbg_alloc(kDebugHashChains * sizeof(DebugSymbol *), "debugger hash"));
  if (!d->symbols || !d->names || !d->hash) {
    // Some of the three allocations may have succeeded; this releases them and resets all
    // pointers.
    Adbg_free_symbols(d);
    out_of_memory();
    return 0;
  }
  d->names_size = names;
  SymbolLoad walk;
  walk.program = p;
  walk.d = d;
  walk.want_data = static_cast<int>(want_data);
  walk.want_para = static_cast<int>(want_para);
  walk.large = (p->cvt.flags & 0x4000) != 0;
  // Trailers exist from version 50 on and only with flag bit 8 set. Without them, level and
  // qualifiers stay 0 and parent stays -1.
  walk.trailers = v >= 50 && (d->flags & 8);
  for (long blk = first; blk < end && !walk.full(); ++blk) {
    if (src.read(src.context, static_cast<uint32_t>(blk), b) <= 0) break;  // keeps what was read
    if (!walk.block(b)) break;
  }
  if (walk.failed_memory) {
    Adbg_free_symbols(d);
    out_of_memory();
    return 0;
  }
  // The entries that were read: paragraphs move down behind the data items.
  if (walk.para && walk.data < want_data)
    memmove(d->symbols + walk.data, d->symbols + want_data, static_cast<size_t>(walk.para) * sizeof(DebugSymbol));
  // With 10 data items announced, 7 read and 5 paragraphs, the move takes entries 10-14 to 7-11;
  // the ranges overlap, hence memmove. From here on the counts tell what was read, and the sort
  // and the hash depend on that.
  d->data_count = walk.data;
  d->para_count = walk.para;
  // Paragraphs in (segment, offset) order, whatever order the object had.
  std::stable_sort(d->symbols + d->data_count, d->symbols + d->data_count + d->para_count,
                   [](const DebugSymbol &a, const DebugSymbol &c) {
                     uint16_t ao, as, co, cs;
                     memcpy(&ao, a.desc, 2);
                     memcpy(&as, a.desc + 2, 2);
                     memcpy(&co, c.desc, 2);
                     memcpy(&cs, c.desc + 2, 2);
                     // Segment decides first: segment 1 offset 512 comes before segment 2 offset
                     // 16. Equal positions keep their object order because the sort is stable.
                     return as != cs ? as < cs : ao < co;
                   });
  // Each new entry at its chain's head: a chain lists entries in reverse
  // table order.
  const int total = d->data_count + d->para_count;
  // The chains hold pointers into d->symbols, so they are built after the move and the sort.
  // Reordering the table later would leave them pointing at the wrong entries.
  for (int i = 0; i < total; ++i) {
    DebugSymbol *e = &d->symbols[i];
    const int chain = hash_id(e->name, static_cast<int>(strlen(e->name)));
    e->hash_next = d->hash[chain];
    d->hash[chain] = e;
  }
  // Freeing an empty result keeps a rule the dump relies on: a non-null symbols pointer after a
  // load means there is at least one entry.
  if (total == 0) {
    Adbg_free_symbols(d);
    return 0;
  }
  return 1;
}

// Takes the debug header block already in memory and works on Apgm. The old table is freed before
// the counts are tested, so a header without files leaves an empty table.
int AdbgLoadSourceFiles(const unsigned char *header) {
  ProgramRecord *p = Apgm;
  DebugInfo *d = Adbg_info(p);
  if (!d || !header) return 0;
  free_sources(d);
  const long count = load_be16(header + 12);
  const long block = load_be16(header + 16);
  if (count == 0 || block == 0) return 0;
  return Adbg_read_source_files(d, Adbg_file_source(p), block, count);
}

// The source-file table from block on: count names, each a 2-byte length and
// that many bytes with the name's NUL. A length field never crosses a
// block; a name may. 1, 0 when nothing could be read, -1 out of memory.
int Adbg_read_source_files(DebugInfo *d, const DebugSource &src, long block, long count) {
  free_sources(d);
  d->source_files = static_cast<char **>(dbg_alloc(static_cast<uint64_t>(count) * sizeof(char *),
                                                   "Debugger source files"));
  if (!d->source_files) {
    out_of_memory();
    return -1;
  }
  unsigned char b[kBlock];
  long have = src.read(src.context, static_cast<uint32_t>(block), b);
  long pos = 0;
  // Moves to the start of the next block and says whether it holds anything. Numbers above 0xFFFF
  // count as the end of the table.
  auto next_block = [&]() {
    ++block;
    pos = 0;
    have = block <= 0xFFFF ? src.read(src.context, static_cast<uint32_t>(block), b) : -1;
    return have > 0;
  };
  int loaded = 0;
  while (loaded < count && have > 0) {
    // With pos at 255 one byte is left, too few for a length, so the field is taken from the start
    // of the next block.
    if (kBlock - pos < 2 && !next_block()) break;
    if (pos + 2 > have) break;  // the length field lies past the file's bytes
    const long length = load_be16(b + pos);
    pos += 2;
    if (length == 0) break;
    // One byte more than stored, so the name is terminated here even when its own last byte is not
    // zero.
    char *name = static_cast<char *>(dbg_alloc(static_cast<uint64_t>(length) + 1, "Debugger source file"));
    if (!name) {
      free_sources(d);
      out_of_memory();
      return -1;
    }
    long got = 0;
    // A 20-byte name starting at pos 250 is copied as 6 bytes, then 14 from the next block. A
    // short block ends the copy early.
    while (got < length) {
      if (pos >= kBlock && !next_block()) break;
      if (pos >= have) break;
      const long piece = std::min(length - got, have - pos);
      memcpy(name + got, b + pos, static_cast<size_t>(piece));
      got += piece;
      pos += piece;
    }
    // An incomplete name is dropped and the reading stops; the names already stored stay valid.
    if (got < length) {
      dbg_free(name);
      break;
    }
    name[length] = '\0';
    for (char *c = name; *c; ++c)
      if (*c == '\\') *c = '/';
    d->source_files[loaded++] = name;
    d->source_count = loaded;
  }
  return loaded > 0 ? 1 : 0;
}

// Fills options first, so the text can be there even when 0 is returned for want of a debug block
// or source files. Returning 1 depends on the source files having been read, not on the symbols.
int Adbg_load_header(ProgramRecord *p, const DebugSource &src, int load_symbols, char *options, int size) {
  if (!p || p->version < 50) return 0;
  DebugInfo *d = Adbg_info(p);
  if (!d) return 0;
  unsigned char b[kBlock];
  if (src.read(src.context, 1, b) < static_cast<long>(o::kHeaderSize)) return 0;
  long debug_block = 0, count = 0, names = 0, cmd_block = 0;
  if (!AgetDebugHeaderData(p, b, &debug_block, &count, &names, &cmd_block)) return 0;
  if (options && size > 0) {
    options[0] = '\0';
    // The text goes on into the next block only while blocks are full.
    int n = 0;
    // A cmd_block of 0 leaves an empty string. The limit size - 1 keeps the last byte for the NUL.
    for (long blk = cmd_block; blk > 0 && n < size - 1; ++blk) {
      unsigned char t[kBlock];
      const long got = src.read(src.context, static_cast<uint32_t>(blk), t);
      if (got <= 0) break;
      long i = 0;
      while (i < got && t[i] && n < size - 1) options[n++] = static_cast<char>(t[i++]);
      if (i < kBlock) break;
    }
    options[n] = '\0';
  }
  if (debug_block <= 0) return 0;
  if (src.read(src.context, static_cast<uint32_t>(debug_block), b) < 24) return 0;
  d->flags = load_be16(b);
  const long files = load_be16(b + 12);
  const long files_block = load_be16(b + 16);
  if (files == 0 || files_block == 0) return 0;
  if (Adbg_read_source_files(d, src, files_block, files) <= 0) return 0;
  d->line_block = load_be16(b + 14);
  d->line_count = load_be16(b + 18);
  const long listing = load_be16(b + 8);
  d->listing_pos = listing ? p->file_offset + o::block_offset(static_cast<uint32_t>(listing)) : 0;
  d->header_loaded = 1;
  // The zeroes for end and names are placeholders: from version 50 on the debug header supplies
  // both.
  if (load_symbols) (void)Adbg_load_symbols(p, src, debug_block, 0, 0);
  return 1;
}

// Works on the program being loaded, not on Apgm. A negative names size becomes 0, since the
// unsigned cast would turn it into a huge one.
int Aload_dbg(long first, long end, long names) {
  ProgramRecord *p = Aloading_program();
  if (!p) return 0;
  return Adbg_load_symbols(p, Adbg_file_source(p), first, end, static_cast<uint64_t>(names < 0 ? 0 : names));
}

int AdbgLoadHeader(int load_symbols, char *options, int size) {
  ProgramRecord *p = Apgm;
  return p ? Adbg_load_header(p, Adbg_file_source(p), load_symbols, options, size) : 0;
}

// Loads on demand for Apgm, which is why the dump switches Apgm before calling it. Objects before
// version 50 are refused, as they have no debug header to start from.
int Aload_symbol_info(void) {
  ProgramRecord *p = Apgm;
  if (!p || p->version < 50) return 0;
  const DebugSource src = Adbg_file_source(p);
  unsigned char b[kBlock];
  if (src.read(src.context, 1, b) < static_cast<long>(o::kHeaderSize)) return 0;
  long debug_block = 0, count = 0, names = 0;
  if (!AgetDebugHeaderData(p, b, &debug_block, &count, &names, nullptr) || debug_block <= 0) return 0;
  // Trying the block first means an unreadable one returns here, before Adbg_load_symbols has
  // discarded the symbols already held.
  if (src.read(src.context, static_cast<uint32_t>(debug_block), b) <= 0) return 0;
  return Adbg_load_symbols(p, src, debug_block, 0, 0);
}
