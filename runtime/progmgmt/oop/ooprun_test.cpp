// Tests of the object run stack (the caller's program, call list, PERFORM
// top and EXTERNAL pool come back) and of the superclass record blocks.
#include <string.h>

#include "kelmo/alloc.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/perform.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;
using cobexec::testing::program;

struct OopRun : ::testing::Test {
  void SetUp() override {
    while (Acall_list()) RemovePgmFromCallList();
    for (const char *name : {"A", "B"}) {
      Loaded l = load_path(files.write(name, assemble(program(80, "", name, "        NOP\n        NOP\n"))));
      ASSERT_EQ(l.result, 1) << l.error;
      rec.push_back(l.rec);
    }
  }
  void TearDown() override {
    while (oop_run_stack_depth() > 0) pop_oop_run_stack();
    while (Acall_list()) RemovePgmFromCallList();
    for (ProgramRecord *p : rec) Afree_program(p);
    Aextern_reset();
  }
  ObjectFiles files;
  std::vector<ProgramRecord *> rec;
};

TEST_F(OopRun, PopPutsBackTheCallersProgramAndItsCallListAsTheyWere) {
  ProgramThreadInfo *a = FindPTInfo(rec[0]), *b = FindPTInfo(rec[1]);
  AddToCallList(a);
  AddToCallList(b);
  CopyToRunPgm(rec[1]);
  APgmPC = rec[1]->cseg[0] + 1;
  ASSERT_EQ(push_oop_run_stack(rec[1]), 0);
  EXPECT_EQ(b->saved_pc, rec[1]->cseg[0] + 1);  // the caller's place is kept
  // A method of A, which is on the list further out, runs: A moves to the
  // front of the list.
  AddToCallList(a);
  CopyToRunPgm(rec[0]);
  ASSERT_EQ(Acall_list(), a);
  uint16_t depth = 99;
  EXPECT_EQ(pop_oop_run_stack(&depth), rec[1]);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(Apgm, rec[1]);
  EXPECT_EQ(APgmPC, rec[1]->cseg[0] + 1);
  ASSERT_EQ(Acall_list(), b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(b->depth, 2);
  EXPECT_EQ(a->depth, 1);
  EXPECT_EQ(pop_oop_run_stack(), nullptr);  // empty
}

TEST_F(OopRun, ARecordNotOnTheListBeforeLeavesItAndTheResumeAddressWins) {
  ProgramThreadInfo *a = FindPTInfo(rec[0]), *b = FindPTInfo(rec[1]);
  AddToCallList(b);
  CopyToRunPgm(rec[1]);
  const uint16_t calls = rec[0]->active_calls;
  ASSERT_EQ(push_oop_run_stack(rec[1]), 0);
  oop_run_stack_note_resume(rec[1]->cseg[0] + 2);
  // The method runs in B's own record: its saved address is the method's.
  b->saved_pc = rec[1]->cseg[0];
  AddToCallList(a);
  CopyToRunPgm(rec[0]);
  EXPECT_EQ(pop_oop_run_stack(), rec[1]);
  EXPECT_EQ(Acall_list(), b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(a->depth, 0);
  EXPECT_EQ(rec[0]->active_calls, calls);
  EXPECT_EQ(APgmPC, rec[1]->cseg[0] + 2);
}

TEST_F(OopRun, ThePerformTopComesBack) {
  ThreadRecord *t = ApCurThread;
  ASSERT_NE(t, nullptr);
  unsigned char stack[8 * kPerformEntrySize] = {};
  void *saved_stack = t->perform_stack, *saved_top = t->perform_top;
  const int16_t saved_limit = t->perform_limit;
  t->perform_stack = stack;
  t->perform_limit = 3;
  Arca.perfTop = stack + kPerformEntrySize;
  t->perform_top = Arca.perfTop;
  AddToCallList(FindPTInfo(rec[0]));
  CopyToRunPgm(rec[0]);
  ASSERT_EQ(push_oop_run_stack(rec[0]), 0);
  Aoop_push_perform_mark(kPerformMarkProgram);  // the method's own mark
  EXPECT_EQ(Arca.perfTop, stack + 2 * kPerformEntrySize);
  pop_oop_run_stack();
  EXPECT_EQ(Arca.perfTop, stack + kPerformEntrySize);
  EXPECT_EQ(t->perform_top, stack + kPerformEntrySize);
  t->perform_stack = saved_stack;
  t->perform_top = saved_top;
  t->perform_limit = saved_limit;
  Arca.perfTop = static_cast<unsigned char *>(saved_top);
}

TEST_F(OopRun, TheExternalPoolKeepsWhatAMethodAddedAndComesBackWhenReplaced) {
  AddToCallList(FindPTInfo(rec[0]));
  CopyToRunPgm(rec[0]);
  unsigned char *outer = Aextern_addr("OUTER", 5, 4, 0);
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(push_oop_run_stack(rec[0]), 0);
  unsigned char *inner = Aextern_addr("INNER", 5, 4, 0);
  ASSERT_NE(inner, nullptr);
  pop_oop_run_stack();
  // The item the method made is still the one of its name, and a new item
  // gets storage of its own.
  EXPECT_EQ(Aextern_addr("INNER", 5, 4, 0), inner);
  unsigned char *later = Aextern_addr("LATER", 5, 4, 0);
  EXPECT_TRUE(later + 4 <= inner || later >= inner + 4);
  EXPECT_TRUE(later + 4 <= outer || later >= outer + 4);

  // A method that put the pool aside and left: the caller's pool is back.
  ASSERT_EQ(push_oop_run_stack(rec[0]), 0);
  AexternTable *aside = Aextern_save();
  ASSERT_NE(aside, nullptr);
  EXPECT_EQ(Aextern_area_count, 0);
  pop_oop_run_stack();
  EXPECT_EQ(Aextern_addr("OUTER", 5, 4, 0), outer);
  Afree(aside, __FILE__, __LINE__, nullptr);  // its areas are the pool in use again
}

TEST_F(OopRun, BlockRecordsEachHaveAThreadRecordAndGoWithTheirClass) {
  ProgramRecord *block = BlockAllocPgm(2);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ProgramThreadInfo *r = FindPTInfo(&block[i]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->program, &block[i]);
    EXPECT_EQ(block[i].class_key, 0u);
    EXPECT_EQ(block[i].handle, 0u);
  }
  EXPECT_NE(block[0].program_id, block[1].program_id);
  Link_oop_pgm_info(&block[1]);
  EXPECT_EQ(Apgm, &block[1]);
  EXPECT_EQ(ApPTInfo, FindPTInfo(&block[1]));
  bool listed = false;
  for (ProgramRecord *p = head_pgm; p; p = p->next) listed = listed || p == &block[1];
  EXPECT_TRUE(listed);
  // The class owns them: freeing it frees the block and its thread records.
  rec[0]->supers = block;
  rec[0]->super_count = 2;
  ProgramRecord *first = &block[0], *second = &block[1];
  Afree_program(rec[0]);
  rec.erase(rec.begin());
  EXPECT_EQ(FindPTInfo(first), nullptr);
  EXPECT_EQ(FindPTInfo(second), nullptr);
  for (ProgramRecord *p = head_pgm; p; p = p->next) EXPECT_NE(p, second);
  EXPECT_EQ(BlockAllocPgm(0), nullptr);
}

}  // namespace
