// DISPLAY and DESTROY of screen sections: every plain field of the screen
// shown at its place, each control item made once (or updated when it
// exists), and the Ext sub-operations that reach them.
#include <stdlib.h>
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/move.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/scrsect.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "support/stdlib/internal/endian.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"

namespace cobexec::screen {

namespace {

bool tracing() { return ACGetValueBool("SCREEN_TRACE", 0) != 0; }
void trace(const char *text) {
  if (!tracing()) return;
  strace_indent();
  eputs(text);
}

// Together the tests accept 14 to 31 and 39 to 45, so type 16 counts as numeric while 10 and 32 do
// not.
bool numeric_type(int t) { return (t >= 14 && t <= 31) || t == 39 || t == 40 || (t >= 41 && t <= 45); }
bool numeric_edited(int t) { return t == 0 || t == 1 || t == 48 || t == 50; }

// Rounds up to whole cells: 300 gives 3, 301 gives 4, and 0 stays 0.
int cells_up(int64_t hundredths) { return static_cast<int>((hundredths + 99) / 100); }

// Counts the screen statements in progress on the thread. The pair is called by hand and not tied
// to a scope, so each return added to a statement needs its own lower().
struct Depth {
  static void raise() {
    if (ApCurThread) ++ApCurThread->screen_thread.depth;
  }
  // Never below zero, however often a statement's end runs.
  static void lower() {
    if (ApCurThread && ApCurThread->screen_thread.depth > 0) --ApCurThread->screen_thread.depth;
  }
};

}  // namespace

// The initial value of an input-only item: zero for numeric and numeric-
// edited data, spaces for the rest.
void clear_item(OperandRecord *item) {
  // An item without an address or with no length has no bytes to clear.
  if (!item->address || item->size <= 0) return;
  const CvtInfo *cvt = running_cvt();
  if (numeric_type(item->type)) {
    OperandRecord zero = Azero;
    cvt_move_num(item, &zero, nullptr, nullptr, cvt, 0);
  } else if (numeric_edited(item->type)) {
    OperandRecord zero = Azero;
    int16_t condition = 0;
    cobexec::edit::move_n_edit(item, &zero, 0, &condition);
  } else {
    // One space is enough as the source, since the move pads the rest of the item with spaces.
    static unsigned char space[1] = {' '};
    OperandRecord blank{};
    blank.address = space;
    blank.size = 1;
    blank.type = OP_ALPHANUM;
    if (item->type == OP_ALPHA_EDITED) cobexec::edit::move_a_edit(item, &blank);
    else cobexec::mv::move_alpha(item, &blank);
  }
}

// Shows the decoded item in opA as a plain field (conio in hundredths).
void show_plain(int purpose) {
  // Under SCRN_PROMPT_ALL PROTECTED a protected item shows no prompt.
  const unsigned char prompting = Aprompting;
  if (ACGetValueTinyint("SCRN_PROMPT_ALL", 0) == 2 && (conio.color & kFieldProtected)) Aprompting = 0;
  // The protected flag shares its word with the colours, so it is taken out only after the prompt
  // test above has read it.
  conio.color &= ~kFieldProtected;
  // Bit 0x1000 must be set and 0x4000 clear. Each colour takes five bits and is stored one higher
  // than its number, with 0 for none given: a colour word of 0x45 holds 5 and 2, so the window
  // gets foreground 4 and background 1.
  if (purpose == kDisplay && (conio.attributes & 0x5000) == 0x1000) {
    const int fg = static_cast<int>(conio.color & 0x1F), bg = static_cast<int>((conio.color >> 5) & 0x1F);
    if (fg) w_set_wind_fg(fg - 1);
    if (bg) w_set_wind_bg(bg - 1);
  }
  // Adisplay gets whole cells, while the walk over the items goes on in hundredths, so the exact
  // values are put back afterwards. Positions round up but the size is cut off: column 1050
  // becomes 11, size 550 becomes 5.
  const int32_t line = conio.line;
  const int64_t column = conio.column, size = conio.size;
  conio.given |= kGivenLine | kGivenColumn;
  conio.line = cells_up(line);
  conio.column = cells_up(column);
  conio.size = size / 100;
  Adisplay(0);
  conio.line = line;
  conio.column = column;
  conio.size = size;
  Aprompting = prompting;
}

uint32_t current_control() { return ApCurThread ? ApCurThread->screen_thread.current_control : 0; }
void set_current_control(uint32_t h) {
  if (ApCurThread) ApCurThread->screen_thread.current_control = h;
}

// Reads the property options of the item in groups; with deferred the
// ones to apply after the value, else the others. True when a property
// was deferred.
bool property_groups(DecodePass &pass, bool after_value) {
  // display_control calls this before it sets the value and, if the result was true, once more
  // after it. Both passes decode the whole list again from properties_at; a negative offset means
  // the item has no properties.
  const ScrnItem &s = scrn_item;
  if (s.properties_at < 0) return false;
  bool deferred = false;
  int64_t at = s.properties_at;
  const int64_t end = s.item_end;
  while (at < end) {
    // Cleared for each group, because a count left by an earlier property or by the item's value
    // would send this one to Aset_multi_prop below.
    conio.value_table_count = 0;
    int code = 0;
    DecodeError error{};
    // A group is one option and then a second; when the second has code 40 or 41, a third belongs
    // to it too. The checks against end let the last group be shorter.
    if (!decode_option(pass, &at, end, &code, &error)) defective(error);
    if (at < end) {
      if (!decode_option(pass, &at, end, &code, &error)) defective(error);
      if ((code == 40 || code == 41) && at < end && !decode_option(pass, &at, end, &code, &error)) defective(error);
    }
    // A comment is set in the first pass alone, and the control is not asked about it.
    if (scrn_item.comment) {
      if (!after_value) Aset_comment(scrn_item.comment);
      continue;
    }
    CONTROL_PROP p{};
    p.index = 1;
    p.code = static_cast<int32_t>(scrn_item.property_code);
    const bool later = w_control(CONTROL_PROP_AFTER_VAL, current_control(), &p) != 0;
    // The control itself decides the pass, so a property is applied in exactly one of the two. The
    // first pass steps over the late ones and reports them; the second steps over those already
    // applied and returns false.
    if (later != after_value) {
      deferred = deferred || later;
      continue;
    }
    if (conio.value_table_count) Aset_multi_prop(static_cast<int>(scrn_item.property_code), 1);
    else Aset_property(static_cast<int>(scrn_item.property_code), scrn_item.clear_first ? 1 : 0, 0,
                       scrn_item.mode2 ? 2 : 0, 1, nullptr, 0);
    conio.value_table_count = 0;
  }
  return deferred;
}

// A control item: made when its slot holds none, else updated. The
// handle of a control that existed before, else 0.
uint32_t display_control(DecodePass &pass, int activatable) {
  // Taken as a copy, because decoding the constructor arguments and the properties further down
  // writes into scrn_item again.
  const ScrnItem s = scrn_item;
  unsigned char *slot = control_slot();
  const OperandRecord item = opA;
  int16_t kind = static_cast<int16_t>(s.control_type);
  // An ID given by the program wins. Otherwise a control of an activatable class gets its ordinal
  // among the activatable items, so the third one gets ID 3.
  if (!conio.control_id && w_control(CONTROL_CLASS_ACTIVATABLE, 0, &kind)) conio.control_id = activatable;
  if (s.title) set_title(s.title, static_cast<int>(s.title_offset), 2, 0);
  if (s.clsid) Aset_clsid(s.clsid, static_cast<int>(s.clsid_offset));
  if (s.license) Aset_license(s.license, static_cast<int>(s.license_offset));
  if (s.event_id) Aset_eventid(s.event_id, static_cast<int>(s.event_id_offset));
  if (s.resource_handle) Aset_resource_handle(s.resource_handle, static_cast<int>(s.resource_handle_offset));
  if (s.resource_name) Aset_resource_name(s.resource_name, static_cast<int>(s.resource_name_offset));
  static const int kCreationKinds[9] = {70, 71, 76, 78, 72, 77, 74, 73, 75};
  for (int k = 0; k < 9; ++k)
    if (s.creation[k]) Aset_common(s.creation[k], static_cast<int>(s.creation_offset[k]), kCreationKinds[k]);
  if (s.constructor_first >= 0 && pCreateParams) {
    // Each argument is a pair of options: 70 gives its kind, the next
    // loads its data item.
    const int n = static_cast<int>((s.constructor_last - s.constructor_first + 6) / 6);
    auto *args = static_cast<CreateParams::CtorArg *>(calloc(static_cast<size_t>(n), sizeof(CreateParams::CtorArg)));
    if (args) {
      // pCreateParams owns the array, so the previous one is released before the new one takes its
      // place. When the allocation fails, this whole step is passed over and the old array stays.
      free(pCreateParams->ctor_args);
      pCreateParams->ctor_args = args;
      pCreateParams->ctor_count = static_cast<int16_t>(n);
      int64_t at = s.constructor_first;
      // Each data option is loaded into opA, which still has to describe the control's own item
      // after the loop. The arguments keep the address of their data, not a copy of it.
      const OperandRecord keep = opA;
      for (int k = 0; k < n; ++k) {
        int code = 0;
        DecodeError error{};
        if (!decode_option(pass, &at, s.item_end, &code, &error)) defective(error);
        args[k].kind = static_cast<int32_t>(scrn_item.property_code);
        scrn_item.property_code = 0;
        if (!decode_option(pass, &at, s.item_end, &code, &error)) defective(error);
        args[k].address = opA.address;
        args[k].size = opA.size;
        args[k].type = static_cast<int16_t>(opA.type);
        args[k].scale = static_cast<int8_t>(opA.scale);
        args[k].digits = static_cast<int8_t>(opA.digits);
      }
      opA = keep;
    }
  }
  // Kept aside because property_groups resets the table count; the three are put back just before
  // the value is set.
  const int32_t table_item = conio.value_table_item, table_count = conio.value_table_count,
                table_step = conio.value_table_step;
  // The slot names an existing control only while that control lives and
  // still has the slot's tag: one destroyed with its window, or words that
  // never were a handle, make a new control.
  uint32_t h = 0, tag = 0;
  // The slot holds the handle in its first four bytes and the tag in the next four. They are
  // copied out with memcpy, as program data need not be aligned.
  if (slot_valid(slot)) {
    memcpy(&h, slot, 4);
    memcpy(&tag, slot + 4, 4);
  }
  const bool exists = h && static_cast<uint32_t>(w_control(CONTROL_GET_TAG, h, nullptr)) == tag;
  if (!exists) h = 0;
  if (exists) {
    if (tracing()) {
      strace_indent();
      eprintf("update control %u\n", h);
    }
    // The Amodify_control calls take no handle and work on the current control, so it has to be
    // set first.
    set_current_control(h);
    const int canvas = w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr);
    int moved = w_canvas(CANVAS_SUBWIN_MOVED, reinterpret_cast<void *>(static_cast<uintptr_t>(canvas)), nullptr);
    if (s.changed_b & 0x02) moved = Amodify_control(CONTROL_SET_FONT);
    // Only the parts marked as changed are sent to an existing control: with just 0x30 in
    // changed_a it gets a new title and style, and its colour and font are left as they are.
    if ((s.changed_a & 0x0F) || moved) Amodify_control(CONTROL_LAYOUT_MOVE);
    if (s.changed_a & 0x10) Amodify_control(CONTROL_SET_TITLE);
    if (s.changed_a & 0x20) Amodify_control(CONTROL_SET_STYLE);
    if (s.changed_b & 0x01) Amodify_control(CONTROL_SET_COLOR);
    if (s.changed_b & 0x04) Amodify_control(CONTROL_SET_HELP_ID);
    if (s.changed_b & 0x08) Amodify_control(CONTROL_SET_MENU);
    if (s.changed_a & 0x40) Amodify_control(CONTROL_HIDE);
    if (s.changed_a & 0x80) Amodify_control(CONTROL_ENABLE);
    if (s.changed_b & 0x10) Amodify_control(CONTROL_SET_LAYOUT_DATA);
    Aclear_conio_data();
  } else {
    // A new control is told the type and size of its value before it is made; the value itself
    // follows after the first properties. A_load_op writes where opPtr points, so it is aimed at a
    // local record and then restored.
    if (s.value) {
      OperandRecord v{};
      OperandRecord *saved = opPtr;
      opPtr = &v;
      A_load_op(s.value);
      opPtr = saved;
      v.address += s.value_offset;
      Aset_value_size(w_control(CONTROL_CLASS_VAL_TYPE, 0, &kind), &v);
    }
    Adisp_control(kind, 0);
    // Adisp_control leaves the new control as the current one. A 0 here means none was made: the
    // slot is then not written, and the function returns before any property is applied.
    h = current_control();
    if (slot && h) {
      tag = static_cast<uint32_t>(w_control(CONTROL_GET_TAG, h, nullptr));
      memcpy(slot, &h, 4);
      memcpy(slot + 4, &tag, 4);
    }
  }
  set_current_control(h);
  if (!h) return 0;
  // The order matters: ordinary properties, then the value, then the properties the control wants
  // after its value.
  const bool deferred = property_groups(pass, false);
  if (s.value) {
    OperandRecord v{};
    OperandRecord *saved = opPtr;
    opPtr = &v;
    A_load_op(s.value);
    opPtr = saved;
    v.address += s.value_offset;
    conio.value_table_item = table_item;
    conio.value_table_count = table_count;
    conio.value_table_step = table_step;
    Aset_ctl_value(w_control(CONTROL_GET_VALUE_TYPE, h, nullptr), &v, table_count != 0, -1);
    Amodify_control(CONTROL_SET_VALUE);
  }
  if (deferred) property_groups(pass, true);
  (void)item;
  set_current_control(0);
  // The caller asks only a control that existed before for its real position; a new one stands
  // where the item put it.
  return exists ? h : 0;
}

// The walk starts at the first item whatever skip is, because the offset of an item is known only
// once the one before it is decoded. With skip 1 and count 3, items 0 to 3 are decoded and items 1
// to 3 shown.
void display_items(DecodePass &pass, int skip, int count, int purpose) {
  if (skip + count < 1) return;
  int64_t at = 0;
  int activatable = 0;
  for (int i = 0; i < skip + count; ++i) {
    int64_t next = 0;
    bool skipped = false;
    DecodeError error{};
    if (!decode_item(pass, at, purpose, i == 0, &next, &skipped, &error)) defective(error);
    at = next;
    if (skipped) continue;
    const unsigned char flags = conio.screen_item_flags;
    const bool input = (flags & kItemInput) != 0, output = (flags & kItemOutput) != 0;
    const bool control = (flags & kItemControl) != 0;
    if (control) {
      unsigned char *slot = control_slot();
      uint32_t h = 0;
      if (slot_valid(slot)) memcpy(&h, slot, 4);
      int16_t kind = static_cast<int16_t>(scrn_item.control_type);
      if (h ? w_control(CONTROL_ACTIVATABLE, h, nullptr) : w_control(CONTROL_CLASS_ACTIVATABLE, 0, &kind)) ++activatable;
    } else if (input) {
      ++activatable;
    }
    // Items before skip have been counted above, so the ID a control gets does not depend on where
    // the display begins.
    if (i < skip) continue;
    if (conio.control_text_length > 0) {
      Ado_control(purpose == kAccept);
      conio.control_text_length = 0;
    }
    if (control) {
      // A control stands where the item's LINE and COLUMN put it; the next
      // item is placed from the same line and column (or from where an
      // existing control really is).
      const int32_t line = conio.line;
      const int64_t column = conio.column, size = conio.size;
      const unsigned char prompting = Aprompting;
      conio.given |= kGivenLine | kGivenColumn;
      CONTROL_COORDS at{};
      const uint32_t existing = display_control(pass, activatable);
      const bool placed = existing && w_control(CONTROL_GET_COORDINATES, existing, &at);
      // The control reports its place counted from 0 while conio counts from 1, hence one cell
      // more: a reported line of 200 becomes 300, the third line.
      conio.line = placed ? at.line + 100 : line;
      conio.column = placed ? at.column + 100 : column;
      conio.size = size;
      Aprompting = prompting;
      continue;
    }
    // The fill character below may replace opA, so the item is kept here and put back after it is
    // shown.
    OperandRecord item = opA;
    if (purpose == kDisplay) {
      if (input && !output) {
        clear_item(&item);
        const short how = ACGetValueTinyint("SCRN_INPUT_DISPLAY", 0);
        // The item has been cleared even when nothing is shown. Setting 0 shows nothing, 1 shows
        // the cleared item, 2 shows blanks, and higher values show the prompt character.
        if (how == 0) continue;
        if (how >= 2) {
          // One character over the item's width: a blank, or the prompt.
          static unsigned char fill[1];
          fill[0] = how == 2 ? ' ' : conio.prompt_char;
          opA = OperandRecord{};
          opA.address = fill;
          opA.size = 1;
          opA.type = OP_FIGURATIVE;
        }
      }
      if (conio.accept_options & 0x8000) conio.given |= kGivenBell;
    } else if (!input || (conio.attributes & 0x200)) {
      // For purposes other than DISPLAY, only input items without attribute bit 0x200 are shown
      // again.
      continue;
    }
    show_plain(purpose);
    opA = item;
  }
  (void)activatable;
}

}  // namespace cobexec::screen

using namespace cobexec::screen;

// The flush comes before statement_end, and the depth stays raised until both are done.
void Ascr_display(int skip, int count) {
  trace("screen section display\n");
  Depth::raise();
  DecodePass pass{};
  statement_start(pass);
  display_items(pass, skip, count, kDisplay);
  w_flush(2);
  statement_end();
  Depth::lower();
}

// Walks the items as display_items does, but acts only on controls in the range; plain fields stay
// on the screen.
void Ascr_destroy(int skip, int count) {
  trace("screen section destroy\n");
  Depth::raise();
  DecodePass pass{};
  statement_start(pass);
  int64_t at = 0;
  for (int i = 0; i < skip + count; ++i) {
    int64_t next = 0;
    bool skipped = false;
    DecodeError error{};
    if (!decode_item(pass, at, kDisplay, i == 0, &next, &skipped, &error)) defective(error);
    at = next;
    if (skipped || i < skip || !(conio.screen_item_flags & kItemControl)) continue;
    unsigned char *slot = control_slot();
    if (!slot_valid(slot)) {
      trace("warning: control does not exist\n");
      continue;
    }
    uint32_t handle;
    memcpy(&handle, slot, 4);
    const int done = w_control(CONTROL_DESTROY, handle, nullptr);
    // The handle is cleared whether or not the destroy succeeded, so the next DISPLAY finds none
    // in the slot and makes a new control.
    memset(slot, 0, 4);  // the tag stays
    if (tracing()) {
      strace_indent();
      if (done) eprintf("destroy control %u\n", handle);
      else eprintf("!!!destroy control %u failed\n", handle);
    }
  }
  w_flush(2);
  statement_end();
  Depth::lower();
}

uint32_t Ascr_handle(uint32_t operand) {
  const ProgramRecord *p = Apgm;
  // Operands count two-byte words, and the whole word must lie inside the segment: with a size of
  // 100 the highest operand is 49. The product is formed in 64 bits so that a large operand cannot
  // wrap round.
  if (!operand || !p || !Ainterp || static_cast<uint64_t>(operand) * 2 + 2 > p->xseg_size) return 0;
  OperandRecord r{};
  OperandRecord *saved = opPtr;
  opPtr = &r;
  A_load_op(operand);
  opPtr = saved;
  // control_slot takes no argument and works from opA, so the decoded item is swapped in for the
  // call and the caller's operand put back.
  OperandRecord keep = opA;
  opA = r;
  unsigned char *slot = control_slot();
  opA = keep;
  if (!slot_valid(slot)) return 0;
  uint32_t handle;
  memcpy(&handle, slot, 4);
  return handle;
}

// The low seven bits of s are the sub-operation, and bit 7 says the description operand takes two
// bytes instead of one. Then come w1 and w2, and w3 only if bit 15 of w1 is set. Words 0x8001, 3,
// 0 mean skip 1, count 3 and a procedure operand of 0.
void Ascreen_section_op(int s) {
  const int code = s & 0x7F;
  uint32_t d;
  if (s & 0x80) {
    d = kelmo::load_be16(APgmPC);
    APgmPC += 2;
  } else {
    d = *APgmPC++;
  }
  const uint16_t w1 = kelmo::load_be16(APgmPC), w2 = kelmo::load_be16(APgmPC + 2);
  APgmPC += 4;
  uint16_t w3 = 0;
  if (w1 & 0x8000) {
    w3 = kelmo::load_be16(APgmPC);
    APgmPC += 2;
  }
  const ProgramRecord *p = Apgm;
  // By now APgmPC is past all the operands, so the statement starts with it at the next
  // instruction.
  if (!d || !p || static_cast<uint64_t>(d) * 2 + 2 > p->xseg_size) {
    run_abort("Screen description operand %u of %s does not exist\n", d, p ? p->name : "the program");
    os_stop(255);
  }
  OperandRecord *saved = opPtr;
  opPtr = &opA;
  A_load_op(d);
  opPtr = saved;
  const int skip = w1 & 0x7FFF;
  switch (code) {
    case 21: Ascr_destroy(skip, w2); return;
    case 57: Ascr_display(skip, w2); return;
    default: {
      // Without a procedure operand (bit 15 of w1 clear) there is none.
      ProgramRecord *program = Apgm;
      // The count is lowered on the record it was raised on, even if Apgm points elsewhere by
      // then. The test for zero keeps it from going below if it was reset during the ACCEPT.
      ++program->accept_nesting;
      Ascr_accept(skip, w2, code == 59 ? 1 : 0, (w1 & 0x8000) ? w3 : 0);
      if (program->accept_nesting) --program->accept_nesting;
      return;
    }
  }
}
