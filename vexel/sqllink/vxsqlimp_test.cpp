// The SQL import's script of a table, its options and the answers its
// callback gives the link, and the engine-to-SQL type mapping.
#include "vexel/vxsqlimp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbtabl.h"

namespace {

TEST(SqlTypes, EngineTypesMapToSqlTypes) {
  struct Case {
    int32_t type, len, isvlen, binflag;
    SQLType want;
  };
  const int32_t kMax = 2000;
  const Case kCases[] = {
      {VX_BOOL, 1, 0, 0, ID_SQL_BIT},          {VX_CHARU, 1, 0, 0, ID_SQL_TINYINT},
      {VX_INT2U, 2, 0, 0, ID_SQL_SMALLINT},    {VX_INT4, 4, 0, 0, ID_SQL_INTEGER},
      {VX_INT8U, 8, 0, 0, ID_SQL_BIGINT},      {VX_MONEY, 4, 0, 0, ID_SQL_MONEY},
      {VX_NUMBER, 20, 0, VXDB_NUMBER_MONEY, ID_SQL_MONEY},
      {VX_NUMBER, 20, 0, 0, ID_SQL_NUMERIC},   {VX_SFLOAT, 4, 0, 0, ID_SQL_REAL},
      {VX_EFLOAT, 8, 0, 0, ID_SQL_DOUBLE},     {VX_DATE, 4, 0, 0, ID_SQL_DATE},
      {VX_TIME_MS, 4, 0, 0, ID_SQL_TIME},      {VX_TIMES_MS, 8, 0, 0, ID_SQL_TIMESTAMP},
      {VX_ARRAY, 0, 0, 0, ID_SQL_BINARY},      {VX_ARRAY, 2001, 0, 0, ID_SQL_LVARBINARY},
      {VX_FSTRING, 20, 0, 0, ID_SQL_CHAR},     {VX_FPSTRING, 0, 0, 0, ID_SQL_LVARCHAR},
      {VX_STRING, 20, 1, 0, ID_SQL_VARCHAR},   {VX_STRING, 20, 0, 0, ID_SQL_CHAR},
      {VX_STRING, 5000, 0, 0, ID_SQL_LVARCHAR},
      {VX_2STRING, 20, 0, VXDB_BINARY_VARCHAR, ID_SQL_VARCHAR},
      {VX_2STRING, 20, 0, 0, ID_SQL_VARBINARY},
      {VX_4STRING, 20, 0, VXDB_BINARY_CLOB, ID_SQL_CLOB},
      {VX_4STRING, 20, 0, VXDB_BINARY_BLOB, ID_SQL_BLOB},
      {VX_4STRING, 20, 0, 0, ID_SQL_LVARBINARY}, {VX_JSON, 20, 0, 0, ID_SQL_VARCHAR},
      {999, 4, 0, 0, ID_SQL_UNKNOWN},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.len));
    EXPECT_EQ(MapVexelType(c.type, c.len, c.isvlen, kMax, c.binflag), c.want);
  }
}

TEST(SqlImportCallback, AnswersFromTheOptions) {
  impctx c{};
  c.skipidx = 1;
  c.promote = 1;
  c.symname = "cust";
  struct Case {
    int32_t mode, defans, want;
  };
  const Case kCases[] = {
      {VXSQLCB_ELAB_IDX, 1, 0},        {VXSQLCB_PROMOTE_UINT, 0, 1},   {VXSQLCB_CONFIRM_PRIIDX, 1, 0},
      {VXSQLCB_RETURN_IDXMETHOD, 0, 1}, {VXSQLCB_CONFIRM_SKIPIDX, 0, 1}, {VXSQLCB_CONFIRM_CHANGEPAD, 1, 0},
      {VXSQLCB_CONFIRM_REPLACELNK, 1, 1}, {VXSQLCB_CONFIRM_REPLACELNK, 0, 0}, {VXSQLCB_RETURN_TBLUID, 1, 0},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.mode);
    uint32_t uid = 0;
    EXPECT_EQ(SQLLinkCallbackXtd(&c, k.mode, "", k.defans, &uid), k.want);
  }
  char buf[512] = {0};
  EXPECT_EQ(SQLLinkCallbackXtd(&c, VXSQLCB_RETURN_SYMTBLNAME, "", 0, buf), 1);
  EXPECT_STREQ(buf, "cust");
  EXPECT_EQ(SQLLinkCallbackXtd(&c, VXSQLCB_RETURN_PRIIDXNAME, "", 0, buf), 0);
  EXPECT_EQ(SQLLinkCallbackXtd(nullptr, VXSQLCB_ELAB_IDX, "", 1, nullptr), 1);
}

// The interactive answers: an input that has ended takes the default
// instead of repeating the prompt.
struct Input {
  std::vector<std::string> lines;
  size_t next = 0;
  int prompts = 0;
  static int32_t read(const char *prompt, char *buffer, int32_t size, void *tag) {
    auto *in = static_cast<Input *>(tag);
    in->prompts++;
    EXPECT_NE(std::string(prompt).find(" ["), std::string::npos);
    if (in->next >= in->lines.size()) return -1;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", in->lines[in->next++].c_str());
    return 0;
  }
};

TEST(SqlImportCallback, InteractiveAnswersAndTheEndOfInput) {
  struct Case {
    std::vector<std::string> lines;
    int32_t defans, want, prompts;
  };
  const Case kCases[] = {
      {{"y\n"}, 0, 1, 1}, {{"N\n"}, 1, 0, 1}, {{"\n"}, 1, 1, 1},
      {{"maybe\n", "y\n"}, 0, 1, 2},  // asked again
      {{}, 1, 1, 1},                  // the end of input: the default
      {{"what\n"}, 0, 0, 2},
  };
  for (const Case &k : kCases) {
    Input in{k.lines};
    impctx c{};
    c.fget_input = Input::read;
    c.usertag = &in;
    EXPECT_EQ(SQLLinkCallbackXtd(&c, VXSQLCB_CONFIRM_PUTIFIL, " Do you want to update the IFIL resource in file?",
                                 k.defans, nullptr),
              k.want);
    EXPECT_EQ(in.prompts, k.prompts);
  }
}

class SqlImport : public vxdb_test::StandInSession {
 protected:
  void SetUp() override {
    StandInSession::SetUp();
    char tmpl[] = "/tmp/sqlimpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
    StandInSession::TearDown();
  }
  std::string read(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  VXSQLIMPOPTS options(const char *table, const std::string &script) {
    VXSQLIMPOPTS o{};
    o.tblnam = table;
    o.srvnam = server_.c_str();
    o.usrnam = "alice";
    o.usrpwd = "secret";
    o.nonint = 1;
    script_ = script;
    o.script = script_.c_str();
    return o;
  }
  std::string dir_, script_, server_ = srv_.name();
};

TEST_F(SqlImport, ScriptOfAPlainTable) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4);
  ASSERT_NE(id, nullptr);
  ASSERT_NE(vxdbAddField(t, "name", VX_FSTRING, 20), nullptr);
  ASSERT_NE(vxdbAddField(t, "born", VX_DATE, 4), nullptr);
  VXHANDLE ix = vxdbAddIndex(t, "t1_id", 0, 0, 0);
  ASSERT_NE(ix, nullptr);
  ASSERT_NE(vxdbAddSegment(ix, id, VXSEG_INTSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "t1", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  const std::string script = dir_ + "/t1.sql";
  VXSQLIMPOPTS o = options("t1", script);
  o.tblown = "OWNER1";
  o.rmlink = 1;  // ignored with a script
  std::vector<std::string> said;
  o.usertag = &said;
  o.print_message = [](int32_t level, const char *text, void *tag) {
    static_cast<std::vector<std::string> *>(tag)->push_back(std::to_string(level) + ":" + text);
  };
  ASSERT_EQ(vxSQLImportTable(&o), VXDBRET_OK);
  EXPECT_EQ(read(script),
            "CREATE TABLE owner1.t1 (\n"
            "\tid integer,\n"
            "\tname character(20),\n"
            "\tborn date\n"
            ");\n"
            "\n"
            "CREATE UNIQUE INDEX owner1.t1_id ON owner1.t1 (\n"
            "\tid ASC\n"
            ");\n"
            "\n"
            "COMMIT WORK;\n");
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "1:-r switch ignored");
  EXPECT_EQ(said[1], "2:CREATE statement for table 't1' successfully written into " + script + "\n");
}

TEST_F(SqlImport, OptionsThatAreRefused) {
  EXPECT_EQ(vxSQLImportTable(nullptr), 540);
  VXSQLIMPOPTS o = options("t1", dir_ + "/x.sql");
  o.srvnam = reinterpret_cast<const char *>(2);
  EXPECT_EQ(vxSQLImportTable(&o), VXDBRET_INVARG);
  o = options(nullptr, dir_ + "/x.sql");
  EXPECT_EQ(vxSQLImportTable(&o), VXDBRET_NULARG);
  struct Case {
    const char *padding;
    bool ok;
  };
  // A padding text is checked before anything is opened.
  for (const Case &c : {Case{"X", false}, Case{"", false}}) {
    SCOPED_TRACE(c.padding);
    o = options("nosuch", dir_ + "/x.sql");
    o.paddin = c.padding;
    std::string said;
    o.usertag = &said;
    o.print_message = [](int32_t, const char *text, void *tag) { *static_cast<std::string *>(tag) += text; };
    EXPECT_EQ(vxSQLImportTable(&o), VXDBRET_INVARG);
    EXPECT_EQ(said, "invalid padding strategy");
  }
  // Interactive mode needs an input function.
  o = options("t1", dir_ + "/x.sql");
  o.nonint = 0;
  EXPECT_EQ(vxSQLImportTable(&o), VXDBRET_INVARG);
  // A file that is not there gives the open's error and no script.
  o = options("nosuch", dir_ + "/x.sql");
  EXPECT_NE(vxSQLImportTable(&o), VXDBRET_OK);
  EXPECT_EQ(access((dir_ + "/x.sql").c_str(), F_OK), -1);
}

}  // namespace
