// Tests of the table of file systems: the set-up's two passes, the
// registration list, the spooler entry, the name lookup and the start and
// stop of the file systems in table order with their undo.
#include "runtime/fsi/fsys/fstable.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "runtime/fsi/fsys/registration.h"
#include "runtime/internal/services.h"
#include "runtime/internal/testing.h"
#include "zakterm/wspl.h"
#include "zxml/xmlfs.h"

namespace {

using fsi::testing::call_log;
using fsi::testing::named;
using fsi::testing::recorder;
using fsi::testing::Script;
using Log = std::vector<std::string>;

// Reads just the first num_file_systems entries, so a slot left over behind the table's end never
// shows here; a test that cares about it must look at file_table itself.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (int i = 0; i < num_file_systems; ++i) out.emplace_back(file_table[i].name);
  return out;
}

// Every test works on process-wide state: the file table, the detach variables, the display host
// byte and the recorders' shared log. SetUp puts all of these into a known condition before a test
// calls setup(), because the outcome of setup() depends on them. A test then either runs setup()
// on the built-in entries or installs recorders and compares the log.
class FileTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ACInit();
    // A detach variable inherited from the shell would drop entries and shift the indexes the
    // tests expect. A, B and C are the names of the recorder entries.
    for (const char *v : {"VEXEL_DETACH", "KELDR_DETACH", "XML_DETACH", "WSPL_DETACH", "A_DETACH",
                          "B_DETACH", "C_DETACH"})
      unsetenv(v);
    // One byte is enough to save, since clearing or setting the first byte is the only change made
    // to the host name here.
    host_ = Aui_w_application_host()[0];
    Aui_w_application_host()[0] = '\0';
    fsi::reset_table();
    call_log().clear();
  }
  // A test that made this a display host leaves none behind: the settings'
  // change routines of a later run would go to the thin client.
  void TearDown() override {
    // The table may still point at this fixture's tables_, which go away with it, so it has to be
    // reset before the object is destroyed.
    fsi::reset_table();
    Aui_w_application_host()[0] = host_;
  }

  // Recorders A, B and C as the whole table.
  void three() {
    // The tables are members and not locals because the entries keep pointing at them after this
    // returns. That also lets a test empty a slot later, through tables_, and have the installed
    // entry show it.
    tables_[0] = recorder(0, named("A"));
    tables_[1] = recorder(1, named("B"));
    tables_[2] = recorder(2, named("C"));
    const FileTableEntry entries[] = {
        {&tables_[0], "A", 0, 0}, {&tables_[1], "B", 0, 0}, {&tables_[2], "C", 0, 0}};
    fsi::set_table_for_tests(entries, 3);
  }
  FileSystemOps tables_[4];
  unsigned char host_ = 0;
};

TEST_F(FileTable, WithoutADisplayHostTheSpoolerIsDroppedAndXmlMovesUp) {
  fsi::setup();
  EXPECT_EQ(names(), (std::vector<std::string>{"KELDR", "VEXEL", "XML"}));
  EXPECT_EQ(static_cast<const void *>(file_table[2].dispatch), static_cast<const void *>(&xml_dispatch));
  // XML moved from index 3 to 2, and the slot it left must be cleared: a stale copy there would
  // still look like a used entry.
  EXPECT_EQ(file_table[3].dispatch, nullptr);
  EXPECT_STREQ(file_table[3].name, "");
  EXPECT_EQ(fsi::lookup("xml"), 2);
}

TEST_F(FileTable, OnADisplayHostTheSpoolerEntryTakesTheScreenManagersTable) {
  *Aui_w_application_host() = 1;
  fsi::setup();
  EXPECT_EQ(names(), (std::vector<std::string>{"KELDR", "VEXEL", "WSPL", "XML"}));
  // The screen manager accepted the runtime's version: the entry now holds
  // its spooler table, which serves sequential files only.
  EXPECT_EQ(file_table[2].dispatch, &Ws_dispatch);
  EXPECT_TRUE(fsi::capable(2, fsi::kSequential));
  EXPECT_FALSE(fsi::capable(2, fsi::kIndexed));
}

TEST_F(FileTable, DetachSettingsDropEveryEntryButKeldra) {
  struct Case {
    const char *variable, *value;
    std::vector<std::string> want;
  };
  const std::vector<std::string> all = {"KELDR", "VEXEL", "XML"};
  const Case kCases[] = {
      {"VEXEL_DETACH", "1", {"KELDR", "XML"}},
      {"VEXEL_DETACH", "12abc", {"KELDR", "XML"}},  // the leading number counts
      {"VEXEL_DETACH", " -3", {"KELDR", "XML"}},
      {"VEXEL_DETACH", "0", all},
      {"VEXEL_DETACH", "", all},
      {"VEXEL_DETACH", "abc", all},  // no leading number: 0
      {"KELDR_DETACH", "1", all},    // never detached
      {"XML_DETACH", "7", {"KELDR", "VEXEL"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    // Needed for each case, as an entry dropped by the case before would otherwise stay dropped
    // and make the next expectation fail.
    fsi::reset_table();
    setenv(c.variable, c.value, 1);
    fsi::setup();
    EXPECT_EQ(names(), c.want);
    unsetenv(c.variable);
  }
}

TEST_F(FileTable, TheDetachPassRunsOnEveryCallAndADroppedEntryNeverComesBack) {
  fsi::setup();
  EXPECT_EQ(fsi::lookup("VEXEL"), 1);
  setenv("VEXEL_DETACH", "1", 1);
  // VEXEL held index 1 until this call, and XML slides into it. An index from lookup() is
  // therefore good only until the next setup().
  fsi::setup();
  EXPECT_EQ(names(), (std::vector<std::string>{"KELDR", "XML"}));
  unsetenv("VEXEL_DETACH");
  fsi::setup();
  EXPECT_EQ(names(), (std::vector<std::string>{"KELDR", "XML"}));
}

TEST_F(FileTable, TheRegistrationListIsHandedOverInOrderAndItsClosingCallDecides) {
  Script keep = named("A");
  Script refuse = named("B");
  // With this answer B is dropped from the table, yet it is still handed the complete list, as the
  // check of registered(1) shows.
  refuse.results["register_procedure"] = 1;
  tables_[0] = recorder(0, keep);
  tables_[1] = recorder(1, refuse);
  tables_[2] = recorder(2, named("C"));
  tables_[2].register_procedure = nullptr;  // takes no registration: kept
  tables_[3] = recorder(3, named("D"));
  tables_[3].init = nullptr;  // no start: dropped
  const FileTableEntry entries[] = {{&tables_[0], "A", 0, 0},
                                    {&tables_[1], "B", 0, 0},
                                    {nullptr, "N", 0, 0},
                                    {&tables_[2], "C", 0, 0}};
  fsi::set_table_for_tests(entries, 4);
  // C stands at index 3. Once B and the entry without a table are gone it sits at index 1, and its
  // version word has to be found there too.
  fsi::inner_vers[3] = 5;  // moves with its entry
  fsi::setup();
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(fsi::inner_vers[1], 5);

  std::vector<std::string> want;
  for (const fsi::Procedure &p : fsi::kProcedures) want.emplace_back(p.name);
  want.emplace_back("(null)");
  EXPECT_EQ(fsi::testing::registered(0), want);
  EXPECT_EQ(fsi::testing::registered(1), want);
  // Forty procedures and the closing call with a null name. The fixed positions below pin the
  // order, so inserting a procedure in the middle of the list fails here.
  ASSERT_EQ(want.size(), 41u);
  EXPECT_EQ(want[0], "ATrace");
  EXPECT_EQ(want[28], "f_rename");
  EXPECT_EQ(want[32], "i_open");
  EXPECT_EQ(want[39], "i_delete");
  for (const fsi::Procedure &p : fsi::kProcedures) EXPECT_NE(p.routine, nullptr) << p.name;
}

TEST_F(FileTable, AnEmptyTableIsReportedOnEveryCall) {
  Script refuse = named("A");
  refuse.results["register_procedure"] = 1;
  tables_[0] = recorder(0, refuse);
  const FileTableEntry entries[] = {{&tables_[0], "A", 0, 0}};
  fsi::set_table_for_tests(entries, 1);
  // Has to exist before setup() runs, since the first message is written by that call. The text
  // accumulates: one line after setup(), three after the calls that follow.
  cobexec::testing::CapturedErrors errors;
  fsi::setup();
  EXPECT_EQ(num_file_systems, 0);
  EXPECT_EQ(errors.str(), "No file system available\n");
  EXPECT_EQ(i_init(), 0);
  EXPECT_EQ(FSI_r_init(), 0);
  EXPECT_EQ(fsi::choose(fsi::kIndexed, "x"), -1);
  EXPECT_EQ(errors.str(),
            "No file system available\nNo file system available\nNo file system available\n");
}

TEST_F(FileTable, NameLookup) {
  fsi::setup();
  struct Case {
    const char *name;
    int want;
  };
  // Five characters are compared, so "VEXELDB" and "keldra" match on their first five and
  // "ZAKCOBOL" becomes "ZAKCO", which stands for KELDR at index 0. Shorter names must match whole:
  // "XMLX" is not XML and "VEX" is not VEXEL. WSPL gives -1 because without a display host its
  // entry was dropped.
  const Case kCases[] = {
      {"VEXEL", 1}, {"vexel", 1}, {"Vexel", 1}, {"VEXELDB", 1}, {"vexeldb", 1},
      {"KELDR", 0}, {"keldra", 0}, {"zakco", 0}, {"ZAKCOBOL", 0}, {"zakcobol", 0},
      {"xml", 2},   {"XMLX", -1},  {"VEX", -1},  {"WSPL", -1},   {"", -1},
      {nullptr, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(fsi::lookup(c.name), c.want);
  }
}

TEST_F(FileTable, StartsInTableOrderAndUndoesInReverseOnAFailure) {
  three();
  // C fails after A and B have started. The undo runs B then A, leaves out C, which never started,
  // and does not touch the relative side that FSI_r_init() brought up.
  fsi::testing::script(2).results["init"] = 0;
  fsi::testing::script(2).errors["init"] = 41;
  EXPECT_EQ(FSI_r_init(), 1);
  EXPECT_EQ(i_init(), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 41);  // the failing file system's error, kept
  EXPECT_EQ(call_log(), (Log{"A.r_init", "B.r_init", "C.r_init", "A.init 3", "B.init 3",
                             "C.init 3", "B.exit", "A.exit"}));
}

TEST_F(FileTable, RelativeStartUndoesTheRelativeSideOnly) {
  three();
  fsi::testing::script(1).results["r_init"] = 0;
  fsi::testing::script(1).errors["r_init"] = 42;
  EXPECT_EQ(FSI_r_init(), 0);
  // The undo calls A.r_exit after the failure, so this also checks that the error number survives
  // the undo.
  EXPECT_EQ(*Astdlib_f_errno(), 42);
  EXPECT_EQ(call_log(), (Log{"A.r_init", "B.r_init", "A.r_exit"}));
}

TEST_F(FileTable, DeferredFileSystemsStartOnFirstUse) {
  three();
  // Set after three(), which installs its entries with the flag at 0.
  file_table[1].deferred = 1;
  EXPECT_EQ(FSI_r_init(), 1);  // the relative side ignores the flag
  EXPECT_EQ(i_init(), 1);
  EXPECT_EQ(call_log(), (Log{"A.r_init", "B.r_init", "C.r_init", "A.init 3", "C.init 3"}));
  call_log().clear();
  i_exit();
  // B has not been started, so it must not be stopped either.
  EXPECT_EQ(call_log(), (Log{"A.exit", "C.exit"}));

  // A failed deferred start leaves the flag for the next use.
  call_log().clear();
  fsi::testing::script(1).results["init"] = 0;
  EXPECT_EQ(i_execute("B", "go"), -1);
  EXPECT_EQ(*Astdlib_f_errno(), fsi::kNoSupport);
  EXPECT_EQ(file_table[1].deferred, 1);
  // Without a scripted result the slot answers 1 again, so the same request can now start B.
  fsi::testing::script(1).results.erase("init");
  EXPECT_EQ(i_execute("b", "go"), 1);
  EXPECT_EQ(file_table[1].deferred, 0);
  // Two starts but one execute: the command is not passed on after the failed start. The name
  // reaches the slot as the caller typed it, here in lower case.
  EXPECT_EQ(call_log(), (Log{"B.init 3", "B.init 3", "B.execute b go"}));
}

TEST_F(FileTable, ExitSyncAndConfigurationGoToEveryFileSystemInOrder) {
  three();
  // No start comes first, and the calls still reach all three recorders. Unlike the undo after a
  // failed start, a plain exit runs forward in table order.
  i_init_cfg();
  i_sync(-1);
  FSI_r_exit();
  EXPECT_EQ(call_log(), (Log{"A.init_cfg", "B.init_cfg", "C.init_cfg", "A.sync -1", "B.sync -1",
                             "C.sync -1", "A.r_exit", "B.r_exit", "C.r_exit"}));
}

TEST_F(FileTable, AbilitiesHoldTheSharedBitsOnlyWhenEveryFileSystemHasThem) {
  struct Case {
    unsigned char a, b, c, want;
  };
  // The low two bits are combined over the entries and the rest come from entry 0. For 0xF3, 1, 3
  // the low bits give 3 & 1 & 3 = 1, and with 0xF0 from entry 0 the answer is 0xF1.
  const Case kCases[] = {
      {0xF3, 3, 3, 0xF3},
      {0xF3, 1, 3, 0xF1},
      {0xF3, 3, 0, 0xF0},
      {0x02, 0xFF, 0xFF, 0x02},  // the other bits are entry 0's
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.want));
    three();
    fsi::testing::script(0).ability = c.a;
    fsi::testing::script(1).ability = c.b;
    fsi::testing::script(2).ability = c.c;
    // Differs from every expected value, so an answer that was never written, or was merged into
    // the old byte, is caught.
    unsigned char ability = 0x55;
    i_abilities(&ability);
    EXPECT_EQ(ability, c.want);
  }
}

TEST_F(FileTable, VersionReportsTheCountAndEachEntryOnRequest) {
  three();
  tables_[1].version = nullptr;
  // Filled beforehand so that a text the call clears can be told from one it leaves alone.
  char product[64] = "old", version[64] = "old", interface[64] = "old";
  int64_t extra = 99;
  EXPECT_EQ(i_version(product, version, interface, 0, &extra), 3);
  EXPECT_EQ(extra, 0);
  EXPECT_STREQ(product, "A");
  EXPECT_STREQ(version, "1.0");
  EXPECT_EQ(i_version(product, version, interface, 1, &extra), 3);
  EXPECT_STREQ(product, "");  // no version slot: no name
  EXPECT_STREQ(version, "");
  // An index past the end still returns the count of 3 and gives an empty product name, so a
  // caller can't detect a bad index from the result.
  EXPECT_EQ(i_version(product, version, interface, 7, &extra), 3);
  EXPECT_STREQ(product, "");
}

TEST_F(FileTable, ExecuteReachesTheNamedFileSystemOnly) {
  three();
  EXPECT_EQ(i_execute("c", "cmd"), 1);
  fsi::testing::script(2).results["execute"] = 17;
  EXPECT_EQ(i_execute("C", "cmd"), 17);  // passed back unchanged
  EXPECT_EQ(i_execute("nosuch", "cmd"), -1);
  tables_[0].execute = nullptr;
  EXPECT_EQ(i_execute("A", "cmd"), -1);
  // Only the two calls that found C with an execute slot are logged. The unknown name and the
  // emptied slot both gave -1 without reaching any file system.
  EXPECT_EQ(call_log(), (Log{"C.execute c cmd", "C.execute C cmd"}));
}

}  // namespace
