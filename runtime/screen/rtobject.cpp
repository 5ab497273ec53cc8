// The object statements of a thin client's display host: the thread's
// current object context and its stack, getting an object from a control's
// property, and property calls on the display host's objects. Outside an
// application host they only keep the contexts and clear their operands.
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/thread.h"
#include "runtime/interp/params.h"
#include "zakterm/uivars.h"

namespace {

bool app_host() { return *Aui_w_application_host() != 0; }
bool tracing() {
  return ACGetValueBool("SCREEN_TRACE", 0) && (!ApCurThread || ApCurThread->screen_thread.depth == 0);
}
int version() { return Apgm ? Apgm->version : 0; }

uint32_t *stack(ThreadRecord *t) { return static_cast<uint32_t *>(t->object_contexts); }

// The 32-bit handle in an operand's first four bytes.
unsigned char *handle_bytes(uint32_t operand) {
  OperandRecord r{};
  OperandRecord *saved = opPtr;
  opPtr = &r;
  A_load_op(operand);
  opPtr = saved;
  return r.address && r.size >= 4 ? r.address : nullptr;
}

// Takes the statement's value list: copies of its descriptors (32 bytes
// each) and of its extended entries (8 bytes each); the list is emptied.
struct ListCopy {
  CallParameter *params = nullptr;
  unsigned char *extended = nullptr;
  int count = 0;
  bool ok = false;
  ListCopy() {
    ProgramThreadInfo *r = ApPTInfo;
    if (r && r->use_set && Aoutgoing_capacity(r) > 0) {
      uint16_t n = 0;
      memcpy(&n, r->use_set, 2);
      count = n > Aoutgoing_capacity(r) ? Aoutgoing_capacity(r) : n;
      memset(r->use_set, 0, 2);
    }
    const unsigned size = static_cast<unsigned>(count > 0 ? count : 1);
    params = static_cast<CallParameter *>(Amalloc(size * 32u, 0, __FILE__, __LINE__, "multiple PARAM_INFO", nullptr));
    extended = static_cast<unsigned char *>(Amalloc(size * 8u, 0, __FILE__, __LINE__, "multiple PARAM_INFO_EX", nullptr));
    ok = params && extended;
    if (!ok || count <= 0) return;
    memcpy(params, ApPTInfo->use_set + kParamListHeader, static_cast<size_t>(count) * sizeof(CallParameter));
    if (ApPTInfo->use_ex_set) memcpy(extended, ApPTInfo->use_ex_set, static_cast<size_t>(count) * 8u);
    else memset(extended, 0, static_cast<size_t>(count) * 8u);
  }
  ~ListCopy() {
    Afree(params, __FILE__, __LINE__, nullptr);
    Afree(extended, __FILE__, __LINE__, nullptr);
  }
  ListCopy(const ListCopy &) = delete;
  ListCopy &operator=(const ListCopy &) = delete;
};

}  // namespace

uint32_t Acurrent_object_context() { return ApCurThread ? ApCurThread->screen_thread.object_context : 0; }
void Aset_object_context(uint32_t object) {
  if (ApCurThread) ApCurThread->screen_thread.object_context = object;
}

int Ahost_property_call(int, int, int, const char *, int) {
  ListCopy list;
  if (!list.ok || !app_host()) return 0;
  // The display host's object calls are not part of this client yet: the
  // context is used up as the call would use it, and nothing answers.
  Aset_object_context(0);
  return 0;
}

void Aget_object(int property) {
  ListCopy list;
  if (!list.ok) return;
  const uint32_t old = Acurrent_object_context();
  if (app_host()) Aset_object_context(0);
  if (tracing()) {
    strace_indent();
    eprintf("!!!get object failed, old 0x%08x, new 0x%08x, property %d, control %u\n", old, Acurrent_object_context(),
            property, ApCurThread ? ApCurThread->screen_thread.current_control : 0u);
  }
}

void Apush_object() {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  if (t->object_context_count >= t->object_context_capacity) {
    const int capacity = t->object_context_capacity + 10;
    void *grown = t->object_contexts
                      ? Arealloc(t->object_contexts, static_cast<unsigned>(capacity) * 4u, __FILE__, __LINE__, nullptr)
                      : Amalloc(static_cast<unsigned>(capacity) * 4u, 0, __FILE__, __LINE__, "object context stack", nullptr);
    if (!grown) return;
    t->object_contexts = grown;
    t->object_context_capacity = capacity;
  }
  stack(t)[t->object_context_count++] = Acurrent_object_context();
  Aset_object_context(0);
}

void Apop_object() {
  ThreadRecord *t = ApCurThread;
  // Popping releases the object on the display host; without one the
  // stack stays as it is.
  if (!t || !app_host() || t->object_context_count <= 0) return;
  --t->object_context_count;
}

void Ause_object() {
  ThreadRecord *t = ApCurThread;
  // An empty stack has no top: the context stays as it is.
  if (!t || t->object_context_count <= 0) return;
  Aset_object_context(stack(t)[t->object_context_count - 1]);
  if (tracing()) {
    strace_indent();
    eprintf("use object context, 0x%08x\n", Acurrent_object_context());
  }
}

void Aset_object(uint32_t operand) {
  const uint32_t old = Acurrent_object_context();
  const uint32_t object = static_cast<uint32_t>(cobexec::interp::operand_integer(operand));
  Aset_object_context(object);
  if (tracing()) {
    strace_indent();
    eprintf("set object context, old 0x%08x, new 0x%08x\n", old, object);
  }
}

void Arelease_object(uint32_t operand) {
  if (unsigned char *p = handle_bytes(operand)) memset(p, 0, 4);
}

void Arelease_FinalObject(uint32_t operand) { Arelease_object(operand); }

bool Aobject_ext2(int code, int x) {
  const uint32_t n = static_cast<uint16_t>(x);
  switch (code) {
    case 46: Aget_object(static_cast<int>(cobexec::interp::operand_integer(n))); return true;  // GetObject
    case 48: Apush_object(); return true;                                                      // PushObject
    case 49: Apop_object(); return true;                                                       // PopObject
    case 50: Ause_object(); return true;                                                       // UseObject
    case 51: Aset_object(n); return true;                                                      // SetObject
    case 52:                                                                                   // ReleaseObject
      if (version() < 62) Arelease_object(n);
      else Arelease_FinalObject(n);
      return true;
    default: return false;
  }
}
