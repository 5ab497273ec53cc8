// The SQL database "vexelSQL" of the tests: a database of the record API
// on a stand-in whose dictionary holds the system tables the SQL link
// writes, in the layout the stand-in's README gives.
#ifndef VEXEL_SQLLINK_VXSQLCAT_TESTLIB_H
#define VEXEL_SQLLINK_VXSQLCAT_TESTLIB_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vexel/cobfs/vxcbcore.h"
#include "vexel/vxcbxmli.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbtabl.h"

namespace vxsql_test {

struct Column {
  const char *name;
  VXDBTYPE type;
  int32_t length;
};
struct SystemTable {
  const char *name;
  std::vector<Column> columns;
};

// Names are 32 characters and a terminator; flags one character.
inline const std::vector<SystemTable> &system_tables() {
  const Column id{"id", VX_INT4, 4};
  auto name = [](const char *n) { return Column{n, VX_FSTRING, 33}; };
  auto flag = [](const char *n) { return Column{n, VX_FSTRING, 2}; };
  auto num = [](const char *n) { return Column{n, VX_INT4, 4}; };
  static const std::vector<SystemTable> kTables = {
      {"systables",
       {id, name("tbl"), name("creator"), name("owner"), flag("tbltype"), num("tblpctfree"), num("segid"),
        flag("has_pcnstrs"), flag("has_fcnstrs"), flag("has_ccnstrs"), flag("has_ucnstrs"), flag("tbl_status"),
        num("rssid"), {"tbl_origin", VX_FSTRING, 12}, {"tbl_attrib", VX_FSTRING, 16}}},
      {"syscolumns",
       {id, name("col"), name("tbl"), name("owner"), name("coltype"), num("width"), num("scale"), name("collation"),
        name("charset"), num("logicalid"), flag("nullflag"), name("dflt_value")}},
      {"sysindexes",
       {id, num("idxsegid"), name("idxname"), name("idxowner"), name("tbl"), name("tblowner"), name("colname"),
        flag("idxtype"), flag("idxorder"), flag("idxcompress"), flag("idxmethod"), num("idxseq"), num("rssid")}},
      {"systabauth",
       {name("grantor"), name("grantee"), name("tblowner"), name("tbl"), flag("ins"), flag("del"), flag("upd"),
        flag("sel"), flag("exe"), flag("ndx"), flag("alt"), flag("ref")}},
      {"sysidentity", {name("owner"), name("tbl"), num("colid"), {"seed", VX_INT8, 8}, {"incr", VX_INT8, 8}}},
      {"sys_tbl_constrs", {name("owner"), name("tblname"), name("cnstrname"), flag("cnstrtype"), name("idxname")}},
      {"sys_keycol_usage", {name("owner"), name("tblname"), name("cnstrname"), name("colname"), num("colposition")}},
      {"sys_chk_constrs",
       {name("owner"), name("tblname"), name("cnstrname"), num("chkseq"), {"chkclause", VX_FSTRING, 129}}},
      {"sys_chkcol_usage", {name("owner"), name("tblname"), name("cnstrname"), name("colname")}},
      {"syscolauth", {name("grantor"), name("grantee"), name("tblowner"), name("tbl"), name("col")}},
      {"syscolgroupauth", {name("grantee"), name("tblowner"), name("tbl")}},
      {"sysgroupauth", {name("grantee"), name("tblowner"), name("tbl")}},
      {"syssynonyms", {name("screator"), name("sname"), name("stblowner"), name("stbl")}},
      {"sysidcase", {{"db_case_insensitive", VX_BOOL, 1}}},
  };
  return kTables;
}

// Creates the tables in dir, enters them in the connected database db
// and gives sysidcase its one row (case-sensitive unless insensitive).
inline void make_catalog(VXHANDLE session, VXHANDLE db, const std::string &dir, bool insensitive = false) {
  for (const SystemTable &s : system_tables()) {
    SCOPED_TRACE(s.name);
    VXHANDLE t = vxdbAllocTable(session);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbSetTablePath(t, dir.c_str()), VXDBRET_OK);
    for (const Column &c : s.columns) ASSERT_NE(vxdbAddField(t, c.name, c.type, c.length), nullptr) << c.name;
    ASSERT_EQ(vxdbCreateTable(t, s.name, VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbAddTable(db, s.name, dir.c_str()), VXDBRET_OK);
  }
  VXHANDLE t = vxdbAllocTable(db);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "sysidcase", VXOPEN_NORMAL), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsBool(r, 0, insensitive ? 1 : 0), VXDBRET_OK);
  ASSERT_EQ(vxdbWriteRecord(r), VXDBRET_OK);
  vxdbFreeRecord(r);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A 20-byte data file name in dir on session with the COBOL file
// information and the XDD xdd, one key over bytes 0-9.
inline void make_cobol_file(VXHANDLE session, const std::string &dir, const char *name, const char *xdd) {
  VXHANDLE t = vxdbAllocTable(session);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbSetTablePath(t, dir.c_str()), VXDBRET_OK);
  ASSERT_NE(vxdbAddField(t, "rec", VX_ARRAY, 20), nullptr);
  VXHANDLE k = vxdbAddIndex(t, (std::string(name) + "_k0").c_str(), 0, 0, 0);
  ASSERT_NE(k, nullptr);
  ASSERT_NE(vxdbAddSegmentEx(k, 0, 10, VXSEG_REGSEG), nullptr);
  const int mode = VXCREATE_NODELFLD | VXCREATE_NONULFLD | VXCREATE_NOROWID | VXCREATE_NORECBYT;
  ASSERT_EQ(vxdbCreateTable(t, name, static_cast<VXCREATE_MODE>(mode)), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, name, VXOPEN_EXCLUSIVE), VXDBRET_OK);
  // A file the COBOL interface made has no record-API field properties.
  VXHANDLE props = vxdbAllocResource(t, 1, 1, nullptr);
  if (vxdbFindResource(props, 1, 1, 0) == VXDBRET_OK) {
    EXPECT_EQ(vxdbDeleteResource(props), VXDBRET_OK);
  }
  vxdbFreeResource(props);
  RESINFO *ri = RESINFOalloc(RESINFO_MAXKEYS, RESINFO_MAXSEGS);
  ASSERT_NE(ri, nullptr);
  ri->_convention = 1, ri->convention = 'A';
  ri->_minlen = ri->_maxlen = 1, ri->minlen = ri->maxlen = 20;
  VX_ERROR err{};
  EXPECT_EQ(vxcbSaveInfo(vxdbGetDatno(t), ri, nullptr, &err, SAVEINFO_CREATE), 0);
  RESINFOfree(ri);
  VXHANDLE res = vxdbAllocResource(t, 10, 1, "PX!COBX");
  EXPECT_EQ(vxdbAddResource(res, xdd, static_cast<int32_t>(std::strlen(xdd) + 1)), VXDBRET_OK);
  vxdbFreeResource(res);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// The rows of a system table whose column equals value, each as the text
// of the columns asked for ("a|b|c").
inline std::vector<std::string> rows(VXHANDLE db, const char *table, const char *column, const char *value,
                                     const std::vector<const char *> &shown) {
  std::vector<std::string> out;
  VXHANDLE t = vxdbAllocTable(db);
  if (!t || vxdbOpenTable(t, table, VXOPEN_NORMAL) != VXDBRET_OK) {
    if (t) vxdbFreeTable(t);
    return {"cannot open " + std::string(table)};
  }
  VXHANDLE r = vxdbAllocRecord(t);
  const int32_t key = vxdbGetFieldNumber(t, column);
  for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) {
    char buf[256] = {0};
    if (vxdbGetFieldAsString(r, key, buf, sizeof buf) != VXDBRET_OK || std::string(buf) != value) continue;
    std::string line;
    for (const char *c : shown) {
      char v[256] = {0};
      (void)vxdbGetFieldAsString(r, vxdbGetFieldNumber(t, c), v, sizeof v);
      if (!line.empty()) line += '|';
      line += v;
    }
    out.push_back(line);
  }
  vxdbFreeRecord(r);
  vxdbCloseTable(t);
  vxdbFreeTable(t);
  return out;
}

}  // namespace vxsql_test

#endif
