// Tests of the file layer's start and stop: the limits and tables, the
// failed start, the counted sync, the rollback marks and the settings.
#include "runtime/fsi/filestart.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filelimits.h"
#include "kelmo/statusw.h"
#include "keldra/k5.h"
#include "runtime/fsi/busyfile.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/internal/services.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::CapturedErrors;
using cobexec::testing::in_child;
using fsi::testing::call_log;
using fsi::testing::named;
using fsi::testing::recorder;
using Log = std::vector<std::string>;

// Kept at namespace scope because the table entries hold pointers to these, which must outlive
// two_recorders.
FileSystemOps g_tables[2];

// Installs two file systems that log their calls as A and B. The log is emptied last, so a test
// sees only the calls it causes itself.
void two_recorders() {
  g_tables[0] = recorder(0, named("A"));
  g_tables[1] = recorder(1, named("B"));
  const FileTableEntry entries[] = {{&g_tables[0], "A", 0, 0}, {&g_tables[1], "B", 0, 0}};
  fsi::set_table_for_tests(entries, 2);
  call_log().clear();
}

// Each case needs a child process of its own, because Ainit_files does its work once per process.
// The child's exit code tells which check failed: 90 for the flags, 91 for the limits, 92 for the
// call order, 93 for the shutdown.
TEST(FileStart, LimitsBelowOneTakeTheirDefaults) {
  struct Case {
    short files, locks, per_file;
    short want_files, want_locks, want_per_file;
  };
  // The second row mixes bad and good values to show that the limits are judged one by one: -1
  // becomes 32 while 5 is kept.
  const Case kCases[] = {
      {0, 0, 0, 32, 32, 10},
      {-1, 5, 0, 32, 5, 10},
      {100, 200, 7, 100, 200, 7},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.files);
    const int code = in_child([&] {
      ACInit();
      two_recorders();
      f_maxfiles = c.files;
      f_maxlocks = c.locks;
      f_locks_per_file = c.per_file;
      Ainit_files();
      if (!Afiles_started() || !Afiles_initialized) return 90;
      if (f_maxfiles != c.want_files || f_maxlocks != c.want_locks ||
          f_locks_per_file != c.want_per_file)
        return 91;
      // The four tables have a slot per file.
      Aopen_filenames[f_maxfiles - 1] = nullptr;
      // Writes to the last slot, 31 when the limit is 32, so the tables must be as long as the
      // corrected limit and not the configured one.
      Atransaction_info[f_maxfiles - 1] = 0;
      // Both r_init calls come before the first init, since FSI_r_init goes through the whole
      // table before i_init starts.
      if (call_log() != Log{"A.r_init", "B.r_init", "A.init 3", "B.init 3"}) return 92;
      Ashutdown_files();
      return Amisc_file_stuff == nullptr ? 0 : 93;
    });
    EXPECT_EQ(code, 0);
  }
}

TEST(FileStart, APlugInRunHasTheLargeLimitsAndTheBusyFileQuestion) {
  const int code = in_child([] {
    ACInit();
    two_recorders();
    *Aui_w_plugin() = 1;
    // 3 is a valid limit that an ordinary run would keep, so reading 255 afterwards shows that the
    // plug-in branch overrides it.
    f_maxfiles = 3;
    Ainit_files();
    if (f_maxfiles != 255 || f_maxlocks != 512 || f_locks_per_file != 256) return 90;
    // The indexed-file library asks the file layer about busy files.
    if (k5_register_query_retry(nullptr) != Abusy_file_retry) return 91;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(FileStart, AFileSystemThatCannotStartEndsTheRun) {
  cobexec::testing::TempDir dir;
  const std::string err = dir.path() + "/err";
  const int code = in_child([&] {
    ACInit();
    two_recorders();
    // Only B fails, so one file system out of two is enough to stop the start.
    fsi::testing::script(1).results["init"] = 0;
    fsi::testing::script(1).errors["init"] = 30;
    // The child ends inside Ainit_files, so its messages go to a file that the parent can read
    // afterwards.
    if (!freopen(err.c_str(), "w", stderr)) return 90;
    Ainit_files();
    // Reached only if Ainit_files comes back; the parent would then see 0 instead of 255.
    return 0;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(cobexec::testing::read_file(err).find("Unable to start file system\n"),
            std::string::npos);
}

TEST(FileStart, ShutdownWarnsOfFilesStillOpen) {
  const int code = in_child([] {
    ACInit();
    two_recorders();
    Ainit_files();
    // The name must be on the heap, because the shutdown passes it to Afree.
    Aopen_filenames[3] = ASTRDUP("cust.dat", __FILE__, __LINE__);
    CapturedErrors quiet;
    Ashutdown_files();  // no trace: no warning
    if (!quiet.str().empty()) return 90;
    return 0;
  });
  EXPECT_EQ(code, 0);
  // The same steps again in a fresh child, since the first run has already used up its one start;
  // only the trace flag differs.
  const int traced = in_child([] {
    ACInit();
    two_recorders();
    Ainit_files();
    Aopen_filenames[3] = ASTRDUP("cust.dat", __FILE__, __LINE__);
    f_trace = 1;
    CapturedErrors errors;
    Ashutdown_files();
    return errors.str() == "Warning: file cust.dat was not closed prior to exit\n" ? 0 : 91;
  });
  EXPECT_EQ(traced, 0);
}

// Needs no Ainit_files: the counted sync uses only the counters and the file system table, not the
// per-file tables.
TEST(FileStart, FlushCountSyncsEveryNthUpdate) {
  ACInit();
  Adefine_runtime_variables();
  two_recorders();
  ACSetValueShort("FLUSH_COUNT", 0, 3);
  ACSetValueShort("FLUSH_ALL", 0, 1);  // MASS_UPDATE
  EXPECT_EQ(Aflush_count, 3);
  // With a limit of 3, updates three and six sync and the seventh stays counted. Two syncs over
  // two file systems make the four log entries.
  for (int i = 0; i < 7; ++i) Aidx_sync(0);
  EXPECT_EQ(call_log(), (Log{"A.sync 1", "B.sync 1", "A.sync 1", "B.sync 1"}));
  call_log().clear();
  Aidx_sync(1);  // one update counted since: forced sync
  Aidx_sync(1);  // nothing since: no sync
  EXPECT_EQ(call_log(), (Log{"A.sync 1", "B.sync 1"}));

  call_log().clear();
  // With the limit at 0 the next update is counted but syncs nothing, however many follow.
  ACSetValueShort("FLUSH_COUNT", 0, 0);
  Aidx_sync(0);
  EXPECT_TRUE(call_log().empty());
  Async_pending = 1;  // FLUSH_ON_OPEN after an OPEN
  // The flag makes this call sync and is cleared by it, so the next call only counts. That is why
  // one pair of entries is expected from two calls.
  Aidx_sync(0);
  Aidx_sync(0);
  EXPECT_EQ(call_log(), (Log{"A.sync 1", "B.sync 1"}));
  EXPECT_EQ(Async_pending, 0);
  // Puts the setting and the real table back, as this test runs in the shared process and not in a
  // child.
  ACSetValueShort("FLUSH_ALL", 0, 0);
  fsi::reset_table();
}

// Covers the three states of a slot: 1 gains the second bit and becomes 3, 0 is left alone and 3
// does not change.
TEST(FileStart, RollbackMarksTheTransactionFiles) {
  const int code = in_child([] {
    ACInit();
    two_recorders();
    Ainit_files();
    Atransaction_info[0] = 1;
    Atransaction_info[1] = 0;
    Atransaction_info[2] = 3;
    call_log().clear();
    Arollback();
    if (Atransaction_info[0] != 3 || Atransaction_info[1] != 0 || Atransaction_info[2] != 3)
      return 90;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// Sets each value through the configuration, so it checks both that the setting is tied to
// ASetFileVariables and that the right word receives it.
TEST(FileStart, ChangeRoutineOfTheFileSettings) {
  ACInit();
  Adefine_runtime_variables();
  struct Case {
    const char *name;
    short value;
    int *word;
    int want;
  };
  // The rows for one name follow each other with different values, so a word that never changes
  // fails at least one of them.
  const Case kCases[] = {
      {"FILE_IO_PROCESSES_MESSAGES", 1, &Afile_io_processes_messages, 1},
      {"FILE_IO_PROCESSES_MESSAGES", 0, &Afile_io_processes_messages, 0},
      {"ICOBOL_FILE_SEMANTICS", 1, &Aicobol_file_semantics, 1},
      {"FLUSH_COUNT", 25, &Aflush_count, 25},
      {"ECN_1961", 0, &Aecn1961, 0},
      {"ECN_1961", 1, &Aecn1961, 1},
      {"ECN_2667", 0, &Aecn2667, 0},
      {"ECN_2667", 1, &Aecn2667, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.value));
    // Switches and numbers have separate setters, so the setting's own type decides which is
    // called.
    if (ACGetType(c.name, 0) == AC_BOOL) ACSetValueBool(c.name, 0, c.value);
    else ACSetValueShort(c.name, 0, c.value);
    EXPECT_EQ(*c.word, c.want);
  }
  // No value: 0, except the two switches, which are on.
  Aecn1961 = Aecn2667 = 0;
  // Starts from values other than the expected ones, so the checks below cannot pass on what was
  // there before.
  Aflush_count = 9;
  ASetFileVariables("ECN_1961", 0, 0, 0);
  ASetFileVariables("ECN_2667", 0, 0, 0);
  // The 5 must be ignored because the handle is null; the word becomes 0.
  ASetFileVariables("FLUSH_COUNT", 0, 5, 0);
  EXPECT_EQ(Aecn1961, 1);
  EXPECT_EQ(Aecn2667, 1);
  EXPECT_EQ(Aflush_count, 0);
  // Back to the defaults for whatever runs next in this process.
  ACSetValueShort("FLUSH_COUNT", 0, 0);
  ACSetValueBool("ICOBOL_FILE_SEMANTICS", 0, 0);
}

TEST(FileStart, TheFileLayersSettingsHaveTheirDefaults) {
  // The values are defaults only while nothing has changed them, and other tests in this process
  // do set some of these settings.
  RUN_ALONE();
  ACInit();
  Adefine_runtime_variables();
  struct Case {
    const char *name;
    long want;
  };
  // Numbers, keyword values and switches as the runtime's table defines
  // them for the file layer.
  const Case kCases[] = {
      {"ERRORS_OK", 0},           {"ALLOW_FS_OVERRIDE", 1},   {"WAIT_FOR_LOCKS", -1},
      {"WAIT_FOR_FILE_ACCESS", 1}, {"FILE_CASE", 0},           {"FILENAME_SPACES", 1},
      {"IO_CREATES", 0},          {"EXTEND_CREATES", 0},      {"ISOLATE_FILE_CREATES", 0},
      {"EXTRA_KEYS_OK", 0},       {"COMPRESS_FILES", 0},      {"LOCK_OUTPUT", 0},
      {"MASS_UPDATE", 0},         {"STRIP_TRAILING_SPACES", 0}, {"ALLOW_REL_RANDOM_KEY_0", 0},
      {"IO_READ_LOCK_TEST", 0},   {"PAGE_EJECT_ON_CLOSE", 0}, {"FLUSH_ON_OPEN", 0},
      {"FLUSH_COUNT", 0},         {"FLUSH_ALL", 0},           {"IO_FLUSH_COUNT", 20},
      {"FILE_IO_PROCESSES_MESSAGES", 0}, {"ICOBOL_FILE_SEMANTICS", 0}, {"ECN_1961", 1},
      {"ECN_2667", 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    long value = 0;
    // Each type has its own getter, and the results are widened to long so that one comparison
    // serves them all. An unexpected type is reported as a failure, because the 0 left in value
    // would match many rows.
    switch (ACGetType(c.name, 0)) {
      case AC_BOOL: value = ACGetValueBool(c.name, 0); break;
      case AC_TINYINT: value = ACGetValueTinyint(c.name, 0); break;
      case AC_SHORT: value = ACGetValueShort(c.name, 0); break;
      case AC_LONG: value = ACGetValueLong(c.name, 0); break;
      default: ADD_FAILURE() << "kind " << ACGetType(c.name, 0);
    }
    EXPECT_EQ(value, c.want);
  }
  for (const char *text : {"FILE_PREFIX", "FILE_ALIAS_PREFIX", "FILE_SUFFIX", "LOCK_DIR",
                           "SPOOL_FILE"}) {
    SCOPED_TRACE(text);
    // Null and empty both count as no default below, so the type check is what shows that the
    // setting is defined.
    EXPECT_NE(ACGetType(text, 0), 0);
    const char *v = ACGetValueString(text, 0);
    EXPECT_TRUE(!v || !*v);
  }
  // For these two only the type is checked; no value is read from them.
  EXPECT_EQ(ACGetType("FILE_STATUS_CODES", 0), AC_FUNC);
  EXPECT_EQ(ACGetType("FILE_CONDITION", 0), AC_FUNC);
}

}  // namespace
