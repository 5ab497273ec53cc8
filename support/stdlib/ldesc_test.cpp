// Tests of layer descriptors, the unique-file table, record locks and the
// file utilities (information, rename, copy).
#include "kelmo/ldesc.h"
#include "support/stdlib/internal/run_alone.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "kelmo/lstream.h"
#include "kelmo/mpe.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"
#include "support/stdlib/internal/ldesc.h"
#include "support/stdlib/internal/testing.h"

namespace {

using kelmo::testing::CapturedStderr;
using kelmo::testing::read_file;
using kelmo::testing::TempDir;
using kelmo::testing::write_file;

// The entry is dereferenced at once, so d must be open; the tests call this only before they close
// d.
int unique_of(int d) { return kelmo::descriptor_entry(d)->unique; }

// The single bytes are checked as well as the round trip, because a store and a load that shared
// the same wrong byte order would still agree with each other.
TEST(EndianHelpers, StoreAndLoadRoundTrip) {
  unsigned char b[8];
  kelmo::store_be16(b, 0x1234);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  EXPECT_EQ(kelmo::load_be16(b), 0x1234);
  kelmo::store_be32(b, 0xA1B2C3D4u);
  EXPECT_EQ(b[0], 0xA1);
  EXPECT_EQ(b[3], 0xD4);
  EXPECT_EQ(kelmo::load_be32(b), 0xA1B2C3D4u);
  kelmo::store_be64(b, 0x0102030405060708ull);
  // The value holds the bytes 1 to 8 from the top down, so byte i must be i + 1: b[0] is 1 and
  // b[7] is 8.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], i + 1);
  EXPECT_EQ(kelmo::load_be64(b), 0x0102030405060708ull);
}

TEST(LayerDescriptor, TwoOpensShareOneUniqueEntry) {
  TempDir dir;
  std::string name = dir.file("shared");
  write_file(name, "x");
  int d1 = os_open(name.c_str(), OS_OPEN_RDWR);
  int d2 = os_open(name.c_str(), OS_OPEN_READ);
  ASSERT_GE(d1, 0);
  ASSERT_GE(d2, 0);
  // Each open gets its own layer descriptor even though both lead to one unique entry, which
  // counts its openers.
  EXPECT_NE(d1, d2);
  ASSERT_EQ(unique_of(d1), unique_of(d2));
  EXPECT_EQ(kelmo::unique_openers(unique_of(d1)), 2);
  int other = os_open(dir.file("other").c_str(), OS_OPEN_RDWR_CREATE);
  EXPECT_NE(unique_of(other), unique_of(d1));
  EXPECT_EQ(os_close(other), 0);
  EXPECT_EQ(os_close(d1), 0);
  // The index is now read through d2, since d1 is closed and its entry may no longer be used.
  EXPECT_EQ(kelmo::unique_openers(unique_of(d2)), 1);
  EXPECT_EQ(os_close(d2), 0);
  // The table goes away with its last file, so this also relies on earlier tests in the process
  // having closed theirs.
  EXPECT_FALSE(kelmo::unique_table_present());
  // A second close of the same number and a number that was never opened both fail with -1.
  EXPECT_EQ(os_close(d2), -1);
  EXPECT_EQ(os_close(12345), -1);
}

TEST(LayerDescriptor, TableGrowsAndReusesFreeEntries) {
  TempDir dir;
  std::string name = dir.file("many");
  // All 25 descriptors stay open together, so the descriptor table has to hold them at once while
  // the unique entry counts every one.
  int ds[25];
  for (int &d : ds) {
    d = os_open(name.c_str(), OS_OPEN_RDWR_CREATE);
    ASSERT_GE(d, 0);
  }
  EXPECT_EQ(kelmo::unique_openers(unique_of(ds[0])), 25);
  EXPECT_EQ(os_close(ds[3]), 0);
  EXPECT_EQ(os_open(name.c_str(), OS_OPEN_READ), ds[3]);  // the first free entry
  // ds[3] is valid again because the reopen above returned the same number, so all 25 closes
  // succeed.
  for (int d : ds) EXPECT_EQ(os_close(d), 0);
}

TEST(LayerDescriptor, OpenModes) {
  TempDir dir;
  std::string name = dir.file("modes");
  write_file(name, "0123456789");
  // This mode starts at the end of the file: the position is 10 before any write, and "ab" lands
  // after the ten digits instead of over them.
  int d = os_open(name.c_str(), OS_OPEN_RDWR_CREATE_END);
  ASSERT_GE(d, 0);
  EXPECT_EQ(os_seek(d, 0, SEEK_CUR), 10);
  EXPECT_EQ(os_size(d), 10);
  EXPECT_EQ(os_write(d, "ab", 2), 2);
  EXPECT_EQ(os_close(d), 0);
  EXPECT_EQ(read_file(name), "0123456789ab");

  d = os_open(name.c_str(), OS_OPEN_RDWR_CREATE | OS_OPEN_TRUNCATE);
  ASSERT_GE(d, 0);
  EXPECT_EQ(os_size(d), 0);
  // An empty write gives 0, the same value as a write cut short by a full disk, so only the
  // requested length tells the two apart.
  EXPECT_EQ(os_write(d, "", 0), 0);
  EXPECT_EQ(os_write(d, "hello", 5), 5);
  // Seeking to 1 skips the "h", so four bytes read "ello"; the zero-filled buffer supplies the
  // terminator that the string comparison needs.
  EXPECT_EQ(os_seek_large(d, 1, SEEK_SET), 1);
  char buf[8] = {};
  EXPECT_EQ(os_read(d, buf, 4), 4);
  EXPECT_STREQ(buf, "ello");
  EXPECT_EQ(os_close(d), 0);

  d = os_open(name.c_str(), OS_OPEN_READ);
  EXPECT_EQ(os_write(d, "x", 1), -1);  // not a full disk: -1
  EXPECT_EQ(os_close(d), 0);
  EXPECT_EQ(os_open(dir.file("absent").c_str(), OS_OPEN_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(LayerDescriptor, ShortWriteOnAFullDiskGivesZero) {
  TempDir dir;
  // A limit of 2 bytes on file size plays the full disk. It lasts until the end of the test, so it
  // covers the write below.
  kelmo::testing::FileSizeLimit full(2);
  int d = os_open(dir.file("full").c_str(), OS_OPEN_RDWR_CREATE);
  ASSERT_GE(d, 0);
  // The result is 0 and not the partial count 2, so a caller cannot learn from it how much was
  // stored.
  EXPECT_EQ(os_write(d, "data", 4), 0);  // two bytes fit
  EXPECT_EQ(os_close(d), 0);
}

TEST(LayerDescriptor, NextOpenNameIsUsedOnce) {
  TempDir dir;
  write_file(dir.file("real"), "real file");
  // The replacement name goes into a fixed buffer and the flag arms it. The open then asks for
  // "asked", which does not exist, and gets "real" instead.
  std::snprintf(os_next_open_name, sizeof os_next_open_name, "%s", dir.file("real").c_str());
  os_next_open_pending = 1;
  int d = os_open(dir.file("asked").c_str(), OS_OPEN_READ);
  ASSERT_GE(d, 0);
  EXPECT_EQ(os_next_open_pending, 0);
  // Nine bytes is the length of "real file", which shows which file was opened.
  EXPECT_EQ(os_size(d), 9);
  os_close(d);
  // The first open cleared the flag, so the same request now uses its own name and fails.
  EXPECT_EQ(os_open(dir.file("asked").c_str(), OS_OPEN_READ), -1);
}

TEST(LayerDescriptor, DupAndTerminalTest) {
  int d = os_dup(STDERR_FILENO);
  ASSERT_GE(d, 0);
  // A duplicated descriptor has no entry in the unique-file table, which -1 marks.
  EXPECT_EQ(kelmo::descriptor_entry(d)->unique, -1);
  EXPECT_EQ(os_close(d), 0);
  EXPECT_EQ(os_isatty(-1), 0);
}

// The hooks take no context argument, so what they receive is collected in globals that the test
// resets before it writes.
int g_printed_pieces;
std::string g_printed;
// The length arrives negated: a piece of 50 characters comes as -50 and is turned back before the
// append.
int print_hook(const char *text, int negative_length, int zero) {
  ++g_printed_pieces;
  g_printed.append(text, static_cast<size_t>(-negative_length));
  EXPECT_EQ(zero, 0);
  return 0;
}
std::string g_output;
// The return value is exact only for text with one doubled percent sign: "50%% off" has 8
// characters and 7 are reported.
long output_hook(const char *text, long length) {
  g_output.assign(text, static_cast<size_t>(length));
  return length - 1;  // a printf-like routine prints one % for %%
}

TEST(LayerDescriptor, MpeWrites) {
  int d = os_dup(STDOUT_FILENO);
  ASSERT_GE(d, 0);
  os_mpe_print_hook = print_hook;
  // The flag covers one write: the write below goes to the hook in pieces of at most 50 characters
  // and leaves the flag at 0.
  os_mpe_print_once = 1;
  g_printed.clear();
  g_printed_pieces = 0;
  std::string text(120, 'p');
  EXPECT_EQ(os_write(d, text.data(), 120), 120);
  EXPECT_EQ(g_printed_pieces, 3);  // 50, 50 and 20
  EXPECT_EQ(g_printed, text);
  EXPECT_EQ(os_mpe_print_once, 0);
  os_close(d);
}

const char *g_typed;
// At the end of the string the pointer stays put, so further calls keep returning 255. The cast
// keeps bytes above 127 from turning negative.
int typed_char() { return *g_typed ? static_cast<unsigned char>(*g_typed++) : 255; }
void no_op() {}
int g_after_calls;
void after() { ++g_after_calls; }

TEST(LayerDescriptor, MpeReadOfStandardInput) {
  // `length` is the size asked of os_read, `count` its expected result and `stored` what the
  // buffer must then hold.
  struct Case {
    const char *typed;
    long length;
    long count;
    const char *stored;
  };
  // In the second case x is erased by the backspace and y by the first delete; the second delete
  // finds nothing to erase. Then z is stored and 255 ends the line, which leaves "z" and a newline
  // with a count of 1.
  const Case kCases[] = {
      {"ab\n", 10, 2, "ab\n"},     // the newline is stored, not counted
      {"x\by\x7f\x7fz", 10, 1, "z\n"},  // 255 ends it like a newline; backspace, delete
      {"abcdef\n", 3, 3, "abc"},   // the length is reached
  };
  std::fflush(stdin);
  g_after_calls = 0;
  int saved = dup(STDIN_FILENO);
  // dup returns the lowest free number, so with 0 closed the os_dup below lands on descriptor 0.
  // Nothing may open a file between the two calls.
  close(STDIN_FILENO);
  int d = os_dup(saved);
  ASSERT_EQ(kelmo::descriptor_entry(d)->descriptor, STDIN_FILENO);
  hp3000cobol = 1;
  os_mpe_input_begin = no_op;
  os_mpe_input_char = typed_char;
  os_mpe_input_end = no_op;
  os_mpe_input_after = after;
  setenv("ACCEPT_AUTO", "1", 1);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.typed);
    g_typed = c.typed;
    // A fresh zeroed buffer for each case ends the string even when no newline is stored, as with
    // "abc", and keeps out bytes of the case before.
    char buf[16] = {};
    EXPECT_EQ(os_read(d, buf, c.length), c.count);
    EXPECT_STREQ(buf, c.stored);
  }
  // The hook runs once per read, also for the read that stopped at its length without a newline.
  EXPECT_EQ(g_after_calls, 3);
  os_close(d);
  // os_close has closed descriptor 0, so the real standard input is put back from the saved copy
  // before that copy is closed.
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST(LayerDescriptor, MpeOutputOfStandardOutput) {
  // Make a layer descriptor whose OS descriptor is 1.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  // Freeing number 1 makes the next duplicate take it, as in the standard input test above.
  close(STDOUT_FILENO);
  int d = os_dup(saved);
  ASSERT_EQ(kelmo::descriptor_entry(d)->descriptor, STDOUT_FILENO);
  hp3000cobol = 1;
  os_mpe_redirect = 1;
  os_mpe_output_hook = output_hook;
  // The caller gets the count of its own 7 characters, although the hook was handed 8 after the
  // percent sign was doubled.
  EXPECT_EQ(os_write(d, "50% off", 7), 7);
  EXPECT_EQ(g_output, "50%% off");
  os_close(d);
  // Nothing may print between the close and this call, because descriptor 1 is closed until it is
  // restored here.
  dup2(saved, STDOUT_FILENO);
  close(saved);
}

TEST(LayerDescriptor, FileInfoRecord) {
  TempDir dir;
  std::string name = dir.file("info");
  write_file(name, std::string(300, 'i'));
  // The date is 29 February 2024: tm_year counts from 1900 and tm_mon from 0. With tm_isdst at -1,
  // mktime works out daylight saving itself.
  struct tm tm = {};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 29;
  tm.tm_hour = 13;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  tm.tm_isdst = -1;
  struct timespec times[2];
  // mktime reads the fields as local time, so the record is expected to show local time, and the
  // test holds in whatever zone it runs.
  times[0].tv_sec = times[1].tv_sec = mktime(&tm);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  unsigned char record[OS_FILEINFO_SIZE];
  ASSERT_EQ(os_fileinfo(name.c_str(), record), 1);
  EXPECT_EQ(kelmo::load_be64(record), 300u);
  EXPECT_EQ(kelmo::load_be32(record + 8), 20240229u);
  // The size takes 8 bytes, the date 4 as yyyymmdd, and the time 4 as hhmmss with two more digits,
  // so 13:05:09 becomes 13050900.
  EXPECT_EQ(kelmo::load_be32(record + 12), 13050900u);
  // A directory gives 0 just like a missing name.
  EXPECT_EQ(os_fileinfo(dir.path().c_str(), record), 0);
  EXPECT_EQ(os_fileinfo(dir.file("none").c_str(), record), 0);
}

TEST(FileUtilities, RenameToAnExistingNameFailsAndKeepsBoth) {
  TempDir dir;
  write_file(dir.file("a"), "A");
  write_file(dir.file("b"), "B");
  // The POSIX rename would silently replace "b"; here an existing target is an error and neither
  // file changes.
  EXPECT_EQ(os_rename(dir.file("a").c_str(), dir.file("b").c_str()), -1);
  EXPECT_EQ(read_file(dir.file("a")), "A");
  EXPECT_EQ(read_file(dir.file("b")), "B");
  EXPECT_EQ(os_rename(dir.file("a").c_str(), dir.file("c").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("c")), "A");
  EXPECT_NE(access(dir.file("a").c_str(), F_OK), 0);
  EXPECT_EQ(os_unlink(dir.file("c").c_str()), 0);
  EXPECT_EQ(os_unlink(dir.file("c").c_str()), -1);
}

TEST(FileUtilities, CopyShowsProgress) {
  RUN_ALONE();
  TempDir dir;
  write_file(dir.file("src"), std::string(100, 'c'));
  CapturedStderr err;
  EXPECT_EQ(os_copy(dir.file("src").c_str(), dir.file("dst").c_str(), OS_COPY_PROGRESS), 1);
  EXPECT_EQ(read_file(dir.file("dst")), std::string(100, 'c'));
  std::string expected;
  // The source has 100 bytes, so each step of ten percent is 10 bytes. The text runs
  // "....10%....20%" up to "....100%" with no newline.
  for (int ten = 10; ten <= 100; ten += 10) expected += "...." + std::to_string(ten) + "%";
  EXPECT_EQ(err.text(), expected);
  EXPECT_EQ(*Astdlib_f_errno(), 0);
}

TEST(FileUtilities, CopyOfALargeFileInTextMode) {
  TempDir dir;
  std::string text;
  // The rows come to 43890 bytes in all, and text mode must return every one of them with the
  // newlines unchanged.
  for (int i = 0; i < 5000; ++i) text += "row " + std::to_string(i) + "\n";
  write_file(dir.file("src"), text);
  EXPECT_EQ(os_copy(dir.file("src").c_str(), dir.file("dst").c_str(), OS_COPY_TEXT), 1);
  EXPECT_EQ(read_file(dir.file("dst")), text);
}

TEST(FileUtilities, CopyFailuresLeaveNoPartialCopy) {
  TempDir dir;
  write_file(dir.file("big"), std::string(30000, 'b'));
  // `file_limit` caps the file size during the copy; RLIM_INFINITY means no cap.
  struct Case {
    std::string source, destination;
    rlim_t file_limit;
  };
  // The three cases fail at different stages: at the open, at the first read, and after part of
  // the 30000 bytes has been written.
  const Case kCases[] = {
      {dir.file("missing"), dir.file("d1"), RLIM_INFINITY},  // the source cannot be opened
      {dir.path(), dir.file("d2"), RLIM_INFINITY},           // reading a directory fails
      {dir.file("big"), dir.file("d3"), 10000},              // the disk fills up
  };
  // A failed copy to a device leaves the device alone.
  EXPECT_EQ(os_copy(dir.path().c_str(), "/dev/null", 0), 0);
  // A failed copy removes its destination, so this makes sure that the device node was spared.
  EXPECT_EQ(access("/dev/null", F_OK), 0);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.source + " -> " + c.destination);
    *Astdlib_f_errno() = 0;
    {
      // The limit lives only in the inner block, so it is lifted before the checks run.
      kelmo::testing::FileSizeLimit full(c.file_limit);
      EXPECT_EQ(os_copy(c.source.c_str(), c.destination.c_str(), 0), 0);
    }
    // All three causes give the same status 21. The word is set to 0 before each case, so a value
    // left by the previous one cannot pass.
    EXPECT_EQ(*Astdlib_f_errno(), 21);
    EXPECT_NE(access(c.destination.c_str(), F_OK), 0);
  }
}

TEST(FileUtilities, CopyFailureWithProgressNamesTheFile) {
  TempDir dir;
  CapturedStderr err;
  EXPECT_EQ(os_copy(dir.file("missing").c_str(), dir.file("d").c_str(), OS_COPY_PROGRESS), 0);
  // The message is the path and the system's text for ENOENT, and no progress text comes before
  // it.
  EXPECT_EQ(err.text(), dir.file("missing") + ": No such file or directory\n");
}

TEST(RecordLocks, ModeThreeReportsARangeTheProcessHolds) {
  TempDir dir;
  std::string name = dir.file("locks");
  write_file(name, std::string(1000, 'l'));
  int d1 = os_open(name.c_str(), OS_OPEN_RDWR);
  int d2 = os_open(name.c_str(), OS_OPEN_RDWR);
  EXPECT_EQ(os_lock(d1, 100, 10, OS_LOCK_UNLESS_HELD), 0);
  // The system never sets a process's own record locks against each other, so this refusal has to
  // come from the layer's table of held ranges.
  EXPECT_EQ(os_lock(d2, 100, 10, OS_LOCK_UNLESS_HELD), OS_LOCK_HELD);
  EXPECT_EQ(os_lock(d2, 200, 10, OS_LOCK_UNLESS_HELD), 0);
  // The two granted ranges are 100 to 109 and 200 to 209; the refused request added nothing.
  EXPECT_EQ(kelmo::lock_table_size(), 2u);
  EXPECT_EQ(os_lock(d1, 100, 10, OS_LOCK_UNLOCK), 0);
  EXPECT_EQ(os_lock(d2, 100, 10, OS_LOCK_UNLESS_HELD), 0);
  // Unlocked through the other descriptor: the range is no longer held.
  EXPECT_EQ(os_lock(d1, 100, 10, OS_LOCK_UNLOCK), 0);
  EXPECT_EQ(os_lock(d1, 100, 10, OS_LOCK_UNLESS_HELD), 0);
  EXPECT_EQ(os_lock(d1, 0, 10, OS_LOCK_TEST), 0);  // the process's own locks never conflict
  EXPECT_EQ(os_lock(d1, 0, 10, 9), 0);             // unknown mode: nothing
  os_close(d1);
  os_close(d2);
}

// Whether a child process (whose locks conflict with this one's) finds the
// byte at `at` write-locked.
bool byte_locked_elsewhere(const std::string &name, long long at) {
  // F_GETLK reports only locks that conflict with the caller's, and a process never conflicts with
  // itself, so a child has to ask.
  pid_t child = fork();
  if (child == 0) {
    int fd = open(name.c_str(), O_RDWR);
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    // F_GETLK sets l_type to F_UNLCK when nothing conflicts. _exit keeps the child from flushing
    // stdio buffers copied from the parent or running its exit handlers.
    if (fd < 0 || fcntl(fd, F_GETLK, &l) != 0) _exit(2);
    _exit(l.l_type != F_UNLCK ? 1 : 0);
  }
  int status = 0;
  // Only exit status 1 gives true; status 0, status 2 for a probe that failed, and a failed fork
  // all give false.
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// The indexed-file library locks bytes far past 4 GiB; the large form keeps
// them apart from the ones a 32-bit offset would cut them to, in every
// build.
TEST(RecordLocks, LargeOffsetsLockExactlyTheirBytes) {
  TempDir dir;
  std::string name = dir.file("large");
  write_file(name, "x");
  int d = os_open(name.c_str(), OS_OPEN_RDWR);
  ASSERT_GE(d, 0);
  const long long far = 0x7000000000LL + 4096;  // cut to 32 bits: 4096
  // The file has a single byte, but POSIX lets a lock lie past the end of a file.
  ASSERT_EQ(os_lock_large(d, far, 1, OS_LOCK_WAIT), 0);
  EXPECT_TRUE(byte_locked_elsewhere(name, far));
  EXPECT_FALSE(byte_locked_elsewhere(name, 4096));
  EXPECT_EQ(os_lock_large(d, far, 1, OS_LOCK_UNLOCK), 0);
  EXPECT_FALSE(byte_locked_elsewhere(name, far));
  // The process's own table of mode-3 ranges keeps the whole offset.
  EXPECT_EQ(os_lock_large(d, far, 1, OS_LOCK_UNLESS_HELD), 0);
  // Had the table cut `far` to 32 bits, it would hold 4096 already and this request would be
  // refused.
  EXPECT_EQ(os_lock_large(d, 4096, 1, OS_LOCK_UNLESS_HELD), 0);
  EXPECT_EQ(os_lock_large(d, far, 1, OS_LOCK_UNLESS_HELD), OS_LOCK_HELD);
  EXPECT_EQ(os_lock_large(d, far, 1, OS_LOCK_UNLOCK), 0);
  EXPECT_EQ(os_lock_large(d, 4096, 1, OS_LOCK_UNLOCK), 0);
  os_close(d);
}

TEST(RecordLocks, ClosingADescriptorForgetsTheFilesRanges) {
  TempDir dir;
  std::string name = dir.file("closing");
  write_file(name, std::string(100, 'c'));
  int d1 = os_open(name.c_str(), OS_OPEN_RDWR);
  int d2 = os_open(name.c_str(), OS_OPEN_RDWR);
  int d3 = os_open(dir.file("elsewhere").c_str(), OS_OPEN_RDWR_CREATE);
  ASSERT_EQ(os_lock(d1, 10, 5, OS_LOCK_UNLESS_HELD), 0);
  ASSERT_EQ(os_lock(d3, 10, 5, OS_LOCK_UNLESS_HELD), 0);
  // Closing any descriptor of the file drops the process's locks on it.
  ASSERT_EQ(os_close(d2), 0);
  // Only the range on the other file is left; d1's entry went when d2 closed, because both
  // descriptors name the same file.
  EXPECT_EQ(kelmo::lock_table_size(), 1u);
  EXPECT_EQ(os_lock(d1, 10, 5, OS_LOCK_UNLESS_HELD), 0);  // not 1234: it was no longer held
  EXPECT_EQ(os_lock(d3, 10, 5, OS_LOCK_UNLESS_HELD), OS_LOCK_HELD);
  os_close(d1);
  os_close(d3);
  EXPECT_EQ(kelmo::lock_table_size(), 0u);
}

TEST(RecordLocks, LockTableGrowsPastItsFirstCapacity) {
  TempDir dir;
  int d = os_open(dir.file("big").c_str(), OS_OPEN_RDWR_CREATE);
  // Each range covers 5 bytes out of 10, such as 0 to 4 and 10 to 14, so no two overlap and each
  // one adds an entry.
  for (long i = 0; i < 100; ++i) ASSERT_EQ(os_lock(d, i * 10, 5, OS_LOCK_UNLESS_HELD), 0) << i;
  EXPECT_EQ(kelmo::lock_table_size(), 100u);
  // This is the last range taken, at 99 * 10, and it must still be found after the table has
  // grown.
  EXPECT_EQ(os_lock(d, 990, 5, OS_LOCK_UNLESS_HELD), OS_LOCK_HELD);
  os_close(d);
}

// Two processes: the child holds a range, the parent sees it; after the
// child's descriptor closes, the range is free again.
TEST(RecordLocks, AnotherProcessHoldingARange) {
  TempDir dir;
  std::string name = dir.file("twoproc");
  write_file(name, std::string(100, 't'));
  // One pipe each way orders the steps: the child reports with a byte, then blocks until the
  // parent sends one back.
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int d = os_open(name.c_str(), OS_OPEN_RDWR);
    int rc = os_lock(d, 40, 10, OS_LOCK_UNLESS_HELD);
    char c = rc == 0 ? 'L' : 'F';
    (void)!write(to_parent[1], &c, 1);
    (void)!read(to_child[0], &c, 1);
    // The child closes the descriptor but stays alive, so it is the close, not the end of the
    // process, that frees the range.
    os_close(d);
    c = 'U';
    (void)!write(to_parent[1], &c, 1);
    (void)!read(to_child[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  // This blocks until the child has tried its lock; "F" in place of "L" would mean that it failed.
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  int d = os_open(name.c_str(), OS_OPEN_RDWR);
  errno = 0;
  // Bytes 45 and 46 lie inside the child's 40 to 49. The test mode reports this as -1 with EACCES,
  // while os_try_lock below returns OS_LOCK_HELD.
  EXPECT_EQ(os_lock(d, 45, 2, OS_LOCK_TEST), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(os_lock(d, 60, 10, OS_LOCK_TEST), 0);  // outside the child's range
  EXPECT_EQ(os_lock(d, 60, 10, OS_LOCK_UNLESS_HELD), 0);
  // The lock that never waits: held elsewhere, then granted outside it.
  EXPECT_EQ(os_try_lock(d, 45, 2), OS_LOCK_HELD);
  EXPECT_EQ(os_try_lock(d, 80, 5), 0);
  EXPECT_EQ(os_try_lock(-1, 0, 1), -1);
  (void)!write(to_child[1], "g", 1);
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(c, 'U');
  EXPECT_EQ(os_lock(d, 45, 2, OS_LOCK_TEST), 0);
  EXPECT_EQ(os_try_lock(d, 45, 2), 0);
  // The waiting mode is used only after "U" has come, when no other process holds the range and it
  // need not block.
  EXPECT_EQ(os_lock(d, 40, 10, OS_LOCK_WAIT), 0);
  (void)!write(to_child[1], "g", 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  os_close(d);
}

// Locks of an open file, as a server holds them for its clients: two
// descriptors of one process conflict, a close of a third descriptor of the
// file leaves them (a process's own locks would all go with it), and
// another process sees them.
TEST(LayerDescriptor, OwnedLocksStayWhenAnotherDescriptorOfTheFileCloses) {
  TempDir dir;
  const std::string name = dir.file("owned");
  int first = os_open(name.c_str(), OS_OPEN_RDWR_CREATE);
  int second = os_open(name.c_str(), OS_OPEN_RDWR);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(os_owned_lock(first, 0, 10, OS_LOCK_UNLESS_HELD), 0);
  EXPECT_EQ(os_owned_lock(second, 20, 10, OS_LOCK_UNLESS_HELD), 0);
  // Bytes 5 and 6 lie in the first descriptor's range 0 to 9, so the request is refused although
  // both descriptors belong to this process.
  EXPECT_EQ(os_owned_lock(second, 5, 2, OS_LOCK_UNLESS_HELD), OS_LOCK_HELD);
  int third = os_open(name.c_str(), OS_OPEN_RDWR);
  ASSERT_GE(third, 0);
  os_close(third);
  os_close(first);  // the first holder goes; the second's range stays
  struct Case {
    long offset, length;
    int want;  // from another process: 0 granted, 1 held
  };
  // Only 20 to 29 is still held: 0 to 9 went with the first descriptor, 25 is inside, and 30 is
  // the first byte past the end.
  const Case kCases[] = {{0, 10, 0}, {25, 1, 1}, {20, 10, 1}, {30, 5, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.offset);
    pid_t child = fork();
    if (child == 0) {
      int d = os_open(name.c_str(), OS_OPEN_RDWR);
      _exit(os_try_lock(d, c.offset, c.length) == OS_LOCK_HELD ? 1 : 0);
    }
    int status = -1;
    // The child has to be gone before the next case, since a range granted to it is released when
    // it exits.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.want);
  }
  errno = 0;
  EXPECT_EQ(os_owned_lock(second, 20, 10, OS_LOCK_TEST), 0);  // its own lock
  int other = os_open(name.c_str(), OS_OPEN_RDWR);
  // Byte 22 is in the second descriptor's range, which passed its own test above but blocks any
  // other descriptor of the file.
  EXPECT_EQ(os_owned_lock(other, 22, 1, OS_LOCK_TEST), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(os_owned_lock(second, 20, 10, OS_LOCK_UNLOCK), 0);
  EXPECT_EQ(os_owned_lock(other, 22, 1, OS_LOCK_UNLESS_HELD), 0);
  EXPECT_EQ(os_owned_lock(-1, 0, 1, OS_LOCK_TEST), -1);
  os_close(other);
  os_close(second);
}

TEST(LayerDescriptor, ShutdownClosesEverything) {
  TempDir dir;
  int d = os_open(dir.file("s").c_str(), OS_OPEN_RDWR_CREATE);
  void *s = os_fopen(dir.file("t").c_str(), "w", 0);
  os_fputs("pending", s);
  // The stream was neither flushed nor closed, so the shutdown has to write out "pending" as well
  // as close d.
  os_shutdown();
  EXPECT_EQ(read_file(dir.file("t")), "pending");
  EXPECT_EQ(os_close(d), -1);
  EXPECT_FALSE(kelmo::unique_table_present());
  // The layer starts again on next use.
  void *again = os_fopen(dir.file("u").c_str(), "w", 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(os_fclose(again), 0);
}

}  // namespace
