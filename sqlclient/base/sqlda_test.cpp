// Tests of the SQL descriptor area: block size and layout, checks, host
// lengths, the buffer layouts, the owners and the printers.
#include "vxsql/sqlda.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sqlclient/internal/sqlda_owner.h"

namespace {

struct AreaFree {
  void operator()(sqlda *a) const { sqld_free(a); }
};
using Area = std::unique_ptr<sqlda, AreaFree>;

std::string capture(void (*fn)(FILE *, void *), void *ctx) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  fn(f, ctx);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

TEST(Sqlda, BlockSizeTerms) {
  // Names add 8 bytes of pointer array (aligned) and the 65-byte buffer.
  EXPECT_EQ(sqld_getnbytes(1, 65) - sqld_getnbytes(1, 0), 73);
  EXPECT_EQ(sqld_getnbytes(3, 65) - sqld_getnbytes(3, 0), 219);
  const int h = static_cast<int>(sizeof(sqlda));
  EXPECT_EQ(sqld_getnbytes(1, 0), ((h + 2 + 7) / 8 * 8 + 90 + 7) / 8 * 8 + 325);
}

TEST(Sqlda, AllocRefusesBadArguments) {
  EXPECT_EQ(sqld_alloc(0, 65), nullptr);
  EXPECT_EQ(sqld_alloc(3, -1), nullptr);
  EXPECT_EQ(sqld_alloc(-1, 0), nullptr);
}

TEST(Sqlda, FreshLayoutStaysInsideItsBlock) {
  for (int namelen : {0, 65}) {
    SCOPED_TRACE(namelen);
    Area a(sqld_alloc(3, namelen));
    ASSERT_NE(a, nullptr);
    const char *lo = reinterpret_cast<const char *>(a.get());
    const char *hi = lo + sqld_getnbytes(3, namelen);
    EXPECT_EQ(a->sqln, 3);
    EXPECT_EQ(a->sqld, 0);
    EXPECT_EQ(a->sqlnalloc, 3);
    EXPECT_EQ(a->sqlarrsz, 1);
    EXPECT_EQ(a->sqlnamelen, namelen);
    EXPECT_EQ(a->sqllabel, nullptr);
    EXPECT_EQ(reinterpret_cast<const char *>(a->sqltype), lo + sizeof(sqlda));
    EXPECT_EQ(namelen == 0, a->sqlname == nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a->sqltype[i], 0);
      EXPECT_EQ(a->sqldata[i], nullptr);
      EXPECT_EQ(a->sqlind[i], nullptr);
      for (char *t : {a->sqlxname1[i], a->sqlxname2[i], a->sqlbasecol[i], a->sqlbasetab[i], a->sqltable[i]}) {
        EXPECT_STREQ(t, "");
        EXPECT_TRUE(t >= lo && t + SQLDA_TEXTLEN <= hi);
      }
      EXPECT_EQ(a->sqlxname2[i] - a->sqlxname1[i], 65);
      EXPECT_EQ(a->sqltable[i] - a->sqlxname1[i], 260);
      if (namelen) {
        EXPECT_STREQ(a->sqlname[i], "");
        EXPECT_TRUE(a->sqlname[i] >= lo && a->sqlname[i] + namelen <= hi);
      }
    }
    // The last attribute block ends the block exactly.
    EXPECT_EQ(a->sqlxname1[2] + 325, hi);
    EXPECT_LE(reinterpret_cast<const char *>(a->sqlxattr4 + 3), namelen ? a->sqlname[0] : a->sqlxname1[0]);
  }
}

TEST(Sqlda, Validate) {
  Area a(sqld_alloc(1, 65));
  EXPECT_EQ(sqld_validate(a.get()), -20066);
  EXPECT_EQ(sqld_validate(nullptr), 0);
  char value[8];
  a->sqltype[0] = 4;
  a->sqllen[0] = 4;
  a->sqldata[0] = value;
  EXPECT_EQ(sqld_validate(a.get()), 0);
  struct Case { int type, len, buflen, expect; } const kCases[] = {
      {4, 4, 131002, 0}, {4, 4, 131003, -20070}, {4, -1, 0, -20066}, {4, 4, -1, -20066},
      {0, 4, 0, -20066}, {27, 4, 0, -20066}, {26, 4, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type * 1000 + c.buflen);
    a->sqltype[0] = static_cast<int16_t>(c.type);
    a->sqllen[0] = c.len;
    a->sqlbuflen[0] = c.buflen;
    EXPECT_EQ(sqld_validate(a.get()), c.expect);
  }
}

TEST(Sqlda, HostLengths) {
  struct Case { int type, len, expect; } const kCases[] = {
      {1, 10, 11}, {21, 3, 4}, {2, 0, 20}, {8, 0, 20}, {3, 0, 2}, {4, 0, 4}, {5, 0, 4}, {7, 0, 4}, {6, 0, 8},
      {16, 0, 8}, {9, 0, 6}, {10, 0, 10}, {11, 0, 1}, {13, 0, 1}, {12, 10, 16}, {26, 4, 8}, {14, 0, 65500},
      {25, 0, 65500},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    int h = -1;
    EXPECT_EQ(tpe_data_gethostlen(c.type, c.len, 0, &h), 0);
    EXPECT_EQ(h, c.expect);
  }
  int h = 77;
  EXPECT_EQ(tpe_data_gethostlen(27, 1, 0, &h), -20066);
  EXPECT_EQ(h, 77);
}

TEST(Sqlda, SetupTooSmallLeavesAreaUntouched) {
  Area a(sqld_alloc(2, 0));
  a->sqld = 2;
  a->sqllen[0] = 100;
  a->sqllen[1] = 5;
  alignas(8) char buf[64];
  EXPECT_EQ(tpe_setup_sqlda(a.get(), buf, sizeof buf), 8 + 104 + 8 + 8);
  EXPECT_EQ(a->sqlarrsz, 1);
  EXPECT_EQ(a->sqldata[0], nullptr);
  EXPECT_EQ(a->sqlind[1], nullptr);
}

TEST(Sqlda, SetupRowsAndLayout) {
  Area a(sqld_alloc(2, 0));
  a->sqld = 2;
  a->sqllen[0] = 4;
  a->sqllen[1] = 9;  // stride 16
  alignas(8) static char big[100000];
  // Rows are counted from the value strides alone, so a size whose
  // indicator blocks then do not fit reports the bytes it would need.
  struct Case { int size, rc, rows, ind; } const kCases[] = {
      {88, 0, 3, 8}, {288, 0, 10, 24}, {100000, 0, 10, 24}, {104, 112, 3, 8},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.size);
    const int16_t rows_before = a->sqlarrsz;
    char *data_before = a->sqldata[1];
    ASSERT_EQ(tpe_setup_sqlda(a.get(), big, c.size), c.rc);
    if (c.rc) {
      EXPECT_EQ(a->sqlarrsz, rows_before);
      EXPECT_EQ(a->sqldata[1], data_before);
      continue;
    }
    EXPECT_EQ(a->sqlarrsz, c.rows);
    EXPECT_EQ(reinterpret_cast<char *>(a->sqlind[0]), big);
    EXPECT_EQ(a->sqldata[0], big + c.ind);
    EXPECT_EQ(reinterpret_cast<char *>(a->sqlind[1]), big + c.ind + 8 * c.rows);
    EXPECT_EQ(a->sqldata[1], big + 2 * c.ind + 8 * c.rows);
  }
  Area none(sqld_alloc(1, 0));
  EXPECT_EQ(tpe_setup_sqlda(none.get(), big, 100), -20066);
}

TEST(Sqlda, HostAndCharLayouts) {
  Area a(sqld_alloc(3, 0));
  a->sqld = 3;
  a->sqltype[0] = 8;
  a->sqltype[1] = 1;
  a->sqlprecision[1] = 10;
  a->sqltype[2] = 16;
  alignas(8) static char buf[4096];
  ASSERT_EQ(tpe_host_sqlda(a.get(), buf, sizeof buf), 0);
  EXPECT_EQ(a->sqltype[0], 2);
  EXPECT_EQ(a->sqllen[0], 20);
  EXPECT_EQ(a->sqllen[1], 11);
  EXPECT_EQ(a->sqllen[2], 8);
  a->sqltype[0] = 3;
  a->sqltype[1] = 4;
  a->sqltype[2] = 22;
  a->sqllen[2] = 7;
  ASSERT_EQ(tpe_char_sqlda(a.get(), buf, sizeof buf), 0);
  EXPECT_EQ(a->sqllen[0], 8);
  EXPECT_EQ(a->sqllen[1], 16);
  EXPECT_EQ(a->sqllen[2], 7);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a->sqltype[i], 1);
  a->sqltype[0] = 27;
  EXPECT_EQ(tpe_host_sqlda(a.get(), buf, sizeof buf), -20066);
}

TEST(Sqlda, FetchArrayInCallerBufferAndAllocated) {
  Area src(sqld_alloc(2, 0));
  src->sqllen[0] = 4;
  src->sqltype[0] = 4;
  src->sqllen[1] = 70000;  // cut to 65501
  src->sqltype[1] = 1;
  sqlda *fa = nullptr;
  ASSERT_EQ(setup_fa_da(nullptr, 0, 2, 0, 3, src.get(), &fa), 0);
  EXPECT_EQ(fa->sqld, 2);
  EXPECT_EQ(fa->sqlarrsz, 3);
  EXPECT_EQ(fa->sqllen[1], 65501);
  EXPECT_EQ(fa->sqldata[1] - fa->sqldata[0], 16);
  memset(fa->sqldata[1], 'x', 3 * 65501);  // in bounds under the sanitizer
  for (int i = 0; i < 2; ++i) memset(fa->sqlind[i], 0xFF, 6);
  fada_dealloc_buffers(fa);
  sqld_free(fa);
  EXPECT_EQ(setup_fa_da(nullptr, 0, 2, 0, 3, nullptr, &fa), -20066);
  Area b(sqld_alloc(1, 0));
  b->sqld = 1;
  b->sqllen[0] = 6;
  alignas(8) char buf[64];
  EXPECT_EQ(fada_alloc_buffers(b.get(), sizeof buf, 7, buf), 1);  // (64 - 16) / 8 = 6 rows
  EXPECT_EQ(fada_alloc_buffers(b.get(), sizeof buf, 6, buf), 0);
  EXPECT_EQ(b->sqldata[0], buf);
  EXPECT_EQ(reinterpret_cast<char *>(b->sqlind[0]), buf + 48);
}

TEST(Sqlda, RowBuffers) {
  Area a(sqld_alloc(2, 0));
  a->sqlarrsz = 3;
  a->sqllen[0] = 4;
  a->sqltype[0] = 4;
  a->sqllen[1] = 2;
  a->sqltype[1] = 23;
  ASSERT_EQ(vxsqlAllocSqldaData(a.get()), 0);
  EXPECT_EQ(a->sqlind[0][2], 0);
  EXPECT_EQ(a->sqlind[1][2], -1);
  memcpy(a->sqldata[1], "abcdef", 6);
  ASSERT_EQ(vxsqlExpandSqldaDataFieldSize(a.get(), 1, 4), 0);
  EXPECT_EQ(a->sqllen[1], 4);
  EXPECT_EQ(std::string(a->sqldata[1], 12), std::string("ab\0\0cd\0\0ef\0\0", 12));
  vxsqlFreeSqldaData(a.get());
  EXPECT_EQ(a->sqldata[0], nullptr);
}

TEST(Sqlda, OwnerHandsOutOnce) {
  vxsql::sql_da_t owner(2, false, nullptr);
  sqlda *a = owner.get_sqlda();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->sqlnamelen, 65);
  EXPECT_EQ(owner.get_sqlda(), nullptr);
  EXPECT_EQ(owner.get_sqlda_ptr(), a);
  vxsql::heap_stmt_t s(16), empty;
  EXPECT_NE(s.get_stmt(), nullptr);
  EXPECT_EQ(empty.get_stmt(), nullptr);
}

struct CaCase { const char *stmt; int code, pos; };

void print_ca(FILE *f, void *ctx) {
  const CaCase &c = *static_cast<CaCase *>(ctx);
  struct sqlca ca;
  memset(&ca, 0, sizeof ca);
  tpe_sqlc_clear(&ca);
  ca.sqlcode = c.code;
  ca.sqlerrd[4] = c.pos;
  tpe_print_sqlca(c.stmt, &ca, f);
}

TEST(Sqlda, PrintSqlca) {
  CaCase c{"select 1 from t", -20068, 5};
  std::string out = capture(print_ca, &c);
  EXPECT_EQ(out.rfind("selec\t<ERROR @ 5>\tt 1 from t\n\nSQLCA ID [", 0), 0u) << out;
  EXPECT_NE(out.find("(-20068)"), std::string::npos);
  EXPECT_NE(out.find("\tERROR:\t\tWARNING:\tEXTENSION:\n0/ 0\t0 <"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
  for (int pos : {0, 15, 99}) {
    c.pos = pos;
    EXPECT_EQ(capture(print_ca, &c).rfind("select 1 from t\n\nSQLCA", 0), 0u);
  }
  for (int code : {0, 100}) {
    c.code = code;
    EXPECT_EQ(capture(print_ca, &c), "");
  }
}

void print_values(FILE *f, void *ctx) {
  sqlda *a = static_cast<sqlda *>(ctx);
  tpe_print_sqlda(a, 1, f);
  tpe_print_output_sqlda(a, f);
}

TEST(Sqlda, PrintValuesAndNames) {
  Area a(sqld_alloc(5, 65));
  a->sqld = 5;
  int32_t i = -7;
  double d = 2.5;
  char text[4] = {'a', 'b', 'c', 'd'};
  int16_t null_ind = -1;
  a->sqltype[0] = 4; a->sqllen[0] = 4; a->sqldata[0] = reinterpret_cast<char *>(&i);
  a->sqltype[1] = 6; a->sqllen[1] = 8; a->sqldata[1] = reinterpret_cast<char *>(&d);
  a->sqltype[2] = 1; a->sqllen[2] = 3; a->sqldata[2] = text;
  a->sqltype[3] = 4; a->sqllen[3] = 4; a->sqlind[3] = &null_ind;
  a->sqltype[4] = 99; a->sqllen[4] = 4; a->sqldata[4] = text;
  for (int k = 0; k < 5; ++k) snprintf(a->sqlname[k], 65, "c%d", k);
  EXPECT_EQ(capture(print_values, a.get()), "-7,\t2.500000,\tabc,\tNULL,\tINVALID TYPE 99\nc0,\tc1,\tc2,\tc3,\tc4\n");
  EXPECT_EQ(tpe_print_sqlda(a.get(), 0, stdout), 1);
  EXPECT_EQ(tpe_print_sqlda(nullptr, 1, stdout), 1);
}

TEST(Sqlda, NationalTextPrintsFromItsFirstCharacter) {
  // A fetched NCHAR or NVARCHAR value holds its text from the value's
  // first byte (the wire's bytes); the printer shows it up to its
  // terminator or the item length.
  struct Case {
    int16_t type;
    int32_t len;
    const char *want;
  };
  const Case kCases[] = {{17, 20, "national text"}, {18, 20, "national text"}, {19, 20, "national text"},
                         {20, 20, "national text"}, {17, 8, "national"},      {18, 3, "nat"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.len);
    Area a(sqld_alloc(1, 65));
    a->sqld = 1;
    char text[20] = "national text";
    a->sqltype[0] = c.type;
    a->sqllen[0] = c.len;
    a->sqldata[0] = text;
    snprintf(a->sqlname[0], 65, "n");
    EXPECT_EQ(capture(print_values, a.get()), std::string(c.want) + "\nn\n");
  }
}

}  // namespace
