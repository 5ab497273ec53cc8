// Loading the main program of a run with its command-line parameters, the
// search for object files along CODE_PREFIX, and the object libraries of a
// run with their program link tables.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/ldesc.h"
#include "kelmo/message.h"
#include "kelmo/pathlist.h"
#include "kelmo/statusw.h"
#include "runtime/internal/call.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/options.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/msgtext.h"

namespace o = kelmo::obj;

ProgramRecord *Alibrary_list = nullptr;

void Aprint_loaded(const char *name) {
  char text[A_MESSAGE_BUFFER];
  msprintf(text, message_get(1106, 0, "%1 loaded\n"), 1, name ? name : "");
  eputs(text);
}

void Afree_link_table(ProgramLinkEntry *table, int count) {
  for (int i = 0; table && i < count; ++i)
    if (table[i].entry_hash) HASH_FREE(table[i].entry_hash, __FILE__, __LINE__, nullptr);
  Afree(table, __FILE__, __LINE__, nullptr);
}

namespace {

constexpr const char kDefaultSuffix[] = ".zak";
constexpr int kErrMissing = 1, kErrCorrupt = 3, kErrMemory = 4;

void set_error(short code) { *Astdlib_A_call_err() = code; }

char *copy_text(const char *text, const char *description) {
  const size_t n = strlen(text) + 1;
  auto *p = static_cast<char *>(
      Amalloc(static_cast<unsigned>(n), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, description, nullptr));
  if (p) memcpy(p, text, n);
  return p;
}

// The directory of the absolute form of path ("" for a bare name that
// cannot be resolved).
char *directory_of(const char *path) {
  char absolute[PATH_MAX];
  const char *from = realpath(path, absolute) ? absolute : path;
  char dir[PATH_MAX];
  snprintf(dir, sizeof dir, "%s", from);
  char *slash = strrchr(dir, '/');
  if (slash) *(slash == dir ? slash + 1 : slash) = '\0';
  else dir[0] = '\0';
  return copy_text(dir, "abs path");
}

ProgramRecord *new_holder(const char *name) {
  auto *h = static_cast<ProgramRecord *>(
      Amalloc(sizeof(ProgramRecord), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "library holder", nullptr));
  if (!h) return nullptr;
  memset(h, 0, sizeof *h);
  h->callname = copy_text(name, "library name");
  if (!h->callname) {
    Afree(h, __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  return h;
}

void empty_holder(ProgramRecord *h) {
  Afree_link_table(static_cast<ProgramLinkEntry *>(h->link_table), h->link_count);
  h->link_table = nullptr;
  h->link_count = 0;
}

void free_holder(ProgramRecord *h) {
  empty_holder(h);
  Afree(h->filename, __FILE__, __LINE__, nullptr);
  Afree(h->dir, __FILE__, __LINE__, nullptr);
  Afree(h->callname, __FILE__, __LINE__, nullptr);
  Afree(h, __FILE__, __LINE__, nullptr);
}

bool read_at(int fd, int64_t at, void *buffer, long n) {
  return os_seek_large(fd, at, 0) == at && os_read(fd, buffer, n) == n;
}

// A member's name: at most 31 characters, underscores read as hyphens.
void member_name(char *out, const unsigned char *text, size_t length) {
  if (length > 31) length = 31;
  size_t k = 0;
  for (; k < length && text[k]; ++k) out[k] = text[k] == '_' ? '-' : static_cast<char>(text[k]);
  out[k] = '\0';
}

// The ENTRY points of the program at offset (version 52 and up); the table
// must lie inside the file (of end bytes) before a buffer is made for it.
AHashTable *program_entries(int fd, int64_t offset, int64_t end, const o::Header &h, int version) {
  const uint16_t block = h.u16(o::kHdrEntryBlock);
  if (version < 52 || block == 0) return nullptr;
  const size_t size = (size_t{h.u16(o::kHdrEntryLength)} + 1) * o::kBlockSize;
  const int64_t at = offset + static_cast<int64_t>(o::block_offset(block));
  if (at > end || static_cast<int64_t>(size) > end - at) return nullptr;
  auto *buffer = static_cast<unsigned char *>(Amalloc(static_cast<unsigned>(size), A_MEM_CLASS_PROGRAMS,
                                                      __FILE__, __LINE__,
                                                      "ENTRY point table buffer in read_library()", nullptr));
  if (!buffer) return nullptr;
  AHashTable *hash = nullptr;
  if (read_at(fd, offset + static_cast<int64_t>(o::block_offset(block)), buffer, static_cast<long>(size)))
    hash = get_entry_point_hash(buffer, size, version, h.u16(o::kHdrParamCount));
  Afree(buffer, __FILE__, __LINE__, nullptr);
  return hash;
}

// Opens one library holder; 0 when it could not be used (the message is
// then in text).
int open_library(ProgramRecord *h, bool own, char *text, size_t text_size) {
  char path[PATH_MAX];
  int fd;
  if (own) {
    snprintf(path, sizeof path, "%s", h->callname);
    fd = os_open(path, OS_OPEN_READ);
    if (fd < 0) return -1;  // silently absent
  } else {
    fd = Acode_path_search(h->callname, path, sizeof path);
    if (fd < 0) {
      cobexec::fill_message_cut(text, text_size, message_get(815, 0, "Library load fail: %1\n"), h->callname);
      return 0;
    }
  }
  Afree(h->filename, __FILE__, __LINE__, nullptr);
  Afree(h->dir, __FILE__, __LINE__, nullptr);
  h->filename = copy_text(path, "library file name");
  h->dir = directory_of(path);
  unsigned char header[o::kHeaderSize];
  int count = 0;
  if (read_at(fd, 0, header, sizeof header)) {
    const uint32_t magic = kelmo::load_be32(header);
    if (magic == o::kProgramMagic) count = kelmo::load_be16(header + o::kProgramCountOffset);
    else if (magic == o::kResourceMagic) count = kelmo::load_be16(header + o::kResourceCountOffset);
  }
  if (count == 0) {
    os_close(fd);
    cobexec::fill_message_cut(text, text_size, message_get(814, 0, "%1: Not a COBOL library file\n"), path);
    return 0;
  }
  ProgramLinkEntry *table = nullptr;
  int got = 0;
  if (!read_library(fd, &table, &got, count)) {
    os_close(fd);
    snprintf(text, text_size, "%s: %s\n", Acall_error_text(*Astdlib_A_call_err()), path);
    return 0;
  }
  os_close(fd);
  h->link_table = table;
  h->link_count = static_cast<uint16_t>(got);
  if (Xconfig.listing) Aprint_loaded(path);
  return 1;
}

}  // namespace

const char *Acall_error_text(int code) {
  char variable[24];
  snprintf(variable, sizeof variable, "TEXT_%03d", code + 5);
  const char *text = ACGetValueRaw(variable, 0);
  return text ? text : "";
}

int Acode_path_search(const char *name, char *buffer, size_t size) {
  const char *prefix = ACGetValueRaw("CODE_PREFIX", 0);
  const char *suffix = ACGetValueString("CODE_SUFFIX", 0);
  if (!suffix) suffix = kDefaultSuffix;
  const bool default_suffix = strcmp(suffix, kDefaultSuffix) == 0;
  char element[A_PATH_ELEMENT_SIZE];
  const char *cursor = nullptr;
  for (int first = 1; Aget_path_element(element, name, prefix ? prefix : "", first, &cursor); first = 0) {
    snprintf(buffer, size, "%s", element);
    if (!AconcatPath(buffer, name, size)) continue;
    const int added = apply_suffix(buffer, suffix, size);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (Xconfig.listing) cobexec::eprint_message(700, "Try loading '%1'...\n", buffer);
      const int fd = os_prefetch_obj_open(buffer, 32);
      if (fd >= 0) return fd;
      if (Xconfig.listing) eprintf("%s: %s\n", buffer, strerror(errno));
      if (!(added && default_suffix) || attempt == 1) break;
      buffer[strlen(buffer) - strlen(suffix) - (suffix[0] == '.' ? 0 : 1)] = '\0';
    }
  }
  set_error(kErrMissing);
  return -1;
}

int read_library(int fd, ProgramLinkEntry **table_out, int *count_out, int expected) {
  *table_out = nullptr;
  *count_out = 0;
  if (expected <= 0 || static_cast<unsigned>(expected) > o::kMaxLibraryMembers) {
    set_error(kErrCorrupt);
    return 0;
  }
  auto *table = static_cast<ProgramLinkEntry *>(Amalloc(static_cast<unsigned>(expected * sizeof(ProgramLinkEntry)),
                                                        A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__,
                                                        "program link table", nullptr));
  if (!table) {
    set_error(kErrMemory);
    return 0;
  }
  memset(table, 0, expected * sizeof(ProgramLinkEntry));
  const int64_t end = os_seek_large(fd, 0, 2);
  int64_t at = 0;
  int n = 0;
  bool damaged = false;
  for (; n < expected && at < end; ++n) {
    unsigned char block[o::kHeaderSize];
    memset(block, 0, sizeof block);
    const long want = end - at < static_cast<int64_t>(sizeof block) ? static_cast<long>(end - at) : sizeof block;
    if (!read_at(fd, at, block, want)) {
      damaged = true;
      break;
    }
    ProgramLinkEntry &e = table[n];
    int64_t step;
    if (kelmo::load_be32(block) == o::kProgramMagic && want == static_cast<long>(sizeof block)) {
      const o::Header h{block};
      char id[32];
      h.program_id(id, sizeof id);
      snprintf(e.name, sizeof e.name, "%s", id);
      e.offset = at;
      e.kind = kLinkProgram;
      e.size = static_cast<int64_t>(h.program_bytes());
      e.entry_hash = program_entries(fd, at, end, h, h.version());
      step = e.size;
    } else if (want >= static_cast<long>(o::kResourceHeaderSize)) {
      const o::ResourceHeader r = o::decode_resource(block);
      const size_t length = r.name_length;
      unsigned char text[256];
      memset(text, 0, sizeof text);
      if (length && !read_at(fd, at + 19, text, static_cast<long>(length))) {
        damaged = true;
        break;
      }
      member_name(e.name, text, length);
      e.offset = at + static_cast<int64_t>(length) + 19;
      e.kind = r.type;
      e.size = r.data_size;
      e.date = r.mtime;
      step = e.size + static_cast<int64_t>(length) + 19;
    } else {
      damaged = true;
      break;
    }
    // A program of size 0 would be read again and again, and a member that
    // ends behind the file's end was cut: the library is damaged.
    if ((e.kind == kLinkProgram && step <= 0) || step < 0 || step > end - at) {
      ++n;
      damaged = true;
      break;
    }
    at += step;
  }
  if (damaged) {
    Afree_link_table(table, n);
    set_error(kErrCorrupt);
    return 0;
  }
  *table_out = table;
  *count_out = n;
  return 1;
}

int Aadd_library(const char *name) {
  ProgramRecord *h = new_holder(name);
  if (!h) return 0;
  ProgramRecord **tail = &Alibrary_list;
  while (*tail) tail = &(*tail)->next;
  *tail = h;
  return 1;
}

void load_libraries(void) {
  // A runtime started again in the same process builds the list afresh.
  Afree_libraries();
  AtestShared(nullptr, 0, 0, 0);
  char own[PATH_MAX];
  const char *home = ACGetValueString("ZAKCOBOL", 0);
  snprintf(own, sizeof own, "%s", home && *home ? home : ".");
  size_t len = strlen(own);
  if (len > 1 && (own[len - 1] == '/' || own[len - 1] == '\\')) own[--len] = '\0';
  snprintf(own + len, sizeof own - len, "/lib/ZakPgms.lib");
  ProgramRecord *h = new_holder(own);
  if (!h) Amem_failure();
  h->next = Alibrary_list;
  Alibrary_list = h;
  // The command line's "-y" libraries, last given first.
  if (Aoptions.startup_libraries) {
    ProgramRecord **tail = &h->next;
    while (*tail) tail = &(*tail)->next;
    for (AListNode *n = Aoptions.startup_libraries->first; n; n = n->next) {
      ProgramRecord *l = new_holder(static_cast<const char *>(n->data));
      if (!l) Amem_failure();
      *tail = l;
      tail = &l->next;
    }
  }
  for (ProgramRecord *l = Alibrary_list; l; l = l->next) {
    if (l->link_table) continue;
    char text[PATH_MAX + 128];
    text[0] = '\0';
    const int r = open_library(l, l == Alibrary_list, text, sizeof text);
    if (r == 1) continue;
    empty_holder(l);
    if (r < 0) continue;
    if (AtestShared(l->filename ? l->filename : l->callname, 0, 1, 0)) continue;
    stop_runtime(255, A_STOP_FATAL, "%s", text);
    os_stop(255);
  }
}

void Afree_libraries(void) {
  while (Alibrary_list) {
    ProgramRecord *h = Alibrary_list;
    Alibrary_list = h->next;
    free_holder(h);
  }
}

namespace {

const AListDesc kProgramThreadList = {"Program thread list", nullptr};

// Copies the command-line values into the data items the main program's
// parameter descriptors name: padded with spaces, or cut.
void copy_into_items(ProgramRecord *p, const unsigned char *descriptors, int count, char **values,
                     const int *lengths) {
  if (count > p->main_param_count) count = p->main_param_count;
  for (int i = 0; i < count; ++i) {
    const unsigned char *d = descriptors + o::kMainParamSize * i;
    const uint32_t seg = kelmo::load_be16(d), off = kelmo::load_be16(d + 2), len = kelmo::load_be16(d + 4);
    unsigned char *target;
    uint64_t at, limit;
    if (p->version > 72) {
      at = uint64_t{seg} * 65536u + off;
      target = p->dseg[0];
      limit = p->dseg_size[0];
    } else {
      if (seg >= kMaxDataSegments) continue;
      at = off;
      target = p->dseg[seg];
      limit = p->dseg_size[seg];
    }
    if (!target || at + len > limit) continue;
    const size_t have = lengths ? static_cast<size_t>(lengths[i] < 0 ? 0 : lengths[i]) : strlen(values[i]);
    const size_t n = have < len ? have : len;
    memcpy(target + at, values[i], n);
    memset(target + at + n, ' ', len - n);
  }
}

// Keeps each value in its own block for the program's USING items.
bool copy_into_blocks(ProgramThreadInfo *r, int count, char **values, const int *lengths) {
  if (count <= 0) return true;
  auto *params = static_cast<CallParameter *>(
      Aldalloc(static_cast<unsigned>(count * sizeof(CallParameter)), __FILE__, __LINE__, "linkage params"));
  if (!params) return false;
  memset(params, 0, count * sizeof(CallParameter));
  for (int i = 0; i < count; ++i) {
    const size_t n = lengths ? static_cast<size_t>(lengths[i] < 0 ? 0 : lengths[i]) : strlen(values[i]);
    auto *copy = static_cast<unsigned char *>(
        Aldalloc(static_cast<unsigned>(n + 1), __FILE__, __LINE__, "linkage parameter address"));
    if (!copy) {
      for (int k = 0; k < i; ++k) Afree(params[k].address, __FILE__, __LINE__, nullptr);
      Afree(params, __FILE__, __LINE__, nullptr);
      return false;
    }
    memcpy(copy, values[i], n);
    copy[n] = 0;
    params[i].address = copy;
    params[i].length = static_cast<int64_t>(n);
  }
  r->params = params;
  r->param_owner = 2;
  r->params_alloc = static_cast<uint16_t>(count);
  return true;
}

// Where the program starts when it is entered at entry point e.
bool start_at_entry(ProgramRecord *p, ProgramThreadInfo *r, const EntryPoint *e) {
  const uint32_t a = e->address;
  if (Aruns_native(p->kind)) {
    if (a >= p->code_size) return false;
    r->nativePc = Anative_start(p, a);
  } else if (p->version > 72) {
    if (a >= p->cseg_size[0]) return false;
    r->saved_pc = p->cseg[0] + a;
  } else {
    unsigned seg = a >> 16;
    const unsigned off = a & 0xFFFF;
    if (seg >= 16) {
      load_ovly(static_cast<int>(seg - 16));
      if (p->ovly_in_use != static_cast<int>(seg - 16)) return false;
      seg = 16;
    }
    if (!p->cseg[seg] || off >= p->cseg_size[seg]) return false;
    r->cur_seg = static_cast<uint16_t>(seg);
    p->cur_cseg = static_cast<uint16_t>(seg);
    r->saved_pc = p->cseg[seg] + off;
  }
  r->entry = const_cast<EntryPoint *>(e);
  return true;
}

}  // namespace

int load_main(const char *name, int count, char **values, const int *lengths, int mode, int check_only) {
  char path[PATH_MAX];
  if (!name || !*name) {
    set_error(kErrMissing);
    return 0;
  }
  if (check_only) {
    int index = 0;
    if (Afind_link_entry(name, &index, nullptr, kLinkProgram)) return 1;
    const int fd = Acode_path_search(name, path, sizeof path);
    if (fd < 0) return 0;
    os_close(fd);
    return 1;
  }
  ThreadRecord *t = ApCurThread;
  if (!t) {
    set_error(kErrMemory);
    return 0;
  }
  if (!t->program_list) {
    t->program_list = L_NEW(&kProgramThreadList, __FILE__, __LINE__, nullptr);
    if (!t->program_list) Amem_failure();
  }
  ProgramRecord *p = AllocPgm();
  if (!p) Amem_failure();
  if (head_pgm != p) {
    // The main program heads the global list.
    for (ProgramRecord *q = head_pgm; q; q = q->next)
      if (q->next == p) {
        q->next = p->next;
        break;
      }
    p->next = head_pgm;
    head_pgm = p;
  }
  ProgramThreadInfo *r = FindPTInfo(p);
  AddToCallList(r);
  r->caller_kind = kCallerRunUnit;
  Apgm = this_pgm = p;
  int index = 0;
  EntryPoint *entry = nullptr;
  ProgramRecord *library = Afind_link_entry(name, &index, &entry, kLinkProgram);
  int fd;
  int64_t offset = 0;
  if (library) {
    snprintf(path, sizeof path, "%s", library->filename ? library->filename : "");
    fd = os_open(path, OS_OPEN_READ);
    offset = static_cast<const ProgramLinkEntry *>(library->link_table)[index].offset;
  } else {
    fd = Acode_path_search(name, path, sizeof path);
  }
  bool ok = fd >= 0;
  if (!ok) set_error(kErrMissing);
  if (ok) {
    p->filename = copy_text(path, "program name");
    p->callname = copy_text(name, "program name");
    p->dir = directory_of(path);
    ok = p->filename && p->callname && p->dir;
    if (!ok) {
      os_close(fd);
      set_error(kErrMemory);
    }
  }
  static unsigned char descriptors[kMainParamMax * o::kMainParamSize];
  if (ok) {
    r->arg_count = static_cast<uint16_t>(count < 0 ? 0 : count);
    ok = Aload_pgm(p, fd, offset, descriptors, nullptr) == 1;
  }
  EntryPoint *matched = nullptr;
  if (ok) {
    if (Xconfig.listing) Aprint_loaded(name);
    matched = p->entry_hash ? find_entry_point_by_name(p->entry_hash, name) : nullptr;
    if (matched && matched->name && !*matched->name) matched = nullptr;
    if (mode == 1 || matched) {
      ok = copy_into_blocks(r, count, values, lengths);
      if (!ok) set_error(kErrMemory);
    } else if (count > 0) {
      copy_into_items(p, descriptors, count, values, lengths);
    }
  }
  if (ok) {
    r->arg_count = static_cast<uint16_t>(count < 0 ? 0 : count);
    if (p->version < 24) p->param_count = r->arg_count;
    r->state = 3;
    if (matched && !start_at_entry(p, r, matched)) {
      set_error(kErrCorrupt);
      ok = false;
    }
  }
  if (!ok) {
    Afree_program(p);
    head_pgm = nullptr;
    Apgm = this_pgm = nullptr;
    ApPTInfo = nullptr;
    return 0;
  }
  CopyToRunPgm(p);
  Adseg0 = p->dseg[0];
  *Astdlib_return_code() = 0;
  if (p->dseg[0] && p->dseg_size[0] >= 2) memset(p->dseg[0], 0, 2);
  return 1;
}
