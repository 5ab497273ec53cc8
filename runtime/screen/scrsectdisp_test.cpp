// DISPLAY and DESTROY of screen sections in process: control handle slots
// (the handle a statement names, DESTROY forgetting it, the traces) and the
// mouse shape over the fields of an ACCEPT.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/scrsect.h"
#include "runtime/screen/screentesting.h"
#include "zakterm/uivars.h"

namespace {

using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;

const char kTerminal[] = "t-scrdsp|screen display test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:NS:li#24:co#80:\n";

std::string g_trace;
int capture(const char *text) {
  g_trace += text;
  return 1;
}

// A control item (flags 0x80) on CTL, a 6-byte item whose handle slot
// follows at the next multiple of four (CTL + 8: handle, tag), and a plain
// input field on FLD at (2,5).
std::string program() {
  return "        .program DSP\n        .version 73\n        .accepts 4\n        .data\nRC:     .value x\"0000\"\n"
         "SCR:\n        .sitem 0x80, DCTL, 0, l14=3\n        .sitem 0x17, DFLD, 0, l2=200, w3=500\nSCREND:\n"
         "CTL:    .space 8\nSLOT:   .space 8\nFLD:    .value \"abcd\"\nNUM:    .value \"123\"\n"
         "        .desc\n        .word 0\nDSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR\n"
         "DCTL:   .descriptor type=10, size=6, at=CTL\nDFLD:   .descriptor type=10, size=4, at=FLD\n"
         "        .code\n        .byte 226\n        .end\n";
}

void load_description() {
  Ainterp_bind();
  OperandRecord *saved = opPtr;
  opPtr = &opA;
  A_load_op(1);
  opPtr = saved;
}

struct Slot {
  uint32_t handle, tag;
};
unsigned char *slot_of(ProgramRecord *p, int64_t description) { return p->dseg[0] + 2 + description + 8; }

TEST(ScreenControls, HandleSlotsOfControlItems) {
  struct Case {
    const char *what;
    Slot slot;
    uint32_t handle;       // what Ascr_handle answers
    const char *trace;     // what DESTROY traces
    Slot after;            // the slot after DESTROY
  };
  const Case kCases[] = {
      // The slot's words are valid, but no control of this run has the
      // handle: the destroy fails and the slot forgets it all the same.
      {"a valid slot", {5, 9}, 5, "screen section destroy\n!!!destroy control 5 failed\n", {0, 9}},
      {"a slot without a handle", {0, 9}, 0, "screen section destroy\nwarning: control does not exist\n", {0, 9}},
      {"a slot without a tag", {5, 0}, 0, "screen section destroy\nwarning: control does not exist\n", {5, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program());
    ASSERT_NE(p, nullptr);
    load_description();
    const int64_t description = opA.size;
    memcpy(slot_of(p, description), &c.slot, 8);
    EXPECT_EQ(Ascr_handle(3), c.handle);  // DCTL is word 3
    ACSetValueBool("SCREEN_TRACE", 0, 1);
    g_trace.clear();
    AEPrintfFunc before = RegisterEPrintf(capture);
    load_description();
    memset(&conio, 0, sizeof conio);
    Ascr_destroy(0, 2);
    RegisterEPrintf(before);
    ACSetValueBool("SCREEN_TRACE", 0, 0);
    EXPECT_EQ(g_trace, c.trace);
    Slot after;
    memcpy(&after, slot_of(p, description), 8);
    EXPECT_EQ(after.handle, c.after.handle);
    EXPECT_EQ(after.tag, c.after.tag);
    EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
  }
}

// Constructor arguments: pairs of option 70 (escape form, the kind) and
// option 0 (compact data-item form, the argument's item), six bytes each.
TEST(ScreenControls, ConstructorArgumentsReachTheCreationParameters) {
  const std::string source =
      "        .program DSP\n        .version 73\n        .data\nRC:     .value x\"0000\"\n"
      "SCR:\n        .sitem 0x80, DCTL, 0, l14=3, l70=3, D0=DARG, l70=5, D0=DFLD\nSCREND:\n"
      "CTL:    .space 8\nSLOT:   .value x\"0000000000000000\"\nARG:    .value \"xyz\"\nFLD:    .value \"abcd\"\n"
      "        .desc\n        .word 0\nDSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR\n"
      "DCTL:   .descriptor type=10, size=6, at=CTL\nDARG:   .descriptor type=10, size=3, at=ARG\n"
      "DFLD:   .descriptor type=10, size=4, at=FLD\n        .code\n        .byte 226\n        .end\n";
  const int status = cobexec::testing::in_child([&] {
    ObjectFiles files;
    if (!cobexec::testing::start_screen_terminal(kTerminal, "t-scrdsp")) return 90;
    ProgramRecord *p = cobexec::testing::load_running_fresh(files, source);
    if (!p) return 91;
    CreateParams params{};
    pCreateParams = &params;
    load_description();
    const int64_t description = opA.size;
    memset(&conio, 0, sizeof conio);
    Ascr_display(0, 1);
    pCreateParams = nullptr;
    if (params.ctor_count != 2 || !params.ctor_args) return 92;
    if (params.ctor_args[0].kind != 3 || memcmp(params.ctor_args[0].address, "xyz", 3) != 0) return 93;
    if (params.ctor_args[1].kind != 5 || params.ctor_args[1].size != 4) return 94;
    // The push button was made and its slot names it.
    Slot slot;
    memcpy(&slot, slot_of(p, description), 8);
    if (!slot.handle || !slot.tag) return 95;
    free(params.ctor_args);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(ScreenControls, AnOperandThatDoesNotExistHasNoHandle) {
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program());
  ASSERT_NE(p, nullptr);
  Ainterp_bind();
  EXPECT_EQ(Ascr_handle(0), 0u);
  EXPECT_EQ(Ascr_handle(60000), 0u);
}

// While the field ACCEPT runs: the mouse shape over the field and beside
// it.
int g_shape_on, g_shape_off;
void probe_field(int, int) {
  UI_TESTMOUSE_FUNC hook = *Aui_w_testmouse();
  g_shape_on = hook ? hook(1, 6) : -1;   // 0-based: line 2, column 7
  g_shape_off = hook ? hook(1, 9) : -1;  // column 10, past "abcd"
  ApCurThread->screen_thread.termination = 13;
  *Aui_w_travel_key() = 0;
}

TEST(ScreenControls, TheMouseShapeOverTheFieldsOfAnAccept) {
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program());
  ASSERT_NE(p, nullptr);
  load_description();
  memset(&conio, 0, sizeof conio);
  const cobexec::screen::FieldAccept before = cobexec::screen::g_field_accept;
  cobexec::screen::g_field_accept = probe_field;
  g_shape_on = g_shape_off = -1;
  Ascr_accept(0, 2, 0, 0);
  cobexec::screen::g_field_accept = before;
  // MOUSE_ALPHA_SELECT 2 and MOUSE_ALPHA_SHAPE 2 by default.
  EXPECT_EQ(g_shape_on, 2);
  EXPECT_EQ(g_shape_off, 0);
  EXPECT_EQ(*Aui_w_testmouse(), nullptr);  // removed by the finish
  EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
}

}  // namespace
