// Named descriptors, GET and SET DESCRIPTOR and GET DIAGNOSTICS.
#include <gtest/gtest.h>
#include <string.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/sql_env.h"
#include "vxsql/sqldesc.h"

namespace {

struct EnvDeleter {
  void operator()(sql_env_t *e) const { zm_free_sqlenv(e); }
};

class Desc : public ::testing::Test {
 protected:
  void SetUp() override {
    sql_env_t *e = nullptr;
    ASSERT_EQ(zm_alloc_sqlenv(&e), 0);
    env_.reset(e);
    tpe_sqlc_clear(&ca_);
  }
  // One item list of codes with their values.
  item_lst items(std::initializer_list<int> codes, void **values, std::initializer_list<int> text = {}) {
    item_lst l{};
    int k = 0;
    for (int c : codes) l.codes[k++] = c;
    k = 0;
    for (int t : text) l.text_form[k++] = static_cast<unsigned char>(t);
    l.values = values;
    return l;
  }
  std::unique_ptr<sql_env_t, EnvDeleter> env_;
  sqlca_t ca_;
};

TEST_F(Desc, StatementsByNameAndTheirTexts) {
  zm_sqlallocdesc(env_.get(), "d1", 3, nullptr, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  zm_sqlallocdesc(env_.get(), "d2", 1, nullptr, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  struct Case {
    const char *what;
    int op;  // 0 allocate, 1 deallocate, 2 pointer
    const char *name;
    const char *text;
  };
  const Case kCases[] = {
      {"a second ALLOCATE of one name", 0, "d1", "ALLOCATE  DESCRIPTOR"},
      {"DEALLOCATE of an unknown name", 1, "nope", "DEALLOCATE  DESCRIPTOR"},
      {"the pointer of an unknown name", 2, "D1", "GET SQLDA POINTER "},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    tpe_sqlc_clear(&ca_);
    if (c.op == 0) zm_sqlallocdesc(env_.get(), c.name, 2, nullptr, &ca_);
    if (c.op == 1) zm_sqldeallocdesc(env_.get(), c.name, &ca_);
    if (c.op == 2) {
      EXPECT_EQ(zm_sqlgetsqldaptr(env_.get(), c.name, &ca_), nullptr);
    }
    EXPECT_EQ(ca_.sqlcode, -20066);
    EXPECT_STREQ(ca_.command_function, c.text);
    EXPECT_STREQ(ca_.dynamic_function, c.text);
    EXPECT_NE(ca_.sqlerrmc[0], 0);
    EXPECT_EQ(ca_.sqlerrml, static_cast<int16_t>(strlen(ca_.sqlerrmc)));
  }
  sqlda *a = zm_sqlgetsqldaptr(env_.get(), "d1", &ca_);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(a->sqln, 3);
  zm_sqldeallocdesc(env_.get(), "d1", &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(zm_sqlgetsqldaptr(env_.get(), "d1", &ca_), nullptr);
  EXPECT_NE(zm_sqlgetsqldaptr(env_.get(), "d2", &ca_), nullptr);
  // The environment frees what is left.
}

TEST_F(Desc, DescriptorsFromTheCallersHeap) {
  // The worker, the wrapper and the environment's member take the heap
  // before the status area: a descriptor made from a heap lives there, a
  // second ALLOCATE of its name reports -20066 in the status area (and
  // nothing is written over the heap), DEALLOCATE gives them back.
  vxsql::hm_hdl_t heap(1, vxsql::ALLOC_DEFAULT);
  vxsql::hm_stats_t before{}, during{};
  heap.hmh_getstats(before);
  zm_sqlallocdesc(env_.get(), "h1", 4, &heap, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  heap.hmh_getstats(during);
  EXPECT_GT(during.items, before.items);
  sqlda *a = zm_sqlgetsqldaptr(env_.get(), "h1", &ca_);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->sqln, 4);
  zm_sqlallocdesc(env_.get(), "h1", 2, &heap, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20066);
  EXPECT_STREQ(ca_.command_function, "ALLOCATE  DESCRIPTOR");
  env_->allocdesc("h2", 1, &heap, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  env_->deallocdesc("h2", &ca_);
  zm_sqldeallocdesc(env_.get(), "h1", &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  // The wrapper on the process environment, the same way, in a child: the
  // process environment lives as long as its process and keeps a slot of
  // the message registry, which other tests of this program count.
  EXPECT_EXIT(
      {
        sqlca_t ca{};
        tpe_sqlallocdesc("w1", 2, &heap, &ca);
        const bool first = ca.sqlcode == 0;
        tpe_sqlallocdesc("w1", 2, nullptr, &ca);
        const bool again = ca.sqlcode == -20066;
        tpe_sqldeallocdesc("w1", &ca);
        std::_Exit(first && again && ca.sqlcode == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Desc, GetDescriptor) {
  zm_sqlallocdesc(env_.get(), "g", 3, nullptr, &ca_);
  sqlda *a = zm_sqlgetsqldaptr(env_.get(), "g", &ca_);
  ASSERT_NE(a, nullptr);
  int16_t count = 0;
  void *vc[1] = {&count};
  item_lst l = items({0}, vc);
  zm_sqlgetdesc(env_.get(), a, 0, &l, 1, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(count, 3);
  zm_sqlgetdesc(env_.get(), a, 4, &l, 1, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20070);
  EXPECT_STREQ(ca_.command_function, "GET DESCRIPTOR");

  int32_t value = 17;
  int16_t ind = -1;
  a->sqltype[1] = 4;
  a->sqllen[1] = 4;
  a->sqldata[1] = reinterpret_cast<char *>(&value);
  a->sqlind[1] = &ind;
  snprintf(a->sqlname[1], 65, "total");
  a->sqlxattr1[1] = 8;
  int32_t type = 0, data = 0;
  int16_t got_ind = 0, bit3 = 0, bit2 = 7;
  char name[65] = {};
  void *v[6] = {&type, &data, &got_ind, name, &bit3, &bit2};
  l = items({1, 14, 15, 10, 18, 11}, v);
  zm_sqlgetdesc(env_.get(), a, 2, &l, 6, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(type, 4);  // INTEGER's descriptor type
  EXPECT_EQ(data, 17);
  EXPECT_EQ(got_ind, -1);
  EXPECT_STREQ(name, "total");
  EXPECT_EQ(bit3, 1);
  EXPECT_EQ(bit2, 0);
  // DATA without INDICATOR, even for a value that is not null.
  ind = 0;
  l = items({14}, v + 1);
  zm_sqlgetdesc(env_.get(), a, 2, &l, 1, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20114);
  l = items({2, 26}, v);
  zm_sqlgetdesc(env_.get(), a, 2, &l, 2, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20069);
  EXPECT_EQ(type, 4);  // the item before the bad code was filled
  zm_sqlgetdesc(env_.get(), nullptr, 1, &l, 1, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20066);
  a->sqldata[1] = nullptr;
  a->sqlind[1] = nullptr;
}

TEST_F(Desc, SetDescriptor) {
  zm_sqlallocdesc(env_.get(), "s", 3, nullptr, &ca_);
  sqlda *a = zm_sqlgetsqldaptr(env_.get(), "s", &ca_);
  ASSERT_NE(a, nullptr);
  // COUNT: below the allocation it becomes sqln; at it nothing changes.
  int16_t two = 2, three = 3;
  void *vc[1] = {&two};
  item_lst l = items({0}, vc);
  zm_sqlsetdesc(env_.get(), a, 0, &l, 1, &ca_);
  EXPECT_EQ(a->sqln, 2);
  vc[0] = &three;
  zm_sqlsetdesc(env_.get(), a, 0, &l, 1, &ca_);
  EXPECT_EQ(a->sqln, 2);
  zm_sqlsetdesc(env_.get(), a, 4, &l, 1, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20070);
  EXPECT_STREQ(ca_.dynamic_function, "SET DESCRIPTOR");
  // LENGTH 300 as text and as a 32-bit number.
  struct Case {
    const char *what;
    int text_form;
    const void *value;
  };
  const int32_t bin = 300;
  const Case kCases[] = {{"as text", 1, "300"}, {"as a number", 0, &bin}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    a->sqllen[0] = 0;
    void *vl[1] = {const_cast<void *>(c.value)};
    l = items({2}, vl, {c.text_form});
    zm_sqlsetdesc(env_.get(), a, 1, &l, 1, &ca_);
    EXPECT_EQ(ca_.sqlcode, 0);
    EXPECT_EQ(a->sqllen[0], 300);
  }
  // A name longer than its 65-byte member is cut at 64 characters.
  std::string long_name(80, 'n'), long_table(70, 't');
  void *vn[3] = {long_name.data(), long_table.data(), nullptr};
  l = items({10, 23, 24}, vn);
  zm_sqlsetdesc(env_.get(), a, 3, &l, 3, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(std::string(a->sqlname[2]), std::string(64, 'n'));
  EXPECT_EQ(std::string(a->sqltable[2]), std::string(64, 't'));
  EXPECT_EQ(a->sqlxattr1[2] & 1, 1);
  // DATA by the item's type, from text.
  int32_t slot = 0;
  int16_t ind = 5;
  a->sqltype[1] = 4;
  a->sqllen[1] = 4;
  a->sqldata[1] = reinterpret_cast<char *>(&slot);
  a->sqlind[1] = &ind;
  int16_t minus1 = -1;
  void *vd[2] = {const_cast<char *>("-42"), &minus1};
  l = items({14, 15}, vd, {1, 0});
  zm_sqlsetdesc(env_.get(), a, 2, &l, 2, &ca_);
  EXPECT_EQ(slot, -42);
  EXPECT_EQ(ind, -1);
  a->sqldata[1] = nullptr;
  a->sqlind[1] = nullptr;
}

TEST_F(Desc, GetDiagnostics) {
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  snprintf(ca.command_function, sizeof ca.command_function, "INSERT");
  snprintf(ca.server_name, sizeof ca.server_name, "srv");
  ca.sqlerrd[2] = 7;
  ca.diag_number = 1;
  sqlda *out = sqld_alloc(20, 0);
  std::vector<std::vector<char>> bufs(20, std::vector<char>(512, 'z'));
  for (int i = 0; i < 20; i++) out->sqldata[i] = bufs[static_cast<size_t>(i)].data();
  diag_kwd_t codes[20];
  for (int i = 0; i < 20; i++) codes[i] = i % 5;  // statement items
  char state[6] = {};
  EXPECT_EQ(sql_getdiag(&ca, codes, 19, 0, state, out), 0);
  EXPECT_EQ(out->sqln, 19);
  int32_t n;
  memcpy(&n, out->sqldata[4], 4);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(out->sqltype[4], 4);
  EXPECT_STREQ(out->sqldata[2], "INSERT");
  EXPECT_EQ(out->sqltype[2], 17);
  struct Case {
    const char *what;
    int count, kind;
    sqlda *area;
    int rc;
    const char *state;
  };
  sqlda *small = sqld_alloc(3, 0);
  const Case kCases[] = {
      {"20 items", 20, 0, out, -20135, "m0m01"},
      {"a kind above 1", 1, 2, out, -20024, "0a000"},
      {"more items than the area holds", 5, 0, small, -20135, "m0m01"},
      {"a condition code asked as a statement item", 1, 0, out, -20135, "m0m01"},
  };
  diag_kwd_t cond[1] = {6};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    memset(state, 0, sizeof state);
    EXPECT_EQ(sql_getdiag(&ca, c.count == 1 && c.kind == 0 ? cond : codes, c.count, c.kind, state, c.area), c.rc);
    EXPECT_STREQ(state, c.state);
  }
  EXPECT_EQ(small->sqln, 3);  // untouched
  // After a success the server and connection names are empty.
  diag_kwd_t names[3] = {9, 10, 6};
  ASSERT_EQ(sql_getdiag(&ca, names, 3, 1, state, out), 0);
  EXPECT_STREQ(out->sqldata[0], "");
  EXPECT_STREQ(out->sqldata[1], "");
  EXPECT_STREQ(out->sqldata[2], "00000");
  sqlca_t ca2;
  tpe_sqlc_clear(&ca2);
  EXPECT_EQ(zm_sqlgetdiag(nullptr, &ca2, names, 1, 1, state, out), -20135);
  EXPECT_EQ(ca2.sqlcode, -20254);
  EXPECT_STREQ(state, "m0m01");
  sqld_free(small);
  sqld_free(out);
}

TEST(DescTypes, TypeCodesAndValueCopies) {
  const int kWant[19] = {-1, 1, 2, 5, 4, 6, 7, 8, 9, -2, 9, 9, -3, -4, 14, 12, 15, -5, 16};
  for (int t = 0; t <= 18; t++) EXPECT_EQ(dt_type_to_desc_type(t), kWant[t]) << t;
  EXPECT_EQ(dt_type_to_desc_type(21), 21);
  unsigned char bin[12] = {3, 0, 0, 0, 'a', 'b', 'c', 'x'}, dst[12];
  memset(dst, 0, sizeof dst);
  copy_descriptor_data(dst, bin, 12);
  EXPECT_EQ(memcmp(dst, bin, 7), 0);
  EXPECT_EQ(dst[7], 0);
  char text[8] = {};
  copy_descriptor_data(text, "abc", 17);
  EXPECT_STREQ(text, "abc");
  int32_t untouched = 9;
  copy_descriptor_data(&untouched, "zzzz", 22);  // no copy for this long type
  EXPECT_EQ(untouched, 9);
}

}  // namespace
