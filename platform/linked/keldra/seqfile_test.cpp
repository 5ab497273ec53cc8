// Sequential files: the bytes each record kind and advance writes, reading
// lines and variable records back (long lines, "\r\n", damage), rewrite
// and seek, the open modes, commands and devices, the buffer size, and the
// make texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "keldra/keldra.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::read_file;
using kelmo::testing::write_file;

int ferr() { return *Astdlib_f_errno(); }
long os_err() { return *Astdlib_f_int_errno(); }
int64_t cmd(const char *command) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(command)); }

class Sequential : public ::testing::Test {
 protected:
  void *open(int mode, int max, int kind, const char *name = nullptr) {
    return As_open(name ? name : path.c_str(), mode, max, kind, 0, -1, 0, 0);
  }
  // Writes records (text, advance) to a new file and gives its bytes.
  struct Write {
    const char *rec;
    int advance;
  };
  std::string written(int kind, int max, std::vector<Write> records, int padding = -1) {
    EXPECT_EQ(As_make(path.c_str(), "10,10"), 1);
    void *h = As_open(path.c_str(), 1, max, kind, 0, padding, 0, 0);
    EXPECT_NE(h, nullptr);
    if (!h) return "";
    for (const Write &w : records)
      EXPECT_EQ(As_write(h, const_cast<char *>(w.rec), static_cast<int>(std::strlen(w.rec)), w.advance), 1);
    EXPECT_EQ(As_close(h, 0), 1);
    return read_file(path);
  }
  // Reads every record of the file; each as its text.
  std::vector<std::string> records(int kind, int max, int *last_error = nullptr) {
    std::vector<std::string> out;
    void *h = open(0, max, kind);
    EXPECT_NE(h, nullptr);
    if (!h) return out;
    std::vector<char> rec(static_cast<size_t>(max) + 8, '#');
    int r;
    while ((r = As_read(h, rec.data())) > 0) out.emplace_back(rec.data(), static_cast<size_t>(r - 1));
    if (last_error) *last_error = ferr();
    for (size_t i = static_cast<size_t>(max); i < rec.size(); ++i) EXPECT_EQ(rec[i], '#') << "written past the maximum";
    EXPECT_EQ(As_close(h, 0), 1);
    return out;
  }
  kelmo::testing::TempDir dir;
  std::string path = dir / "file.seq";
};

TEST_F(Sequential, PrintAdvancingWritesLineEndsAndPages) {
  struct Case {
    const char *rec;
    int advance;
    const char *bytes;
  };
  const Case kCases[] = {
      {"A", 1, "A\n"},         {"A", 3, "A\n\n\n"},   {"A", -1, "\nA"},      {"A", -2, "\n\nA"},
      {"A", 10000, "A\f"},     {"A", -10000, "\fA"},  {"A", 0, "A"},         {"", 10000, "\f"},
      {"", 1, "\n"},           {"", -2, "\n\n"},      {"", 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.rec) + " advancing " + std::to_string(c.advance));
    EXPECT_EQ(written(-4, 10, {{c.rec, c.advance}}), c.bytes);
  }
}

// Line-sequential records always end with their line end, so that they read
// back as written; AFTER n puts n - 1 empty lines before.
TEST_F(Sequential, LineSequentialRecordsKeepTheirLineEnd) {
  struct Case {
    int advance;
    const char *bytes;
  };
  const Case kCases[] = {
      {1, "A\n"}, {0, "A\n"}, {-1, "A\n"}, {3, "A\n\n\n"}, {-3, "\n\nA\n"}, {10000, "A\n\f"}, {-10000, "\fA\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.advance);
    EXPECT_EQ(written(-3, 10, {{"A", c.advance}}), c.bytes);
  }
  EXPECT_EQ(written(-3, 10, {{"one", -1}, {"", -1}, {"two", -1}}), "one\n\ntwo\n");
  EXPECT_EQ(records(-3, 10), (std::vector<std::string>{"one", "", "two"}));
}

TEST_F(Sequential, BinaryRecordsRoundTrip) {
  // Fixed records shorter than the maximum are padded (blanks, or the
  // padding character); variable records carry a 4-byte length.
  EXPECT_EQ(written(-1, 4, {{"ab", 1}, {"wxyz", -1}}), "ab  wxyz");
  EXPECT_EQ(written(-1, 4, {{"ab", 1}}, '*'), "ab**");
  EXPECT_EQ(written(-2, 8, {{"ab", 1}, {"", 1}, {"12345678", 1}}),
            std::string("\0\0\0\x02" "ab" "\0\0\0\0" "\0\0\0\x08" "12345678", 22));
  EXPECT_EQ(records(-2, 8), (std::vector<std::string>{"ab", "", "12345678"}));
  write_file(path, "abcdefghij");
  EXPECT_EQ(records(-1, 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));  // a short last record
}

TEST_F(Sequential, LinesAreCutAtTheMaximumAndTakeBothLineEnds) {
  write_file(path, "ABCDEFGHIJ\nABCD\nxy\r\nlast");
  // The line of 10 comes as 4 + 4 + 2; one of exactly 4 as one record.
  EXPECT_EQ(records(-3, 4), (std::vector<std::string>{"ABCD", "EFGH", "IJ", "ABCD", "xy", "last"}));
  write_file(path, "a\rb\n\n");
  EXPECT_EQ(records(-3, 10), (std::vector<std::string>{"a\rb", ""}));
  write_file(path, "");
  int err = 0;
  EXPECT_TRUE(records(-3, 10, &err).empty());
  EXPECT_EQ(err, 8);
}

// The lines as the rules split them: at "\n" or "\r\n" (a lone "\r" is
// data), a line longer than max in pieces of max.
std::vector<std::string> split_lines(const std::string &bytes, size_t max) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    for (;;) {
      if (i == bytes.size()) break;
      if (bytes[i] == '\n') {
        ++i;
        break;
      }
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        i += 2;
        break;
      }
      if (line.size() == max) break;
      line += bytes[i++];
    }
    out.push_back(line);
  }
  return out;
}

TEST_F(Sequential, LinesAcrossTheReadBufferSplitAsOneByOne) {
  // Many lines of every shape, so that each shape also meets the end of the
  // read buffer: exactly max before "\n" and before "\r\n", a lone "\r"
  // inside, at the end and at max, longer than max, empty.
  const char *const kShapes[] = {"ABCDEFGH", "ABCDEFGH\r", "AB\rCD", "ABCDEFG\r", "ABCDEFGHIJKLMNOPQRS",
                                 "",         "\r",         "x",     "ABCDEFGH\rI"};
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * 4096 + 100; ++i) {
    bytes += kShapes[i % 9];
    bytes += (i % 4 == 0) ? "\r\n" : "\n";
    if (i % 7 == 0) bytes += "pad";
  }
  bytes += "last";
  write_file(path, bytes);
  EXPECT_EQ(records(-3, 8), split_lines(bytes, 8));
  EXPECT_EQ(records(-3, 9), split_lines(bytes, 9));
  EXPECT_EQ(records(-3, 200), split_lines(bytes, 200));
}

TEST_F(Sequential, DamagedVariableRecordsAreReportedNotCopied) {
  struct Case {
    const char *what;
    std::string bytes;
  };
  const Case kCases[] = {
      {"length above the maximum", std::string("\0\0\0\x03" "abc" "\0\0\x10\0" "0123456789abcdef", 23)},
      {"record cut short", std::string("\0\0\0\x03" "abc" "\0\0\0\x06" "ab", 13)},
      {"length cut short", std::string("\0\0\0\x03" "abc" "\0\0", 9)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.bytes);
    int err = 0;
    EXPECT_EQ(records(-2, 8, &err), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(err, 6);
  }
}

TEST_F(Sequential, ReadsAfterTheEndHaveNoPosition) {
  write_file(path, "12345678");
  void *h = open(0, 4, -1);
  ASSERT_NE(h, nullptr);
  char rec[4];
  EXPECT_EQ(As_read(h, rec), 5);
  EXPECT_EQ(As_read(h, rec), 5);
  EXPECT_EQ(As_read(h, rec), 0);
  EXPECT_EQ(ferr(), 8);
  EXPECT_EQ(As_read(h, rec), 0);
  EXPECT_EQ(ferr(), 9);
  // A seek gives the position back; REVERSED reading steps back twice a
  // record from the current position after each read.
  ASSERT_EQ(As_seek(h, -4, 2), 1);
  EXPECT_EQ(As_read(h, rec), 5);
  EXPECT_EQ(std::string(rec, 4), "5678");
  ASSERT_EQ(As_seek(h, -8, 1), 1);
  EXPECT_EQ(As_read(h, rec), 5);
  EXPECT_EQ(std::string(rec, 4), "1234");
  ASSERT_EQ(As_seek(h, -8, 1), 1);
  EXPECT_EQ(As_read(h, rec), 0);
  EXPECT_EQ(ferr(), 9);
  EXPECT_EQ(As_seek(h, 0, 7), 0);
  EXPECT_EQ(ferr(), 2);
  EXPECT_EQ(As_close(h, 0), 1);
}

TEST_F(Sequential, RewriteChangesTheRecordLastReadInPlace) {
  write_file(path, std::string("\0\0\0\x02" "ab" "\0\0\0\x03" "cde", 13));
  void *in = open(0, 8, -2);
  void *h = open(2, 8, -2);
  ASSERT_TRUE(in && h);
  char rec[8];
  EXPECT_EQ(As_rewrite(h, const_cast<char *>("xy"), 2), 0);
  EXPECT_EQ(ferr(), 9);
  ASSERT_EQ(As_read(h, rec), 3);
  EXPECT_EQ(As_rewrite(h, const_cast<char *>("xyz"), 3), 0);  // another length
  EXPECT_EQ(ferr(), 12);
  ASSERT_EQ(As_read(in, rec), 3);
  EXPECT_EQ(As_rewrite(in, rec, 2), 0);
  EXPECT_EQ(ferr(), 4);
  EXPECT_EQ(As_rewrite(h, const_cast<char *>("XY"), 0), 1);  // 0: the same length
  ASSERT_EQ(As_read(h, rec), 4);
  EXPECT_EQ(As_rewrite(h, const_cast<char *>("CDE"), 3), 1);
  EXPECT_EQ(As_close(h, 0), 1);
  EXPECT_EQ(As_close(in, 0), 1);
  EXPECT_EQ(read_file(path), std::string("\0\0\0\x02" "XY" "\0\0\0\x03" "CDE", 13));
  write_file(path, "one\ntwo\n");
  h = open(2, 8, -3);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(As_read(h, rec), 4);
  ASSERT_EQ(As_rewrite(h, const_cast<char *>("ONE"), 3), 1);
  EXPECT_EQ(As_read(h, rec), 4);
  EXPECT_EQ(std::string(rec, 3), "two");
  EXPECT_EQ(As_close(h, 0), 1);
  EXPECT_EQ(read_file(path), "ONE\ntwo\n");
}

TEST_F(Sequential, OpenModesCreateNothingAndExtendAppends) {
  EXPECT_EQ(open(0, 10, -3), nullptr);
  EXPECT_EQ(ferr(), 15);
  EXPECT_EQ(open(1, 10, -3), nullptr);  // the caller makes files
  EXPECT_EQ(ferr(), 15);
  write_file(path, "old\n");
  void *h = open(3, 10, -3);
  ASSERT_NE(h, nullptr);
  char rec[10];
  EXPECT_EQ(As_read(h, rec), 0);
  EXPECT_EQ(ferr(), 4);
  ASSERT_EQ(As_write(h, const_cast<char *>("new"), 3, 1), 1);
  ASSERT_EQ(As_close(h, 0), 1);
  EXPECT_EQ(read_file(path), "old\nnew\n");
  h = open(1, 10, -3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(As_write(h, const_cast<char *>("12345678901"), 11, 1), 0);  // above the maximum
  EXPECT_EQ(ferr(), 12);
  ASSERT_EQ(As_close(h, 0), 1);
  EXPECT_EQ(read_file(path), "");  // output empties the file
  EXPECT_EQ(open(0, 0, -3), nullptr);
  EXPECT_EQ(ferr(), 2);
  EXPECT_EQ(open(0, 10, -5), nullptr);
  EXPECT_EQ(ferr(), 2);
  EXPECT_EQ(open(0, 10, -1, dir.path().c_str()), nullptr);
  EXPECT_EQ(ferr(), 13);
}

TEST_F(Sequential, ExclusiveOpensShutOutOtherHandles) {
  write_file(path, "x\n");
  void *a = open(2 | 0x200, 10, -3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(open(0, 10, -3), nullptr);
  EXPECT_EQ(ferr(), 11);
  EXPECT_EQ(open(1, 10, -3), nullptr);
  EXPECT_EQ(ferr(), 11);
  EXPECT_EQ(As_close(a, 0), 1);
  EXPECT_EQ(read_file(path), "x\n");  // the refused output open emptied nothing
  void *r = open(0, 10, -3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(open(1, 10, -3), nullptr);  // output empties: not under a reader
  EXPECT_EQ(ferr(), 11);
  void *e = open(3, 10, -3);            // extend may
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(As_close(e, 0), 1);
  EXPECT_EQ(As_close(r, 0), 1);
  EXPECT_EQ(As_remove(path.c_str()), 1);
  EXPECT_EQ(As_remove(path.c_str()), 0);
  EXPECT_EQ(ferr(), 15);
}

TEST_F(Sequential, CommandsThatFailAreErrorsAtClose) {
  struct Case {
    const char *command;
    int mode;
    int status;  // 0: the close succeeds
  };
  const Case kCases[] = {
      {"exit 3", 1, 3},
      {"cat >/dev/null; exit 4", 1, 4},
      {"echo a; exit 2", 0, 2},
      {"no_such_command_here_x 2>/dev/null", 0, 127},
      {"yes", 0, 0},  // we stop reading: its death by the closed pipe is fine
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.command);
    void *h = As_open(c.command, c.mode, 10, -3, 0, -1, cmd(c.command), 0);
    ASSERT_NE(h, nullptr);
    char rec[10];
    if (c.mode == 0) (void)As_read(h, rec);
    if (c.mode == 1) (void)As_write(h, const_cast<char *>("line"), 4, 1);
    if (c.status == 0) {
      EXPECT_EQ(As_close(h, 0), 1) << ferr() << "," << os_err();
    } else {
      EXPECT_EQ(As_close(h, 0), 0);
      EXPECT_EQ(ferr(), 1);
      EXPECT_EQ(os_err(), c.status);
    }
  }
  // A command's output is read for input; i-o and seeks are refused.
  EXPECT_EQ(As_open("x", 2, 10, -3, 0, -1, cmd("cat"), 0), nullptr);
  EXPECT_EQ(ferr(), 4);
  void *h = As_open("x", 0, 10, -3, 0, -1, cmd("printf 'a\\nb\\n'"), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(As_seek(h, 0, 0), 0);
  EXPECT_EQ(ferr(), 17);
  char rec[10];
  EXPECT_EQ(As_read(h, rec), 2);
  EXPECT_EQ(As_read(h, rec), 2);
  EXPECT_EQ(As_read(h, rec), 0);
  EXPECT_EQ(ferr(), 8);
  EXPECT_EQ(As_close(h, 0), 1);
}

TEST_F(Sequential, DevicesAreWrittenWithoutSeeksAndAFullOneSays10) {
  void *h = As_open("/dev/full", 1 | 0x800, 10, -3, 1, -1, 0, 0);  // 1-byte buffer
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(As_write(h, const_cast<char *>("abc"), 3, 1), 0);
  EXPECT_EQ(ferr(), 10);
  EXPECT_EQ(As_close(h, 0), 0);
  EXPECT_EQ(ferr(), 10);
  h = As_open("/dev/null", 1 | 0x800, 10, -3, 0, -1, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(As_write(h, const_cast<char *>("abc"), 3, 1), 1);
  EXPECT_EQ(As_seek(h, 0, 2), 0);
  EXPECT_EQ(ferr(), 17);
  EXPECT_EQ(As_close(h, 0), 1);
}

TEST_F(Sequential, TheDefaultBlockSizeIsReadAtEveryOpen) {
  k5_init_cfg();
  ASSERT_EQ(As_make(path.c_str(), "1,\xff,0"), 1);
  ACSetValueLong("A_SEQ_DEFAULT_BLOCK_SIZE", 0, 0);  // every record at once
  void *h = open(1, 1, -1);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(As_write(h, const_cast<char *>("L"), 1, 0), 1);
  EXPECT_EQ(read_file(path), "L");
  EXPECT_EQ(As_close(h, 0), 1);
  ACSetValueLong("A_SEQ_DEFAULT_BLOCK_SIZE", 0, 4096);
  h = open(1, 1, -1);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(As_write(h, const_cast<char *>("M"), 1, 0), 1);
  EXPECT_EQ(read_file(path), "");  // held in the buffer
  k5_sync(2);                      // remote files only: not these
  EXPECT_EQ(read_file(path), "");
  k5_sync(0);
  EXPECT_EQ(read_file(path), "M");
  EXPECT_EQ(As_close(h, 0), 1);
}

TEST_F(Sequential, InfoAndTheNameCalls) {
  write_file(path, "a\nb\nc\n");
  void *h = open(0, 10, -3);
  ASSERT_NE(h, nullptr);
  char info[64];
  ASSERT_EQ(As_info(h, -1, info, sizeof info), 1);
  EXPECT_STREQ(info, "10,0,-3");
  ASSERT_EQ(As_info(h, -4, info, sizeof info), 1);
  EXPECT_STREQ(info, "3");
  ASSERT_EQ(As_info(h, -12, info, sizeof info), 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(std::stoul(info), st.st_ino);
  EXPECT_EQ(As_info(h, 5, info, sizeof info), 0);
  EXPECT_EQ(ferr(), 2);
  char rec[10];
  EXPECT_EQ(As_read(h, rec), 2);  // counting moved nothing
  EXPECT_EQ(rec[0], 'a');
  EXPECT_EQ(As_remove(path.c_str()), 0);
  EXPECT_EQ(ferr(), 11);
  EXPECT_EQ(As_close(h, 0), 1);
  ASSERT_EQ(As_copy(path.c_str(), (dir / "copy").c_str()), 1);
  ASSERT_EQ(As_rename((dir / "copy").c_str(), (dir / "moved").c_str()), 1);
  EXPECT_EQ(read_file(dir / "moved"), "a\nb\nc\n");
  EXPECT_EQ(As_rename((dir / "copy").c_str(), (dir / "x").c_str()), 0);
  EXPECT_EQ(ferr(), 15);
}

TEST_F(Sequential, MakeTakesBothTextsAndEmptiesTheFile) {
  struct Case {
    const char *text;
    bool ok;
  };
  const Case kCases[] = {
      {"100,10", true}, {"100,\xff,0", true}, {"1,\xff,0", true}, {"80,\xfc,4096", true}, {"100", true},
      {"", false},      {"x", false},        {"100,\xfd", true},  {"100,,", false},       {"100,\xfe,x", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    write_file(path, "old");
    EXPECT_EQ(As_make(path.c_str(), c.text), c.ok ? 1 : 0);
    if (c.ok) {
      EXPECT_EQ(read_file(path), "");
    } else {
      EXPECT_EQ(ferr(), 2);
      EXPECT_EQ(read_file(path), "old");
    }
  }
}

}  // namespace
