// Tests of SQL identifiers: the 64-character rule in every way in, the
// qualified-name split, comparisons and case.
#include "sqlclient/internal/identifier.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vxsql::zm_identifier_t;

TEST(Identifier, SixtyFourCharacterRule) {
  const std::string s64(64, 'a'), s65(65, 'b');
  zm_identifier_t id;
  EXPECT_TRUE(id.is_identifier_empty_string());
  EXPECT_EQ(id.assign_data_to_identifier(s64.c_str()), 0);
  EXPECT_EQ(id.get_identifier_len(), 64);
  EXPECT_EQ(id.get_identifier_size(), 65);
  EXPECT_EQ(id.assign_data_to_identifier(s65.c_str()), -20248);
  EXPECT_EQ(std::string(id.get_identifier_data()), s64);  // unchanged
  id = s65.c_str();
  EXPECT_EQ(std::string(id.get_identifier_data()), s64);
  EXPECT_EQ(id.get_identifier_len(), 64);
  zm_identifier_t longer(s65.c_str(), "unused");
  EXPECT_STREQ(longer.get_identifier_data(), "");
  EXPECT_TRUE(longer.is_identifier_empty_string());
  zm_identifier_t fits(s64.c_str(), "unused");
  EXPECT_EQ(fits.get_identifier_len(), 64);
  zm_identifier_t null_text(nullptr, "unused");
  EXPECT_EQ(null_text.get_identifier_len(), 0);
  zm_identifier_t by_set(s65.c_str(), vxsql::charsetid_t{4});
  EXPECT_TRUE(by_set.is_identifier_empty_string());
  EXPECT_EQ(fits.concat_identifier("x"), -20248);
  EXPECT_EQ(fits.get_identifier_len(), 64);
  zm_identifier_t ab("ab", "u");
  EXPECT_EQ(ab.concat_identifier("cd"), 0);
  EXPECT_STREQ(ab.get_identifier_data(), "abcd");
  EXPECT_EQ(ab.get_identifier_size(), 5);
  ab = "";
  EXPECT_TRUE(ab.is_identifier_empty_string());
  EXPECT_STREQ(ab.get_identifier_data(), "abcd");  // the bytes stay
}

TEST(Identifier, QualifiedNameSplit) {
  struct Case { const char *name, *user, *table; } const kCases[] = {
      {"owner.tab", "owner", "tab"}, {".tab", "dflt", ".tab"}, {"a.b.c", "a", "b.c"}, {"plain", "dflt", "plain"},
  };
  const zm_identifier_t dflt("dflt", "u");
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    zm_identifier_t user, table;
    EXPECT_EQ(zm_identifier_t::identifier_get_usr_and_tblname(c.name, user, table, dflt), 0);
    EXPECT_STREQ(user.get_identifier_data(), c.user);
    EXPECT_STREQ(table.get_identifier_data(), c.table);
  }
}

TEST(Identifier, ComparisonsCaseAndOutput) {
  zm_identifier_t a("SysTab", "u");
  EXPECT_EQ(a.identifier_isequal("systab", 3), 1);
  EXPECT_EQ(a.identifier_isequal("systab", 1), 0);
  EXPECT_EQ(a.identifier_isequal_ignorecase("SYSTAB"), 1);
  EXPECT_FALSE(zm_identifier_t("SYSTABLES", "u").is_identifier_systable());
  EXPECT_TRUE(zm_identifier_t("systables", "u").is_identifier_systable());
  a.make_identifier_uppercase();
  EXPECT_STREQ(a.get_identifier_data(), "SYSTAB");
  char out[80] = "x.";
  a.concat_identifier_to_string(out);
  EXPECT_STREQ(out, "x.SYSTAB");
  a.make_identifier_empty_string();
  a.concat_identifier_to_string(out);
  EXPECT_STREQ(out, "x.SYSTAB");
  EXPECT_EQ(a.get_identifier_charsetid(), 4);
}

}  // namespace
