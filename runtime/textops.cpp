// The character instructions' operand handling: what the loop's cases call
// for MOVE, edited MOVE, the compares and the string statements.
#include "runtime/internal/textops.h"

#include "runtime/convert/convert.h"
#include "runtime/internal/compare.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/move.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/program.h"
#include "runtime/internal/strstmt.h"

namespace cobexec::textops {
namespace {

// Decodes operand n into record r.
void decode_into(OperandRecord *r, uint32_t n) {
  // A_load_op writes to the record opPtr points at, so the pointer is turned to r for the call and
  // put back for the instructions that follow.
  OperandRecord *saved = opPtr;
  opPtr = r;
  A_load_op(n);
  opPtr = saved;
}

// StdDescriptor x into r, with index (second: index2) added and cleared.
void std_into(OperandRecord *r, uint32_t x, bool second) {
  int64_t &offset = second ? Arca.index2 : Arca.index;
  // AloadStd consumes Arca.index only, so for the second operand index2 is moved into it and the
  // first index is kept aside. With index 4 and index2 8, the load sees 8; afterwards index2 is 0
  // and index is 4 again.
  const int64_t keep = second ? Arca.index : 0;
  Arca.index = offset;
  AloadStd(r, static_cast<int>(x));
  offset = 0;
  Arca.index = second ? keep : 0;
}

// The address table entry x plus an index register, which is cleared.
const unsigned char *indirect(uint32_t x, int64_t *offset) {
  // The register is cleared even when there is no table or the entry is null, so an old offset
  // cannot reach the next operand. A null entry stays null instead of becoming a small address.
  const unsigned char *p = Aindirects ? Aindirects[x] : nullptr;
  const int64_t o = *offset;
  *offset = 0;
  return p ? p + o : nullptr;
}

// The edit picture of StdDescriptor n in the descriptor area.
unsigned char *picture_of(uint32_t n) {
  // Descriptor numbers run from 1 to std_count; any other number, or a program without its tables,
  // gives no picture.
  if (!Apgm || !Apgm->std || n < 1 || n > Apgm->std_count || !Ainterp || !Ainterp->desc)
    return nullptr;
  // word2 counts in units of two bytes: a value of 10 is byte 20 of the descriptor area. It is
  // widened before the address is formed.
  return Ainterp->desc + 2 * static_cast<uint64_t>(Apgm->std[n].word2);
}

}  // namespace

void StBA(uint32_t n) {
  // Only opA is decoded here; opB must already hold the other operand from an earlier instruction.
  // The same holds for the other routines that use opB without loading it.
  decode_into(&opA, n);
  mv::move_alpha(&opA, &opB);
}

void MovNat(uint32_t n) {
  decode_into(&opA, n);
  mv::move_national(&opA, &opB);
}

void MovNumI(uint32_t n, uint32_t w1) { mv::AmoveNumeric(static_cast<int>(n), static_cast<int>(w1)); }

void StNumEdit(uint32_t n, int check) {
  std_into(&opA, n, false);
  // Set after the load, which fills the whole record and would overwrite the picture.
  opA.picture = picture_of(n);
  edit::move_n_edit(&opA, &opB, check, &Arca.condition);
}

void StAlpEditBA(uint32_t n) {
  std_into(&opA, n, false);
  opA.picture = picture_of(n);
  edit::move_a_edit(&opA, &opB);
}

int CmpBA(uint32_t n) {
  decode_into(&opA, n);
  return cmp::compare(&opA, &opB);
}

int TstAlpha(uint32_t n) {
  decode_into(&opA, n);
  return cmp::cmp_alpha(&opA);
}

int TstNumeric(uint32_t n) {
  decode_into(&opA, n);
  return cmp::comp_numeric(&opA);
}

int CmpDecI(uint32_t n, uint32_t w1, uint8_t relation, uint8_t layout) {
  // Both addresses are worked out before either is tested, so both index registers are cleared
  // even when the compare is skipped.
  const unsigned char *x = indirect(n, &Arca.index), *y = indirect(w1, &Arca.index2);
  if (!x || !y) return 0;
  return cmp::AcompareDecimal(x, y, relation, layout);
}

int CmpPackI(uint32_t n, uint32_t w1, uint8_t relation, uint8_t digits) {
  const unsigned char *x = indirect(n, &Arca.index), *y = indirect(w1, &Arca.index2);
  if (!x || !y) return 0;
  return cmp::AcomparePacked(x, y, relation, digits);
}

int CmpNum64I(uint32_t n, uint32_t w1, uint8_t relation, uint8_t steps) {
  OperandRecord x, y;
  // The first operand takes index and the second index2; the first load leaves index2 alone for
  // the second.
  std_into(&x, n, false);
  std_into(&y, w1, true);
  const cmp::Item64 a{x.address, x.type, static_cast<int>(x.size), x.digits};
  const cmp::Item64 b{y.address, y.type, static_cast<int>(y.size), y.digits};
  return cmp::AcompareNumeric64(a, b, relation, steps);
}

void PrepString(uint32_t n) {
  OperandRecord pointer;
  // Operand number 0 means that there is no pointer item; the record then stays unfilled and null
  // is passed on.
  if (n) decode_into(&pointer, n);
  str::init_string(&opB, n ? &pointer : nullptr, &Arca.condition);
}

void StringDelim(uint32_t n) {
  // A size of 0 becomes 1 before the operand is decoded; a size already set, such as 3, is kept.
  if (Arca.refsize == 0) Arca.refsize = 1;
  decode_into(&opA, n);
  str::string(&opA, &opB, &Arca.condition);
}

void StringSize(uint32_t n) {
  decode_into(&opA, n);
  // The null delimiter is what sets this apart from StringDelim, which passes opB.
  str::string(&opA, nullptr, &Arca.condition);
}

void DelimBefore(uint32_t n) {
  decode_into(&opA, n);
  str::delim_before(&opA);
}

void DelimAfter(uint32_t n) {
  decode_into(&opA, n);
  str::delim_after(&opA);
}

void UnstringDelim(uint32_t n, uint8_t all) {
  decode_into(&opA, n);
  str::set_delim(&opA, all);
}

void Unstring(uint32_t n) {
  decode_into(&opA, n);
  str::unstring(&opA, &opB);
}

void PrepInspect(uint32_t n, uint8_t flags) {
  if (n) decode_into(&opA, n);
  // opB is passed only when the replacing flag is set; otherwise it may hold an unrelated operand.
  str::prep_insp(n ? &opA : nullptr, flags, (flags & str::kReplacing) ? &opB : nullptr,
                 Arca.elemsize);
}

void Inspect(uint32_t n) {
  // This operand goes to opB, not opA, so an earlier opB is lost here.
  if (n) decode_into(&opB, n);
  str::new_inspect(n ? &opB : nullptr);
  // The element size served this statement through PrepInspect; it goes back to 1 for the next
  // one.
  Arca.elemsize = 1;
}

void InspConvert(uint32_t n) {
  decode_into(&opA, n);
  str::insp_converting(&opA, &opB);
}

void StPtrA(uint32_t n) {
  decode_into(&opA, n);
  int16_t result = 0;
  ops::StPtrA(&opA, &opB, regX, &result, &Arca.condition, running_cvt());
}

void PrepStrI(uint32_t n) {
  OperandRecord t;
  std_into(&t, n, false);
  str::PrepStrI(&t, &Arca.condition);
}

void PrepStrPtrI(uint32_t n, uint32_t w1) {
  OperandRecord t, p;
  std_into(&t, n, false);
  std_into(&p, w1, true);
  // The pointer's value is read into a plain integer first, so str::PrepStrPtrI needs no operand
  // record for it.
  const int32_t pointer = static_cast<int32_t>(load_value32(p.type, p.address, static_cast<int>(p.size), p.digits));
  Arca.index = Arca.index2 = 0;
  str::PrepStrPtrI(&t, pointer, &Arca.condition);
}

void StrSizeI(uint32_t n) {
  OperandRecord s;
  std_into(&s, n, false);
  str::StrSizeI(&s, &Arca.condition);
}

void StrDelimI(uint32_t n, uint32_t w1) {
  OperandRecord s;
  std_into(&s, n, false);
  // The delimiter is loaded into the shared opB, not a local record, and remains there after the
  // call.
  std_into(&opB, w1, true);
  Arca.index = Arca.index2 = 0;
  str::StrDelimI(&s, &opB, &Arca.condition);
}

void StPtrI(uint32_t n) {
  // str::StPtrI works on opB before descriptor n is loaded into opA; the numeric move then takes
  // both.
  str::StPtrI(&opB);
  std_into(&opA, n, false);
  int16_t result = 0;
  ops::move_num(&opA, &opB, 0, &result, &Arca.condition, running_cvt());
}

}  // namespace cobexec::textops
