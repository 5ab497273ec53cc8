// The bulk-addition callbacks of indexed files: progress reports of the key
// build run the file's progress paragraph, rejected duplicates its
// declarative, both as nested PERFORMs inside the library's call.
#include "runtime/fsi/stmt/bulkadd.h"

#include <string.h>

#include <vector>

#include "cobexec/runtime.h"
#include "keldra/k5.h"
#include "kelmo/alloc.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

ABulkAddStatus AbulkAddStatus;

namespace cobexec::files {
namespace {

// PERFORM stack mark of the paragraphs run from the callbacks.
constexpr int kExceptionMark = 8;

// The open mode of each descriptor opened for bulk addition: at a CLOSE,
// where the keys are built, the state no longer holds it.
struct Opened {
  const unsigned char *descriptor;
  int mode;
};
std::vector<Opened> g_opened;

int opened_mode() {
  for (const Opened &o : g_opened)
    if (o.descriptor == file_ptr) return o.mode;
  return state_mode(state());
}

// The file the library reports on is the current one. While the run shuts
// down, the closes of the files left open build their keys after the
// programs and their descriptors are gone: no paragraph runs then.
bool current(void *h) { return !suppress_file_errors && file_ptr && h && h == handle(); }

// Runs paragraph entry p of the running program with the thread marked;
// file statements are refused meanwhile, since the library is inside the
// call that reported.
void run(uint16_t p, int status, unsigned char mark) {
  ThreadRecord *t = ApCurThread;
  const unsigned char kept = t ? t->file_state : 0;
  if (t) t->file_state = static_cast<unsigned char>(kept | mark | kFileStateInDeclarative);
  const uint16_t list[2] = {p, 0};
  Aperform_nested_paragraphs(Apgm, list, nullptr, kExceptionMark, status);
  if (t) t->file_state = kept;
}

uint16_t declarative() {
  if (suppress_file_errors || !Apgm) return 0;
  if (uint16_t d = own_declarative()) return d;
  // USE declaratives by open mode: information-block words 26, 28, 30, 32.
  const int m = opened_mode();
  const int at = m == 1 ? 26 : m == 2 ? 28 : m == 3 ? 30 : m == 6 ? 32 : 0;
  return at ? be16(Apgm->info, static_cast<size_t>(at)) : 0;
}

void on_progress(K5ProgressRecord *r) {
  if (!r || !current(r->handle)) return;
  const uint16_t p = codeset_out();  // an indexed file's progress paragraph
  if (!p) return;
  AbulkAddStatus.file = r->handle;
  AbulkAddStatus.key = static_cast<int16_t>(r->key);
  AbulkAddStatus.next = static_cast<int32_t>(r->key_count);
  AbulkAddStatus.done = static_cast<int64_t>(r->done);
  AbulkAddStatus.total = static_cast<int64_t>(r->total);
  run(p, 0, kFileStateInCallback);
}

void on_duplicate(K5DuplicateRecord *r) {
  if (!r || !r->record || !current(r->handle)) return;
  const uint16_t d = declarative();
  if (!d) return;
  set_condition(12);
  LoadFileStatus();
  unsigned char *area = record_area();
  const uint32_t size = max_size();
  unsigned char *saved = nullptr;
  if (area && size) {
    saved = static_cast<unsigned char *>(Amalloc(size, 0, __FILE__, __LINE__, "saved record area", nullptr));
    if (!saved) Amem_failure();
    memcpy(saved, area, size);
    memcpy(area, r->record, r->length < size ? r->length : size);
  }
  Aset_depend_item(static_cast<long>(r->length < size ? r->length : size));
  run(d, 22, 0);
  if (saved) {
    memcpy(area, saved, size);
    Afree(saved, __FILE__, __LINE__, nullptr);
  }
}

}  // namespace

void bulk_add_register(int mode) {
  bool known = false;
  for (Opened &o : g_opened)
    if (o.descriptor == file_ptr) {
      o.mode = mode;
      known = true;
    }
  // Without room for the entry the mode comes from the open state.
  if (!known) try {
      g_opened.push_back({file_ptr, mode});
    } catch (...) {
    }
  k5_register_progress(on_progress);
  k5_register_duplicate(on_duplicate);
}

}  // namespace cobexec::files
