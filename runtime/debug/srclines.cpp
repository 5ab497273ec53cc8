// The statement line table and the listing index, read on demand through a
// buffered reader of the object's blocks, and the translations between code
// addresses and source lines.
#include <ctype.h>
#include <string.h>

#include <algorithm>

#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/program.h"
#include "support/library/internal/objfile.h"
#include "support/stdlib/internal/endian.h"

namespace o = kelmo::obj;

namespace {

constexpr long kBlock = 256;

// Reads a byte stream that starts at a block and runs on through the
// following ones, one block in memory at a time; a read that would go past
// the bytes the object has fails.
class StreamReader {
 public:
  StreamReader(const DebugSource &src, uint32_t block) : src_(src), block_(block) { fill(); }
  bool read(unsigned char *out, size_t n) {
    while (n) {
      if (pos_ >= have_) {
        if (have_ < kBlock || block_ >= 0xFFFFFFFEu) return false;
        ++block_;
        fill();
        if (have_ <= 0) return false;
      }
      const size_t piece = std::min<size_t>(n, static_cast<size_t>(have_ - pos_));
      memcpy(out, buf_ + pos_, piece);
      out += piece;
      pos_ += static_cast<long>(piece);
      n -= piece;
    }
    return true;
  }
  // Bytes consumed since the start block's first byte.
  uint64_t consumed(uint32_t start) const { return uint64_t{block_ - start} * kBlock + static_cast<uint64_t>(pos_); }

 private:
  void fill() {
    pos_ = 0;
    have_ = block_ >= 1 ? src_.read(src_.context, block_, buf_) : -1;
    if (have_ < 0) have_ = 0;
  }
  const DebugSource &src_;
  uint32_t block_;
  long have_ = 0;
  long pos_ = 0;
  unsigned char buf_[kBlock];
};

void *table_alloc(uint64_t size, const char *what) {
  void *p = Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, what, nullptr);
  if (!p) Amem_failure();
  return p;
}

uint64_t be(const unsigned char *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The tail score of given against a table name, or -1 when the table name
// is no candidate: the names compared from their ends, the table name a
// candidate when the character after the place where comparing stopped is
// a "/".
long tail_score(const char *given, const char *table) {
  const long gl = static_cast<long>(strlen(given)), tl = static_cast<long>(strlen(table));
  if (gl == 0 || tl == 0) return -1;
  long i = gl - 1, j = tl - 1, score = 0;
  for (;;) {
    const unsigned char a = static_cast<unsigned char>(given[i]), b = static_cast<unsigned char>(table[j]);
    if (a != b && tolower(a) != tolower(b)) break;
    ++score;
    if (j == 0 || i == 0) break;
    --i;
    --j;
  }
  return j + 1 < tl && table[j + 1] == '/' ? score : -1;
}

// The index of the source file that name means, or -1.
int match_file(const DebugInfo *d, const char *name) {
  for (int i = 0; i < d->source_count; ++i)
    if (strcmp(d->source_files[i], name) == 0 || strcasecmp(d->source_files[i], name) == 0) return i;
  int best = -1;
  long best_score = -1;
  for (int i = 0; i < d->source_count; ++i) {
    const long s = tail_score(name, d->source_files[i]);
    if (s > best_score) best = i, best_score = s;
  }
  if (best >= 0) return best;
  const char *file = base_name(name);
  for (int i = 0; i < d->source_count; ++i)
    if (strcmp(base_name(d->source_files[i]), file) == 0) return i;
  for (int i = 0; i < d->source_count; ++i)
    if (strcasecmp(base_name(d->source_files[i]), file) == 0) return i;
  return -1;
}

}  // namespace

int Adbg_load_lines(ProgramRecord *p, const DebugSource &src, int load_header) {
  DebugInfo *d = Adbg_info(p);
  if (!d) return 0;
  if (d->lines) return 1;
  if (d->line_count == 0 && load_header && !d->header_loaded) (void)Adbg_load_header(p, src, 0, nullptr, 0);
  if (d->line_count <= 0 || d->line_block == 0) return 0;
  DebugLine *lines = static_cast<DebugLine *>(table_alloc(static_cast<uint64_t>(d->line_count) * sizeof(DebugLine),
                                                          "debugger line table"));
  StreamReader in(src, d->line_block);
  long n = 0;
  unsigned char e[8];
  while (n < d->line_count && in.read(e, sizeof e)) {
    lines[n].line = be(e, 3);
    lines[n].file = static_cast<uint32_t>(be(e + 3, 2));
    lines[n].address = static_cast<uint32_t>(e[5]) << 16 | static_cast<uint32_t>(be(e + 6, 2));
    ++n;
  }
  if (n == 0) {
    Afree(lines, __FILE__, __LINE__, nullptr);
    d->line_count = 0;
    return 0;
  }
  d->lines = lines;
  d->lines_loaded = n;
  return 1;
}

int Adbg_load_listing_index(ProgramRecord *p, const DebugSource &src) {
  DebugInfo *d = Adbg_info(p);
  if (!d || d->listing_pos < p->file_offset) return 0;
  if (d->marks) return 1;
  const uint64_t rel = d->listing_pos - p->file_offset;
  if (rel % kBlock) return 0;
  const uint32_t start = static_cast<uint32_t>(rel / kBlock + 1);
  StreamReader in(src, start);
  unsigned char c[2];
  if (!in.read(c, 2)) return 0;
  const long count = static_cast<long>(be(c, 2));
  if (count == 0) return 0;
  const int line_bytes = p->version >= 23 ? 3 : 2;
  ListingMark *marks =
      static_cast<ListingMark *>(table_alloc(static_cast<uint64_t>(count) * sizeof(ListingMark), "debugger listing index"));
  long n = 0;
  unsigned char e[10];
  const size_t size = static_cast<size_t>(line_bytes) + 7;
  while (n < count && in.read(e, size)) {
    marks[n].line = be(e, line_bytes);
    marks[n].segment = e[line_bytes];
    marks[n].offset = static_cast<uint16_t>(be(e + line_bytes + 1, 2));
    marks[n].record = be(e + line_bytes + 3, 4);
    ++n;
  }
  if (n < count) {
    // An index cut short is no index.
    Afree(marks, __FILE__, __LINE__, nullptr);
    return 0;
  }
  d->marks = marks;
  d->mark_count = n;
  // Record offsets count from the byte after the index.
  d->listing_pos += in.consumed(start);
  return 1;
}

int Adbg_translate_address(ProgramRecord *p, const DebugSource &src, unsigned long address, const char **file,
                           int *line, int load_header) {
  if (file) *file = nullptr;
  if (line) *line = 0;
  if (!p || !Adbg_load_lines(p, src, load_header)) return -1;
  const DebugInfo *d = static_cast<const DebugInfo *>(p->debug_syms);
  const DebugLine *begin = d->lines, *end = d->lines + d->lines_loaded;
  // The entry with the address or the last one below it.
  const DebugLine *after = std::upper_bound(begin, end, address,
                                            [](unsigned long a, const DebugLine &e) { return a < e.address; });
  if (after == begin) return 0;
  const DebugLine &e = after[-1];
  if (line) *line = static_cast<int>(e.line);
  if (e.file >= static_cast<uint32_t>(d->source_count)) return 0;
  if (file) *file = d->source_files[e.file];
  return 1;
}

int Adbg_translate_line(ProgramRecord *p, const DebugSource &src, unsigned long *address, char *file, long line) {
  if (!p || !file) return -3;
  if (!Adbg_load_lines(p, src, 1)) return -2;
  for (char *c = file; *c; ++c)
    if (*c == '\\') *c = '/';
  const DebugInfo *d = static_cast<const DebugInfo *>(p->debug_syms);
  const int f = match_file(d, file);
  if (f < 0) return -3;
  for (long i = 0; i < d->lines_loaded; ++i) {
    const DebugLine &e = d->lines[i];
    if (e.file != static_cast<uint32_t>(f) || e.line < static_cast<uint64_t>(line)) continue;
    if (e.line > static_cast<uint64_t>(line) && i == 0) return -4;
    if (address) *address = e.address;
    return 1;
  }
  return -4;
}

int Aload_line_info(int load_header) {
  ProgramRecord *p = Apgm;
  return p ? Adbg_load_lines(p, Adbg_file_source(p), load_header) : 0;
}

int Atranslate_address(unsigned long address, const char **file, int *line, int load_header) {
  ProgramRecord *p = Apgm;
  if (!p) {
    if (file) *file = nullptr;
    if (line) *line = 0;
    return -1;
  }
  return Adbg_translate_address(p, Adbg_file_source(p), address, file, line, load_header);
}

int Atranslate_line(unsigned long *address, char *file, long line) {
  ProgramRecord *p = Apgm;
  return p ? Adbg_translate_line(p, Adbg_file_source(p), address, file, line) : -2;
}

int Aload_src_table(void) {
  ProgramRecord *p = Apgm;
  return p ? Adbg_load_listing_index(p, Adbg_file_source(p)) : 0;
}

int Atranslate_program_address(ProgramRecord *p, unsigned long address, const char **file, int *line) {
  if (!p) return -1;
  return Adbg_translate_address(p, Adbg_file_source(p), address, file, line, 1);
}

int Adbg_read_listing_record(ProgramRecord *p, const DebugSource &src, uint64_t offset, ListingLine *out) {
  const DebugInfo *d = p ? static_cast<const DebugInfo *>(p->debug_syms) : nullptr;
  if (!d || !d->marks || !out || d->listing_pos < p->file_offset) return 0;
  const uint64_t at = d->listing_pos - p->file_offset + offset;
  StreamReader in(src, static_cast<uint32_t>(at / kBlock + 1));
  // Skip to the record inside its block.
  unsigned char skip[kBlock];
  if (at % kBlock && !in.read(skip, at % kBlock)) return 0;
  unsigned char n = 0;
  if (!in.read(&n, 1) || n == 0) return 0;  // 0 ends the listing
  const int line_bytes = p->version >= 23 ? 3 : 2;
  // A record shorter than its fixed part, or one running past the object,
  // ends the listing there.
  if (n < line_bytes + 5) return 0;
  unsigned char r[256];
  if (!in.read(r, n)) return 0;
  if (r[n - 1] != n) return 0;
  out->line = be(r, line_bytes);
  out->segment = r[line_bytes];
  out->offset = static_cast<uint16_t>(be(r + line_bytes + 1, 2));
  out->spaces = r[line_bytes + 3];
  const int text = n - line_bytes - 5;
  memcpy(out->text, r + line_bytes + 4, static_cast<size_t>(text));
  out->text[text] = '\0';
  out->next = offset + 1 + n;
  return 1;
}
