// Class and method names: the name hash, the normalisation of class and
// method names, and the searches for loaded classes, objects and methods.
#include <string.h>

#include "kelmo/list.h"
#include "runtime/internal/call.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

uint32_t oop_string_hash(const char *name) {
  uint32_t h = 0;
  if (!name) return 0;
  for (uint32_t i = 0; name[i]; ++i)
    h += (i + 1) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i])));
  return h;
}

void oop_load_call_name(int operand, const char *name, size_t length, char *buffer, size_t size) {
  if (!buffer || size == 0) return;
  const unsigned char *text = reinterpret_cast<const unsigned char *>(name);
  if (!name) {
    opPtr = &opA;
    A_load_op(static_cast<uint32_t>(operand));
    text = opA.address;
    length = opA.address && opA.size > 0 ? static_cast<size_t>(opA.size) : 0;
  }
  // The name is cut at what the normalisation keeps before anything else
  // sees it: a longer name never reaches past the buffer.
  size_t keep = size - 1 < static_cast<size_t>(kOopNameMax) ? size - 1 : static_cast<size_t>(kOopNameMax);
  size_t n = 0;
  for (size_t i = 0; i < length && n < keep && text[i]; ++i)
    if (text[i] != ' ') buffer[n++] = static_cast<char>(text[i]);
  buffer[n] = '\0';
  Atranslate_call_name(buffer, size);
}

namespace {

template <typename F>
ProgramRecord *walk_programs(F match) {
  if (!ApCurThread || !ApCurThread->program_list) return nullptr;
  for (AListNode *n = ApCurThread->program_list->first; n; n = n->next) {
    ProgramThreadInfo *r = static_cast<ProgramThreadInfo *>(n->data);
    if (r && r->program && match(r->program)) return r->program;
  }
  return nullptr;
}

}  // namespace

ProgramRecord *find_oop_classHoriz(uint32_t key) {
  // Only class programs: a plain program (key 0) or a superclass record
  // that is not loaded is no class.
  return walk_programs([key](ProgramRecord *p) { return p->is_class && p->class_key == key; });
}

int verify_oop_handle(ProgramRecord *record) {
  if (!record) return 0;
  return walk_programs([record](ProgramRecord *p) { return p == record; }) ? 1 : 0;
}

ProgramRecord *find_oop_classVert(ProgramRecord *record, uint32_t key, int hint) {
  if (!record || !record->supers) return nullptr;
  if (hint >= 0 && hint < record->super_count && record->supers[hint].class_key == key)
    return &record->supers[hint];
  for (uint16_t i = 0; i < record->super_count; ++i)
    if (record->supers[i].class_key == key) return &record->supers[i];
  return nullptr;
}

namespace {

int method_by_key(const ProgramRecord *p, uint32_t key) {
  for (uint16_t i = 0; p->methods && i < p->method_count; ++i)
    if (p->methods[i].name && p->methods[i].key == key) return i;
  return -1;
}

}  // namespace

int oop_universal_search(ProgramRecord *record, uint32_t key, ProgramRecord **klass, int *method) {
  if (!record) return 0;
  int m = method_by_key(record, key);
  ProgramRecord *found = m >= 0 ? record : nullptr;
  // One level of superclasses, in array order.
  for (uint16_t i = 0; !found && record->supers && i < record->super_count; ++i)
    if ((m = method_by_key(&record->supers[i], key)) >= 0) found = &record->supers[i];
  if (!found) return 0;
  if (klass) *klass = found;
  if (method) *method = m;
  return 1;
}
