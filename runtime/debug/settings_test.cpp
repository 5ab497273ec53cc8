// The debugger's settings file: its byte layout and sizes, the round trip
// of the breakpoints and window settings, the files it ignores, the safe
// write beside the old file, and the file name rules.
#include "runtime/debug/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgview.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/thread.h"
#include "zakterm/uivars.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up as a wrong size
// in the test that reads it.
std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Writes by size and not up to a zero byte, since settings files are full of zero bytes. The
// stream closes on return, so the bytes are on disk before the next read.
void write_all(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Everything not set here stays zero. The round trip test relies on that when it expects zeros in
// a record's last 8 bytes and file_name 0.
BreakpointRecord record(uint16_t offset, int16_t skip, const char *program, const char *condition) {
  BreakpointRecord b;
  memset(&b, 0, sizeof b);
  b.offset = offset;
  b.segment = 1;
  b.skip = skip;
  b.line_index = 7;
  b.has_line = 1;
  snprintf(b.program, sizeof b.program, "%s", program);
  snprintf(b.condition, sizeof b.condition, "%s", condition);
  return b;
}

// The breakpoint table and window settings are globals, so SetUp and TearDown put them back around
// each test, which also gets a directory of its own.
class DebuggerSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dbgsettingsXXXXXX";
    // mkdtemp writes the final name into its argument, so tmpl has to be an array that can be
    // changed and not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/user.adb";
    // Free then init leaves just entry 0 in the table, a breakpoint_count of 1.
    AdbgFreeBreakpoints();
    AdbgInitBreakpoints();
    saved_size_ = AdbgWindSize;
    dbginfo.all_threads = 1;
    dbginfo.window_lines = 0;
    dbginfo.window_columns = 0;
  }
  void TearDown() override {
    AdbgFreeBreakpoints();
    AdbgWindSize = saved_size_;
    dbginfo.all_threads = 1;
    // Reading a file with all_threads 0 sets this to 1, and it would otherwise stay set for the
    // next test.
    AlockAllThreads = 0;
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
  }
  std::string dir_, path_;
  // TearDown runs even when SetUp stops at mkdtemp, before the real size is saved; this value is
  // put back then.
  int saved_size_ = 5;
};

TEST_F(DebuggerSettingsFile, EmptyTableWritesHeadAndWindowSettings) {
  AdbgWindSize = 7;
  dbginfo.all_threads = 0;
  ASSERT_EQ(AdbgWriteSettingsFile(path_.c_str()), 1);
  const std::string f = read_all(path_);
  // 8-byte head and the 9 bytes of window settings.
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f.substr(0, 4), "DBGS");
  EXPECT_EQ(f[4], 3);
  EXPECT_EQ(f[5], 8);
  // The count is 1 for a table without breakpoints: entry 0 is counted but has no record.
  EXPECT_EQ(f[6], 1);
  EXPECT_EQ(f[7], 0);
  EXPECT_EQ(f[8], 0);   // all_threads
  // Offset 13 is the 8-byte head, 1 byte of all_threads and two 2-byte window sizes: 8 + 1 + 2 +
  // 2.
  EXPECT_EQ(f[13], 7);  // the command-area lines, little-endian
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DebuggerSettingsFile, BreakpointsRoundTrip) {
  ASSERT_TRUE(AdbgAppendBreakpoint(record(0x12, 1, "DBGT", "")));
  ASSERT_TRUE(AdbgAppendBreakpoint(record(0x34, 4, "DBGT", "COUNT = 3")));
  // Entry 3 carries the disabled flag, to show that it survives the file as well.
  BreakpointRecord third = record(0x56, 1, "LIB", "");
  third.disabled = 1;
  ASSERT_TRUE(AdbgAppendBreakpoint(third));
  AdbgWindSize = 9;
  ASSERT_EQ(AdbgWriteSettingsFile(path_.c_str()), 1);
  const std::string f = read_all(path_);
  ASSERT_EQ(f.size(), 977u);  // 8 + 3 x 320 + 9
  // The second record's fields at their offsets.
  const std::string r = f.substr(8 + 320, 320);
  EXPECT_EQ(static_cast<unsigned char>(r[8]), 0x34);
  EXPECT_EQ(r[12], 4);
  EXPECT_STREQ(r.c_str() + 75, "COUNT = 3");
  EXPECT_STREQ(r.c_str() + 279, "DBGT");
  // The program name takes bytes 279 to 311, so these are the 8 bytes after it up to the record's
  // end at 320.
  EXPECT_EQ(r.substr(312, 8), std::string(8, '\0'));

  AdbgFreeBreakpoints();
  AdbgInitBreakpoints();
  // Differs from the 9 that was written, so a 9 after the read can only have come from the file.
  AdbgWindSize = 5;
  ASSERT_EQ(AdbgReadSettingsFile(path_.c_str()), 1);
  // Entry 0 and the three read records.
  ASSERT_EQ(dbginfo.breakpoint_count, 4);
  EXPECT_EQ(AdbgUserBreakpoints(), 3);
  const BreakpointRecord &b = dbginfo.breakpoints[2];
  EXPECT_EQ(b.offset, 0x34);
  EXPECT_EQ(b.segment, 1);
  EXPECT_EQ(b.skip, 4);
  EXPECT_STREQ(b.condition, "COUNT = 3");
  EXPECT_STREQ(b.program, "DBGT");
  EXPECT_EQ(b.file_name, 0u);
  EXPECT_EQ(dbginfo.breakpoints[3].disabled, 1);
  EXPECT_EQ(AdbgWindSize, 9);
}

TEST_F(DebuggerSettingsFile, ThreadModeAndWindowSize) {
  dbginfo.all_threads = 0;
  dbginfo.window_lines = 30;
  dbginfo.window_columns = 100;
  ASSERT_EQ(AdbgWriteSettingsFile(path_.c_str()), 1);
  // Set to the opposite of the saved value, so that the read has something to change.
  dbginfo.all_threads = 1;
  ASSERT_EQ(AdbgReadSettingsFile(path_.c_str()), 1);
  EXPECT_EQ(dbginfo.all_threads, 0);
  // The lock flag is the inverse of all_threads: 0 in the file gives 1 here.
  EXPECT_EQ(AlockAllThreads, 1);
  // A character terminal has no window size of its own.
  EXPECT_EQ(dbginfo.window_lines, 0);
  EXPECT_EQ(dbginfo.window_columns, 0);
}

// All cases but the empty one are made from one good file of 8 + 320 + 9 = 337 bytes with a single
// change, so a refusal can be put down to that change.
TEST_F(DebuggerSettingsFile, FilesThatAreIgnored) {
  ASSERT_TRUE(AdbgAppendBreakpoint(record(0x12, 1, "DBGT", "")));
  ASSERT_EQ(AdbgWriteSettingsFile(path_.c_str()), 1);
  const std::string good = read_all(path_);
  struct Case {
    const char *what;
    std::string bytes;
  };
  std::string version = good;
  version[4] = 4;
  std::string magic = good;
  magic[0] = 'X';
  std::string big_count = good;
  // Two records would need 8 + 2 x 320 + 9 = 657 bytes, and the file has 337.
  big_count[6] = 3;  // three entries: two records the file does not hold
  std::string cut = good.substr(0, good.size() - 1);
  std::string zero = good;
  // Entry 0 is part of the count, so a written file holds at least 1.
  zero[6] = 0;
  const Case kCases[] = {
      {"fifth byte 4", version}, {"signature", magic}, {"count beyond the size", big_count},
      {"tail cut short", cut},   {"count 0", zero},    {"empty", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    write_all(path_, c.bytes);
    // A fresh table before each read: a count still at 1 and a window size still at 5 show that
    // the refused file changed nothing.
    AdbgFreeBreakpoints();
    AdbgInitBreakpoints();
    AdbgWindSize = 5;
    EXPECT_EQ(AdbgReadSettingsFile(path_.c_str()), 0);
    EXPECT_EQ(dbginfo.breakpoint_count, 1);
    EXPECT_EQ(AdbgWindSize, 5);
  }
  EXPECT_EQ(AdbgReadSettingsFile((dir_ + "/missing.adb").c_str()), 0);
}

TEST_F(DebuggerSettingsFile, TextsEndAtTheirFields) {
  std::string f(8 + 320 + 9, '\0');
  // The count bytes 2, 0 stand for entry 0 and one record. The length 8 is given because the
  // literal has a zero byte inside.
  memcpy(f.data(), "DBGS\x03\x08\x02\x00", 8);
  // A condition and a program without their zero bytes.
  memset(f.data() + 8 + 12, 1, 1);
  // Fills the condition field from byte 75 to 275 to the last byte. The reader has to end the text
  // inside the field, which leaves 200 of the 201 characters.
  memset(f.data() + 8 + 75, 'C', 201);
  f[8 + 276] = 0;
  // Likewise for the 33 bytes of the program field, 279 to 311, of which 32 characters remain.
  memset(f.data() + 8 + 279, 'P', 33);
  write_all(path_, f);
  ASSERT_EQ(AdbgReadSettingsFile(path_.c_str()), 1);
  const BreakpointRecord &b = dbginfo.breakpoints[1];
  EXPECT_EQ(strlen(b.condition), 200u);
  EXPECT_EQ(strlen(b.program), 32u);
}

TEST_F(DebuggerSettingsFile, LinkUnderTheNameIsLeftAlone) {
  const std::string target = dir_ + "/target";
  write_all(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  EXPECT_EQ(AdbgWriteSettingsFile(path_.c_str()), 0);
  EXPECT_EQ(read_all(target), "keep");
  struct stat st;
  // lstat looks at the link itself, where stat would follow it to the target.
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Nothing is left beside it either.
  const std::string cmd = "ls '" + dir_ + "' | wc -l";
  FILE *p = popen(cmd.c_str(), "r");
  int n = 0;
  ASSERT_EQ(fscanf(p, "%d", &n), 1);
  pclose(p);
  // The link and its target; a third name would be a leftover of the new file written beside them.
  EXPECT_EQ(n, 2);
}

TEST_F(DebuggerSettingsFile, ReplacesAnOldFileWhole) {
  // Longer than the 17 bytes to come, so that any old bytes left behind would show in the size.
  write_all(path_, std::string(2000, 'x'));
  chmod(path_.c_str(), 0644);
  ASSERT_EQ(AdbgWriteSettingsFile(path_.c_str()), 1);
  EXPECT_EQ(read_all(path_).size(), 17u);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The old file's 0644 does not carry over to the new one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DebuggerSettingsFile, FileNameRules) {
  char user[64];
  snprintf(user, sizeof user, "%s", "");
  // The call returns a pointer to the mode, which lets the test set it below and put it back at
  // the end.
  const int saved_mode = *Aui_wb_background_debugging();
  setenv("ZAK_USER_DIR", dir_.c_str(), 1);
  char path[kSettingsPathSize];
  ASSERT_EQ(AdbgSettingsPath(path, sizeof path), 1);
  const std::string p = path;
  // rfind with position 0 can only match at the start, so this checks the directory prefix.
  EXPECT_EQ(p.rfind(dir_ + "/", 0), 0u);
  EXPECT_EQ(p.substr(p.size() - 4), ".adb");
  // On a separate terminal the user and the directory come from their own
  // variables.
  *Aui_wb_background_debugging() = 2;
  setenv("ZAKDEBUG_USER", "someone", 1);
  setenv("ZAKDEBUG_DIR", "/srv/dbg", 1);
  ASSERT_EQ(AdbgSettingsPath(path, sizeof path), 1);
  EXPECT_STREQ(path, "/srv/dbg/someone.adb");
  // A user name that would point elsewhere makes no name.
  setenv("ZAKDEBUG_USER", "../x", 1);
  EXPECT_EQ(AdbgSettingsPath(path, sizeof path), 0);
  *Aui_wb_background_debugging() = saved_mode;
  unsetenv("ZAKDEBUG_USER");
  unsetenv("ZAKDEBUG_DIR");
  unsetenv("ZAK_USER_DIR");
}

}  // namespace
