// The table-change tests' fixture: a session on a stand-in of its own and
// session tables made and filled through the record API
// (vxdbtchk_test.cpp, vxdbtalt_test.cpp, vxdbtmov_test.cpp).
#ifndef VEXEL_RECAPI_VXDBTALT_TESTLIB_H
#define VEXEL_RECAPI_VXDBTALT_TESTLIB_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"

namespace vxdb_test {

class TableFixture : public StandInSession {
 protected:
  explicit TableFixture(std::vector<std::string> args = {}) : StandInSession(std::move(args)) {}
  void TearDown() override {
    for (VXHANDLE t : tables_) (void)vxdbFreeTable(t);
    StandInSession::TearDown();
  }
  // A table of the fields qty (VX_INT4), code (VX_FSTRING 8) and, unless
  // fixed, note (VX_STRING 20), with the index byqty on qty (duplicates
  // allowed), created with mode and opened in open.
  VXHANDLE make(const char *name, int32_t mode = VXCREATE_NORMAL, bool fixed = true,
                int32_t open = VXOPEN_EXCLUSIVE) {
    VXHANDLE t = vxdbAllocTable(session_);
    EXPECT_NE(t, nullptr);
    if (!t) return nullptr;
    tables_.push_back(t);
    VXHANDLE q = vxdbAddField(t, "qty", VX_INT4, 4);
    EXPECT_NE(vxdbAddField(t, "code", VX_FSTRING, 8), nullptr);
    if (!fixed) {
      EXPECT_NE(vxdbAddField(t, "note", VX_STRING, 20), nullptr);
    }
    VXHANDLE ix = vxdbAddIndex(t, "byqty", VXINDEX_FIXED, 1, 0);
    EXPECT_NE(vxdbAddSegment(ix, q, VXSEG_INTSEG), nullptr);
    EXPECT_EQ(vxdbCreateTable(t, name, static_cast<VXCREATE_MODE>(mode)), VXDBRET_OK);
    EXPECT_EQ(vxdbOpenTable(t, name, static_cast<VXOPEN_MODE>(open)), VXDBRET_OK);
    return t;
  }
  // A record written with qty and code (and note when given).
  static VXDBRET add(VXHANDLE t, int qty, const char *code, const char *note = nullptr) {
    VXHANDLE r = vxdbAllocRecord(t);
    if (!r) return VXDBRET_NOMEMORY;
    VXDBRET e = vxdbClearRecord(r);
    if (!e) e = vxdbSetFieldAsSigned(r, 0, qty);
    if (!e) e = vxdbSetFieldAsString(r, 1, code);
    if (!e && note) e = vxdbSetFieldAsString(r, 2, note);
    if (!e) e = vxdbWriteRecord(r);
    vxdbFreeRecord(r);
    return e;
  }
  // The values of field (as text) of every record in physical order.
  static std::vector<std::string> column(VXHANDLE t, int32_t field) {
    std::vector<std::string> out;
    VXHANDLE r = vxdbAllocRecord(t);
    if (!r) return out;
    (void)vxdbSetDefaultIndex(r, VXDB_PHYSICAL_INDEX);
    for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) {
      char buf[64] = {0};
      if (vxdbIsNullField(r, field))
        out.emplace_back("<null>");
      else if (vxdbGetFieldAsString(r, field, buf, sizeof buf) == VXDBRET_OK)
        out.emplace_back(buf);
      else
        out.emplace_back("<error>");
    }
    vxdbFreeRecord(r);
    return out;
  }
  std::vector<VXHANDLE> tables_;
};

}  // namespace vxdb_test

#endif
