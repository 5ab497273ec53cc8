// Record-API sessions against our server: allocation, logon and logoff,
// the instance switch of the lookup, transactions and lock modes,
// callbacks and the SQL callback library, properties and server answers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrunx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxfile.h"
#include "vexel/vxtran.h"

namespace {

using standin_test::StandIn;

// A session freed with the test; the thread layer ends after it.
struct Session {
  VXHANDLE h = nullptr;
  // Allocation is checked with EXPECT, so a failure leaves h null and the test runs on; the
  // destructor therefore tests h before it frees.
  explicit Session(VXSESSION_TYPE type = VXSESSION_VEXEL) {
    VXDBRET st = -1;
    h = vxdbAllocSessionXtd(type, &st);
    EXPECT_EQ(st, VXDBRET_OK);
  }
  // Frees without logging off first, so a test that logs on ends with its own vxdbLogout, or a
  // detach for an attached session.
  ~Session() {
    if (h) {
      EXPECT_EQ(vxdbFreeSession(h), VXDBRET_OK);
    }
  }
  // Two copies would hold the same handle and free it twice.
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;
  // The handle is the session block itself. Reading fields this way goes past the API's lookup and
  // its instance switch, so it works even where the lookup fails.
  pVXDBSESSION block() const { return static_cast<pVXDBSESSION>(h); }
  VXDBRET logon(const StandIn &srv, const char *pw = "secret") {
    return vxdbLogon(h, srv.name().c_str(), "alice", pw);
  }
};

class VxdbSession : public ::testing::Test {
 protected:
  // Runs after the test body, when sessions local to the body are already freed. Ending the thread
  // layer any earlier would take it away from those frees.
  void TearDown() override { vxThrdTerm(); }
};

// A block of a kind that leads to no session.
struct ForeignBlock {
  // Stands first because the handle functions read the kind from the start of the block they are
  // given.
  uint16_t kind;
  void *owner;
};

// Types 0 to 3 are stored as given. Types 4 to 6 are stored as 1, 2 and 0 with the internal mark
// set: type 4 reads back as 1, internal and logon-only, without an instance name. Numbers outside
// 0 to 6 give no handle.
TEST_F(VxdbSession, AllocationByType) {
  struct Case {
    int type;
    VXDBRET status;
    int stored, internal, logon_only, has_id;
  };
  const Case kCases[] = {
      {0, VXDBRET_OK, 0, 0, 0, 1}, {1, VXDBRET_OK, 1, 0, 1, 1}, {2, VXDBRET_OK, 2, 0, 0, 1},
      {3, VXDBRET_OK, 3, 0, 0, 0}, {4, VXDBRET_OK, 1, 1, 1, 0}, {5, VXDBRET_OK, 2, 1, 0, 0},
      {6, VXDBRET_OK, 0, 1, 0, 0}, {7, VXDBRET_INVARG, 0, 0, 0, 0}, {-1, VXDBRET_INVARG, 0, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    // Starts at a value no row expects, so a status that was not written fails the comparison.
    VXDBRET st = -1;
    // Allocated directly and not through Session, whose constructor expects success and would fail
    // on the refused types.
    VXHANDLE h = vxdbAllocSessionXtd(static_cast<VXSESSION_TYPE>(c.type), &st);
    EXPECT_EQ(st, c.status);
    if (c.status) {
      EXPECT_EQ(h, nullptr);
      // A refused type left no block, so there is nothing to inspect or free.
      continue;
    }
    ASSERT_NE(h, nullptr);
    auto *s = static_cast<pVXDBSESSION>(h);
    EXPECT_EQ(vxdbGetHandleType(h), VXDB_SESSION_HANDLE);
    EXPECT_EQ(vxdbGetSessionType(h), c.stored);
    EXPECT_EQ(s->srvinternal, c.internal);
    EXPECT_EQ(vxdbGetLogonOnly(h), c.logon_only);
    EXPECT_EQ(s->vexelid != nullptr, c.has_id == 1);
    if (s->vexelid) {
      char id[40];
      // The instance name is the handle's address as printed by %p, which gives two live sessions
      // different names. The 33 checked below is the size kept beside the name, not the length of
      // this text.
      std::snprintf(id, sizeof id, "%p", h);
      EXPECT_STREQ(s->vexelid, id);
      EXPECT_EQ(s->vexelid_size, 33);
    }
    // A new session already answers a default server name. After a logoff the same call answers
    // null instead, as LogonAndLogoff shows.
    EXPECT_STREQ(vxdbGetServerName(h), "PLEXIDORS");
    EXPECT_STREQ(vxdbGetUserLogonName(h), "");
    EXPECT_EQ(vxdbGetDefDateType(h), VXDATE_MDCY);
    EXPECT_EQ(vxdbGetDefTimeType(h), VXTIME_HMP);
    EXPECT_EQ(vxdbGetTransactionIsolation(h), VXTRANISO_VEXEL);
    EXPECT_EQ(vxdbGetSessionParams(h, VX_USERPROF), 513);
    EXPECT_EQ(vxdbGetSessionParams(h, VX_FILS), 32);
    EXPECT_EQ(s->dbdict_tranmode, VXBEGIN_TRNLOG);
    EXPECT_EQ(s->dbdict_super, 1);
    EXPECT_EQ(s->RegisteredSDK, 1);  // the built-in set registered
    EXPECT_EQ(s->SQLcallbackCtx, h);
    EXPECT_EQ(vxdbFreeSession(h), VXDBRET_OK);
  }
}

// A null handle and a block of another kind get different codes: VXDBRET_NULHANDLE for null,
// VXDBRET_NOTSESSION for a block without a session. Functions that return a value instead of a
// status answer 0 or null.
TEST_F(VxdbSession, HandlesThatLeadNowhere) {
  ForeignBlock res{VXDB_RESOURCE_HANDLE, nullptr}, fti{VXDB_FTI_HANDLE, nullptr};
  EXPECT_EQ(vxdbGetHandleType(&res), 0);
  EXPECT_EQ(vxdbGetHandleType(&fti), 0);
  EXPECT_EQ(vxdbGetHandleType(nullptr), 0);
  EXPECT_EQ(vxdbGetSessionHandle(&res), nullptr);
  EXPECT_EQ(vxdbGetError(&res), VXDBRET_NOTSESSION);
  EXPECT_EQ(vxdbGetError(nullptr), VXDBRET_NULHANDLE);
  EXPECT_EQ(vxdbSetError(&res, 12), VXDBRET_NOTSESSION);
  EXPECT_EQ(vxdbSwitchInstance(&res), VXDBRET_NOTSESSION);
  EXPECT_EQ(_vxdbGetHandleId(&res), 0);
  // A segment block tells the two kind functions apart: vxdbGetHandleType reports its kind, while
  // _vxdbGetHandleId answers 0 for it.
  ForeignBlock seg{VXDB_SEGMENT_HANDLE, nullptr};
  EXPECT_EQ(_vxdbGetHandleId(&seg), 0);
  EXPECT_EQ(vxdbGetHandleType(&seg), VXDB_SEGMENT_HANDLE);
  Session s;
  EXPECT_EQ(_vxdbGetHandleId(s.h), VXDB_SESSION_HANDLE);
  // The error is a plain number kept in the session: what is set is read back unchanged, and
  // clearing it gives 0.
  EXPECT_EQ(vxdbSetError(s.h, 101), VXDBRET_OK);
  EXPECT_EQ(vxdbGetError(s.h), 101);
  EXPECT_EQ(vxdbClearError(s.h), VXDBRET_OK);
  EXPECT_EQ(vxdbGetError(s.h), 0);
  int tag = 0;
  // Points at something beforehand, so the null found after the refused call shows that the
  // function clears the output on failure.
  void *got = &tag;
  EXPECT_EQ(vxdbGetUserTag(&res, &got), VXDBRET_INVARG);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(vxdbSetUserTag(s.h, &tag), VXDBRET_OK);
  EXPECT_EQ(vxdbGetUserTag(s.h, &got), VXDBRET_OK);
  EXPECT_EQ(got, &tag);
  // The local tag refuses a foreign block with VXDBRET_INVHANDLE, where the user tag above refuses
  // it with VXDBRET_INVARG.
  EXPECT_EQ(vxdbSetLocalTag(&res, &tag), VXDBRET_INVHANDLE);
  // The local tag holds the SQL callback set's record, which the
  // session's end frees: it is put back before that.
  void *own = vxdbGetLocalTag(s.h);
  EXPECT_EQ(vxdbSetLocalTag(s.h, &tag), VXDBRET_OK);
  EXPECT_EQ(vxdbGetLocalTag(s.h), &tag);
  EXPECT_EQ(vxdbSetLocalTag(s.h, own), VXDBRET_OK);
}

TEST_F(VxdbSession, AnUnregisteredInstanceFailsEveryLookup) {
  Session s;
  // Takes the instance away under the session's own name. The lookup has to switch to that
  // instance, so from here it fails although the block itself is intact.
  ASSERT_EQ(UNRVEXEL(s.block()->vexelid), 0);
  EXPECT_EQ(vxdbGetSessionHandle(s.h), nullptr);
  // Read from the block, since vxdbGetError would have to go through the lookup that has just
  // failed.
  EXPECT_NE(s.block()->error_code, 0);  // the switch's error
  EXPECT_EQ(vxdbSwitchInstance(s.h), VXDBRET_NOTSESSION);
  // Freeing still works on the block itself.
}

TEST_F(VxdbSession, LogonAndLogoff) {
  StandIn srv;
  Session s;
  ASSERT_EQ(s.logon(srv), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsActiveSession(s.h));
  EXPECT_EQ(std::string(vxdbGetServerName(s.h)), srv.name());
  EXPECT_STREQ(vxdbGetUserLogonName(s.h), "alice");
  // Names another server and another user, so that a refusal coming after a partial change would
  // show in the names checked next.
  EXPECT_EQ(vxdbLogon(s.h, "#1@127.0.0.1", "bob", "x"), VXDBRET_ISACTIVE);
  EXPECT_EQ(std::string(vxdbGetServerName(s.h)), srv.name());  // nothing changed
  EXPECT_STREQ(vxdbGetUserLogonName(s.h), "alice");
  EXPECT_TRUE(vxdbIsActiveSession(s.h));
  EXPECT_EQ(vxdbGetError(s.h), VXDBRET_ISACTIVE);
  // Sets a value away from its default to show that the logoff resets session settings: "%.2f" is
  // back at "%g" afterwards.
  ASSERT_EQ(vxdbSetDefFloatFormat(s.h, "%.2f"), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetDefFloatFormat(s.h), "%.2f");
  EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsActiveSession(s.h));
  EXPECT_EQ(vxdbGetServerName(s.h), nullptr);
  EXPECT_EQ(vxdbGetUserLogonName(s.h), nullptr);
  EXPECT_STREQ(vxdbGetDefFloatFormat(s.h), "%g");
  // With no connection left, a second logoff and a detach each get a refusal of their own.
  EXPECT_EQ(vxdbLogout(s.h), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbDetachSession(s.h), VXDBRET_NOTATTACHED);
  // A second logon on the same session.
  ASSERT_EQ(s.logon(srv), VXDBRET_OK);
  EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
}

TEST_F(VxdbSession, FailedLogons) {
  StandIn srv;
  {
    Session s;
    // The server's refusal comes back as the logon's result and is also kept as the session's
    // error.
    EXPECT_EQ(s.logon(srv, "wrong"), 1131);
    EXPECT_FALSE(vxdbIsActiveSession(s.h));
    EXPECT_EQ(vxdbGetError(s.h), 1131);
  }
  {
    // A session with dictionaries fails at a missing dictionary (the
    // open's error, 12) and is logged off again.
    Session s(VXSESSION_VXDB);
    EXPECT_EQ(s.logon(srv), 12);
    EXPECT_FALSE(vxdbIsActiveSession(s.h));
    EXPECT_EQ(vxdbGetError(s.h), 12);
    // Logon-only, it logs on fully.
    ASSERT_EQ(vxdbSetLogonOnly(s.h, 1), VXDBRET_OK);
    EXPECT_EQ(s.logon(srv), VXDBRET_OK);
    EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
    // Once the dictionary is created the full logon succeeds.
    ASSERT_EQ(vxdbSetLogonOnly(s.h, 0), VXDBRET_OK);
    // Creates the dictionary on a session that is logged off and leaves it logged off: the logon
    // that follows would otherwise answer VXDBRET_ISACTIVE.
    ASSERT_EQ(vxdbCreateSession(s.h, srv.name().c_str(), "alice", "secret"), VXDBRET_OK);
    EXPECT_EQ(s.logon(srv), VXDBRET_OK);
    EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
  }
  EXPECT_EQ(vxdbCreateSession(nullptr, "x", "y", "z"), VXDBRET_NULHANDLE);
}

TEST_F(VxdbSession, AttachAndDetach) {
  StandIn srv;
  Session a, b;
  ASSERT_EQ(a.logon(srv), VXDBRET_OK);
  // A mode outside the enumeration is refused and b stays unattached, which the successful attach
  // further down depends on.
  EXPECT_EQ(vxdbAttachSession(b.h, a.h, static_cast<VXATTACH_MODE>(9), 0), VXDBRET_INVATTACH);
  ForeignBlock res{VXDB_RESOURCE_HANDLE, nullptr};
  EXPECT_EQ(vxdbAttachSession(b.h, &res, VXATTACH_SESSION, 0), VXDBRET_NOTSESSION);
  // The last argument says whether the attached session counts as inside a transaction. With 1,
  // vxdbIsTransActive is true for b although none was begun; AttachTakesTheEnginesLockMode passes
  // 0 and gets false.
  ASSERT_EQ(vxdbAttachSession(b.h, a.h, VXATTACH_SESSION, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetAttachMode(b.h), VXATTACH_SESSION);
  EXPECT_TRUE(vxdbIsTransActive(b.h));
  // b takes over a's instance name, so a lookup on b switches to a's connection. That is why the
  // two report the same session id.
  EXPECT_STREQ(b.block()->vexelid, a.block()->vexelid);
  EXPECT_STREQ(vxdbGetUserLogonName(b.h), "alice");
  // The attached session works on a's connection.
  EXPECT_EQ(vxdbGetSessionId(b.h), vxdbGetSessionId(a.h));
  // An attached session counts as active, so it must be detached before it can be attached again.
  EXPECT_EQ(vxdbAttachSession(b.h, a.h, VXATTACH_SESSION, 0), VXDBRET_ISACTIVE);
  EXPECT_EQ(vxdbLogout(b.h), VXDBRET_OK);  // detaches
  EXPECT_FALSE(vxdbIsActiveSession(b.h));
  EXPECT_EQ(vxdbGetAttachMode(b.h), VXATTACH_NONE);
  // After the detach b has its own name back, made from its own address as at allocation.
  char own[40];
  std::snprintf(own, sizeof own, "%p", b.h);
  EXPECT_STREQ(b.block()->vexelid, own);
  EXPECT_TRUE(vxdbIsActiveSession(a.h));  // the connection stays
  // By the instance's name.
  std::string id = a.block()->vexelid;
  ASSERT_EQ(vxdbAttachSession(b.h, const_cast<char *>(id.c_str()), VXATTACH_VEXELID, 0), VXDBRET_OK);
  // Attaching by instance name involves no other session block, so there is no server name to take
  // over and the getter answers null.
  EXPECT_EQ(vxdbGetServerName(b.h), nullptr);
  EXPECT_EQ(vxdbGetSessionId(b.h), vxdbGetSessionId(a.h));
  EXPECT_EQ(vxdbDetachSession(b.h), VXDBRET_OK);
  EXPECT_EQ(vxdbAttachSession(b.h, nullptr, VXATTACH_VEXELID, 0), VXDBRET_NULARG);
  // By the current instance.
  ASSERT_NE(vxdbGetSessionHandle(a.h), nullptr);
  ASSERT_EQ(vxdbAttachSession(b.h, nullptr, VXATTACH_CURRENT, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetServerName(b.h), nullptr);
  EXPECT_EQ(vxdbDetachSession(b.h), VXDBRET_OK);
  // a owns the connection b was working on, so it is logged off last.
  EXPECT_EQ(vxdbLogout(a.h), VXDBRET_OK);
}

// Two servers answering different version words, used in turn from one
// thread: every lookup switches to the session's own connection.
TEST_F(VxdbSession, TwoSessionsOnTwoServersFromOneThread) {
  StandIn one({"--syscfg", "184=0xA1002003"}), two({"--syscfg", "184=0x0A010005"});
  Session a, b;
  ASSERT_EQ(a.logon(one), VXDBRET_OK);
  ASSERT_EQ(b.logon(two), VXDBRET_OK);
  // The ids are taken once as the reference. If a lookup in the rounds below stayed on the wrong
  // connection, the version text or the id would be the other session's.
  int32_t ida = vxdbGetSessionId(a.h), idb = vxdbGetSessionId(b.h);
  EXPECT_GT(ida, 0);
  EXPECT_GT(idb, 0);
  // Alternates between the sessions more than once, so that the switch back to a is covered as
  // well as the first switch to b.
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    char text[40];
    ASSERT_EQ(vxdbGetProductVersion(a.h, text, sizeof text), VXDBRET_OK);
    EXPECT_STREQ(text, "V1.2.3");
    ASSERT_EQ(vxdbGetProductVersion(b.h, text, sizeof text), VXDBRET_OK);
    EXPECT_STREQ(text, "Va.01(0005)");
    EXPECT_EQ(vxdbGetSessionId(a.h), ida);
    EXPECT_EQ(vxdbGetSessionId(b.h), idb);
  }
  // The text "V1.2.3" would fit easily, but the function refuses less than 40 bytes before it
  // looks at the length of the text.
  char small[39];
  EXPECT_EQ(vxdbGetProductVersion(a.h, small, sizeof small), VXDBRET_ARGSMALL);
  EXPECT_EQ(vxdbGetError(a.h), VXDBRET_ARGSMALL);
  EXPECT_EQ(vxdbLogout(a.h), VXDBRET_OK);
  EXPECT_EQ(vxdbLogout(b.h), VXDBRET_OK);
}

// The version word's forms; the 187 and 188 words split by the engine
// client's version routines (mini number in the low 7 bits, build above).
TEST_F(VxdbSession, VersionTexts) {
  // The words are kept as strings because they go to the server's command line as they stand.
  struct Case {
    const char *v184, *v187, *v188;
    int32_t room;
    VXDBRET r;
    const char *text;
  };
  // In 0xC4312345 the low 20 bits are 0x12345, or 74565, the five bits above them give 3 and the
  // next five give 2, to which 10 is added: V12.3.74565. The 187 word 901 is 7 * 128 + 5, hence
  // mini number 5 and Build-7. With all bits set the text has 45 characters, 46 bytes with its
  // terminator, which is too long for 40 and fits in 47.
  const Case kCases[] = {
      {"0xA9100005", "0", "0", 40, VXDBRET_OK, "V9.1.5"},
      {"0x0A011232", "0", "0", 40, VXDBRET_OK, "0xa011232"},
      {"0xC4312345", "0", "0", 40, VXDBRET_OK, "V12.3.74565"},
      {"0xC4312345", "901", "0", 40, VXDBRET_OK, "V12.3.5.74565(Build-7)"},
      {"0xC4312345", "901", "20240101", 40, VXDBRET_OK, "V12.3.5.74565(Build-7-20240101)"},
      // The longest text passes the 40 bytes the caller promises.
      {"0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", 40, VXDBRET_ARGSMALL, ""},
      {"0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", 47, VXDBRET_OK,
       "V41.31.127.1048575(Build-33554431-4294967295)"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.v184) + " " + c.v187 + " " + c.v188);
    // The words are fixed when the server starts, so each case runs a server of its own.
    StandIn srv({"--syscfg", std::string("184=") + c.v184, "--syscfg", std::string("187=") + c.v187,
                 "--syscfg", std::string("188=") + c.v188});
    Session s;
    ASSERT_EQ(s.logon(srv), VXDBRET_OK);
    // Eight bytes beyond the room passed to the call, filled with a marker, make a write past the
    // end visible without leaving the buffer.
    std::vector<char> text(static_cast<size_t>(c.room) + 8, '#');
    EXPECT_EQ(vxdbGetProductVersion(s.h, text.data(), c.room), c.r);
    if (c.r == VXDBRET_OK) {
      EXPECT_STREQ(text.data(), c.text);
    }
    EXPECT_EQ(text[static_cast<size_t>(c.room)], '#');  // nothing past the room
    EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
  }
}

class VxdbSessionOn : public VxdbSession {
 protected:
  // A failed ASSERT here makes the framework skip the test body but still run TearDown, which is
  // why both objects are made before the logon.
  void SetUp() override {
    srv_ = std::make_unique<StandIn>();
    s_ = std::make_unique<Session>();
    ASSERT_EQ(s_->logon(*srv_), VXDBRET_OK);
  }
  // The order matters: log off if the test has not done so, free the session, stop the server, and
  // end the thread layer last.
  void TearDown() override {
    if (vxdbIsActiveSession(s_->h)) {
      EXPECT_EQ(vxdbLogout(s_->h), VXDBRET_OK);
    }
    s_.reset();
    srv_.reset();
    VxdbSession::TearDown();
  }
  VXHANDLE h() const { return s_->h; }
  // Held by pointer so that TearDown can end them in order. Plain members would live until the
  // fixture is destroyed, after the thread layer has ended.
  std::unique_ptr<StandIn> srv_;
  std::unique_ptr<Session> s_;
};

TEST_F(VxdbSessionOn, TransactionsAndLockModes) {
  ASSERT_EQ(vxdbGetTransactionMode(h()), 0);
  ASSERT_EQ(vxdbBegin(h()), VXDBRET_OK);
  // Nothing was set here; the mode comes from the default given at allocation.
  EXPECT_EQ(vxdbGetTransactionMode(h()), VXBEGIN_TRNLOG);
  EXPECT_TRUE(vxdbIsTransActive(h()));
  // Beginning without a lock mode puts the session in VXLOCK_SUSPEND. A mode already set is kept,
  // as BeginModes shows.
  EXPECT_EQ(vxdbGetLockMode(h()), VXLOCK_SUSPEND);
  // The trace gives a request's function number and its mode. The blank that closes the pattern
  // keeps 51 from matching a longer number such as 510.
  EXPECT_NE(srv_->trace().find("fn=8867 fl=51 "), std::string::npos);  // 48 + 3
  ASSERT_EQ(vxdbLock(h(), VXLOCK_WRITE), VXDBRET_OK);
  // The getter reports the mode in the engine's terms, here a restored one, while the session
  // block goes on holding VXLOCK_WRITE, as the check on the block below confirms.
  EXPECT_EQ(vxdbGetLockMode(h()), VXLOCK_RESTORE_WRITE);
  EXPECT_TRUE(vxdbIsLockActive(h()) == 0);  // a restored mode is none of 1 to 4
  EXPECT_EQ(vxdbLock(h(), static_cast<VXLOCK_MODE>(11)), VXDBRET_INVLOCKMODE);
  EXPECT_EQ(vxdbGetError(h()), VXDBRET_INVLOCKMODE);
  // The refused request changed neither the stored mode nor what a later call starts from.
  EXPECT_EQ(s_->block()->lockmode, VXLOCK_WRITE);
  int32_t sp = vxdbSetSavePoint(h());
  EXPECT_GT(sp, 0);
  EXPECT_EQ(vxdbRestoreSavePoint(h(), 0), VXDBRET_OK);
  EXPECT_NE(srv_->trace().find("fn=8206 fl=-1 "), std::string::npos);  // 0 sent as -1
  EXPECT_EQ(vxdbCommit(h()), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsTransActive(h()));
  // The end of the transaction also drops the lock mode, so the next begin starts from none again.
  EXPECT_EQ(s_->block()->lockmode, 0);

  // A transaction ended behind the session's back.
  ASSERT_EQ(vxdbBegin(h()), VXDBRET_OK);
  // Calls the engine directly, so the session still believes its transaction runs. Its commit then
  // gets 71 from the engine and must clear the mark all the same, or the session would stay in a
  // transaction that no longer exists.
  ASSERT_EQ(TRANABTX(0), 0);
  EXPECT_EQ(vxdbCommit(h()), 71);
  EXPECT_FALSE(vxdbIsTransActive(h()));
  EXPECT_EQ(vxdbGetError(h()), 71);
  EXPECT_EQ(vxdbSetSavePoint(nullptr), 0);
  // A save point number is above 0, so 0 is the failure value and the reason is left in the
  // session's error.
  EXPECT_EQ(vxdbSetSavePoint(h()), 0);  // no transaction
  EXPECT_EQ(vxdbGetError(h()), 71);
}

TEST_F(VxdbSessionOn, LockRequestsAsTheEngineSeesThem) {
  // Session mode before, request, engine modes sent in order, mode after.
  struct Case {
    int before;
    bool in_tran;
    int request;
    std::vector<int> sent;
    int after;
  };
  // What is sent depends on the mode before. Going from read to write sends 5 and then 6. Freeing
  // inside a transaction sends 5 and ends suspended, while freeing outside sends 0. A request that
  // changes nothing sends nothing. VXLOCK_RESET sends 1 and is remembered as VXLOCK_WRITE.
  const Case kCases[] = {
      {0, false, VXLOCK_READ, {4}, VXLOCK_READ},
      {0, false, VXLOCK_WRITE_BLOCK, {3}, VXLOCK_WRITE_BLOCK},
      {VXLOCK_READ, false, VXLOCK_WRITE, {5, 6}, VXLOCK_WRITE},
      {VXLOCK_SUSPEND, true, VXLOCK_READ_BLOCK, {14}, VXLOCK_READ_BLOCK},
      {VXLOCK_WRITE, true, VXLOCK_FREE, {5}, VXLOCK_SUSPEND},
      {VXLOCK_SUSPEND, true, VXLOCK_FREE, {}, VXLOCK_SUSPEND},
      {VXLOCK_WRITE, false, VXLOCK_FREE, {0}, 0},
      {VXLOCK_READ, false, VXLOCK_RESET, {1}, VXLOCK_WRITE},
      {0, false, VXLOCK_SUSPEND, {}, 0},
      {VXLOCK_READ, false, VXLOCK_SUSPEND, {5}, VXLOCK_SUSPEND},
      {0, false, VXLOCK_RESTORE_WRITE_BLOCK, {8}, VXLOCK_WRITE_BLOCK},
      {0, false, VXLOCK_RESTORE_READ, {7}, VXLOCK_READ},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.request));
    // The starting state is written straight into the block without telling the engine. The cases
    // are about what the session chooses to send, which it decides from these two fields.
    s_->block()->lockmode = static_cast<int16_t>(c.before);
    s_->block()->tran_pending = c.in_tran;
    // The trace grows over the whole test, so its length is noted and the part after it belongs to
    // this case.
    size_t from = srv_->trace().size();
    ASSERT_EQ(vxdbLock(h(), static_cast<VXLOCK_MODE>(c.request)), VXDBRET_OK);
    EXPECT_EQ(s_->block()->lockmode, c.after);
    std::string t = srv_->trace().substr(from);
    std::vector<int> sent;
    // Collects the lock requests in the order they were sent. The pattern is 11 characters long,
    // so moving on by 11 lands on the number just read and the search continues behind the match.
    for (size_t at = 0; (at = t.find("fn=8452 fl=", at)) != std::string::npos; at += 11)
      sent.push_back(std::atoi(t.c_str() + at + 11));
    EXPECT_EQ(sent, c.sent);
  }
  // Takes back the forced mark, as no transaction was begun at the server and the logoff in
  // TearDown works on this same block.
  s_->block()->tran_pending = 0;
  // The engine's answer in the session's terms: reset answers 1.
  ASSERT_EQ(vxdbLock(h(), VXLOCK_RESET), VXDBRET_OK);
  EXPECT_EQ(vxdbGetLockMode(h()), VXLOCK_RESET);
  EXPECT_EQ(s_->block()->lockmode, VXLOCK_WRITE);
}

TEST_F(VxdbSessionOn, BeginModes) {
  struct Case {
    int tranmode, lockmode, sent;
  };
  // The extra 3 appears in the row without a lock mode, as in the 48 + 3 of
  // TransactionsAndLockModes. With write or read set, the transaction mode goes out alone: 16 or
  // 48.
  const Case kCases[] = {
      {VXBEGIN_PREIMG, VXLOCK_WRITE, 16},
      {VXBEGIN_PREIMG | VXBEGIN_DEFER | VXBEGIN_AUTOSAVE | VXBEGIN_TWOPHASE, 0,
       16 + 3 + 8 + 0x8000 + 64},
      {VXBEGIN_TRNLOG, VXLOCK_READ, 48},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.tranmode);
    ASSERT_EQ(vxdbSetTransactionMode(h(), c.tranmode), VXDBRET_OK);
    s_->block()->lockmode = static_cast<int16_t>(c.lockmode);
    size_t from = srv_->trace().size();
    ASSERT_EQ(vxdbBegin(h()), VXDBRET_OK);
    std::string t = srv_->trace().substr(from);
    size_t at = t.find("fn=8867 fl=");
    ASSERT_NE(at, std::string::npos);
    // The second row adds up to 32859, which as a signed 16-bit number is -32677. The cast brings
    // both spellings to the same value.
    EXPECT_EQ(static_cast<uint16_t>(std::atoi(t.c_str() + at + 11)), c.sent);
    EXPECT_EQ(s_->block()->lockmode, c.lockmode ? c.lockmode : VXLOCK_SUSPEND);
    // Ends the transaction so that the next case can set a mode and begin afresh.
    ASSERT_EQ(vxdbAbort(h()), VXDBRET_OK);
  }
  EXPECT_EQ(vxdbSetTransactionMode(h(), 32), VXDBRET_INVARG);
}

// The keep mode chosen on the session decides the number sent when a transaction ends, and commit
// and abort send the same one: VXKEEP_OUT, for example, gives 41 with both.
TEST_F(VxdbSessionOn, KeepModesAndPrepare) {
  struct Case {
    VXKEEP_MODE keep;
    int sent;
  };
  const Case kCases[] = {{VXKEEP_FREE, 0}, {VXKEEP_LOCK, 9}, {VXKEEP_OUT, 41}, {VXKEEP_OUTALL, 42}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.keep);
    ASSERT_EQ(vxdbSetKeepLock(h(), c.keep), VXDBRET_OK);
    for (bool commit : {true, false}) {
      ASSERT_EQ(vxdbBegin(h()), VXDBRET_OK);
      // Taken after the begin, so the search below finds just the request that ends this
      // transaction and not the same one from an earlier round.
      size_t from = srv_->trace().size();
      ASSERT_EQ(commit ? vxdbCommit(h()) : vxdbAbort(h()), VXDBRET_OK);
      std::string want = std::string(commit ? "fn=8205 fl=" : "fn=8223 fl=") + std::to_string(c.sent) + " ";
      EXPECT_NE(srv_->trace().find(want, from), std::string::npos) << want;
      EXPECT_FALSE(vxdbIsTransActive(h()));
    }
  }
  ASSERT_EQ(vxdbSetKeepLock(h(), VXKEEP_FREE), VXDBRET_OK);
  ASSERT_EQ(vxdbBegin(h()), VXDBRET_OK);
  EXPECT_EQ(vxdbPrepareCommit(h()), VXDBRET_OK);
  // Preparing does not end the transaction; a commit or an abort must still follow.
  EXPECT_TRUE(vxdbIsTransActive(h()));
  EXPECT_EQ(vxdbCommit(h()), VXDBRET_OK);
  EXPECT_EQ(vxdbPrepareCommit(h()), 71);  // none runs
  EXPECT_EQ(vxdbAbort(h()), 71);
  EXPECT_EQ(vxdbGetError(h()), 71);
}

// An abort closes the files removed inside the transaction; a commit only
// forgets them.
TEST_F(VxdbSessionOn, DropListAtTheEnd) {
  ISEG seg{0, 4, 0};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("dropped");
  // The creation call fills in tfilno, and from then on that is the file number used by the calls
  // below.
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  // Created before the begin, so the file itself is not part of the transaction that ends later.
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(vxdbBegin(h()), VXDBRET_OK);
  // Puts the file on the list by hand without removing it, so whether it stays open afterwards
  // depends on what the end of the transaction does with the list.
  ASSERT_EQ(_vxdbAddDropList(h(), f.tfilno, "dropped", 0), VXDBRET_OK);
  ASSERT_EQ(vxdbCommit(h()), VXDBRET_OK);
  EXPECT_EQ(_vxdbListCount(s_->block()->droplist), 0);
  // GETFIL answers a negative number for a file number that is not open, which makes it the test
  // for open and closed here.
  EXPECT_GE(GETFIL(f.tfilno, 3), 0);  // still open
  ASSERT_EQ(vxdbBegin(h()), VXDBRET_OK);
  // Entered a second time because the commit has emptied the list.
  ASSERT_EQ(_vxdbAddDropList(h(), f.tfilno, "dropped", 0), VXDBRET_OK);
  ASSERT_EQ(vxdbAbort(h()), VXDBRET_OK);
  EXPECT_EQ(_vxdbListCount(s_->block()->droplist), 0);
  EXPECT_LT(GETFIL(f.tfilno, 3), 0);  // closed
}

TEST_F(VxdbSessionOn, IsolationLevels) {
  struct Case {
    int level;
    VXDBRET r;
  };
  // Level 0 is a known level that is not supported, while 4 and -1 are outside the range and get a
  // different code. The accepted rows come last, so level 3 is the one in force after the loop.
  const Case kCases[] = {{0, VXDBRET_NOTSUPPORTED}, {4, VXDBRET_INVISOLEVEL}, {-1, VXDBRET_INVISOLEVEL},
                         {1, VXDBRET_OK},           {3, VXDBRET_OK}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(vxdbSetTransactionIsolation(h(), static_cast<VXTRANISO>(c.level)), c.r);
  }
  EXPECT_EQ(vxdbGetTransactionIsolation(h()), VXTRANISO_SERIALIZABLE);
  // Unlike most refusals in these tests, these come back as results and leave the session's error
  // at 0.
  EXPECT_EQ(vxdbGetError(h()), 0);  // none kept
  ASSERT_EQ(vxdbLogout(h()), VXDBRET_OK);
  EXPECT_EQ(vxdbSetTransactionIsolation(h(), VXTRANISO_READ_COMMITED), VXDBRET_NOTACTIVE);
}

// Record locks held under an enabled lock mode: the begin is refused with
// 112, the locks are suspended and the second begin succeeds.
TEST_F(VxdbSessionOn, BeginWithLocksHeldRetriesSuspended) {
  ISEG seg{0, 4, 0};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("locked");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  // Eight bytes of record, matching dreclen, and the terminator of the literal.
  char rec[9] = "AAAA1234";
  ASSERT_EQ(ADDREC(f.tfilno, rec), 0);
  // The lock mode has to be on before the read, since it is what makes the read lock the record.
  ASSERT_EQ(vxdbLock(h(), VXLOCK_WRITE), VXDBRET_OK);
  ASSERT_EQ(FRSREC(f.tfilno, rec), 0);  // read under the lock mode: locked
  size_t from = srv_->trace().size();
  ASSERT_EQ(vxdbBegin(h()), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsTransActive(h()));
  std::string t = srv_->trace().substr(from);
  // Searching from both ends tells the two begins apart. Without a retry both searches would find
  // the same request, which cannot lie on both sides of the suspend, so one of the comparisons
  // would fail.
  size_t first = t.find("fn=8867 "), suspend = t.find("fn=8452 fl=5 "), second = t.rfind("fn=8867 ");
  ASSERT_NE(suspend, std::string::npos);
  EXPECT_LT(first, suspend);
  EXPECT_LT(suspend, second);
  EXPECT_EQ(s_->block()->lockmode, VXLOCK_WRITE);  // the caller's mode stays
  ASSERT_EQ(vxdbAbort(h()), VXDBRET_OK);
  // The file was created outside the transaction, so the abort leaves it open and the test closes
  // it.
  ASSERT_EQ(CLIFIL(&f), 0);
}

TEST_F(VxdbSessionOn, OperationStateAndAutoCommit) {
  EXPECT_EQ(vxdbGetOperationState(h()) & 0x2000000, 0x2000000);
  EXPECT_FALSE(vxdbGetAutoCommit(h()));
  ASSERT_EQ(vxdbSetAutoCommit(h(), 1), VXDBRET_OK);
  EXPECT_TRUE(vxdbGetAutoCommit(h()));
  // Setting no bit asks the server for its word as it is.
  ASSERT_EQ(vxdbSetOperationState(h(), 0, 2), VXDBRET_OK);
  // With auto-commit on, the server's word carries 0x40000 next to the 0x2000000 that was there
  // from the start.
  EXPECT_EQ(vxdbGetOperationState(h()) & 0x2040000, 0x2040000);
  ASSERT_EQ(vxdbSetAutoCommit(h(), 0), VXDBRET_OK);
  EXPECT_FALSE(vxdbGetAutoCommit(h()));
  // Switching auto-commit off must leave the unrelated bit in place.
  EXPECT_EQ(vxdbGetOperationState(h()) & 0x2000000, 0x2000000);
}

VXDBRET logon_refused(VXHANDLE) { return VXDBRET_CALLBACK_10; }
// Shared by the tests that use count_call, so a test that checks the count sets it to 0 first.
int g_calls = 0;
VXDBRET count_call(VXHANDLE) { return ++g_calls, VXDBRET_OK; }

TEST_F(VxdbSession, CallbackSlots) {
  Session s;
  ForeignBlock res{VXDB_RESOURCE_HANDLE, nullptr};
  // VXDB_ON_LAST_CALLBACK marks the end of the kinds and has no slot: setting it is refused and
  // getting it answers null.
  EXPECT_EQ(vxdbSetCallback(s.h, VXDB_ON_LAST_CALLBACK, count_call), VXDBRET_INVCALLBACK);
  EXPECT_EQ(vxdbGetCallback(s.h, VXDB_ON_LAST_CALLBACK), nullptr);
  EXPECT_EQ(vxdbSetCallback(&res, VXDB_ON_TABLE_OPEN, count_call), VXDBRET_INVHANDLE);
  EXPECT_EQ(vxdbSetCallback(nullptr, VXDB_ON_TABLE_OPEN, count_call), VXDBRET_INVHANDLE);
  EXPECT_EQ(vxdbGetCallback(nullptr, VXDB_ON_TABLE_OPEN), nullptr);
  // Fills each slot below the end mark, so the check after vxdbClearAllCallback can tell an
  // emptied slot from one that was never set.
  for (int k = 0; k < VXDB_ON_LAST_CALLBACK; k++) {
    SCOPED_TRACE(k);
    auto kind = static_cast<VXDB_CALLBACK_TYPE>(k);
    ASSERT_EQ(vxdbSetCallback(s.h, kind, count_call), VXDBRET_OK);
    EXPECT_EQ(vxdbGetCallback(s.h, kind), count_call);
  }
  ASSERT_EQ(vxdbClearCallback(s.h, VXDB_ON_RECORD_INIT), VXDBRET_OK);
  EXPECT_EQ(vxdbGetCallback(s.h, VXDB_ON_RECORD_INIT), nullptr);
  ASSERT_EQ(vxdbClearAllCallback(s.h), VXDBRET_OK);
  for (int k = 0; k < VXDB_ON_LAST_CALLBACK; k++)
    EXPECT_EQ(vxdbGetCallback(s.h, static_cast<VXDB_CALLBACK_TYPE>(k)), nullptr);
  EXPECT_EQ(vxdbClearAllCallback(&res), VXDBRET_INVHANDLE);
}

TEST_F(VxdbSession, LogonAndLogoutCallbacks) {
  StandIn srv;
  Session s;
  g_calls = 0;
  ASSERT_EQ(vxdbSetCallback(s.h, VXDB_ON_SESSION_LOGOUT, count_call), VXDBRET_OK);
  // The logon callback runs after the logon has succeeded. Its refusal becomes the result and the
  // kept error but does not undo the connection, so the caller still has to log off.
  ASSERT_EQ(vxdbSetCallback(s.h, VXDB_ON_SESSION_LOGON, logon_refused), VXDBRET_OK);
  EXPECT_EQ(s.logon(srv), VXDBRET_CALLBACK_10);
  EXPECT_TRUE(vxdbIsActiveSession(s.h));  // stays logged on
  EXPECT_EQ(vxdbGetError(s.h), VXDBRET_CALLBACK_10);
  EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
  // Just the logout callback counted, because the logon slot held logon_refused until now.
  EXPECT_EQ(g_calls, 1);
  ASSERT_EQ(vxdbSetCallback(s.h, VXDB_ON_SESSION_LOGON, count_call), VXDBRET_OK);
  EXPECT_EQ(s.logon(srv), VXDBRET_OK);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
}

// Keeps the mode the handler was called with, which shows that the forwarder hands it through
// unchanged.
int32_t g_mode = 0;
int32_t answer_yes(int32_t mode, const char *message, int32_t defans, void *extra) {
  (void)message, (void)defans, (void)extra;
  g_mode = mode;
  return 1;
}

TEST_F(VxdbSession, SqlMessagesGoThroughTheForwarder) {
  Session s;
  pVXDBSESSION b = s.block();
  // With no handler set the forwarder gives back the default answer of the call: 0 here and 7 in
  // the next line.
  EXPECT_EQ(b->SQLcallbackXtd(b->SQLcallbackCtx, VXSQLCB_CONFIRM_PRIIDX, "?", 0, nullptr), 0);
  EXPECT_EQ(b->SQLcallbackXtd(b->SQLcallbackCtx, VXSQLCB_WARNING, "?", 7, nullptr), 7);
  ASSERT_EQ(vxdbSetSqlCallBack(s.h, answer_yes), VXDBRET_OK);
  EXPECT_EQ(b->SQLcallbackXtd(b->SQLcallbackCtx, VXSQLCB_CONFIRM_NULKEY_IMP, "?", 0, nullptr), 1);
  EXPECT_EQ(g_mode, VXSQLCB_CONFIRM_NULKEY_IMP);
  // Setting a handler leaves the context alone: it must remain the session, which is how the
  // forwarder finds the handler.
  EXPECT_EQ(b->SQLcallbackCtx, s.h);
}

class VxdbCallbackLib : public VxdbSession {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into its argument, so this has to be a writable array and not
    // a literal.
    char tmpl[] = "/tmp/vxsqlcb-XXXXXX";
    dir_ = mkdtemp(tmpl);
    log_ = dir_ + "/calls";
    // Tells the fixture library where to write down its calls, so it must be set before the
    // library is used.
    setenv("VXSQLCB_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VXSQLCB_LOG");
    // Cleared here as well, because a failed ASSERT can leave a test before its own unsetenv and
    // the next test would inherit the failure.
    unsetenv("VXSQLCB_FAIL");
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
    VxdbSession::TearDown();
  }
  // A file that does not exist reads as an empty string, so "" means that no call was logged.
  std::string calls() const {
    std::ifstream f(log_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static bool loaded(const char *lib) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
    // load it. The handle counts as a reference and must be closed again, or the library would
    // stay loaded because of the check.
    void *h = dlopen(lib, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
  std::string dir_, log_;
};

TEST_F(VxdbCallbackLib, LoadRegisterAndUnload) {
  Session s;
  pVXDBSESSION b = s.block();
  // The last argument asks for registration right after loading, which is the one call expected in
  // the log.
  ASSERT_EQ(vxdbLoadCallbackLib(s.h, VXSQLCBK_FIXTURE, "vxsqlcbk.ini", 1), VXDBRET_OK);
  EXPECT_EQ(calls(), "vxsqlSetCallback vxsqlcbk.ini\n");
  ASSERT_NE(b->hLib, nullptr);
  // The session's entries must be those of the loaded library and no longer the built-in set
  // registered at allocation.
  EXPECT_EQ(reinterpret_cast<void *>(b->RegisterSDK), dlsym(b->hLib, "vxsqlSetCallback"));
  EXPECT_EQ(reinterpret_cast<void *>(b->UnRegisterSDK), dlsym(b->hLib, "vxsqlEndCallback"));
  EXPECT_EQ(reinterpret_cast<void *>(b->SDKLoaded), dlsym(b->hLib, "vxsqlCallbackLoaded"));
  EXPECT_EQ(b->RegisteredSDK, 1);
  EXPECT_EQ(vxdbGetError(s.h), 0);
  ASSERT_EQ(vxdbUnLoadCallbackLib(s.h, 0), VXDBRET_OK);
  EXPECT_EQ(calls(), "vxsqlSetCallback vxsqlcbk.ini\nvxsqlEndCallback -\n");
  EXPECT_EQ(b->hLib, nullptr);
  EXPECT_EQ(b->RegisteredSDK, 0);
  EXPECT_FALSE(loaded(VXSQLCBK_FIXTURE));
  // Without the register flag nothing is called.
  ASSERT_EQ(vxdbLoadCallbackLib(s.h, VXSQLCBK_FIXTURE, "x.ini", 0), VXDBRET_OK);
  EXPECT_EQ(b->RegisteredSDK, 0);
  // Taken before the unload call, because the test has to close this reference itself further
  // down.
  void *lib = b->hLib;
  ASSERT_EQ(vxdbUnLoadCallbackLib(s.h, 1), VXDBRET_OK);  // unregister only: stays loaded
  EXPECT_TRUE(loaded(VXSQLCBK_FIXTURE));
  dlclose(lib);  // the reference the session left, so that later tests start unloaded
  EXPECT_EQ(calls(), "vxsqlSetCallback vxsqlcbk.ini\nvxsqlEndCallback -\n");
}

TEST_F(VxdbCallbackLib, FailuresOfTheLibrary) {
  Session s;
  pVXDBSESSION b = s.block();
  EXPECT_EQ(vxdbLoadCallbackLib(s.h, "/nonexistent/libnone.so", "x.ini", 1), VXDBRET_INVCALLBACK);
  EXPECT_EQ(vxdbGetError(s.h), VXDBRET_INVCALLBACK);
  // Opening failed before anything was replaced, so the built-in entry is still in place.
  EXPECT_EQ(reinterpret_cast<void *>(b->RegisterSDK), reinterpret_cast<void *>(vxsqlSetCallback));
  EXPECT_EQ(vxdbLoadCallbackLib(s.h, nullptr, "x.ini", 1), VXDBRET_INVCALLBACK);
  // Makes the fixture's registration fail. The 4117 does not reach the caller: the session turns
  // it into VXDBRET_CALLBACK_9, unloads the library and clears the entries.
  setenv("VXSQLCB_FAIL", "4117", 1);
  EXPECT_EQ(vxdbLoadCallbackLib(s.h, VXSQLCBK_FIXTURE, "x.ini", 1), VXDBRET_CALLBACK_9);
  EXPECT_EQ(vxdbGetError(s.h), VXDBRET_CALLBACK_9);
  EXPECT_FALSE(loaded(VXSQLCBK_FIXTURE));
  EXPECT_EQ(b->hLib, nullptr);
  // Unlike after a failed open, the built-in set does not come back: it was given up when the
  // library's entries were taken.
  EXPECT_EQ(b->RegisterSDK, nullptr);
  EXPECT_EQ(b->UnRegisterSDK, nullptr);
  unsetenv("VXSQLCB_FAIL");
  // A library without the register entry loads and registers nothing.
  ASSERT_EQ(vxdbLoadCallbackLib(s.h, VXSQLCBK_NOSET, "x.ini", 1), VXDBRET_OK);
  EXPECT_EQ(b->RegisterSDK, nullptr);
  EXPECT_NE(b->UnRegisterSDK, nullptr);
  ASSERT_EQ(vxdbUnLoadCallbackLib(s.h, 0), VXDBRET_OK);
  ForeignBlock res{VXDB_RESOURCE_HANDLE, nullptr};
  EXPECT_EQ(vxdbLoadCallbackLib(&res, VXSQLCBK_FIXTURE, "x.ini", 1), VXDBRET_NOTSESSION);
}

TEST_F(VxdbCallbackLib, NotWhileLoggedOnAndFreeLeavesItLoaded) {
  StandIn srv;
  void *lib = nullptr;
  {
    Session s;
    ASSERT_EQ(s.logon(srv), VXDBRET_OK);
    // The refusal comes before the library is opened, which is why it is neither loaded nor
    // mentioned in the log.
    EXPECT_EQ(vxdbLoadCallbackLib(s.h, VXSQLCBK_FIXTURE, "x.ini", 1), VXDBRET_ISACTIVE);
    EXPECT_EQ(vxdbUnLoadCallbackLib(s.h, 0), VXDBRET_ISACTIVE);
    EXPECT_FALSE(loaded(VXSQLCBK_FIXTURE));
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
    ASSERT_EQ(vxdbLoadCallbackLib(s.h, VXSQLCBK_FIXTURE, "x.ini", 1), VXDBRET_OK);
    // Noted while the session still exists; the block is gone at the end of this scope, and the
    // handle is needed to close the library.
    lib = s.block()->hLib;
  }
  // Freed: unregistered once, the library left loaded.
  EXPECT_EQ(calls(), "vxsqlSetCallback x.ini\nvxsqlEndCallback -\n");
  EXPECT_TRUE(loaded(VXSQLCBK_FIXTURE));
  dlclose(lib);
}

TEST_F(VxdbSessionOn, ServerAnswers) {
  char name[16];
  // The name and its terminator need 8 bytes, yet 9 are refused: the function asks for room for 10
  // whatever the name's length.
  EXPECT_EQ(vxdbGetProductName(h(), name, 9), VXDBRET_ARGSMALL);
  ASSERT_EQ(vxdbGetProductName(h(), name, 10), VXDBRET_OK);
  EXPECT_STREQ(name, "Vexelon");
  // Numbers outside the table of configuration words, at either end, answer 0 and are not errors.
  EXPECT_EQ(vxdbGetSystemConfig(h(), 256), 0);
  EXPECT_EQ(vxdbGetSystemConfig(h(), -1), 0);
  // The path separator comes back as its character code.
  EXPECT_EQ(vxdbGetSystemConfig(h(), 150), '/');
  EXPECT_EQ(vxdbGetSystemConfig(h(), 1), 12);
  int32_t most = 0;
  ASSERT_EQ(vxdbGetMaxConnections(h(), &most), VXDBRET_OK);
  EXPECT_EQ(most, vxdbGetSystemConfig(h(), 100));
  EXPECT_EQ(vxdbGetMaxConnections(h(), nullptr), VXDBRET_NULARG);
  VXDATETIME before = 0, after = 0;
  // The local time is taken before and after the server's, so the two form the bounds the server's
  // time must fall between.
  ASSERT_EQ(vxdbCurrentDateTime(&before), VXDBRET_OK);
  VXDATETIME server = vxdbServerDateTime(h());
  ASSERT_EQ(vxdbCurrentDateTime(&after), VXDBRET_OK);
  EXPECT_EQ(vxdbGetError(h()), 0);
  // Timestamps count days: a few seconds either side.
  EXPECT_GE(server, before - 5.0 / 86400);
  EXPECT_LE(server, after + 5.0 / 86400);
  EXPECT_TRUE(vxdbIsPrimaryServer(h()));
  EXPECT_FALSE(vxdbIsSQLServer(h()));
  EXPECT_EQ(vxdbSetCurrentNodeName(h(), "node7"), VXDBRET_OK);
  // The password is not handed out even to the session that logged on with it.
  EXPECT_EQ(vxdbGetUserPassword(h()), nullptr);
  EXPECT_EQ(vxdbGetError(h()), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbGetFailOverState(h()), 0);
  ASSERT_EQ(vxdbLogout(h()), VXDBRET_OK);
  // 0 is the failure value of this call, so the reason has to be read from the session's error.
  EXPECT_EQ(vxdbServerDateTime(h()), 0);
  EXPECT_EQ(vxdbGetError(h()), VXDBRET_NOTACTIVE);
  EXPECT_FALSE(vxdbIsPrimaryServer(h()));
  EXPECT_EQ(vxdbSetCurrentNodeName(h(), "node7"), VXDBRET_NOTACTIVE);
}

TEST_F(VxdbSession, SqlServerOnlyWithTheSqlEngine) {
  struct Case {
    bool sql;
  };
  const Case kCases[] = {{false}, {true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sql);
    StandIn srv(c.sql ? std::vector<std::string>{"--sql"} : std::vector<std::string>{});
    Session s;
    ASSERT_EQ(s.logon(srv), VXDBRET_OK);
    EXPECT_EQ(vxdbIsSQLServer(s.h), c.sql ? 1 : 0);
    EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
    // The answer belongs to the connection: once it is gone the result is 0 for a server with the
    // SQL engine too.
    EXPECT_EQ(vxdbIsSQLServer(s.h), 0);
  }
}

TEST_F(VxdbSession, PropertiesOfAnInactiveSession) {
  Session s;
  EXPECT_EQ(vxdbSetSessionParams(s.h, VX_BUFS, 20), VXDBRET_OK);
  EXPECT_EQ(vxdbGetSessionParams(s.h, VX_BUFS), 20);
  // 6 is not a parameter. The setter refuses it, but the getter just answers 0, which cannot be
  // told from a stored 0.
  EXPECT_EQ(vxdbSetSessionParams(s.h, static_cast<VXSESSION_PARAM>(6), 1), VXDBRET_INVARG);
  EXPECT_EQ(vxdbGetSessionParams(s.h, static_cast<VXSESSION_PARAM>(6)), 0);
  // A null handle gets the session type's own code here and not VXDBRET_NULHANDLE.
  EXPECT_EQ(vxdbSetSessionType(nullptr, VXSESSION_SQLINTERNAL), VXDBRET_INVSESSIONTYPE);
  // Splits the type as allocation does: the internal mark goes to its own field and the plain type
  // is stored. Setting a plain type afterwards takes the mark and the logon-only flag away.
  ASSERT_EQ(vxdbSetSessionType(s.h, VXSESSION_SERVER), VXDBRET_OK);
  EXPECT_EQ(vxdbGetSessionType(s.h), VXSESSION_VEXEL);
  EXPECT_EQ(s.block()->srvinternal, 1);
  ASSERT_EQ(vxdbSetSessionType(s.h, VXSESSION_VXDB), VXDBRET_OK);
  EXPECT_EQ(s.block()->srvinternal, 0);
  EXPECT_EQ(vxdbGetLogonOnly(s.h), 0);

  char path[8];
  EXPECT_EQ(vxdbGetSessionPath(s.h, nullptr, 8), VXDBRET_INVARG);
  // One byte is enough for an empty path, which needs just its terminator.
  ASSERT_EQ(vxdbGetSessionPath(s.h, path, 1), VXDBRET_OK);
  EXPECT_STREQ(path, "");
  ASSERT_EQ(vxdbSetSessionPath(s.h, "/srv/db"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetSessionPath(s.h, path, 7), VXDBRET_ARGSMALL);  // no room for the terminator
  ASSERT_EQ(vxdbGetSessionPath(s.h, path, 8), VXDBRET_OK);
  EXPECT_STREQ(path, "/srv/db");

  EXPECT_EQ(vxdbSetSessionSSLParams(s.h, VXDB_SSL_CERT, nullptr), VXDBRET_ARGNUL);
  EXPECT_EQ(vxdbSetSessionSSLParams(s.h, static_cast<VXSESSIONSSL_PARAM>(3), "x"), VXDBRET_INVARG);
  EXPECT_FALSE(vxdbIsSSLActive(s.h));
  // Setting a certificate is what switches SSL on, and switching SSL off drops the certificate
  // again.
  ASSERT_EQ(vxdbSetSessionSSLParams(s.h, VXDB_SSL_CERT, "ca.pem"), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsSSLActive(s.h));
  EXPECT_STREQ(s.block()->ssl_cert, "ca.pem");
  ASSERT_EQ(vxdbSetSSL(s.h, 0), VXDBRET_OK);
  EXPECT_EQ(s.block()->ssl_cert, nullptr);

  ASSERT_EQ(vxdbSetPathPrefix(s.h, "/srv/data"), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetPathPrefix(s.h), "/srv/data");
  ASSERT_EQ(vxdbClearPathPrefix(s.h), VXDBRET_OK);
  EXPECT_EQ(vxdbGetPathPrefix(s.h), nullptr);
  EXPECT_EQ(vxdbSetSessionExclusive(s.h, 1), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsSessionExclusive(s.h));
  EXPECT_EQ(vxdbGetDatabaseCount(s.h), -1);  // no dictionary open
  EXPECT_EQ(vxdbSetKeepLock(s.h, VXKEEP_OUT), VXDBRET_OK);
  EXPECT_EQ(vxdbGetKeepLock(s.h), VXKEEP_OUT);

  // The value types' session defaults.
  EXPECT_EQ(vxdbGetDefDateType(s.h), VXDATE_MDCY);
  ASSERT_EQ(vxdbSetDefDateType(s.h, VXDATE_DMCY), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDefDateType(s.h), VXDATE_DMCY);
  // A type out of range and the "default" type itself are both refused, and the date type set
  // before stays in force.
  EXPECT_EQ(vxdbSetDefDateType(s.h, static_cast<VXDATE_TYPE>(7)), VXDBRET_INVFORMAT);
  EXPECT_EQ(vxdbSetDefDateType(s.h, VXDATE_DEF), VXDBRET_INVFORMAT);
  EXPECT_EQ(vxdbGetDefDateType(s.h), VXDATE_DMCY);
  ASSERT_EQ(vxdbSetDefTimeType(s.h, VXTIME_HHMST), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDefTimeType(s.h), VXTIME_HHMST);
  EXPECT_EQ(vxdbSetDefTimeType(s.h, static_cast<VXTIME_TYPE>(12)), VXDBRET_INVTYPE);
  EXPECT_EQ(vxdbGetDefTimeType(s.h), VXTIME_HHMST);

  // What an embedded engine would have.
  EXPECT_EQ(vxdbSetLocalDirectory(s.h, "/tmp"), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbSetTempPath(s.h, "/tmp"), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbStartDatabaseEngine(nullptr), nullptr);
  EXPECT_EQ(vxdbAcquireSessionId(s.h), 0);
  EXPECT_EQ(vxdbGetLibType(nullptr), 228);
}

TEST_F(VxdbSession, SslSettingsRefusedWhileLoggedOn) {
  StandIn srv;
  Session s;
  ASSERT_EQ(s.logon(srv), VXDBRET_OK);
  EXPECT_EQ(vxdbSetSessionSSLParams(s.h, VXDB_SSL_CERT, "ca.pem"), VXDBRET_ISACTIVE);
  // The refused call must not have switched SSL on halfway.
  EXPECT_FALSE(vxdbIsSSLActive(s.h));
  EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
}

// A certificate authority and a server certificate for 127.0.0.1, made
// with the openssl program in a private directory.
class TlsFiles {
 public:
  TlsFiles() {
    char tmpl[] = "/tmp/vxdb-tls-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The steps run in order and stop at the first failure, since the server certificate needs the
    // key and certificate of ca1.
    ok_ = ca("ca1") && ca("ca2") && leaf("srv", "ca1");
  }
  ~TlsFiles() { (void)!system(("rm -rf " + dir_).c_str()); }
  TlsFiles(const TlsFiles &) = delete;
  TlsFiles &operator=(const TlsFiles &) = delete;
  bool ok() const { return ok_; }
  std::string path(const std::string &f) const { return dir_ + "/" + f; }

 private:
  // The tool's output is thrown away; an exit status of 0 is the sign of success.
  bool run(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
  bool ca(const std::string &n) {
    return run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
               " -subj /CN=" + n + " -addext basicConstraints=critical,CA:TRUE"
               " -addext keyUsage=critical,keyCertSign,cRLSign"
               " -keyout " + path(n + ".key") + " -out " + path(n + ".pem"));
  }
  // Makes a key and a signing request first, then has the authority named by the second argument
  // sign the request.
  bool leaf(const std::string &n, const std::string &by) {
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before openssl reads it. It names the server's address, which a client that
    // verifies the peer compares.
    std::ofstream(path(n + ".ext")) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    return run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + n +
               " -keyout " + path(n + ".key") + " -out " + path(n + ".csr")) &&
           run("openssl x509 -req -days 2 -in " + path(n + ".csr") + " -CA " + path(by + ".pem") +
               " -CAkey " + path(by + ".key") + " -CAcreateserial -extfile " + path(n + ".ext") +
               " -out " + path(n + ".pem"));
  }
  std::string dir_;
  bool ok_ = false;
};

// Logons over TLS: the certificate file and the debug log go to the
// communication options, the server name gets the TLS protocol.
TEST_F(VxdbSession, LogonOverTls) {
  TlsFiles tls;
  ASSERT_TRUE(tls.ok());
  StandIn srv({"--tls", tls.path("srv.pem"), tls.path("srv.key")});
  struct Case {
    const char *what, *ca;
    bool debug;
    VXDBRET r;
  };
  // The server keeps the same certificate in both rows and just the authority the client trusts
  // changes. ca2 is a valid authority that did not sign it, so that logon ends with 1104.
  const Case kCases[] = {
      {"the server's issuer trusted, with a debug log", "ca1", true, VXDBRET_OK},
      {"a CA that did not sign it", "ca2", false, 1104},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_EQ(vxdbSetSessionSSLParams(s.h, VXDB_SSL_CERT, tls.path(std::string(c.ca) + ".pem").c_str()),
              VXDBRET_OK);
    std::string log = tls.path(std::string(c.ca) + ".log");
    if (c.debug) {
      ASSERT_EQ(vxdbSetSessionSSLParams(s.h, VXDB_SSL_DEBUG, log.c_str()), VXDBRET_OK);
    }
    EXPECT_EQ(s.logon(srv), c.r);
    EXPECT_EQ(vxdbIsActiveSession(s.h), c.r == VXDBRET_OK ? 1 : 0);
    if (c.r == VXDBRET_OK) {
      EXPECT_EQ(vxdbGetSessionId(s.h) > 0, true);  // requests travel
      EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
      EXPECT_FALSE(vxdbIsSSLActive(s.h));  // a reset forgets the TLS settings
    }
    std::ifstream f(log);
    // The log exists only where the debug parameter was set, which shows that the setting reached
    // the engine client.
    EXPECT_EQ(f.good(), c.debug);
  }
  // Without TLS the server does not take the logon.
  Session plain;
  EXPECT_NE(plain.logon(srv), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsActiveSession(plain.h));
  // The refused logons must not have brought the server down.
  EXPECT_TRUE(srv.alive());
}

// What the engine client answers passes through the session unchanged:
// the results, and the refusals kept as the session's error.
TEST_F(VxdbSession, EngineOptionsPassThrough) {
  Session s;
  // Without a connection the engine refuses with 129; the same arguments are accepted after the
  // logon.
  EXPECT_EQ(vxdbSETENCRYPT(s.h, nullptr, nullptr, 0), 129);  // not logged on
  StandIn srv;
  ASSERT_EQ(s.logon(srv), VXDBRET_OK);
  // An option number the engine client does not know comes back as 446 and becomes the session's
  // error.
  EXPECT_EQ(vxdbSetCommProtocolOption(s.h, 999, "x"), 446);
  EXPECT_EQ(vxdbGetError(s.h), 446);
  EXPECT_EQ(vxdbSetClientLibraryOption(s.h, 999, "x"), 446);
  EXPECT_EQ(vxdbSETENCRYPT(s.h, nullptr, nullptr, 0), VXDBRET_OK);  // switched off
  EXPECT_EQ(vxdbSETENCRYPT(s.h, "98", "key", 3), 116);
  EXPECT_EQ(vxdbGetError(s.h), 116);
  ForeignBlock res{VXDB_RESOURCE_HANDLE, nullptr};
  EXPECT_EQ(vxdbSETENCRYPT(&res, nullptr, nullptr, 0), VXDBRET_NOTSESSION);
  EXPECT_EQ(vxdbSetCommProtocolOption(&res, 1, ""), VXDBRET_NOTSESSION);
  vxdbResetFailOverState(s.h);
  EXPECT_EQ(vxdbGetFailOverState(s.h), 0);
  EXPECT_EQ(vxdbGetFailOverState(&res), 0);
  int32_t before = vxdbGetVexelOWNER();
  EXPECT_EQ(before, vxOWNER());
  // Sets the value that was just read, so the owner is the same for whatever runs later.
  vxdbSetVexelOWNER(before);
  EXPECT_EQ(vxdbGetVexelOWNER(), before);
  EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
}

// An attached session takes the lock mode the engine reports.
TEST_F(VxdbSession, AttachTakesTheEnginesLockMode) {
  StandIn srv;
  Session a, b;
  ASSERT_EQ(a.logon(srv), VXDBRET_OK);
  ASSERT_EQ(vxdbLock(a.h, VXLOCK_READ), VXDBRET_OK);
  ASSERT_EQ(vxdbAttachSession(b.h, a.h, VXATTACH_SESSION, 0), VXDBRET_OK);
  // b never asked for a lock mode; it has read because a set it on the shared connection.
  EXPECT_EQ(b.block()->lockmode, VXLOCK_READ);
  EXPECT_FALSE(vxdbIsTransActive(b.h));
  EXPECT_EQ(vxdbDetachSession(b.h), VXDBRET_OK);
  EXPECT_EQ(vxdbUnlock(a.h), VXDBRET_OK);
  EXPECT_EQ(vxdbLogout(a.h), VXDBRET_OK);
}

// Freeing a thread's last session detaches the thread from the engine's
// thread layer; freeing one of two does not.
TEST_F(VxdbSession, TheLastSessionOfAThreadDetachesIt) {
  // The thread that starts the layer keeps its block; a later thread is
  // attached by its first session.
  int32_t started = vxThrdInit(3, 0, nullptr);
  ASSERT_TRUE(started == 0 || started == 125);
  // Runs in a new thread because the one that started the layer keeps its block, which would hide
  // the detach being tested.
  std::thread t([] {
    // Allocated by hand, since the test looks at the thread layer between the two frees.
    VXHANDLE a = vxdbAllocSession(VXSESSION_VEXEL), b = vxdbAllocSession(VXSESSION_VEXEL);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(vxThrdGet(), nullptr);
    EXPECT_EQ(vxdbFreeSession(a), VXDBRET_OK);
    EXPECT_NE(vxThrdGet(), nullptr);
    EXPECT_EQ(vxdbFreeSession(b), VXDBRET_OK);
    EXPECT_EQ(vxThrdGet(), nullptr);
  });
  // The thread must be finished before TearDown ends the layer it works on.
  t.join();
}

// The number handed out is the lowest free one, starting at 1. With 1, 2 and 3 taken, releasing 2
// makes the next answer 2 and not 4. _batch_count follows the numbers in use: releasing 3 leaves
// two.
TEST_F(VxdbSession, BatchNumbers) {
  Session s;
  pVXDBSESSION b = s.block();
  EXPECT_EQ(_vxdbAvalilableBatchNo(b), 1);
  EXPECT_EQ(_vxdbAvalilableBatchNo(b), 2);
  EXPECT_EQ(_vxdbAvalilableBatchNo(b), 3);
  _vxdbReleaseBatchNo(b, 2);
  EXPECT_EQ(_vxdbAvalilableBatchNo(b), 2);
  _vxdbReleaseBatchNo(b, 3);
  EXPECT_EQ(b->_batch_count, 2);
  EXPECT_EQ(_vxdbAvalilableBatchNo(b), 3);
}

// Has an empty body because the test checks that the function can be registered, not that it is
// called.
void twice(void **args, void *result) { (void)args, (void)result; }

TEST_F(VxdbSession, UserDefinedFunctionsReachTheSession) {
  StandIn srv;
  Session s;
  ASSERT_EQ(s.logon(srv), VXDBRET_OK);
  const int32_t args[1] = {51};
  EXPECT_EQ(vxdbAddUserDefFunc(s.h, "twice", twice, 51, args, 1),
            VXDBRET_OK);
  ForeignBlock res{VXDB_RESOURCE_HANDLE, nullptr};
  EXPECT_EQ(vxdbAddUserDefFunc(&res, "twice", twice, 51, args, 1),
            VXDBRET_NOTSESSION);
  EXPECT_EQ(vxdbLogout(s.h), VXDBRET_OK);
}

}  // namespace

// Defined in C code, hence the C linkage. It answers 0 when its checks hold.
extern "C" int vxdbhndl_c_checks(void);
// A plain TEST without the fixture, so no TearDown ends the thread layer after it.
TEST(VxdbHandlesFromC, SessionBlockAndNames) { EXPECT_EQ(vxdbhndl_c_checks(), 0); }
