// Paragraphs performed from runtime code on assembled programs: both forms
// of paragraph ends, lists of paragraphs, the event-status item's fill and
// action byte, what the interrupted statement keeps, and the refusals.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "cobexec/native.h"
#include "kelmo/jumpmark.h"
#include "runtime/fsi/filestart.h"
#include "runtime/internal/call.h"
#include "runtime/internal/eventproc.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/thread.h"
#include "zakterm/uivars.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running_fresh;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

// OUT: 8 marks; EVT: a 25-byte event-status item; COPY: what EVT held
// while the paragraph ran. Paragraph A marks 'a' and copies EVT, B marks
// 'b' and puts the action byte ACT into EVT's last byte; the code behind
// them marks 'x' (reached only by running past an end).
std::string program(bool stack, int action, int event_size = 25) {
  return std::string("        .program NEST\n        .version 73\n") + (stack ? "        .convflags 0x0002\n" : "") +
         "        .stackwords 8\n        .eventstatus DEVT\n        .data\nOUT:    .space 8\nEVT:    .space " +
         std::to_string(event_size) +
         "\nCOPY:   .space 24\n        .desc\n        .word 0\nPA:     .para A, 1\nPB:     .para B, 2\nDEVT:   .descriptor type=10, size=" +
         std::to_string(event_size) +
         ", at=EVT\n"
         "        .code\n        .byte 226\nA:      Fill1 OUT, 'a'\n        Mov EVT, COPY, 14\n        " +
         (stack ? "ParaEndR 1" : "ParaEndNR 1") + "\nB:      Fill1 OUT + 1, 'b'\n        Fill1 EVT + " +
         std::to_string(event_size - 1) + ", " + std::to_string(action) + "\n        " +
         (stack ? "ParaEndR 2" : "ParaEndNR 2") + "\nX:      Fill1 OUT + 4, 'x'\n        .byte 226\n        .end\n";
}

std::string marks(const ProgramRecord *p) { return std::string(reinterpret_cast<char *>(p->dseg[0]), 8); }

TEST(NestedParagraphs, RunTheListAndComeBackToTheCaller) {
  struct Case {
    const char *what;
    bool stack;
    std::vector<uint16_t> list;  // paragraph entries by label index: 0 PA, 1 PB
    const char *marks;
  };
  const Case kCases[] = {
      {"slots: one paragraph", false, {0}, "a_______"},
      {"slots: two paragraphs in turn", false, {0, 1}, "ab______"},
      {"stack: one paragraph", true, {1}, "_b______"},
      {"stack: two paragraphs in turn", true, {0, 1}, "ab______"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running_fresh(files, program(c.stack, 0));
    ASSERT_NE(p, nullptr);
    memset(p->dseg[0], '_', 8);
    // The paragraph entries follow one blank word: PA at word 1, PB at 4.
    const uint16_t words[] = {1, 4};
    std::vector<uint16_t> list;
    for (uint16_t i : c.list) list.push_back(words[i]);
    list.push_back(0);
    Ainterp_bind();
    APgmPC = p->cseg[0];
    unsigned char *const pc = APgmPC;
    const unsigned char *const top = Arca.perfTop;
    opB.value64 = 4711;
    Arca.condition = 7;
    *Aui_w_travel_key() = 17;
    // The paragraphs start without the caller's object context, which
    // comes back afterwards.
    Aset_object_context(0x4242);
    EXPECT_EQ(Aperform_nested_paragraphs(p, list.data(), nullptr, 7, 0), 0);
    EXPECT_EQ(Acurrent_object_context(), 0x4242u);
    Aset_object_context(0);
    EXPECT_EQ(marks(p), c.marks);
    EXPECT_EQ(APgmPC, pc);
    EXPECT_EQ(Arca.perfTop, top);
    EXPECT_EQ(opB.value64, 4711);
    EXPECT_EQ(Arca.condition, 7);
    EXPECT_EQ(*Aui_w_travel_key(), 17);
    EXPECT_EQ(Apgm, p);
    *Aui_w_travel_key() = 0;
  }
}

TEST(NestedParagraphs, TheEventStatusItemCarriesTheEventAndTheAction) {
  // From the event-status layout: type high byte first at 2-3, window at
  // 4-7, control at 8-11, id high byte first at 12-13; the last byte of a
  // 21- or 25-byte item is the action (0 to 7, else 0).
  struct Case {
    const char *what;
    int size, action, result;
  };
  const Case kCases[] = {
      {"25 bytes, action 3", 25, 3, 3},
      {"25 bytes, action 7", 25, 7, 7},
      {"25 bytes, action 9 is none", 25, 9, 0},
      {"21 bytes, action 5", 21, 5, 5},
      {"24 bytes carry no action", 24, 3, 0},
      {"60 bytes: the change of its last byte is undone too", 60, 3, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running_fresh(files, program(false, c.action, c.size));
    ASSERT_NE(p, nullptr);
    unsigned char *evt = p->dseg[0] + 8;
    memset(evt, 'E', static_cast<size_t>(c.size));
    WEVENT e{};
    e.type = 0x1234;
    e.window = 0x01020304;
    e.control = 0x0A0B0C0D;
    e.id = 0x0506;
    Ainterp_bind();
    APgmPC = p->cseg[0];
    const uint16_t list[] = {1, 4, 0};
    EXPECT_EQ(Aperform_nested_paragraphs(p, list, &e, 9, 3), c.result);
    const unsigned char *copy = p->dseg[0] + 8 + c.size;
    EXPECT_EQ(copy[0], 0);
    EXPECT_EQ(copy[2], 0x12);
    EXPECT_EQ(copy[3], 0x34);
    uint32_t window, control;
    memcpy(&window, copy + 4, 4);
    memcpy(&control, copy + 8, 4);
    EXPECT_EQ(window, 0x01020304u);
    EXPECT_EQ(control, 0x0A0B0C0Du);
    EXPECT_EQ(copy[12], 0x05);
    EXPECT_EQ(copy[13], 0x06);
    // The item's own contents are back.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(evt), static_cast<size_t>(c.size)),
              std::string(static_cast<size_t>(c.size), 'E'));
  }
}

TEST(NestedParagraphs, TheProceduresProgramRunsAndTheCallerComesBack) {
  // Program NEST owns the paragraphs; OTHR is running when they are
  // performed; afterwards OTHR runs again and the call list is as before.
  // An active NEST (OTHR called from it) runs on fresh data areas and
  // gets its own back.
  struct Case {
    const char *what;
    bool active;
  };
  const Case kCases[] = {{"NEST not active: it joins the call list for the run", false},
                         {"NEST active below OTHR: it runs from its place", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *owner = load_running_fresh(files, program(false, 0));
    ASSERT_NE(owner, nullptr);
    memset(owner->dseg[0], '_', 8);
    ProgramThreadInfo *const owner_record = ApPTInfo;
    ASSERT_NE(owner_record, nullptr);
    // As a caller the record stays on the list when OTHR becomes current.
    if (c.active) owner_record->caller_kind = 1;
    std::string other = program(false, 0);
    other.replace(other.find("NEST"), 4, "OTHR");
    ProgramRecord *running = load_running_fresh(files, other);
    ASSERT_NE(running, nullptr);
    memset(running->dseg[0], '_', 8);
    ProgramThreadInfo *const caller = ApPTInfo;
    const uint16_t depth = owner_record->depth;
    EXPECT_EQ(depth != 0, c.active);
    A_allocUseSet(owner_record, owner);
    unsigned char *const use_set = owner_record->use_set;
    Ainterp_bind();
    APgmPC = running->cseg[0];
    unsigned char *const pc = APgmPC;
    const uint16_t list[] = {1, 4, 0};
    EXPECT_EQ(Aperform_nested_paragraphs(owner, list, nullptr, 7, 0), 0);
    EXPECT_EQ(marks(owner), "ab______");
    EXPECT_EQ(marks(running), "________");
    EXPECT_EQ(Apgm, running);
    EXPECT_EQ(ApPTInfo, caller);
    EXPECT_EQ(Acall_list(), caller);
    EXPECT_EQ(owner_record->depth, depth);
    EXPECT_EQ(owner_record->use_set, use_set);
    EXPECT_EQ(APgmPC, pc);
    EXPECT_EQ(Ainterp->dseg[0], running->dseg[0]);
    if (c.active) RemovePgmFromCallList();
  }
}

TEST(NestedParagraphs, AProgramWithoutARecordOnThisThreadRunsNothing) {
  ObjectFiles files;
  ProgramRecord *p = load_running_fresh(files, program(false, 0));
  ASSERT_NE(p, nullptr);
  memset(p->dseg[0], '_', 8);
  ProgramRecord other{};
  Ainterp_bind();
  APgmPC = p->cseg[0];
  const uint16_t list[] = {1, 0};
  EXPECT_EQ(Aperform_nested_paragraphs(&other, list, nullptr, 2, 0), 3);
  EXPECT_EQ(marks(p), "________");
  EXPECT_EQ(Apgm, p);
}

TEST(NestedParagraphs, AParagraphEntryOutsideTheDescriptorsStopsTheRun) {
  TempDir dir;
  const int status = in_child([&] {
    start_runtime_in(dir.path());
    ObjectFiles files;
    ProgramRecord *p = load_running_fresh(files, program(false, 0));
    if (!p) return 1;
    Ainterp_bind();
    APgmPC = p->cseg[0];
    const uint16_t list[] = {4000, 0};
    Aperform_nested_paragraphs(p, list, nullptr, 2, 0);
    return 0;
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Paragraph entry 4000 of NEST does not exist"),
            std::string::npos)
      << read_file(dir.path() + "/err.txt");
}

std::string g_trace;
int capture(const char *text) {
  g_trace += text;
  return 1;
}

TEST(NestedParagraphs, TheTraceIndentIsBlanksOnTheErrorOutput) {
  ObjectFiles files;  // a started runtime with its first thread
  ASSERT_NE(ApCurThread, nullptr);
  g_trace.clear();
  AEPrintfFunc before = RegisterEPrintf(capture);
  ApCurThread->screen_thread.trace_indent = 0;
  strace_indent();
  eputs("|");
  ApCurThread->screen_thread.trace_indent = 3;
  strace_indent();
  eputs("|");
  ApCurThread->screen_thread.trace_indent = 0;
  RegisterEPrintf(before);
  EXPECT_EQ(g_trace, "|   |");
}

}  // namespace

namespace {

// Paragraph E (entry word 1) marks 'e', performs EXIT PROGRAM and would
// mark 'x' behind it.
const char kExitSource[] =
    "        .program EXITP\n        .stackwords 8\n        .data\nOUT:    .value \"__\"\n"
    "        .desc\n        .word 0\nPE:     .para E, 1\n        .code\n        .byte 226\n"
    "E:      Fill1 OUT, 'e'\n        Ext 4\n        Fill1 OUT + 1, 'x'\n        ParaEndNR 1\n        .end\n";

TEST(NestedParagraphs, ExitProgramInThePerformedParagraphsEndsOnlyTheNestedRun) {
  // With ECN_1961 the thread keeps the exit mark, without it the one global
  // mark does; either way the program's EXIT PROGRAM comes back here, the
  // program stays running and the marks are put back.
  for (const int ecn : {1, 0}) {
    SCOPED_TRACE(ecn);
    ObjectFiles files;
    ProgramRecord *p = load_running_fresh(files, kExitSource);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(ApPTInfo, nullptr);
    ASSERT_NE(ApPTInfo->depth, 0);
    const int kept_ecn = Aecn1961;
    Aecn1961 = ecn;
    ThreadRecord *t = ApCurThread;
    const int16_t thread_mark = t->exit_mark_depth;
    const int global_mark = Aexit_mark_depth;
    t->screen_thread.nested_flags = 0;
    Ainterp_bind();
    APgmPC = p->cseg[0];
    unsigned char *const pc = APgmPC;
    const uint16_t list[] = {1, 0};
    EXPECT_EQ(Aperform_nested_paragraphs(p, list, nullptr, 9, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p->dseg[0]), 2), "e_");
    EXPECT_EQ(t->screen_thread.nested_flags & 0x1, 0x1);
    EXPECT_EQ(Apgm, p);
    EXPECT_EQ(APgmPC, pc);
    EXPECT_EQ(t->exit_mark_depth, thread_mark);
    EXPECT_EQ(Aexit_mark_depth, global_mark);
    Aecn1961 = kept_ecn;
    t->screen_thread.nested_flags = 0;
  }
}

}  // namespace

namespace {

// A native program's paragraphs. The code bytes only give the paragraphs
// their places (A at 1, B at 2, C at 3) and the entry at 0; the code that
// runs is native_paragraphs below, entered as the loader enters native code
// and working through the native service table: it finds the paragraph
// from the position word of its program-thread record (the record's first
// field), marks it in OUT and returns at the paragraph's end. C leaves the
// run by a jump of the kind a CHAIN makes.
const char kNativeSource[] =
    "        .program NATPARA\n        .version 73\n        .kind 255\n        .stackwords 8\n"
    "        .eventstatus DEVT\n        .data\nOUT:    .value \"________\"\nEVT:    .space 25\n"
    "        .desc\n        .word 0\nPA:     .para A, 1\nPB:     .para B, 2\nPC:     .para C, 3\n"
    "DEVT:   .descriptor type=10, size=25, at=EVT\n"
    "        .code\n        .byte 0xC3\nA:      .byte 0xC3\nB:      .byte 0xC3\nC:      .byte 0xC3\n"
    "        .byte 0, 0, 0, 4\n        .end\n";

const unsigned char *g_native_code = nullptr;
std::string g_native_entries;

int native_paragraphs(const ANativeService *table, void *ptinfo, void *, unsigned char *dseg0, unsigned char **) {
  using MemSet = void (*)(void *, int, int);
  const auto mem_set = reinterpret_cast<MemSet>(table[122]);
  const unsigned char *at = *static_cast<unsigned char **>(ptinfo);
  switch (at - g_native_code) {
    case 1:
      g_native_entries += 'A';
      mem_set(dseg0, 'a', 1);
      return 1;
    case 2:
      g_native_entries += 'B';
      mem_set(dseg0 + 1, 'b', 1);
      return 1;
    case 3:
      g_native_entries += 'C';
      mem_set(dseg0 + 2, 'c', 1);
      Alongjmp(kEventExitFrame, 5);
      return 1;
    default:
      g_native_entries += '?';
      mem_set(dseg0 + 7, 'x', 1);
      return 1;
  }
}

ProgramRecord *load_native(ObjectFiles &files) {
  ProgramRecord *p = load_running_fresh(files, kNativeSource);
  if (!p) return nullptr;
  g_native_code = p->cseg[0];
  p->cseg[1] = reinterpret_cast<unsigned char *>(&native_paragraphs);
  g_native_entries.clear();
  return p;
}

TEST(NestedParagraphs, ANativeProgramRunsFromItsRecordsPositionWordAndGetsItBack) {
  ObjectFiles files;
  ProgramRecord *p = load_native(files);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->kind, 255);
  ProgramThreadInfo *const r = ApPTInfo;
  ASSERT_NE(r, nullptr);
  // Where the program stands when the paragraphs are performed.
  unsigned char *const position = p->cseg[0] + 4;
  r->nativePc = position;
  const uint16_t list[] = {4, 1, 0};  // B, then A
  EXPECT_EQ(Aperform_nested_paragraphs(p, list, nullptr, 9, 0), 0);
  EXPECT_EQ(g_native_entries, "BA");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(p->dseg[0]), 8), "ab______");
  EXPECT_EQ(r->nativePc, position);
  EXPECT_EQ(Apgm, p);
  EXPECT_EQ(ApPTInfo, r);
}

TEST(NestedParagraphs, AJumpThatEndsTheRunPassesThroughAndPutsTheThreadBack) {
  // The test's frame stands for the run's restart frame that a CHAIN jumps
  // to. On the way there the nested run gives the thread its exit mark, its
  // hold and the event-status item back and leaves nothing on the thread's
  // data stack.
  ObjectFiles files;
  ProgramRecord *p = load_native(files);
  ASSERT_NE(p, nullptr);
  ThreadRecord *const t = ApCurThread;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(ApPTInfo, nullptr);
  const int kept_ecn = Aecn1961;
  Aecn1961 = 1;
  const int16_t mark = t->exit_mark_depth;
  ASSERT_NE(mark, static_cast<int16_t>(ApPTInfo->depth & 0x7FFF));
  const uint16_t held = t->held_runs;
  unsigned char *const evt = p->dseg[0] + 8;
  memset(evt, 'E', 25);
  ApPTInfo->nativePc = p->cseg[0];
  WEVENT e{};
  e.type = 0x1234;
  const int frames = Asetjmp_mark();
  static volatile int landed;
  landed = 0;
  jmp_buf *outer = Asetjmp_new(kEventExitFrame);
  ASSERT_NE(outer, nullptr);
  if (const int code = setjmp(*outer)) {
    landed = code;
  } else {
    static const uint16_t list[] = {7, 0};  // C
    Aperform_nested_paragraphs(p, list, &e, 9, 0);
    Asetjmp_remove(kEventExitFrame);
  }
  EXPECT_EQ(landed, 5);
  EXPECT_EQ(g_native_entries, "C");
  EXPECT_EQ(p->dseg[0][2], 'c');
  EXPECT_EQ(t->exit_mark_depth, mark);
  EXPECT_EQ(t->held_runs, held);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(evt), 25), std::string(25, 'E'));
  EXPECT_EQ(ApopThreadData(nullptr, 0), 0);
  EXPECT_EQ(Asetjmp_mark(), frames);
  Asetjmp_cut(frames);
  Aecn1961 = kept_ecn;
}

}  // namespace
