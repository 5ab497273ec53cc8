// Tests of the storage interface: the base classes' fixed answers, the
// remote store's handle makers and table of information, row identifiers,
// and the environment's conversion report.
#include "sqlclient/internal/storage.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "sqlclient/internal/settings.h"

namespace {

using namespace vxsql;

// The remote store with its reserved slots filled, as a user derives it.
class Store : public rem_rss_hdl_t {
 public:
  int rss_reserved_1() override { return 0; }
  int rss_reserved_2() override { return 0; }
};

// A store that offers only the plain index scan, to follow the general
// form's tries.
class Counting : public Store {
 public:
  using rem_rss_hdl_t::ix_scanhdl_ctor;
  int ix_scanhdl_ctor(const tableid_t &, indexid_t, int, ix_scan_t **) override {
    tries += "1";
    return first;
  }
  int ix_scanhdl_ctor(const tableid_t &, indexid_t, ix_scan_t **, int) override {
    tries += "3";
    return third;
  }
  int ix_scanhdl_ctor(const tableid_t &, indexid_t, ix_scan_t **, const void *) override {
    tries += "2";
    return 7;
  }
  std::string tries;
  int first = -1, third = -1;
};

class Env : public rss_env_t {
 public:
  int rss_env_reserved_1() override { return 0; }
  int rss_env_reserved_2() override { return 0; }
  int rss_env_reserved_3() override { return 0; }
};

TEST(Storage, BaseAnswersThroughTheRemoteStore) {
  Store s;
  fld_list_t fields(2, ALLOC_DEFAULT);
  keydesc_t key(ALLOC_DEFAULT);
  zm_identifier_t name("t1", 4);
  tableid_t table;
  indexid_t index = 0;
  procid_t proc = 0;
  struct Case { const char *name; int got, want; } const kCases[] = {
      {"add table by identifier", s.tpl_add_table(name, fields, &table), -20000},
      {"add table with a key, by identifier", s.tpl_add_table(name, fields, 0, 1, &key, &table), -20000},
      {"add table, the remote text form", s.tpl_add_table("t1", fields, 0, &table), -20024},
      {"add table, the remote identifier form", s.tpl_add_table(name, fields, 0, &table), -20024},
      {"older add table", s.tpl_add_table("t1", fields), -20024},
      {"alter table", s.tpl_alter_table(name, fields), -20000},
      {"truncate", s.tpl_trunc_table(table), -20024},
      {"drop table", s.tpl_drop_table(table), -20024},
      {"create index", s.ix_create_index(name, table, key, &index), -20000},
      {"alter index", s.ix_alter_index("i", table, key), -20000},
      {"drop index", s.ix_drop_index(3), -25002},
      {"sequence", s.seq_create_sequence("q", 1, 1), -20000},
      {"procedure by identifiers", s.add_procedure(name, name, "x", &proc), -20000},
      {"sql text name", s.rss_set_sqltext_name("x"), -20133},
      {"rd env", s.rss_set_rd_env(nullptr), -20133},
      {"autoimport", s.autoimport("x"), -20133},
      {"dbcase", s.rss_set_dbcase(1), 0},
      {"proc info", s.get_proc_info(1, nullptr), -20024},
      {"field handle", s.fld_hdl_ctor(nullptr, nullptr), -20024},
      {"table cost", s.get_ttblcost(table, nullptr), -20024},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  int dbcase = 9;
  EXPECT_EQ(s.rss_get_dbcase(&dbcase), 0);
  EXPECT_EQ(dbcase, 0);
}

TEST(Storage, HandleMakers) {
  Store s;
  tableid_t table;
  table.number = 12;
  table.name = "orders";
  tpl_hdl_t *t = nullptr;
  ASSERT_EQ(s.tpl_hdl_ctor(table, 5, &t), 0);
  std::unique_ptr<tpl_hdl_t> tp(t);
  table.name = "other";  // the handle keeps its own copy
  auto *rt = dynamic_cast<rem_tpl_hdl_t *>(t);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->table().number, 12);
  EXPECT_STREQ(rt->table().name.get_identifier_data(), "orders");

  tpl_scan_t *sc = nullptr;
  int expr = 0;
  EXPECT_EQ(s.tpl_scanhdl_ctor(table, &sc, &expr), -20024);
  EXPECT_EQ(sc, nullptr);
  ASSERT_EQ(s.tpl_scanhdl_ctor(table, 3, &sc, nullptr), 0);
  std::unique_ptr<tpl_scan_t> sp(sc);

  ix_hdl_t *ix = nullptr;
  ASSERT_EQ(s.ix_hdl_ctor(42, &ix), 0);
  std::unique_ptr<ix_hdl_t> ip(ix);
  EXPECT_EQ(dynamic_cast<rem_ix_hdl_t *>(ix)->index(), 42);

  // The general index scan reaches the remote store's plain form.
  ix_scan_t *is = nullptr;
  ASSERT_EQ(s.ix_scanhdl_ctor(table, 9, 1, &is, 0, nullptr), 0);
  std::unique_ptr<ix_scan_t> isp(is);
  EXPECT_EQ(dynamic_cast<rem_ix_scan_t *>(is)->index(), 9);
  ix_scan_t *none = nullptr;
  EXPECT_EQ(s.ix_scanhdl_ctor(table, 9, 1, &none, 0, &expr), -20024);
  EXPECT_EQ(none, nullptr);

  zm_tid_t *tid = nullptr;
  ASSERT_EQ(s.tid_hdl_ctor(&tid), 0);
  std::unique_ptr<zm_tid_t> tidp(tid);
  EXPECT_EQ(dynamic_cast<rem_tid_t *>(tid)->row(), -1);
}

TEST(Storage, GeneralIndexScanTriesTheFormsInTurn) {
  struct Case { int first, third; const char *tries; int rc; } const kCases[] = {
      {-1, -1, "132", 7}, {0, -1, "1", 0}, {-1, -20000, "13", -20000},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.tries);
    Counting s;
    s.first = c.first;
    s.third = c.third;
    tableid_t table;
    ix_scan_t *out = nullptr;
    EXPECT_EQ(s.ix_scanhdl_ctor(table, 1, 2, &out, 0, nullptr), c.rc);
    EXPECT_EQ(s.tries, c.tries);
  }
}

TEST(Storage, RemoteHandlesAnswer) {
  tableid_t table;
  rem_tpl_hdl_t t(1, table);
  rem_tid_t tid(3);
  fldl_val_t row(ALLOC_DEFAULT);
  keydesc_t key(ALLOC_DEFAULT);
  fld_list_t aggs(1, ALLOC_DEFAULT);
  cost_time_t given(2.0), cost(1.0);
  int64_t rows = 0;
  tpe_bigint_t big{};
  EXPECT_EQ(t.tpl_insert(row, &tid), -20024);
  EXPECT_EQ(t.tpl_fetch(tid, &row), -20024);
  EXPECT_EQ(t.tpl_sort(key, aggs, nullptr), 0);
  EXPECT_EQ(t.tpl_lock_table(1), 0);
  EXPECT_EQ(t.tpl_get_sortcost(given, &cost), -20024);
  EXPECT_EQ(cost.get_cost_time(), given.get_cost_time());  // copied first
  EXPECT_EQ(t.tpl_get_cardinality(&rows), -20024);
  EXPECT_EQ(t.tpl_get_big_cardinality(&big), -20024);
  EXPECT_EQ(t.get_last_id(&rows), -1);
  rem_tpl_scan_t sc(table);
  EXPECT_EQ(sc.tpl_scan_fetch(&row, &tid), -20024);
  EXPECT_EQ(sc.tpl_scan_unlock_row(), 0);
  EXPECT_EQ(sc.tpl_scan_setpartition(1), -20024);
  rem_ix_hdl_t ix;
  EXPECT_EQ(ix.index(), -1);
  EXPECT_EQ(ix.ix_insert(row, tid), -20024);
  EXPECT_EQ(ix.ix_set_pctfree(10), 0);
  EXPECT_EQ(ix.ix_get_default_sel(nullptr), -20024);
  rem_ix_scan_t is;
  EXPECT_EQ(is.ix_reset_scan(), -20024);
  EXPECT_EQ(is.ix_scan_demote_rowlock(), 0);
  EXPECT_EQ(rem_exception(-5), -5);
}

TEST(Storage, RowIdentifiers) {
  rem_tid_t a(42), b(-7), c;
  EXPECT_EQ(c.row(), -1);
  EXPECT_TRUE(a != b);
  EXPECT_EQ(a.compare_tid(b), 1);
  EXPECT_EQ(b.compare_tid(a), -1);
  char text[16];
  ASSERT_EQ(b.tid_to_char(text, sizeof text), 0);
  EXPECT_STREQ(text, "-7");
  ASSERT_EQ(c.char_to_tid("123"), 0);
  EXPECT_EQ(c.row(), 123);
  EXPECT_EQ(c.char_to_tid("x"), -20000);
  EXPECT_EQ(c.row(), 123);
  static_cast<zm_tid_t &>(c) = a;
  EXPECT_TRUE(c == a);
  for (int32_t row : {0, 1, -1, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(row);
    rem_tid_t t(row), back;
    tpe_bigint_t big{};
    ASSERT_EQ(t.tid_to_bigint(&big), 0);
    EXPECT_EQ(big.high, row < 0 ? -1 : 0);
    EXPECT_EQ(big.low, static_cast<uint32_t>(row < 0 ? -static_cast<int64_t>(row) : row));
    ASSERT_EQ(back.bigint_to_tid(big), 0);
    EXPECT_EQ(back.row(), row);
  }
  int result = 0;
  EXPECT_EQ(a.compare_char("42", &result), 0);
  EXPECT_EQ(result, -20024);
  EXPECT_EQ(a.set_tid(nullptr), -20024);
}

TEST(Storage, InformationTable) {
  Store s;
  struct Case { int info; const char *arg; int32_t answer; int length; } const kCases[] = {
      {0, nullptr, 1, 4}, {4, nullptr, 1, 4}, {1, nullptr, 0, 4},  {3, nullptr, 0, 4}, {24, nullptr, 0, 4},
      {10, nullptr, 0, -5}, {14, nullptr, 0, -5}, {6, "BX", 1, 4}, {6, "AX", 0, 4},    {7, nullptr, 99, -5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.info);
    int32_t answer = 99;
    int len = -5;
    EXPECT_EQ(s.rss_get_info(c.info, c.arg, 4, &answer, &len), 0);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(len, c.length);
  }
  unsigned char bytes[36] = {};
  int len = 0;
  EXPECT_EQ(s.rss_get_info(2, nullptr, sizeof bytes, bytes, &len), 0);
  EXPECT_EQ(len, 9);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 9), std::string("\0\1\2\3\4\5\x08\x09\x0b", 9));

  EXPECT_EQ(s.rss_get_property("B", 6), 1);
  EXPECT_EQ(s.rss_get_property("B", 0), 1);
  EXPECT_EQ(s.rss_get_property("A", 2), 1);  // a non-zero length
  EXPECT_EQ(s.rss_get_property("A", 3), 1);
  EXPECT_EQ(s.rss_get_property("A", 7), 0);
  int32_t values[9] = {};
  EXPECT_EQ(s.rss_get_attributes("A", 2, 9, values), 0);
  EXPECT_EQ(values[6], 8);
  EXPECT_EQ(values[8], 11);
  int32_t one = 5;
  EXPECT_EQ(s.rss_get_attributes("A", 12, 1, &one), 0);
  EXPECT_EQ(one, 0);
}

class ConversionReport : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *root = getenv("TPEROOT");
    had_root_ = root != nullptr;
    if (root) old_root_ = root;
    char tmpl[] = "/tmp/vxsql_rss_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("TPEROOT", dir_.c_str(), 1);
    settings_reset();
  }
  void TearDown() override {
    unsetenv("TPE_LOG");
    unlink((dir_ + "/dump_values").c_str());
    unlink((dir_ + "/sql_server.log").c_str());
    rmdir(dir_.c_str());
    if (had_root_) setenv("TPEROOT", old_root_.c_str(), 1);
    else unsetenv("TPEROOT");
    settings_reset();
  }
  std::string dump() {
    std::ifstream in(dir_ + "/dump_values");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, old_root_;
  bool had_root_ = false;
};

TEST_F(ConversionReport, WritesTheValuesAndAnswersHandledCodes) {
  Env env;
  fldl_val_t first(2, ALLOC_DEFAULT), second(1, ALLOC_DEFAULT);
  const int32_t n = 42;
  first.fv_add(fld_val_t{0, 4, &n, 0, 4, 0});
  first.fv_add(fld_val_t{1, -1, nullptr, 0, 4, 0});
  second.fv_add(fld_val_t{0, 3, "abc", 0, 1, 0});
  EXPECT_EQ(env.process_conversion_error(-20116, 3, 7, 2, &first, &second), 0);
  const std::string got = dump();
  EXPECT_NE(got.find("sqlstate = "), std::string::npos);
  EXPECT_NE(got.find("\nnodenumber = 7\noper = 3\npexpr_num = 2\n"), std::string::npos) << got;
  EXPECT_NE(got.find("PEXPR0 = 42\nPEXPR1 = NULL\nPEXPR2 = abc\n"), std::string::npos) << got;
  EXPECT_EQ(got.rfind("st = ", 0), 0u);
  struct Case { int code, answer; } const kCases[] = {
      {-20008, 0}, {-20016, 0}, {-20080, 0}, {-20229, 0}, {-20236, 0}, {-20237, -20237}, {-20228, -20228}, {-20052, -20052},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(env.process_conversion_error(c.code, 0, 0, 0, nullptr, nullptr), c.answer);
  }
}

TEST_F(ConversionReport, UnopenableFileWritesNoReport) {
  Env env;
  setenv("TPEROOT", "/nonexistent/dir", 1);
  settings_reset();
  EXPECT_EQ(env.process_conversion_error(-20052, 0, 0, 0, nullptr, nullptr), -20052);
  EXPECT_EQ(dump(), "");
}

TEST_F(ConversionReport, MessageLog) {
  Env env;
  setenv("TPE_LOG", dir_.c_str(), 1);
  zm_sql_msg_io_t *log = nullptr;
  ASSERT_EQ(env.msg_log_init(&log), 0);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->log_file_write("hello\n", 6), 0);
  std::ifstream in(dir_ + "/sql_server.log");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "hello");
}

TEST(Storage, EnvironmentAndOtherBases) {
  Env env;
  EXPECT_EQ(env.runhints(5), 5);
  EXPECT_EQ(env.finish_update(-3), -3);
  EXPECT_EQ(env.start_update(), 0);
  EXPECT_EQ(env.dbm_call(1, nullptr), -20024);
  EXPECT_EQ(env.rss_validate_user("u", "p"), -1);
  EXPECT_EQ(env.px_cleanup(), 0);
  struct Field : fld_hdl_t {
    using fld_hdl_t::fld_hdl_t;
    int fld_reserved_1() override { return 0; }
    int fld_reserved_2() override { return 0; }
    int fld_reserved_3() override { return 0; }
    int fld_reserved_4() override { return 0; }
    int fld_reserved_5() override { return 0; }
  } field(&env);
  int len = 0;
  EXPECT_EQ(field.env(), &env);
  EXPECT_EQ(field.get_data("f", nullptr, &len), -20000);
  EXPECT_EQ(field.get_data(static_cast<const void *>("f"), nullptr, &len, 1), -20000);
  EXPECT_EQ(field.put_data(static_cast<const void *>("f"), nullptr, 0, 1), -20000);
  EXPECT_EQ(field.init(), -20024);
  struct Proc : proc_hdl_t {
    int proc_reserved_1() override { return 0; }
  } proc;
  int marker = 0;
  proc.set_rds_env(&marker);
  EXPECT_EQ(proc.get_rds_env(), &marker);
  EXPECT_EQ(proc.execute("p", nullptr), -20024);
  EXPECT_EQ(proc.fetch("p", nullptr), -20024);
}

}  // namespace
