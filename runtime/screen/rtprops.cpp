// The property statements on a control or a floating window (MODIFY and
// INQUIRE with a property) and the Ext2 sub-operations of the control
// statements.
#include <stdio.h>
#include <string.h>

#include "cobexec/interp.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/debug/dbgview.h"
#include "kelmo/alloc.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/move.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "runtime/interp/params.h"
#include "runtime/internal/operand.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/uivars.h"

namespace {

// Canvas calls take their handle through a pointer parameter, so the 32-bit number is widened
// first. The result is only a number in pointer form and must not be dereferenced.
void *arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }
// Answers 0 both for no current control and for no running thread; is_control and is_canvas refuse
// 0 before they ask the screen manager.
uint32_t current() { return ApCurThread ? ApCurThread->screen_thread.current_control : 0; }
void set_current(uint32_t h) {
  if (ApCurThread) ApCurThread->screen_thread.current_control = h;
}
// A control whose destruction the display host has still to confirm is
// gone for the program.
bool is_control(uint32_t h) {
  if (!h || w_control(CONTROL_IS_A_CONTROL, h, nullptr) != 1) return false;
  return !*Aui_w_application_host() || !IsHandleDestructionPending(h);
}
bool is_canvas(uint32_t h) { return h && w_canvas(CANVAS_IS_A_CANVAS, arg(h), nullptr) == 1; }
// With no program loaded this is 0, which takes the low side of the version tests below: no
// trailing operand bytes are read and the value list is left alone.
int version() { return Apgm ? Apgm->version : 0; }
int64_t value_of(uint32_t descriptor) { return cobexec::interp::operand_integer(descriptor); }

// The text pointer is only dropped here, not freed. CONTROL_PROP borrows that pointer, so this
// must run after the w_control call that uses it.
void clear_values() {
  conio.given &= static_cast<unsigned char>(~kGivenNumeric);
  conio.value_number = 0;
  conio.value_text = nullptr;
  conio.value_text_length = 0;
  Afree_multi_value();
}

// Item types that cannot take fetched text as raw bytes: get_property moves text into them through
// a conversion. Type 16 is one of them, type 33 is not.
bool numeric_or_edited(int t) { return (t >= 14 && t <= 31) || t == 0 || t == 1 || t == 48 || t == 11 || (t >= 36 && t <= 40); }

// The statement's list of values (ParamB pushes them onto the outgoing
// parameter list); its count, the entries into *entries.
int value_list(CallParameter **entries) {
  // The list starts with a two-byte count, and its entries follow kParamListHeader bytes in. The
  // caller gets a pointer into the live list, not a copy, and *entries stays unset when there is
  // no list.
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->use_set) return 0;
  uint16_t count = 0;
  memcpy(&count, r->use_set, 2);
  const int capacity = Aoutgoing_capacity(r);
  *entries = reinterpret_cast<CallParameter *>(r->use_set + kParamListHeader);
  // A stored count of 12 with a capacity of 10 gives 10, so a caller's loop stays within the
  // capacity.
  return count > capacity ? capacity : count;
}
void reset_value_list() {
  // Only the two count bytes are zeroed. The entries stay where they are, but value_list reports
  // none of them.
  if (ProgramThreadInfo *r = ApPTInfo; r && r->use_set && Aoutgoing_capacity(r) > 0) memset(r->use_set, 0, 2);
}
// An operand that describes one entry of the list.
void describe(const CallParameter &e, OperandRecord *op) {
  *op = OperandRecord{};
  // The operand borrows the entry's address; the value itself is not copied and must outlive the
  // use of *op.
  op->address = e.address;
  op->size = e.length;
  // A type code at or beyond the table's size is used as it stands.
  op->type = e.type < sizeof Atype_unmap ? Atype_unmap[e.type] : e.type;
  op->digits = e.digits;
  op->scale = e.scale;
}

// Whether the display host must answer before the statement goes on.
int wait_flag(uint32_t h, int property, int wait) {
  if (!wait) return 0;
  // A requested wait is dropped only when an application host runs, the program is below version
  // 52 and TC_OPTIMIZE_SET_PROP is on. Then the control type decides: type 14 waits for property 6
  // but not for 7, and type 16 waits for every property.
  if (!*Aui_w_application_host() || version() >= 52 || !ACGetValueBool("TC_OPTIMIZE_SET_PROP", 0)) return 1;
  switch (w_control(CONTROL_GET_TYPE, h, nullptr)) {
    case 14: return property == 4097 || property == 4099 || property == 6;
    case 12: return property == 4106;
    case 16: return 1;
    default: return 0;
  }
}

int64_t conio_number_of_b() {
  // The conversion leaves its result in conio, so the number is taken out before clear_values sets
  // it back to 0.
  Aset_ctl_value(2, &opB, false, -1);
  const int64_t n = conio.value_number;
  clear_values();
  return n;
}

void trace_modify(uint32_t h, int property, int r) {
  // Silent unless SCREEN_TRACE is on, and also while the thread's screen depth is not 0. A zero
  // answer in r prints the failure line.
  if (!ACGetValueBool("SCREEN_TRACE", 0) || (ApCurThread && ApCurThread->screen_thread.depth != 0)) return;
  strace_indent();
  if (r) eprintf("modify control %u, property %d\n", h, property);
  else eprintf("!!!modify control %u, property %d failed\n", h, property);
}

void store_text(OperandRecord *item, const char *text, int length) {
  // Acnvert is given no target: the item goes in through the global opA, which is put back
  // afterwards for the statement that is still using it.
  const OperandRecord saved = opA;
  opA = *item;
  Acnvert(text, length, 0, nullptr);
  opA = saved;
}

}  // namespace

// Sets one property on whatever is current. A live control comes first, then an object context,
// then a floating window; with none of them the value is discarded. Bit 0x80 of flags means the
// property is given by name. Each way out clears the conio value and, above version 49, the value
// list, so that the next statement does not inherit them.
void Aset_property(int property, int clear_first, int flags, int value, int wait, const char *name,
                   int name_length) {
  const uint32_t h = current();
  const bool by_name = (flags & 0x80) != 0;
  if (!is_control(h) && by_name && name &&
      !memcmp(name, "CTOR", static_cast<size_t>(name_length < 5 ? (name_length > 0 ? name_length : 0) : 5))) {
    // The constructor's properties go to the display host before anything.
    Ahost_property_call(property, 0, value, name, name_length);
  }
  if (!is_control(h) && Acurrent_object_context()) {
    const int r = Ahost_property_call(property, 0, value, by_name ? name : nullptr, name_length);
    trace_modify(h, property, r);
    clear_values();
    if (version() > 49) reset_value_list();
    return;
  }
  if (is_canvas(h) && !is_control(h)) {
    // A floating window's property: a whole number.
    int64_t whole = 0;
    Aset_ctl_value(2, &opB, false, -1);
    whole = conio.value_number;
    CANVAS_PROP p;
    memset(&p, 0, sizeof p);
    p.one = 1;
    p.property = property;
    p.value = whole;
    // A window property that is refused raises the condition, whereas the control path below only
    // traces its answer.
    if (!w_canvas(CANVAS_SET_PROP, arg(h), &p)) Arca.condition = 1;
    clear_values();
    if (version() > 49) reset_value_list();
    return;
  }
  if (!is_control(h)) {
    // No control: object contexts answer nothing until the display host's
    // objects come.
    clear_values();
    if (version() > 49) reset_value_list();
    return;
  }
  CONTROL_PROP p{};
  p.index = 1;
  p.code = property;
  p.mode = static_cast<unsigned char>(wait_flag(h, property, wait));
  p.by_name = static_cast<unsigned char>((flags & 0x80) ? 1 : 0);
  // The clearing comes before the type query and the new value, so clear_first replaces what the
  // property held.
  if (clear_first) w_control(CONTROL_CLEAR_PROP, h, &p);
  // The kind picks the route: 0 sets nothing and is traced as a failure because r stays 0, 4 goes
  // to the display host, and any other kind is converted from operand B or the list.
  const int kind = w_control(CONTROL_GET_PROP_TYPE, h, &p);
  int r = 0;
  if (kind == 4) r = Ahost_property_call(property, 0, value, by_name ? name : nullptr, name_length);
  CallParameter *list = nullptr;
  // Below version 50 the list is ignored. A list with a single entry also takes the plain path,
  // which reads operand B and not the entry.
  const int count = version() >= 50 ? value_list(&list) : 0;
  if (kind != 4 && kind != 0 && count < 2) {
    AsetCtlValueAndLength(kind == 1 ? 1 : kind, &opB, false);
    p.number = conio.value_number;
    // The text is borrowed from conio, so the values are cleared only after the control has been
    // given it.
    p.text = reinterpret_cast<char *>(conio.value_text);
    p.text_length = conio.value_text_length;
    r = w_control(CONTROL_SET_PROP, h, &p);
  } else if (kind != 4 && kind != 0) {
    // MODIFY with a list: the property is emptied, then each value of the
    // statement's list is set in turn, the last answer counting. The list
    // is copied first (a nested statement may push onto it).
    auto *copy = static_cast<CallParameter *>(Amalloc(static_cast<unsigned>(count * sizeof(CallParameter)), 0,
                                                       __FILE__, __LINE__, "Setting properties", nullptr));
    if (copy) memcpy(copy, list, static_cast<size_t>(count) * sizeof(CallParameter));
    // If the allocation yields nothing, the loop reads the live list instead.
    const CallParameter *values = copy ? copy : list;
    w_control(CONTROL_CLEAR_PROP, h, &p);
    // The loop describes each entry in the global opB, because the value conversion is given its
    // operand there. The statement's own B is restored after the last entry.
    const OperandRecord saved = opB;
    for (int i = 0; i < count; ++i) {
      describe(values[i], &opB);
      AsetCtlValueAndLength(kind == 1 ? 1 : kind, &opB, false);
      p.number = conio.value_number;
      p.text = reinterpret_cast<char *>(conio.value_text);
      p.text_length = conio.value_text_length;
      r = w_control(CONTROL_SET_PROP, h, &p);
      // Cleared on every round, so an entry that yields no text does not carry over the pointer
      // and length of the one before.
      clear_values();
    }
    opB = saved;
    Afree(copy, __FILE__, __LINE__, nullptr);
  }
  trace_modify(h, property, r);
  clear_values();
  if (version() > 49) reset_value_list();
}

namespace {
// Reads a property of the current control into the operand. The property's code comes from operand
// B, and the answer is stored according to its kind: numbers are written out as text and moved
// with conversion, while text goes straight into the item where its type allows.
void get_property(uint32_t operand, int flags) {
  conio.value_length = 0;
  const uint32_t h = current();
  if (!is_control(h)) {
    // An object context's property: the display host answers in B.
    if (Acurrent_object_context()) {
      // A B of type 14 to 40 holds the property's number; any other type makes B's bytes, over its
      // whole size, the property's name.
      const bool numeric = opB.type >= 14 && opB.type <= 40;
      Ahost_property_call(numeric ? static_cast<int>(conio_number_of_b()) : 0, 1, 0,
                          numeric ? nullptr : reinterpret_cast<const char *>(opB.address), static_cast<int>(opB.size));
    }
    return;
  }
  CONTROL_PROP p{};
  p.index = 1;
  p.by_name = static_cast<unsigned char>((flags & 0x80) ? 1 : 0);
  {
    int64_t number = 0;
    Aset_ctl_value(2, &opB, false, -1);
    number = conio.value_number;
    clear_values();
    p.code = static_cast<int32_t>(number);
  }
  const int kind = w_control(CONTROL_GET_PROP_TYPE, h, &p);
  if (kind == 4) Ahost_property_call(p.code, 1, 0, nullptr, 0);
  if (kind == 0 || kind == 4) return;
  OperandRecord item{};
  // A_load_op fills the record that opPtr points at. Pointing it at a local record for the one
  // call keeps the statement's own operands intact.
  OperandRecord *saved = opPtr;
  opPtr = &item;
  A_load_op(operand);
  opPtr = saved;
  // Text for a numeric or edited item is fetched into the scratch buffer and then converted. For
  // other items with an address the fetch writes into the item's own storage.
  const bool through = kind == 1 && numeric_or_edited(item.type);
  char *buffer = through || !item.address ? reinterpret_cast<char *>(Atmp) : reinterpret_cast<char *>(item.address);
  p.text = kind == 1 ? buffer : nullptr;
  // The limit goes with the buffer chosen above: 256 bytes for the scratch area, the item's size
  // when it is written directly.
  p.text_length = kind == 1 ? (through || !item.address ? 256 : static_cast<int32_t>(item.size)) : 0;
  if (!w_control(CONTROL_GET_PROP, h, &p)) return;
  if (kind == 2 || kind == 5) {
    char text[40];
    if (kind == 5) {
      // Kind 5 counts hundredths: -1234 becomes "-12.34" and -5 becomes "-0.05". The sign is
      // written separately because -5 / 100 is 0 and would lose it.
      const int64_t a = p.number < 0 ? -p.number : p.number;
      snprintf(text, sizeof text, "%s%lld.%02lld", p.number < 0 ? "-" : "", static_cast<long long>(a / 100),
               static_cast<long long>(a % 100));
    } else {
      snprintf(text, sizeof text, "%lld", static_cast<long long>(p.number));
    }
    store_text(&item, text, static_cast<int>(strlen(text)));
    return;
  }
  // The length reported is that of the answer, not of the item. A 10-byte item that received 4
  // characters directly is then filled with 6 spaces; a converted item needs no filling here.
  conio.value_length = p.text_length;
  if (through) store_text(&item, buffer, p.text_length);
  else if (item.address && p.text_length < item.size)
    memset(item.address + p.text_length, ' ', static_cast<size_t>(item.size - p.text_length));
}
}  // namespace

// get_property has several early exits; resetting the list out here covers them all.
void Aget_property(uint32_t operand, int flags, int) {
  get_property(operand, flags);
  if (version() > 49) reset_value_list();
}

// Runs one sub-operation and answers false for a code it does not know. The operand bytes come
// from next_byte, so each case must take exactly as many as the program's version supplies, even
// if it ignores their values, or later reads start at the wrong place.
bool Acontrol_ext2(int code, int x) {
  // The descriptor is the low 16 bits: an x of -1 becomes 65535 here. Cases with special negative
  // values therefore test x itself.
  const uint32_t n = static_cast<uint16_t>(x);
  switch (code) {
    case 9:  // DisplyCtl
    case 81: {  // DisplayObjectWithCTOR: the pending constructor properties go with it
      const int kind = cobexec::extops::next_byte();
      Adisp_control(kind, n);
      Acount_display_switch();
      return true;
    }
    case 11: Aaccept_control_ext2(n); return true;  // AcceptCtl
    case 13: {  // SetProp
      // The trailing bytes grow with the version: none below 50, two for 50 and 51, three from 52
      // on. Where the third is absent, the wait request is taken as 1.
      if (version() < 50) {
        Aset_property(static_cast<int>(value_of(n)), 0, 0, 0, 1, nullptr, 0);
        return true;
      }
      const int b1 = cobexec::extops::next_byte(), b2 = cobexec::extops::next_byte();
      const int b3 = version() >= 52 ? cobexec::extops::next_byte() : 1;
      OperandRecord r{};
      OperandRecord *saved = opPtr;
      opPtr = &r;
      A_load_op(n);
      opPtr = saved;
      // With bit 0x80 the operand's bytes are the property's name, so it is not evaluated as a
      // number.
      const int number = (b1 & 0x80) ? 0 : static_cast<int>(value_of(n));
      Aset_property(number, 0, b1, b2 , b3, reinterpret_cast<const char *>(r.address), static_cast<int>(r.size));
      return true;
    }
    case 14:  // SetContext
      // 0 looks the control up by position, -1 takes the current window and -2 leaves nothing
      // current. Any other x is an item holding a handle.
      if (x == 0) set_current(Afind_control_by_position());
      else if (x == -1) set_current(static_cast<uint32_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr)));
      else if (x == -2) set_current(0);
      else {
        OperandRecord r{};
        OperandRecord *saved = opPtr;
        opPtr = &r;
        A_load_op(n);
        opPtr = saved;
        uint32_t h = 0;
        // An item without an address or shorter than four bytes gives 0, which leaves no current
        // control.
        if (r.address && r.size >= 4) memcpy(&h, r.address, 4);
        set_current(h);
      }
      return true;
    case 15:  // ModControl: the operand holds the operation code
      Amodify_control(static_cast<int>(value_of(n)));
      Acount_display_switch();
      return true;
    case 20:  // DestroyObj
      if (x == 0) {
        // An x of 0 destroys the controls of the current window, unless that window is
        // Adbg_canvas.
        const uint32_t canvas = static_cast<uint32_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr));
        if (canvas != Adbg_canvas) w_canvas(CANVAS_DESTROY_CONTROLS, arg(canvas), nullptr);
        return true;
      }
      // A negative answer makes the thread yield before the statement ends.
      if (Adestroy(n) < 0) AYield(0, nullptr, nullptr);
      return true;
    case 21: Adyn_ctl_type = static_cast<int>(value_of(n)); return true;  // StorCtlType
    case 24: Ainquire_control(n, cobexec::extops::next_byte()); return true;              // InquireCtl
    case 25: {                                                           // InqProp
      int b1 = 0, b2 = 0;
      if (version() >= 50) {
        b1 = cobexec::extops::next_byte();
        b2 = cobexec::extops::next_byte();
      }
      Aget_property(n, b1, b2);
      return true;
    }
    case 32: if (!Amodify_window(static_cast<int>(value_of(n)))) Arca.condition = 1; return true;  // ModWindow
    case 33: Ainquire_window(n, cobexec::extops::next_byte()); return true;             // InquireWindow
    // Like SetProp without trailing bytes, except that the property is emptied first.
    case 36: Aset_property(static_cast<int>(value_of(n)), 1, 0, 0, 1, nullptr, 0); return true;
    case 37: {  // SetMultiProp
      const int b = version() >= 52 ? cobexec::extops::next_byte() : 1;
      Aset_multi_prop(static_cast<int>(value_of(n)), b);
      return true;
    }
    case 42: Aset_comment(static_cast<int>(value_of(n))); return true;  // SetComment
    case 38: case 45: case 46: case 47: case 48: case 49: case 50: case 51: case 52: case 53: case 55:
    case 64: case 65: case 70: case 71: case 72: case 73: case 74: case 75: case 76: case 77: case 78:
    case 79: case 82:
      // x is passed on unmasked, and the answer of the object statements becomes this one's.
      return Aobject_ext2(code, x);
    case 61: {                                                           // SetHandle
      const int b = cobexec::extops::next_byte();
      if (b == 1) {
        // The id is cut to 16 bits, so 70000 would be looked up as 4464. A byte other than 1
        // changes nothing, yet the operation still counts as handled.
        int16_t id = static_cast<int16_t>(value_of(n));
        set_current(static_cast<uint32_t>(w_control(CONTROL_FIND_BY_ID, 0, &id)));
      }
      return true;
    }
    default: return false;
  }
}
