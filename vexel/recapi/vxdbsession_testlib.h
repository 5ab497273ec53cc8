// The record API tests' session: a type-1 session logged on to a stand-in
// of its own, freed after each test (vxdbcreate_test.cpp and the other
// table-file tests).
#ifndef VEXEL_RECAPI_VXDBSESSION_TESTLIB_H
#define VEXEL_RECAPI_VXDBSESSION_TESTLIB_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbsess.h"

namespace vxdb_test {

class StandInSession : public ::testing::Test {
 protected:
  // args: the stand-in's own options (say "--flavour", "1").
  explicit StandInSession(std::vector<std::string> args = {}) : srv_(std::move(args)) {}
  void SetUp() override {
    VXDBRET st = -1;
    session_ = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(session_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
  }
  void TearDown() override {
    if (session_) {
      EXPECT_EQ(vxdbFreeSession(session_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  // Whether the stand-in's data directory holds that file.
  bool exists(const std::string &name) const {
    struct stat st;
    return stat((srv_.dir() + "/" + name).c_str(), &st) == 0;
  }
  standin_test::StandIn srv_;
  VXHANDLE session_ = nullptr;
};

}  // namespace vxdb_test

#endif
