// The comparison of a structure dump of the SQL system tables with the
// reference dumps of the catalog versions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vexel/vxsqlimp.h"

namespace {

// Builds one table's section of a dump: two 33-byte fields, one index and one segment. Only the
// name, dreclen and slength vary, so equal arguments give identical text and sections can be
// joined into a whole dump. The address 0x21 of the second field is 33, the end of the first, and
// the key length 66 is both fields together.
std::string table_dump(const std::string &name, int reclen, int seglen) {
  const std::string sep4 = "    " + std::string(60, '-') + "\n", sep8 = "        " + std::string(56, '-') + "\n",
                    sep12 = "            " + std::string(52, '-') + "\n";
  char field[128];
  std::string d = "   Table status => name: " + name + ", active: YES, uid: 7, datno: 3, database: vexelSQL\n";
  d += "    Table DODA:\n" + sep4;
  std::snprintf(field, sizeof field, "    %-32s fadr     %-12s flen\n", "fsymb", "ftype");
  d += field + sep4;
  std::snprintf(field, sizeof field, "    %-32s %8s %-12s %d\n", "tbl", "0x0", "VX_FSTRING", 33);
  d += field;
  std::snprintf(field, sizeof field, "    %-32s %8s %-12s %d\n", "owner", "0x21", "VX_FSTRING", 33);
  d += field + sep4;
  d += "    Table IFIL\n" + sep4;
  d += "    pfilnam: /data/vexelSQL.psd!" + name + "\n    dfilno : 3\n    dreclen: " + std::to_string(reclen) +
       "\n    dxtdsiz: 4096\n    dfilmod: 0\n    ixtdsiz: 4096\n    ifilmod: 0\n    rfstfld: tbl\n"
       "    tlstfld: owner\n    tfilno:  3\n    dnumidx: 1\n";
  d += sep8 + "        IIDX[0]\n" + sep8;
  d += "        ikeylen: 66\n        ikeytyp: 0\n        ikeydup: 0\n        inulkey: 0\n        iempchr: 32\n"
       "        ridxnam: " + name + "idx\n        aidxnam: \n        inumseg: 1\n";
  d += sep12 + "            ISEG[0]\n" + sep12;
  d += "            soffset: 0\n            slength: " + std::to_string(seglen) + "\n            segmode: 0\n";
  d += sep4;
  return d;
}

// Gives each test its own empty working directory, because the dumps and the stversion directory
// are named by relative paths. The working directory belongs to the whole process, so it has to be
// put back after the test.
class SqlDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/sqldmpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // The process leaves the directory before it is removed, and the next SetUp reads its starting
    // point from here.
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  void write(const std::string &path, const std::string &text) {
    std::ofstream f(path);
    f << text;
  }
  // Collects the texts in the order they were recorded and frees the records, which belong to the
  // caller after a check. The strings go before the record that holds their pointers. The entries
  // of e dangle afterwards, so each result can be read only once.
  std::vector<std::string> messages(DICTERROR **e, int32_t n) {
    std::vector<std::string> m;
    for (int32_t i = 0; i < n; i++) {
      m.push_back(e[i]->errormsg);
      std::free(e[i]->tblnam), std::free(e[i]->idxnam), std::free(e[i]->fldnam), std::free(e[i]->errormsg);
      std::free(e[i]);
    }
    return m;
  }
  std::string dir_, cwd_;
};

TEST_F(SqlDumps, VersionsFoundComparedAndMissing) {
  const std::string current = table_dump("syscolumns", 200, 33) + table_dump("systables", 180, 33);
  write("current.dmp", current);
  // VXSQL_NOTMATCH on entry makes the call look for a version that matches; a definite version, as
  // set further down, names the one reference to compare with.
  VXSQL_VERSION v = VXSQL_NOTMATCH;
  DICTERROR *errs[100];
  // Starts non-zero so that the test for 0 below shows the call itself resetting the count.
  int32_t n = 5;
  // No reference directory at all.
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion("current.dmp", &v, errs, &n), VXDBRET_NOTFOUND);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(mkdir("stversion", 0755), 0);
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion("current.dmp", &v, errs, &n), VXDBRET_NOTFOUND);
  // A copy of itself as version 2 (another superfile path is no
  // difference); version 1 lacks a table.
  std::string copy = current;
  // The search resumes where the replacement begins; it ends because the new path does not contain
  // "/data/" again.
  for (size_t p = 0; (p = copy.find("/data/", p)) != std::string::npos;) copy.replace(p, 6, "/other/place/");
  write("stversion/sqldict_fdd_v2.dmp", copy);
  write("stversion/sqldict_fdd_v1.dmp", table_dump("syscolumns", 200, 33));
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion("current.dmp", &v, errs, &n), VXDBRET_OK);
  EXPECT_EQ(v, VXSQL_VER2);
  v = VXSQL_VER2;
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion("current.dmp", &v, errs, &n), VXDBRET_OK);
  EXPECT_EQ(n, 0);
  v = VXSQL_VER1;
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion("current.dmp", &v, errs, &n), VXDBRET_DIFFERENT);
  EXPECT_EQ(messages(errs, n), (std::vector<std::string>{"Unexpected table - [systables]"}));
  // The other way round a table is missing, and differences inside a
  // table are each recorded.
  write("short.dmp", table_dump("syscolumns", 200, 33));
  v = VXSQL_VER2;
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion("short.dmp", &v, errs, &n), VXDBRET_DIFFERENT);
  EXPECT_EQ(messages(errs, n), (std::vector<std::string>{"Missing table - [systables]"}));
  // Two values of syscolumns differ from version 2, 204 against 200 and 32 against 33. The
  // messages give the dump's value first and the reference's second; systables is equal and adds
  // none.
  write("changed.dmp", table_dump("syscolumns", 204, 32) + table_dump("systables", 180, 33));
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion("changed.dmp", &v, errs, &n), VXDBRET_DIFFERENT);
  EXPECT_EQ(messages(errs, n), (std::vector<std::string>{"Mismatch IFIL (dreclen) info - [204] should be [200]",
                                                         "Mismatch ISEG (slength) info - [32] should be [33]"}));
  // A dump that is not there.
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion("nosuch.dmp", &v, errs, &n), VXDBRET_NOSUCHPATH);
}

}  // namespace
