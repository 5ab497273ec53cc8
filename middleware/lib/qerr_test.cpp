// Numbered messages, their substitution and the message file; the
// client-layer texts and the request-block dumps.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "middleware/lib/internal/testutil.h"
#include "qm/qerr.h"

namespace {

using qmtest::Ctx;

// Raises numbered errors and compares the number caught and the text left in the context. Trap
// runs a lambda with a jump environment and gives back the number raised, or 0 if nothing was.
// Further tests call QERSUB and QERMSG directly, swap in a handler that returns, and attach a
// message file or a pipe by setting msgfile.fd. The last ones check request-block errors and
// dumps, with Capture collecting the output in memory.
TEST(QerrRaise, SubstitutesParameters) {
  Ctx c;
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERR2(c.get(), 10, "abc", "YYYY", env); }), 10);
  EXPECT_EQ(c.Message(), "Illegal data: 'abc'. Expected format: 'YYYY'");
  EXPECT_EQ(c->errnum, 10);
  // The explicit length 3 cuts "abcdef" before substitution.
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERR1L(c.get(), 3, 3, "abcdef", env); }), 3);
  EXPECT_EQ(c.Message(), "File abc could not be opened");
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERRI(c.get(), 16, 2, 12, -3, 0, env); }), 16);
  EXPECT_EQ(c.Message(), "LIST error: 12 -3");
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERRIS(c.get(), 15, 7, "SORT", env); }), 15);
  EXPECT_EQ(c.Message(), "7 error: SORT");
  // Message 2 is "File error: $1 $2"; the blank between the two fields survives, since only file
  // records are trimmed, and that happens before substitution.
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERR1(c.get(), 2, "only", env); }), 2);
  EXPECT_EQ(c.Message(), "File error: only ");  // a missing parameter stays empty
  // Number 0 is out of range for QERMSG, so the text is empty, but the handler still runs.
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERR0(c.get(), 0, env); }), 0 + 0);
  EXPECT_EQ(c.Message(), "");
}

TEST(QerrRaise, SubstitutionRules) {
  Ctx c;
  struct Case {
    const char *message;
    const char *result;
  };
  // In "$x$" the "$x" goes as a pair and the last "$" ends the scan, leaving nothing. "$3." loses
  // its "$3" because only two parameters are given.
  const Case kCases[] = {{"a$1b", "aXb"}, {"$2$1", "YX"}, {"$x$", ""}, {"a$xb", "ab"}, {"$3.", "."}, {"100$", "100"}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.message);
    std::snprintf(c->msg, sizeof c->msg, "%s", k.message);
    // QERSUB goes by msglen, not by the terminator, so both have to be set by hand.
    c->msglen = static_cast<short>(strlen(k.message));
    const char *texts[] = {"X", "Y"};
    const int lens[] = {1, 1};
    QERSUB(c.get(), 2, texts, lens);
    EXPECT_EQ(c.Message(), k.result);
  }
}

TEST(QerrRaise, CutAtTheBufferSize) {
  // A size of 20 leaves 19 characters: the 10 of "DB error: " and nine of the hundred p's.
  QMBCTX *ctx = QMBINIT(0, 20, nullptr);
  const std::string big(100, 'p');
  jmp_buf env;
  // The raise jumps back to setjmp, whose second, nonzero result skips the call and lets the test
  // go on.
  if (setjmp(env) == 0) QERR1(ctx, 14, big.c_str(), &env);
  EXPECT_EQ(std::string(ctx->msg), "DB error: ppppppppp");  // 19 characters
  EXPECT_EQ(ctx->msglen, 19);
  free(ctx);
}

int g_handled = 0;
// Returning instead of jumping makes QERR0 return to its caller, and a null env is then enough
// because nothing uses it.
void Counting(QMBCTX *, QMBENV) { ++g_handled; }

TEST(QerrRaise, HandlerOfTheContext) {
  g_handled = 0;
  QMBCTX *ctx = QMBINIT(0, 168, Counting);
  QERR0(ctx, 8, nullptr);  // returns: the handler does not jump
  EXPECT_EQ(g_handled, 1);
  EXPECT_STREQ(ctx->msg, "Divide by ZERO");
  free(ctx);
}

TEST(QerrMessages, BeyondTheBuiltInsWithoutAFile) {
  Ctx c;
  // With maxmsg 54 number 17 is in range but beyond the 16 built-in texts, so the substitute text
  // appears. Lowering maxmsg to 16 puts it out of range and the message stays empty.
  c->maxmsg = 54;
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERR0(c.get(), 17, env); }), 17);
  EXPECT_EQ(c.Message(), "Error message file not available. ERRNO: 17");
  c->maxmsg = 16;
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERMSG(c.get(), 17, env); }), 0);
  EXPECT_EQ(c.Message(), "");
}

TEST(QerrMessages, FromTheEnginesMessageFile) {
  Ctx c;
  c->maxmsg = 54;
  c->msgfile.fd = open(QM_SQLMSG, O_RDONLY);
  ASSERT_GE(c->msgfile.fd, 0);
  // 55 records, numbers 0 to 54. Leaving the position at the end does no harm, as the lookups read
  // at absolute offsets.
  EXPECT_EQ(lseek(c->msgfile.fd, 0, SEEK_END), 55 * 64);
  struct Case {
    int num;
    const char *text;
  };
  // The "$1" fields remain because QERMSG alone does not substitute.
  const Case kCases[] = {{1, "Out of memory (Save all work then exit and restart)"},
                         {10, "Illegal data: '$1'. Expected format: '$2'"},
                         {16, "LIST error: $1 $2"},
                         {22, "Syntax error at $1: $2"},
                         {54, "Reserved message 54"}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.num);
    c.Trap([&](QMBENV env) { QERMSG(c.get(), k.num, env); });
    EXPECT_EQ(c.Message(), k.text);
  }
  close(c->msgfile.fd);
  c->msgfile.fd = -1;
}

TEST(QerrMessages, AFailingReadFallsBackForGood) {
  Ctx c;
  c->maxmsg = 54;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // a descriptor that cannot be read at an offset
  c->msgfile.fd = fds[0];
  // Asking for 8 yields 2: the failed read raises the file error inside QERMSG, and the jump
  // leaves before message 8 is composed. The flag is already -1 by then, so the next request goes
  // straight to the built-in text.
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERR0(c.get(), 8, env); }), 2);
  // rfind with position 0 is a prefix test; the rest is the system's error text.
  EXPECT_EQ(c.Message().rfind("File error: QFIREAD \"", 0), 0u) << c.Message();
  // From now on the built-in texts.
  EXPECT_EQ(c.Trap([&](QMBENV env) { QERR0(c.get(), 8, env); }), 8);
  EXPECT_EQ(c.Message(), "Divide by ZERO");
  close(fds[0]);
  close(fds[1]);
  c->msgfile.fd = -1;
}

TEST(QerrClient, TextsAndBlockErrors) {
  EXPECT_STREQ(QECQDB(45), QECQDB(0));
  EXPECT_STREQ(QECQDB(0), "UNKNOWN: @(Q)QECQDB Tue Aug 23 11:31:30 PDT 2005");
  EXPECT_STREQ(QECQDB(41), "ZEROCOLS: ZERO columns returned by query");
  char msg[80];
  QDB q{};
  q.MBP = msg;
  q.MBL = sizeof msg;
  // The text fills %s and the number %d; 57 is the length without the terminator.
  EXPECT_EQ(QDBERR(&q, QECQDB(26), "cursors", 4), 57);
  EXPECT_STREQ(msg, "MANYCCUR: Too many concurrently open cursors (cursors: 4)");
  EXPECT_EQ(q.RET, 2);
  EXPECT_EQ(q.DEC, -1);
  EXPECT_EQ(q.MSL, 57);
  QDBERR(&q, QECQDB(1), nullptr, 3);  // an integer only
  EXPECT_STREQ(msg, "BADCONV: Data conversion failed (hostvar : 3)");
}

// Takes a plain function pointer, so the lambdas passed in capture nothing and get their data
// through arg or a static.
std::string Capture(void (*fn)(FILE *, void *), void *arg) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  fn(f, arg);
  // The stream must be closed before text and size are read, since open_memstream brings them up
  // to date only on a flush or close. The buffer then belongs to the caller.
  fclose(f);
  std::string s(text, size);
  free(text);
  return s;
}

TEST(QerrDump, HexAndText) {
  static const char kAB0[] = {'A', 'B', 0};
  // An unprintable byte adds two rows of hex digits, high digits above low ones: 0x41, 0x42, 0x00
  // read downwards as 440 and 120.
  EXPECT_EQ(Capture([](FILE *f, void *) { QDBDUMT(kAB0, 3, f); }, nullptr), "AB.\n440\n120\n");
  EXPECT_EQ(Capture([](FILE *f, void *) { QDBDUMT("hello", 5, f); }, nullptr), "hello\n");
  const std::string s = Capture(
      [](FILE *f, void *) {
        const std::string t(100, 'x');
        QDBDUMT(t.data(), 100, f);
      },
      nullptr);
  // Lines break after 72 characters: 100 is 72 and 28.
  EXPECT_EQ(s, std::string(72, 'x') + "\n" + std::string(28, 'x') + "\n");
  const std::string h = Capture(
      [](FILE *f, void *) {
        const std::string t(2000, '\x01');
        print_hex(t.data(), 2000, f);
      },
      nullptr);
  // The 2000 bytes are cut to 1080, which is 15 chunks of 72. Each chunk gives three rows of 73
  // characters with the newline, 3285 in all.
  EXPECT_EQ(h.size(), 15u * 3 * 73);  // 1080 bytes at most, 72 a chunk
}

TEST(QerrDump, RequestBlock) {
  EXPECT_EQ(Capture([](FILE *f, void *) { QDBDUMP(nullptr, f, 7); }, nullptr),
            "Database request block. (QDB)\nNot allocated yet!\n");
  // A 4-byte head with the parameter count, then 8 bytes for each of the six parameters.
  unsigned char pd[4 + 6 * 8] = {0};
  pd[0] = 6;  // native order on the build machine: the low byte first
  QDB q{};
  q.FNC = QDB_OPEN;
  q.PDL = sizeof pd;
  q.PDP = pd;
  for (int i = 0; i < 6; ++i) pd[4 + 8 * i] = 1;
  const std::string s = Capture([](FILE *f, void *p) { QDBDUMP(static_cast<QDB *>(p), f, 1); }, &q);
  EXPECT_NE(s.find("FNC: OPEN\n"), std::string::npos);
  EXPECT_NE(s.find("Number of parameters: 6, dimensions: 0\n"), std::string::npos);
  const std::string four = " Col Dt Mlen Cnt | Col Dt Mlen Cnt | Col Dt Mlen Cnt | Col Dt Mlen Cnt |\n";
  EXPECT_NE(s.find(four), std::string::npos);
  // Entries run four to a row, so the sixth ends a second row of two.
  EXPECT_NE(s.find("   0  1    0   0 |   1  1    0   0 |   2  1    0   0 |   3  1    0   0 |\n"
                   "   4  1    0   0 |   5  1    0   0 |\n"),
            std::string::npos)
      << s;
  // Receive part with one column.
  unsigned char rb[32] = {0};
  QDBCOLD col{};
  col.dty = 2;
  col.len = 22;
  col.prec = 10;
  col.scale = 2;
  col.flags = 1;
  col.namelen = 3;
  memcpy(rb, &col, sizeof col);
  // The name directly follows the 10-byte column description, hence the receive length of 13 for
  // "AMT".
  memcpy(rb + 10, "AMT", 3);
  char msg[] = "ok";
  QDB r{};
  r.NCO = 1;
  r.RBP = rb;
  r.RBL = 13;
  r.MBP = msg;
  r.MSL = 2;
  const std::string t = Capture([](FILE *f, void *p) { QDBDUMP(static_cast<QDB *>(p), f, 6); }, &r);
  EXPECT_NE(t.find("  0: dty:  2, 0, 0 len:   22 pre,sca: 10, 2 flg:  1 Name: AMT\n"), std::string::npos) << t;
  EXPECT_NE(t.find("MSL: 2    MBP:\nok\n"), std::string::npos);
  EXPECT_NE(t.find("DID: 0 DBI: 0"), std::string::npos);
}

}  // namespace
