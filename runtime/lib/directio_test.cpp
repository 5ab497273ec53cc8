// I$IO, S$IO and R$IO called with argument descriptors over recording file
// systems: the record checks, the information texts in their fixed widths,
// the defaults handed to the file layer and the refused handles.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/services.h"
#include "runtime/lib/directio.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;
using fsi::testing::call_log;

// Builds a descriptor that points at the caller's own storage, so the variable must outlive the
// call and a text must not be resized in between.
ArgumentDescriptor arg(void *bytes, int64_t size, unsigned type, int digits = 0) {
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(bytes);
  a.a_size = size;
  a.a_type = static_cast<uint16_t>(type);
  a.a_digits = static_cast<uint8_t>(digits);
  return a;
}
// A 4-byte native integer, the shape used here for operation codes, handles and sizes; short_arg
// gives the 2-byte shape that short_param reads.
ArgumentDescriptor int_arg(int32_t *v) { return arg(v, 4, NativeSigned, 9); }
ArgumentDescriptor short_arg(int16_t *v) { return arg(v, 2, NativeSigned, 4); }
ArgumentDescriptor text_arg(std::string &s) { return arg(s.data(), static_cast<int64_t>(s.size()), Alphanum); }

// The indexed file system's answers: selector -1 and the key texts.
std::string g_sizes = "0000000100,0000000050,002";
// One group with a head of 4 characters and one segment of 15, the input layout directio_key_text
// expects.
std::string g_keys = "01,0,010,0000000000";

// Stands in for the information call. Selector -1 gets the sizes text and any other selector the
// key text, so a test changes the reported file by assigning the two globals. The copy includes
// the NUL.
int info_slot(void *, int32_t mode, char *text) {
  const std::string &s = mode == -1 ? g_sizes : g_keys;
  memcpy(text, s.c_str(), s.size() + 1);  // the routine's work area holds 4 KB
  return 1;
}

// Installs a one-entry file system table whose operations write to call_log under the name "K", as
// in "K.write 100". Tests may still replace slots in table afterwards, because the entry holds its
// address and not a copy.
struct Recording {
  FileSystemOps table;
  Recording() {
    ACInit();
    call_log().clear();
    fsi::testing::script(0) = fsi::testing::named("K");
    table = fsi::testing::recorder(0, fsi::testing::script(0));
    table.info = info_slot;
    table.trigger_dictionary = nullptr;  // no triggers: the log shows only the operations
    static FileTableEntry entries[1];
    entries[0] = {&table, "KELDR", 0, 0};
    fsi::set_table_for_tests(entries, 1);
  }
  ~Recording() {
    // The files are closed while the recording table is still in place, since their close calls go
    // through it; only then is the regular table restored.
    close_i_io_files();
    fsi::reset_table();
  }
  // A copy would leave the installed entry pointing at the table of another object.
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;
};

// The result of the last routine call, as the program would read it.
long rc() { return *Astdlib_return_code(); }

// Opens "idx.dat" through I$IO and returns the handle.
int32_t open_indexed() {
  int32_t op = 1;
  int16_t mode = 0;
  std::string name = "idx.dat", params = " ";
  ArgumentDescriptor a[4] = {int_arg(&op), text_arg(name), short_arg(&mode), text_arg(params)};
  lib_i_io("I$IO", 4, a, 1);
  return static_cast<int32_t>(rc());
}

// The file reports sizes 50 to 100 and two keys. Size 0 is written as 100, both 50 and 60 pass,
// and 40 and 101 are refused; key 1 is read, while 2 and -1 are refused. A refusal must leave the
// call log empty and set file error 2.
TEST(IndexedDirectIO, RecordChecksAgainstTheFileSizes) {
  Recording r;
  const int32_t h = open_indexed();
  ASSERT_GT(h, 0);
  struct Case {
    int32_t op;
    int32_t size_or_key;
    const char *want_call;  // null: refused without a file-system call
  };
  const Case kCases[] = {
      {9, 0, "K.write 100"}, {9, 60, "K.write 60"},  {9, 40, nullptr}, {9, 101, nullptr},
      {9, 50, "K.write 50"}, {5, 1, "K.read 1"},     {5, 2, nullptr},  {5, -1, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + std::to_string(c.size_or_key));
    // Log and error number are reset for each case, so an earlier refusal cannot satisfy a later
    // check.
    call_log().clear();
    *Astdlib_f_errno() = 0;
    int32_t op = c.op, handle = h, size = c.size_or_key;
    int16_t key = static_cast<int16_t>(c.size_or_key);
    char record[100] = {};
    ArgumentDescriptor a[4] = {int_arg(&op), int_arg(&handle), arg(record, 100, Alphanum),
                               c.op == 9 ? int_arg(&size) : short_arg(&key)};
    lib_i_io("I$IO", 4, a, 1);
    if (c.want_call) {
      ASSERT_FALSE(call_log().empty());
      EXPECT_EQ(call_log().back(), c.want_call) << testing::PrintToString(call_log());
      EXPECT_EQ(rc(), 1);
    } else {
      EXPECT_TRUE(call_log().empty());
      EXPECT_EQ(*Astdlib_f_errno(), 2);
      EXPECT_EQ(rc(), 0);
    }
  }
}

// A sizes text without numbers makes the open fail after the file itself was opened, so the last
// recorded call has to be the close.
TEST(IndexedDirectIO, OpenNeedsTheSizesText) {
  Recording r;
  g_sizes = "garbage";
  EXPECT_EQ(open_indexed(), 0);
  EXPECT_EQ(call_log().back(), "K.close");  // the handle went and closed the file
  // The text is a global shared with the other tests and has to be put back.
  g_sizes = "0000000100,0000000050,002";
}

// Receivers sit in a larger buffer so that a write past them shows.
TEST(IndexedDirectIO, InformationIsCutToTheReceiver) {
  Recording r;
  // A head announcing 20 segments followed by all of them. The short form has room for six: 3
  // characters of head and 6 times 10 make exactly the 63 bytes of the receiver.
  std::string twenty = "20,0";
  for (int i = 0; i < 20; ++i) twenty += ",0" + std::to_string(10 + i) + ",00000" + std::to_string(10000 + i);
  struct Case {
    std::string sizes, keys;
    int16_t selector;
    int size;
    std::string want;
  };
  // A maximum of 40000 shows as 32767 in 16 bytes but in full in 30, where the text is passed on
  // unconverted. The 170-byte receiver is long enough for the long form, so its head reads "02,1"
  // and not "2,1".
  const Case kCases[] = {
      {"0000000100,0000000050,002", "", -1, 16, "00100,00050,002 "},
      {"0000040000,0000000050,002", "", -1, 16, "32767,00050,002 "},
      {"0000040000,0000000050,002", "", -1, 30, "0000040000,0000000050,002     "},
      {"0000000100,0000000050,002", "", -1, 10, "00100,0005"},
      {"0000000100,0000000050,002", "02,1,010,0000000004,004,0000040000,01,0,003,0000000001", 0, 63,
       "2,1,010,00004,004,32767,1,0,003,00001" + std::string(26, ' ')},
      {"0000000100,0000000050,002", "02,1,010,0000000004,004,0000040000", 0, 170,
       "02,1,010,00004,004,32767" + std::string(146, ' ')},
      {"0000000100,0000000050,002", twenty, 0, 63,
       "6,0,010,10000,011,10001,012,10002,013,10003,014,10004,015,10005"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.selector) + "/" + std::to_string(c.size) + " " + c.keys);
    g_sizes = c.sizes;
    g_keys = c.keys;
    // Opened again for each case, because the sizes are read at open. The handles stay open until
    // the Recording closes them.
    const int32_t h = open_indexed();
    ASSERT_GT(h, 0);
    std::string buffer(c.size + 8, '#');
    int32_t op = 4, handle = h;
    int16_t selector = c.selector;
    ArgumentDescriptor a[4] = {int_arg(&op), int_arg(&handle), short_arg(&selector),
                               arg(buffer.data(), c.size, Alphanum)};
    lib_i_io("I$IO", 4, a, 1);
    EXPECT_EQ(buffer.substr(0, c.size), c.want);
    EXPECT_EQ(buffer.substr(c.size), std::string(8, '#'));
  }
  g_sizes = "0000000100,0000000050,002";
  g_keys = "01,0,010,0000000000";
}

TEST(IndexedDirectIO, KeyTextStopsAtItsArea) {
  // Long texts of many groups never pass the work area given.
  std::string many;
  // Each group shrinks to 13 characters plus a comma, so four groups take 56 and the fifth is cut
  // after 7, which fills the 63 bytes before the NUL.
  for (int k = 0; k < 30; ++k) many += (k ? "," : "") + std::string("01,0,010,0000000000");
  char out[64];
  memset(out, '#', sizeof out);
  directio_key_text(many.c_str(), false, out, sizeof out);
  EXPECT_EQ(strlen(out), 63u);
  EXPECT_EQ(std::string(out, 13), "1,0,010,00000");
  // With a single byte of room the result is the NUL alone.
  char empty[1] = {'#'};
  directio_key_text("", true, empty, 1);
  EXPECT_EQ(empty[0], '\0');
}

// The second close ends the run, so it happens in a child process. The child returns 90 when the
// open fails, 91 when the first close goes wrong and 92 when the second close comes back; 255 is
// the exit of a stopped run, and its error text has to name the routine.
TEST(IndexedDirectIO, CloseTheSameHandleTwiceStopsTheRun) {
  TempDir dir;
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    Recording r;
    int32_t h = open_indexed();
    if (h <= 0) return 90;
    int32_t op = 2;
    ArgumentDescriptor a[2] = {int_arg(&op), int_arg(&h)};
    lib_i_io("I$IO", 2, a, 1);
    if (rc() != 1 || call_log().back() != "K.close") return 91;
    lib_i_io("I$IO", 2, a, 1);
    return 92;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("I$IO"), std::string::npos) << read_file(dir.path() + "/err.txt");
}

TEST(DirectIO, RefusedArguments) {
  // Each call stops the run with message 813.
  struct Case {
    const char *what;
    int routine;  // 0 I$IO, 1 S$IO, 2 R$IO
    int32_t op;
    int argc;
    bool short_value;  // the 16-bit argument is one byte long
    bool other_class;  // the handle is an R$IO handle
  };
  // The argument count matters as much as the code: closing with S$IO and a count of 1 must be
  // refused before the second argument is read.
  const Case kCases[] = {
      {"unknown I$IO code", 0, 22, 1, false, false},
      {"unknown S$IO code", 1, 8, 2, false, false},
      {"unknown R$IO code", 2, 12, 2, false, false},
      {"S$IO close without handle", 1, 2, 1, false, false},
      {"R$IO unlock without handle", 2, 11, 1, false, false},
      {"one-byte 16-bit value", 0, 14, 2, true, false},
      {"handle of another class", 0, 12, 2, false, true},
      {"no handle at all", 0, 12, 2, false, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // One child per case, since a refusal ends its process. A result of 91 means that the routine
    // returned instead.
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      Recording r;
      int32_t handle = 12345;
      if (c.other_class) {
        int32_t op = 1, three = 0;
        std::string name = "rel.dat";
        ArgumentDescriptor o[5] = {int_arg(&op), text_arg(name), int_arg(&three), int_arg(&three), int_arg(&three)};
        lib_r_io("R$IO", 5, o, 1);
        handle = static_cast<int32_t>(rc());
        if (handle <= 0) return 90;
      }
      int32_t op = c.op;
      char one = 1;
      ArgumentDescriptor a[2] = {int_arg(&op), c.short_value ? arg(&one, 1, NativeSigned) : int_arg(&handle)};
      const auto routine = c.routine == 0 ? lib_i_io : c.routine == 1 ? lib_s_io : lib_r_io;
      routine("X", c.argc, a, 1);
      return 91;
    });
    EXPECT_EQ(code, 255);
  }
}

// What the sequential open hands on.
std::vector<long> g_s_open;
// Replaces the sequential open and keeps the values after the name in the order they arrive. The
// address returned is not null, so the routine takes the open as successful.
void *capture_s_open(const char *, int32_t m, int32_t a, int32_t b, int32_t c, int32_t d, int64_t e, int32_t f) {
  g_s_open = {m, a, b, c, d, static_cast<long>(e), f};
  static void *file[4];  // the file layer stamps its table into the first word
  return file;
}
int capture_s_close(void *, int) {
  call_log().push_back("s_close");
  return 1;
}

// Gives four arguments, so the last five values of the expected list, -1, 0, -1, 0 and 0, are the
// routine's own defaults.
TEST(SequentialDirectIO, OpenDefaultsAndClose) {
  Recording r;
  r.table.s_open = capture_s_open;
  r.table.s_close = capture_s_close;
  int32_t op = 1, mode = 2, a4 = 80;
  std::string name = "seq.dat";
  ArgumentDescriptor a[4] = {int_arg(&op), text_arg(name), int_arg(&mode), int_arg(&a4)};
  lib_s_io("S$IO", 4, a, 1);
  int32_t h = static_cast<int32_t>(rc());
  ASSERT_GT(h, 0);
  EXPECT_EQ(g_s_open, (std::vector<long>{2, 80, -1, 0, -1, 0, 0}));
  // The run unit's shut-down closes the file still open and forgets the class.
  call_log().clear();
  close_i_io_files();
  EXPECT_EQ(call_log(), std::vector<std::string>{"s_close"});
  // Works only if the handle type is declared afresh, because the shut-down before it cleared the
  // old one.
  lib_s_io("S$IO", 4, a, 1);
  EXPECT_GT(rc(), 0);
}

TEST(RelativeDirectIO, OperationsReachTheFileLayer) {
  Recording r;
  int32_t op = 1, zero = 0;
  std::string name = "rel.dat";
  ArgumentDescriptor o[5] = {int_arg(&op), text_arg(name), int_arg(&zero), int_arg(&zero), int_arg(&zero)};
  lib_r_io("R$IO", 5, o, 1);
  int32_t h = static_cast<int32_t>(rc());
  ASSERT_GT(h, 0);
  call_log().clear();
  char record[10] = {};
  int32_t number = 7, size = 10;
  struct Case {
    int32_t op;
    int argc;
    const char *want;
  };
  // The cases share one handle and run in order, so the close must stay last. For a write the
  // fourth argument is the size and the fifth the record number; for a read the fourth is the
  // record number, hence "K.r_read 7".
  const Case kCases[] = {{4, 4, "K.r_read 7"}, {5, 3, "K.r_next"}, {8, 5, "K.r_write"}, {11, 2, "K.r_unlock"},
                         {2, 2, "K.r_close"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    int32_t code = c.op;
    ArgumentDescriptor a[5] = {int_arg(&code), int_arg(&h), arg(record, 10, Alphanum),
                               int_arg(c.op == 8 ? &size : &number), int_arg(&number)};
    lib_r_io("R$IO", c.argc, a, 1);
    EXPECT_EQ(call_log().back(), c.want);
    EXPECT_EQ(rc(), 1);
  }
}

}  // namespace
