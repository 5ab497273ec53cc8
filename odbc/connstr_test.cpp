// The connection-string grammar, taking pairs, the server database name,
// the output and browse strings and the fetch buffer size.
#include "odbc/internal/connstr.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace vxodbc {
namespace {

TEST(ConnStr, Grammar) {
  struct Case {
    const char *text;
    int rc, count;
    const char *first_key;
    int file_dsn;
    const char *last_key, *last_value;
  };
  const std::string dsn64 = "DSN=" + std::string(64, 'd');
  const std::string dsn65 = "DSN=" + std::string(65, 'd');
  const std::string driver511 = "DRIVER=" + std::string(511, 'v');
  const std::string driver512 = "DRIVER=" + std::string(512, 'v');
  std::string pairs18, pairs19;
  for (int i = 0; i < 18; ++i) {
    pairs18 += 'K';
    pairs18 += std::to_string(i);
    pairs18 += "=v;";
  }
  pairs19 = pairs18 + "K18=v";
  const Case kCases[] = {
      {"DSN=a;;UID=b", 0, 2, "DSN", 0, "UID", "b"},
      {" \tDSN=a", 0, 1, "DSN", 0, "DSN", "a"},
      {"DSN=a;junk", 0, 1, "DSN", 0, "DSN", "a"},
      {"DRIVER=d;DSN=x", 0, 2, "DRIVER", 0, "DSN", "x"},
      {"dsn=x;DRIVER=d", 0, 2, "DRIVER", 0, "DRIVER", "d"},
      {"User ID=u; PWD={a;b}", 0, 2, "", 0, "PWD", "{a"},  // braces are plain characters
      {"FILEDSN=f", 0, 1, "", 1, "FILEDSN", "f"},
      {"A=1;SAVEFILE=s", 0, 2, "", 1, "SAVEFILE", "s"},
      {"HOST=a=b", 0, 1, "", 0, "HOST", "a=b"},
      {"", -20003, 0, "", 0, nullptr, nullptr},
      {" \t ", -20003, 0, "", 0, nullptr, nullptr},
      {"junk", kErrBadConnStr, 0, "", 0, nullptr, nullptr},
      {dsn64.c_str(), 0, 1, "DSN", 0, "DSN", nullptr},
      {dsn65.c_str(), kErrDsnTooLong, 1, "DSN", 0, nullptr, nullptr},
      {driver511.c_str(), 0, 1, "DRIVER", 0, nullptr, nullptr},
      {driver512.c_str(), kErrDriverTooLong, 1, "DRIVER", 0, nullptr, nullptr},
      {pairs18.c_str(), 0, 18, "", 0, "K17", "v"},
      {pairs19.c_str(), kErrBadConnStr, 18, "", 0, nullptr, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.text).substr(0, 40));
    ConnPairs pairs;
    char first[8] = "x";
    int file_dsn = 0;
    EXPECT_EQ(odbc_parse_connstr(c.text, SQL_NTS, &pairs, first, &file_dsn), c.rc);
    EXPECT_EQ(pairs.count, c.count);
    EXPECT_STREQ(first, c.first_key);
    EXPECT_EQ(file_dsn, c.file_dsn);
    if (c.last_key) {
      EXPECT_STREQ(pairs.pairs[pairs.count - 1].key, c.last_key);
      if (c.last_value) {
        EXPECT_STREQ(pairs.pairs[pairs.count - 1].value, c.last_value);
      }
    }
  }
}

TEST(ConnStr, LengthsAndOverLongKeysAndValues) {
  ConnPairs pairs;
  char first[8];
  // An explicit length stops the string before its terminator.
  ASSERT_EQ(odbc_parse_connstr("DSN=abc;UID=u", 7, &pairs, first, nullptr), 0);
  EXPECT_EQ(pairs.count, 1);
  EXPECT_STREQ(pairs.pairs[0].value, "abc");
  EXPECT_EQ(odbc_parse_connstr(nullptr, SQL_NTS, &pairs, first, nullptr), -20003);
  // A key of 16 characters matches no attribute; a value of 600 is cut at 511.
  const std::string text = std::string(16, 'K') + "=1;OPTIONS=" + std::string(600, 'o');
  ASSERT_EQ(odbc_parse_connstr(text.c_str(), SQL_NTS, &pairs, first, nullptr), 0);
  ASSERT_EQ(pairs.count, 2);
  EXPECT_TRUE(pairs.pairs[0].key_too_long);
  EXPECT_EQ(strlen(pairs.pairs[0].key), 15u);
  EXPECT_EQ(strlen(pairs.pairs[1].value), 511u);
  int code = 0;
  odbc_attr_t *options = odbc_attr_create(kOptions, &code);
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(odbc_attr_take_pair(options, &pairs, first));
  EXPECT_EQ(strlen(options->value), 511u);
  delete options;
  EXPECT_EQ(odbc_attr_create(18, &code), nullptr);
  EXPECT_EQ(code, -20008);
}

class Attrs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(odbc_attrs_create(&dbc_), 0); }
  void TearDown() override { odbc_attrs_free(&dbc_); }
  void take(const char *text) {
    ConnPairs pairs;
    ASSERT_EQ(odbc_parse_connstr(text, SQL_NTS, &pairs, first_, &file_dsn_), 0);
    for (int i = 0; i < kAttrCount; ++i) odbc_attr_take_pair(dbc_.attrs[i], &pairs, first_);
  }
  odbc_dbc_t dbc_{};
  char first_[8] = "";
  int file_dsn_ = 0;
};

TEST_F(Attrs, OnlyTheFirstOfDsnAndDriverTakesEffect) {
  take("DRIVER=d;DSN=x;uid=U");
  EXPECT_TRUE(attr_is_set(&dbc_, kDriver));
  EXPECT_FALSE(attr_is_set(&dbc_, kDsn));
  EXPECT_STREQ(dbc_.attrs[kUid]->value, "U");
  ASSERT_EQ(odbc_attrs_create(&dbc_), 0);  // a reset: all unset and empty
  EXPECT_FALSE(attr_is_set(&dbc_, kUid));
  EXPECT_STREQ(dbc_.attrs[kPrsrvcur]->value, "");
  take("dsn=x");
  EXPECT_FALSE(attr_is_set(&dbc_, kDsn));
  ConnPairs pairs;
  ASSERT_EQ(odbc_parse_connstr("dsn=x", SQL_NTS, &pairs, first_, nullptr), 0);
  EXPECT_TRUE(odbc_attr_take_pair(dbc_.attrs[kDsn], &pairs, first_));  // recognised all the same
}

TEST_F(Attrs, ServerDatabaseName) {
  take("HOST=h;DATABASE=db;SERVICE=6597");
  char name[101];
  ASSERT_EQ(odbc_build_dbname(&dbc_, name, 100), 0);
  EXPECT_STREQ(name, "6597@h:db");
  // Exactly 100 characters fit; one more is HY090.
  ASSERT_EQ(odbc_attrs_create(&dbc_), 0);
  take(("HOST=" + std::string(49, 'h') + ";DATABASE=" + std::string(50, 'd')).c_str());
  ASSERT_EQ(odbc_build_dbname(&dbc_, name, 100), 0);
  EXPECT_EQ(strlen(name), 100u);
  ASSERT_EQ(odbc_attrs_create(&dbc_), 0);
  take(("HOST=" + std::string(50, 'h') + ";DATABASE=" + std::string(50, 'd')).c_str());
  EXPECT_EQ(odbc_build_dbname(&dbc_, name, 100), kErrBadLength);
  ASSERT_EQ(odbc_attrs_create(&dbc_), 0);
  take(("HOST=" + std::string(95, 'h') + ";SERVICE=12345").c_str());
  EXPECT_EQ(odbc_build_dbname(&dbc_, name, 100), kErrBadLength);
}

TEST_F(Attrs, OutputStringStopsAtTheLastWholeEntry) {
  take("DSN=demo;UID=alice;CALLER=c;OPTIONS=A=1;PWD=pw");
  char out[128];
  out[0] = '\0';
  int rc = 0;
  for (int i = 0; i < kAttrCount && rc == 0; ++i)
    if (dbc_.attrs[i]->state) rc = odbc_attr_out_entry(dbc_.attrs[i], out, sizeof out, first_, file_dsn_);
  EXPECT_EQ(rc, 0);
  EXPECT_STREQ(out, "DSN=demo;UID=alice;PWD=pw;OPTIONS=A=1;");
  // A buffer that ends inside the third entry holds the first two.
  char small[24];
  memset(small, 'x', sizeof small);
  small[0] = '\0';
  rc = 0;
  for (int i = 0; i < kAttrCount && rc == 0; ++i)
    if (dbc_.attrs[i]->state) rc = odbc_attr_out_entry(dbc_.attrs[i], small, sizeof small, first_, file_dsn_);
  EXPECT_EQ(rc, kErrTruncated);
  EXPECT_STREQ(small, "DSN=demo;UID=alice");
  // DRIVER first: the DSN entry is written empty and quoted.
  ASSERT_EQ(odbc_attrs_create(&dbc_), 0);
  take("DRIVER=d;HOST=h");
  odbc_attr_set_value(dbc_.attrs[kDsn], "x", 1);
  out[0] = '\0';
  for (int i = 0; i < kAttrCount; ++i)
    if (dbc_.attrs[i]->state) odbc_attr_out_entry(dbc_.attrs[i], out, sizeof out, first_, 0);
  EXPECT_STREQ(out, "DSN=\"\";DRIVER=d;HOST=h");
}

TEST_F(Attrs, BrowseRequestString) {
  take("DSN=x;HOST=h");
  char out[256] = "";
  int running = 0;
  for (int i = 0; i < kAttrCount; ++i)
    ASSERT_EQ(odbc_attr_browse_entry(dbc_.attrs[i], out, sizeof out, &running, first_), 0);
  EXPECT_EQ(std::string(out).rfind("UID=?;PWD=?;DATABASE=?;SERVICE=?;", 0), 0u);
  EXPECT_EQ(std::string(out).find("DRIVER"), std::string::npos);
  EXPECT_EQ(std::string(out).find("CALLER"), std::string::npos);
  EXPECT_EQ(running, static_cast<int>(strlen(out)));
  char small[10] = "";
  running = 0;
  int rc = 0;
  for (int i = 0; i < kAttrCount && rc == 0; ++i)
    rc = odbc_attr_browse_entry(dbc_.attrs[i], small, sizeof small, &running, first_);
  EXPECT_EQ(rc, kErrTruncated);
  EXPECT_STREQ(small, "UID=?;");
}

TEST_F(Attrs, FetchBufferSize) {
  unsetenv("ZM_ODBC_FETCH_BUFFER_SZ");
  EXPECT_EQ(odbc_fetch_buffer_size(&dbc_), 5000);
  take("FETCH_SIZE= 12000x");
  EXPECT_EQ(odbc_fetch_buffer_size(&dbc_), 12000);
  odbc_attr_set_value(dbc_.attrs[kFetchSize], "7", 1);
  EXPECT_EQ(odbc_fetch_buffer_size(&dbc_), 12000);  // kept once known
  dbc_.fetch_buffer_size = 0;
  odbc_attr_set_value(dbc_.attrs[kFetchSize], "none", 4);
  EXPECT_EQ(odbc_fetch_buffer_size(&dbc_), 0);
  EXPECT_EQ(dbc_.fetch_buffer_size, 0);  // not kept: the next call reads again
}

}  // namespace
}  // namespace vxodbc
