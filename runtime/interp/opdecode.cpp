// Operand decoding: a descriptor of the running program's descriptor area
// becomes an operand record (address, size, type, digits, scale), with the
// pending subscript offset, reference modification, LINKAGE parameters,
// EXTERNAL items and per-thread data resolved.
#include <stdio.h>
#include <string.h>

#include <array>

#include "kelmo/config.h"
#include "kelmo/encoding.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "kelmo/message.h"
#include "cobexec/runtime.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/interp/params.h"
#include "runtime/interp/opdecode.h"
#include "runtime/internal/startup.h"

OperandRecord opA = {};
OperandRecord opB = {};
OperandRecord *opPtr = &opA;
unsigned char Apadch = ' ';

namespace {

inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const unsigned char *p) {
  return static_cast<uint32_t>(be16(p)) << 16 | be16(p + 2);
}
inline uint16_t native16(const unsigned char *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

// Byte sizes of the native binary size classes 1 to 4.
constexpr int kWordSizes[4] = {2, 4, 8, 8};

// An invalid reference modification: reported as WARNINGS says, then
// repaired so that the reference lies inside the item.
[[gnu::cold, gnu::noinline]] void refmod_error(OperandRecord *r, unsigned char *item, int64_t start,
                                               int64_t length) {
  const char *text =
      message_get(816, 0, "Reference modifier range error; start = %1, length = %2\n");
  char a1[24], a2[24];
  snprintf(a1, sizeof a1, "%lld", static_cast<long long>(start + 1));
  snprintf(a2, sizeof a2, "%lld", static_cast<long long>(length));
  int warnings = ACGetValueTinyint("WARNINGS", 0);
  if (warnings != 0) {
    char line[A_MESSAGE_BUFFER];
    msprintf(line, text, 2, a1, a2);
    if (warnings == 3) call_error_procedures_2551("%s", line);
    else eputs(line);
  }
  const int64_t item_size = r->size;
  if (length < 0) length = 0;
  if (start < 0 || start >= item_size) {
    r->address = item;
    if (start >= item_size) length = 0;
    start = 0;
  }
  if (length > item_size - start) length = item_size - start;
  r->size = length;
}

// Applies a pending reference modification to the item just decoded.
inline void apply_refmod(const InterpProgram *pg, OperandRecord *r, int type) {
  if (!Arca.refmod) return;
  Arca.refmod = 0;
  int64_t start = Arca.refstart;
  const int64_t length = Arca.refsize;
  unsigned char *item = r->address;
  if (type == OP_UALPHANUM) {
    // Characters of a variable-width encoding are four positions each; the
    // fixed-width encodings keep the address and check the start as given.
    const int e = pg->encoding;
    if (e != 0 && e != 1 && e != 4 && e != 6) {
      // The start counts characters four positions each: walk them.
      int64_t offset = 0;
      for (int64_t c = start / 4; c > 0 && offset < r->size; --c) {
        const int n = ACPByteInc(e, item + offset);
        if (n <= 0) break;
        offset += n;
      }
      start = offset;
      Arca.refstart = static_cast<int32_t>(offset);
      r->address += start;
    }
  } else {
    r->address += start;
  }
  if (start >= 0 && length >= 1 && start + length <= r->size) {
    r->size = length;
    return;
  }
  refmod_error(r, item, start, length);
}

[[gnu::cold, gnu::noinline]] void linkage_not_passed(const InterpProgram *pg, int ordinal,
                                                     int status, int64_t passed_size) {
  if (Atrace_level > 1) {
    eputs("In A_load_op()\n");
    eprintf("\tApPTInfo->params = 0x%lX\n", status < 0 ? 0ul : 1ul);
    eprintf("\tAno_linkage_check = %d\n", Ano_linkage_check);
    eprintf("\tPARAM_ORDINAL(val) = %d\n", ordinal);
    eprintf("\tpgm.MaxParams = %d\n", pg->max_params);
    if (status >= 0) eprintf("\tGET_PARAM_INFO(val)->size = %ld\n", static_cast<long>(passed_size));
  }
  if (A_in_debugger) Alongjmp(kRecoveryFrame, 1);
  call_error_procedures_2551(
      "%s", message_get(836, 0, "Use of a LINKAGE data item not passed by the caller\n"));
}

int64_t decode(const InterpProgram *pg, OperandRecord *r, uint32_t operand, unsigned char *rebase);
int64_t decode_old(const InterpProgram *pg, OperandRecord *r, uint32_t operand, unsigned char *rebase);

// LINKAGE prefix: the next descriptor is an item of parameter d (0-based).
int64_t decode_linkage(const InterpProgram *pg, OperandRecord *r, uint32_t operand, int d) {
  const int ordinal = pg->version >= 52 && pg->param_ordinal ? pg->param_ordinal(d) : d;
  unsigned char *address = nullptr;
  int64_t passed = 0;
  const int status = pg->param ? pg->param(ordinal, &address, &passed) : -1;
  const bool checked = A_check_using && !Ano_linkage_check;
  // A parameter that has no address is never used, checked or not.
  const bool absent = status < 0 || status == 0 || !address ||
                      (checked && (ordinal >= pg->max_params || passed == 0));
  if (absent) {
    linkage_not_passed(pg, ordinal, status, passed);
    // Only while the run is already stopping: an empty item.
    r->address = nullptr;
    r->size = 0;
    return 0;
  }
  const int64_t offset = pg->version <= 4 ? decode_old(pg, r, operand + 1, address)
                                           : decode(pg, r, operand + 1, address);
  if (checked && offset + r->size > passed) {
    cobexec::interp::using_item_too_small(d + 1);
  }
  return offset;
}

// HP compatibility: the item a record last held, when it was a justified
// alphanumeric item, is right-justified in place before the record is reused.
[[gnu::cold, gnu::noinline]] void hp_justify(OperandRecord *r) {
  unsigned char *p = r->address;
  int64_t used = r->size;
  if (!p || used <= 0) return;
  while (used > 0 && p[used - 1] == ' ') --used;
  const int64_t shift = r->size - used;
  if (shift == 0) return;
  memmove(p + shift, p, static_cast<size_t>(used));
  memset(p, Apadch, static_cast<size_t>(shift));
}

// Objects of version 5 and later. rebase, when given, replaces data segment
// 0 as the base of a plain data offset (LINKAGE and per-thread items).
int64_t decode(const InterpProgram *pg, OperandRecord *r, uint32_t operand, unsigned char *rebase) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const uint8_t head = p[0];
  const int type = head & 0x3F;
  r->valueInside = 0;
  if (pg->hp_compat && r->type == OP_JUST_ALPHANUM && !rebase) hp_justify(r);
  if (type == OP_LINKAGE) return decode_linkage(pg, r, operand, p[1] - 1);
  if (type == OP_THREAD_PREFIX) return decode(pg, r, operand + 1, pg->thread_data);

  int64_t size = p[1];
  if (size == 0 && type != OP_FIGURATIVE) {
    if (pg->cvt_flags & kCvtLargeTables) {
      size = be32(p + 2);
      p += 4;
    } else {
      size = be16(p + 2);
      p += 2;
    }
  }
  // The address. Offsets are added as signed 64-bit values: a negative
  // subscript offset stays negative.
  const int64_t ix = Arca.index;
  Arca.index = 0;
  int64_t offset;
  unsigned char *address;
  if (head & 0x40) {
    const uint32_t handle = static_cast<uint32_t>(native16(p + 2)) << 16 | native16(p + 4);
    unsigned char *item = pg->external ? pg->external(handle) : nullptr;
    address = item ? item + ix : nullptr;
    offset = 0;
    p += 2;
  } else if (head & 0x80) {
    if (pg->version >= 73) {
      offset = static_cast<int64_t>(static_cast<uint32_t>(be16(p + 4)) << 16 | be16(p + 2)) + ix;
      address = (rebase ? rebase : pg->dseg[0]) + offset;
    } else if (p[4] & 0x40) {
      offset = static_cast<int64_t>(static_cast<uint32_t>(p[4] & 0x3F) << 24 |
                                    static_cast<uint32_t>(p[5]) << 16 | be16(p + 2)) +
               ix;
      address = pg->long_data + offset;
    } else {
      offset = be16(p + 2) + ix;
      address = pg->dseg[p[5]] + offset;
    }
    p += 2;
  } else {
    offset = be16(p + 2) + ix;
    address = (rebase ? rebase : pg->dseg[0]) + offset;
  }
  r->address = address;
  r->size = size;
  r->type = static_cast<uint8_t>(type);
  switch (type) {
    case OP_NUM_EDITED: case OP_NUM_EDITED_BWZ: case OP_ALPHA_EDITED: case OP_NATIONAL_EDITED:
    case OP_WIDE_EDITED: case OP_UNUM_EDITED: case OP_UALPHA_EDITED: case OP_UNUM_EDITED_BWZ:
      r->picture = pg->desc + 2 * static_cast<size_t>(be16(p + 6));
      r->digits = p[4];
      r->scale = static_cast<int8_t>(p[5]);
      break;
    case OP_PACKED_NOSIGN: case OP_NSU: case OP_NNU: case OP_NSS: case OP_NSS_LEADING:
    case OP_NCU: case OP_NBU: case OP_NCS: case OP_NIS: case OP_NIS_LEADING: case OP_NPS:
    case OP_FLOAT: case OP_NPP: case OP_NBS: case OP_NNS: case OP_EFP: case OP_UNSU:
    case OP_UNIS: case OP_UNIS_LEADING: case OP_UNSS: case OP_UNSS_LEADING:
      r->digits = p[4];
      r->scale = static_cast<int8_t>(p[5]);
      break;
    case OP_FIGURATIVE: case OP_UFIGURATIVE:
      r->size = 1;
      r->address = const_cast<unsigned char *>(pg->desc + 2 * static_cast<size_t>(operand) + 1);
      r->type = OP_FIGURATIVE;
      r->digits = r->scale = 0;
      return 0;
    case OP_ALL_LITERAL:
      r->type = OP_FIGURATIVE;
      r->digits = r->scale = 0;
      return 0;
    case OP_UITEM:
      r->type = OP_UFIGURATIVE;
      r->digits = r->scale = 0;
      return 0;
    case OP_GROUP32:
      r->size = size | static_cast<int64_t>(be16(p + 4)) << 16;
      [[fallthrough]];
    case OP_ALPHABETIC: case OP_ALPHANUM: case OP_NATIONAL: case OP_WIDE: case OP_UALPHANUM:
      r->digits = r->scale = 0;
      apply_refmod(pg, r, type);
      break;
    case OP_GROUP_VAR32:
      r->size = (size | static_cast<int64_t>(be16(p + 4)) << 16) +
                static_cast<int64_t>(be16(p + 6)) * Arca.regA;
      r->digits = r->scale = 0;
      break;
    case OP_GROUP_VAR:
      r->size = size + static_cast<int64_t>(be16(p + 4)) * Arca.regA;
      r->digits = r->scale = 0;
      break;
    case OP_NATIVE_UNSIGNED_SIZED: case OP_NATIVE_SIGNED_SIZED: {
      r->type = type == OP_NATIVE_UNSIGNED_SIZED ? OP_NNU : OP_NNS;
      // Classes outside 1 to 4 do not occur; they are taken as class 4.
      const int cls = size >= 1 && size <= 4 ? static_cast<int>(size) : 4;
      r->size = kWordSizes[cls - 1];
      r->digits = r->size == 2 ? 5 : r->size == 4 ? 10 : 20;
      r->scale = 0;
      break;
    }
    case OP_DEC_FLOAT:
      r->address = pg->thread_data + offset;
      return 0;
    default:
      r->digits = r->scale = 0;
      break;
  }
  return offset;
}

// Objects up to version 4: a head word of type code and a small field D.
int64_t decode_old(const InterpProgram *pg, OperandRecord *r, uint32_t operand, unsigned char *rebase) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const uint16_t h = be16(p);
  const int type = h >> 11;
  int d = h & 0x7FF;
  p += 2;
  r->valueInside = 0;
  r->digits = 0;
  r->type = static_cast<uint8_t>(type);
  auto next_word = [&p]() {
    const uint16_t w = be16(p);
    p += 2;
    return w;
  };
  bool refmod = false;
  switch (type) {
    case 0: case 1: case 8: {
      if (d == 0) d = next_word();
      const unsigned char *sub = pg->desc + 2 * static_cast<size_t>(d);
      const uint16_t w1 = be16(sub);
      const int c = w1 >> 5;
      r->scale = static_cast<int16_t>(c ? c - 64 : 0);
      r->digits = static_cast<int16_t>(w1 & 0x1F);
      r->size = be16(sub + 2);
      r->picture = const_cast<unsigned char *>(sub + 4);
      break;
    }
    case 2:
      r->address = const_cast<unsigned char *>(pg->desc + 2 * static_cast<size_t>(operand) + 1);
      r->size = 1;
      r->scale = 0;
      return 0;
    case 4: case 5: case 10: case 11:
      r->size = d ? d : next_word();
      r->scale = 0;
      refmod = true;
      break;
    case 6:
      return decode_linkage(pg, r, operand, d >> 1);
    case 12: case 13:
      r->size = d ? d : next_word();
      if (type == 13) r->size += static_cast<int64_t>(next_word()) * Arca.regA;
      r->scale = 0;
      break;
    case 14: case 16: case 18: case 19: case 20: case 22: case 24: case 25: case 26: case 29: {
      const int bytes = d & 0x1F;
      const int c = (d >> 5) & 0x3F;
      r->size = bytes;
      r->scale = static_cast<int16_t>(c ? c - 64 : 0);
      r->digits = static_cast<int16_t>(type == 14                 ? 2 * bytes
                                       : type == 26 || type == 29 ? 2 * bytes - 1
                                       : type == 18 || type == 19 || type == 22 ? bytes - 1
                                                                                : bytes);
      break;
    }
    case 28:
      r->address = pg->thread_data + be16(p);
      return 0;
    case 30:
      r->size = 2;
      r->digits = 5;
      r->scale = 0;
      break;
    default:
      break;
  }
  const int64_t offset = be16(p) + Arca.index;
  Arca.index = 0;
  r->address = (rebase ? rebase : pg->dseg[0]) + offset;
  if (refmod) apply_refmod(pg, r, type);
  return offset;
}

}  // namespace

namespace {

// What the common descriptors need besides the plain address form: their
// digits and scale, an edit picture, or nothing (text items then take a
// pending reference modification, as the full decode does).
enum ShortForm : uint8_t { kFull, kShortNumeric, kShortEdited, kShortText, kShortPlain };
constexpr auto kShortForms = [] {
  std::array<uint8_t, 64> t{};
  for (int c : {OP_NUM_EDITED, OP_NUM_EDITED_BWZ, OP_ALPHA_EDITED, OP_NATIONAL_EDITED,
                OP_WIDE_EDITED, OP_UNUM_EDITED, OP_UALPHA_EDITED, OP_UNUM_EDITED_BWZ})
    t[c] = kShortEdited;
  for (int c : {OP_PACKED_NOSIGN, OP_NSU, OP_NNU, OP_NSS, OP_NSS_LEADING, OP_NCU, OP_NBU, OP_NCS,
                OP_NIS, OP_NIS_LEADING, OP_NPS, OP_FLOAT, OP_NPP, OP_NBS, OP_NNS, OP_EFP, OP_UNSU,
                OP_UNIS, OP_UNIS_LEADING, OP_UNSS, OP_UNSS_LEADING})
    t[c] = kShortNumeric;
  for (int c : {OP_ALPHABETIC, OP_ALPHANUM, OP_NATIONAL, OP_WIDE, OP_UALPHANUM}) t[c] = kShortText;
  for (int c : {OP_JUST_ALPHABETIC, OP_JUST_ALPHANUM, OP_GROUP, OP_JUST_NATIONAL, OP_JUST_WIDE,
                OP_NBFP, OP_JUST_UALPHANUM})
    t[c] = kShortPlain;
  return t;
}();

}  // namespace

bool cobexec::g_short_decode = true;

extern "C" COBEXEC_API int64_t A_load_op(uint32_t operand) {
  const InterpProgram *pg = Ainterp;
  if (pg->version <= 4) return decode_old(pg, opPtr, operand, nullptr);
  // Most operands are data items of segment 0 with a one-byte size: decoded
  // here, without the frame of the full decode, exactly as it decodes them.
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const uint8_t head = p[0];
  const int form = kShortForms[head & 0x3F];
  if (cobexec::g_short_decode && form != kFull && (head & 0xC0) == 0 && p[1] != 0 && !pg->hp_compat) {
    OperandRecord *r = opPtr;
    const int64_t offset = be16(p + 2) + Arca.index;
    Arca.index = 0;
    r->valueInside = 0;
    r->address = pg->dseg[0] + offset;
    r->size = p[1];
    r->type = static_cast<uint8_t>(head & 0x3F);
    if (form == kShortNumeric || form == kShortEdited) {
      r->digits = p[4];
      r->scale = static_cast<int8_t>(p[5]);
      if (form == kShortEdited) r->picture = pg->desc + 2 * static_cast<size_t>(be16(p + 6));
    } else {
      r->digits = r->scale = 0;
      // (A text item takes a pending reference modification as the full
      // decode applies it.)
      if (form == kShortText) apply_refmod(pg, r, r->type);
    }
    return offset;
  }
  return decode(pg, opPtr, operand, nullptr);
}
