// The character instructions' operand handling: what the loop's cases call
// for MOVE, edited MOVE, the compares and the string statements.
#include "runtime/interp/textops.h"

#include <string.h>

#include "kelmo/national.h"
#include "runtime/convert/convert.h"
#include "runtime/interp/compare.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/move.h"
#include "runtime/internal/numops.h"
#include "runtime/interp/opdecode.h"
#include "runtime/internal/program.h"
#include "runtime/interp/strstmt.h"

namespace cobexec::textops {
namespace {

// Decodes operand n into record r.
void decode_into(OperandRecord *r, uint32_t n) {
  if (inline_text_decode(r, n)) return;
  // A_load_op takes no record argument and finds its target through the global opPtr, so opPtr
  // points at r just for this call. Putting the saved value back keeps the caller's own target in
  // place.
  OperandRecord *saved = opPtr;
  opPtr = r;
  A_load_op(n);
  opPtr = saved;
}

// StdDescriptor x into r, with index (second: index2) added and cleared.
void std_into(OperandRecord *r, uint32_t x, bool second) {
  // The load gets its index through Arca.index, so for the second operand index2 is moved there
  // and the first index is set aside in keep. With index 4 and index2 10, a second load uses 10
  // and leaves index 4, index2 0; a first load uses 4 and leaves index 0, index2 10.
  intptr_t &offset = second ? Arca.index2 : Arca.index;
  const int64_t keep = second ? Arca.index : 0;
  Arca.index = offset;
  AloadStd(r, static_cast<int>(x));
  offset = 0;
  Arca.index = second ? keep : 0;
}

// The address table entry x plus an index register, which is cleared.
unsigned char *indirect(uint32_t x, intptr_t *offset) {
  unsigned char *p = Aindirects ? Aindirects[x] : nullptr;
  // The register is read and cleared even when there is no table or the entry is null, so a
  // used-up index can't shift a later operand. A null entry stays null instead of becoming null
  // plus an offset, which lets callers test the result.
  const int64_t o = *offset;
  *offset = 0;
  return p ? p + o : nullptr;
}

// The edit picture of StdDescriptor n in the descriptor area.
unsigned char *picture_of(uint32_t n) {
  // Descriptor numbers start at 1 and std_count itself is valid; 0 and anything above give no
  // picture.
  if (!Apgm || !Apgm->std || n < 1 || n > Apgm->std_count || !Ainterp || !Ainterp->desc)
    return nullptr;
  // word2 counts two-byte units, so 5 means byte 10 of the area. The cast comes before the
  // doubling so the product is formed in 64 bits.
  return Ainterp->desc + 2 * static_cast<uint64_t>(Apgm->std[n].word2);
}

// StdDescriptor x into r as std_into does; with refmod, the part that the
// pending reference modification names (second: refstart2 and refsize2),
// and refmod is cleared. An entry that names nothing is empty.
void std_part(OperandRecord *r, uint32_t x, bool second, bool refmod) {
  std_into(r, x, second);
  if (!r->address) r->size = 0;
  if (!refmod) return;
  // Cleared before the address test, so an operand without an address still uses up the pending
  // modification. The cut below is a byte offset from zero: refstart 2 and refsize 3 on an item at
  // address A give A + 2 with size 3, whatever size was loaded.
  Arca.refmod = 0;
  if (!r->address) return;
  r->address += second ? Arca.refstart2 : Arca.refstart;
  r->size = second ? Arca.refsize2 : Arca.refsize;
}

// An operand as the general converter takes it.
ArgumentDescriptor argument_of(const OperandRecord &r) {
  ArgumentDescriptor d{};
  d.a_address = r.address;
  d.a_size = r.size;
  // Types inside the map are translated; a type at or beyond OP_TYPE_COUNT goes through unchanged
  // instead of indexing past the table.
  d.a_type = r.type < OP_TYPE_COUNT ? Atype_map[r.type] : r.type;
  d.a_digits = static_cast<uint8_t>(r.digits);
  d.a_scale = static_cast<int8_t>(r.scale);
  return d;
}

}  // namespace

// Only opA is decoded here. opB must already be filled when this runs, as in the other forms that
// pass both records.
void StBA(uint32_t n) {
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
  // Set after the load because std_into fills the same record. n has to be a descriptor number
  // here, since it selects both the item and its picture; the picture is null when n is out of
  // range.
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
  // Both addresses are formed before either is tested, so both index registers are cleared even
  // when the compare is skipped and 0 is returned.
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
  // Local records keep opA and opB as they were. x uses up index and y uses up index2.
  OperandRecord x, y;
  std_into(&x, n, false);
  std_into(&y, w1, true);
  const cmp::Item64 a{x.address, x.type, static_cast<int>(x.size), x.digits};
  const cmp::Item64 b{y.address, y.type, static_cast<int>(y.size), y.digits};
  return cmp::AcompareNumeric64(a, b, relation, steps);
}

void PrepString(uint32_t n) {
  OperandRecord pointer;
  // n of 0 means there is no pointer operand: nothing is decoded and null is passed. The record
  // ends with this function, so its address must not be kept after the call.
  if (n) decode_into(&pointer, n);
  str::init_string(&opB, n ? &pointer : nullptr, &Arca.condition);
}

void StringDelim(uint32_t n) {
  // Raised before the decode, so neither the decode nor str::string meets a refsize of 0.
  if (Arca.refsize == 0) Arca.refsize = 1;
  decode_into(&opA, n);
  str::string(&opA, &opB, &Arca.condition);
}

void StringSize(uint32_t n) {
  decode_into(&opA, n);
  // The null in place of the delimiter record is what separates this form from StringDelim; opB is
  // left alone.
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
  // With n of 0, opA keeps its old content and null is passed instead. opB is handed over only
  // when the kReplacing bit is set, so it must be loaded beforehand in that case.
  if (n) decode_into(&opA, n);
  str::prep_insp(n ? &opA : nullptr, flags, (flags & str::kReplacing) ? &opB : nullptr,
                 Arca.elemsize);
}

void Inspect(uint32_t n) {
  if (n) decode_into(&opB, n);
  str::new_inspect(n ? &opB : nullptr);
  // PrepInspect passes elemsize on, so it goes back to 1 only after the inspect has run; the next
  // statement then starts from 1 unless something sets it again.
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
  // The pointer is read into a plain number and passed by value, so the item itself is not written
  // here; StPtrI does the storing later.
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
  // The delimiter goes into the shared opB and replaces what was there, while the sending item
  // stays local.
  std_into(&opB, w1, true);
  Arca.index = Arca.index2 = 0;
  str::StrDelimI(&s, &opB, &Arca.condition);
}

void StPtrI(uint32_t n) {
  // opB has to be set first because move_num then stores it into the item loaded in opA. The local
  // result is dropped.
  str::StPtrI(&opB);
  std_into(&opA, n, false);
  int16_t result = 0;
  ops::move_num(&opA, &opB, 0, &result, &Arca.condition, running_cvt());
}

// ---- Ext sub-operations ----

void LdBDelim() { str::delimiter(&opB); }
void LdBCount() { str::set_count(&opB); }
void LdBTally() { str::set_tally(&opB); }
void TstOverflow() { str::unstr_overflow(&Arca.condition); }

int TstClass(uint32_t v) {
  // An empty or missing item counts as a match, and this is decided before the class table is
  // looked for. Without a descriptor area any other item fails. v counts two-byte units, so 3
  // means byte 6.
  if (opB.size <= 0 || !opB.address) return 1;
  if (!Ainterp || !Ainterp->desc) return 0;
  return cmp::in_class(opB.address, opB.size, Ainterp->desc + 2 * static_cast<uint64_t>(v));
}

void MovSpecial(uint32_t n, int direction) {
  decode_into(&opA, n);
  mv::Amove_special(&opA, &opB, direction);
}

int CmpNatChars(uint32_t n) {
  decode_into(&opA, n);
  return cmp::cmp_national(&opA);
}

// ---- Ext2 sub-operations ----

void MoveWide(uint32_t n) {
  decode_into(&opA, n);
  mv::move_wide(&opA, &opB);
}

void CvtBA(uint32_t n) {
  decode_into(&opA, n);
  // opA is the receiver and opB the sender, in that argument order.
  ArgumentDescriptor to = argument_of(opA), from = argument_of(opB);
  (void)Aconvert(&to, &from, 0);
}

void OpMoveUnicode(uint32_t n) {
  decode_into(&opA, n);
  mv::move_unicode(&opA, &opB);
}

void OpMoveUniEd(uint32_t n) {
  decode_into(&opA, n);
  edit::move_unicode_edit(&opA, &opB);
}

void OpMoveUniNumEd(uint32_t n, int check) {
  decode_into(&opA, n);
  edit::move_n_unicode_edit(&opA, &opB, check, &Arca.condition);
}

void OpFillUnicode(uint32_t n, uint8_t c, uint16_t length) {
  decode_into(&opA, n);
  // The length comes from the instruction, not from opA.size, and opB plays no part.
  AuFillA2U(opA.address, length, c, mv::program_encoding());
}

void OpMovLeadIU(uint32_t x, uint32_t w, uint8_t count, uint8_t fill, uint8_t c) {
  const unsigned char *src = indirect(x, &Arca.index);
  unsigned char *dst = indirect(w, &Arca.index2);
  if (!src || !dst) return;
  // fill is also the byte offset of the copied part: with fill 4 and count 6, bytes 0 to 3 get the
  // fill character and bytes 4 to 9 come from src.
  AuFillA2U(dst, fill, c, mv::program_encoding());
  memmove(dst + fill, src, count);
}

int CmpBAU(uint32_t n) {
  decode_into(&opA, n);
  return cmp::compareU(&opA, &opB);
}

int TstNumNSUI(uint32_t x, uint8_t b) {
  OperandRecord r;
  // Bit 0 asks for the reference-modified part, as in the other Ext2 forms
  // and in the translator's inline test; the other bits are not read.
  std_part(&r, x, false, b & 1);
  return cmp::all_digits(r.address, r.size);
}

int ReplAllI(uint32_t x, uint8_t length_byte, const unsigned char *pairs) {
  OperandRecord r;
  // Bit 0 of length_byte selects the reference-modified part, yet the whole byte is still passed
  // on to AreplaceAll.
  std_part(&r, x, false, length_byte & 1);
  return str::AreplaceAll(r.address, r.size, length_byte, pairs);
}

int ReplLeadI(uint32_t x, uint8_t length_byte, const unsigned char *pair) {
  OperandRecord r;
  std_part(&r, x, false, length_byte & 1);
  return str::AreplaceLead(r.address, r.size, length_byte, pair);
}

int CmpCnstRM(uint32_t x, uint8_t flags, uint8_t c) {
  OperandRecord r;
  std_part(&r, x, false, flags & 1);
  return cmp::const_relation(r.address, r.size, flags, c);
}

int CmpRM(uint32_t x, uint32_t d, uint8_t flags) {
  OperandRecord a, b;
  // Bits 0 and 1 of flags choose the cut for each side on its own: 2 compares all of a with a part
  // of b. The first call may clear Arca.refmod, but the second goes by flags and reads refstart2
  // and refsize2, so it still gets its cut.
  std_part(&a, x, false, flags & 1);
  std_part(&b, d, true, flags & 2);
  return cmp::padded_relation(a.address, a.size, b.address, b.size, flags);
}

// This form and the U forms after it decode as their plain namesakes do and share opA, opB,
// refsize, elemsize and condition with them; they differ in the str function called. A change in
// operand handling usually belongs in both sets.
void PrepStringU(uint32_t n) {
  OperandRecord pointer;
  if (n) decode_into(&pointer, n);
  str::init_string_u(&opB, n ? &pointer : nullptr, &Arca.condition);
}

void StringDelimU(uint32_t n) {
  if (Arca.refsize == 0) Arca.refsize = 1;
  decode_into(&opA, n);
  str::string_u(&opA, &opB, &Arca.condition);
}

void StringSizeU(uint32_t n) {
  decode_into(&opA, n);
  str::string_u(&opA, nullptr, &Arca.condition);
}

void UnstringDelimU(uint32_t n, uint8_t all) {
  decode_into(&opA, n);
  str::set_delim_u(&opA, all);
}

void UnstringU(uint32_t n) {
  decode_into(&opA, n);
  str::unstring_u(&opA, &opB);
}

void PrepInspectU(uint32_t n, uint8_t flags) {
  if (n) decode_into(&opA, n);
  str::prep_insp_u(n ? &opA : nullptr, flags, (flags & str::kReplacing) ? &opB : nullptr,
                   Arca.elemsize);
}

void InspectU(uint32_t n) {
  // opB is overwritten here, so whatever PrepInspectU needs from it must have been used by then.
  if (n) decode_into(&opB, n);
  str::new_inspect_u(n ? &opB : nullptr);
  Arca.elemsize = 1;
}

void DelimBeforeU(uint32_t n) {
  decode_into(&opA, n);
  str::delim_before_u(&opA);
}

void DelimAfterU(uint32_t n) {
  decode_into(&opA, n);
  str::delim_after_u(&opA);
}

void InspConvertU(uint32_t n) {
  decode_into(&opA, n);
  str::insp_converting_u(&opA, &opB);
}

}  // namespace cobexec::textops
