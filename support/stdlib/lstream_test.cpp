// Tests of layer streams: plain and gzip carriers, line prefixes and limits,
// flushing and failure reporting, and the standard records.
#include "kelmo/lstream.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>

#include "kelmo/ldesc.h"
#include "kelmo/mpe.h"
#include "support/stdlib/internal/lstream.h"
#include "support/stdlib/internal/testing.h"

namespace {

using kelmo::testing::read_file;
using kelmo::testing::TempDir;
using kelmo::testing::write_file;

// The tests drive the public os_ calls on files in temporary directories and compare the results
// with the exact bytes expected, reading back through read_file(), the layer itself or, by way of
// run(), the gzip program. Prefix, limit and flush options are checked by their effect on the
// file. Failure tests put a small file size limit or a full device under a stream and expect the
// error at the flush, the write or the close. Tests that change or capture the standard streams'
// state for good use RUN_ALONE(). The last test replaces the MPE input and output hooks with small
// functions over global strings.
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(LayerStream, GzipStreamIsReadBackByGzipAndByTheLayer) {
  TempDir dir;
  std::string name = dir.file("data.gz");
  void *w = os_fopen(name.c_str(), "wz", 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(os_fileno(w), -1);
  EXPECT_EQ(os_fsize(w), -1);
  std::string text;
  // The text is 18890 bytes: four full buffers of 4096 leave during the write, and the last 2506
  // wait for the close.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(os_fwrite(text.data(), 1, static_cast<long>(text.size()), w), static_cast<long>(text.size()));
  EXPECT_EQ(os_fclose(w), 0);
  EXPECT_EQ(run("gzip -dc '" + name + "'"), text);

  void *r = os_fopen(name.c_str(), "rz", 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(os_fileno(r), -1);
  char line[64];
  ASSERT_NE(os_fgets(line, sizeof line, r), nullptr);
  EXPECT_STREQ(line, "line 0\n");
  EXPECT_EQ(os_fgetc(r), 'l');
  // Seven bytes came from os_fgets() and one from os_fgetc().
  EXPECT_EQ(os_ftell(r), 8);  // uncompressed bytes
  ASSERT_EQ(os_fseek(r, 0, SEEK_SET), 0);
  // Ten bytes more than the text, so the read must stop at the end of the data and return the
  // shorter count.
  std::string back(text.size() + 10, '\0');
  EXPECT_EQ(os_fread(back.data(), 1, static_cast<long>(back.size()), r), static_cast<long>(text.size()));
  back.resize(text.size());
  EXPECT_EQ(back, text);
  EXPECT_EQ(os_fclose(r), 0);
}

TEST(LayerStream, LineLimitWrapsToTheStart) {
  TempDir dir;
  std::string name = dir.file("wrap");
  void *s = os_fopen(name.c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  int limit = 3;
  ASSERT_EQ(os_fcontrol(s, LS_OPT_LINE_LIMIT, &limit), 0);
  EXPECT_EQ(limit, 0);  // the old value
  for (int i = 1; i <= 5; ++i) os_fprintf(s, "line %d\n", i);
  ASSERT_EQ(os_fclose(s), 0);
  EXPECT_EQ(read_file(name), "line 4\nline 5\nline 3\n");
}

TEST(LayerStream, LineNumbersAndPrefixes) {
  TempDir dir;
  std::string name = dir.file("numbers");
  void *s = os_fopen(name.c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  int on = 1;
  ASSERT_EQ(os_fcontrol(s, LS_OPT_LINE_NUMBERS, &on), 0);
  EXPECT_EQ(on, 0);
  os_fputs("a\n", s);
  int styles = LS_STYLE_MARKER | LS_STYLE_PID;
  ASSERT_EQ(os_fcontrol(s, LS_OPT_PREFIX_STYLE, &styles), 0);
  // Numbering is still on, so the number comes before the marker and process id. The second
  // newline makes a blank line, which gets a full prefix of its own.
  os_fputs("b\n\n", s);
  ASSERT_EQ(os_fclose(s), 0);
  char pid[16];
  std::snprintf(pid, sizeof pid, "%05d ", static_cast<int>(getpid()));
  EXPECT_EQ(read_file(name), std::string("000000 a\n000001 ZAK ") + pid + "b\n000002 ZAK " + pid + "\n");
}

TEST(LayerStream, TimeAndDatePrefixes) {
  struct Case {
    int option;  // -1: prefix styles only
    int styles;
    const char *pattern;
  };
  const Case kCases[] = {
      {LS_OPT_TIME_STAMPS, 0, R"(\d\d:\d\d:\d\d\.\d{6} t\n)"},
      {-1, LS_STYLE_TIME, R"(\d\d:\d\d:\d\d t\n)"},
      {-1, LS_STYLE_TIME | LS_STYLE_MICROSECONDS, R"(\d\d:\d\d:\d\d\.\d{6} t\n)"},
      {-1, LS_STYLE_DATE, R"(\d\d/\d\d/\d\d t\n)"},
      {-1, LS_STYLE_DATE | LS_STYLE_MARKER | LS_STYLE_TIME, R"(ZAK \d\d/\d\d/\d\d \d\d:\d\d:\d\d t\n)"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pattern);
    TempDir dir;
    std::string name = dir.file("stamps");
    void *s = os_fopen(name.c_str(), "w", 0);
    ASSERT_NE(s, nullptr);
    int on = 1;
    // Line mode comes from option 2 (then switched off again) so that only
    // the case's prefix shows.
    os_fcontrol(s, LS_OPT_LINE_NUMBERS, &on);
    int off = 0;
    // Switching the option off leaves line mode on, since os_fcontrol() changes the mode just for
    // a nonzero value.
    os_fcontrol(s, LS_OPT_LINE_NUMBERS, &off);
    if (c.option >= 0) {
      int v = 1;
      ASSERT_EQ(os_fcontrol(s, c.option, &v), 0);
    }
    int styles = c.styles;
    os_fcontrol(s, LS_OPT_PREFIX_STYLE, &styles);
    os_fputs("t\n", s);
    ASSERT_EQ(os_fclose(s), 0);
    EXPECT_TRUE(std::regex_match(read_file(name), std::regex(c.pattern))) << read_file(name);
  }
}

TEST(LayerStream, RawStreamsGetNoPrefixUntilAnOptionTurnsLineModeOn) {
  TempDir dir;
  std::string name = dir.file("raw");
  void *s = os_fopen(name.c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  int styles = LS_STYLE_MARKER;
  os_fcontrol(s, LS_OPT_PREFIX_STYLE, &styles);  // does not change the line mode
  // A raw write is neither prefixed nor counted. These four bytes stay in the buffer and leave
  // with the first flushed line below.
  os_fputs("raw\n", s);
  int flush = 1;
  os_fcontrol(s, LS_OPT_FLUSH_LINE, &flush);
  os_fputs("more\nnext\n", s);
  // The line-start mark set at open was never used by the raw write.
  EXPECT_EQ(read_file(name), "raw\nZAK more\nZAK next\n");  // flushed per line
  ASSERT_EQ(os_fclose(s), 0);
}

TEST(LayerStream, OptionsRefusedOrUnknown) {
  TempDir dir;
  void *z = os_fopen(dir.file("z").c_str(), "wz", 0);
  ASSERT_NE(z, nullptr);
  int limit = 5;
  errno = 0;
  EXPECT_EQ(os_fcontrol(z, LS_OPT_LINE_LIMIT, &limit), -1);
  EXPECT_EQ(errno, EIO);
  // The refusal comes before the exchange, so the caller's value is untouched.
  EXPECT_EQ(limit, 5);
  int v = 1;
  errno = 0;
  // The number 4 matches no case of the switch and ends in its default branch.
  EXPECT_EQ(os_fcontrol(z, 4, &v), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(os_ftruncate(z, 0), 0);  // compressed streams are left alone
  EXPECT_EQ(os_fclose(z), 0);
}

TEST(LayerStream, CompressedStandardErrorRefusesALineLimitWithAText) {
  // The standard error record stays compressed for the rest of the process.
  RUN_ALONE();
  TempDir dir;
  kelmo::testing::CapturedStderr err;
  void *z = os_freopen(dir.file("err.gz").c_str(), "wz", stderr);
  // With gzip there is no new C stream to hand back, so the record's own address is returned.
  ASSERT_EQ(z, kelmo::std_record(2));
  int limit = 10;
  EXPECT_EQ(os_fcontrol(z, LS_OPT_LINE_LIMIT, &limit), -1);
  EXPECT_EQ(errno, EIO);
  // The message goes to the plain C stream, which the record keeps as its carrier, and not into
  // the gzip file.
  EXPECT_EQ(err.text(), "Unable to limit line count of compressed file\n");
  EXPECT_EQ(os_fputs("into the gzip stream", z), 20);
  EXPECT_EQ(os_fileno(z), -1);
}

TEST(LayerStream, FprintfOfLongTextsWritesThemWhole) {
  TempDir dir;
  std::string name = dir.file("long");
  void *s = os_fopen(name.c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  std::string big(5000, 'k');
  // 5000 characters and two brackets make 5002, more than the 1024-byte local buffer of
  // os_fprintf() and more than one stream buffer.
  EXPECT_EQ(os_fprintf(s, "<%s>", big.c_str()), 5002);
  ASSERT_EQ(os_fclose(s), 0);
  EXPECT_EQ(read_file(name), "<" + big + ">");
}

TEST(LayerStream, FullDiskIsReportedByFlushAndClose) {
  TempDir dir;
  kelmo::testing::FileSizeLimit full(8);
  void *s = os_fopen(dir.file("full").c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(os_fputs("lost unless reported", s), 20);  // taken into the buffer
  errno = 0;
  // The C stream takes all 20 bytes but cannot write them past the limit of 8, so the layer's
  // buffer is already empty when the flush fails.
  EXPECT_EQ(os_fflush(s), -1);
  EXPECT_NE(errno, 0);
  errno = 0;
  // Nothing is pending any more, so this failure comes from the mark left by the failed flush.
  EXPECT_EQ(os_fclose(s), -1);
  EXPECT_NE(errno, 0);
}

TEST(LayerStream, FullDiskAtCloseIsReported) {
  TempDir dir;
  kelmo::testing::FileSizeLimit full(8);
  void *s = os_fopen(dir.file("full").c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  // The write succeeds because 23 bytes fit in the buffer; os_fclose() is the first to meet the
  // limit.
  EXPECT_EQ(os_fputs("pending until the close", s), 23);
  EXPECT_EQ(os_fclose(s), -1);
}

TEST(LayerStream, DevFullStreamReportsTheFailureAtClose) {
  struct stat st;
  // Never opened unless it is the device: opening for writing would create it.
  if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full device";
  void *s = os_fopen("/dev/full", "w", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(os_fputs("lost unless reported", s), 20);
  errno = 0;
  EXPECT_EQ(os_fclose(s), -1);
  // The device's own error must survive the closing of the carrier and the freeing of the record.
  EXPECT_EQ(errno, ENOSPC);
}

TEST(LayerStream, FullDiskFailsAWriteThatFillsTheBuffer) {
  TempDir dir;
  kelmo::testing::FileSizeLimit full(8);
  void *s = os_fopen(dir.file("full").c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  // Exactly one full buffer, so put() writes it out within the call and os_fputs() itself can
  // report the failure.
  std::string block(LAYER_STREAM_BUFFER, 'f');
  EXPECT_EQ(os_fputs(block.c_str(), s), -1);
  EXPECT_EQ(os_fclose(s), -1);
}

TEST(LayerStream, OnlyRealStreamValuesAreAccepted) {
  LayerStream fake = {};
  int not_a_stream = 0;
  // The values cover a record outside the standard ones, an unrelated address, a small number that
  // is no live handle, and a number above the handle range.
  void *const kBad[] = {&fake, &not_a_stream, reinterpret_cast<void *>(static_cast<uintptr_t>(0xFFFFF)),
                        reinterpret_cast<void *>(static_cast<uintptr_t>(12345678901ULL))};
  for (void *bad : kBad) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(bad));
    errno = 0;
    EXPECT_EQ(os_fputs("x", bad), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(os_fwrite("x", 1, 1, bad), 0);
    EXPECT_EQ(os_fclose(bad), -1);
    EXPECT_EQ(os_fflush(bad), -1);
    EXPECT_EQ(os_fgetc(bad), -1);
    EXPECT_EQ(os_fileno(bad), -1);
    // This query compares pointers and does not go through the record lookup.
    EXPECT_EQ(os_is_stdout(bad), 0);
  }
  EXPECT_EQ(os_fputs("x", nullptr), -1);
}

TEST(LayerStream, StandardRecords) {
  RUN_ALONE();
  kelmo::testing::CapturedStderr err;
  EXPECT_EQ(os_is_stdin(stdin), 1);
  EXPECT_EQ(os_is_stdout(stdout), 1);
  EXPECT_EQ(os_is_stderr(stderr), 1);
  // The record's address is accepted as well as the C stream it stands for.
  EXPECT_EQ(os_is_stderr(kelmo::std_record(2)), 1);
  EXPECT_EQ(os_is_stdout(stderr), 0);
  // The installed carrier stands for the record as well.
  EXPECT_EQ(os_fputs("via stderr ", stderr), 11);
  EXPECT_EQ(os_fprintf(kelmo::std_record(2), "%s", "via record"), 10);
  EXPECT_EQ(err.text(), "via stderr via record");
  EXPECT_EQ(os_fclose(stderr), -1);  // never closed
  // The refused close must leave the stream usable, and the text arrives without a flush because
  // standard error is written out after each call.
  EXPECT_EQ(os_fputs(" still open", stderr), 11);
  EXPECT_EQ(err.text(), "via stderr via record still open");
  EXPECT_EQ(os_set_line_mode(stderr, 2), LS_LINE_BY_LINE);
  EXPECT_EQ(os_set_line_mode(stderr, 3), -1);
  // The rejected mode 3 left the setting alone, so the old mode is still 2.
  EXPECT_EQ(os_set_line_mode(stderr, 1), 2);

  TempDir dir;
  void *s = os_fopen(dir.file("x").c_str(), "w", 0);
  EXPECT_EQ(os_set_line_mode(s, 1), -1);
  EXPECT_EQ(os_is_stdout(s), 0);
  os_fclose(s);
}

TEST(LayerStream, PlainStreamReadsSeeksAndTruncates) {
  TempDir dir;
  std::string name = dir.file("plain");
  write_file(name, "hello\nworld\n");
  void *s = os_fopen(name.c_str(), "r+", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_GE(os_fileno(s), 0);
  EXPECT_EQ(os_fsize(s), 12);
  char buf[16] = {};
  EXPECT_EQ(os_fread(buf, 1, 5, s), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(os_ftell(s), 5);
  // A C stream opened for update needs a seek between reading and writing.
  ASSERT_EQ(os_fseek(s, 0, SEEK_END), 0);
  os_fputs("tail", s);
  EXPECT_EQ(os_fsize(s), 16);  // pending bytes are written first
  ASSERT_EQ(os_fseek(s, 6, SEEK_SET), 0);
  // With -1 the cut falls at position 6, which leaves "hello\n" and puts the stream at the end of
  // the file.
  EXPECT_EQ(os_ftruncate(s, -1), 0);
  EXPECT_EQ(os_fsize(s), 6);
  EXPECT_EQ(os_fgetc(s), -1);
  EXPECT_EQ(os_fclose(s), 0);
  EXPECT_EQ(os_fopen(dir.file("missing").c_str(), "r", 0), nullptr);
  // The reason from fopen() must survive the freeing of the record.
  EXPECT_EQ(errno, ENOENT);
}

TEST(LayerStream, FdopenStreamReleasesItsDescriptorOnClose) {
  TempDir dir;
  std::string name = dir.file("fd");
  int d = os_open(name.c_str(), OS_OPEN_RDWR_CREATE);
  ASSERT_GE(d, 0);
  void *s = os_fdopen(d, "w");
  ASSERT_NE(s, nullptr);
  os_fputs("through the descriptor", s);
  EXPECT_EQ(os_fclose(s), 0);
  EXPECT_EQ(read_file(name), "through the descriptor");
  EXPECT_EQ(os_close(d), -1);  // the entry went with the stream
  // No descriptor entry exists for 99, so no stream is made.
  EXPECT_EQ(os_fdopen(99, "r"), nullptr);
}

TEST(LayerStream, FreopenSwitchesAPlainStreamToGzip) {
  TempDir dir;
  void *s = os_fopen(dir.file("first").c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  // The stream s is closed by this call, so from here on z alone may be used.
  void *z = os_freopen(dir.file("second.gz").c_str(), "wz", s);
  ASSERT_NE(z, nullptr);
  os_fputs("zipped", z);
  EXPECT_EQ(os_fclose(z), 0);
  EXPECT_EQ(run("gzip -dc '" + dir.file("second.gz") + "'"), "zipped");
  void *p = os_fopen(dir.file("third").c_str(), "w", 0);
  // A plain reopen keeps the record, so the same handle value comes back.
  EXPECT_EQ(os_freopen(dir.file("fourth").c_str(), "w", p), p);
  os_fputs("reopened", p);
  EXPECT_EQ(os_fclose(p), 0);
  EXPECT_EQ(read_file(dir.file("fourth")), "reopened");
}

TEST(LayerStream, SetbufMakesEveryWriteReachTheFile) {
  TempDir dir;
  std::string name = dir.file("unbuffered");
  void *s = os_fopen(name.c_str(), "w", 0);
  os_setbuf(s, nullptr);
  os_fputs("at once", s);
  // Read while the stream is still open and without a flush, so the write itself must have reached
  // the file.
  EXPECT_EQ(read_file(name), "at once");
  os_fclose(s);
}

const char *g_input;
std::string g_output;
void begin() {}
// Gives 255 once the text is used up, the same value a typed \xff yields, so both end the input.
// The cast keeps high characters from turning negative.
int next_char() { return *g_input ? static_cast<unsigned char>(*g_input++) : 255; }
void end() {}
long output(const char *text, long length) {
  g_output.append(text, static_cast<size_t>(length));
  return length;
}

TEST(LayerStream, MpeRedirectedLineInput) {
  struct Case {
    const char *typed;
    int size;
    const char *line;
    const char *echoed;
  };
  const Case kCases[] = {
      {"abc\n", 16, "abc\n", ""},
      {"ab\bc\x7f\x7f\x7fz\n", 16, "z\n", ""},  // backspace and delete; none before the start
      {"xy\xff", 16, "xy\n", ""},                // 255 ends the input
      {"abcdef\n", 4, "abc", "\n"},               // cut: a newline goes out
  };
  hp3000cobol = 1;
  os_mpe_redirect = 1;
  os_mpe_input_begin = begin;
  os_mpe_input_char = next_char;
  os_mpe_input_end = end;
  os_mpe_output_hook = output;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.typed);
    // Pointing at the new text also drops what the case before left unread, such as "def\n" after
    // the cut line.
    g_input = c.typed;
    g_output.clear();
    char buf[16];
    // The buffer comes back even in the case where 255 ended the input.
    ASSERT_EQ(os_fgets(buf, c.size, stdin), buf);
    EXPECT_STREQ(buf, c.line);
    EXPECT_EQ(g_output, c.echoed);
  }
}

}  // namespace
