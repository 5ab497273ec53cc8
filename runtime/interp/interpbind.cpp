// The interpreter's view of the running program: made from the program
// record and the program-thread record whenever the code selector enters a
// program, so that the loop and the decoder read one small record.
#include "kelmo/handle.h"
#include "kelmo/mpe.h"
#include "runtime/convert/arith.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/program.h"
#include "support/library/internal/objfile.h"

namespace {

InterpProgram g_view;

// The call's ordinal of LINKAGE item index, through the USING map of the
// entry point the program was entered by.
int using_ordinal(int index) {
  const ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->entry || index < 0 || index >= kEntryMapSlots) return index;
  return r->entry->map[index];
}

int call_parameter(int ordinal, unsigned char **address, int64_t *size) {
  const ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->params) return -1;
  if (ordinal < 0 || ordinal >= r->arg_count) return 0;
  *address = r->params[ordinal].address;
  *size = r->params[ordinal].length;
  return 1;
}

// The descriptor holds the pointer handle itself (the loader stored it
// there), not the pointer-table slot that gextptr_tbl reads one from.
unsigned char *external_item(uint32_t handle) {
  if (Adbg_ready) return nullptr;
  return static_cast<unsigned char *>(H_get_pointer(static_cast<AHandle>(handle)));
}

uint32_t overlay(int number) {
  load_ovly(number);
  const ProgramRecord *p = Apgm;
  return p && p->ovly_in_use == number ? p->cseg_size[16] : 0;
}

}  // namespace

void Ainterp_bind(void) {
  ProgramRecord *p = Apgm;
  if (!p) {
    Ainterp = nullptr;
    cobexec::set_running_cvt(nullptr);
    cobexec::arith::set_quotient_places(false);
    return;
  }
  InterpProgram &v = g_view;
  v = InterpProgram{};
  for (int i = 0; i < kCodeSlots; ++i) v.cseg[i] = p->cseg[i];
  if (!v.cseg[16]) v.cseg[16] = p->ovly_buf;
  v.cseg_count = p->cseg_count;
  ProgramThreadInfo *r = ApPTInfo && ApPTInfo->program == p ? ApPTInfo : nullptr;
  v.cur_seg = r ? r->cur_seg : p->cur_cseg;
  v.program_seg = &p->cur_cseg;
  v.thread_seg = r ? &r->cur_seg : nullptr;
  v.version = static_cast<signed char>(p->version);
  v.native = Aruns_native(p->kind);
  v.cvt_flags = p->cvt.flags;
  v.encoding = p->cvt.encoding;
  v.cvt = &p->cvt;
  // The numeric conversions and the arithmetic read the program's settings
  // and its quotient-places flag (bit 1 of the object header's flags).
  cobexec::set_running_cvt(&p->cvt);
  cobexec::arith::set_quotient_places((p->header_flags & kelmo::obj::kFlagRecordBit1) != 0);
  v.desc = p->xseg;
  v.dseg = p->dseg;
  v.dseg_count = p->dseg_count;
  v.long_data = p->long_data;
  v.thread_data = r && r->temp_data ? r->temp_data : p->thread_data;
  v.max_params = p->param_count;
  v.hp_compat = hp3000cobol;
  v.param_ordinal = using_ordinal;
  v.param = call_parameter;
  v.external = external_item;
  v.load_overlay = overlay;
  v.filename = p->filename;
  v.callname = p->callname;
  v.src_offset = static_cast<long>(p->debug_offset);
  v.fast_statements = !v.native && v.cseg_count == 1 && v.version >= 32 && !v.hp_compat && p->std;
  Ainterp = &v;
  Aindirects = p->indirects;
  Adseg0 = p->dseg[0];
  if (v.cur_seg < kCodeSlots && v.cseg[v.cur_seg]) Acseg_base = v.cseg[v.cur_seg];
  // The helpers of native code take operand offsets from this base.
  if (v.native && p->native_operands) Acseg_base = p->native_operands;
}
