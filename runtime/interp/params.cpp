// The parameter-entry side of CALL: FastParamI's outgoing entry, the
// LINKAGE check of CheckParam and SET ADDRESS OF a LINKAGE item.
#include <stdio.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/internal/interp.h"
#include "runtime/interp/params.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/startup.h"

namespace {

const char *const kNotPassed = "Use of a LINKAGE data item not passed by the caller\n";
const char *const kTooSmall = "Passed USING item (#%1) smaller than corresponding LINKAGE item\n";

// The incoming list's entry of USING parameter k (through the USING map
// from object version 52 on); null when the program has no list or no such
// entry.
CallParameter *using_entry(int k) {
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->params) return nullptr;
  int ordinal = k;
  if (Apgm && Apgm->version >= 52 && r->entry && k >= 0 && k < kEntryMapSlots)
    ordinal = r->entry->map[k];
  if (ordinal < 0 || ordinal >= r->arg_count) return nullptr;
  return &r->params[ordinal];
}

}  // namespace

namespace cobexec::interp {
unsigned char *using_address(int k) {
  const CallParameter *e = using_entry(k);
  if (e && e->address) return e->address;
  call_error_procedures_2551("%s", message_get(836, 0, kNotPassed));
  return nullptr;
}
CallParameter *using_parameter(int k) { return using_entry(k); }
}  // namespace cobexec::interp

extern "C" {
void fastParam(int descriptor, int mode);
void CheckParam(int param, unsigned offset, unsigned length, unsigned flags);
void setAddrPtr(int param, unsigned descriptor);

void CheckParam(int param, unsigned offset, unsigned length, unsigned flags) {
  const CallParameter *e = using_entry(param);
  if (!e || !e->address) {
    if (Atrace_level > 1) {
      const ProgramThreadInfo *r = ApPTInfo;
      eprintf("In CheckParam()\n");
      eprintf("\tApPTInfo->params = 0x%lX\n",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r ? r->params : nullptr)));
      if (r && r->params)
        eprintf("\tGET_PARAM_INFO(param)->addr = 0x%lX\n",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e ? e->address : nullptr)));
    }
    call_error_procedures_2551("%s", message_get(836, 0, kNotPassed));
    return;
  }
  if (!A_check_using) return;
  // The bytes the statement reaches, counted in 64 bits so that no offset,
  // index or length can wrap round to a small end. A pending reference
  // modification reaches from its start over its length, behind the item's
  // own offset and subscript.
  const int64_t index = flags ? Arca.index2 : Arca.index;
  int64_t end = static_cast<int64_t>(offset) + index;
  if (Arca.refmod) {
    const int64_t start = flags ? Arca.refstart2 : Arca.refstart;
    const int64_t size = flags ? Arca.refsize2 : Arca.refsize;
    end += start + size;
  } else {
    end += static_cast<int64_t>(length);
  }
  if (end > e->length || end < 0)
    cobexec::interp::using_item_too_small(param + 1);
}

void setAddrPtr(int param, unsigned descriptor) {
  CallParameter *e = using_entry(param);
  if (!e) {
    call_error_procedures_2551("%s", message_get(836, 0, kNotPassed));
    return;
  }
  OperandRecord pointer;
  AloadStd(&pointer, static_cast<int>(descriptor));  // adds index and clears it
  unsigned char *address = nullptr;
  if (pointer.address) memcpy(&address, pointer.address, sizeof address);
  e->address = address;
  e->length = 2147483647;
  if (A_ecn_3137) AbindParam(param);
  else AbindLinkage();
}

}  // extern "C"

// ---- The outgoing list ----
int Aoutgoing_capacity(const ProgramThreadInfo *record) {
  if (!record || !record->use_set || !record->program) return 0;
  const uint32_t bytes = record->program->use_acpt_size;
  return bytes > kParamListHeader ? static_cast<int>((bytes - kParamListHeader) / sizeof(CallParameter))
                                  : 0;
}

int Aoutgoing_append(ProgramThreadInfo *record, const CallParameter &e) {
  const int capacity = Aoutgoing_capacity(record);
  uint16_t count = 0;
  if (capacity > 0) memcpy(&count, record->use_set, 2);
  if (count >= capacity) {
    run_abort("Too many parameters for CALL in %s (room for %d)\n",
              record && record->program ? record->program->name : "the program", capacity);
    return 0;
  }
  memcpy(record->use_set + kParamListHeader + static_cast<size_t>(count) * sizeof(CallParameter), &e,
         sizeof e);
  ++count;
  memcpy(record->use_set, &count, 2);
  return 1;
}

extern "C" void fastParam(int descriptor, int mode) {
  ProgramRecord *p = Apgm;
  ProgramThreadInfo *r = ApPTInfo;
  if (!p || !r || descriptor < 1 || descriptor > p->std_count) return;
  const StdDescriptor &d = p->std[descriptor];
  unsigned char *base = (d.flags & kStdThreadRelative) ? r->temp_data : nullptr;
  CallParameter e = {};
  e.address = reinterpret_cast<unsigned char *>((base ? reinterpret_cast<uintptr_t>(base) : 0) +
                                                d.address + static_cast<uint64_t>(Arca.index));
  Arca.index = 0;
  e.length = static_cast<int32_t>(d.size);
  e.type = Atype_map[d.type < OP_TYPE_COUNT ? d.type : 0];
  e.digits = d.digits;
  e.scale = d.scale;
  e.mode = static_cast<uint8_t>(mode);
  Aoutgoing_append(r, e);
}

namespace cobexec::interp {
void fast_param(int descriptor, int mode) { fastParam(descriptor, mode); }
void check_param(int param, unsigned offset, unsigned length, unsigned flags) {
  CheckParam(param, offset, length, flags);
}
void set_addr_ptr(int param, unsigned descriptor) { setAddrPtr(param, descriptor); }
}  // namespace cobexec::interp

void cobexec::interp::using_item_too_small(int number) {
  char digits[16];
  snprintf(digits, sizeof digits, "%d", number);
  char text[A_MESSAGE_BUFFER];
  msprintf(text, message_get(837, 0, kTooSmall), 1, digits);
  call_error_procedures_2551("%s", text);
}
