// The object statements of a thin client's display host: the thread's
// current object context and its stack, getting an object from a control's
// property, and property calls on the display host's objects. Outside an
// application host they only keep the contexts and clear their operands.
#include <stdlib.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/thread.h"
#include "runtime/interp/params.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

namespace {

bool app_host() { return *Aui_w_application_host() != 0; }
// Tracing needs the setting and, when there is a current thread, a screen depth of zero, so nested
// screen work stays out of the trace.
bool tracing() {
  return ACGetValueBool("SCREEN_TRACE", 0) && (!ApCurThread || ApCurThread->screen_thread.depth == 0);
}
// With no program loaded this gives 0, which takes the branches for older versions below: release
// code 52 then goes to Arelease_object.
int version() { return Apgm ? Apgm->version : 0; }
// The type a display host gives an object handle in its answer.
constexpr int16_t kObjectAnswerType = 17;

// The thread record keeps the block untyped; its entries are 4-byte handles, which is why
// Apush_object sizes it as capacity times 4.
uint32_t *stack(ThreadRecord *t) { return static_cast<uint32_t *>(t->object_contexts); }

// The 32-bit handle in an operand's first four bytes.
unsigned char *handle_bytes(uint32_t operand) {
  OperandRecord r{};
  OperandRecord *saved = opPtr;
  // A_load_op works through the global opPtr, so that is pointed at a local record for the one
  // call and put back before anything else can use it. The result is null if the operand has no
  // address or fewer than 4 bytes, and callers must then skip their write.
  opPtr = &r;
  A_load_op(operand);
  opPtr = saved;
  return r.address && r.size >= 4 ? r.address : nullptr;
}

// Takes the statement's value list: copies of its descriptors (32 bytes
// each) and of its extended entries (8 bytes each); the list is emptied.
struct ListCopy {
  PARAM_INFO *params = nullptr;
  unsigned char *extended = nullptr;
  int count = 0;
  bool ok = false;
  ListCopy() {
    ProgramThreadInfo *r = ApPTInfo;
    if (r && r->use_set && Aoutgoing_capacity(r) > 0) {
      uint16_t n = 0;
      memcpy(&n, r->use_set, 2);
      // The list starts with a 16-bit count, which is cut to the list's capacity: a count of 12 in
      // a list with room for 8 copies 8 entries.
      count = n > Aoutgoing_capacity(r) ? Aoutgoing_capacity(r) : n;
      // Clearing the two count bytes empties the list; the descriptors behind them stay in place
      // and are still read further down.
      memset(r->use_set, 0, 2);
    }
    // An empty list still gets one slot of each kind, so ok reports whether memory was obtained
    // and not whether there were values.
    const unsigned size = static_cast<unsigned>(count > 0 ? count : 1);
    params = static_cast<PARAM_INFO *>(Amalloc(size * 32u, 0, __FILE__, __LINE__, "multiple PARAM_INFO", nullptr));
    extended = static_cast<unsigned char *>(Amalloc(size * 8u, 0, __FILE__, __LINE__, "multiple PARAM_INFO_EX", nullptr));
    ok = params && extended;
    if (!ok || count <= 0) return;
    Aparam_info_from_call(reinterpret_cast<const CallParameter *>(ApPTInfo->use_set + kParamListHeader), count,
                          params);
    if (ApPTInfo->use_ex_set) memcpy(extended, ApPTInfo->use_ex_set, static_cast<size_t>(count) * 8u);
    else memset(extended, 0, static_cast<size_t>(count) * 8u);
  }
  ~ListCopy() {
    Afree(params, __FILE__, __LINE__, nullptr);
    Afree(extended, __FILE__, __LINE__, nullptr);
  }
  // The destructor frees both buffers, so a copied object would free them a second time.
  ListCopy(const ListCopy &) = delete;
  ListCopy &operator=(const ListCopy &) = delete;
};

}  // namespace

// The addresses are copied and not the data behind them, so the items must outlive the result. The
// caller provides room for count entries.
void Aparam_info_from_call(const CallParameter *from, int count, PARAM_INFO *to) {
  for (int i = 0; i < count; ++i) {
    // Field by field: the list's one-byte type, digits and scale are not the
    // display host's 16-bit type and its two one-byte members.
    to[i] = PARAM_INFO{};
    to[i].addr = from[i].address;
    to[i].size = from[i].length;
    to[i].type = static_cast<int16_t>(from[i].type);
    to[i].flags1 = from[i].digits;
    to[i].flags2 = static_cast<unsigned char>(from[i].scale);
  }
}

uint32_t Acurrent_object_context() { return ApCurThread ? ApCurThread->screen_thread.object_context : 0; }
void Aset_object_context(uint32_t object) {
  if (ApCurThread) ApCurThread->screen_thread.object_context = object;
}

int Ahost_property_call(int property, int mode, int value, const char *name, int name_length) {
  // The copy comes before the host test, so the value list is emptied even if the call then
  // returns 0 without reaching the display host.
  ListCopy list;
  if (!list.ok || !app_host()) return 0;
  // The call uses the context up: the next statement names its own.
  const uint32_t context = Acurrent_object_context();
  Aset_object_context(0);
  if (mode != 0 && Apgm) {
    unsigned char block[24] = {};
    // The smaller of the two sizes is copied, so neither side is overrun; bytes of the block that
    // the program's conversion data does not reach stay zero.
    memcpy(block, &Apgm->cvt, sizeof block < sizeof Apgm->cvt ? sizeof block : sizeof Apgm->cvt);
    Athinapp_setcnvinfo(block);
  }
  const int r = Athinapp_SetOrGetProp(property, mode, value, list.count, list.params, list.extended,
                                      ApCurThread ? ApCurThread->screen_thread.current_control : 0u, context, &opB,
                                      name, name_length);
  // Cleared a second time so that a context set while the call ran does not carry over into the
  // next statement.
  Aset_object_context(0);
  return r;
}

void Aget_object(int property) {
  ListCopy list;
  if (!list.ok) return;
  const uint32_t old = Acurrent_object_context();
  const uint32_t control = ApCurThread ? ApCurThread->screen_thread.current_control : 0u;
  bool got = false;
  if (app_host()) {
    // The old context was saved above and is passed as the object to ask. With the current one at
    // zero beforehand, an answer that is no object leaves the thread without a context; outside an
    // application host the old context remains.
    Aset_object_context(0);
    // A handle left in opB by earlier work would pass the test below, so the record is emptied
    // before the call.
    opB = OperandRecord{};
    Athinapp_SetOrGetProp(property, 4, 0, list.count, list.params, list.extended, control, old, &opB, nullptr, 0);
    // An object comes back as a 4-byte handle of the object type.
    if (opB.address && opB.size == 4 && opB.type == kObjectAnswerType) {
      uint32_t h = 0;
      memcpy(&h, opB.address, 4);
      Aset_object_context(h);
      got = h != 0;
    } else if (tracing()) {
      strace_indent();
      eprintf("!!!error, method %d did not return VT_DISPATCH\n", property);
    }
  }
  // ListCopy already zeroed the count if the list had any capacity; from version 50 on it is
  // zeroed here whatever the capacity or the outcome of the call.
  if (version() > 49 && ApPTInfo && ApPTInfo->use_set) memset(ApPTInfo->use_set, 0, 2);
  if (tracing()) {
    strace_indent();
    // Both formats share one argument list, so they must keep the same four conversions in the
    // same order.
    eprintf(got ? "get object context, old 0x%08x, new 0x%08x, property %d, control %u\n"
                : "!!!get object failed, old 0x%08x, new 0x%08x, property %d, control %u\n",
            old, Acurrent_object_context(), property, control);
  }
}

// Moves the current context onto the thread's stack and leaves the current one at zero. The stack
// grows by 10 entries when full, so the first push allocates 40 bytes and the eleventh asks for
// 80. If memory runs out, nothing is pushed and the context stays current.
void Apush_object() {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  if (t->object_context_count >= t->object_context_capacity) {
    const int capacity = t->object_context_capacity + 10;
    void *grown = t->object_contexts
                      ? Arealloc(t->object_contexts, static_cast<unsigned>(capacity) * 4u, __FILE__, __LINE__, nullptr)
                      : Amalloc(static_cast<unsigned>(capacity) * 4u, 0, __FILE__, __LINE__, "object context stack", nullptr);
    if (!grown) return;
    t->object_contexts = grown;
    t->object_context_capacity = capacity;
  }
  stack(t)[t->object_context_count++] = Acurrent_object_context();
  Aset_object_context(0);
}

void Apop_object() {
  ThreadRecord *t = ApCurThread;
  // Popping releases the object on the display host; without one the
  // stack stays as it is.
  if (!t || !app_host() || t->object_context_count <= 0) return;
  // The popped handle is released and does not become the current context; a statement that wants
  // it must go through Ause_object first.
  const uint32_t top = stack(t)[--t->object_context_count];
  Athinapp_ObjectRelease(top);
}

void Ause_object() {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  // An empty stack has no top: the context stays as it is.
  if (t->object_context_count <= 0) {
    if (tracing()) {
      strace_indent();
      eprintf("!!!use object context, stack empty, 0x%08x kept\n", Acurrent_object_context());
    }
    return;
  }
  // The top entry is read and left on the stack, so using it twice gives the same handle twice,
  // with one reference added per use on an application host.
  Aset_object_context(stack(t)[t->object_context_count - 1]);
  if (tracing()) {
    strace_indent();
    eprintf("use object context, 0x%08x\n", Acurrent_object_context());
  }
  if (app_host()) Athinapp_ObjectAddRef(Acurrent_object_context());
}

void Aset_object(uint32_t operand) {
  const uint32_t old = Acurrent_object_context();
  const uint32_t object = static_cast<uint32_t>(cobexec::interp::operand_integer(operand));
  Aset_object_context(object);
  if (tracing()) {
    strace_indent();
    eprintf("set object context, old 0x%08x, new 0x%08x\n", old, object);
  }
  if (app_host()) Athinapp_ObjectAddRef(object);
}

void Arelease_object(uint32_t operand) {
  // The handle has to be read before the operand's bytes are zeroed, or the release would get 0.
  // The zeroing also happens outside an application host, and the thread's current context is not
  // touched.
  const uint32_t object = static_cast<uint32_t>(cobexec::interp::operand_integer(operand));
  if (app_host()) Athinapp_ObjectRelease(object);
  if (unsigned char *p = handle_bytes(operand)) memset(p, 0, 4);
}

// Same order as Arelease_object, but through the host's final release; Aobject_ext2 picks this one
// from version 62 on.
void Arelease_FinalObject(uint32_t operand) {
  const uint32_t object = static_cast<uint32_t>(cobexec::interp::operand_integer(operand));
  if (app_host()) Athinapp_FinalObjectRelease(object);
  if (unsigned char *p = handle_bytes(operand)) memset(p, 0, 4);
}

void Afill_create_params(uint32_t event_handle, uint32_t event_value) {
  CreateParams *c = pCreateParams;
  if (!c) return;
  c->event_handle = event_handle;
  c->event_value = event_value;
  // Freeing the earlier array lets the function run again on the same record. The count stays 0
  // until the new array is filled, so an early return leaves a null array with a matching count.
  // The array comes from calloc because Afree_create_params hands it to free.
  free(c->params);
  c->params = nullptr;
  c->param_count = 0;
  if (c->ctor_count <= 0 || !c->ctor_args) return;
  c->params = static_cast<PARAM_INFO *>(calloc(static_cast<size_t>(c->ctor_count), sizeof(PARAM_INFO)));
  if (!c->params) return;
  for (int i = 0; i < c->ctor_count; ++i) {
    const CreateParams::CtorArg &a = c->ctor_args[i];
    PARAM_INFO &p = c->params[i];
    p.addr = a.address;
    // An argument without an address is passed with size 0, whatever size it was declared with.
    p.size = a.address ? a.size : 0;
    p.type = a.type;
    p.flags1 = static_cast<unsigned char>(a.digits);
    p.flags2 = static_cast<unsigned char>(a.scale);
  }
  c->param_count = c->ctor_count;
}

void Afree_create_params() {
  if (!pCreateParams) return;
  free(pCreateParams->ctor_args);
  free(pCreateParams->params);
  free(pCreateParams);
  // The null pointer makes a second call return at once and makes Afill_create_params do nothing
  // until a new record exists. The argument data that the arrays point to is not freed here.
  pCreateParams = nullptr;
}

void Acreate_object(uint32_t operand) {
  // Stays 0 outside an application host, so the operand then receives a zero handle.
  uint32_t made = 0;
  if (app_host()) {
    Afill_create_params(0u, static_cast<uint32_t>(conio.event_paragraph));
    auto text = [](const ConioText &t) { return reinterpret_cast<const char *>(t.text); };
    // The object's events reach the paragraph through the display host; the
    // windowless control that would carry them locally is not made here.
    Athinapp_ObjectCreate(text(Aconio_texts.clsid), Aconio_texts.clsid.length, text(Aconio_texts.server_name),
                          Aconio_texts.server_name.length, text(Aconio_texts.license), Aconio_texts.license.length,
                          &made, conio.event_paragraph, 0u, pCreateParams, text(Aconio_texts.event_id),
                          Aconio_texts.event_id.length);
  }
  // The create call above takes pCreateParams, so the record can go only after it has returned.
  Afree_create_params();
  Aconio_texts.clsid.length = 0;
  if (unsigned char *p = handle_bytes(operand)) memcpy(p, &made, 4);
  if (ApCurThread) ApCurThread->screen_thread.current_control = 0;
  Aset_object_context(0);
  // The paragraph was needed both for the parameters and for the create call; it is cleared now so
  // the next object does not inherit it.
  conio.event_paragraph = 0;
  if (tracing()) {
    strace_indent();
    if (made) eprintf("create object, handle = 0x%08x\n", made);
    else eprintf("!!!create object failed\n");
  }
}

int Amessage_box_type(int64_t type, uint32_t mode, int32_t control_id) {
  // Types 1 to 4 become 0 to 3 and anything else becomes 0. Type 4 in mode 2 gives 3 + 0x1000 =
  // 0x1003; in mode 3 it gives 0x2003, and with control 2 that becomes 0x2103. Pairs not named
  // below, such as type 1 in mode 2, keep the plain number.
  int t = type >= 1 && type <= 4 ? static_cast<int>(type - 1) : 0;
  if (mode == 2 && (t == 1 || t == 3)) t += 0x1000;
  else if (mode == 3 && t == 3) t = 0x2003;
  else if (mode == 3 && t == 2) t = 0x1002;
  if (control_id == 2) t += 0x100;
  else if (control_id == 3) t += 0x200;
  return t;
}

void AmessageBox(uint32_t operand) {
  char title[100];
  const ConioText &t = Aconio_texts.title;
  // At most 99 characters are taken, leaving the last byte of the buffer for the terminator.
  // Without a title the box gets a null pointer instead of an empty string.
  const int n = t.text && t.length > 0 ? (t.length < 99 ? t.length : 99) : 0;
  if (n > 0) memcpy(title, t.text, static_cast<size_t>(n));
  title[n] = '\0';
  // Operand 0 means that no type was given; the 0 it yields is outside 1 to 4 and so selects the
  // first type.
  const int64_t type = operand ? cobexec::interp::operand_integer(operand) : 0;
  const int word = Amessage_box_type(type, conio.mode, conio.control_id);
  const int button = w_message_box(AtextValue ? AtextValue : "", word, n > 0 ? title : nullptr);
  opB = OperandRecord{};
  // The pressed button is left in opB both as a binary value and in converted decimal form, where
  // the statement's result is picked up.
  opB.value64 = button;
  A_cvt_dec(&opB, button, 1, cobexec::running_cvt());
  opB.digits = opB.sigDigits;
  if (AtextValue) AtextValue[0] = '\0';
  // Must come last, because the mode and control number in conio were needed for the box type.
  Aclear_conio_data();
}

bool Aobject_ext2(int code, int x) {
  // Keeps the low 16 bits without a sign: an x of -1 becomes operand 65535.
  const uint32_t n = static_cast<uint16_t>(x);
  switch (code) {
    case 46: Aget_object(static_cast<int>(cobexec::interp::operand_integer(n))); return true;  // GetObject
    case 48: Apush_object(); return true;                                                      // PushObject
    case 49: Apop_object(); return true;                                                       // PopObject
    case 50: Ause_object(); return true;                                                       // UseObject
    case 51: Aset_object(n); return true;                                                      // SetObject
    case 52:                                                                                   // ReleaseObject
      if (version() < 62) Arelease_object(n);
      else Arelease_FinalObject(n);
      return true;
    case 38: AmessageBox(n); return true;                                 // MsgBox
    case 45: Aset_clsid(n, 0); return true;                               // SetClsid
    case 47: Aset_license(n, 0); return true;                             // SetLicense
    // The extra byte is read and dropped, so that it is consumed before the object is created.
    case 53: case 79: cobexec::extops::next_byte(); Acreate_object(n); return true;  // CreateObject(WithCTOR)
    case 55: Aset_servername(n, 0); return true;                          // SetServerName
    case 64: Aset_resource_handle(n, 0); return true;                     // SetISResFile
    case 65: Aset_resource_name(n, 0); return true;                       // SetISResName
    case 82: Aset_eventid(n, 0); return true;                             // SetEventid
    default:
      if (code >= 70 && code <= 78) {  // the creation attributes
        // The code itself is passed along, since it is what tells the nine attributes apart.
        Aset_common(n, 0, code);
        return true;
      }
      // False tells the caller that the code is not an object statement and that nothing was done.
      return false;
  }
}
