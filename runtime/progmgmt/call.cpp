// The CALL statement: its arguments on the caller's call parameter stack,
// the called name, the re-use of the previous target of a CALL statement,
// the order in which routines, shared libraries and COBOL programs are
// searched, and the reporting of call errors; the call settings.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/fileops.h"
#include "kelmo/mpe.h"
#include "kelmo/ldesc.h"
#include "kelmo/message.h"
#include "kelmo/pathlist.h"
#include "kelmo/statusw.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/program.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/call.h"
#include "runtime/lib/displayhost.h"
#include "runtime/internal/callindex.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/oop.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/options.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/progmgmt/remotecall.h"
#include "runtime/internal/msgtext.h"

CallConfig AcallConfig = {};
short Acall_hash_size = 31;
int Xcall_err_ok = 0;
long AnCall = 0;
int AdllCalled = 0;
CurrentCallRecord CurrentCall = {};

// A replacement of `sub` installed by an embedding program.
int (*Aregistered_sub)(int count, void **vector) = nullptr;

namespace {
// The current dispatcher call's arguments, for Asub_argument_length.
const CallParameter *g_sub_args;
int g_sub_count;
}  // namespace

long Asub_argument_length(int k) {
  return g_sub_args && k >= 1 && k <= g_sub_count ? static_cast<long>(g_sub_args[k - 1].length) : 0;
}


namespace {

constexpr int kErrMissing = 1, kErrMemory = 4, kErrInUse = 6;
constexpr int kMaxDirectWords = 30;
constexpr int kValueSlots = 64;

void set_error(short code) { *Astdlib_A_call_err() = code; }

// ---- The call state of the CALL being built ----
uint32_t g_copy_offset = 0;
uint16_t g_value_count = 0;
int32_t g_values[kValueSlots];

// cancel_state of each A_intrinsics entry.
unsigned char *g_cancel_state = nullptr;
int g_cancel_states = 0;

uint16_t word(const unsigned char *set, int i) {
  uint16_t v;
  memcpy(&v, set + 2 * i, 2);
  return v;
}
void set_word(unsigned char *set, int i, uint16_t v) { memcpy(set + 2 * i, &v, 2); }

CallParameter *entries(ProgramThreadInfo *r) { return reinterpret_cast<CallParameter *>(r->use_set + 16); }
int capacity(const ProgramThreadInfo *r) {
  const ProgramRecord *p = r->program;
  return p && p->use_acpt_size > 16 ? static_cast<int>((p->use_acpt_size - 16) / sizeof(CallParameter)) : 0;
}

bool trace_on() { return Xconfig.listing != 0; }

void set_exception(int value) {
  if (ApCurThread) ApCurThread->exception_flag = static_cast<int16_t>(value);
}

// ---- Direct calls of C functions ----
void call_direct(const char *name, void *function, int return_kind, int argc, const CallParameter *args) {
  // Words past the arguments are zeros, whatever the routine reads.
  long w[kMaxDirectWords] = {};
  int n = 0;
  for (int i = 0; i < argc; ++i) {
    const CallParameter &a = args[i];
    long value;
    if (a.mode == 2) {
      if (a.length == 2) {
        uint16_t v;
        memcpy(&v, a.address, 2);
        value = v;
      } else if (a.length == 4) {
        uint32_t v;
        memcpy(&v, a.address, 4);
        value = static_cast<long>(v);
      } else if (a.length == 8) {
        int64_t v;
        memcpy(&v, a.address, 8);
        if constexpr (sizeof(long) < 8) {
          // 32-bit words (i386): the value takes two, the low one first.
          if (n < kMaxDirectWords) w[n] = static_cast<long>(static_cast<uint32_t>(v));
          ++n;
          v = static_cast<int64_t>(static_cast<uint64_t>(v) >> 32);
        }
        value = static_cast<long>(v);
      } else {
        continue;
      }
    } else {
      value = reinterpret_cast<long>(a.address);
    }
    if (n < kMaxDirectWords) w[n] = value;
    ++n;
  }
  if (Atrace_level > 2) {
    eprintf("Calling %s(", name);
    for (int i = 0; i < n && i < kMaxDirectWords; ++i) eprintf(" %08lx", w[i]);
    eprintf(" )\n");
  }
  using Direct8 = long (*)(long, long, long, long, long, long, long, long);
  // More than eight words go through the hook module, which holds the limit.
  const long r = n <= 8 ? reinterpret_cast<Direct8>(function)(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7])
                        : Acall_direct(function, n, w);
  int64_t *rc = Astdlib_return_code();
  switch (return_kind) {
    case 0: *rc = static_cast<int>(r); break;
    case 1: *rc = static_cast<long>(static_cast<unsigned>(r)); break;
    case 2: *rc = static_cast<short>(r); break;
    case 3: *rc = static_cast<signed char>(r); break;
    case 4:
    case 5: *rc = r; break;
    default: break;
  }
}

int direct_return_kind(const char *name) {
  const DirectEntry *tables[] = {STDDIRECT, LIBDIRECT};
  for (const DirectEntry *t : tables)
    for (; t && t->name; ++t)
      if (strcmp(t->name, name) == 0) return t->kind;
  return 0;
}

// A function of the shared libraries under the name as called, then in
// the other case.
void *shared_function(const char *name, int *cancelable) {
  if (void *f = Ashared_function(name, cancelable)) return f;
  char other[kCallNameMax + 1];
  const bool lower = isupper(static_cast<unsigned char>(name[0]));
  size_t i = 0;
  for (; name[i] && i < kCallNameMax; ++i)
    other[i] = static_cast<char>(lower ? tolower(static_cast<unsigned char>(name[i]))
                                       : toupper(static_cast<unsigned char>(name[i])));
  other[i] = '\0';
  return Ashared_function(other, cancelable);
}

int intrinsic_index(const CallIndexEntry *e) {
  for (int i = 0; i < A_num_intrin; ++i)
    if (A_intrinsics[i].routine == e->routine && strcmp(A_intrinsics[i].name, e->name) == 0) return i;
  return -1;
}

unsigned char *cancel_state(int index) {
  if (index < 0) return nullptr;
  if (index >= g_cancel_states) {
    auto *grown = static_cast<unsigned char *>(
        Arealloc(g_cancel_state, static_cast<unsigned>(A_num_intrin > index ? A_num_intrin : index + 1),
                 __FILE__, __LINE__, "library routine cancel states"));
    if (!grown) return nullptr;
    const int size = A_num_intrin > index ? A_num_intrin : index + 1;
    memset(grown + g_cancel_states, 0, static_cast<size_t>(size - g_cancel_states));
    g_cancel_state = grown;
    g_cancel_states = size;
  }
  return &g_cancel_state[index];
}

// The recursion depth a call of name would have now: the rdepth + 1 of
// the first program of that call name on the call list, else 0.
int current_depth(const char *name) {
  for (ProgramThreadInfo *r = Acall_list(); r; r = r->next)
    if (r->program && r->program->callname && strcmp(r->program->callname, name) == 0) return r->program->rdepth + 1;
  return 0;
}

ProgramRecord *live_program(AHandle handle, uint32_t id) {
  for (ProgramRecord *p = head_pgm; p; p = p->next)
    if (p->handle == handle && p->program_id == id) return p;
  return nullptr;
}

CallReuseRecord *reuse_record(ProgramThreadInfo *r, int call_id) {
  if (!r || call_id <= 0) return nullptr;
  if (r->reuse_array) return call_id <= r->reuse_entries ? &r->reuse_array[call_id - 1] : nullptr;
  return r->call_hash ? static_cast<CallReuseRecord *>(IntKey_get(r->call_hash, call_id)) : nullptr;
}

// Enters the program the CALL statement reached last time, when it is
// still there at the same depth. 1 when entered.
int reuse_call(ProgramThreadInfo *caller, int call_id, const char *name, int argc, CallParameter *args) {
  CallReuseRecord *c = reuse_record(caller, call_id);
  int result = 0;
  if (c && c->objtype == 1 && (!name || (c->name && strcmp(c->name, name) == 0))) {
    ProgramRecord *p = live_program(c->program, c->program_id);
    if (p && (A_logical_cancels != 2 || !p->cancelled) && current_depth(c->name) == c->rdepth &&
        ActiveDepth(p) == 0) {
      EntryPoint *entry = c->entry;
      if (CallEntryPoint(c->name, argc, args, p, &entry, c->ptinfo, nullptr) == 1) {
        ApPTInfo->caller_kind = kCallerCall;
        result = 1;
      }
    }
  }
  if (Atrace_level > 2) eprintf("ReuseCall( %d, %s, ... ) returned %d\n", call_id, name ? name : "", result);
  return result;
}

// A new program record for a program found in a file.
ProgramRecord *new_program(const char *path, const char *name, const char *prefix, int mode) {
  ProgramRecord *p = AllocPgm();
  if (!p) return nullptr;
  auto copy = [](const char *text, const char *description) {
    const size_t n = strlen(text) + 1;
    auto *t = static_cast<char *>(Aldalloc(static_cast<unsigned>(n), __FILE__, __LINE__, description));
    if (t) memcpy(t, text, n);
    return t;
  };
  p->filename = copy(path, "program name");
  p->callname = copy(name, "program name");
  char dir[1024];
  snprintf(dir, sizeof dir, "%s", path);
  char *slash = strrchr(dir, '/');
  if (slash) *(slash == dir ? slash + 1 : slash) = '\0';
  else snprintf(dir, sizeof dir, ".");
  p->dir = copy(dir, "abs path");
  if (mode == 2 || trace_on() || A_logical_cancels_stats) p->cp = copy(prefix, "code prefix");
  // A name registered by CBL_SUBSYSTEM starts its subsystem; otherwise the
  // caller's subsystem goes on.
  const int registered = Asubsystem_of_name(name);
  p->subsystem = static_cast<uint16_t>(registered ? registered : this_pgm ? this_pgm->subsystem : 0);
  if (!p->filename || !p->callname || !p->dir) {
    Afree_program(p);
    set_error(kErrMemory);
    return nullptr;
  }
  return p;
}

// Records a COBOL program just entered, so that the same CALL statement
// finds it again directly; returns 1 (entered).
int remember_call(ProgramThreadInfo *caller, int call_id, const char *name, ProgramRecord *p,
                  EntryPoint *entry, ProgramThreadInfo *r) {
  CallReuseRecord values = {};
  values.objtype = 1;
  values.program = p->handle;
  values.program_id = p->program_id;
  values.rdepth = p->rdepth;
  values.entry = entry;
  values.ptinfo = r;
  RecordCall(caller, call_id, name, &values);
  return 1;
}

// Loads and enters a program whose file (and member position) is known.
int enter_new(ProgramRecord *p, const char *name, int argc, CallParameter *args, int call_id,
              ProgramThreadInfo *caller, int fd, long position, int mode, bool from_disk) {
  CallLoadInfo load = {fd, position, nullptr, 1, static_cast<uint8_t>(mode != 0)};
  EntryPoint *entry = nullptr;
  ProgramThreadInfo *r = FindPTInfo(p);
  if (CallEntryPoint(name, argc, args, p, &entry, r, &load) != 1) return -1;
  if (p->cacheIt) Akeep_initial_data(p);
  if (from_disk && trace_on()) Aprint_loaded(name);
  return remember_call(caller, call_id, name, p, entry, r);
}

// A file named with the shared-library extension that is no COBOL object.
bool is_shared_library_file(int fd, const char *name) {
  const char *ext = ACGetValueString("SHARED_LIBRARY_EXTENSION", 0);
  if (!ext || !*ext) ext = ".so";
  if (!strstr(name, ext)) return false;
  unsigned char magic[4] = {};
  const bool read = os_seek(fd, 0, 0) == 0 && os_read(fd, magic, 4) == 4;
  os_seek(fd, 0, 0);
  return !read || kelmo::load_be32(magic) != kelmo::obj::kProgramMagic;
}

constexpr int kMaxRecursionDepth = 32765;

// A call of a program that has copies per recursion depth: the inactive
// copy at the depth needed, or a new copy loaded at that depth. 0 when the
// search is to go on (nothing active and no copy to enter).
int call_recursive(ProgramRecord *first, const char *name, int argc, CallParameter *args, int call_id,
                   ProgramThreadInfo *caller, const char *prefix, int mode) {
  int needed = 0;
  ProgramRecord *candidate = nullptr;
  for (AListNode *n = ApCurThread->program_list->first; n; n = n->next) {
    ProgramRecord *p = static_cast<ProgramThreadInfo *>(n->data)->program;
    if (!p || p->cancelled || !p->callname || !first->callname || strcmp(p->callname, first->callname) != 0)
      continue;
    if (ActiveDepth(p) > 0) {
      if (p->rdepth + 1 > needed) needed = p->rdepth + 1;
    } else if (!candidate || p->rdepth < candidate->rdepth) {
      candidate = p;
    }
  }
  if (candidate && candidate->rdepth == needed) {
    if (needed && A_logical_cancels_stats) ++candidate->nrecursecall;
    EntryPoint *entry = nullptr;
    ProgramThreadInfo *r = FindPTInfo(candidate);
    if (CallEntryPoint(name, argc, args, candidate, &entry, r, nullptr) != 1) return -1;
    return remember_call(caller, call_id, name, candidate, entry, r);
  }
  if (needed == 0) return 0;
  if (!AcallConfig.recursion || needed > kMaxRecursionDepth) {
    set_error(kErrInUse);
    return -1;
  }
  // The copy is the program of the lowest depth: the same file and member.
  ProgramRecord *base = first;
  for (ProgramRecord *p = head_pgm; p; p = p->next)
    if (p->callname && strcmp(p->callname, first->callname) == 0 && p->rdepth == 0) base = p;
  Aclose_obj_file();
  const int fd = os_open(base->filename, OS_OPEN_READ);
  if (fd < 0) {
    set_error(kErrMissing);
    return -1;
  }
  ProgramRecord *copy = new_program(base->filename, name, prefix, mode);
  if (!copy) {
    os_close(fd);
    return -1;
  }
  copy->rdepth = static_cast<uint16_t>(needed);
  copy->subsystem = base->subsystem;
  if (A_logical_cancels_stats) ++copy->in_memory_recurse_load;
  CallLoadInfo load = {fd, static_cast<long>(base->file_offset), base, 1, static_cast<uint8_t>(mode != 0)};
  EntryPoint *entry = nullptr;
  ProgramThreadInfo *r = FindPTInfo(copy);
  if (CallEntryPoint(name, argc, args, copy, &entry, r, &load) != 1) return -1;
  return remember_call(caller, call_id, name, copy, entry, r);
}

bool names_program(const ProgramRecord *p, const char *name) {
  if (p->callname && strcmp(p->callname, name) == 0) return true;
  if (A_ecn_3786 && strcasecmp(p->name, name) == 0) return true;
  return p->entry_hash && find_entry_point_by_name(p->entry_hash, name);
}

}  // namespace

void Aset_intrinsic_cancelled(const char *upper) {
  for (int i = 0; i < A_num_intrin; ++i)
    if (strcmp(A_intrinsics[i].name, upper) == 0)
      if (unsigned char *state = cancel_state(i)) *state = 0;
}

void Areset_call_state(void) {
  g_copy_offset = 0;
  g_value_count = 0;
}

CallParameter *Acall_arguments(ProgramThreadInfo *r, int *count) {
  *count = 0;
  if (!r || !r->use_set) return nullptr;
  const int top = word(r->use_set, 0), base = word(r->use_set, 1);
  if (top <= base || top > capacity(r)) return nullptr;
  *count = top - base;
  return entries(r) + base;
}

void Apop_call_arguments(ProgramThreadInfo *r) {
  if (!r || !r->use_set) return;
  for (int i = 0; i < 7; ++i) set_word(r->use_set, i, word(r->use_set, i + 1));
  set_word(r->use_set, 7, 0);
}

void ApushParam(int operand, int mode) {
  ProgramThreadInfo *r = ApPTInfo;
  ProgramRecord *p = Apgm;
  if (!r || !r->use_set || !p) return;
  const int count = word(r->use_set, 0);
  // An argument beyond the program's parameter area is not kept.
  if (count >= capacity(r)) return;
  CallParameter &e = entries(r)[count];
  set_word(r->use_set, 0, static_cast<uint16_t>(count + 1));
  e = CallParameter{};
  if (operand == 0) return;
  e.mode = static_cast<uint8_t>(mode);
  opPtr = &opA;
  A_load_op(static_cast<uint32_t>(operand));
  if (mode == 3) {
    int64_t v;
    if (opA.type == OP_NBS && opA.valueInside) {
      v = opA.value64;
    } else {
      A_op_to_num(&opA, &p->cvt);
      v = A_cvt_long(&opA, &p->cvt);
    }
    if (g_value_count >= kValueSlots) return;
    int32_t *slot = &g_values[g_value_count++];
    *slot = static_cast<int32_t>(v);
    opA.address = reinterpret_cast<unsigned char *>(slot);
    opA.size = 4;
    opA.type = OP_NNS;
    opA.digits = 10;
    opA.scale = 0;
    e.mode = 2;
  }
  e.address = opA.address;
  e.length = opA.size;
  e.type = opA.type < OP_TYPE_COUNT ? Atype_map[opA.type] : opA.type;
  e.digits = static_cast<uint8_t>(opA.digits);
  e.scale = static_cast<int8_t>(opA.scale);
  if (mode == 1 && opA.address && opA.size > 0) {
    unsigned char *area = r->temp_args ? r->temp_args : (p->temp_data ? p->temp_data + p->temp_offset : nullptr);
    const uint64_t room = p->temp_size > p->temp_offset ? p->temp_size - p->temp_offset : 0;
    if (!area || g_copy_offset + static_cast<uint64_t>(opA.size) > room) {
      run_abort("BY CONTENT arguments of %s exceed its temporary area\n", p->name);
      return;
    }
    memcpy(area + g_copy_offset, opA.address, static_cast<size_t>(opA.size));
    e.address = area + g_copy_offset;
    g_copy_offset += static_cast<uint32_t>(opA.size);
  }
}

void Aset_rtn_code(ProgramRecord *p) {
  if (p && p->dseg[0] && p->dseg_size[0] >= 2)
    *Astdlib_return_code() = static_cast<int16_t>(kelmo::load_be16(p->dseg[0]));
}

void Astore_rtn_code(ProgramRecord *p) {
  if (p && p->dseg[0] && p->dseg_size[0] >= 2)
    kelmo::store_be16(p->dseg[0], static_cast<uint16_t>(*Astdlib_return_code()));
}

void Atranslate_call_name(char *buffer, size_t size) {
  if (AcallConfig.code_mapping) {
    int kind = 0;
    const char *to = ACGetValueTrans(buffer, &kind);
    if (to && *to && strcmp(to, buffer) != 0) {
      if (trace_on()) eprintf("Translate '%s' to '%s'\n", buffer, to);
      snprintf(buffer, size, "%s", to);
    }
  }
  const int mode = AcallConfig.code_case;
  if (mode == 0) return;
  char *from = buffer;
  if (mode == 3 || mode == 4) {
    char *slash = strrchr(buffer, '/');
    if (slash) from = slash + 1;
  }
  for (char *c = from; *c; ++c)
    *c = static_cast<char>(mode == 1 || mode == 3 ? tolower(static_cast<unsigned char>(*c))
                                                 : toupper(static_cast<unsigned char>(*c)));
}

void Aload_call_name(int operand, const char *name, char *buffer) {
  const unsigned char *text = reinterpret_cast<const unsigned char *>(name);
  size_t length = name ? strlen(name) : 0;
  if (!name) {
    opPtr = &opA;
    A_load_op(static_cast<uint32_t>(operand));
    text = opA.address;
    length = opA.address && opA.size > 0 ? static_cast<size_t>(opA.size) : 0;
  }
  size_t n = 0;
  for (size_t i = 0; i < length && n < kCallNameMax && text[i]; ++i)
    if (text[i] != ' ') buffer[n++] = static_cast<char>(text[i]);
  buffer[n] = '\0';
  Atranslate_call_name(buffer, kCallNameMax + 1);
}

int try_calling(const char *name, int argc, CallParameter *args, int call_id, int keep) {
  const int mode = A_logical_cancels >= 0 ? A_logical_cancels : (Astop_run_returns ? keep : 0);
  const char *prefix = ACGetValueRaw("CODE_PREFIX", 0);
  if (!prefix) prefix = "";
  ProgramThreadInfo *caller = ApPTInfo;

  // In memory.
  for (AListNode *n = ApCurThread && ApCurThread->program_list ? ApCurThread->program_list->first : nullptr; n;
       n = n->next) {
    auto *r = static_cast<ProgramThreadInfo *>(n->data);
    ProgramRecord *p = r->program;
    if (!p || (mode == 2 && p->cancelled) || !names_program(p, name)) continue;
    if ((AcallConfig.recursion || p->rdepth) && p->residence <= 2)
      return call_recursive(p, name, argc, args, call_id, caller, prefix, mode);
    if (ActiveDepth(p) > 0) {
      set_error(kErrInUse);
      return -1;
    }
    if (A_logical_cancels_stats) ++p->in_memory;
    if (A_logical_cancels_trace && p->cancelled)
      eprintf("[LC] %s found in memory (logically cancelled)\n", name);
    EntryPoint *entry = nullptr;
    if (CallEntryPoint(name, argc, args, p, &entry, r, nullptr) != 1) return -1;
    return remember_call(caller, call_id, name, p, entry, r);
  }

  // Members of the loaded object libraries.
  int index = 0;
  EntryPoint *entry = nullptr;
  if (ProgramRecord *h = Afind_link_entry(name, &index, &entry, kLinkProgram)) {
    const auto &e = static_cast<const ProgramLinkEntry *>(h->link_table)[index];
    Aclose_obj_file();
    const int fd = os_open(h->filename, OS_OPEN_READ);
    if (fd < 0) {
      set_error(kErrMissing);
      return -1;
    }
    ProgramRecord *p = new_program(h->filename, name, prefix, mode);
    if (!p) {
      os_close(fd);
      return -1;
    }
    if (A_logical_cancels_stats) ++p->in_linktbl;
    return enter_new(p, name, argc, args, call_id, caller, fd, static_cast<long>(e.offset), mode, false);
  }

  // Mode 2: a cancelled copy loaded under the same code prefix.
  if (mode == 2)
    for (AListNode *n = ApCurThread && ApCurThread->program_list ? ApCurThread->program_list->first : nullptr; n;
         n = n->next) {
      auto *r = static_cast<ProgramThreadInfo *>(n->data);
      ProgramRecord *p = r->program;
      if (!p || !p->cancelled || !p->filename || !strstr(p->filename, name) || !p->cp || strcmp(p->cp, prefix) != 0)
        continue;
      if (A_logical_cancels_stats) ++p->in_memory_lc2;
      EntryPoint *entry = nullptr;
      return CallEntryPoint(name, argc, args, p, &entry, r, nullptr) == 1 ? 1 : -1;
    }

  // Along CODE_PREFIX.
  Aclose_obj_file();
  const char *suffix = ACGetValueString("CODE_SUFFIX", 0);
  if (!suffix) suffix = ".zak";
  const bool default_suffix = strcmp(suffix, ".zak") == 0;
  if (Atrace_level > 1) eprintf("In call_cobol()\n\tcode_prefix = %s\n", prefix);
  char element[A_PATH_ELEMENT_SIZE];
  const char *cursor = nullptr;
  for (int first = 1; Aget_path_element(element, name, prefix, first, &cursor); first = 0) {
    char path[1024];
    if (strcmp(element, "^") == 0) {
      const char *dir = this_pgm && this_pgm->dir ? this_pgm->dir : "";
      if (Atrace_level > 1) eprintf("Searching in caller's directory \"%s\"\n", dir);
      snprintf(path, sizeof path, "%s", dir);
    } else {
      snprintf(path, sizeof path, "%s", element);
    }
    if (!AconcatPath(path, name, sizeof path)) continue;
    if (IsRemoteObjectCall(path) && ZakConnectCallRemoteFunc && ACGetValueBool("ZAKCONNECT", 0)) {
      if (trace_on()) cobexec::eprint_message(700, "Try loading '%1'...\n", path);
      const int remote = Aremote_call(path, argc, args);
      if (remote == -2) {
        stop_runtime(static_cast<int>(*Astdlib_return_code()), A_STOP_NORMAL, nullptr);
        return 2;
      }
      if (remote == 0) {
        if (trace_on()) Aprint_loaded(path);
        return 2;
      }
      if (remote == 1) {
        if (trace_on()) eprintf("%s: %s\n", path, message_get(618, 0, "No such file or directory"));
      } else if (remote != -1) {
        set_error(static_cast<short>(remote));
        return -1;
      }
    }
    const int added = apply_suffix(path, suffix, sizeof path);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (trace_on()) cobexec::eprint_message(700, "Try loading '%1'...\n", path);
      int fd = os_prefetch_obj_open(path, 32);
      if (fd >= 0 && is_shared_library_file(fd, name)) {
        // Left to the shared-library step that follows the program search.
        os_close(fd);
        fd = -1;
      }
      if (fd >= 0) {
        ProgramRecord *p = new_program(path, name, prefix, mode);
        if (!p) {
          os_close(fd);
          return -1;
        }
        if (A_logical_cancels_stats) ++p->from_disk;
        return enter_new(p, name, argc, args, call_id, caller, fd, 0, mode, true);
      }
      if (trace_on()) eprintf("%s: %s\n", path, strerror(errno));
      if (!(added && default_suffix) || attempt == 1) break;
      path[strlen(path) - strlen(suffix)] = '\0';
    }
  }
  set_error(kErrMissing);
  return 0;
}

static int Acall_verb_unblocked(int operand, const char *given, int flags, int call_id);

// The profiler's timer is held back while the program tables change; the
// called program's call count goes up once it is entered.
int Acall_verb(int operand, const char *given, int flags, int call_id) {
  Aprofile_block();
  const int result = Acall_verb_unblocked(operand, given, flags, call_id);
  Aprofile_unblock();
  return result;
}

static int Acall_verb_unblocked(int operand, const char *given, int flags, int call_id) {
  const int err_ok = Xcall_err_ok;
  Xcall_err_ok = 0;
  set_exception(0);
  ProgramThreadInfo *caller = ApPTInfo;
  ProgramRecord *calling = Apgm;
  if (caller) caller->saved_return_code = *Astdlib_return_code();
  int argc = 0;
  CallParameter *args = Acall_arguments(caller, &argc);
  if (A_logical_cancels_stats) ++AnCall;
  AdllCalled = 0;
  if (calling && calling->compat < 20) Aset_rtn_code(calling);
  SyncPgm();

  char name[kCallNameMax + 1];
  bool loaded = false;
  if (!(flags & 0x80) || trace_on()) {
    Aload_call_name(operand, given, name);
    loaded = true;
  }
  int result = -1;
  bool searched = false;
  if (reuse_call(caller, call_id, loaded ? name : nullptr, argc, args)) {
    result = 0;
    goto done;
  }
  if (!loaded) Aload_call_name(operand, given, name);
  // An empty name is a missing program, not whatever error came before.
  if (!name[0]) {
    set_error(kErrMissing);
    goto failed;
  }
  CurrentCall = CurrentCallRecord{};
  {
    char upper[kCallNameMax + 1];
    size_t i = 0;
    for (; name[i]; ++i) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
    upper[i] = '\0';

    if (Adynamic_function_match(upper)) {
      AtestShared(nullptr, 0, 0, 0);
      int cancelable = 0;
      if (void *f = shared_function(name, &cancelable)) {
        AdllCalled = 1;
        call_direct(name, f, 0, argc, args);
        result = 1;
        goto done;
      }
      searched = true;
    }

    // A routine of the display host's libraries: it runs there, and a
    // routine it does not have is a missing program (ON EXCEPTION).
    if (Adisplay_host() && IsDisplayHostFilename(name)) {
      const char *routine = SkipDisplayHostPrefix(name);
      // GetLastError without arguments is answered here, from what the
      // display host reported with this thread's last call there.
      if (argc == 0 && strcmp(routine, "GetLastError") == 0) {
        *Astdlib_return_code() = static_cast<long>(*oop_thin_last_error());
      } else if (oop_call_thinclient(routine, argc, args) != 1) {
        goto failed;
      }
      AdllCalled = 1;
      result = 1;
      goto done;
    }

    if (CallIndexEntry *e = Acall_index_find(upper)) {
      if (e->kind == CALL_INDEX_STDLIB || e->kind == CALL_INDEX_LIBTABLE) {
        CurrentCall.kind = 2;
        unsigned char *state = cancel_state(intrinsic_index(e));
        // Library routines see their arguments as argument descriptors.
        const int rc = Acall_library_routine(e->name, e->routine, argc, args, state ? *state : 0);
        if (rc != 0) {
          stop_runtime(rc, A_STOP_NORMAL, nullptr);
          return 1;
        }
        if (state) *state = 1;
      } else {
        CurrentCall.kind = 3;
        call_direct(e->name, e->routine, direct_return_kind(e->name), argc, args);
      }
      result = 1;
      goto done;
    }

    CurrentCall.kind = 1;
    if (Aregistered_sub) {
      void *vector[kMaxDirectWords + 2] = {upper};
      const int n = argc < kMaxDirectWords ? argc : kMaxDirectWords;
      for (int k = 0; k < n; ++k) vector[k + 1] = args[k].address;
      const int rc = Aregistered_sub(n + 1, vector);
      if (rc > 0) {
        if (trace_on()) eprintf("registered sub() requested STOP RUN\n");
        stop_runtime(rc, A_STOP_NORMAL, nullptr);
        return 1;
      }
      if (rc == 0) {
        result = 1;
        goto done;
      }
    }
    {
      // The hook module's dispatcher reads its texts within the items.
      void *vector[kMaxDirectWords + 2] = {upper};
      const int n = argc < kMaxDirectWords ? argc : kMaxDirectWords;
      for (int k = 0; k < n; ++k) vector[k + 1] = args[k].address;
      g_sub_args = args;
      g_sub_count = n;
      const int rc = sub(n + 1, vector);
      g_sub_args = nullptr;
      g_sub_count = 0;
      if (rc > 0) {
        if (trace_on()) eprintf("sub() requested STOP RUN\n");
        stop_runtime(rc, A_STOP_NORMAL, nullptr);
        return 1;
      }
      if (rc == 0) {
        result = 1;
        goto done;
      }
    }
    CurrentCall.kind = 0;
    if ((ACGetValueBool("USE_CICS", 0) && strncmp(upper, "CICS", 4) == 0) ||
        (ACGetValueBool("USE_MQSERIES", 0) && strncmp(upper, "MQ", 2) == 0)) {
      const int rc = upper[0] == 'C' ? CallCICS(name, argc, args, 0) : CallMQSeries(name, argc, args, 0);
      if (rc == 0) {
        result = 0;
        goto done;
      }
    }

    const int found = try_calling(name, argc, args, call_id, 0);
    if (found == 1) {
      ApPTInfo->caller_kind = kCallerCall;
      if (ProgramProfile *pp = static_cast<ProgramProfile *>(ApPTInfo->program ? ApPTInfo->program->profile_counts : nullptr))
        pp->calls = Aprofile_add(pp->calls, 1);
      result = 0;
      goto done;
    }
    if (found == 2) {
      result = 1;
      goto done;
    }
    if (found < 0) goto failed;

    const char *ext = ACGetValueString("SHARED_LIBRARY_EXTENSION", 0);
    if (!ext || !*ext) ext = ".so";
    if (strstr(name, ext)) {
      if (AtestShared(name, 0, 1, 1)) {
        result = 1;
        goto done;
      }
      set_error(kErrMissing);
      goto failed;
    }
    if (Ashared_list_exists() && !searched) {
      int cancelable = 0;
      if (void *f = shared_function(name, &cancelable)) {
        AdllCalled = 1;
        call_direct(name, f, 0, argc, args);
        result = 1;
        goto done;
      }
    }
    if (hp3000cobol && argc > 0 && (strcmp(name, ".LEN.") == 0 || strcmp(name, ".len.") == 0 ||
                                    strcmp(name, ".LOC.") == 0 || strcmp(name, ".loc.") == 0)) {
      *Astdlib_return_code() = toupper(static_cast<unsigned char>(name[2])) == 'E'
                                   ? static_cast<long>(args[0].length)
                                   : reinterpret_cast<long>(args[0].address);
      result = 1;
      goto done;
    }
    set_error(kErrMissing);
  }

failed:
  if (err_ok) {
    set_exception(1);
  } else {
    const int code = *Astdlib_A_call_err();
    Aload_call_name(operand, given, name);
    call_error_procedures(255, A_STOP_FATAL, "%s: %s\n", name, Acall_error_text(code));
  }
  Apop_call_arguments(caller);
  InformCallStatus(err_ok ? 1 : 0);
  return -1;

done:
  // A routine's return code reaches the caller's RETURN-CODE item.
  if (result == 1 && calling && calling == Apgm && calling->compat < 20) Astore_rtn_code(calling);
  set_exception(0);
  Apop_call_arguments(caller);
  InformCallStatus(0);
  return result;
}

void *ASetCallVariables(const char *name, AHandle value, long number, int show) {
  if (!name) return nullptr;
  const char *text = value ? AStringGet(value) : nullptr;
  if (strcmp(name, "CLOSE_ON_EXIT") == 0) AcallConfig.close_on_exit = static_cast<uint8_t>(value || number ? number : 0);
  else if (strcmp(name, "CODE_CASE") == 0) AcallConfig.code_case = static_cast<uint8_t>(number);
  else if (strcmp(name, "CODE_MAPPING") == 0) AcallConfig.code_mapping = static_cast<uint8_t>(number);
  else if (strcmp(name, "RECURSION") == 0) AcallConfig.recursion = static_cast<uint8_t>(number);
  else if (strcmp(name, "RECURSION_DATA_GLOBAL") == 0) AcallConfig.recursion_data_global = number ? 1 : 0;
  else if (strcmp(name, "CALL_HASH_SIZE") == 0) Acall_hash_size = static_cast<short>(value || number ? number : 31);
  else if (strcmp(name, "SHARED_LIBRARY_LIST") == 0) {
    if (show) cobexec::eprint_message(1391, "Set variable '%1' to value", name), eprintf(" '%s'\n", text ? text : "");
    char element[A_PATH_ELEMENT_SIZE];
    const char *cursor = nullptr;
    for (int first = 1; text && Aget_path_element(element, nullptr, text, first, &cursor); first = 0)
      if (element[0]) AtestShared(element, 0, 0, 0);
  } else if (strcmp(name, "DYNAMIC_FUNCTION_CALLS") == 0) {
    if (show) cobexec::eprint_message(1391, "Set variable '%1' to value", name), eprintf(" '%s'\n", text ? text : "");
    Aset_dynamic_functions(text);
  }
  return nullptr;
}
