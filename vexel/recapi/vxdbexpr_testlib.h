// The record filters' tests' table on our server (vxdbexpr_test.cpp,
// vxdbrset_test.cpp).
#ifndef VEXEL_RECAPI_VXDBEXPR_TESTLIB_H
#define VEXEL_RECAPI_VXDBEXPR_TESTLIB_H

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"

namespace vxdb_test {

using standin_test::StandIn;

// Two lowercase digits per byte with no separator, so "n1" becomes "6e31"; tests search the
// server's trace for text in this form.
inline std::string hex(const std::string &s) {
  std::string h;
  char b[3];
  // The unsigned type matters: a negative char would widen to ffffff.. and the three-byte buffer
  // would cut it to "ff".
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    h += b;
  }
  return h;
}

// A type-1 session on a stand-in of its own, with a table "amounts" of
// ten records (AMOUNT 1 to 10, NAME "n1" …) indexed by AMOUNT (index 0,
// "byamount") and by NAME (index 1, "byname").
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_ = std::make_unique<StandIn>();
    VXDBRET st = -1;
    session_ = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(session_, srv_->name().c_str(), "alice", "secret"), VXDBRET_OK);
    table_ = vxdbAllocTable(session_);
    ASSERT_NE(table_, nullptr);
    VXHANDLE amount = vxdbAddField(table_, "AMOUNT", VX_INT4, 4);
    ASSERT_NE(vxdbAddField(table_, "NAME", VX_FSTRING, 20), nullptr);
    VXHANDLE ix = vxdbAddIndex(table_, "byamount", 0, 1, 0);
    ASSERT_NE(vxdbAddSegment(ix, amount, VXSEG_REGSEG), nullptr);
    VXHANDLE byname = vxdbAddIndex(table_, "byname", 0, 1, 0);
    ASSERT_NE(vxdbAddSegment(byname, vxdbGetField(table_, 1), VXSEG_REGSEG), nullptr);
    ASSERT_EQ(vxdbCreateTable(table_, "amounts", VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbOpenTable(table_, "amounts", VXOPEN_NORMAL), VXDBRET_OK);
    rec_ = vxdbAllocRecord(table_);
    ASSERT_NE(rec_, nullptr);
    for (int i = 1; i <= 10; i++) {
      ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
      ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 0, i), VXDBRET_OK);
      // As text, "n10" sorts between "n1" and "n2", so the order by NAME differs from the order by
      // AMOUNT.
      ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, ("n" + std::to_string(i)).c_str()), VXDBRET_OK);
      ASSERT_EQ(vxdbWriteRecord(rec_), VXDBRET_OK);
    }
    // amounts() walks in the default index's order, and the tests compare its result with
    // ascending lists.
    ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  }
  void TearDown() override {
    // A failed ASSERT in SetUp still leads here, so either handle may be null. The table goes
    // before the session it was allocated from.
    if (table_) {
      EXPECT_EQ(vxdbFreeTable(table_), VXDBRET_OK);
    }
    if (session_) {
      EXPECT_EQ(vxdbFreeSession(session_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  int count(const std::string &what) const {
    std::string t = srv_->trace();
    int n = 0;
    // Resuming one character past each hit counts overlapping matches too: "aa" occurs twice in
    // "aaa".
    for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) n++;
    return n;
  }
  // The AMOUNT values a walk from the first record gives.
  std::vector<int> amounts(VXHANDLE r) {
    std::vector<int> got;
    // Any status but OK ends the walk, so a read error shows up as a short list. The walk also
    // moves the record's position.
    for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) {
      int32_t v = 0;
      // EXPECT, since ASSERT cannot be used in a function that returns a value.
      EXPECT_EQ(vxdbGetFieldAsSigned(r, 0, &v), VXDBRET_OK);
      got.push_back(v);
    }
    return got;
  }
  // Destroyed with the fixture, after TearDown, so the server object outlives the session's
  // release.
  std::unique_ptr<StandIn> srv_;
  VXHANDLE session_ = nullptr, table_ = nullptr, rec_ = nullptr;
};

}  // namespace vxdb_test

#endif
