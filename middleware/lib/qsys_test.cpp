// Library loading, time, the alarm timer, the user name, the environment
// and the request-block routines QDBIPC and QDBPARO.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "middleware/lib/internal/hooks.h"
#include "qm/qsys.h"
#include "qm/qutil.h"

namespace {

TEST(QsysLoad, MissingLibraryNamesTheLoaderText) {
  char msg[320];
  EXPECT_EQ(QDLOPEN("/nonexistent/libnothere", msg), nullptr);
  const std::string m = msg;
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(m.rfind("/nonexistent/libnothere, ", 0), 0u) << m;
  EXPECT_NE(m.find("libnothere.so"), std::string::npos);
  char load[400];
  EXPECT_EQ(QDLLOAD("/nonexistent/libnothere", "QDBDLL", nullptr, load), nullptr);
  // QDLLOAD goes through QDLOPEN, so its message is the same loader text behind its own prefix.
  EXPECT_EQ(std::string(load), "DLLLOAD: " + m);
}

TEST(QsysLoad, MissingEntryKeepsTheLibraryLoaded) {
  const std::string name = std::string(QM_TESTLIB_DIR) + "/libqmnoentry";
  char msg[400];
  void *h = nullptr;
  EXPECT_EQ(QDLLOAD(name.c_str(), "QDBDLL", &h, msg), nullptr);
  // The handle is handed out only on success, which is why the test has to read it from the
  // message.
  EXPECT_EQ(h, nullptr);
  const std::string m = msg;
  ASSERT_EQ(m.rfind("DLLENTRY: Could not find DB driver entry point QDBDLL (handle: 0x", 0), 0u) << m;
  // The handle printed is the library's, which is still loaded.
  void *printed = nullptr;
  ASSERT_EQ(sscanf(m.c_str() + m.find("0x"), "%p", &printed), 1);
  char err[320];
  // dlopen gives the same handle for a library that is already loaded and raises its reference
  // count, so equality proves that the failed QDLLOAD left it open.
  void *again = QDLOPEN(name.c_str(), err);
  EXPECT_EQ(again, printed);
  EXPECT_EQ(QDLSYM(again, "QDBDLL"), nullptr);
  void *h2 = again;
  EXPECT_EQ(QDLCLOSE(&h2), 0);
  EXPECT_EQ(h2, nullptr);
  EXPECT_EQ(QDLCLOSE(&h2), 0);  // an empty handle
  // The second reference, taken inside QDLLOAD, is released through the printed handle.
  h2 = printed;
  QDLCLOSE(&h2);
}

TEST(QsysTime, LocalTimeAsADate) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so this is September 2004.
  t.tm_year = 104;
  t.tm_mon = 8;
  t.tm_mday = 1;
  t.tm_hour = 13;
  t.tm_min = 5;
  t.tm_sec = 7;
  // QOSTIME keeps no copy of the hook: it must point to a live tm during the call and is reset
  // before t goes out of scope.
  qm::g_fake_now = &t;
  unsigned char d[7];
  QOSTIME(1, d);
  qm::g_fake_now = nullptr;
  const unsigned char expect[] = {120, 104, 9, 1, 14, 6, 8};
  EXPECT_EQ(memcmp(d, expect, 7), 0);
  EXPECT_EQ(strlen(QOSTIME(2, nullptr)), 25u);  // 24 characters and the line feed
  unsigned char buf[64];
  const long before = static_cast<long>(time(nullptr));
  QOSTIME(4, buf);
  long stored;
  memcpy(&stored, buf, sizeof stored);
  EXPECT_GE(stored, before);
  // Time 0 is put in by hand; mode 8 must format the stored value and return the address behind
  // it. The length is 25 in whatever time zone the test runs.
  stored = 0;
  memcpy(buf, &stored, sizeof stored);
  const char *text = QOSTIME(8, buf);
  EXPECT_EQ(strlen(text), 25u);
}

sigjmp_buf g_jump;

TEST(QsysTimer, AlarmJumpsBackAndCancelReportsTheRest) {
  // g_jump has not been filled by sigsetjmp yet; the alarm is cancelled on the next line, long
  // before its 100 seconds are over.
  EXPECT_EQ(QOSTMER(100, &g_jump), 0);
  const int left = QOSTMER(0, nullptr);
  EXPECT_GT(left, 95);
  EXPECT_LE(left, 100);
  volatile int fired = 0;
  // The second argument saves the signal mask. SIGALRM is blocked while its handler runs and the
  // handler leaves by a jump, so without the saved mask the signal would stay blocked.
  if (sigsetjmp(g_jump, 1) == 0) {
    QOSTMER(1, &g_jump);
    // Fifty waits of 100 ms limit the loop to about five seconds, so a lost alarm makes the test
    // fail instead of hang.
    for (int i = 0; i < 50 && !fired; ++i) usleep(100000);  // the alarm ends the wait
  } else {
    fired = 1;
  }
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(QOSTMER(0, nullptr), 0);
}

TEST(QsysUser, NameOrEmpty) {
  char buf[64];
  QOSUSER(buf);
  // Passes with or without a user entry, since QOSUSER terminates the buffer in both cases.
  EXPECT_LT(strlen(buf), sizeof buf);
}

TEST(QsysShm, DetachClearsTheCount) {
  QOSSHMTAB t{};
  t.count = 0;
  EXPECT_EQ(QOSSHMDT(&t), &t);
  EXPECT_EQ(QOSSHMDT(nullptr), nullptr);
}

TEST(QsysEnv, FirstSetVariableOfAList) {
  unsetenv("QSYS_A");
  setenv("QSYS_B", "bee", 1);
  EXPECT_STREQ(QUTGETENV("QSYS_A,QSYS_B", 0), "bee");
  unsetenv("QSYS_B");
  // With no variable set, the second argument chooses between null and an empty string.
  EXPECT_EQ(QUTGETENV("QSYS_A,QSYS_B", 0), nullptr);
  EXPECT_STREQ(QUTGETENV("QSYS_A,QSYS_B", 1), "");
  // The copies stay referenced by the environment: buffers that outlive it.
  static char kept[2][32];
  EXPECT_EQ(QUTPUTENV("QSYS_A=1,QSYS_B=2", 0, kept[0]), 0);
  EXPECT_STREQ(getenv("QSYS_A"), "1");
  EXPECT_STREQ(getenv("QSYS_B"), "2");
  // The length 9 covers the closing comma, which leaves an empty item after it.
  EXPECT_EQ(QUTPUTENV("QSYS_C=3,", 9, kept[1]), 0);  // an empty last item is not put
  EXPECT_STREQ(getenv("QSYS_C"), "3");
  unsetenv("QSYS_A");
  unsetenv("QSYS_B");
  unsetenv("QSYS_C");
}

// A request block with its own buffers. q points into the object itself, so a copied Block would
// still refer to the buffers of its source. Text beyond 31 characters is cut.
struct Block {
  char msg[128] = {0};
  unsigned char recv[16] = {0};
  char send[32] = {0};
  QDB q{};
  explicit Block(const char *text) {
    q.MBP = msg;
    q.MBL = sizeof msg;
    q.RBP = recv;
    q.RBS = sizeof recv;
    std::snprintf(send, sizeof send, "%s", text);
    q.SBP = send;
    q.SBL = static_cast<int>(strlen(send));
  }
};

TEST(QsysParo, YesNoAndIntegers) {
  struct Case {
    const char *text;
    int yesno;
    int ok;
    int value;
  };
  // "-7x" shows that a number may be followed by other text, while "x" has no digit to begin with
  // and fails.
  const Case kCases[] = {
      {"on", 1, 1, 1},   {"Off", 1, 1, 0}, {"YES", 1, 1, 1}, {"no", 1, 1, 0}, {"maybe", 1, 0, 0},
      {"42", 0, 1, 42},  {"-7x", 0, 1, -7}, {"x", 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    Block b(c.text);
    int v = 0;
    EXPECT_EQ(QDBPARO(&b.q, c.yesno, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(b.q.RET, 0);
    } else {
      EXPECT_STREQ(b.msg, "DRVCMDP: Invalid parameter");
      EXPECT_EQ(b.q.RET, 2);
      EXPECT_EQ(b.q.DEC, -1);
      // 26 is the length of the message without its terminator.
      EXPECT_EQ(b.q.MSL, 26);
    }
  }
}

// Stands in for the library entry. When the text does not fit, it leaves a message in the receive
// buffer and returns a length above rsize, which is what QDBIPC takes for an error.
int Echo(const char *send, int slen, unsigned char *recv, int rsize) {
  if (slen > rsize) {
    std::snprintf(reinterpret_cast<char *>(recv), static_cast<size_t>(rsize), "too big");
    return slen;
  }
  memcpy(recv, send, static_cast<size_t>(slen));
  return slen;
}

TEST(QsysIpc, EntryResultAndOverflow) {
  // A slot with its entry already set makes QDBIPC skip the library load.
  QDBIPCSLOT slot{Echo, nullptr};
  Block b("hello");
  EXPECT_EQ(QDBIPC(&b.q, &slot), 5);
  EXPECT_EQ(b.q.RBL, 5);
  // 26 characters against a receive buffer of 16.
  Block big("a text longer than sixteen");
  QDBIPC(&big.q, &slot);
  EXPECT_EQ(big.q.RBL, 0);
  EXPECT_EQ(big.q.RET, 2);
  EXPECT_STREQ(big.msg, "too big");
  // Without the library, the load message goes into the block.
  QDBIPCSLOT none{nullptr, nullptr};
  Block c("x");
  // Relies on the loader not finding ZLRIPC.so on the machine that runs the test.
  EXPECT_EQ(QDBIPC(&c.q, &none), -1);
  EXPECT_EQ(c.q.RET, 2);
  EXPECT_EQ(std::string(c.msg).rfind("DLLLOAD: ZLRIPC, ", 0), 0u) << c.msg;
}

}  // namespace
