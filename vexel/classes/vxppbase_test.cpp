// VXException's fields and limits, VXBase's null-handle rules and its calls
// on a session of the stand-in, VXHelloWorld.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxpp.h"

namespace {

TEST(VXException, ConstructorsKeepTheirFields) {
  // The source file is the name behind the last '/'; none without one.
  struct Case {
    const char *what;
    VXException ex;
    const char *msg, *file;
    NINT line;
  };
  const Case kCases[] = {
      {"code only", VXException(4001), "", "", 0},
      {"code and message", VXException(4002, "boom"), "boom", "", 0},
      {"code, file and line", VXException(4003, "../vexel/classes/vxppbase.cpp", 17), "",
       "vxppbase.cpp", 17},
      {"all four", VXException(4004, "bad", "/a/b/vxppsess.cpp", 9), "bad", "vxppsess.cpp", 9},
      {"file without slash", VXException(4005, "m", "vxppbase.cpp", 3), "m", "", 3},
      {"null texts", VXException(4006, nullptr, nullptr, 1), "", "", 1},
  };
  NINT code = 4001;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.ex.GetErrorCode(), code++);
    EXPECT_STREQ(c.ex.GetErrorMsg(), c.msg);
    EXPECT_STREQ(c.ex.GetSourceFile(), c.file);
    EXPECT_EQ(c.ex.GetLineNbr(), c.line);
  }
}

TEST(VXException, LongTextsKeep511CharactersAlsoInCopies) {
  const std::string msg(600, 'm');
  const std::string file = "dir/" + std::string(600, 'f');
  VXException ex(4025, msg.c_str(), file.c_str(), 5);
  EXPECT_EQ(std::string(ex.GetErrorMsg()), msg.substr(0, 511));
  EXPECT_EQ(std::string(ex.GetSourceFile()), std::string(511, 'f'));
  VXException copy(ex);
  EXPECT_EQ(std::string(copy.GetErrorMsg()), msg.substr(0, 511));
  EXPECT_EQ(std::string(copy.GetSourceFile()), std::string(511, 'f'));
  EXPECT_EQ(copy.GetErrorCode(), 4025);
  EXPECT_EQ(copy.GetLineNbr(), 5);
}

// A handle-less viewer, as a default VXField is one.
class Bare : public VXBase {};

TEST(VXBase, NullHandleGetErrorAnswersAndSettersThrow) {
  Bare b;
  EXPECT_EQ(b.GetHandle(), nullptr);
  EXPECT_EQ(b.GetError(), VXDBRET_NULHANDLE);
  for (int which = 0; which < 2; which++) {
    SCOPED_TRACE(which ? "ClearError" : "SetError");
    try {
      if (which)
        b.ClearError();
      else
        b.SetError(VXDBRET_INVARG);
      FAIL() << "no exception";
    } catch (const VXException &e) {
      EXPECT_EQ(e.GetErrorCode(), VXDBRET_NULHANDLE);
      EXPECT_STREQ(e.GetErrorMsg(), "Null handle detected in VXBase::SetError");
      EXPECT_STREQ(e.GetSourceFile(), "vxppbase.cpp");
      EXPECT_GT(e.GetLineNbr(), 0);
    }
  }
  try {
    b.GetHandleType();
    FAIL() << "no exception";
  } catch (const VXException &e) {
    EXPECT_EQ(e.GetErrorCode(), VXDBRET_NULHANDLE);
    EXPECT_STREQ(e.GetErrorMsg(), "Invalid handle type");
  }
  // Takes no handle at all.
  EXPECT_NO_THROW(b.GetSystemConfig(0));
}

// Unlock goes through the virtual Lock with mode 0.
class LockRecorder : public VXBase {
 public:
  void Lock(VXLOCK_MODE mode) override { modes += std::to_string((int)mode); }
  std::string modes;
};

TEST(VXBase, UnlockCallsTheOverriddenLockWithFree) {
  LockRecorder r;
  r.Unlock();
  EXPECT_EQ(r.modes, "0");
}

TEST(VXHelloWorld, MarksItsLifeAndHasNoHandle) {
  VXHelloWorld h;
  EXPECT_EQ(h.m_hiworld, 1);
  EXPECT_EQ(h.GetHandle(), nullptr);
}

TEST(VXHelloWorld, AppendsOneLinePerCall) {
  char tmpl[] = "/tmp/vxpphelo-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/hello.txt";
  VXHelloWorld h;
  h.HelloWorld(file.c_str(), "hi there", -7, 4000000000u, 2.5);
  h.HelloWorld(file.c_str(), "again", 1, 2, 0);
  std::ifstream in(file);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_FALSE(std::getline(in, third));
  EXPECT_NE(first.find("{hi there}"), std::string::npos) << first;
  EXPECT_NE(first.find("{-7}"), std::string::npos) << first;
  EXPECT_NE(first.find("{4000000000}"), std::string::npos) << first;
  EXPECT_NE(first.find("{2.5"), std::string::npos) << first;
  EXPECT_NE(second.find("{again}"), std::string::npos) << second;

  // A file that cannot be opened: the record API's -1 with the message.
  try {
    h.HelloWorld((std::string(tmpl) + "/no/such/dir/x").c_str(), "x", 0, 0, 0);
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_EQ(e.GetErrorCode(), -1);
    EXPECT_STREQ(e.GetErrorMsg(), "VXHelloWorld::HelloWorld error.");
    EXPECT_STREQ(e.GetSourceFile(), "vxpphelo.cpp");
  }
  std::remove(file.c_str());
  rmdir(tmpl);
}

// A VXBase viewing a raw session of the record API logged on to a stand-in.
class VXBaseOnSession : public ::testing::Test {
 protected:
  void SetUp() override {
    VXDBRET st = -1;
    raw_ = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(raw_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    base_.SetHandle(raw_);
  }
  void TearDown() override {
    if (raw_) {
      EXPECT_EQ(vxdbFreeSession(raw_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  standin_test::StandIn srv_;
  VXHANDLE raw_ = nullptr;
  Bare base_;
};

TEST_F(VXBaseOnSession, ErrorIsTheSessionsLastError) {
  base_.SetError(VXDBRET_DIVBYZERO);
  EXPECT_EQ(base_.GetError(), VXDBRET_DIVBYZERO);
  EXPECT_EQ(vxdbGetError(raw_), VXDBRET_DIVBYZERO);
  base_.ClearError();
  EXPECT_EQ(base_.GetError(), VXDBRET_OK);
  EXPECT_NE(base_.GetHandleType(), 0);
}

TEST_F(VXBaseOnSession, FailingSettersThrowTheRecordApisCode) {
  struct Case {
    const char *msg;
    void (*call)(VXBase &);
  };
  const Case kCases[] = {
      {"Can't set the default date type", [](VXBase &b) { b.SetDefDateType((VXDATE_TYPE)99); }},
      {"Can't set the default time type", [](VXBase &b) { b.SetDefTimeType((VXTIME_TYPE)99); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.msg);
    try {
      c.call(base_);
      FAIL() << "no exception";
    } catch (const VXException &e) {
      EXPECT_NE(e.GetErrorCode(), VXDBRET_OK);
      EXPECT_STREQ(e.GetErrorMsg(), c.msg);
      EXPECT_STREQ(e.GetSourceFile(), "vxppbase.cpp");
    }
  }
  base_.SetDefDateType(VXDATE_YMD);
  EXPECT_EQ(base_.GetDefDateType(), VXDATE_YMD);
}

TEST_F(VXBaseOnSession, TransactionAndUserTag) {
  int tag = 0;
  base_.SetUserTag(&tag);
  EXPECT_EQ(base_.GetUserTag(), &tag);
  base_.Begin();
  EXPECT_TRUE(base_.IsTransActive());
  base_.Commit();
  EXPECT_FALSE(base_.IsTransActive());
}

TEST_F(VXBaseOnSession, SavePointNumberOrTheSessionsError) {
  // Outside a transaction the record API gives no save point: the
  // exception carries the session's last error.
  try {
    base_.SetSavePoint();
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_STREQ(e.GetErrorMsg(), "Can't set save point");
    EXPECT_NE(e.GetErrorCode(), VXDBRET_OK);
    EXPECT_EQ(e.GetErrorCode(), base_.GetError());
  }
  base_.Begin();
  NINT sp = base_.SetSavePoint();
  EXPECT_GT(sp, 0);
  base_.RestoreSavePoint(sp);
  base_.Abort();
}

}  // namespace
