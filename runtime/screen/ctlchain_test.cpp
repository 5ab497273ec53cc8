// The windowless control of an object's event chain: its kind, its hidden
// state and the binding of the statement's event paragraph; a kind the
// control class does not know makes nothing. In a process of its own on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "runtime/internal/conio.h"
#include "runtime/internal/eventproc.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/testing.h"
#include "runtime/screen/screentesting.h"
#include "zakterm/control.h"
#include "zakterm/scrinit.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running_fresh;
using cobexec::testing::ObjectFiles;

TEST(EventChain, AWindowlessControlCarriesTheStatementsEventParagraph) {
  const int status = in_child([&] {
    ObjectFiles files;
    if (!cobexec::testing::start_screen_terminal(
            "t-chain|event chain test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:NS:li#24:co#80:\n", "t-chain"))
      return 90;
    ProgramRecord *p = load_running_fresh(
        files, "        .program CHN\n        .data\nOUT:    .value \"_\"\n        .desc\n        .word 0\n"
               "PEP:    .para EP, 1\n        .code\n        .byte 226\nEP:     ParaEndNR 1\n        .end\n");
    if (!p) return 91;
    Ainterp_bind();
    if (get_conio() != &conio) return 92;
    conio.event_paragraph = 1;
    const uint32_t h = ANoWinCtlEventChain(16);
    if (!h) return 93;
    if (w_control(CONTROL_GET_TYPE, h, nullptr) != 16) return 94;
    if (w_control(CONTROL_READY, h, nullptr)) return 95;  // hidden: never takes input
    EventBinding b;
    if (!Aread_event_binding(h, &b) || b.paragraph != 1 || b.locator != p->locator) return 96;
    if (ANoWinCtlEventChain(99) != 0) return 97;
    w_exit(0);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
