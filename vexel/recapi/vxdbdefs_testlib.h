// Test helpers of the table-definition units: a session that needs no
// server, and a table allocated on it, both freed with the test.
#ifndef VEXEL_RECAPI_VXDBDEFS_TESTLIB_H
#define VEXEL_RECAPI_VXDBDEFS_TESTLIB_H

#include <gtest/gtest.h>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"

namespace vxdb_test {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VXDBRET st = -1;
    session_ = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    table_ = vxdbAllocTable(session_);
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    if (table_) {
      EXPECT_EQ(vxdbFreeTable(table_), VXDBRET_OK);
    }
    if (session_) {
      EXPECT_EQ(vxdbFreeSession(session_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  VXHANDLE session() const { return session_; }
  VXHANDLE table() const { return table_; }
  pVXDBTABLE block() const { return static_cast<pVXDBTABLE>(table_); }
  VXDBRET error() const { return vxdbGetError(session_); }

 private:
  VXHANDLE session_ = nullptr;
  VXHANDLE table_ = nullptr;
};

}  // namespace vxdb_test

#endif
