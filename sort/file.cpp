// One SORT or MERGE command from its opens to its closes. Keldra files go
// through the library; national line-sequential files are read and written
// here through the buffer pool, with their byte-order marks and newlines.
#include "sort/file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kelmo/array.h"
#include "kelmo/encoding.h"
#include "kelmo/filename.h"
#include "kelmo/icuwrap.h"
#include "kelmo/lstream.h"
#include "kelmo/statusw.h"
#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "sort/buffer.h"
#include "sort/compare.h"
#include "sort/convert.h"
#include "sort/driver.h"
#include "sort/engine.h"
#include "sort/evaluate.h"
#include "sort/merge.h"
#include "sort/messages.h"
#include "sort/offset.h"
#include "sort/trace.h"

namespace zaksort {

namespace {

// Conversion state and scratch areas shared by the import and the export. set_import_alphabet
// fills the alphabet and both encodings; the three areas are allocated as needed and belong to
// this struct until reset_import_export frees them.
struct ImportExport {
  NationalAlphabet alphabet = NATIONAL_ALPHABET_UNDEFINED;
  int file_encoding = -1;
  int internal = -1;
  AUChar *unicode = nullptr;  // "Unicode conversion buffer"
  // Counts AUChar units, not bytes; ensure_unicode keeps it in step with the block.
  int64_t unicode_units = 0;
  uint8_t *buffer = nullptr;  // the record buffer
  uint8_t *out = nullptr;     // national export area
  int64_t out_size = 0;
};
ImportExport g_io;
// The value -1 means that ZAKSORT_MEMORY has not been looked at yet; chunk_megabytes then keeps
// the result here.
int64_t g_megabytes = -1;
char g_temp_name[257] = "";

// A GIVE file that is also a USE file is written under a temporary name in
// its directory and takes its own name only when the command succeeds.
struct Alias {
  // open_name finds the alias by comparing this pointer, so it must be the very object in the
  // command's GIVE list and not a copy.
  FileSpec *file;
  std::string temp;
  int slot;  // the first of three: the file, and an indexed file's index and journal
};
// Filled by prepare_aliases before any open and emptied by finish_aliases after the closes. Its
// size also numbers the slots, so entries must not be removed one at a time in between.
std::vector<Alias> g_aliases;
// Indexed USE files with no record at all: the start found nothing.
std::vector<void *> g_empty_indexed;

const char *plural(uint64_t n) { return n == 1 ? "" : "s"; }

// Besides choosing the reader and writer, this tells what f->handle means: a pool descriptor,
// closed when negative, or else a library pointer, closed when 0.
bool national_ls(const SortCommand *c, const FileSpec *f) {
  return f->org == FILE_ORG_LINE_SEQUENTIAL && c->has_national;
}

// The name to make or open a GIVE file under; messages use f->name, the name the user knows. For
// an alias the pointer leads into g_aliases and is good only until that vector changes.
const char *open_name(const FileSpec *f) {
  for (const Alias &a : g_aliases)
    if (a.file == f) return a.temp.c_str();
  return f->name;
}

// Visits in list order and stops at the first visit that returns false. A visitor that must reach
// each file whatever happens, as in close_list, has to return true and keep its own result.
template <typename Visit>
bool each_file(AList *list, Visit visit) {
  if (!list) return true;
  for (AListNode *n = list->first; n; n = n->next)
    if (!visit(static_cast<FileSpec *>(n->data))) return false;
  return true;
}

int sequential_kind(const FileSpec *f) {
  if (f->org == FILE_ORG_LINE_SEQUENTIAL) return -3;
  return f->rec_spec.format == RECORD_FORMAT_VARIABLE ? -2 : -1;
}

// Minimum first: 10 and 80 give "10,80". The parameters of open_file_indexed have the maximum
// first.
std::string size_text(const FileSpec *f) {
  char t[64];
  std::snprintf(t, sizeof t, "%u,%u", static_cast<unsigned>(f->rec_spec.min), static_cast<unsigned>(f->rec_spec.max));
  return t;
}

void trace_io(const char *format, const char *a, const char *b = nullptr) {
  if (!(trace_level & TRACE_IMPORT_EXPORT)) return;
  trace_time_stamp();
  os_fprintf(output_stream(), format, a, b);
}

// The format must take a %llu and then a %s, which receives the plural ending: "imported 1
// record", "imported 0 records".
void trace_count(const char *format, uint64_t n) {
  if (!(trace_level & TRACE_IMPORT_EXPORT)) return;
  trace_time_stamp();
  os_fprintf(output_stream(), format, static_cast<unsigned long long>(n), plural(n));
}

// GIVE files that name the same file as a USE file get temporary names.
bool prepare_aliases(SortCommand *c) {
  // Files are matched by device and inode, so a USE and a GIVE file named through different paths
  // or links are still found to be the same.
  std::vector<std::pair<dev_t, ino_t>> inputs;
  each_file(c->use_files_list, [&](FileSpec *f) {
    struct stat st;
    if (stat(f->name, &st) == 0) inputs.push_back({st.st_dev, st.st_ino});
    return true;
  });
  return each_file(c->give_files_list, [&](FileSpec *f) {
    struct stat st;
    // A GIVE file that does not exist yet cannot be one of the inputs and is written under its own
    // name.
    if (stat(f->name, &st) != 0) return true;
    if (std::find(inputs.begin(), inputs.end(), std::make_pair(st.st_dev, st.st_ino)) == inputs.end()) return true;
    std::string dir(f->name);
    std::size_t slash = dir.rfind('/');
    // The directory part of the name: "data/x" gives "data", "/x" gives "/", and "x" gives ".".
    // The temporary file thus lies beside the file whose name it will take.
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    char temp[1025];
    if (Atemp_filename(dir.c_str(), "zaksort-", ".tmp", temp, sizeof temp) != 1) {
      print_message(msg::kCreate, {f->name});
      return false;
    }
    // Each alias takes three slots whether or not it is indexed, so the second alias starts at
    // kSlotGiveFirst + 3. The names are registered before the files themselves are made.
    int slot = kSlotGiveFirst + 3 * static_cast<int>(g_aliases.size());
    register_engine_file(slot, temp);
    if (f->org == FILE_ORG_INDEXED) {
      register_engine_file(slot + 1, (std::string(temp) + ".i0").c_str());
      register_engine_file(slot + 2, (std::string(temp) + ".jnl").c_str());
    }
    // The make below creates the file itself.
    unlink(temp);
    g_aliases.push_back({f, temp, slot});
    return true;
  });
}

// The library's own removal comes first; the plain unlink is the fallback for a file the library
// does not remove.
bool remove_made(const FileSpec *f, const char *name) {
  switch (f->org) {
    case FILE_ORG_RELATIVE: return Ar_remove(name) == 1 || unlink(name) == 0;
    case FILE_ORG_INDEXED: return k5_remove(name) == 1 || unlink(name) == 0;
    default: return As_remove(name) == 1 || unlink(name) == 0;
  }
}

// After the closes: the temporary GIVE files take their names, or go.
bool finish_aliases(bool success) {
  // Must run after the GIVE files are closed. A rename that fails removes that temporary file and
  // makes the result false, but the remaining aliases are still handled.
  bool ok = true;
  for (const Alias &a : g_aliases) {
    const char *temp = a.temp.c_str();
    if (success) {
      int r = a.file->org == FILE_ORG_RELATIVE  ? Ar_rename(temp, a.file->name)
              : a.file->org == FILE_ORG_INDEXED ? k5_rename(temp, a.file->name)
                                                : As_rename(temp, a.file->name);
      if (r != 1) {
        print_message(msg::kCreate, {a.file->name});
        remove_made(a.file, temp);
        ok = false;
      }
    } else {
      remove_made(a.file, temp);
    }
    for (int k = 0; k < 3; ++k) register_engine_file(a.slot + k, "");
  }
  g_aliases.clear();
  return ok;
}

// The code of the lowest weight of the file's collating table (0 without one).
uint8_t lowest_code(void *handle) {
  const unsigned char *table = static_cast<K5Handle *>(handle)->collate;
  if (!table) return 0;
  // The comparison is strict, so among codes of equal weight the smallest code wins.
  int best = 0;
  for (int c = 1; c < 256; ++c)
    if (table[c] < table[best]) best = c;
  return static_cast<uint8_t>(best);
}

// Call it once the file is open: for an indexed file the record maximum comes from the handle.
int64_t use_buffer_size(const SortCommand *c, const FileSpec *f) {
  int64_t size = f->rec_spec.max;
  // The library writes up to the file's own maximum, whatever the command says.
  if (f->org == FILE_ORG_INDEXED && f->handle)
    size = std::max<int64_t>(size, static_cast<K5Handle *>(reinterpret_cast<void *>(f->handle))->max_rec);
  // A national file with a maximum of 80 gets 96 bytes. national_read asks for 88 of them at once
  // and refuses to read when the buffer is smaller than that.
  return size + (national_ls(c, f) ? 8 : 0) + 8;
}

// The newline bytes of a national alphabet.
int newline_of(NationalAlphabet a, uint8_t *nl) {
  // The alphabet's value is the index, so both tables must stay in the order of the enumerators 1
  // to 5; other values take row 1. Four bytes are copied whatever the width, so nl must have room
  // for four.
  static const uint8_t kLines[6][4] = {{0}, {0x0A}, {0, 0x0A}, {0x0A, 0}, {0, 0, 0, 0x0A}, {0x0A, 0, 0, 0}};
  static const int kWidths[6] = {1, 1, 2, 2, 4, 4};
  int i = a >= 1 && a <= 5 ? a : 1;
  std::memcpy(nl, kLines[i], 4);
  return kWidths[i];
}

// Records in these alphabets are neither converted on reading nor on writing; only the byte-order
// mark and the newlines are dealt with.
bool is_utf32(NationalAlphabet a) { return a == NATIONAL_ALPHABET_UTF_32BE || a == NATIONAL_ALPHABET_UTF_32LE; }

// The area only grows. When realloc fails the old block stays valid and g_io is left as it was, so
// reset_import_export can still free it.
bool ensure_unicode(int64_t units) {
  if (units <= g_io.unicode_units) return true;
  auto *grown = static_cast<AUChar *>(std::realloc(g_io.unicode, static_cast<size_t>(units) * sizeof(AUChar)));
  if (!grown) return false;
  g_io.unicode = grown;
  g_io.unicode_units = units;
  return true;
}

// One record of a national line-sequential file: 1, or 0 at the end of
// input (the file-error word tells a clean end from a failure).
int national_read(FileSpec *f, uint8_t *buffer, int64_t room, int64_t *length) {
  int fd = static_cast<int>(f->handle);
  if (f->bom_pending) {
    f->bom_pending = 0;
    uint8_t m[4];
    NationalAlphabet found = NATIONAL_ALPHABET_UNDEFINED;
    int skip = 0;
    // A file shorter than four bytes counts as having no mark. Nothing is lost by that, since even
    // the shortest mark with one newline, in UTF-8 or UTF-16, makes four bytes.
    if (pool_read(fd, m, 4, 0) == 4) {
      // The four-byte mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so it has to be tested
      // before it.
      if (m[0] == 0xEF && m[1] == 0xBB && m[2] == 0xBF) found = NATIONAL_ALPHABET_UTF_8, skip = 3;
      else if (m[0] == 0xFF && m[1] == 0xFE && m[2] == 0 && m[3] == 0) found = NATIONAL_ALPHABET_UTF_32LE, skip = 4;
      else if (m[0] == 0xFF && m[1] == 0xFE) found = NATIONAL_ALPHABET_UTF_16LE, skip = 2;
      else if (m[0] == 0 && m[1] == 0 && m[2] == 0xFE && m[3] == 0xFF) found = NATIONAL_ALPHABET_UTF_32BE, skip = 4;
      else if (m[0] == 0xFE && m[1] == 0xFF) found = NATIONAL_ALPHABET_UTF_16BE, skip = 2;
    }
    // Goes to the first byte after the mark, or back to the start when none was found, as the test
    // above has moved through the file.
    if (pool_seek(fd, skip, 0) < 0) found = NATIONAL_ALPHABET_UNDEFINED;
    // A mark that does not match the alphabet is reported with code 8, which import_one takes as
    // the normal end of input: the file then contributes no records and the command goes on.
    if (found != g_io.alphabet) {
      *Astdlib_f_errno() = 8;
      return 0;
    }
  }
  int64_t start = pool_seek(fd, 0, 1);
  // Eight bytes beyond the largest record leave room for its newline, which is at most four bytes
  // wide, so a record of full length is still seen to end.
  int64_t want = f->rec_spec.max + 8;
  if (start < 0 || want > room) return 0;
  int64_t got = pool_read_next(fd, buffer, want);
  if (got < 0) return 0;
  if (got == 0) {
    *Astdlib_f_errno() = 8;
    return 0;
  }
  uint8_t nl[4];
  int width = newline_of(g_io.alphabet, nl);
  int64_t pos = 0, found = -1;
  while (pos + width <= got) {
    if (std::memcmp(buffer + pos, nl, static_cast<size_t>(width)) == 0) {
      found = pos;
      break;
    }
    // Moving by whole characters keeps a newline from being found across two of them. In UTF-16BE
    // the characters 4100 and 0A41 are the bytes 41 00 0A 41, where a search by single bytes would
    // match 00 0A at offset 1.
    pos += ACPByteInc(g_io.file_encoding, buffer + pos);
  }
  int64_t record, next;
  // Three cases. A newline ends the record and is skipped: start 100, newline at 20, one byte
  // wide, gives length 20 and next 121. A short read without one is a last line lacking its
  // newline. A full read without one is an overlong line, cut where the scan stopped; its rest is
  // read as the next record.
  if (found >= 0) {
    record = found;
    next = start + found + width;
  } else if (got < want) {
    record = got;
    next = start + got;
  } else {
    record = std::min(pos, got);
    next = start + record;
  }
  // The read usually took in more than one record, so the position is set back to the start of the
  // next one.
  if (pool_seek(fd, next, 0) < 0) return 0;
  // Converts from the file's encoding to Unicode and from there to the internal one. An empty line
  // skips this, because a result of no units counts as a failure below.
  if (!is_utf32(g_io.alphabet) && record > 0) {
    // One byte of UTF-8 or UTF-16 never gives more than one unit, so as many units as bytes were
    // read are enough.
    if (!ensure_unicode(f->rec_spec.max + 8)) return 0;
    int units = AECtoUChar(g_io.unicode, static_cast<int>(g_io.unicode_units), buffer, static_cast<int>(record),
                           g_io.file_encoding);
    if (units <= 0) return 0;
    // The result is built apart and then copied over the raw bytes. It is limited to room, the
    // size of the caller's buffer, so the copy fits even when the internal form is longer than the
    // file's.
    std::vector<uint8_t> converted(static_cast<size_t>(room));
    int bytes = AUChartoEC(converted.data(), static_cast<int>(room), g_io.unicode, units, g_io.internal);
    if (bytes <= 0) return 0;
    std::memcpy(buffer, converted.data(), static_cast<size_t>(bytes));
    record = bytes;
  }
  *length = record;
  return 1;
}

bool national_write(FileSpec *f, const uint8_t *record, int64_t length) {
  int fd = static_cast<int>(f->handle);
  // The mark is written with the first record and not at the open, so a GIVE file that receives no
  // record stays empty.
  if (f->bom_pending) {
    f->bom_pending = 0;
    unsigned char bom[4];
    int n = Afill_bom(g_io.file_encoding, bom);
    if (n <= 0 || pool_write_next(fd, bom, n) != n) return false;
  }
  const uint8_t *bytes = record;
  int64_t count = length;
  if (!is_utf32(g_io.alphabet) && length > 0) {
    // Allows two units for every four bytes of the internal code, plus two to spare: a record of
    // 80 bytes gives 42.
    int64_t units_needed = length / 4 * 2 + 2;
    if (!ensure_unicode(units_needed)) return false;
    int units = AECtoUChar(g_io.unicode, static_cast<int>(g_io.unicode_units), record, static_cast<int>(length),
                           g_io.internal);
    if (units <= 0) return false;
    int64_t room = length + 8;
    if (room > g_io.out_size) {
      auto *grown = static_cast<uint8_t *>(std::realloc(g_io.out, static_cast<size_t>(room)));
      if (!grown) return false;
      g_io.out = grown;
      g_io.out_size = room;
    }
    int n = AUChartoEC(g_io.out, static_cast<int>(g_io.out_size), g_io.unicode, units, g_io.file_encoding);
    if (n <= 0) return false;
    bytes = g_io.out;
    count = n;
  }
  uint8_t nl[4];
  int width = newline_of(g_io.alphabet, nl);
  // An empty record skips the data write but still gets its newline, and so appears as an empty
  // line.
  return (count == 0 || pool_write_next(fd, bytes, count) == count) && pool_write_next(fd, nl, width) == width;
}

// The next record of a USE file: 1, or 0 at the end of input.
int read_next(const SortCommand *c, FileSpec *f, uint8_t *buffer, int64_t room, int64_t *length) {
  // Brings the different return values together: whatever the organization, the caller gets 1 with
  // a length, or 0, after which the file-error word 8 means the end and anything else a failure.
  void *h = reinterpret_cast<void *>(f->handle);
  int r;
  switch (f->org) {
    case FILE_ORG_SEQUENTIAL:
    case FILE_ORG_LINE_SEQUENTIAL:
      if (national_ls(c, f)) return national_read(f, buffer, room, length);
      // As_read and Ar_next return the length plus one, so that an empty record (1) differs from
      // the end (0); 81 means 80 bytes. k5_next returns the length itself.
      r = As_read(h, reinterpret_cast<char *>(buffer));
      if (r <= 0) return 0;
      *length = r - 1;
      return 1;
    case FILE_ORG_RELATIVE:
      r = Ar_next(h, reinterpret_cast<char *>(buffer));
      if (r <= 0) return 0;
      *length = r - 1;
      return 1;
    case FILE_ORG_INDEXED:
      // The start found no record in this file, so the end is reported here without asking
      // k5_next.
      if (std::find(g_empty_indexed.begin(), g_empty_indexed.end(), h) != g_empty_indexed.end()) {
        *Astdlib_f_errno() = 8;
        return 0;
      }
      r = k5_next(h, reinterpret_cast<char *>(buffer));
      if (r <= 0) return 0;
      *length = r;
      return 1;
    default:
      return 0;
  }
}

// With a minimum of 10 and a maximum of 80, a record of 79 bytes is refused as fixed and accepted
// as variable. Other formats are not checked here.
bool length_fits(const FileSpec *f, int64_t length) {
  switch (f->rec_spec.format) {
    case RECORD_FORMAT_FIXED: return length == f->rec_spec.max;
    case RECORD_FORMAT_VARIABLE: return length >= f->rec_spec.min && length <= f->rec_spec.max;
    default: return true;
  }
}

bool store_sorted(const uint8_t *record, int64_t length, int fd, const char *temp_name) {
  Chunk &chunk = import_chunk();
  bool no_memory = false;
  if (chunk_store(record, length, &no_memory)) return true;
  // A full chunk is written out as a sorted run and the record is tried once more in the emptied
  // chunk. A chunk with fewer than two records is not flushed; the record is then refused with the
  // message about low memory.
  if (!no_memory && chunk.count >= 2) {
    if (!flush_chunk(fd, temp_name)) return false;
    if (chunk_store(record, length, &no_memory)) return true;
  }
  print_message(no_memory ? msg::kNoMemory : msg::kMemoryLow);
  return false;
}

bool import_one(SortCommand *c, FileSpec *f, int fd, const char *temp_name) {
  trace_io("importing records from %s into %s\n", f->name, temp_name);
  int64_t room = use_buffer_size(c, f);
  // An import that failed returned without freeing its buffer, which is why a left-over one is
  // released first.
  std::free(g_io.buffer);
  g_io.buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(room)));  // "temporary record buffer for import_file()"
  if (!g_io.buffer) {
    print_message(msg::kNoMemory);
    return false;
  }
  // The number counts the records read from this file from 1, filtered ones included, so that
  // messages give the place in the input. It starts again with each USE file.
  uint64_t number = 1, imported = 0, filtered = 0;
  for (;;) {
    if (signal_caught) return false;
    int64_t length = 0;
    if (!read_next(c, f, g_io.buffer, room, &length)) {
      if (*Astdlib_f_errno() == 8) break;
      print_message(msg::kReadError, {static_cast<long long>(number), f->name});
      return false;
    }
    // Checked before the filter, so a record of wrong length stops the import even if the filter
    // would have dropped it.
    if (!length_fits(f, length)) {
      print_message(msg::kBadLength, {static_cast<long long>(length), static_cast<long long>(number), f->name});
      return false;
    }
    if (c->filter_spec) {
      bool keep = false;
      if (!filter_record(c->filter_spec, g_io.buffer, length, static_cast<int64_t>(number), &keep)) return false;
      if (!keep) {
        ++filtered;
        ++number;
        continue;
      }
    }
    // SORT collects records in the chunk, which is sorted and flushed when full. MERGE writes each
    // record straight to the temporary file in input order and notes its offset.
    if (c->type == COMMAND_SORT) {
      if (!store_sorted(g_io.buffer, length, fd, temp_name)) return false;
    } else {
      int64_t written = write_record(fd, temp_name, g_io.buffer, length);
      if (written < 0 || !add_record_offset(written)) return false;
    }
    ++imported;
    ++number;
  }
  // Each USE file of a MERGE becomes one region, taken as it was read and without sorting. The
  // region is added even when no record was imported.
  if (c->type == COMMAND_MERGE && !add_merge_region(imported)) return false;
  std::free(g_io.buffer);
  g_io.buffer = nullptr;
  trace_count("imported %llu record%s\n", imported);
  trace_count("filtered out %llu record%s\n", filtered);
  return true;
}

bool write_to_give(SortCommand *c, FileSpec *f, const uint8_t *record, int64_t length) {
  void *h = reinterpret_cast<void *>(f->handle);
  char *r = reinterpret_cast<char *>(const_cast<uint8_t *>(record));
  int n = static_cast<int>(length);
  switch (f->org) {
    case FILE_ORG_SEQUENTIAL:
    case FILE_ORG_LINE_SEQUENTIAL:
      if (national_ls(c, f)) return national_write(f, record, length);
      return As_write(h, r, n, 1) == 1;
    case FILE_ORG_RELATIVE: return Ar_write(h, r, n, -1) == 1;
    case FILE_ORG_INDEXED: return k5_write(h, r, n) == 1;
    default: return false;
  }
}

// Also serves after an open that failed half way: files not opened yet are recognized by their
// handle and skipped. A handle is marked closed only when the close succeeded, and a failure does
// not keep the other files from being closed.
bool close_list(SortCommand *c, AList *list) {
  bool ok = true;
  each_file(list, [&](FileSpec *f) {
    void *h = reinterpret_cast<void *>(f->handle);
    bool closed = true, was_open = true;
    if (national_ls(c, f)) {
      if (f->handle < 0) return true;
      closed = pool_close(static_cast<int>(f->handle));
      if (closed) f->handle = -1;
    } else if (!h) {
      was_open = false;
    } else {
      switch (f->org) {
        case FILE_ORG_SEQUENTIAL:
        case FILE_ORG_LINE_SEQUENTIAL: closed = As_close(h, 0) == 1; break;
        case FILE_ORG_RELATIVE: closed = Ar_close(h) == 1; break;
        case FILE_ORG_INDEXED:
          // Forgotten before the close, since a later open may return the same address and that
          // file would then be read as empty.
          g_empty_indexed.erase(std::remove(g_empty_indexed.begin(), g_empty_indexed.end(), h), g_empty_indexed.end());
          closed = k5_close(h) == 1;
          break;
        default: break;
      }
      if (closed) f->handle = 0;
    }
    if (was_open && !closed) {
      print_message(msg::kClose, {f->name});
      ok = false;
    }
    return true;
  });
  return ok;
}

// Has to run before any open. A handle of 0 means closed for a library file but would be a
// descriptor to close_list, which would then close something that was never opened.
void mark_national_closed(SortCommand *c, AList *list) {
  each_file(list, [&](FileSpec *f) {
    if (national_ls(c, f) && f->handle == 0) f->handle = -1;
    return true;
  });
}

}  // namespace

// Read from the environment once: 2 when unset, and 0 for a negative value or text that does not
// begin with a number. The upper limit lets import_file multiply by 1048576 without overflow.
int64_t chunk_megabytes() {
  if (g_megabytes < 0) {
    const char *text = std::getenv("ZAKSORT_MEMORY");
    g_megabytes = text ? std::strtoll(text, nullptr, 10) : 2;
    if (g_megabytes < 0) g_megabytes = 0;
    // Beyond this the size in bytes would not fit 64 bits; no such block
    // can be had anyway (1929).
    if (g_megabytes > (INT64_MAX >> 20)) g_megabytes = INT64_MAX >> 20;
  }
  return g_megabytes;
}

void forget_chunk_megabytes() { g_megabytes = -1; }

bool open_file_indexed(FileSpec *f, int mode) {
  // Segments are parts of the key before them, so they do not count as keys of their own.
  unsigned keys = 0, count = f->key_spec_array ? Array_count(f->key_spec_array) : 0;
  for (unsigned i = 0; i < count; ++i)
    if (f->key_spec_array[i].type != KEY_TYPE_SEGMENT) ++keys;
  char params[64];
  std::snprintf(params, sizeof params, "%u,%u,%u", static_cast<unsigned>(f->rec_spec.max),
                static_cast<unsigned>(f->rec_spec.min), keys);
  const char *name = open_name(f);
  if (mode == 1) {
    if (keys == 0) {
      print_message(msg::kNoGiveKeys, {f->name});
      return false;
    }
    std::string text;
    // Builds one group per key: number of segments, duplicates flag, then length and offset of
    // each segment. A unique key of 5 bytes at 0 and 3 bytes at 10 gives
    // "02,0,005,0000000000,003,0000000010"; the next key follows after a comma.
    for (unsigned i = 0; i < count;) {
      const KeySpec &k = f->key_spec_array[i];
      unsigned segments = 1;
      while (i + segments < count && f->key_spec_array[i + segments].type == KEY_TYPE_SEGMENT) ++segments;
      char piece[32];
      if (!text.empty()) text += ",";
      bool dups = k.type == KEY_TYPE_PRIMARY_DUPS || k.type == KEY_TYPE_ALTERNATE_DUPS;
      std::snprintf(piece, sizeof piece, "%02u,%01u", segments % 100, dups ? 1u : 0u);
      text += piece;
      for (unsigned s = 0; s < segments; ++s) {
        const KeySpec &seg = f->key_spec_array[i + s];
        std::snprintf(piece, sizeof piece, ",%03u,%010u", static_cast<unsigned>(seg.length % 1000),
                      static_cast<unsigned>(seg.offset));
        text += piece;
      }
      i += segments;
    }
    if (k5_make(name, "created by ZakSort", "0,0,0,0,0", params, text.c_str(), nullptr) != 1) {
      print_message(msg::kCreate, {f->name});
      return false;
    }
    void *h = k5_open(name, 1537, params);
    if (!h) {
      print_message(msg::kOpen, {f->name});
      k5_remove(name);
      return false;
    }
    f->handle = reinterpret_cast<intptr_t>(h);
    return true;
  }
  void *h = k5_open(name, 0, params);
  if (!h) {
    print_message(msg::kOpen, {f->name});
    return false;
  }
  // The area passed to k5_start must hold a whole record, whichever of the command's and the
  // file's own limits is larger. The 1 keeps the size from being zero.
  int64_t size = std::max<int64_t>({f->rec_spec.min, f->rec_spec.max, static_cast<K5Handle *>(h)->max_rec, 1});
  auto *area = static_cast<char *>(std::malloc(static_cast<size_t>(size)));  // "temporary record area for open_file_indexed()"
  if (!area) {
    print_message(msg::kNoMemory);
    k5_close(h);
    f->handle = 0;
    return false;
  }
  // The lowest key of all: every byte the code that weighs least, so that a
  // collating table cannot put records before the start.
  std::memset(area, lowest_code(h), static_cast<size_t>(size));
  bool started = k5_start(h, area, 0, 0, 1) == 1;
  // Code 8 here only means that there is nothing to read. The file stays open and is noted for
  // read_next, and the open counts as a success.
  if (!started && *Astdlib_f_errno() == 8) {
    g_empty_indexed.push_back(h);
  } else if (!started) {
    print_message(msg::kStart, {f->name});
    std::free(area);
    k5_close(h);
    f->handle = 0;
    return false;
  }
  std::free(area);
  f->handle = reinterpret_cast<intptr_t>(h);
  return true;
}

bool open_use_files(SortCommand *c) {
  // Stops at the first file that fails and leaves the earlier ones open; run_command then closes
  // them.
  return each_file(c->use_files_list, [&](FileSpec *f) {
    void *h = nullptr;
    switch (f->org) {
      case FILE_ORG_SEQUENTIAL:
      case FILE_ORG_LINE_SEQUENTIAL:
        if (national_ls(c, f)) {
          int fd = pool_open(f->name, 0);
          if (fd < 0) {
            print_message(msg::kOpen, {f->name});
            return false;
          }
          f->handle = fd;
          f->bom_pending = 1;
          return true;
        }
        h = As_open(f->name, 0, static_cast<int>(f->rec_spec.max), sequential_kind(f), 4096, -1, 0, 0);
        break;
      case FILE_ORG_RELATIVE:
        h = Ar_open(f->name, 0, static_cast<int>(f->rec_spec.max), static_cast<int>(f->rec_spec.min), nullptr);
        break;
      case FILE_ORG_INDEXED: return open_file_indexed(f, 0);
      default: return false;
    }
    if (!h) {
      print_message(msg::kOpen, {f->name});
      return false;
    }
    f->handle = reinterpret_cast<intptr_t>(h);
    return true;
  });
}

bool open_give_files(SortCommand *c) {
  // A library file is first made, then opened, both under the temporary name when there is one. A
  // national file has no separate make.
  return each_file(c->give_files_list, [&](FileSpec *f) {
    const char *name = open_name(f);
    std::string sizes = size_text(f);
    void *h = nullptr;
    switch (f->org) {
      case FILE_ORG_SEQUENTIAL:
      case FILE_ORG_LINE_SEQUENTIAL:
        if (national_ls(c, f)) {
          int fd = pool_open(name, 1);
          if (fd < 0) {
            print_message(msg::kOpen, {f->name});
            return false;
          }
          f->handle = fd;
          f->bom_pending = 1;
          return true;
        }
        if (As_make(name, sizes.c_str()) != 1) {
          print_message(msg::kCreate, {f->name});
          return false;
        }
        h = As_open(name, 1, static_cast<int>(f->rec_spec.max), sequential_kind(f), 4096, -1, 0, 0);
        break;
      case FILE_ORG_RELATIVE:
        if (Ar_make(name, sizes.c_str(), nullptr) != 1) {
          print_message(msg::kCreate, {f->name});
          return false;
        }
        h = Ar_open(name, 1, static_cast<int>(f->rec_spec.max), static_cast<int>(f->rec_spec.min), nullptr);
        break;
      case FILE_ORG_INDEXED: return open_file_indexed(f, 1);
      default: return false;
    }
    if (!h) {
      print_message(msg::kOpen, {f->name});
      return false;
    }
    f->handle = reinterpret_cast<intptr_t>(h);
    return true;
  });
}

bool close_use_files(SortCommand *c) { return close_list(c, c->use_files_list); }
bool close_give_files(SortCommand *c) { return close_list(c, c->give_files_list); }

bool import_file(SortCommand *c, const char *temp_name) {
  int fd = pool_open(temp_name, 1);
  if (fd < 0) {
    print_message(msg::kOpenWrite, {temp_name});
    return false;
  }
  set_compare_file(fd);
  bool ok = true, sorting = c->type == COMMAND_SORT;
  if (sorting) {
    int64_t mb = chunk_megabytes();
    if (trace_level & TRACE_GENERAL) {
      trace_time_stamp();
      os_fprintf(output_stream(), "allocating %lluMB sort buffer\n", static_cast<unsigned long long>(mb));
    }
    if (!chunk_allocate(mb * 1048576)) {
      print_message(msg::kNoMemory);
      ok = false;
      // Without a chunk there is nothing to keep, flush or free, so the closing part below is
      // skipped.
      sorting = false;
    }
  }
  if (ok)
    ok = each_file(c->use_files_list, [&](FileSpec *f) { return import_one(c, f, fd, temp_name); });
  if (sorting) {
    Chunk &chunk = import_chunk();
    bool flushed = false;
    if (ok && chunk.chunks == 0) {
      // Every record fit one chunk: it stays in memory as the only run.
      keep_chunk();
      flushed = true;
    } else if (!signal_caught) {
      // Earlier chunks are already in the temporary file, so what remains in memory is written as
      // the last run.
      flushed = flush_chunk(fd, temp_name);
      if (!flushed) ok = false;
    }
    if (flushed && ok && (trace_level & TRACE_IMPORT_EXPORT)) {
      trace_time_stamp();
      os_fprintf(output_stream(), "%llu sorted record chunk%s written\n", static_cast<unsigned long long>(chunk.chunks),
                 plural(chunk.chunks));
      trace_time_stamp();
      os_fprintf(output_stream(), "%llu total record%s imported\n", static_cast<unsigned long long>(chunk.records),
                 plural(chunk.records));
      if (chunk.chunks > 0) {
        char average[64];
        std::snprintf(average, sizeof average, "%.2f",
                      static_cast<double>(static_cast<float>(chunk.records) / static_cast<float>(chunk.chunks)));
        trace_time_stamp();
        os_fprintf(output_stream(), "%s records/chunk average\n", average);
      }
    }
    // Only a successful import that fit in memory leaves its chunk allocated; export_records reads
    // it and then frees it.
    if (!chunk.in_memory || !ok) chunk_free();
  }
  if (!pool_close(fd)) {
    print_message(msg::kClose, {temp_name});
    ok = false;
  }
  return ok;
}

bool export_records(SortCommand *c, const char *temp_name) {
  int fd = pool_open(temp_name, 0);
  if (fd < 0) {
    print_message(msg::kOpenRead, {temp_name});
    chunk_free();
    return false;
  }
  set_compare_file(fd);
  set_file_regions(fd, merge_region_count());
  report_read_ahead();
  trace_io("exporting records from %s\n", temp_name);
  bool ok = merge_start(fd);
  uint64_t exported = 0;
  while (ok) {
    if (signal_caught) {
      ok = false;
      break;
    }
    const uint8_t *record = nullptr;
    int64_t length = 0;
    int r = merge_next(&record, &length);
    if (r < 0) ok = false;
    if (r <= 0) break;
    // Each record goes to all GIVE files in list order before the next one is fetched. The count
    // rises only when every file took it.
    ok = each_file(c->give_files_list, [&](FileSpec *f) {
      if (write_to_give(c, f, record, length)) return true;
      print_message(msg::kWriteError, {f->name});
      return false;
    });
    if (ok) ++exported;
  }
  if (ok) trace_count("exported %llu record%s\n", exported);
  merge_end();
  chunk_free();
  if (!pool_close(fd)) {
    print_message(msg::kClose, {temp_name});
    ok = false;
  }
  // Comparisons may have to read records back from the temporary file, and a failure there is
  // asked for once at the end, so a loop that ran through does not yet mean success.
  return ok && !compare_read_failed();
}

// The order matters: handles are marked and aliases chosen before any open, so that making a GIVE
// file cannot destroy an input of the same name. Each early return undoes what was done up to that
// point.
bool run_command(SortCommand *c) {
  if (!set_compare_fields(c->field_spec_array)) {
    if (!parse_state.memory_failure_reported) report_memory_failure();
    return false;
  }
  set_compare_alphabet(national_alphabet, c->national_line_sequential);
  set_import_alphabet(national_alphabet);
  mark_national_closed(c, c->use_files_list);
  mark_national_closed(c, c->give_files_list);
  if (!prepare_aliases(c)) {
    finish_aliases(false);
    reset_compare();
    return false;
  }
  if (!open_use_files(c)) {
    close_use_files(c);
    finish_aliases(false);
    reset_compare();
    return false;
  }
  if (!open_give_files(c)) {
    close_give_files(c);
    close_use_files(c);
    finish_aliases(false);
    reset_compare();
    return false;
  }
  summarize_record_format(c);
  char temp[257];
  bool ok = Atemp_filename(nullptr, "zaksort-", ".tmp", temp, sizeof temp) == 1;
  if (ok) set_temp_file(temp);
  else print_message(msg::kOpenWrite, {"zaksort-*.tmp"});
  set_code_modes(char_mode, sign_mode);
  set_convert_alphabet(national_alphabet, c->national_line_sequential);
  // A failed import skips the export, but all the steps below still run.
  if (ok) ok = import_file(c, temp) && export_records(c, temp);
  close_offsets();
  if (c->filter_spec) report_conversion_statistics();
  reset_conversion();
  reset_code_modes();
  remove_temp_file();
  // Both closes are called before their results are combined; joined in one condition, a failure
  // of the first would skip the second.
  bool gives = close_give_files(c);
  bool uses = close_use_files(c);
  ok = ok && gives && uses;
  // Comes after the closes because their result decides too: only when everything succeeded do the
  // temporary files replace the originals.
  if (!finish_aliases(ok)) ok = false;
  reset_record_format();
  report_compare_statistics();
  reset_compare();
  return ok;
}

void set_temp_file(const char *name) {
  std::snprintf(g_temp_name, sizeof g_temp_name, "%s", name);
  register_engine_file(kSlotRecordFile, g_temp_name);
}

void remove_temp_file() {
  // With no name set there is nothing to unlink, so this may be called when no temporary file was
  // made, or twice.
  if (g_temp_name[0]) unlink(g_temp_name);
  g_temp_name[0] = '\0';
  register_engine_file(kSlotRecordFile, "");
}

void set_import_alphabet(NationalAlphabet alphabet) {
  g_io.alphabet = alphabet;
  g_io.file_encoding = alphabet_encoding(alphabet);
  g_io.internal = internal_encoding(alphabet);
}

void reset_import_export() {
  std::free(g_io.unicode);
  std::free(g_io.buffer);
  std::free(g_io.out);
  // Puts all pointers back to null and the sizes to 0, so that the next command allocates anew
  // instead of using freed areas.
  g_io = ImportExport();
  chunk_free();
}

}  // namespace zaksort
