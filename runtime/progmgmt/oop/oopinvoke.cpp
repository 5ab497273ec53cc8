// INVOKE: finding the class and the method, making objects (NEW), loading
// classes by name along CODE_PREFIX, entering a method with its LINKAGE and
// local data bound; RAISE on objects, INHERITS, and the exceptions and
// internal errors of the class layer.
//
// The interpreter runs these with its stop jumps armed and a declarative
// may be performed from here: plain C data only, nothing with a destructor.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/ldesc.h"
#include "kelmo/message.h"
#include "kelmo/pathlist.h"
#include "kelmo/statusw.h"
#include "runtime/internal/call.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/options.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/thread.h"
#include "runtime/lib/displayhost.h"
#include "support/library/internal/objfile.h"
#include "support/stdlib/internal/endian.h"
#include "zakterm/standin.h"
#include "runtime/internal/msgtext.h"

namespace {

// Flags of the INVOKE operand block.
constexpr uint16_t kByName = 0x01;     // the method field is the operand of the name
constexpr uint16_t kOwnMethod = 0x06;  // bits 1 and 2: a method of the running program
constexpr uint16_t kLoadClass = 0x10;  // bind the method in a class that is loaded now

constexpr int kConditionAny = 100, kConditionNoMethod = 101, kConditionLoad = 103, kConditionBadObject = 105;
constexpr char kNoMethod[] = "Universal Object refernce failed to find method ";
constexpr char kDisplayPrefix[] = "@[DISPLAY]:";
constexpr int kThinSizesLocal = 50;

void set_call_error(short code) { *Astdlib_A_call_err() = code; }

bool alphanumeric(uint8_t type) {
  switch (type) {
    case 3: case 7: case 9: case 10: case 12: case 13: return true;
    default: return false;
  }
}
constexpr uint8_t kObjectReference = 17;

// An object reference item holds the record's address in machine order; an
// item too short for an address holds none.
ProgramRecord *reference_in(const unsigned char *item, int64_t size) {
  if (!item || size < static_cast<int64_t>(sizeof(void *))) return nullptr;
  ProgramRecord *p;
  memcpy(&p, item, sizeof p);
  return p;
}
void store_reference(unsigned char *item, int64_t size, ProgramRecord *p) {
  if (!item || size <= 0) return;
  unsigned char bytes[sizeof p];
  memcpy(bytes, &p, sizeof p);
  memcpy(item, bytes, static_cast<size_t>(size) < sizeof p ? static_cast<size_t>(size) : sizeof p);
}

char *copy_text(const char *text) {
  const size_t n = strlen(text) + 1;
  auto *t = static_cast<char *>(Amalloc(static_cast<unsigned>(n), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "program name", nullptr));
  if (t) memcpy(t, text, n);
  return t;
}
void replace_text(char **field, const char *text) {
  char *t = copy_text(text);
  if (!t) return;
  Afree(*field, __FILE__, __LINE__, nullptr);
  *field = t;
}

const char *base_name(const char *path) {
  const char *slash = path ? strrchr(path, '/') : nullptr;
  return slash ? slash + 1 : (path ? path : "");
}

// The failure of a step that has no handler: "Internal Error in ROUTINE :
// return code : CODE" through the error procedures. The message may come
// from the message file: it is never used as a printf format.
void internal_error(const char *routine, const char *code) {
  char text[A_MESSAGE_BUFFER];
  msprintf(text, message_get(1970, 0, "Internal Error in %1 : return code : %s\n"), 1, routine);
  char out[A_MESSAGE_BUFFER + 64];
  const char *at = strstr(text, "%s");
  if (at) {
    snprintf(out, sizeof out, "%.*s%s%s", static_cast<int>(at - text), text, code, at + 2);
  } else {
    snprintf(out, sizeof out, "%s", text);
  }
  call_error_procedures(255, A_STOP_FATAL, "%s", out);
}

// The exception condition, else the internal error.
void raise_or_report(int condition, const char *routine, const char *code) {
  if (!oopThrowExcep(condition)) internal_error(routine, code);
}

// What an INVOKE in progress keeps for its end.
struct Invocation {
  ProgramThreadInfo *caller_pt;
  ProgramRecord *caller;
  int err_ok;
};

// The end of an INVOKE (entered or failed): the USE-set group goes and the
// call status reaches the thread waiting for it.
void finish(const Invocation &iv, int status) {
  Apop_call_arguments(iv.caller_pt);
  InformCallStatus(status);
}

// An INVOKE that entered nothing: the caller runs again (the Invoke's run
// stack entry goes) and the exception's declarative runs in it, or the run
// stops with the internal error.
void failed(const Invocation &iv, int condition, const char *routine, const char *code) {
  uint16_t depth = 0;
  if (oop_run_stack_depth() > 0) {
    // A resume address pushed for the caller's own method goes with it.
    if (ProgramRecord *back = pop_oop_run_stack(&depth))
      while (back->pc_used > depth) pop_oop_pc_stack(back);
  }
  Ainterp_bind();
  finish(iv, 1);
  raise_or_report(condition, routine, code);
}
void failed(const Invocation &iv, int condition, const char *routine, int code) {
  char digits[16];
  snprintf(digits, sizeof digits, "%d", code);
  failed(iv, condition, routine, digits);
}

// A record made for an object or a class that could not be loaded: off the
// call list and freed, the caller running again.
void drop_record(ProgramRecord *p, const Invocation &iv) {
  if (p) Afree_program(p);
  ApPTInfo = iv.caller_pt;
  Apgm = iv.caller;
}

// Enters the method of record p that binding prepared: p is the running
// program at the method's entry.
void enter(ProgramRecord *p, ProgramThreadInfo *r, unsigned char *entry) {
  AddToCallList(r);
  CopyToRunPgm(p);
  this_pgm = p;
  r->cur_seg = 0;
  p->cur_cseg = 0;
  Acseg_base = p->cseg[0];
  APgmPC = entry;
  r->saved_pc = entry;
  if (p->cvt.flags & kelmo::obj::kCvtPerformStack) Aoop_push_perform_mark(kPerformMarkProgram);
  AprofileResume();
  AarmThreadStep(AhCurThread);
}

// Binds method (or the method of key, method -1) in p: its linkage, then
// its locals. 0, or the failing step's result with its name in *step.
int bind(ProgramRecord *p, uint32_t key, int method, unsigned char **entry, int argc, const CallParameter *args,
         unsigned char *returning, const char **step) {
  const uint16_t before = p->entry_used;
  oop_run_stack_note_callee(p, before);
  int r = patch_oop_linkage(p, key, method, entry, argc, args, returning);
  if (r) {
    *step = "patch_oop_linkage";
    return r;
  }
  r = patch_oop_locals(p, key, method);
  if (r) {
    while (p->entry_used > before) pop_oop_entry_stack(p);
    *step = "patch_oop_locals";
    return r;
  }
  return 0;
}

}  // namespace

int oopThrowExcep(int condition) {
  int value = AGetExceptionCondition(condition);
  if (!value) value = AGetExceptionCondition(kConditionAny);
  if (!value) return 0;
  ASetExceptionCondition(value);
  return value;
}

void oop_internal_error(const char *routine, const char *code) { internal_error(routine, code); }

namespace {

// oop_setup_method_call without the exception: 0 entered, else the failing
// step's result with its name in *step.
int setup_call(int argc, CallParameter *args, ProgramRecord *record, int method, uint32_t key,
               unsigned char *returning, const char **step) {
  ProgramThreadInfo *r = FindPTInfo(record);
  if (!r) {
    *step = "do_oop_invoke";
    return 2;
  }
  unsigned char *entry = nullptr;
  const int result = bind(record, key, method, &entry, argc, args, returning, step);
  if (result) return result;
  r->arg_count = static_cast<uint16_t>(argc < 0 ? 0 : argc);
  if (r->param_owner == 0) r->params = args;
  enter(record, r, entry);
  return 0;
}

}  // namespace

int oop_setup_method_call(int argc, CallParameter *args, ProgramRecord *record, int method, uint32_t key,
                          unsigned char *returning) {
  const char *step = "";
  const int result = setup_call(argc, args, record, method, key, returning, &step);
  if (result) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", result);
    raise_or_report(kConditionBadObject, step, digits);
  }
  return result == 0;
}

uint32_t *oop_thin_last_error(void) {
  static uint32_t before_threads = 0;
  return ApCurThread ? &ApCurThread->last_error : &before_threads;
}

int oop_call_thinclient(const char *name, int argc, CallParameter *args) {
  long local[kThinSizesLocal];
  long *sizes = local;
  if (argc > kThinSizesLocal) {
    sizes = static_cast<long *>(Amalloc(static_cast<unsigned>(sizeof(long) * argc), A_MEM_CLASS_PROGRAMS, __FILE__,
                                        __LINE__, "Pointer PARAM sizes", nullptr));
    if (!sizes) {
      set_call_error(4);
      return -1;
    }
  }
  for (int i = 0; i < argc; ++i) sizes[i] = args ? static_cast<long>(args[i].length) : 0;
  long rc = 0;
  const int result = Athinapp_call(name, argc, args, sizes, &rc, oop_thin_last_error());
  if (sizes != local) Afree(sizes, __FILE__, __LINE__, nullptr);
  if (result == -1) {
    set_call_error(1);
    return -1;
  }
  *Astdlib_return_code() = rc;
  return 1;
}

int invoke_from_disk(const char *dir, const char *name, ProgramRecord *record, ProgramRecord *first_copy) {
  if (!name || !record) return 3;
  char path[1024];
  path[0] = '\0';
  if (dir && *dir) snprintf(path, sizeof path, "%s", dir);
  if (!AconcatPath(path, name, sizeof path)) {
    set_call_error(1);
    return 2;
  }
  char call[kCallNameMax + 1];
  snprintf(call, sizeof call, "%s", name);
  // A name with an extension is the file's own; the call name goes without it.
  char *dot = strrchr(call, '.');
  if (dot && !strchr(dot, '/')) {
    *dot = '\0';
  } else {
    const char *suffix = ACGetValueString("CODE_SUFFIX", 0);
    if (!suffix || !*suffix) suffix = ".zak";
    if (strlen(path) + strlen(suffix) + 1 > sizeof path) {
      set_call_error(1);
      return 2;
    }
    strcat(path, suffix);
  }
  if (Xconfig.listing) cobexec::eprint_message(700, "Try loading '%1'...\n", path);
  const int fd = os_open(path, OS_OPEN_READ);
  if (fd < 0) {
    set_call_error(1);
    return 2;
  }
  char folder[1024];
  snprintf(folder, sizeof folder, "%s", path);
  char *slash = strrchr(folder, '/');
  if (slash) *(slash == folder ? slash + 1 : slash) = '\0';
  else snprintf(folder, sizeof folder, ".");
  replace_text(&record->filename, path);
  replace_text(&record->callname, call);
  replace_text(&record->dir, folder);
  if (!record->filename || !record->callname || !record->dir) {
    os_close(fd);
    set_call_error(4);
    return 1;
  }
  ProgramRecord *prev = Apgm;
  ProgramThreadInfo *prev_pt = ApPTInfo;
  Link_oop_pgm_info(record);
  record->cacheIt = 0;
  const int loaded = Aload_pgm(record, fd, 0, nullptr, first_copy);
  if (loaded != 1) {
    // A record of its own goes; a superclass record stays with its class,
    // off the program list until it loads.
    if (record->handle) {
      Afree_program(record);
    } else if (head_pgm == record) {
      head_pgm = record->next;
    } else {
      for (ProgramRecord *q = head_pgm; q; q = q->next)
        if (q->next == record) {
          q->next = record->next;
          break;
        }
    }
    Apgm = prev;
    ApPTInfo = prev_pt;
    if (Xconfig.listing) eprintf("%s: load failed\n", path);
    return 3;
  }
  if (Xconfig.listing) Aprint_loaded(call);
  return 0;
}

int invoke_cobol(const char *name, ProgramRecord *record) {
  Aclose_obj_file();
  const char *prefix = ACGetValueRaw("CODE_PREFIX", 0);
  if (!prefix) prefix = "";
  if (!*prefix && ACGetValueBool("USE_CICS", 0)) prefix = ". ^";
  if (Atrace_level > 1) eprintf("In invoke_cobol()\n\tcode_prefix = %s\n", prefix);
  char element[A_PATH_ELEMENT_SIZE];
  const char *cursor = nullptr;
  int result = 2;
  for (int first = 1; Aget_path_element(element, name, prefix, first, &cursor); first = 0) {
    const char *dir = element;
    if (strcmp(element, "^") == 0) {
      dir = this_pgm && this_pgm->dir ? this_pgm->dir : "";
      if (Atrace_level > 1) eprintf("Searching in caller's directory \"%s\"\n", dir);
    }
    result = invoke_from_disk(dir, name, record, nullptr);
    // A file missing here may be found further on; anything else ends it.
    if (result != 2) return result;
  }
  set_call_error(1);
  return result;
}

int oop_cobol_call(const char *name, int argc, CallParameter *args, ProgramRecord *record) {
  if (Adisplay_host()) {
    char upper[kCallNameMax + 1];
    size_t i = 0;
    for (; name[i] && i < kCallNameMax; ++i) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
    upper[i] = '\0';
    const size_t n = sizeof kDisplayPrefix - 1;
    if (strncmp(upper, kDisplayPrefix, n) == 0) return oop_call_thinclient(name + n, argc, args) == 1 ? kOopThinClient : 2;
  }
  return invoke_cobol(name, record);
}

void do_oop_invoke(int operand) {
  // The operand block: RETURNING operand, flags, method field, class key,
  // superclass hint; the caller resumes behind it.
  const unsigned char *b = APgmPC;
  const uint16_t returning_operand = kelmo::load_be16(b);
  const uint16_t flags = kelmo::load_be16(b + 2);
  const uint16_t method_field = kelmo::load_be16(b + 4);
  const uint32_t class_key = kelmo::load_be32(b + 6);
  const int hint = kelmo::load_be16(b + 10);
  APgmPC += 12;
  Invocation iv = {ApPTInfo, Apgm, Xcall_err_ok};
  oop_run_stack_note_resume(APgmPC);
  if (iv.caller_pt) {
    iv.caller_pt->saved_pc = APgmPC;
    iv.caller_pt->cur_seg = Apgm ? Apgm->cur_cseg : 0;
  }

  // 1. The RETURNING item and the object operand.
  unsigned char *returning = nullptr;
  int64_t returning_size = 0;
  if (returning_operand) {
    opPtr = &opA;
    A_load_op(returning_operand);
    returning = opA.address;
    returning_size = opA.size;
  }
  opPtr = &opA;
  A_load_op(static_cast<uint32_t>(operand));

  // 2. The class.
  ProgramRecord *klass = nullptr;
  bool object = false;
  char class_name[kOopNameMax + 1] = "";
  if (alphanumeric(opA.type)) {
    oop_load_call_name(0, reinterpret_cast<const char *>(opA.address), opA.address && opA.size > 0 ? static_cast<size_t>(opA.size) : 0,
                       class_name, sizeof class_name);
    klass = find_oop_classHoriz(class_key);
  } else if (opA.type == kObjectReference) {
    ProgramRecord *p = reference_in(opA.address, opA.size);
    if (!verify_oop_handle(p)) {
      failed(iv, kConditionBadObject, "do_oop_invoke", "3");
      return;
    }
    object = true;
    klass = p;
    if (class_key && class_key != p->class_key)
      if (ProgramRecord *s = find_oop_classVert(p, class_key, hint)) klass = s;
  } else {
    klass = find_oop_classHoriz(class_key);
  }

  // 3. A method of the running program (or of its superclass).
  int method = method_field;
  uint32_t method_key = 0;
  bool new_instance = false;
  if ((flags & kOwnMethod) == kOwnMethod) {
    ProgramRecord *self = Apgm;
    klass = nullptr;
    if (self && (class_key == self->class_key || (flags & kLoadClass))) klass = self;
    else if (self) klass = find_oop_classVert(self, class_key, hint);
    // Without the class the resume address would be lost: nothing pushed.
    if (klass && push_oop_pc_stack(self, APgmPC)) {
      failed(iv, kConditionBadObject, "do_oop_invoke", "2");
      return;
    }
  } else if (flags & kByName) {
    // 4. The method by name.
    char method_name[kOopNameMax + 1];
    oop_load_call_name(method_field, nullptr, 0, method_name, sizeof method_name);
    if (strcasecmp(method_name, "NEW") == 0) {
      if (object) {
        failed(iv, kConditionBadObject, "do_oop_invoke", "1");
        return;
      }
      new_instance = true;
    } else {
      method_key = oop_string_hash(method_name);
      method = -1;
      if (klass) {
        ProgramRecord *owner = nullptr;
        if (!oop_universal_search(klass, method_key, &owner, &method)) {
          char routine[sizeof kNoMethod + kOopNameMax + 1];
          snprintf(routine, sizeof routine, "%s%s", kNoMethod, method_name);
          failed(iv, kConditionNoMethod, routine, "7");
          return;
        }
        klass = owner;
      }
    }
  }

  // 5. The arguments: the USE-set group the USING instructions left.
  int argc = 0;
  CallParameter *args = Acall_arguments(iv.caller_pt, &argc);
  set_call_error(0);
  Xcall_err_ok = 0;
  if (iv.caller_pt) iv.caller_pt->saved_return_code = *Astdlib_return_code();

  // 6. A new instance, or a class that is loaded now.
  if (new_instance || (!klass && (flags & kLoadClass))) {
    ProgramRecord *p = AllocPgm();
    if (!p) {
      failed(iv, kConditionLoad, "do_oop_invoke", new_instance && klass ? "4" : "6");
      return;
    }
    ProgramThreadInfo *r = FindPTInfo(p);
    int result;
    const char *routine;
    if (new_instance && klass) {
      p->class_key = klass->class_key;
      Aclose_obj_file();
      AddToCallList(r);
      routine = "invoke_from_disk";
      result = invoke_from_disk(klass->dir, base_name(klass->filename), p, klass);
    } else {
      if (!class_name[0]) {
        drop_record(p, iv);
        failed(iv, kConditionBadObject, "do_oop_invoke", "2");
        return;
      }
      AddToCallList(r);
      p->class_key = class_key;
      routine = "invoke_cobol";
      result = oop_cobol_call(class_name, argc, args, p);
      if (result == kOopThinClient) {
        // The display host ran it: nothing was loaded here.
        drop_record(p, iv);
        pop_oop_run_stack(nullptr);
        Ainterp_bind();
        finish(iv, 0);
        return;
      }
    }
    if (result) {
      if (result != 3) drop_record(p, iv);  // a failed load freed it already
      else {
        ApPTInfo = iv.caller_pt;
        Apgm = iv.caller;
      }
      failed(iv, kConditionLoad, routine, result);
      return;
    }
    if (flags & kLoadClass) {
      unsigned char *entry = nullptr;
      const char *step = "";
      const int bound = bind(p, method_key, method, &entry, argc, args, returning, &step);
      if (bound) {
        drop_record(p, iv);
        failed(iv, kConditionBadObject, step, bound);
        return;
      }
      r->arg_count = static_cast<uint16_t>(argc);
      if (r->param_owner == 0) r->params = args;
      enter(p, r, entry);
    } else {
      // The object's own code runs from its start and leaves through
      // ExitMethod back to the caller.
      store_reference(returning, returning_size, p);
      CopyToRunPgm(p);
      this_pgm = p;
      r->arg_count = 0;
    }
    Ainterp_bind();
    finish(iv, 0);
    return;
  }

  // 7. A method of a loaded class or object.
  if (!klass) {
    failed(iv, kConditionBadObject, "do_oop_invoke", "2");
    return;
  }
  const char *step = "";
  if (const int result = setup_call(argc, args, klass, method, method_key, returning, &step)) {
    failed(iv, kConditionBadObject, step, result);
    return;
  }
  Ainterp_bind();
  finish(iv, 0);
}

int oop_setup_to_run(int operand) {
  opPtr = &opA;
  A_load_op(static_cast<uint32_t>(operand));
  ProgramRecord *p = nullptr;
  if (alphanumeric(opA.type)) {
    char name[kOopNameMax + 1];
    oop_load_call_name(0, reinterpret_cast<const char *>(opA.address), opA.address && opA.size > 0 ? static_cast<size_t>(opA.size) : 0,
                       name, sizeof name);
    p = find_oop_classHoriz(oop_string_hash(name));
    if (!p) {
      internal_error("p_oop_setup_to_run", "1");
      return 0;
    }
  } else {
    p = reference_in(opA.address, opA.size);
    if (!verify_oop_handle(p)) {
      raise_or_report(kConditionBadObject, "p_oop_setup_to_run", "2");
      return 0;
    }
  }
  ProgramThreadInfo *r = FindPTInfo(p);
  if (!r) {
    internal_error("p_oop_setup_to_run", "2");
    return 0;
  }
  AddToCallList(r);
  r->arg_count = 0;
  if (r->param_owner == 0) r->params = nullptr;
  CopyToRunPgm(p);
  this_pgm = p;
  r->cur_seg = 0;
  p->cur_cseg = 0;
  Acseg_base = p->cseg[0];
  APgmPC = p->cseg[0];
  r->saved_pc = APgmPC;
  if (void *slot = Astd_data_address("EXCEPTION-OBJECT")) memcpy(slot, &p, sizeof p);
  return 1;
}

int oop_linked_load(int count) {
  ProgramRecord *self = Apgm;
  ProgramThreadInfo *self_pt = ApPTInfo;
  ThreadRecord *thread = ApCurThread;
  unsigned char *entries = APgmPC;
  unsigned char *resume = APgmPC + 4 * static_cast<size_t>(count);
  unsigned char *code_base = Acseg_base;
  ProgramRecord *running_before = this_pgm;
  APgmPC = resume;
  if (!self || count <= 0) return 0;
  // An object runs its class's code again: its superclasses are loaded once.
  if (self->supers) return count;
  ProgramRecord *supers = BlockAllocPgm(count);
  if (!supers) {
    raise_or_report(kConditionLoad, "BlockAllocPgm", "1");
    return 0;
  }
  self->supers = supers;
  self->super_count = static_cast<uint16_t>(count);
  auto restore = [&]() {
    ApCurThread = thread;
    Apgm = self;
    ApPTInfo = self_pt;
    Adseg0 = self->dseg[0];
    this_pgm = running_before;
    APgmPC = resume;
    Acseg_base = code_base;
  };
  for (int i = 0; i < count; ++i) {
    const unsigned index = kelmo::load_be16(entries + 4 * i);
    const unsigned descriptor = kelmo::load_be16(entries + 4 * i + 2);
    char name[kOopNameMax + 1] = "";
    if (descriptor >= 1 && descriptor <= self->std_count) {
      AloadAStd(static_cast<int>(descriptor));
      oop_load_call_name(0, reinterpret_cast<const char *>(opA.address), opA.address && opA.size > 0 ? static_cast<size_t>(opA.size) : 0,
                         name, sizeof name);
    }
    for (size_t k = 1; name[k]; ++k) name[k] = static_cast<char>(toupper(static_cast<unsigned char>(name[k])));
    int result = 3;
    if (index < static_cast<unsigned>(count) && name[0]) {
      ProgramRecord *rec = &supers[index];
      const uint32_t key = oop_string_hash(name);
      ProgramRecord *loaded = find_oop_classHoriz(key);
      if (loaded && loaded != rec)
        result = invoke_from_disk(loaded->dir, base_name(loaded->filename), rec, loaded);
      else
        result = invoke_cobol(name, rec);
      // Only a loaded superclass answers to its key.
      if (result == 0) rec->class_key = key;
    } else {
      set_call_error(3);
    }
    restore();
    Ainterp_bind();
    if (result) {
      const int error = *Astdlib_A_call_err();
      if (!oopThrowExcep(kConditionLoad))
        call_error_procedures(255, A_STOP_FATAL, "%s: %s\n", name[0] ? name : "INHERITS", Acall_error_text(error ? error : 3));
      return 0;
    }
  }
  return count;
}

void Aoop_invoke(int operand) {
  if (push_oop_run_stack(Apgm)) {
    APgmPC += 12;
    Invocation iv = {ApPTInfo, Apgm, 0};
    finish(iv, 1);
    raise_or_report(kConditionBadObject, "do_oop_invoke", "5");
    Ainterp_bind();
    return;
  }
  do_oop_invoke(operand);
  Ainterp_bind();
}

int Aoop_exit_method(int n) {
  ProgramRecord *p = Apgm;
  // Only the method's own entry: one without linkage and locals items has
  // none, and the entry below it is its caller's, whose buffers must stay.
  if (n == 0 && p && p->entry_used) {
    const int depth = oop_run_stack_entry_depth(p);
    if (depth < 0 || p->entry_used > depth) pop_oop_entry_stack(p);
  }
  uint16_t depth = 0;
  ProgramRecord *back = pop_oop_run_stack(&depth);
  if (!back) {
    // No INVOKE to go back to: the end of the program's run.
    const int result = exit_program_statement();
    if (result == 0) Ainterp_bind();
    return result;
  }
  // The resume address of a method of the caller's own, pushed after the
  // run stack entry; the saved program counter otherwise.
  if (back->pc_used > depth) APgmPC = pop_oop_pc_stack(back);
  Ainterp_bind();
  return 0;
}

void Aoop_raise(unsigned code, unsigned object) {
  if (object == 0 || code == 0) {
    if (object == 0 && code != 0) ASetExceptionCondition(static_cast<int>(code));
    return;
  }
  if (object == 0xFFFF) {
    // The running program raises it itself: its declarative returns behind
    // the RAISE, so no run stack entry would ever be taken off again.
    ASetExceptionCondition(static_cast<int>(code));
    return;
  }
  if (push_oop_run_stack(Apgm)) {
    raise_or_report(kConditionBadObject, "p_oop_setup_to_run", "3");
    return;
  }
  oop_run_stack_note_resume(APgmPC);
  if (!oop_setup_to_run(static_cast<int>(object))) {
    pop_oop_run_stack(nullptr);
    Ainterp_bind();
    return;
  }
  Ainterp_bind();
  int value = AGetExceptionCondition(static_cast<int>(code));
  if (!value) value = AGetExceptionCondition(kConditionAny);
  if (value) {
    ASetExceptionCondition(value);
  } else {
    pop_oop_run_stack(nullptr);
    Ainterp_bind();
  }
}
