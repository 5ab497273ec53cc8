// I$IO, S$IO and R$IO: indexed, sequential and relative files opened by name
// and driven by routine call through the file layer's generic entry points,
// each open file kept behind a handle of the routine's own class.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "cobexec/fsi.h"
#include "kelmo/handle.h"
#include "kelmo/statusw.h"
#include "keldra/txn.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/lib/directio.h"
#include "runtime/lib/routines.h"
#include "zakterm/scrinit.h"
#include "zakterm/standin.h"

namespace {

// The object behind an I$IO handle. indexed_open fills the sizes and the key count once, from the
// file's own information text, and the size and key checks of lib_i_io use them later without
// asking the file system again.
struct IndexedFile {
  void *file;
  int32_t max_size;
  int32_t min_size;
  // Key numbers run from 0 to keys - 1: with 2 keys, key 1 is accepted and key 2 is refused.
  int16_t keys;
};
// S$IO and R$IO share this layout but declare separate handle types, so a handle of one does not
// pass as a handle of the other. No sizes are kept here, so record sizes go to the file layer as
// the program gave them.
struct PlainFile {
  void *file;
};

// The handle types of the three routines, 0 while undeclared. The first open declares a type,
// handle_param refuses handles while it is 0, and close_i_io_files sets it back to 0.
int g_indexed_type = 0;
int g_sequential_type = 0;
int g_relative_type = 0;

// Runs when the handle is freed or its type is undeclared, so closing the file and giving up the
// handle are one step. An open that failed frees its handle with file still null, and then there
// is nothing to close.
void release_indexed(AHandle h) {
  auto *f = static_cast<IndexedFile *>(H_get(h, g_indexed_type));
  if (f && f->file) i_close(f->file);
}
void release_sequential(AHandle h) {
  auto *f = static_cast<PlainFile *>(H_get(h, g_sequential_type));
  if (f && f->file) FSI_s_close(f->file, 0);
}
void release_relative(AHandle h) {
  auto *f = static_cast<PlainFile *>(H_get(h, g_relative_type));
  if (f && f->file) FSI_r_close(f->file);
}

// Registers the handle type on first use and returns the stored one afterwards. The opens take 0
// as failure; *type then stays 0, so the next open tries again.
int declare(int *type, unsigned size, AHandleReleaseFunc release) {
  if (!*type) {
    const AHandleType t = {size, {0, 0}, 0, nullptr, release};
    *type = H_declare(&t);
  }
  return *type;
}

// What every call does first: the screen is brought up to date and, with a
// console, the host's pending messages are handled.
void prologue() {
  w_flush(0);
  if (!Ano_console) {
    while (w_check_message(1) > 0) {
    }
  }
}

void set_rc(long value) { *Astdlib_return_code() = value; }

// A signed 16-bit value in machine order from the argument's first two
// bytes; a shorter argument is refused rather than read past.
int16_t short_param(const char *name, ArgumentDescriptor *a) {
  if (!a->a_address || a->a_size < 2) Abad_param(name);
  int16_t v;
  // Copied rather than read through a cast pointer, because a program's item may start at an
  // address not aligned for int16_t.
  memcpy(&v, a->a_address, sizeof v);
  return v;
}

int int_param(const char *name, ArgumentDescriptor *a) {
  return static_cast<int>(Ac_int_param(name, a));
}

// The record's address: the item itself, or the pointer a pointer item
// (external type 14) holds.
char *record_param(const char *name, ArgumentDescriptor *a) {
  if (!a->a_address) Abad_param(name);
  if (a->a_type == NativeUnsigned) {
    void *p = nullptr;
    // A longer item is accepted and its first sizeof p bytes are taken. A pointer item that holds
    // null is refused like a missing argument, so callers get an address that is not null.
    if (a->a_size < static_cast<int64_t>(sizeof p)) Abad_param(name);
    memcpy(&p, a->a_address, sizeof p);
    if (!p) Abad_param(name);
    return static_cast<char *>(p);
  }
  return reinterpret_cast<char *>(a->a_address);
}

// The name is built in a local buffer and returned as a string, so a caller's path.c_str() stays
// valid as long as it keeps the result.
std::string file_name(const char *name, ArgumentDescriptor *a) {
  char buffer[1025];
  c_filename_param(name, a, buffer, sizeof buffer);
  return buffer;
}

// Turns a handle argument into its object. An undeclared type, a number of 0 or less, and a number
// for which H_get finds no object of this type are all refused. Abad_param ends the run, so a
// caller that gets control back holds a usable pointer.
template <typename T>
T *handle_param(const char *name, ArgumentDescriptor *a, int type) {
  if (!type) Abad_param(name);
  const long h = Ac_int_param(name, a);
  if (h <= 0) Abad_param(name);
  T *object = static_cast<T *>(H_get(static_cast<AHandle>(h), type));
  if (!object) Abad_param(name);
  return object;
}

// Reads the handle number a second time, for freeing. The empty name is enough because
// handle_param has already accepted the same argument.
AHandle handle_of(ArgumentDescriptor *a) { return static_cast<AHandle>(Ac_int_param("", a)); }

void free_handle(AHandle h) { H_FREE(h, __FILE__, __LINE__, nullptr); }

// The address of an optional argument, null when the call passed too few.
void *address_or_null(int argc, ArgumentDescriptor *args, int index) {
  return argc > index ? static_cast<void *>(args[index].a_address) : nullptr;
}

// Moves text into the program's item, cut to the item (the move pads).
void move_text(ArgumentDescriptor *a, const char *text, size_t limit) {
  std::string s(text, strnlen(text, limit));
  Aset_string(a, s.c_str());
}

unsigned at_most(unsigned v, unsigned limit) { return v > limit ? limit : v; }

// The file system's text of selector -2 or a key text, and the room it has.
constexpr int kInfoArea = 4096;

}  // namespace

// The key groups of an information text rewritten into the fixed widths of
// the short (6 segments in the head, 63 bytes) or long (16, 164 bytes) form.
// The output is built within out_size - 1 bytes and stops at its end; every
// segment is converted, those past the end simply do not fit.
void directio_key_text(const char *in, bool long_form, char *out, size_t out_size) {
  // Without room even for the NUL, out is left untouched.
  if (out_size == 0) return;
  std::string result;
  const size_t limit = out_size - 1;
  const size_t n = strlen(in);
  size_t pos = 0;
  // Takes the next len characters and moves pos by the full len even when fewer are left, so pos
  // can pass n and the loops must compare the two. Past the end it yields an empty string, and the
  // sscanf that follows leaves its zeros in place.
  auto piece = [&](size_t len) {
    std::string p = pos < n ? std::string(in + pos, std::min(len, n - pos)) : std::string();
    pos += len;
    return p;
  };
  // One pass per key group: a head of 4 characters such as "02,1", then segments of 15 such as
  // ",010,0000000004"; a comma behind them starts another group. In the short form
  // "02,1,010,0000000004,004,0000040000" becomes "2,1,010,00004,004,32767".
  for (;;) {
    unsigned segments = 0, duplicates = 0;
    const std::string head = piece(4);
    sscanf(head.c_str(), "%u,%u", &segments, &duplicates);
    char text[64];
    // The printed count is limited to 16 or 6, but the loop below goes by the count that was read,
    // so pos keeps in step with the input.
    if (long_form)
      snprintf(text, sizeof text, "%02u,%01u", at_most(segments, 16), duplicates);
    else
      snprintf(text, sizeof text, "%01u,%01u", at_most(segments, 6), duplicates);
    result += text;
    for (unsigned i = 0; i < segments && pos < n; ++i) {
      unsigned size = 0, offset = 0;
      const std::string seg = piece(15);
      sscanf(seg.c_str(), ",%u,%u", &size, &offset);
      snprintf(text, sizeof text, ",%03u,%05u", size, at_most(offset, 32767));
      result += text;
      // The last piece may run over the limit; the copy at the end cuts it.
      if (result.size() >= limit) break;
    }
    if (result.size() >= limit || pos >= n || in[pos] != ',') break;
    result += ',';
    ++pos;
  }
  const size_t len = std::min(result.size(), limit);
  memcpy(out, result.data(), len);
  out[len] = '\0';
}

namespace {

// Operation 4: what the file system reports, reformatted to the receiver's
// size; the file system writes only into our own work area.
int indexed_info(IndexedFile *f, int selector, ArgumentDescriptor *receiver) {
  static char work[kInfoArea];
  // Cleared for each call because the area is static: if the file system writes nothing, the
  // numeric forms come out as zeros and not as the figures of an earlier call.
  memset(work, 0, sizeof work);
  const int r = i_info(f->file, selector, work);
  work[sizeof work - 1] = '\0';
  const int64_t size = receiver->a_size;
  char text[256];
  // A receiver of up to 25 bytes gets the narrow form: "0000040000,0000000050,002" becomes
  // "32767,00050,002". A longer one falls through to the last branch and gets the text as
  // reported.
  if (selector == -1 && size <= 25) {
    unsigned mx = 0, mn = 0, keys = 0;
    if (sscanf(work, "%u,%u,%u", &mx, &mn, &keys) != 3) mx = mn = keys = 0;
    snprintf(text, sizeof text, "%05u,%05u,%03u", at_most(mx, 32767), at_most(mn, 32767), keys);
    move_text(receiver, text, 16);
  } else if (selector == -2 && size <= 24) {
    unsigned v[5] = {0, 0, 0, 0, 0};
    // Fewer than five numbers discard the whole text, so a half-read set is not shown.
    if (sscanf(work, "%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
      v[0] = v[1] = v[2] = v[3] = v[4] = 0;
    snprintf(text, sizeof text, "%02u,%05u,%02u,%03u,%1u", v[0], at_most(v[1], 65535),
             at_most(v[2], 99), v[3], v[4]);
    move_text(receiver, text, 18);
  } else if (selector >= 0 && size <= 243) {
    // The short form takes 63 characters and the long one 164, each with a NUL, hence 64 and 165.
    // A receiver of 100 bytes gets the short form padded; one over 243 bytes gets the unconverted
    // text.
    const bool long_form = size >= 164;
    char converted[165];
    directio_key_text(work, long_form, converted, long_form ? 165 : 64);
    move_text(receiver, converted, sizeof converted);
  } else {
    move_text(receiver, work, sizeof work);
  }
  return r;
}

// Operation 1. The handle is built before the file is opened, so an open file has an owner from
// the start. Any failure after that frees the handle, which also closes the file if it was opened.
// The result is the handle number, or 0.
int indexed_open(const char *name, int argc, ArgumentDescriptor *args) {
  if (argc < 4) Abad_param(name);
  const std::string path = file_name(name, &args[1]);
  const int16_t mode = short_param(name, &args[2]);
  char parameters[49];
  Ac_str_param(name, &args[3], parameters, sizeof parameters);
  if (!declare(&g_indexed_type, sizeof(IndexedFile), release_indexed)) return 0;
  const AHandle h = HBUILDV(g_indexed_type, sizeof(IndexedFile), nullptr, __FILE__, __LINE__,
                            "I$IO file handle", nullptr);
  if (!h) return 0;
  auto *f = static_cast<IndexedFile *>(H_get(h, g_indexed_type));
  f->file = i_open(path.c_str(), mode, parameters);
  if (f->file) {
    char text[kInfoArea] = {};
    unsigned mx = 0, mn = 0;
    int keys = 0;
    // The later size and key checks rest on these three numbers, so a file whose text does not
    // yield them all is closed again and the open fails.
    if (i_info(f->file, -1, text) && sscanf(text, "%u,%u,%d", &mx, &mn, &keys) == 3) {
      f->max_size = static_cast<int32_t>(mx);
      f->min_size = static_cast<int32_t>(mn);
      f->keys = static_cast<int16_t>(keys);
      return static_cast<int>(h);
    }
  }
  free_handle(h);
  return 0;
}

// A size of 0 is the maximum; any other must lie within the file's sizes.
bool size_ok(const IndexedFile *f, int *size) {
  // Replaced in the caller's variable, so the write or rewrite that follows passes the maximum on.
  if (*size == 0) {
    *size = f->max_size;
    return true;
  }
  // Both ends are included: with sizes 50 to 100, a record of 50 passes and one of 101 does not.
  return *size >= f->min_size && *size <= f->max_size;
}

// The answer to a bad size or key number: file error 2 and a result of 0, without a call to the
// file system.
int refuse_record() {
  *Astdlib_f_errno() = 2;
  return 0;
}

}  // namespace

// The first argument selects the operation, and operations on an open file take the handle as the
// second. The result goes to the return code; the function itself returns 0. A malformed argument
// ends the run, while a record size or key outside the file's range is an ordinary failure the
// program can test.
int lib_i_io(const char *name, int argc, ArgumentDescriptor *args, int) {
  const int last_error = errno;  // before the screen flush can change it
  prologue();
  if (argc < 1) Abad_param(name);
  const int op = int_param(name, &args[0]);
  // n counts the operation code too. It has to run before the arguments it covers are touched,
  // since args holds argc entries.
  auto need = [&](int n) {
    if (argc < n) Abad_param(name);
  };
  auto file = [&]() {
    need(2);
    return handle_param<IndexedFile>(name, &args[1], g_indexed_type);
  };
  long rc = 0;
  switch (op) {
    case 1: rc = indexed_open(name, argc, args); break;
    case 2:
      // Called for its check alone: a handle already closed stops the run here. Freeing the handle
      // then closes the file through release_indexed.
      file();
      free_handle(handle_of(&args[1]));
      rc = 1;
      break;
    case 3: {
      need(6);
      const std::string path = file_name(name, &args[1]);
      auto text = [&](int i) { return reinterpret_cast<const char *>(args[i].a_address); };
      // The four middle arguments go on as bare addresses; the seventh is optional and null when
      // left out.
      rc = i_make(path.c_str(), text(2), text(3), text(4), text(5),
                  static_cast<const char *>(address_or_null(argc, args, 6)));
      break;
    }
    case 4: {
      IndexedFile *f = file();
      need(4);
      rc = indexed_info(f, short_param(name, &args[2]), &args[3]);
      break;
    }
    case 5: {
      IndexedFile *f = file();
      need(4);
      char *record = record_param(name, &args[2]);
      const int key = short_param(name, &args[3]);
      rc = key < 0 || key >= f->keys ? refuse_record() : i_read(f->file, record, key);
      break;
    }
    case 6:
    case 7: {
      IndexedFile *f = file();
      need(3);
      char *record = record_param(name, &args[2]);
      rc = op == 6 ? i_next(f->file, record) : i_previous(f->file, record);
      break;
    }
    case 8: {
      IndexedFile *f = file();
      need(6);
      char *record = record_param(name, &args[2]);
      const int key = short_param(name, &args[3]);
      const int mode = short_param(name, &args[4]);
      const int key_size = short_param(name, &args[5]);
      // The program gives the mode before the key size, but i_start takes them the other way
      // round.
      rc = key < 0 || key >= f->keys ? refuse_record() : i_start(f->file, record, key, key_size, mode);
      break;
    }
    case 9:
    case 10: {
      IndexedFile *f = file();
      need(4);
      char *record = record_param(name, &args[2]);
      int size = int_param(name, &args[3]);
      // Must come before the call, since it may turn a size of 0 into the file's maximum.
      if (!size_ok(f, &size)) rc = refuse_record();
      else rc = op == 9 ? i_write(f->file, record, size) : i_rewrite(f->file, record, size);
      break;
    }
    case 11: {
      IndexedFile *f = file();
      need(3);
      rc = i_delete(f->file, record_param(name, &args[2]));
      break;
    }
    case 12: rc = i_unlock(file()->file); break;
    case 13:
      need(2);
      rc = i_remove(file_name(name, &args[1]).c_str());
      break;
    case 14:
      need(2);
      i_sync(short_param(name, &args[1]));
      // Leaves before set_rc, so the program's return code keeps its earlier value.
      return 0;
    case 15: {
      need(3);
      char text[1024];
      Ac_str_param(name, &args[1], text, sizeof text);
      rc = i_execute(text, reinterpret_cast<const char *>(args[2].a_address));
      break;
    }
    case 16: rc = i_begin(0); break;
    case 17: rc = i_commit(0); break;
    case 18: rc = i_rollback(0); break;
    case 19: rc = i_recover(); break;
    // The errno saved on entry, as the program's previous operation left it.
    case 20: rc = last_error; break;
    case 21: rc = *Akeldra_i_in_transaction(); break;
    default: Abad_param(name);
  }
  set_rc(rc);
  return 0;
}

int lib_s_io(const char *name, int argc, ArgumentDescriptor *args, int) {
  prologue();
  if (argc < 1) Abad_param(name);
  const int op = int_param(name, &args[0]);
  // Operations 1 and 3 check their own counts. The others read args[1] as a handle, and this test
  // is what lets operation 2 call file() without a need() of its own.
  if (op < 1 || op > 7 || ((op == 2 || op > 3) && argc < 2)) Abad_param(name);
  auto need = [&](int n) {
    if (argc < n) Abad_param(name);
  };
  auto number = [&](int i, int fallback) { return argc > i ? int_param(name, &args[i]) : fallback; };
  auto file = [&]() { return handle_param<PlainFile>(name, &args[1], g_sequential_type)->file; };
  long rc = 0;
  switch (op) {
    case 1: {
      need(4);
      const std::string path = file_name(name, &args[1]);
      const int a3 = int_param(name, &args[2]), a4 = int_param(name, &args[3]);
      // Trailing arguments may be left out: with four given, a5 to a9 become -1, 0, -1, 0 and 0.
      const int a5 = number(4, -1), a6 = number(5, 0), a7 = number(6, -1);
      // The address of the argument, not its value, carried as an integer.
      const int64_t a8 = static_cast<int64_t>(reinterpret_cast<intptr_t>(address_or_null(argc, args, 7)));
      const int a9 = number(8, 0);
      // Leaving here or below keeps rc at 0, which tells the program that the open failed.
      if (!declare(&g_sequential_type, sizeof(PlainFile), release_sequential)) break;
      const AHandle h = HBUILDV(g_sequential_type, sizeof(PlainFile), nullptr, __FILE__, __LINE__,
                                "S$IO file handle", nullptr);
      if (!h) break;
      auto *f = static_cast<PlainFile *>(H_get(h, g_sequential_type));
      f->file = FSI_s_open(path.c_str(), a3, a4, a5, a6, a7, a8, a9);
      if (f->file) rc = static_cast<long>(h);
      else free_handle(h);
      break;
    }
    case 2:
      file();
      free_handle(handle_of(&args[1]));
      rc = 1;
      break;
    case 3:
      need(2);
      rc = FSI_s_make(file_name(name, &args[1]).c_str(),
                      static_cast<const char *>(address_or_null(argc, args, 2)));
      break;
    case 4: {
      need(3);
      void *f = file();
      rc = FSI_s_read(f, record_param(name, &args[2]));
      break;
    }
    case 5:
    case 6: {
      need(4);
      void *f = file();
      char *record = record_param(name, &args[2]);
      const int size = int_param(name, &args[3]);
      // The optional fifth argument applies to a write alone.
      rc = op == 5 ? FSI_s_write(f, record, size, number(4, 0)) : FSI_s_rewrite(f, record, size);
      break;
    }
    case 7: {
      need(4);
      void *f = file();
      // The position is read without int_param, which would cut it to an int.
      rc = FSI_s_seek(f, Ac_int_param(name, &args[2]), int_param(name, &args[3]));
      break;
    }
  }
  set_rc(rc);
  return 0;
}

// Works like lib_s_io, with a handle type of its own and with records addressed by number.
int lib_r_io(const char *name, int argc, ArgumentDescriptor *args, int) {
  prologue();
  if (argc < 1) Abad_param(name);
  const int op = int_param(name, &args[0]);
  // Operations 2 and 11 depend on this count check, as they use args[1] without calling need().
  if (op < 1 || op > 11 || ((op == 2 || op > 3) && argc < 2)) Abad_param(name);
  auto need = [&](int n) {
    if (argc < n) Abad_param(name);
  };
  auto file = [&]() { return handle_param<PlainFile>(name, &args[1], g_relative_type)->file; };
  long rc = 0;
  switch (op) {
    case 1: {
      need(5);
      const std::string path = file_name(name, &args[1]);
      const int a3 = int_param(name, &args[2]), a4 = int_param(name, &args[3]), a5 = int_param(name, &args[4]);
      const void *a6 = address_or_null(argc, args, 5);
      if (!declare(&g_relative_type, sizeof(PlainFile), release_relative)) break;
      const AHandle h = HBUILDV(g_relative_type, sizeof(PlainFile), nullptr, __FILE__, __LINE__,
                                "R$IO file handle", nullptr);
      if (!h) break;
      auto *f = static_cast<PlainFile *>(H_get(h, g_relative_type));
      f->file = FSI_r_open(path.c_str(), a3, a4, a5, a6);
      if (f->file) rc = static_cast<long>(h);
      else free_handle(h);
      break;
    }
    case 2:
      file();
      free_handle(handle_of(&args[1]));
      rc = 1;
      break;
    case 3:
      need(3);
      rc = FSI_r_make(file_name(name, &args[1]).c_str(), args[2].a_address, address_or_null(argc, args, 3));
      break;
    case 4: {
      need(4);
      void *f = file();
      rc = FSI_r_read(f, record_param(name, &args[2]), Ac_int_param(name, &args[3]));
      break;
    }
    case 5:
    case 6: {
      need(3);
      void *f = file();
      char *record = record_param(name, &args[2]);
      rc = op == 5 ? FSI_r_next(f, record) : FSI_r_previous(f, record);
      break;
    }
    case 7: {
      need(4);
      void *f = file();
      rc = FSI_r_start(f, Ac_int_param(name, &args[2]), int_param(name, &args[3]));
      break;
    }
    case 8:
    case 9: {
      need(5);
      void *f = file();
      char *record = record_param(name, &args[2]);
      const int size = int_param(name, &args[3]);
      // Kept as a long, unlike the size, so a large record number is not cut to an int.
      const long number = Ac_int_param(name, &args[4]);
      rc = op == 8 ? FSI_r_write(f, record, size, number) : FSI_r_rewrite(f, record, size, number);
      break;
    }
    case 10: {
      need(3);
      void *f = file();
      rc = FSI_r_delete(f, Ac_int_param(name, &args[2]));
      break;
    }
    case 11: rc = FSI_r_unlock(file()); break;
  }
  set_rc(rc);
  return 0;
}

// The run unit's shut-down: every file still open through the routines is
// closed with its class, and the next call declares the classes anew.
void close_i_io_files(void) {
  for (int *type : {&g_indexed_type, &g_sequential_type, &g_relative_type}) {
    // Undeclaring releases the objects of the type that are left, which closes their files. It
    // needs the old value, so the reset to 0 comes after it; a second call finds zeros and does
    // nothing.
    if (*type) H_undeclare(*type);
    *type = 0;
  }
}
