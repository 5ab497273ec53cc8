// The screen description decoder: one item at a time into the option
// record conio and the item state scrn_item, with the placement rules that
// put each item relative to the statement's base and to the item before.
//
// The stream comes from the program's data, so every length, slot number
// and operand is checked before it is used: a defective item is refused
// and nothing past its end is read.
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/scrsect.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"
#include "support/library/internal/scrnopt.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/context.h"

namespace cobexec::screen {

// State of the item being decoded. decode_item zeroes it at the start of each item; decode_option
// does not, so offsets and slots set by the item's earlier options still hold when its property
// options are applied later.
ScrnItem scrn_item;

namespace {

// The offset slot a data-item operand of each option uses; -1 none.
int slot_of(int code) {
  // Option 40 writes an offset into a slot, and a later option adds it to the address of its data
  // item or keeps it beside its reference. The line of option 2, for example, is read at its
  // item's address plus slots[8]. Option 40 must therefore come before the option that uses the
  // slot.
  switch (code) {
    case 2: return 8;
    case 3: return 9;
    case 4: return 12;
    case 15: return 4;
    case 16: return 14;
    case 17: return 5;
    case 18: return 3;
    case 21: return 0;
    case 22: return 1;
    case 24: return 16;
    case 27: return 6;
    case 28: return 7;
    case 33: return 10;
    case 34: return 11;
    case 35: return 13;
    case 36: return 15;
    case 38: return 2;
    case 42: return 17;
    case 43: return 18;
    case 44: return 19;
    case 45: return 20;
    case 49: return 22;
    case 50: return 23;
    case 51: return 24;
    case 52: return 25;
    case 53: return 21;
    case 54: return 26;
    case 55: return 27;
    case 57: return 28;
    case 60: return 29;
    case 61: return 30;
    case 62: return 34;
    case 64: return 32;
    case 65: return 33;
    case 66: return 35;
    case 67: return 36;
    case 68: return 37;
    case 69: return 31;
    case 72: return 39;
    default: return -1;
  }
}

// Options whose operand is kept as a reference (operand number and the
// slot's offset) rather than read as a value.
bool reference(int code) {
  // 19, 20 and 71 have no slot: the offsets of 19 and 20 arrive by options 29 and 30. 63 is left
  // out of the range, and creation_index closes that gap, so 62 maps to 2 and 64 to 3.
  return code == 15 || code == 19 || code == 20 || code == 45 || (code >= 53 && code <= 55) ||
         (code >= 60 && code <= 69 && code != 63) || code == 71 || code == 72;
}
// Options whose data-item value is in hundredths of a cell.
bool position(int code) { return code == 2 || code == 3 || code == 4 || code == 16 || (code >= 33 && code <= 36); }
// Options that act on an existing control. For display and accept, decode_item stops at the first
// of them and notes its place in properties_at, from where decode_option can go on.
bool property_option(int code) {
  return code == 23 || code == 39 || code == 46 || code == 47 || code == 48 || code == 56 || code == 58 ||
         code == 59;
}
// The creation-text index of options 60 to 69.
int creation_index(int code) { return code < 63 ? code - 60 : code - 61; }

bool graphical_only(int32_t extra) { return (extra & 0x8000) != 0; }
bool character_only(int32_t extra) { return (extra & 0x4000) != 0; }

bool national(int type) { return type >= 32 && type <= 38; }

uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The operand record of descriptor operand n of the running program; false
// when the program has no such operand.
bool load_into(OperandRecord *r, uint32_t n) {
  // Operand numbers start at 1, and operand n needs the two bytes at n * 2 to lie inside the
  // segment: with xseg_size 10 the highest valid n is 4. The product is formed in 64 bits so that
  // a large n cannot wrap round and pass.
  const ProgramRecord *p = Apgm;
  if (!n || !p || !Ainterp || static_cast<uint64_t>(n) * 2 + 2 > p->xseg_size) return false;
  // A_load_op fills the record opPtr points to, so the pointer is turned to r for the call and put
  // back, which keeps the interpreter's own operand in place.
  OperandRecord *saved = opPtr;
  opPtr = r;
  A_load_op(n);
  opPtr = saved;
  return true;
}

// The value of a numeric item: its integer part, or in hundredths.
int64_t item_value(OperandRecord r, bool hundredths) {
  // r is a copy, so the conversion and the shifted scale do not reach the caller's record. An item
  // holding 2.5 gives 2, or 250 in hundredths. One that cannot be converted counts as 0.
  const CvtInfo *cvt = running_cvt();
  if (!cvt || A_op_to_num(&r, cvt) != 0) return 0;
  // Two places more to the left: the integer of the shifted value keeps
  // two decimals.
  if (hundredths) r.scale = static_cast<int16_t>(r.scale + 2);
  return A_cvt_long(&r, cvt);
}

// at and end are offsets into b, with end just past the last byte. take() tests without moving;
// byte() and be() move without testing, so the room has to be tested first.
struct Reader {
  const unsigned char *b;
  int64_t at, end;
  bool take(int64_t n) { return at + n <= end; }
  unsigned byte() { return b[at++]; }
  uint32_t be(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at++];
    return v;
  }
};

// One option as read from the stream.
using Option = kelmo::obj::ScreenOption;

const char *read_option(Reader &r, Option *o) { return kelmo::obj::read_screen_option(r.b, &r.at, r.end, o); }

// Without a current thread a static record stands in, so callers can store through the reference
// without a null test.
ScreenSectionThread &thread_state() {
  static ScreenSectionThread none;
  return ApCurThread ? ApCurThread->screen_thread : none;
}

// Line options 2, 33 and 51 by their mode.
void set_line(DecodePass &pass, unsigned mode, int64_t v, bool data) {
  ScrnItem &s = scrn_item;
  if (mode == 4) {
    conio.line = static_cast<int32_t>(pass.base_line + v - 100);
    if (data) s.changed_a |= 0x01;
  } else {
    conio.line = static_cast<int32_t>(mode == 8 ? conio.line + v : conio.line - v);
    s.changed_a |= 0x01;
  }
  // decode_item sets bit 0x02 beforehand on each item but the first, whose column follows from the
  // item before. A line option takes it back, and a column option after it can set it again.
  s.changed_a &= static_cast<uint8_t>(~0x02);
}

// Column options 3, 34 and 52 by their mode; running is the running
// column, moved for a relative column.
void set_column(DecodePass &pass, unsigned mode, int64_t v, bool data, bool plus_base, int64_t *running) {
  ScrnItem &s = scrn_item;
  // An absolute column goes straight into conio, and absolute_column keeps decode_item from
  // replacing it. A relative one changes just the running column, to which decode_item adds the
  // previous width once all options are read.
  if (mode == 0x10) {
    conio.column = pass.base_column + v - 100;
    s.absolute_column = true;
    if (data) s.changed_a |= 0x02;
    return;
  }
  s.changed_a |= 0x02;
  // With this setting a relative column counts from one cell earlier: from 1000, plus 300 gives
  // 1200 instead of 1300.
  if (plus_base && pass.column_plus_base) *running -= 100;
  *running = mode == 0x20 ? *running + v : *running - v;
}

// Applies one option; *running is the running column. Returns null or
// what is defective.
const char *apply(DecodePass &pass, const Option &o, int purpose, int64_t *running) {
  // Works in two stages: first v is settled, as the literal operand or the value of a data item,
  // then the switch stores it. References skip the first stage and keep the operand number, since
  // the item is to be loaded later.
  ScrnItem &s = scrn_item;
  const ProgramRecord *p = Apgm;
  const int code = o.code;
  int64_t v = o.operand;
  uint32_t offset = 0;
  const int slot = slot_of(code);
  if (o.data && !reference(code)) {
    OperandRecord r{};
    if (code == 0 || code == 12 || code == 24 || code == 28) {
      // Options whose data item is the value itself.
    } else {
      if (!load_into(&r, o.operand)) return "operand does not exist";
      // The colour has an offset of its own, set by option 8, instead of a slot.
      if (code == 5) r.address += s.color_offset;
      else if (slot >= 0) r.address += s.slots[slot];
      v = item_value(r, position(code));
    }
  } else if (!o.data && position(code) && p && p->version <= 23 && code <= 16) {
    // Programs up to version 23 hold literal positions in whole cells, so 5 becomes 500 here.
    // Values from data items were already scaled by item_value.
    v *= 100;
  }
  if (reference(code) && slot >= 0) offset = s.slots[slot];
  // A reference is merely stored here, so a number past the segment is refused now, before later
  // code loads it. Operand 0 passes and stands for no item.
  if (reference(code) && o.operand && static_cast<uint64_t>(o.operand) * 2 + 2 > (p ? p->xseg_size : 0))
    return "operand does not exist";
  const bool data = o.data;
  const unsigned flags = conio.screen_item_flags;
  switch (code) {
    case 0:
      // Loads its data item, nothing more: the second option of a
      // constructor argument pair.
      if (data) {
        OperandRecord r{};
        if (!load_into(&r, o.operand)) return "operand does not exist";
        opA = r;
      }
      break;
    case 1: conio.accept_options = static_cast<uint32_t>(v); break;
    case 2: set_line(pass, flags & 0x0C, v, data); break;
    // The operand is in whole cells, so it is scaled to hundredths like the other positions. The
    // unit bit is set for a graphical host alone.
    case 51: set_line(pass, flags & 0x0C, v * 100, data); if (pass.graphical) conio.units |= 0x1; break;
    case 33:
      // A second position for character hosts, with a mode of its own from option 32, which has to
      // come earlier in the item.
      if (!pass.graphical) set_line(pass, s.position_mode & 0x0C, v, data);
      break;
    case 3: set_column(pass, flags & 0x30, v, data, true, running); break;
    case 52:
      set_column(pass, flags & 0x30, v * 100, data, false, running);
      if (pass.graphical) conio.units |= 0x2;
      break;
    case 34:
      if (!pass.graphical) set_column(pass, s.position_mode & 0x30, v, data, true, running);
      break;
    case 4: case 35: case 50:
      if (code == 35 && pass.graphical) break;
      conio.size = code == 50 ? v * 100 : v;
      conio.given |= kGivenSize;
      // The changed bits mark properties whose value can differ the next time the item is decoded;
      // a literal size leaves its bit clear.
      if (data) s.changed_a |= 0x04;
      if (code == 50 && pass.graphical) conio.units |= 0x8;
      break;
    case 5:
      conio.color = static_cast<uint64_t>(v);
      if (data) s.changed_b |= 0x01;
      break;
    case 6: conio.prompt_char = static_cast<unsigned char>(v); break;
    case 7: thread_state().data_offset = v; break;
    case 8: s.color_offset = static_cast<uint32_t>(v); break;
    case 9: s.before = static_cast<uint16_t>(v); break;
    case 10: s.after = static_cast<uint16_t>(v); break;
    case 11: s.exception = static_cast<uint16_t>(v); break;
    case 12: {
      OperandRecord r{};
      if (!load_into(&r, o.operand)) return "operand does not exist";
      // Option 13 must have set the offset before this. An offset equal to the size passes and
      // gives an empty text. The length below is capped at 32767 because it is kept in 16 bits.
      if (static_cast<int64_t>(s.control_text_offset) > r.size) return "control text offset beyond its item";
      conio.control_text = r.address + s.control_text_offset;
      const int64_t n = r.size - s.control_text_offset;
      conio.control_text_length = static_cast<int16_t>(n > 32767 ? 32767 : n);
      break;
    }
    case 13: s.control_text_offset = static_cast<uint32_t>(v); break;
    case 14: s.control_type = static_cast<uint16_t>(v); break;
    case 15:
      s.title = static_cast<uint16_t>(o.operand);
      s.title_offset = offset;
      if (data) s.changed_a |= 0x10;
      break;
    case 16: case 36: case 49:
      if (code == 36 && pass.graphical) break;
      conio.lines = code == 49 ? v * 100 : v;
      if (data) s.changed_a |= 0x08;
      if (code == 49 && pass.graphical) conio.units |= 0x4;
      break;
    case 17:
      conio.style |= static_cast<uint64_t>(v);
      if (data) s.changed_a |= 0x20;
      break;
    case 18: conio.control_id = static_cast<int32_t>(v); break;
    case 19: s.value = static_cast<uint16_t>(o.operand); break;
    case 20: s.receiving = static_cast<uint16_t>(o.operand); break;
    case 21:
      if (v == 0) conio.given |= kGivenHidden;
      else conio.given &= static_cast<unsigned char>(~kGivenHidden);
      if (data) s.changed_a |= 0x40;
      break;
    case 22:
      if (v == 0) conio.given |= kGivenDisabled;
      else conio.given &= static_cast<unsigned char>(~kGivenDisabled);
      if (data) s.changed_a |= 0x80;
      break;
    case 24: {
      // The property's argument: loaded as the second operand.
      OperandRecord r{};
      if (!load_into(&r, o.operand)) return "operand does not exist";
      r.address += s.slots[16];
      // The offset is used up by this argument; left in place, it would also shift the next one
      // that brings no offset of its own.
      s.slots[16] = 0;
      opB = r;
      break;
    }
    case 25: case 26: case 41:
      // 25 counts for display alone and 26 for accept alone, while 41 counts for both. extra packs
      // two numbers: 0x000A0004 is a count of 10 and a step of 4.
      if ((code == 25 && purpose != kDisplay) || (code == 26 && purpose != kAccept)) break;
      conio.value_table_item = static_cast<int32_t>(v);
      conio.value_table_count = static_cast<int32_t>(o.extra >> 16);
      conio.value_table_step = static_cast<int32_t>(o.extra & 0xFFFF);
      break;
    case 27:
      conio.font = static_cast<int32_t>(v);
      s.changed_b |= 0x02;
      break;
    case 28: {
      OperandRecord r{};
      if (!load_into(&r, o.operand)) return "operand does not exist";
      // One byte is read at the offset, so unlike the control text an offset equal to the size is
      // refused.
      if (static_cast<int64_t>(s.slots[7]) >= r.size || !r.address) return "key letter beyond its item";
      conio.key_letter = r.address[s.slots[7]];
      break;
    }
    case 29: s.value_offset = static_cast<uint32_t>(v); break;
    case 30: s.receiving_offset = static_cast<uint32_t>(v); break;
    case 31: conio.extra_attributes = static_cast<int32_t>(v); break;
    case 32: s.position_mode = static_cast<uint8_t>(v); break;
    case 37: conio.event_paragraph = static_cast<int16_t>(v); break;
    case 38:
      conio.help_id = v;
      if (data) s.changed_b |= 0x04;
      break;
    case 40:
      // The slot number comes from the stream and indexes an array, so it is checked before the
      // store.
      if (o.extra >= static_cast<uint32_t>(kOffsetSlots)) return "offset slot out of range";
      s.slots[o.extra] = static_cast<uint32_t>(v);
      break;
    case 42:
      conio.menu = static_cast<int32_t>(v);
      s.changed_b |= 0x08;
      break;
    case 43:
      // Fills the foreground if it is still 0, so a colour set earlier in the item wins. The value
      // is stored plus 1 in five bits: 7 becomes 8, while 31 wraps to 0, the same as none. Option
      // 44 does this for the background in bits 5 to 9.
      if ((conio.color & 0x1F) == 0) conio.color |= static_cast<uint64_t>((v + 1) & 0x1F);
      if (data) s.changed_b |= 0x01;
      break;
    case 44:
      if ((conio.color & 0x3E0) == 0) conio.color |= static_cast<uint64_t>(((v + 1) & 0x1F) << 5);
      if (data) s.changed_b |= 0x01;
      break;
    case 45: s.clsid = static_cast<uint16_t>(o.operand); s.clsid_offset = offset; break;
    case 53: s.license = static_cast<uint16_t>(o.operand); s.license_offset = offset; break;
    case 54: s.resource_handle = static_cast<uint16_t>(o.operand); s.resource_handle_offset = offset; break;
    case 55: s.resource_name = static_cast<uint16_t>(o.operand); s.resource_name_offset = offset; break;
    case 57:
      conio.layout_data = v;
      if (data) s.changed_b |= 0x10;
      break;
    case 60: case 61: case 62: case 64: case 65: case 66: case 67: case 68: case 69:
      s.creation[creation_index(code)] = static_cast<uint16_t>(o.operand);
      s.creation_offset[creation_index(code)] = offset;
      break;
    case 70: s.property_code = static_cast<uint32_t>(v); break;
    case 71: {
      OperandRecord r{};
      if (!load_into(&r, o.operand)) return "operand does not exist";
      opA = r;
      break;
    }
    case 72: s.event_id = static_cast<uint16_t>(o.operand); s.event_id_offset = offset; break;
    default:
      if (property_option(code)) {
        // The property state of options read after the control exists.
        s.clear_first = code == 39 || code == 56;
        s.mode2 = code == 46 || code == 48;
        s.single_value = code == 47 || code == 48 || code == 56 || code == 59;
        const bool comment_form = code == 23 || code == 47 || code == 58 || code == 59;
        // In these forms the top bit of the 16 tells two meanings apart: 0x8005 sets comment 5 and
        // no property code, 0x0005 sets property code 5. Each property option rewrites the whole
        // property state, so nothing carries over from the one before.
        if (comment_form && (v & 0x8000)) {
          s.comment = static_cast<uint16_t>(v & 0x7FFF);
          s.property_code = 0;
        } else {
          s.comment = 0;
          s.property_code = static_cast<uint32_t>(v);
        }
        if ((code == 58 || code == 59) && pass.graphical) conio.units |= 0x10;
      }
      break;
  }
  return nullptr;
}

}  // namespace

// Reads and applies the single option at *at and moves *at past it. On failure *at stays, and
// error names the option's own offset, where decode_item reports the item's. Nothing is cleared
// first, so the option works on what decode_item left in conio and scrn_item.
bool decode_option(DecodePass &pass, int64_t *at, int64_t end, int *code, DecodeError *error) {
  if (end > pass.size) end = pass.size;
  Reader r{pass.description, *at, end};
  Option o{};
  const char *what = read_option(r, &o);
  int64_t running = conio.column;
  if (!what) what = apply(pass, o, kOption, &running);
  if (what) {
    *error = DecodeError{*at, what};
    return false;
  }
  *at = r.at;
  *code = o.code;
  return true;
}

// On entry conio must still hold the position of the previous item, or for the first item the one
// statement_start stored. On success next is the offset behind this item. An item not meant for
// this host also returns true, with skipped set, so the caller must test that before using the
// record.
bool decode_item(DecodePass &pass, int64_t at, int purpose, bool first, int64_t *next, bool *skipped,
                 DecodeError *error) {
  ScrnItem &s = scrn_item;
  ScreenSectionThread &ts = thread_state();
  *skipped = false;
  // 1. What the previous item left, and a clean record for this one.
  int64_t running = conio.column;
  const int32_t previous_line = conio.line;
  const int64_t entry_column = conio.column;
  // Once a line has depended on data, the lines of later items may depend on it too, so the bit is
  // handed on until a new first item.
  const uint8_t keep_line_variable = first ? 0 : (s.changed_a & 0x01);
  Aclear_conio_data();
  memset(&s, 0, sizeof s);
  s.changed_a = static_cast<uint8_t>(keep_line_variable | (first ? 0 : 0x02));
  s.properties_at = s.item_end = s.constructor_first = s.constructor_last = -1;
  // This has to follow the clearing, which would wipe it, and precede the options, since option 6
  // may replace it.
  conio.prompt_char = static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT", 0));
  ts.data_offset = 0;
  conio.line = previous_line;
  // 2. The header.
  const ProgramRecord *p = Apgm;
  const bool long_items = p && (p->cvt.flags & 0x8000);
  const int length_bytes = long_items ? 2 : 1;
  if (at < 0 || at + length_bytes + 5 > pass.size) {
    *error = DecodeError{at, "item header past the description's end"};
    return false;
  }
  const unsigned char *b = pass.description + at;
  const int64_t length = long_items ? be16(b) : b[0];
  // The length counts its own bytes and the five after them: flags, a two-byte data operand and
  // two bytes of attributes. The minimum is thus 6, or 7 with long lengths, and a smaller value
  // would put the item's end inside its header.
  if (length < length_bytes + 5 || at + length > pass.size) {
    *error = DecodeError{at, "item length out of range"};
    return false;
  }
  const int64_t end = at + length;
  b += length_bytes;
  conio.screen_item_flags = b[0];
  ts.data_operand = be16(b + 1);
  conio.attributes = be16(b + 3);
  s.item_end = end;
  // 3. The options.
  Reader r{pass.description, at + length_bytes + 5, end};
  while (r.at < end) {
    const int64_t option_at = r.at;
    Option o{};
    const char *what = read_option(r, &o);
    if (!what && property_option(o.code) && (purpose == kDisplay || purpose == kAccept)) {
      s.properties_at = option_at;
      break;
    }
    if (!what && o.code == 70) {
      // A constructor argument pair: this option and the next one, read
      // after the control exists.
      if (s.constructor_first < 0) s.constructor_first = option_at;
      s.constructor_last = option_at;
      // The pair takes six bytes together and is stepped over here. Just the offsets of the first
      // and last pair are kept, for reading them later.
      if (option_at + 6 > end) what = "constructor argument past the item's end";
      else r.at = option_at + 6;
      if (!what) continue;
    }
    if (!what) what = apply(pass, o, purpose, &running);
    if (what) {
      *error = DecodeError{at, what};
      return false;
    }
  }
  // 6. Absent on this host: no room taken.
  if ((graphical_only(conio.extra_attributes) && !pass.graphical) ||
      (character_only(conio.extra_attributes) && pass.graphical)) {
    // Known only after all options, since option 31 may stand anywhere in the item. The old
    // position is put back, and previous_width is left alone, so the next item is placed as if
    // this one were not there.
    conio.line = previous_line;
    conio.column = entry_column;
    *skipped = true;
    *next = end;
    return true;
  }
  // 7. Behind the previous item.
  if (!s.absolute_column) {
    // An item starts where the one before ended: column 1000 and width 500 give 1500.
    conio.column = running + pass.previous_width;
  }
  // 8. The item's data as the first operand.
  opA = OperandRecord{};
  opA.type = OP_ALPHANUM;
  if (ts.data_operand) {
    OperandRecord d{};
    if (!load_into(&d, ts.data_operand)) {
      *error = DecodeError{at, "operand does not exist"};
      return false;
    }
    // The offset from option 7 can be added only now, once all options have been read.
    d.address += ts.data_offset;
    opA = d;
  }
  // 9. Width, wrap and what the next item needs.
  if (conio.screen_item_flags & kItemControl) {
    // control_slot works from opA, so this must come after the item's data is loaded. A control
    // adds no width to the column of the next item.
    pass.previous_control = control_slot();
    pass.previous_width = 0;
  } else {
    pass.previous_control = nullptr;
    // Without a given size the item is as wide as its data: 10 bytes make 1000. A national item of
    // 20 bytes starts at 2000 and is halved to 1000.
    if (conio.size == 0) conio.size = opA.size * 100;
    if (national(opA.type)) conio.size /= 2;
    const int64_t width = static_cast<int64_t>(pass.window_columns) * 100;
    if (pass.wrap && width > 0 && conio.column > width) {
      // In a window of 80 columns the width is 8000. Column 8100 gives 8000 / 8000, one line down,
      // and 8100 % 8000 leaves 100, the first column. Column 8000 itself is not past the edge and
      // stays.
      conio.line = static_cast<int32_t>(conio.line + ((conio.column - 100) / width) * 100);
      conio.column %= width;
    }
    pass.previous_width = conio.size;
  }
  // 10. A control whose class has no value (a push button, a label) shows
  // its value item as its title when no title is given.
  if ((conio.screen_item_flags & kItemControl) && s.value && !s.title) {
    const unsigned char *slot = control_slot();
    uint32_t h = 0, tag = 0;
    if (slot_valid(slot)) {
      memcpy(&h, slot, 4);
      memcpy(&tag, slot + 4, 4);
      // If the tag no longer matches, the handle is dropped and the class is asked by control type
      // instead.
      if (static_cast<uint32_t>(w_control(CONTROL_GET_TAG, h, nullptr)) != tag) h = 0;
    }
    int16_t kind = static_cast<int16_t>(s.control_type);
    const int value_type = h ? w_control(CONTROL_GET_VALUE_TYPE, h, nullptr) : w_control(CONTROL_CLASS_VAL_TYPE, 0, &kind);
    if (value_type == 0) {
      // The reference moves together with its offset, and value is emptied so that the same item
      // does not count as a value as well. Bit 0x10 is set because the title now comes from data.
      s.title = s.value;
      s.title_offset = s.value_offset;
      s.changed_a |= 0x10;
      s.value = 0;
      s.value_offset = 0;
    }
  }
  *next = end;
  return true;
}

unsigned char *control_slot(void) {
  if (!opA.address || opA.size < 0) return nullptr;
  // The control's handle and tag follow the item's data at the next multiple of 4: size 10 puts
  // them at 12, size 12 also at 12.
  return opA.address + ((opA.size + 3) & ~int64_t{3});
}

bool slot_valid(const unsigned char *slot) {
  if (!slot) return false;
  // Copied by memcpy because the program's data need not be aligned for a 32-bit read. This shows
  // just that something is recorded; whether the control still lives is for the caller to ask by
  // tag.
  uint32_t handle, tag;
  memcpy(&handle, slot, 4);
  memcpy(&tag, slot + 4, 4);
  return handle != 0 && tag != 0;
}

uint32_t entry_control(const ScrnField &f) {
  if (!(f.item_flags & kItemControl)) return 0;
  OperandRecord r;
  if (!Aload_item(f.data_operand, &r) || !r.address || r.size < 0) return 0;
  // The same place control_slot computes, but from the stored field, since opA may hold something
  // else by now.
  const unsigned char *slot = r.address + f.data_offset + ((r.size + 3) & ~int64_t{3});
  if (!slot_valid(slot)) return 0;
  uint32_t h = 0, tag = 0;
  memcpy(&h, slot, 4);
  memcpy(&tag, slot + 4, 4);
  // A slot names its control only while the control lives with its tag.
  if (static_cast<uint32_t>(w_control(CONTROL_GET_TAG, h, nullptr)) != tag) return 0;
  return h;
}

bool field_usable(const ScrnField &f) {
  if (f.color & kFieldProtected) return false;
  if (!(f.item_flags & kItemControl)) return true;
  // A control entry takes input when its control can take the focus.
  const uint32_t h = entry_control(f);
  return h && w_control(CONTROL_READY, h, nullptr) != 0;
}

// Expects the statement's position in conio and its description in opA. It turns scrolling off,
// keeping the old setting in the thread for statement_end, and converts the position to
// hundredths.
void statement_start(DecodePass &pass) {
  ThreadRecord *t = ApCurThread;
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  int32_t scroll = 0;
  const int context = t ? t->window_context : 0;
  w_context(CONTEXT_GET_SCROLL, context, &scroll);
  int32_t off = 0;
  w_context(CONTEXT_SET_SCROLL, context, &off);
  const ProgramRecord *p = Apgm;
  int64_t line = conio.line, column = conio.column;
  // In mode 2 positions count from 0, so they are raised by one. Whatever is still below 1 then
  // becomes 1.
  if (p && p->compat == 2) {
    ++line;
    ++column;
  }
  if (line < 1) line = 1;
  if (column < 1) column = 1;
  conio.line = static_cast<int32_t>(line * 100);
  conio.column = column * 100;
  if (t) {
    t->screen.kept_scroll = scroll;
    t->screen.statement_mark = 1;
    t->screen.base_line = static_cast<int32_t>(line * 100);
    t->screen.base_column = static_cast<int32_t>(column * 100);
  }
  const int plus = ACGetValueShort("SCREEN_COL_PLUS_BASE", 0);
  pass = DecodePass{};
  pass.description = opA.address;
  // A description without an address gets size 0, so decode_item refuses its first header and
  // reads nothing.
  pass.size = opA.address ? opA.size : 0;
  // A negative setting lets the compatibility mode decide: on, except in mode 2. 0 turns it off
  // and a positive value on.
  pass.column_plus_base = plus < 0 ? !(p && p->compat == 2) : plus > 0;
  pass.graphical = false;
  pass.window_columns = Aui_w_wind()->columns;
  pass.wrap = ACGetValueBool("WRAP", 0) != 0;
  pass.base_line = static_cast<int>(line * 100);
  pass.base_column = static_cast<int>(column * 100);
}

void statement_end(void) {
  Aclear_conio_data();
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  // The mark shows that statement_start saved a scroll setting. It is cleared afterwards, so a
  // second call does not restore an outdated one.
  if (t->screen.statement_mark) {
    int32_t scroll = t->screen.kept_scroll;
    w_context(CONTEXT_SET_SCROLL, t->window_context, &scroll);
  }
  t->screen.statement_mark = 0;
}

void defective(const DecodeError &error) {
  const ProgramRecord *p = Apgm;
  run_abort("Screen description of %s is defective at item offset %lld: %s\n", p ? p->name : "the program",
            static_cast<long long>(error.item), error.what);
  os_stop(255);
}

}  // namespace cobexec::screen
