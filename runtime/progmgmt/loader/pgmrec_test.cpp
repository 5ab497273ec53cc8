// Tests of program records and program entry: LINKAGE binding with and
// without the USING cache, entry through a secondary ENTRY point, the call
// list queries, call-reuse records, and failed loads that leave everything
// as it was.
#include <string.h>
#include <unistd.h>

#include "kelmo/config.h"
#include "runtime/progmgmt/linkguard.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/perform.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

// LINKAGE items 1 and 2 as std descriptors 1 and 2 (offsets 0 and 3 into
// their arguments); an ENTRY "SECOND" whose USING list is (2).
const char kLinkage[] = R"(
        .program CALLED
        .version 73
        .using 1, 2
        .entry "SECOND", SECOND, 2
        .std linkage(1), 0, 4, 16
        .std linkage(2), 3, 4, 16
        .code
        NOP
SECOND: NOP
        NOP
        .end
)";

// Holds two zeroed eight-byte arguments and a parameter array pointing at them. The addresses lead
// into the object itself, so a copy would still refer to the original's buffers, and the object
// has to outlive the descriptors bound to it.
struct Args {
  unsigned char first[8] = {};
  unsigned char second[8] = {};
  CallParameter p[2] = {};
  Args() {
    p[0].address = first;
    p[1].address = second;
  }
};

// Descriptors hold their address as an integer, so expected pointers are converted before they are
// compared.
uintptr_t addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }

TEST(ProgramEntry, MainEntryBindsThroughThePositionMap) {
  RUN_ALONE();
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(kLinkage)));
  ASSERT_EQ(l.result, 1) << l.error;
  Args a;
  EntryPoint *e = nullptr;
  // "CALLED" matches no ENTRY statement in the source, so the call resolves to the main entry,
  // whose name is the empty string.
  ASSERT_EQ(CallEntryPoint("CALLED", 2, a.p, l.rec, &e, nullptr, nullptr), 1);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "");
  EXPECT_EQ(APgmPC, l.rec->cseg[0]);
  // The unnamed entry's own USING list (1, 2) gives the positions.
  EXPECT_EQ(l.rec->std[1].address, addr(a.first));
  // Item 2 is declared at offset 3 and takes argument 1, hence byte 3 of the second buffer. Item 1
  // has offset 0 and takes the start of the first.
  EXPECT_EQ(l.rec->std[2].address, addr(a.second + 3));
  EXPECT_EQ(this_pgm, l.rec);
  EXPECT_EQ(ActiveDepth(l.rec), 1);
}

TEST(ProgramEntry, SecondaryEntryStartsThereAndBindsItsOwnList) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(kLinkage)));
  ASSERT_EQ(l.result, 1) << l.error;
  Args a;
  EntryPoint *e = nullptr;
  ASSERT_EQ(CallEntryPoint("SECOND", 1, a.p, l.rec, &e, nullptr, nullptr), 1);
  EXPECT_STREQ(e->name, "SECOND");
  // One NOP precedes the label SECOND, so execution starts one instruction past the start of the
  // code.
  EXPECT_EQ(APgmPC, l.rec->cseg[0] + 1);
  // Item 2 is the entry's first USING item: argument 0.
  EXPECT_EQ(l.rec->std[2].address, addr(a.first + 3));
  // Item 1 maps to argument 1, which this call did not pass.
  EXPECT_TRUE(Ais_unpassed_linkage(reinterpret_cast<void *>(l.rec->std[1].address)));
}

TEST(ProgramEntry, UsingCacheSkipsRebindingForTheSameArguments) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(kLinkage)));
  ASSERT_EQ(l.result, 1) << l.error;
  ASSERT_NE(l.rec->bind_check, nullptr);  // ECN_3214 is on by default
  Args a;
  EntryPoint *e = nullptr;
  ASSERT_EQ(CallEntryPoint("CALLED", 2, a.p, l.rec, &e, nullptr, nullptr), 1);
  // The program is taken off the call list between calls, so each following call is a new entry
  // and not a second one into an active program.
  RemovePgmFromCallList();
  const uint64_t marker = 0x1234;
  // The marker is an address that no argument here has. It survives the next entry only if binding
  // is skipped, which makes a cache hit visible.
  l.rec->std[1].address = marker;
  ASSERT_EQ(CallEntryPoint("CALLED", 2, a.p, l.rec, &e, nullptr, nullptr), 1);
  EXPECT_EQ(l.rec->std[1].address, marker);  // not rebound
  RemovePgmFromCallList();
  // Another address rebinds everything.
  unsigned char other[8];
  // Only argument 0 changes, yet item 2 is checked as well: after a cache miss both descriptors
  // must be right, not just the one whose argument moved.
  a.p[0].address = other;
  ASSERT_EQ(CallEntryPoint("CALLED", 2, a.p, l.rec, &e, nullptr, nullptr), 1);
  EXPECT_EQ(l.rec->std[1].address, addr(other));
  EXPECT_EQ(l.rec->std[2].address, addr(a.second + 3));
  RemovePgmFromCallList();
  // So does another count.
  l.rec->std[1].address = marker;
  // The addresses are the same as in the call before and only the count drops from 2 to 1, so
  // losing the marker shows that the count is part of the comparison.
  ASSERT_EQ(CallEntryPoint("CALLED", 1, a.p, l.rec, &e, nullptr, nullptr), 1);
  EXPECT_NE(l.rec->std[1].address, marker);
}

TEST(ProgramEntry, WithoutACacheEveryEntryRebinds) {
  ObjectFiles files;
  // The setting has to be made before the load, because bind_check is already decided when loading
  // returns, before any entry.
  ACSetValueBool("ECN_3214", 0, 0);
  Loaded l = load_path(files.write("p", assemble(kLinkage)));
  ASSERT_EQ(l.result, 1) << l.error;
  EXPECT_EQ(l.rec->bind_check, nullptr);
  Args a;
  EntryPoint *e = nullptr;
  ASSERT_EQ(CallEntryPoint("CALLED", 2, a.p, l.rec, &e, nullptr, nullptr), 1);
  RemovePgmFromCallList();
  l.rec->std[1].address = 0x1234;
  // These are the same arguments as in the first call, which the cache would have accepted.
  // Without it the planted address is overwritten.
  ASSERT_EQ(CallEntryPoint("CALLED", 2, a.p, l.rec, &e, nullptr, nullptr), 1);
  EXPECT_EQ(l.rec->std[1].address, addr(a.first));
}

TEST(ProgramEntry, BindParamBindsOnlyThatParameter) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(kLinkage)));
  ASSERT_EQ(l.result, 1) << l.error;
  Args a;
  EntryPoint *e = nullptr;
  // AbindParam is given only a zero-based argument number, so a program must be running with its
  // arguments recorded before it is called.
  ASSERT_EQ(CallEntryPoint("CALLED", 2, a.p, l.rec, &e, nullptr, nullptr), 1);
  // Two different values that cannot be argument addresses show afterwards which descriptor was
  // written and which was left alone.
  l.rec->std[1].address = 1;
  l.rec->std[2].address = 2;
  AbindParam(1);  // argument 1 is LINKAGE item 2
  EXPECT_EQ(l.rec->std[1].address, 1u);
  EXPECT_EQ(l.rec->std[2].address, addr(a.second + 3));
  AbindParam(0);
  EXPECT_EQ(l.rec->std[1].address, addr(a.first));
  // Out of range: everything is bound.
  l.rec->std[1].address = 1;
  l.rec->std[2].address = 2;
  AbindParam(99);
  EXPECT_EQ(l.rec->std[1].address, addr(a.first));
  EXPECT_EQ(l.rec->std[2].address, addr(a.second + 3));
}

TEST(ProgramEntry, ThreadCopyReceivesAtMostParamCountArguments) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(kLinkage)));
  ASSERT_EQ(l.result, 1) << l.error;
  ProgramThreadInfo *r = FindPTInfo(l.rec);
  CallParameter own[2] = {};
  // The thread info gets an array with room for two parameters, while the call below passes three.
  // The copy must stop at the second, so arg_count becomes 2 and own[1] receives the address of
  // x[1].
  r->params = own;
  r->param_owner = 1;
  r->params_alloc = 2;
  CallParameter three[3] = {};
  unsigned char x[3][4];
  for (int i = 0; i < 3; ++i) three[i].address = x[i];
  EntryPoint *e = nullptr;
  ASSERT_EQ(CallEntryPoint("CALLED", 3, three, l.rec, &e, r, nullptr), 1);
  EXPECT_EQ(r->arg_count, 2);
  EXPECT_EQ(own[1].address, x[1]);
  // Pointer and ownership flag are both cleared, so the thread info neither keeps nor tries to
  // release an array that lives on this test's stack.
  r->params = nullptr;  // the test's array
  r->param_owner = 0;
}

TEST(ProgramEntry, FailedLoadLeavesListsAndRunningProgramAsTheyWere) {
  RUN_ALONE();
  ObjectFiles files;
  Loaded main = load_path(files.write("m", assemble(kLinkage)));
  ASSERT_EQ(main.result, 1);
  EntryPoint *e = nullptr;
  // A valid program is entered first, so there is a running program, a thread info and a call list
  // for the failed load to leave unchanged.
  ASSERT_EQ(CallEntryPoint("CALLED", 0, nullptr, main.rec, &e, nullptr, nullptr), 1);
  ProgramThreadInfo *before = ApPTInfo;
  std::vector<std::uint8_t> bad = assemble(kLinkage);
  bad[0] = 0;  // not a program
  ProgramRecord *p = AllocPgm();
  p->filename = ASTRDUP(files.write("bad", bad).c_str(), __FILE__, __LINE__);
  // Passing load information makes CallEntryPoint load the record from its filename first. The
  // other calls pass null there because their records are already loaded.
  CallLoadInfo load = {-1, 0, nullptr, 1, 0};
  EXPECT_EQ(CallEntryPoint("BAD", 0, nullptr, p, &e, nullptr, &load), -1);
  EXPECT_EQ(*Astdlib_A_call_err(), 2);
  EXPECT_EQ(Apgm, main.rec);
  EXPECT_EQ(ApPTInfo, before);
  EXPECT_EQ(Acall_list(), before);
  // Only the running program may remain in the program list, so the record whose load failed must
  // not be found there.
  int n = 0;
  for (ProgramRecord *q = head_pgm; q; q = q->next) ++n;
  EXPECT_EQ(n, 1);
}

TEST(ProgramEntry, CallListQueries) {
  RUN_ALONE();
  ObjectFiles files;
  Loaded a = load_path(files.write("a", assemble(kLinkage)));
  Loaded b = load_path(files.write("b", assemble(kLinkage)));
  Loaded c = load_path(files.write("c", assemble(kLinkage)));
  ASSERT_EQ(c.result, 1);
  b.rec->callname = ASTRDUP("CALLER-B", __FILE__, __LINE__);
  EntryPoint *e = nullptr;
  ASSERT_EQ(CallEntryPoint("A", 0, nullptr, a.rec, &e, nullptr, nullptr), 1);
  // CallEntryPoint leaves ApPTInfo at the program just entered, so the kind of caller is set by
  // hand after each call and before the next one moves the pointer on.
  ApPTInfo->caller_kind = kCallerRunUnit;
  ASSERT_EQ(CallEntryPoint("B", 0, nullptr, b.rec, &e, nullptr, nullptr), 1);
  ApPTInfo->caller_kind = kCallerCall;
  ASSERT_EQ(CallEntryPoint("C", 0, nullptr, c.rec, &e, nullptr, nullptr), 1);
  ApPTInfo->caller_kind = kCallerCall;
  // Depth counts from the outermost program: a was entered first and has 1, while c is the running
  // one and has 3.
  EXPECT_EQ(ActiveDepth(a.rec), 1);
  EXPECT_EQ(ActiveDepth(b.rec), 2);
  EXPECT_EQ(ActiveDepth(c.rec), 3);
  ProgramThreadInfo *next = nullptr;
  // The result tells how b was called, and next receives the thread info of the program that
  // called it, here a.
  EXPECT_EQ(GetCaller(b.rec, &next), kCallerCall);
  EXPECT_EQ(next->program, a.rec);
  // The marks of the walk are gone again.
  for (ProgramThreadInfo *r = Acall_list(); r; r = r->next) EXPECT_EQ(r->depth & 0x8000, 0);

  struct Case {
    int size;
    int want_file;
    int result;
    const char *text;
  };
  // The size includes the terminator: with 5 bytes, "CALLER-B" is cut to the four characters
  // "CALL", and with 2 bytes to "C". A shortened name still returns 1.
  const Case kCases[] = {{32, 0, 1, "CALLER-B"}, {5, 0, 1, "CALL"}, {2, 0, 1, "C"}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.size);
    char buffer[64];
    // Filling the buffer with a nonzero character makes a missing terminator show up in the string
    // comparison.
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(Aget_caller(buffer, k.size, k.want_file), k.result);
    EXPECT_STREQ(buffer, k.text);
  }
  char buffer[32];
  // With want_file set, the caller's filename is returned in place of its call name. The whole
  // name is compared, so the path has to fit in 31 characters.
  EXPECT_EQ(Aget_caller(buffer, 32, 1), 1);
  EXPECT_STREQ(buffer, b.rec->filename);
  // The outermost program of an embedded call has no COBOL caller.
  ApPTInfo->caller_kind = kCallerC;
  // The result separates the cases: 1 for a calling program, 0 for a program started by the run
  // unit, -1 for one called from C. In the last two the buffer still gets a single blank.
  EXPECT_EQ(Aget_caller(buffer, 32, 0), -1);
  EXPECT_STREQ(buffer, " ");
  ApPTInfo->caller_kind = kCallerRunUnit;
  EXPECT_EQ(Aget_caller(buffer, 32, 0), 0);
  EXPECT_STREQ(buffer, " ");
  RemovePgmFromCallList();
  // Removal takes off the running program, c, and a program that is not on the call list has depth
  // 0.
  EXPECT_EQ(ActiveDepth(c.rec), 0);
}

TEST(ProgramEntry, CallReuseRecords) {
  ObjectFiles files;
  Loaded l = load_path(files.write("a", assemble(kLinkage)));
  ASSERT_EQ(l.result, 1);
  ProgramThreadInfo *r = FindPTInfo(l.rec);
  ASSERT_NE(r->call_hash, 0u);
  CallReuseRecord v = {};
  v.objtype = 1;
  v.program_id = 77;
  RecordCall(r, 0, "NEVER", &v);  // call id 0 stores nothing
  EXPECT_EQ(IntKey_get(r->call_hash, 0), nullptr);
  RecordCall(r, 5, "SUB", &v);
  auto *got = static_cast<CallReuseRecord *>(IntKey_get(r->call_hash, 5));
  ASSERT_NE(got, nullptr);
  // v carries no name of its own, so the stored one comes from the argument of RecordCall, while
  // program_id is taken from v.
  EXPECT_STREQ(got->name, "SUB");
  EXPECT_EQ(got->program_id, 77u);
  char *kept = got->name;
  RecordCall(r, 5, "SUB", &v);
  EXPECT_EQ(got->name, kept);  // the same name is not copied again
  // A thread copy's array is bounded by its CALL statements.
  CallReuseRecord array[2] = {};
  ProgramThreadInfo copy = {};
  copy.reuse_array = array;
  copy.reuse_entries = 2;
  // Call ids start at 1 and id n uses slot n - 1. With two entries, id 3 is out of range and
  // stores nothing, while id 2 lands in array[1] and leaves array[0] untouched.
  RecordCall(&copy, 3, "OUT", &v);
  RecordCall(&copy, 2, "IN", &v);
  EXPECT_EQ(array[0].name, nullptr);
  ASSERT_NE(array[1].name, nullptr);
  EXPECT_STREQ(array[1].name, "IN");
  // RecordCall stored an allocated copy of the name. The array belongs to the test, so the test
  // has to free that copy.
  Afree(array[1].name, __FILE__, __LINE__, nullptr);
}

TEST(ProgramEntry, NoCallHashWhenItsSizeIsZero) {
  ObjectFiles files;
  ACSetValueShort("CALL_HASH_SIZE", 0, 0);
  Loaded l = load_path(files.write("a", assemble(kLinkage)));
  ASSERT_EQ(l.result, 1);
  ProgramThreadInfo *r = FindPTInfo(l.rec);
  EXPECT_EQ(r->call_hash, 0u);
  CallReuseRecord v = {};
  RecordCall(r, 1, "SUB", &v);  // nothing to store it in
  // With neither a hash nor an array the call must simply return, without creating an array on
  // demand.
  EXPECT_EQ(r->reuse_array, nullptr);
}

TEST(ProgramEntry, MissingObjectFileIsFatal) {
  // The statements run in a child process, so the load is done inside it. The object file is
  // closed before it is unlinked, because an open file would stay usable after its name is gone.
  EXPECT_EXIT(
      {
        ObjectFiles files;
        std::string path = files.write("gone", assemble(kLinkage));
        Loaded l = load_path(path);
        Aclose_obj_file();
        unlink(path.c_str());
        Apgm = l.rec;
        Acheck_obj_file();
      },
      ::testing::ExitedWithCode(255), "Program file missing: ");
}

}  // namespace

namespace {

TEST(ProgramEntry, PerformStackGetsABottomAndAMarkPerEntry) {
  RUN_ALONE();
  ObjectFiles files;
  ACSetValueShort("PERFORM_STACK", 0, 2);
  Loaded l = load_path(files.write("p", assemble(cobexec::testing::program(73, "        .convflags 0x0002\n"))));
  ASSERT_EQ(l.result, 1) << l.error;
  auto *stack = static_cast<unsigned char *>(ApCurThread->perform_stack);
  ASSERT_NE(stack, nullptr);
  // The depth limit is PERFORM_STACK; the bottom entry has no paragraph
  // end (0xFFFF) and mark 5.
  EXPECT_EQ(ApCurThread->perform_limit, 2);
  // Loading alone already writes the bottom entry at offset 0, and perform_top points at the next
  // free entry, not at the last used one.
  EXPECT_EQ(Aperform_entry_end(stack), 0xFFFF);
  EXPECT_EQ(stack[kPerformMarkAt], 5);
  EXPECT_EQ(ApCurThread->perform_top, stack + kPerformEntrySize);
  EntryPoint *e = nullptr;
  ASSERT_EQ(CallEntryPoint("P", 0, nullptr, l.rec, &e, nullptr, nullptr), 1);
  // Entering the program pushes a second entry, again without a paragraph end but with mark 4.
  // perform_mark remembers where it lies, and the top moves on to two entries.
  EXPECT_EQ(l.rec->perform_mark, stack + kPerformEntrySize);
  EXPECT_EQ(Aperform_entry_end(stack + kPerformEntrySize), 0xFFFF);
  EXPECT_EQ(stack[kPerformEntrySize + kPerformMarkAt], 4);
  EXPECT_EQ(ApCurThread->perform_top, stack + 2 * kPerformEntrySize);
}

// No entry is removed between the calls, so their marks pile up. Ten calls against a limit of 1
// overflow the stack without the test depending on which call is the one that fails.
TEST(ProgramEntry, PerformStackOverflowIsFatal) {
  RUN_ALONE();
  EXPECT_EXIT(
      {
        ObjectFiles files;
        ACSetValueShort("PERFORM_STACK", 0, 1);
        Loaded l = load_path(files.write("p", assemble(cobexec::testing::program(73, "        .convflags 0x0002\n"))));
        EntryPoint *e = nullptr;
        for (int i = 0; i < 10; ++i) CallEntryPoint("P", 0, nullptr, l.rec, &e, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(255), "PERFORM stack overflow");
}

}  // namespace

namespace {

TEST(ProgramEntry, EntryAddressBeyondTheCodeFailsAndFreesTheProgram) {
  RUN_ALONE();
  ObjectFiles files;
  std::vector<std::uint8_t> f = assemble(kLinkage);
  Loaded l = load_path(files.write("p", f));
  ASSERT_EQ(l.result, 1) << l.error;
  EntryPoint *e = find_entry_point_by_name(l.rec->entry_hash, "SECOND");
  ASSERT_NE(e, nullptr);
  e->address = 1000;  // as a damaged ENTRY table would give it
  // The failed entry takes the program out of the program list, so afterwards only the globals are
  // examined and l.rec is not touched again. The error is 3 here, against 2 for a file that cannot
  // be loaded.
  EXPECT_EQ(CallEntryPoint("SECOND", 0, nullptr, l.rec, &e, nullptr, nullptr), -1);
  EXPECT_EQ(*Astdlib_A_call_err(), 3);
  EXPECT_EQ(head_pgm, nullptr);
  EXPECT_EQ(Acall_list(), nullptr);
}

TEST(ProgramEntry, ProgramName) {
  RUN_ALONE();
  ObjectFiles files;
  char buffer[8];
  // No program is running yet, so there is no name to give and the result is -1.
  EXPECT_EQ(Aget_programname(buffer, sizeof buffer), -1);
  Loaded l = load_path(files.write("p", assemble(kLinkage)));
  // Setting the running program directly is enough here, since the name is taken from its record
  // and no entry is needed.
  Apgm = l.rec;
  char full[256];
  EXPECT_EQ(Aget_programname(full, sizeof full), 0);
  EXPECT_STREQ(full, l.rec->filename);
  EXPECT_EQ(Aget_programname(buffer, sizeof buffer), 0);
  // Eight bytes hold seven characters and the terminator. A shortened name still counts as success
  // and returns 0.
  EXPECT_EQ(std::string(buffer), std::string(l.rec->filename).substr(0, 7));
}

}  // namespace

namespace {

TEST(ProgramEntry, EnteringAnActiveRecordAgainKeepsTheListAList) {
  RUN_ALONE();
  ObjectFiles files;
  Loaded a = load_path(files.write("a", assemble(kLinkage)));
  Loaded b = load_path(files.write("b", assemble(kLinkage)));
  EntryPoint *e = nullptr;
  ASSERT_EQ(CallEntryPoint("A", 0, nullptr, a.rec, &e, nullptr, nullptr), 1);
  ASSERT_EQ(CallEntryPoint("A", 0, nullptr, a.rec, &e, nullptr, nullptr), 1);
  ASSERT_EQ(CallEntryPoint("B", 0, nullptr, b.rec, &e, nullptr, nullptr), 1);
  // The list goes from a, to a again, to b before a, and finally to a before b: a record already
  // on the list is moved to the front and not linked a second time.
  ASSERT_EQ(CallEntryPoint("A", 0, nullptr, a.rec, &e, nullptr, nullptr), 1);
  int n = 0;
  // The bound of 10 ends the walk if the list has become a ring, so the test fails on the count
  // instead of looping forever.
  for (ProgramThreadInfo *r = Acall_list(); r && n < 10; r = r->next) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Acall_list()->program, a.rec);
  // The program was entered three times without an exit, yet it counts as one active call.
  EXPECT_EQ(a.rec->active_calls, 1);
}

}  // namespace
