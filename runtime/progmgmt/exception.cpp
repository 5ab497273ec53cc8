// Object exceptions and exception conditions: the stack of exception
// information that object-oriented COBOL, the screen manager and the
// runtime record, and the declaratives that an exception or an exception
// condition performs in the running program.
//
// The stops here leave through the stop jumps: plain C, no destructors.
#include <string.h>

#include "cobexec/interp.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/nestperf.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"

namespace {

struct ExceptionInfo {
  uint32_t code;
  char *source;       // "exception info source"
  char *description;  // "exception info description"
  char *help_file;    // "exception info help file"
  void *data;
  int64_t value;
  int16_t short_value;
};

constexpr uint32_t kRuntimeFirst = 0x80042000u, kRuntimeLast = 0x8004200Cu;
constexpr uint32_t kNoInformation = 0x80042004u;
constexpr const char *kRuntimeSource = "ZAKCOBOL-NX Exception";
constexpr const char *kSystemSource = "System Exception";
constexpr uint8_t kPerformDeclarative = 3;

ExceptionInfo *g_stack = nullptr;
int g_capacity = 0;
int g_top = 0;  // the next free entry
// The texts handed out by the last AGetExcepInfo, kept until the next one.
char *g_taken[3];
bool g_description_owned = false;

bool runtime_code(uint32_t code) { return code >= kRuntimeFirst && code <= kRuntimeLast; }

char *copy(const char *text, const char *what) {
  if (!text || !*text) return nullptr;
  const size_t n = strlen(text) + 1;
  char *p = static_cast<char *>(Amalloc(static_cast<unsigned>(n), 0, __FILE__, __LINE__, what, nullptr));
  if (p) memcpy(p, text, n);
  return p;
}

void free_texts(ExceptionInfo *e) {
  Afree(e->source, __FILE__, __LINE__, nullptr);
  Afree(e->description, __FILE__, __LINE__, nullptr);
  Afree(e->help_file, __FILE__, __LINE__, nullptr);
  e->source = e->description = e->help_file = nullptr;
}

void free_taken() {
  Afree(g_taken[0], __FILE__, __LINE__, nullptr);
  if (g_description_owned) Afree(g_taken[1], __FILE__, __LINE__, nullptr);
  Afree(g_taken[2], __FILE__, __LINE__, nullptr);
  g_taken[0] = g_taken[1] = g_taken[2] = nullptr;
  g_description_owned = false;
}

bool make_stack() {
  if (g_stack) return true;
  short depth = ACGetValueShort("PERFORM_STACK", 0);
  if (depth < 0) depth = 0;
  const int capacity = depth + 5;
  g_stack = static_cast<ExceptionInfo *>(Amalloc(static_cast<unsigned>(capacity * sizeof(ExceptionInfo)), 0,
                                                 __FILE__, __LINE__, "exception info stack", nullptr));
  if (!g_stack) return false;
  memset(g_stack, 0, static_cast<size_t>(capacity) * sizeof(ExceptionInfo));
  g_capacity = capacity;
  g_top = 0;
  return true;
}

inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Performs the declarative of entry n of the descriptor area (segment,
// offset, return slot); who names the routine in the trace line.
void perform_declarative(uint32_t n, const char *who) {
  const InterpProgram *pg = Ainterp;
  ProgramThreadInfo *r = ApPTInfo;
  ProgramRecord *p = Apgm;
  if (!pg || !p || !r || !pg->desc || (static_cast<uint64_t>(n) + 3) * 2 > p->xseg_size) {
    run_abort("Exception declarative %u of %s does not exist\n", n, p ? p->name : "the program");
    return;
  }
  // Native code never sees the interpreter's PERFORM: its declarative runs
  // nested, entered at the paragraph, before the routine that raised the
  // condition returns into the program's code.
  if (Aruns_native(p->kind)) {
    const uint16_t list[2] = {static_cast<uint16_t>(n), 0};
    Aperform_nested_paragraphs(p, list, nullptr, kPerformDeclarative, 0);
    // As the interpreter's return from the paragraph leaves it.
    Arca.condition = -1;
    return;
  }
  const unsigned char *entry = pg->desc + 2 * static_cast<size_t>(n);
  const uint32_t segment = be16(entry), offset = be16(entry + 2);
  const uint16_t slot = be16(entry + 4);
  const uint64_t back = static_cast<uint64_t>(pg->cur_seg) * 65536u + static_cast<uint64_t>(APgmPC - Acseg_base);
  ThreadRecord *t = ApCurThread;
  if ((p->cvt.flags & kelmo::obj::kCvtPerformStack) && t && t->perform_stack) {
    const long depth = (Arca.perfTop - static_cast<unsigned char *>(t->perform_stack)) /
                       static_cast<long>(kPerformEntrySize);
    if (depth >= t->perform_limit) {
      run_abort("%s", message_get(833, 0, "PERFORM stack overflow\n"));
      return;
    }
    Aperform_entry_write(Arca.perfTop, back, slot, kPerformDeclarative, 0);
    Arca.perfTop += kPerformEntrySize;
    t->perform_top = Arca.perfTop;
    if (Atrace_level > 2) eprintf("%s() setting perf_top to %d\n", who, static_cast<int>(depth + 1));
  } else {
    if (!r->stack || slot >= p->stack_word) {
      run_abort("Slot %u of %s does not exist\n", slot, p->name);
      return;
    }
    r->stack[slot] = back;
  }
  // Before version 73 the segment is made current (an overlay above 15);
  // from 73 on the code is one block addressed as segment * 65536 + offset.
  cobexec::interp::transfer(segment << 16 | offset, true);
}

}  // namespace

void ASetObjException(uint32_t code, const char *source, const char *description, const char *help_file,
                      void *data, int64_t value, int16_t short_value) {
  if (!make_stack()) {
    run_abort("%s", message_get(878, 0, "Out of memory"));
    return;
  }
  // A full stack keeps the newest: the oldest entry makes room.
  if (g_top >= g_capacity) {
    free_texts(&g_stack[0]);
    memmove(&g_stack[0], &g_stack[1], static_cast<size_t>(g_capacity - 1) * sizeof(ExceptionInfo));
    g_top = g_capacity - 1;
    memset(&g_stack[g_top], 0, sizeof(ExceptionInfo));
  }
  ExceptionInfo &e = g_stack[g_top];
  free_texts(&e);
  e.code = code;
  e.source = copy(source, "exception info source");
  e.description = copy(description, "exception info description");
  e.help_file = copy(help_file, "exception info help file");
  e.data = data;
  e.value = value;
  e.short_value = short_value;
  ++g_top;
  // No program here has an exception declarative yet (the loader keeps no
  // declarative number): the exception ends the run with its text.
  uint32_t got = 0;
  char *text = nullptr;
  AGetExcepInfo(&got, nullptr, &text, nullptr, nullptr, nullptr, nullptr);
  run_abort("%s\n", text ? text : "");
}

void ARaiseException(uint32_t code) {
  ASetObjException(code, runtime_code(code) ? kRuntimeSource : kSystemSource, nullptr, nullptr, nullptr, 0, 0);
}

void AGetExcepInfo(uint32_t *code, char **source, char **description, char **help_file, void **data,
                   int64_t *value, int16_t *short_value) {
  free_taken();
  if (!g_stack || g_top == 0) {
    if (code) *code = kNoInformation;
    if (source) *source = nullptr;
    if (description)
      *description = const_cast<char *>(message_get(1415, 0, "No exception information available"));
    if (help_file) *help_file = nullptr;
    if (data) *data = nullptr;
    if (value) *value = 0;
    if (short_value) *short_value = 0;
    return;
  }
  ExceptionInfo &e = g_stack[--g_top];
  // The texts pass to the caller's keeping until the next call.
  g_taken[0] = e.source;
  g_taken[1] = e.description;
  g_taken[2] = e.help_file;
  g_description_owned = true;
  if (!g_taken[0]) g_taken[0] = copy(runtime_code(e.code) ? kRuntimeSource : kSystemSource, "exception info source");
  if (!g_taken[1]) {
    AformatError(static_cast<int>(e.code), g_taken[0], &g_taken[1]);
    // The code table's texts are static; any other is a block of ours.
    g_description_owned = !(runtime_code(e.code) && g_taken[0] && strcmp(g_taken[0], kRuntimeSource) == 0);
  }
  e.source = e.description = e.help_file = nullptr;
  if (code) *code = e.code;
  if (source) *source = g_taken[0];
  if (description) *description = g_taken[1];
  if (help_file) *help_file = g_taken[2];
  if (data) *data = e.data;
  if (value) *value = e.value;
  if (short_value) *short_value = e.short_value;
}

void AExceptionExit(void) {
  free_taken();
  for (int i = 0; g_stack && i < g_capacity; ++i) free_texts(&g_stack[i]);
  Afree(g_stack, __FILE__, __LINE__, nullptr);
  g_stack = nullptr;
  g_capacity = g_top = 0;
}

// The exception-condition table holds (condition key, value) pairs; the
// value of an enabled condition is the declarative entry it performs.
int AGetExceptionCondition(int key) {
  const ProgramRecord *p = Apgm;
  if (!p || !p->except_conds) return 0;
  for (int i = 0; i < p->except_count; ++i)
    if (p->except_conds[2 * i] == key) return p->except_conds[2 * i + 1];
  return 0;
}

void ASetExceptionCondition(int n) {
  if (n <= 0) return;
  perform_declarative(static_cast<uint32_t>(n), "ASetExceptionCondition");
}

extern "C" int Araise_exception_condition(int n) {
  const int code = AGetExceptionCondition(n);
  if (!code) return 0;
  ASetExceptionCondition(code);
  return 1;
}
