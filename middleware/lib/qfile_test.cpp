// File handles (streams, descriptors, special files, unique files) and
// the settings-file reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "middleware/lib/internal/testutil.h"
#include "qm/qfile.h"

namespace {

using qmtest::Ctx;

// Runs the handle functions against real files in a new directory for each test, then the settings
// reader against text in memory. TMPDIR points to that directory, so unique files land there too
// and TearDown removes them. Calls that may raise run inside Trap, which returns the number raised
// or 0; deletes with QFI_UPDATE run outside it with a null env. The special-file test supplies its
// own callbacks, which record what they receive in globals.
class QfileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so it needs a writable array and not a
    // literal.
    char tmpl[] = "/tmp/qfile_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string Path(const char *name) const { return dir_ + "/" + name; }
  void Write(const char *name, const std::string &text) const {
    FILE *f = fopen(Path(name).c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
  }
  Ctx c_;
  std::string dir_;
};

TEST_F(QfileTest, StreamAndDescriptorTransfers) {
  const std::string p = Path("data");
  // The same steps run once on a stdio stream and once on a bare descriptor, which take different
  // branches in every transfer.
  for (int flags : {QFI_WRITE | QFI_STREAM, QFI_WRITE}) {
    SCOPED_TRACE(flags);
    QFIHANDLE h;
    ASSERT_EQ(c_.Trap([&](QMBENV env) {
      QFIOPEN(c_.get(), p.c_str(), flags, 0, 4, &h, env);
      // Two records of 4 bytes, so all eight letters are written.
      QFIWRT(c_.get(), &h, "abcdefgh", 2, env);
      QFICLOS(c_.get(), &h, env);
    }), 0) << c_.Message();
    EXPECT_EQ(h.fd, -1);
    char buf[16] = {0};
    ASSERT_EQ(c_.Trap([&](QMBENV env) {
      QFIOPEN(c_.get(), p.c_str(), (flags & QFI_STREAM) | QFI_READ, 0, 4, &h, env);
      EXPECT_EQ(QFISIZE(h.fd), 8);
      // Record 1 begins at byte 4, so the read below must give "efgh".
      EXPECT_EQ(QFISEEK(c_.get(), &h, 1, env), 1);
      QFIREAD(c_.get(), &h, buf, 1, env);
      EXPECT_EQ(QFIREA2(c_.get(), &h, buf + 4, 10, env), 0);  // end of file
      QFICLOS(c_.get(), &h, env);
    }), 0) << c_.Message();
    EXPECT_EQ(std::string(buf, 4), "efgh");
  }
}

// A record whose byte offset passes 2 GiB (and 4 GiB): the offset is a
// file offset in both builds, not a long of the i386 build. The file is
// sparse: one 64 KiB record is written.
TEST_F(QfileTest, RecordsPastTwoGibibytes) {
  const std::string p = Path("far");
  // 32768 * 65536 is exactly 2^31, the first offset a signed 32-bit number cannot hold; 70000 *
  // 65536 is 4587520000, beyond 2^32 as well.
  const long kRecords[] = {32768, 70000};  // 64 KiB records: 2 GiB, 4.3 GiB
  for (int flags : {QFI_WRITE | QFI_STREAM, QFI_WRITE}) {
    for (long rec : kRecords) {
      SCOPED_TRACE(std::to_string(flags) + " record " + std::to_string(rec));
      std::string rec_in(65536, 'r'), rec_out(65536, '\0');
      // Puts the record number, padded with blanks to eight characters, at the front, so that data
      // from another record would not compare equal.
      rec_in.replace(0, 8, std::to_string(rec).append(8, ' ').substr(0, 8));
      QFIHANDLE h;
      ASSERT_EQ(c_.Trap([&](QMBENV env) {
        QFIOPEN(c_.get(), p.c_str(), flags, 0, 65536, &h, env);
        // Moving past the end before writing leaves a hole, which is why so large a file costs
        // little disk space.
        EXPECT_EQ(QFISEEK(c_.get(), &h, rec, env), rec);
        QFIWRT(c_.get(), &h, rec_in.data(), 1, env);
        QFICLOS(c_.get(), &h, env);
        QFIOPEN(c_.get(), p.c_str(), (flags & QFI_STREAM) | QFI_READ, 0, 65536, &h, env);
        EXPECT_EQ(QFISEEK(c_.get(), &h, rec, env), rec);
        QFIREAD(c_.get(), &h, rec_out.data(), 1, env);
        QFICLOS(c_.get(), &h, env);
      }), 0) << c_.Message();
      EXPECT_EQ(rec_out, rec_in);
      // The size past 2 GiB in every build (a sparse file).
      const int fd = open(p.c_str(), O_RDONLY);
      // Record numbers start at 0, so the size is one record more than the offset: 32769 * 65536 =
      // 2147549184.
      EXPECT_EQ(QFISIZE(fd), (static_cast<long long>(rec) + 1) * 65536);
      close(fd);
      unlink(p.c_str());
    }
  }
}

TEST_F(QfileTest, ShortReadIsAFileError) {
  // Two bytes cannot fill one 4-byte record. raw_read returns 2 with errno still 0, which QFIREAD
  // turns into EIO and error 2.
  Write("short", "ab");
  QFIHANDLE h;
  char buf[8];
  EXPECT_EQ(c_.Trap([&](QMBENV env) {
    QFIOPEN(c_.get(), Path("short").c_str(), QFI_READ, 0, 4, &h, env);
    QFIREAD(c_.get(), &h, buf, 1, env);
  }), 2);
  EXPECT_EQ(c_.Message().rfind("File error: QFIREAD \"", 0), 0u) << c_.Message();
  // The jump out of the failed read left the handle open, so it is closed in a step of its own.
  c_.Trap([&](QMBENV env) { QFICLOS(c_.get(), &h, env); });
}

TEST_F(QfileTest, OpenFailuresAreErrorThree) {
  // 2048 is the shortest length that is refused.
  const std::string long_name(2048, 'x');
  struct Case {
    std::string name;
    int flags;
  };
  const Case kCases[] = {
      {"", QFI_READ},
      {long_name, QFI_READ},
      {Path("missing"), QFI_READ},
      {"GUI!window", QFI_WRITE | QFI_SPECIALOK},  // no callback for GUI
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name.substr(0, 20));
    QFIHANDLE h;
    EXPECT_EQ(c_.Trap([&](QMBENV env) { QFIOPEN(c_.get(), k.name.c_str(), k.flags, 0, 1, &h, env); }), 3);
    // The handle is reset before the error is raised, so it is usable as a closed one even after
    // the jump.
    EXPECT_EQ(h.fd, -1);
  }
  // The context keeps the text of the last error only, here that of the last case.
  EXPECT_EQ(c_.Message(), "File GUI!window could not be opened");
}

TEST_F(QfileTest, StandardStreamsByName) {
  QFIHANDLE h;
  // The name is matched without regard to case, and no file is created for it.
  c_.Trap([&](QMBENV env) { EXPECT_EQ(QFIOPEN(c_.get(), "_STDOUT", QFI_WRITE, 0, 1, &h, env), STDOUT_FILENO); });
  EXPECT_NE(access("_STDOUT", F_OK), 0);  // no file made
  c_.Trap([&](QMBENV env) {
    EXPECT_EQ(QFIOPEN(c_.get(), "_stdin", QFI_READ | QFI_STREAM, 0, 1, &h, env), STDIN_FILENO);
    EXPECT_EQ(h.stream, stdin);
    QFICLOS(c_.get(), &h, env);
  });
  // fcntl fails on a closed descriptor, so this shows that QFICLOS left standard input alone.
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);  // still open
}

// Counts calls by operation number, 0 to 4.
int g_ops[5];
std::string g_written;

int Special(QMBCTX *, void *user, int op, int count, void *buf, QMBENV) {
  ++g_ops[op];
  EXPECT_EQ(user, &g_written);
  if (op == 3) g_written.append(static_cast<char *>(buf), static_cast<size_t>(count));
  if (op == 4) {
    std::strcpy(static_cast<char *>(buf), "line");
    return 4;
  }
  // Returning the full count reports a complete transfer; QFIWRT would raise an error for anything
  // less. For a close the count is 0, which means success.
  return count;
}

std::string g_opened;

// Only special and user are set here; QFIOPENP fills in the descriptor and flags itself.
int OpenGui(QMBCTX *, const char *name, QFIHANDLE *h, QMBENV) {
  g_opened = name;
  if (!h) return 0;  // a delete
  h->special = Special;
  h->user = &g_written;
  return 0;
}

TEST_F(QfileTest, SpecialFilesGoThroughTheCallbacks) {
  // The callbacks write to globals, which would otherwise keep values from an earlier run in the
  // same process.
  std::memset(g_ops, 0, sizeof g_ops);
  g_written.clear();
  g_opened.clear();
  c_->opencb[QFI_GUI] = OpenGui;
  c_->opencb[QFI_DIR] = nullptr;
  QFIHANDLE h;
  char line[16];
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    // The lower-case prefix still matches GUI.
    EXPECT_EQ(QFIOPEN(c_.get(), "gui!a!!b", QFI_WRITE | QFI_SPECIALOK, 0, 1, &h, env), QFI_SPECIAL_FD);
    QFIWRT(c_.get(), &h, "xyz", 3, env);
    EXPECT_EQ(QFIRDLN(c_.get(), &h, line, 16, 0, env), 4);
    QFICLOS(c_.get(), &h, env);
  }), 0) << c_.Message();
  EXPECT_EQ(g_opened, "a!!b");  // only doubles before the separator are reduced
  EXPECT_EQ(g_written, "xyz");
  EXPECT_EQ(g_ops[0], 1);
  EXPECT_EQ(g_ops[4], 1);
  // A prefix without its callback (DIR) opens the whole name as a file;
  // "!!" before any single "!" is not a separator.
  const std::string plain = Path("DIR!x");
  c_.Trap([&](QMBENV env) {
    QFIOPEN(c_.get(), plain.c_str(), QFI_WRITE | QFI_SPECIALOK, 0, 1, &h, env);
    // The name was opened as an ordinary file, so the flag is removed and later calls do not look
    // for a callback.
    EXPECT_EQ(h.flags & QFI_SPECIALOK, 0);
    QFICLOS(c_.get(), &h, env);
  });
  EXPECT_EQ(access(plain.c_str(), F_OK), 0);
  EXPECT_EQ(c_.Trap([&](QMBENV env) { QFIDEL(c_.get(), "GUI!old", 0, env); }), 0);
  EXPECT_EQ(g_opened, "old");
  // QFIDEL offers only GUI and ZELTRA names to a callback, so this one fails with ENOENT.
  // QFI_UPDATE turns that into -1, and the null env is never jumped through.
  EXPECT_EQ(QFIDEL(c_.get(), "NET!x", QFI_UPDATE, nullptr), -1);  // caught locally
}

TEST_F(QfileTest, ReadLineCutsAndFills) {
  // Holds one case for each rule: a line that is too long, a CR LF ending, a carriage return
  // inside a line, a control character, and a last line without a newline.
  Write("lines", "abcdefg\nxy\r\nc\rd\n\tz");
  QFIHANDLE h;
  char buf[16];
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    QFIOPEN(c_.get(), Path("lines").c_str(), QFI_READ | QFI_STREAM, 0, 1, &h, env);
    // "fg" is read and dropped, so the next call starts at "xy".
    EXPECT_EQ(QFIRDLN(c_.get(), &h, buf, 5, 0, env), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(QFIRDLN(c_.get(), &h, buf, 5, '*', env), 5);  // filled to the length
    // A padded line has no terminator, so exactly five characters are compared.
    EXPECT_EQ(std::string(buf, 5), "xy***");
    EXPECT_EQ(QFIRDLN(c_.get(), &h, buf, 10, 0, env), 3);
    EXPECT_STREQ(buf, "c d");  // a carriage return inside becomes a blank
    // A negative fill keeps the tab, which 0 would turn into a blank.
    EXPECT_EQ(QFIRDLN(c_.get(), &h, buf, 10, -1, env), 2);
    EXPECT_STREQ(buf, "\tz");
    // Nothing was left to read, which is -1 and not the 0 of an empty line.
    EXPECT_EQ(QFIRDLN(c_.get(), &h, buf, 10, 0, env), -1);
    QFICLOS(c_.get(), &h, env);
  }), 0) << c_.Message();
}

TEST_F(QfileTest, UniqueFilesAreFreshAndPrivate) {
  QFIHANDLE a;
  QFIHANDLE b;
  char pa[QFI_PATHMAX];
  char pb[QFI_PATHMAX];
  char expect[QFI_PATHMAX];
  ASSERT_GT(QFIMKFN("swap", 1, expect), 0);
  EXPECT_EQ(std::string(expect), dir_ + "/_QFI_swap." + std::to_string(getpid()));
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    QFIOPENP(c_.get(), "swap", QFI_WRITE | QFI_UPDATE, 1, 1, &a, pa, env);
    // The same name in the same process: the first file holds the plain path, so this one takes
    // the suffix "_1".
    QFIOPENP(c_.get(), "swap", QFI_WRITE | QFI_UPDATE, 1, 1, &b, pb, env);
  }), 0) << c_.Message();
  EXPECT_STREQ(pa, expect);
  EXPECT_STRNE(pa, pb);  // two files
  struct stat st;
  ASSERT_EQ(stat(pa, &st), 0);
  // The mask removes the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  c_.Trap([&](QMBENV env) {
    QFIWRT(c_.get(), &a, "A", 1, env);
    QFIWRT(c_.get(), &b, "B", 1, env);
    QFICLOS(c_.get(), &a, env);
    QFICLOS(c_.get(), &b, env);
  });
  EXPECT_EQ(QFISIZE(open(pa, O_RDONLY)), 1);
}

TEST_F(QfileTest, PlantedSymlinkIsNotFollowed) {
  char expect[QFI_PATHMAX];
  QFIMKFN("planted", 1, expect);
  const std::string target = Path("victim");
  Write("victim", "keep");
  // The link sits exactly where the unique file would be created. The exclusive open fails with
  // EEXIST there and moves on to the next suffix.
  ASSERT_EQ(symlink(target.c_str(), expect), 0);
  QFIHANDLE h;
  char path[QFI_PATHMAX];
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    QFIOPENP(c_.get(), "planted", QFI_WRITE, 1, 1, &h, path, env);
    QFIWRT(c_.get(), &h, "overwritten", 11, env);
    QFICLOS(c_.get(), &h, env);
  }), 0) << c_.Message();
  EXPECT_STRNE(path, expect);
  FILE *f = fopen(target.c_str(), "r");
  char buf[16] = {0};
  ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
  fclose(f);
  // The eleven bytes went to the new file; had the link been followed, the target would no longer
  // read "keep".
  EXPECT_STREQ(buf, "keep");
}

TEST_F(QfileTest, DeleteReportsFailures) {
  Write("gone", "x");
  EXPECT_EQ(c_.Trap([&](QMBENV env) { EXPECT_EQ(QFIDEL(c_.get(), Path("gone").c_str(), 0, env), 0); }), 0);
  EXPECT_NE(access(Path("gone").c_str(), F_OK), 0);
  const std::string gone = Path("gone");  // no temporaries under a jump
  // The file is already gone, so unlink fails and the error carries both the operation and the
  // path.
  EXPECT_EQ(c_.Trap([&](QMBENV env) { QFIDEL(c_.get(), gone.c_str(), 0, env); }), 2);
  EXPECT_EQ(c_.Message().rfind("File error: DELETE " + Path("gone") + " \"", 0), 0u) << c_.Message();
  // QFI_UPDATE catches the error in a local jump buffer, so no env is needed and the result is -1.
  EXPECT_EQ(QFIDEL(c_.get(), Path("gone").c_str(), QFI_UPDATE, nullptr), -1);
}

TEST_F(QfileTest, ByteOrderMark) {
  // The hex escapes end at "z", which is not a hex digit, so the file holds two mark bytes and two
  // letters.
  Write("be", "\xFE\xFFzz");
  Write("le", "\xFF\xFEzz");
  Write("none", "zz");
  Write("empty", "");
  struct Case {
    const char *name;
    int result;
    long pos;
  };
  // pos is where the next read begins: after a mark it is 2, without one the stream is rewound to
  // 0.
  const Case kCases[] = {{"be", 3, 2}, {"le", 1, 2}, {"none", 5, 0}, {"empty", 1, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    FILE *f = fopen(Path(k.name).c_str(), "r");
    EXPECT_EQ(Qfcheck(f, QFI_READ | QFI_UNICODE), k.result);
    EXPECT_EQ(ftell(f), k.pos);
    // Without QFI_UNICODE the answer is 0 and the stream is not touched.
    EXPECT_EQ(Qfcheck(f, QFI_READ), 0);
    fclose(f);
  }
  FILE *w = fopen(Path("w").c_str(), "w");
  EXPECT_EQ(Qfcheck(w, QFI_WRITE | QFI_UNICODE), 1);
  fclose(w);
  FILE *r = fopen(Path("w").c_str(), "r");
  unsigned short mark = 0;
  ASSERT_EQ(fread(&mark, 2, 1, r), 1u);
  fclose(r);
  EXPECT_EQ(mark, 65279);
  FILE *a = fopen(Path("w").c_str(), "a");
  // The file already holds the two bytes of the mark, so appending writes nothing.
  EXPECT_EQ(Qfcheck(a, QFI_APPEND | QFI_UNICODE), 1);
  fclose(a);
  EXPECT_EQ(QFISIZE(open(Path("w").c_str(), O_RDONLY)), 2);  // no second mark
}

// Settings: 0 text "name", 1 integer "count", 2 yes/no "flag".
const QUTRESWE kKeywords[] = {
    {"count", 1 | QCFG_INT},
    {"flag", 2},
    {"name", 0 | QCFG_TEXT},
};

// The number in a keyword's code is the slot used here: "count" goes to ints[1], "flag" to ints[2]
// and "name" to texts[0]. The parsed texts belong to this struct and are freed with it; free
// accepts the slots still null.
struct Settings {
  int ints[4] = {0, 0, 0, 0};
  char *texts[4] = {nullptr, nullptr, nullptr, nullptr};
  char msg[1100] = {0};
  ~Settings() {
    for (char *t : texts) free(t);
  }
  int Parse(const std::string &text) {
    // fmemopen wants a non-const pointer, but mode "r" does not write through it.
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    const int rc = QUTRDCFG(f, ints, texts, kKeywords, 3, 0, msg);
    fclose(f);
    return rc;
  }
};

TEST(QfileSettings, GrammarAndMessages) {
  setenv("QFILE_SET", "v", 1);
  unsetenv("QFILE_UNSET");
  struct Case {
    const char *text;
    int rc;
    const char *msg;
    const char *name;
    int count;
    int flag;
  };
  const Case kCases[] = {
      {"name\n", 0, "Line 1: Missing values", nullptr, 0, 0},
      {"name \"a\"\"b\"\n", 1, "", "a\"b", 0, 0},
      {"  name \"with blanks\" rest\n", 1, "", "with blanks", 0, 0},
      {"flag Yes\n", 0, "Line 1: Expected 'yes' or 'no'", nullptr, 0, 0},
      {"flag yes\ncount 0x10\n", 1, "", nullptr, 16, 1},
      {"count 010\n", 1, "", nullptr, 8, 0},
      {"\n\nunknown anything\ncount 10k\n", 0, "Line 4: Invalid integer", nullptr, 0, 0},
      {"name $(QFILE_UNSET)\n", 0, "Line 1: Environment variable not defined", nullptr, 0, 0},
      {"name $(QFILE_SET\n", 0, "Line 1: Expected ')' for $(env-var)", nullptr, 0, 0},
      {"name x$(QFILE_UNSET,QFILE_SET)y$z\n", 1, "", "xvy$z", 0, 0},
      {"count 5\ncount\n", 0, "Line 2: Missing values", nullptr, 5, 0},  // values before stay
      {"Name x\n", 1, "", nullptr, 0, 0},  // case counts without the flag
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // A new object for each case, so that a slot the text does not set is known to be 0 or null.
    Settings s;
    EXPECT_EQ(s.Parse(c.text), c.rc);
    EXPECT_STREQ(s.msg, c.msg);
    if (c.name) {
      ASSERT_NE(s.texts[0], nullptr);
      EXPECT_STREQ(s.texts[0], c.name);
    } else {
      EXPECT_EQ(s.texts[0], nullptr);
    }
    EXPECT_EQ(s.ints[1], c.count);
    EXPECT_EQ(s.ints[2], c.flag);
  }
}

TEST(QfileSettings, LongLinesGoOnAsTheNextLine) {
  Settings s;
  // "name " and 994 letters make 999 characters, so the piece read first ends just before "count".
  // The remainder is then parsed as a line of its own and sets the 7.
  const std::string text = "name " + std::string(994, 'a') + "count 7\n";
  EXPECT_EQ(s.Parse(text), 1);
  EXPECT_EQ(s.ints[1], 7);
}

TEST(QfileSettings, LoadFindsTheFileUnderTheHome) {
  char home[] = "/tmp/qfile_homeXXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  const std::string lib = std::string(home) + "/lib";
  mkdir(lib.c_str(), 0700);
  FILE *f = fopen((lib + "/drv.ini").c_str(), "w");
  fputs("count 3\n", f);
  fclose(f);
  // The file is looked up in the lib directory below this variable's value.
  setenv("ZELTRA_HOME", home, 1);
  Settings s;
  EXPECT_EQ(QUTLDCFG("drv.ini", s.ints, s.texts, kKeywords, 3, 0, s.msg), 1);
  EXPECT_EQ(s.ints[1], 3);
  // A file that does not exist is no error: the result is 1, as for one that was read.
  EXPECT_EQ(QUTLDCFG("absent.ini", s.ints, s.texts, kKeywords, 3, 0, s.msg), 1);
  unsetenv("ZELTRA_HOME");
  // rmdir removes only empty directories, so the order is file, lib, home.
  unlink((lib + "/drv.ini").c_str());
  rmdir(lib.c_str());
  rmdir(home);
}

}  // namespace
