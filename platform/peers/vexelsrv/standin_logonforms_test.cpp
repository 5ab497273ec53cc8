// The other forms of logging on and off against vexel-standin: the close of
// a connection another process inherited (CLCONN), the older logon
// (ntlogon0) and an instance's own logon callback.
#include <gtest/gtest.h>

#include <atomic>

#include "standin_testlib.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdigest.h"
#include "vexel/vxext.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

size_t count_of(const std::string &t, const std::string &what) {
  size_t n = 0;
  for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) n++;
  return n;
}

// A child that inherited the connection still uses it after the parent's
// CLCONN, and the server never sees a close-all from the parent.
TEST(VxStandInLogonForms, ClconnLeavesAnInheritedConnectionToTheChild) {
  StandIn s;
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s.name().c_str()), 0);
  int down[2], up[2];
  ASSERT_EQ(pipe(down), 0);
  ASSERT_EQ(pipe(up), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(down[1]), close(up[0]);
    char go = 0, ok = 0;
    int32_t cfg[256];
    if (read(down[0], &go, 1) == 1 && SYSCFG(cfg) == 0) ok = 1;
    (void)!write(up[1], &ok, 1);
    _exit(0);
  }
  close(down[0]), close(up[1]);
  EXPECT_EQ(CLCONN(), 0);
  ASSERT_EQ(write(down[1], "g", 1), 1);
  char ok = 0;
  EXPECT_EQ(read(up[0], &ok, 1), 1);
  EXPECT_EQ(ok, 1) << "the child's SYSCFG";
  waitpid(child, nullptr, 0);
  close(down[1]), close(up[0]);
  std::string t = s.trace();
  EXPECT_EQ(count_of(t, "fn=8457 "), 0u) << t;  // no CLISAM from either process
  EXPECT_EQ(count_of(t, "fn=10455 "), 1u) << t;  // the child's SYSCFG
  // the parent's instance is free again: without a connection CLCONN is 0
  EXPECT_EQ(CLCONN(), 0);
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s.name().c_str()), 0);
  EXPECT_EQ(CLISAM(), 0);
}

// The older logon on the instance's second transport slot: a version word
// and nothing more; the server's refusal as the result.
TEST(VxStandInLogonForms, OlderLogonTakesTheVersionWordAsItsEnd) {
  StandIn s;
  struct Case {
    const char *user, *word;
    int32_t want;
  };
  const Case kCases[] = {{"alice", "secret", 0}, {"alice", "wrong", 1131}, {"nobody", "x", 1131}};
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->shlocl, nullptr);  // not logged on
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.word);
    unsigned char logon[372] = {};
    std::strcpy((char *)logon + 16, c.user);
    std::strcpy((char *)logon + 48, c.word);
    lqmsg q;
    std::memset(&q, 0, sizeof q);
    q.lflvr = 2, q.lalgn = 8;
    std::strcpy(q.lusid, c.user);
    std::string name = s.name() + "^F_TCPIP";
    EXPECT_EQ(ntlogon0((void **)g->scommGbls, 1, &name[0], &q, logon, g), c.want);
    EXPECT_EQ(std::string(name.c_str()), s.name()) << "the protocol part is cut from the caller's text";
    EXPECT_NE(g->scommGbls[1], nullptr);
    ntlogoff((void **)&g->scommGbls[1], &q, g);
    free(q.lctusrbuf);
    g->svxusrbuf = nullptr;
  }
  std::string t = s.trace();
  EXPECT_EQ(count_of(t, "logon cid=0 tls=0 stop=0 task=236\n"), 3u) << t;
  // the server lives on for an ordinary logon
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s.name().c_str()), 0);
  EXPECT_EQ(CLISAM(), 0);
  t = s.trace();
  EXPECT_NE(t.find("logon cid=0 tls=1 stop=0 task=3308"), std::string::npos) << "this block is the newer one's";
}

std::atomic<int> g_calls{0};

int32_t refuse(const uint8_t *, uint8_t *, const char *, const char *) {
  g_calls++;
  return 4711;
}

// The hashed answer of the challenge, as the server checks it.
int32_t hashed(const uint8_t *ch, uint8_t *answer, const char *userid, const char *userword) {
  g_calls++;
  if (std::strcmp(userid, "alice") != 0) return 1;
  unsigned char H[64];
  SHA2CTX c;
  SHA2Init(&c, 64);
  SHA2Update(&c, ch + 4, 32);
  SHA2Update(&c, (const unsigned char *)userword, (unsigned)std::strlen(userword));
  SHA2Final(H, &c);
  SHA2Init(&c, 64);
  SHA2Update(&c, H, 64);
  SHA2Update(&c, ch + 36, 32);
  SHA2Final(answer, &c);
  answer[64] = 0x74, answer[65] = 0x07, answer[66] = 0x00, answer[67] = 0x01;
  answer[68] = 12, answer[69] = 0, answer[70] = 2, answer[71] = 0;
  return 0;
}

TEST(VxStandInLogonForms, TheInstancesCallbackAnswersTheChallenge) {
  StandIn s;
  struct Case {
    vxlogoncb cb;
    const char *word;
    int16_t want;
  };
  // with the callback the password in the block is only the callback's
  const Case kCases[] = {{refuse, "secret", 4711}, {hashed, "secret", 0}, {hashed, "wrong", 1131}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.word);
    g_calls = 0;
    EXPECT_EQ(vxReplMasterControl(2, (void *)c.cb), 0);
    vxThrdClr();  // the callback survives the instance's reset
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", c.word, s.name().c_str()), c.want);
    EXPECT_EQ(g_calls, 1);
    if (c.want == 0) {
      EXPECT_EQ(CLISAM(), 0);
    }
  }
  EXPECT_EQ(vxReplMasterControl(2, nullptr), 0);
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s.name().c_str()), 0);
  EXPECT_EQ(CLISAM(), 0);
  EXPECT_EQ(count_of(s.trace(), "md=45"), 0u) << "mode 2 sends nothing";
}

}  // namespace
