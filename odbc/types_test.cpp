// The environment's type table and the type-information rows.
#include "odbc/internal/types.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace vxodbc {
namespace {

class Types : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &h_), SQL_SUCCESS); }
  void TearDown() override { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, h_), SQL_SUCCESS); }
  odbc_env_t *env() const { return as_env(h_); }
  // The TYPE_NAME and DATA_TYPE of each row of a result.
  static std::vector<std::pair<std::string, int>> rows_of(const struct sqlda *a, int n) {
    std::vector<std::pair<std::string, int>> out;
    for (int r = 0; r < n; ++r) {
      int16_t t;
      memcpy(&t, a->sqldata[1] + r * a->sqllen[1], 2);
      out.emplace_back(a->sqldata[0] + r * a->sqllen[0], t);
    }
    return out;
  }
  SQLHANDLE h_ = nullptr;
};

TEST_F(Types, TableOrderAndLookup) {
  const int32_t kOrder[] = {-8, -9, 1, 12, 3, 2, 5, 4, 7, 6, 8, 91, 92, 93, -1, -10, -7, -6, -5, -2, -3, -4, 0, 0};
  for (int i = 0; i < kTypeEntries; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(env()->type_table[i].code, kOrder[i]);
    if (i < 22) {
      ASSERT_NE(env()->type_table[i].object, nullptr);
      // The narrow and national character classes answer each other's
      // code, as their type names do.
      const int32_t crossed = kOrder[i] == 1 ? -8 : kOrder[i] == -8 ? 1 : kOrder[i] == 12 ? -9
                              : kOrder[i] == -9 ? 12 : kOrder[i];
      EXPECT_EQ(env()->type_table[i].object->sql_type(), crossed);
      EXPECT_EQ(env()->type_table[i].object->charset_id, 6);
    } else {
      EXPECT_EQ(env()->type_table[i].object, nullptr);
    }
  }
  struct Case {
    int32_t code;
    int rc;
    int answer;  // slot 4 of the object found
  };
  const Case kCases[] = {
      {9, 0, 91},      {10, 0, 92},     {11, 0, 93},   {SQL_NUMERIC, 0, 2}, {SQL_DECIMAL, 0, 3},
      {-4, 0, -4},     {SQL_GUID, kErrInconsistentTypes, 0},
      {SQL_INTERVAL_DAY, kErrInconsistentTypes, 0}, {0, kErrInsufficientMemory, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    odbc_data_t *obj = reinterpret_cast<odbc_data_t *>(0x1);
    EXPECT_EQ(find_type_object(env(), c.code, &obj), c.rc);
    if (c.rc == 0) {
      ASSERT_NE(obj, nullptr);
      EXPECT_EQ(obj->sql_type(), c.answer);
    } else {
      EXPECT_EQ(obj, nullptr);
    }
  }
}

TEST_F(Types, TypeInformationRows) {
  ASSERT_EQ(build_type_info(env()), 0);
  const struct sqlda *info = env()->type_info;
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(build_type_info(env()), 0);
  EXPECT_EQ(env()->type_info, info);  // built once
  EXPECT_EQ(info->sqld, kTypeInfoCols);
  EXPECT_STREQ(info->sqlname[0], "TYPE_NAME");
  EXPECT_STREQ(info->sqlname[18], "INTERVAL_PRECISION");
  odbc_stmt_t stmt = {};
  ASSERT_EQ(fetch_type_info(env(), &stmt, 0, 1), 0);
  EXPECT_EQ(stmt.result_rows, kTypeInfoRows);
  const auto all = rows_of(stmt.result, kTypeInfoRows);
  EXPECT_EQ(all.front().first, "nlvarchar");
  EXPECT_EQ(all[20], (std::pair<std::string, int>("date", 91)));
  EXPECT_EQ(all.back().first, "clob");
  // COLUMN_SIZE of the first row is SQL_NO_TOTAL; its UNSIGNED_ATTRIBUTE
  // is null; numeric's MAXIMUM_SCALE is 32.
  int32_t size = 0;
  memcpy(&size, stmt.result->sqldata[2], 4);
  EXPECT_EQ(size, SQL_NO_TOTAL);
  EXPECT_EQ(stmt.result->sqlind[9][0], -1);
  int16_t max_scale = 0;
  memcpy(&max_scale, stmt.result->sqldata[14] + 11 * 2, 2);
  EXPECT_EQ(max_scale, 32);
  struct Case {
    int32_t type;
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {SQL_VARCHAR, {"varchar"}},
      {SQL_LONGVARBINARY, {"lvarbinary", "blob"}},
      {SQL_LONGVARCHAR, {"lvarchar", "clob"}},
      {SQL_NUMERIC, {"numeric", "money"}},
      {SQL_TYPE_TIMESTAMP, {"timestamp"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(fetch_type_info(env(), &stmt, c.type, 1), 0);
    ASSERT_EQ(stmt.result_rows, static_cast<int>(c.names.size()));
    const auto rows = rows_of(stmt.result, stmt.result_rows);
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(rows[i].first, c.names[i]);
  }
  free_type_info_sqlda(stmt.result);
}

TEST_F(Types, Odbc2EnvironmentReportsTheOldDateCodes) {
  ASSERT_EQ(SQLSetEnvAttr(h_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
  ASSERT_EQ(build_type_info(env()), 0);
  odbc_stmt_t stmt = {};
  ASSERT_EQ(fetch_type_info(env(), &stmt, SQL_TYPE_DATE, 1), 0);
  ASSERT_EQ(stmt.result_rows, 1);
  EXPECT_EQ(rows_of(stmt.result, 1)[0], (std::pair<std::string, int>("date", 9)));
  ASSERT_EQ(fetch_type_info(env(), &stmt, 0, 1), 0);
  const auto all = rows_of(stmt.result, kTypeInfoRows);
  EXPECT_EQ(all[21].second, 10);
  EXPECT_EQ(all[22].second, 11);
  int16_t sql_data_type = 0;
  memcpy(&sql_data_type, stmt.result->sqldata[15] + 22 * 2, 2);
  EXPECT_EQ(sql_data_type, 9);
  free_type_info_sqlda(stmt.result);
}

}  // namespace
}  // namespace vxodbc
