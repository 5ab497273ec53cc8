// Program addresses as error messages, traces and the debugger show them;
// making an overlay segment resident; binary constants in operand records;
// the bucket of the runtime's 101-bucket name tables.
#include <stdio.h>
#include <string.h>

#include "kelmo/statusw.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/codecheck.h"
#include "runtime/internal/program.h"

namespace {

// A translated program's intermediate-code offset: the instruction whose
// runtime call the running program is in (or, for a program that is not
// running, the call it resumes after), by the translation's table of
// return points. False for other programs and for translations without a
// table.
bool translated_offset(const ProgramThreadInfo *r, const ProgramRecord *p, unsigned long *offset) {
  if (p->kind != kKindTranslatedIA32 || !p->cseg[0] || !p->native_operands) return false;
  const unsigned char *code = p->cseg[0], *operands = p->native_operands;
  if (operands < code || p->code_size < 4 || static_cast<uint64_t>(operands - code) > p->code_size - 4) return false;
  const auto inside = [&](const unsigned char *at) { return at && at > code && at <= operands; };
  const bool running = r == ApPTInfo && p == Apgm && inside(Anative_return_point);
  const unsigned char *at = running ? Anative_return_point : r->nativePc;
  if (!inside(at)) return false;
  uint32_t pcode = 0;
  const size_t stream = static_cast<size_t>(p->code_size - 4 - static_cast<uint64_t>(operands - code));
  if (!kelmo::obj::find_return_point(operands, stream, static_cast<uint32_t>(at - code), &pcode)) return false;
  *offset = pcode + (running ? Anative_statement_step : 0u);
  return true;
}

}  // namespace

unsigned long ulformat_pc(ProgramThreadInfo *r, ProgramRecord *p) {
  if (!r || !p || !r->state) return 0;
  if (Aruns_native(p->kind)) {
    unsigned long offset = 0;
    if (translated_offset(r, p, &offset)) return offset;
    if (!r->nativePc || !p->cseg[0]) return 0;
    return static_cast<unsigned long>(r->nativePc - p->cseg[0]);
  }
  bool running = r == ApPTInfo && p == Apgm;
  // The running program's segment base follows its record again.
  if (ApPTInfo && Apgm && ApPTInfo->program == Apgm && Apgm->cur_cseg < kCodeSlots)
    Acseg_base = Apgm->cseg[Apgm->cur_cseg];
  unsigned seg = running ? p->cur_cseg : r->cur_seg;
  unsigned char *pc = running ? APgmPC : r->saved_pc;
  unsigned char *base = seg < kCodeSlots ? p->cseg[seg] : nullptr;
  if (!pc || !base || pc < base) return static_cast<unsigned long>(p->cur_cseg) << 16;
  return (static_cast<unsigned long>(p->cur_cseg) << 16) | (static_cast<unsigned long>(pc - base) & 0xFFFFu);
}

const char *format_pc(ProgramThreadInfo *r, ProgramRecord *p) {
  static char text[16];
  snprintf(text, sizeof text, "%06lX", ulformat_pc(r, p) & 0xFFFFFFFFul);
  return text;
}

unsigned long AgetCurrentAddr(void) {
  if (!Apgm || !APgmPC || !Acseg_base || APgmPC < Acseg_base) return 0;
  return (static_cast<unsigned long>(Apgm->cur_cseg) << 16) |
         (static_cast<unsigned long>(APgmPC - Acseg_base) & 0xFFFFu);
}

unsigned long AdbgStatementAddr(void) {
  if (!Apgm || !ApPTInfo || !ApPTInfo->saved_pc) return 0;
  unsigned seg = ApPTInfo->cur_seg;
  unsigned char *base = seg < kCodeSlots ? Apgm->cseg[seg] : nullptr;
  if (!base || ApPTInfo->saved_pc < base) return 0;
  return (static_cast<unsigned long>(seg) << 16) |
         (static_cast<unsigned long>(ApPTInfo->saved_pc - base) & 0xFFFFu);
}

int hash_id(const char *name, int length) {
  if (!name || length <= 0) return 0;
  const auto *b = reinterpret_cast<const unsigned char *>(name);
  return (length + b[length - 1] + b[0]) % 101;
}

void load_ovly(int n) {
  ProgramRecord *p = Apgm;
  if (!p || n < 0 || p->ovly_in_use == n || !p->ovly_buf) return;
  if (!Acheck_obj_file()) return;
  // The overlay table: two 16-bit words per overlay in the extra segment.
  uint64_t at = 4u * static_cast<uint64_t>(n);
  if (!p->xseg || at + 4 > p->xseg_size) return;
  uint16_t block = kelmo::load_be16(p->xseg + at);
  uint16_t size = kelmo::load_be16(p->xseg + at + 2);
  if (size > p->ovly_size) return;  // a damaged table never overruns the buffer
  Acseg_base = p->ovly_buf;
  // The buffer no longer holds the overlay that was resident.
  p->ovly_in_use = -1;
  if (Aload(p->ovly_buf, size, block)) {
    p->cseg_size[16] = size;
    // Its code is checked as the loader checks the rest; code that fails
    // stays out of use.
    if (Acheck_overlay_code(p) == 0) p->ovly_in_use = static_cast<int16_t>(n);
  }
}

int mk_binary(OperandRecord *op, long value) {
  op->type = 30;
  op->digits = 5;
  op->size = 2;
  op->scale = 0;
  op->value64 = value;
  op->valueInside = 1;
  op->address = reinterpret_cast<unsigned char *>(&op->value64);
  return 5;
}

int mk_long(OperandRecord *op, long long value) {
  op->type = 30;
  op->digits = 20;
  op->size = 8;
  op->scale = 0;
  op->value64 = value;
  op->valueInside = 1;
  op->address = reinterpret_cast<unsigned char *>(&op->value64);
  return 20;
}
