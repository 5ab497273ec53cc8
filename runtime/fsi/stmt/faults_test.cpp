// What the file layer does with failures and flags that only a file system
// can bring about: file error 19 with its error text, the transaction log's
// errors 1, 5 and 14, the spool flag of SPOOL_FILE, and the second read of
// ICOBOL_FILE_SEMANTICS. A file system whose answers each test chooses
// stands in for the real ones.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <string>

#include "cobexec/fsi.h"
#include "cobexec/xconfig.h"
#include "keldra/txn.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/services.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/testing.h"

extern int Aicobol_file_semantics;

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

// The answers of the failing slot, and what the file layer handed over.
struct Fault {
  short file_error = 0;   // 0: the slot succeeds
  long internal = 0;      // internal error word
  long secondary = 0;     // secondary error word
  const char *text = nullptr;
  short log_error = 0;    // the transaction log's error of a failing begin
  int system_error = 0;   // errno left by the failing slot
};
Fault g_write, g_begin;
int g_open_flags = -1, g_close_mode = -1;
int g_next_calls = 0, g_previous_calls = 0;
short g_next_error = 0, g_previous_error = 0;  // 0: the read succeeds
void *g_handle[4];

int fails(const Fault &f) {
  if (!f.file_error && !f.log_error) return 1;
  *Astdlib_f_errno() = f.file_error;
  *Astdlib_f_int_errno() = f.internal;
  *Astdlib_f_int2_errno() = f.secondary;
  *Astdlib_f_errmsg() = const_cast<char *>(f.text);
  *Astdlib_f_log_errno() = f.log_error;
  errno = f.system_error;
  return 0;
}

void *s_open(const char *, int32_t, int32_t, int32_t, int32_t, int32_t, int64_t, int32_t flags) {
  g_open_flags = flags;
  return g_handle;
}
int s_close(void *, int mode) {
  g_close_mode = mode;
  return 1;
}
int s_write(void *, char *, int, int) { return fails(g_write); }
int g_begins = 0;
int begin() {
  ++g_begins;
  return fails(g_begin);
}
int commit(int32_t) { return 1; }
int rollback(int32_t) { return 1; }

void *r_open(const char *, int32_t, int32_t, int32_t, const void *) { return g_handle; }
int r_close(void *) { return 1; }
int read_result(short error) {
  if (!error) return 5;  // a record of 4 bytes
  *Astdlib_f_errno() = error;
  return 0;
}
int r_next(void *, char *) {
  ++g_next_calls;
  return read_result(g_next_error);
}
int r_previous(void *, char *) {
  ++g_previous_calls;
  return read_result(g_previous_error);
}

std::string g_errors;
int capture(const char *text) {
  g_errors += text;
  return 1;
}

// The file system made of the slots above, as the table's only entry.
FileSystemOps g_table;
FileTableEntry g_entries[2];
void install_table() {
  fsi::testing::Script s = fsi::testing::named("F");
  s.inner = 1;  // takes part in transactions
  g_table = fsi::testing::recorder(0, s);
  g_table.s_open = s_open;
  g_table.s_close = s_close;
  g_table.s_write = s_write;
  g_table.r_open = r_open;
  g_table.r_close = r_close;
  g_table.r_next = r_next;
  g_table.r_previous = r_previous;
  g_table.begin = begin;
  g_table.commit = commit;
  g_table.rollback = rollback;
  // The indexed-file library's entry serves the files; transactions go to
  // the others only.
  g_entries[0] = {&g_table, "KELDR", 0, 0};
  g_entries[1] = {&g_table, "F", 0, 0};
  fsi::set_table_for_tests(g_entries, 2);
  i_init();  // the file systems' interface versions: this one takes part
}

// Runs the statements of code on the file described by file.
void run_program(ObjectFiles &files, const std::string &file, const std::string &code) {
  const std::string src = std::string("        .program FLT\n        .version 73\n") + file +
                          "\n        .data\nFNAME:  .value \"flt.dat\"\nREC:    .space 4\n"
                          "        .desc\n        .word 0\nD-FN:   .descriptor type=10, size=7, at=FNAME\n"
                          "        .code\n" + code + "        .byte 226\n        .end\n";
  Loaded l = load_path(files.write("flt.obj", assemble(src)));
  ASSERT_EQ(l.result, 1) << l.error;
  Aset_pgm(l.rec);
  run_pgm(1);
}

void clear_answers() {
  g_write = g_begin = Fault{};
  g_open_flags = g_close_mode = -1;
  g_next_calls = g_previous_calls = 0;
  g_next_error = g_previous_error = 0;
  g_errors.clear();
  *Akeldra_i_in_transaction() = 0;
}

// In this process: every test starts from a fresh configuration and leaves
// the real table behind.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    ACInit();
    install_table();
    clear_answers();
    before_ = RegisterEPrintf(capture);
    Xconfig.extended_errors = 0;
  }
  void TearDown() override {
    RegisterEPrintf(before_);
    Xconfig.extended_errors = 0;
    Aicobol_file_semantics = 0;
    *Astdlib_f_errmsg() = nullptr;
    *Astdlib_f_int_errno() = 0;
    *Astdlib_f_int2_errno() = 0;
    *Astdlib_f_log_errno() = 0;
    FSI_r_exit();
    fsi::reset_table();
  }
  void run(const std::string &file, const std::string &code) { run_program(files_, file, code); }

  ObjectFiles files_;
  AEPrintfFunc before_ = nullptr;
};

const char kSequential[] = "        .file org=1, access=1, kind=0, assign=D-FN, record=REC, max=4";

// With "-x" a file error 19 shows the file system's values and text
// before the status is handled (ERRORS_OK keeps the run going).
TEST_F(Faults, ExtendedInformationShowsTheFileSystemsValues) {
  struct Case {
    const char *name;
    bool extended;
    long secondary;
    const char *text;
    const char *want;
  };
  const Case kCases[] = {
      {"off", false, 3, "disk on fire", ""},
      {"text and word", true, 3, "disk on fire",
       "*** File system error value = 7,3 ***\n*** disk on fire ***\n"},
      {"neither", true, 0, nullptr, "*** File system error value = 7 ***\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    g_errors.clear();
    ACSetValueTinyint("ERRORS_OK", 0, 1);
    Xconfig.extended_errors = c.extended ? 1 : 0;
    g_write = {19, 7, c.secondary, c.text};
    run(kSequential, "        File 0, 52, 4\n        File 0, 116\n        File 0, 10, 0\n");
    EXPECT_EQ(g_errors, c.want);
    ACSetValueTinyint("ERRORS_OK", 0, 0);
    FSI_r_exit();
    install_table();
  }
}

// Log errors 5, 1 and 14 of a START TRANSACTION whose file system cannot
// begin: with "-x" their messages; ERRORS_OK keeps the run going.
TEST_F(Faults, TransactionErrorsShowTheirValues) {
  struct Case {
    const char *name;
    Fault begin;
    const char *want;
  };
  const Case kCases[] = {
      {"log error 5", {0, 0, 0, nullptr, 5, 28}, "*** System error value = 28 ***\n"},
      {"log error 1, file error 19", {19, 6, 0, "log on fire", 1, 0},
       "*** Transaction external error value = 19,6 ***\n*** log on fire ***\n"},
      {"log error 1, file error 1", {1, 0, 0, nullptr, 1, 13},
       "*** Transaction external error value = 1,13 ***\n"},
      {"log error 14", {0, 9, 0, "interface on fire", 14, 0},
       "*** Transaction interface error value = 9 ***\n*** interface on fire ***\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    g_errors.clear();
    ACSetValueTinyint("ERRORS_OK", 0, 1);
    Xconfig.extended_errors = 1;
    g_begin = c.begin;
    run(kSequential, "        File 0, 52, 4\n        Ext2 3, 0\n        File 0, 10, 0\n");
    EXPECT_EQ(g_begins, 1);
    g_begins = 0;
    EXPECT_EQ(g_errors, c.want);
    ACSetValueTinyint("ERRORS_OK", 0, 0);
    *Astdlib_f_int2_errno() = 0;
    *Astdlib_f_errmsg() = nullptr;
    *Akeldra_i_in_transaction() = 0;
    FSI_r_exit();
    install_table();
  }
}

// SPOOL_FILE marks the sequential file it names, opened OUTPUT or EXTEND:
// open flag 1, and CLOSE with the no-eject option closes it with 0x400.
TEST_F(Faults, SpoolFileFlagsTheOpenAndTheClose) {
  struct Case {
    const char *name;
    const char *spool;  // null: unset
    int open_mode;      // OPEN's io_params
    int close_params;
    int want_flags, want_close;
  };
  const Case kCases[] = {
      {"unset", nullptr, 4, 0x10, 0, 0},
      {"output, no eject", "flt.dat", 4, 0x10, 1, 0x400},
      {"output", "flt.dat", 4, 0, 1, 0},
      {"extend", "flt.dat  ", 12, 0x10, 1, 0x400},
      {"input", "flt.dat", 2, 0x10, 0, 0},
      {"another name", "other.dat", 4, 0x10, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.spool) ACSetValueString("SPOOL_FILE", 0, c.spool);
    else ACSetValueString("SPOOL_FILE", 0, "");
    g_open_flags = g_close_mode = -1;
    run(kSequential, "        File 0, 52, " + std::to_string(c.open_mode) + "\n        File 0, 10, " +
                         std::to_string(c.close_params) + "\n");
    EXPECT_EQ(g_open_flags, c.want_flags);
    EXPECT_EQ(g_close_mode, c.want_close);
    FSI_r_exit();
    install_table();
  }
  ACSetValueString("SPOOL_FILE", 0, "");
}

// ICOBOL_FILE_SEMANTICS: a READ that turns back after an end reads twice;
// in the same direction, or without the setting, once.
TEST_F(Faults, TurningAtAnEndReadsTwiceWithIcobolSemantics) {
  struct Case {
    const char *name;
    int semantics;
    bool end_at_next;  // else the READ PREVIOUS meets the beginning
    const char *turn;  // the statement after the end
    int want_next, want_previous;
  };
  const Case kCases[] = {
      {"previous after the end", 1, true, "        Ext 45, 0\n", 1, 2},
      {"next after the beginning", 1, false, "        File 0, 62\n", 2, 1},
      {"next after the end", 1, true, "        File 0, 62\n", 2, 0},
      {"off: previous after the end", 0, true, "        Ext 45, 0\n", 1, 1},
      {"off: next after the beginning", 0, false, "        File 0, 62\n", 1, 1},
  };
  const std::string file =
      "        .file org=2, access=3, assign=D-FN, record=REC, max=4";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ACSetValueBool("ICOBOL_FILE_SEMANTICS", 0, c.semantics);
    g_next_calls = g_previous_calls = 0;
    g_next_error = c.end_at_next ? 8 : 0;
    g_previous_error = c.end_at_next ? 0 : 8;
    const std::string first = c.end_at_next ? "        File 0, 62\n" : "        Ext 45, 0\n";
    // The end is met; then the end's file error is gone.
    ACSetValueTinyint("ERRORS_OK", 0, 1);
    struct Clear {
      static int next(void *h, char *r) {
        const int result = r_next(h, r);
        g_next_error = 0;
        return result;
      }
      static int previous(void *h, char *r) {
        const int result = r_previous(h, r);
        g_previous_error = 0;
        return result;
      }
    };
    g_table.r_next = Clear::next;
    g_table.r_previous = Clear::previous;
    run(file, "        File 0, 52, 2\n" + first + c.turn + "        File 0, 10, 0\n");
    EXPECT_EQ(g_next_calls, c.want_next);
    EXPECT_EQ(g_previous_calls, c.want_previous);
    ACSetValueTinyint("ERRORS_OK", 0, 0);
    FSI_r_exit();
    install_table();
  }
  ACSetValueBool("ICOBOL_FILE_SEMANTICS", 0, 0);
}

// A message file's text is never a printf format: in a translated 805 only
// the first "%d" takes the number, "%s" and a second "%d" stay as written.
std::string message_file(int number, const std::string &text) {
  const int count = number + 1;
  std::string head(6 + 6 * count, '\0');
  auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  be32(0, A_MESSAGE_MAGIC);
  head[4] = static_cast<char>(A_MESSAGE_VERSION >> 8);
  head[5] = static_cast<char>(A_MESSAGE_VERSION & 0xFF);
  for (int n = 0; n < count; ++n) be32(6 + 6 * n, static_cast<uint32_t>(A_MESSAGE_NO_TEXT));
  be32(6 + 6 * number, static_cast<uint32_t>(head.size()));
  head[6 + 6 * number + 5] = 1;  // one line
  return head + text + '\0';
}

TEST_F(Faults, TranslatedTextIsNoPrintfFormat) {
  cobexec::testing::isolated([&] {
    cobexec::testing::TempDir dir;
    const std::string file = dir.file("zakcobol.msg");
    cobexec::testing::write_file(file, message_file(805, "*** Dateisystemfehler %s %d %d"));
    setenv("A_MESSAGE", file.c_str(), 1);
    char error[A_MESSAGE_BUFFER] = {};
    ASSERT_EQ(message_init(error), 1) << error;
    ACSetValueTinyint("ERRORS_OK", 0, 1);
    Xconfig.extended_errors = 1;
    g_write = {19, 7, 0, nullptr};
    run(kSequential, "        File 0, 52, 4\n        File 0, 116\n        File 0, 10, 0\n");
    EXPECT_EQ(g_errors, "*** Dateisystemfehler %s 7 %d ***\n");
  });
}

// The stops of unhandled errors: the run must end, so each runs in a child.

// Runs the program in a child with a started runtime, whose stop ends the
// child: its exit code and error output.
struct Stopped {
  int code;
  std::string err;
};
Stopped stopped(const std::string &file, const std::string &code) {
  cobexec::testing::TempDir dir;
  Stopped r;
  r.code = cobexec::testing::in_child([&] {
    cobexec::testing::start_runtime_in(dir.path());
    install_table();
    ObjectFiles files;
    const std::string src = std::string("        .program FLT\n        .version 73\n") + file +
                            "\n        .data\nFNAME:  .value \"flt.dat\"\nREC:    .space 4\n"
                            "        .desc\n        .word 0\nD-FN:   .descriptor type=10, size=7, at=FNAME\n"
                            "        .code\n" + code + "        .byte 226\n        .end\n";
    if (!cobexec::testing::load_running(files, src)) return 90;
    run_pgm(1);
    return 91;  // the stop did not end the run
  });
  r.err = cobexec::testing::read_file(dir.path() + "/err.txt");
  // A machine without a terminal description says so first.
  if (r.err.compare(0, 12, "Can't open '") == 0) {
    const size_t end = r.err.find('\n');
    if (end != std::string::npos && r.err.substr(0, end).find("termcap") != std::string::npos)
      r.err.erase(0, end + 1);
  }
  return r;
}

// A WRITE whose file system fails with file error 19, its status left to
// the standard error path, stops the run with the file system's text.
TEST(FaultStops, FileError19StopsWithTheFileSystemsText) {
  struct Case {
    const char *name;
    const char *text;
    long secondary;
    const char *want;
  };
  const Case kCases[] = {
      {"with a text", "disk on fire", 0, "File error 9D,07 on flt.dat\ndisk on fire\n"},
      {"with a secondary word", "disk on fire", 3, "File error 9D,07,3 on flt.dat\ndisk on fire\n"},
      {"without a text", nullptr, 3, "File error 9D,07 on flt.dat\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    clear_answers();
    g_write = {19, 7, c.secondary, c.text};
    const Stopped r = stopped(kSequential, "        File 0, 52, 4\n        File 0, 116\n        CheckDecl 0, 0\n");
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.err, c.want);
  }
}

// A START TRANSACTION whose file system cannot begin, without a
// transaction declarative: the file system's text follows for log error 14
// and for log error 1 with file error 19, never for the others.
TEST(FaultStops, TransactionErrorsStopWithTheFileSystemsText) {
  struct Case {
    const char *name;
    Fault begin;
    const char *want;
  };
  const Case kCases[] = {
      {"log error 14", {0, 9, 0, "interface on fire", 14, 0}, "Transaction error 14,09\ninterface on fire\n"},
      {"log error 1, file error 19", {19, 6, 0, "log on fire", 1, 0}, "Transaction error 01,19,6\nlog on fire\n"},
      {"log error 1, file error 1", {1, 0, 0, "not shown", 1, 13}, "Transaction error 01,01,13\n"},
      {"log error 5", {0, 0, 0, "not shown", 5, 28}, "Transaction error 05,28\n"},
      {"log error 14 without a text", {0, 9, 0, nullptr, 14, 0}, "Transaction error 14,09\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    clear_answers();
    g_begin = c.begin;
    const Stopped r = stopped(kSequential, "        File 0, 52, 4\n        Ext2 3, 0\n");
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.err, c.want);
  }
}

}  // namespace
