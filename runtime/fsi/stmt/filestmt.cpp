// The file-statement frame: the check against declaratives, the I/O
// parameters, the statement's prologue, the work or its I/O handler, the
// post-handler and the I/O switch rule of each verb.
#include "runtime/internal/filestmt.h"

#include <string.h>

#include "cobexec/runtime.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"

namespace {

// One verb of the File instruction: its operation kind, the lock it reads
// with, and how the frame treats it.
struct FileVerb {
  int verb;
  int kind;
  int lock;
  bool stores_params;  // its parameter word or byte becomes io_params
  bool update;         // AisDoingFileUpdate while the work runs
  bool counts_switch;  // the I/O switch rule applies, also after a failed prologue
};
constexpr FileVerb kVerbs[] = {
    {10, kFileClose, 0, true, true, false},       {18, kFileDelete, 0, false, true, true},
    {52, kFileOpen, 0, true, false, false},       {56, kFileReadLock, 1, true, false, true},
    {58, kFileReadNextLock, 1, false, false, true}, {60, kFileRead, 0, true, false, true},
    {62, kFileReadNext, 0, false, false, true},   {66, kFileRewrite, 0, false, true, true},
    {86, kFileStart, 0, true, false, false},      {114, kFileUnlock, 0, false, false, false},
    {116, kFileWrite, 0, false, true, true},
};

// The verbs by opcode byte (their place in kVerbs + 1, 0 none): one load
// a statement instead of a search.
struct VerbIndex {
  uint8_t of[256];
  constexpr VerbIndex() : of() {
    for (size_t i = 0; i < sizeof kVerbs / sizeof kVerbs[0]; ++i) of[kVerbs[i].verb] = static_cast<uint8_t>(i + 1);
  }
};
constexpr VerbIndex kVerbIndex;

const FileVerb *find_verb(int verb) {
  if (verb < 0 || verb > 255 || !kVerbIndex.of[verb]) return nullptr;
  return &kVerbs[kVerbIndex.of[verb] - 1];
}

void work(const FileVerb &v, int file, int full_record) {
  switch (v.kind) {
    case kFileOpen: Afile_open(file); break;
    case kFileClose: Afile_close(file, 0); break;
    case kFileRead:
    case kFileReadLock: read_file(file, v.lock); break;
    case kFileReadNext:
    case kFileReadNextLock: read_next(file, v.lock, 0); break;
    case kFileWrite: write_file(file, 0, full_record); break;
    case kFileRewrite: rewrite_file(file, 0); break;
    case kFileDelete: rewrite_file(file, 1); break;
    case kFileStart: start_file(file); break;
    default: unlock_file(0); break;
  }
}

// The running program's profile counter of a file statement of this kind
// (null: the kind is not counted).
int32_t ProgramProfile::*profile_counter(int kind) {
  switch (kind) {
    case kFileOpen: return &ProgramProfile::opens;
    case kFileRead: case kFileReadLock: case kFileReadNext: case kFileReadNextLock:
    case kFileReadPrevious: case kFileReadPreviousLock: return &ProgramProfile::reads;
    case kFileStart: return &ProgramProfile::starts;
    case kFileWrite: return &ProgramProfile::writes;
    case kFileRewrite: return &ProgramProfile::rewrites;
    case kFileDelete: return &ProgramProfile::deletes;
    case kFileCommit: return &ProgramProfile::commits;
    case kFileRollback: return &ProgramProfile::rollbacks;
    default: return nullptr;
  }
}

// Ahas_io_handler's test in line: the frame asks it three times a statement.
inline bool has_handler(int which) {
  const ProgramThreadInfo *r = ApPTInfo;
  return r && r->io_handler[which];
}

// AbeginFileOp's work, in line for the frame.
inline void begin_file_op(int kind, int file, uint32_t statement) {
  if (Apgm && Apgm->profile_counts)
    if (int32_t ProgramProfile::*counter = profile_counter(kind)) Aprofile_count(counter);
  Ahandler_io_params = io_params;
  last_err[0] = fs_override[0] = '0';
  last_err[1] = fs_override[1] = '0';
  last_err[2] = fs_override[2] = '\0';
  if (ThreadRecord *t = ApCurThread) {
    t->file_state = static_cast<unsigned char>(t->file_state & ~kFileStateErrorPending);
    t->file_operand = file;
    t->file_statement = statement;
    t->file_op_kind = static_cast<unsigned char>(kind);
  }
  if (has_handler(0)) Ahandle_io(0, kind, file);
}

}  // namespace

extern "C" {

void AbeginFileOp(int kind, int file, uint32_t statement) { begin_file_op(kind, file, statement); }

void file_op2(int verb, int file, int params, uint32_t statement) {
  const FileVerb *v = find_verb(verb);
  if (!v) {
    failure(291);
    return;
  }
  ThreadRecord *t = ApCurThread;
  if (t && (t->file_state & kFileStateInDeclarative)) {
    AillegalDeclStatement();
    Arca.condition = 0;
    return;
  }
  if (v->stores_params) io_params = static_cast<uint16_t>(params);
  if (v->kind == kFileUnlock) Aload_file(file);
  int full_record = 0;
  if (v->kind == kFileWrite && t) {
    full_record = (t->file_state & kFileStateFullRecord) ? 1 : 0;
    t->file_state = static_cast<unsigned char>(t->file_state & ~kFileStateFullRecord);
  }
  begin_file_op(v->kind, file, statement);
  if (last_err[0] == '0') {
    if (v->update) AisDoingFileUpdate = 1;
    if (has_handler(1)) Ahandle_io(1, v->kind, file);
    else work(*v, file, full_record);
    if (last_err[0] == '0' && has_handler(2)) Ahandle_io(2, v->kind, file);
    if (v->update) {
      AisDoingFileUpdate = 0;
      if (A_debug && A_intrpt) A_do_interrupt();
    }
  }
  if (v->counts_switch) Acount_io_switch();
}

void file_op(int verb, int file, int params) { file_op2(verb, file, params, 0); }

void file_kind_op(int kind, int file, bool update, void (*body)(int file)) {
  ThreadRecord *t = ApCurThread;
  if (t && (t->file_state & kFileStateInDeclarative)) {
    AillegalDeclStatement();
    Arca.condition = 0;
    return;
  }
  AbeginFileOp(kind, file, static_cast<uint32_t>(AgetCurrentAddr()));
  if (last_err[0] == '0') {
    if (update) AisDoingFileUpdate = 1;
    if (Ahas_io_handler(1)) Ahandle_io(1, kind, file);
    else body(file);
    if (last_err[0] == '0' && Ahas_io_handler(2)) Ahandle_io(2, kind, file);
    if (update) {
      AisDoingFileUpdate = 0;
      if (A_debug && A_intrpt) A_do_interrupt();
    }
  }
}

int fileError(void) { return last_err[0] != '0' ? 1 : 0; }

}  // extern "C"

namespace cobexec::interp {

void display_statement(int has_operand, uint16_t mode) {
  w_canvas(8, nullptr, nullptr);
  conio.attributes = mode;
  set_runtime_var(1, &conio);
  Adisplay(has_operand ? 0 : 1);
  memset(&conio, 0, sizeof conio);
  w_flush(2);
  Acount_display_switch();
}

}  // namespace cobexec::interp

extern "C" void display(int item, int line_word) {
  if (item) A_load_op(static_cast<uint32_t>(item));
  cobexec::interp::display_statement(item != 0, static_cast<uint16_t>(line_word));
}
