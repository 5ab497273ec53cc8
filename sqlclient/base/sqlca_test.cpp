// Tests of clearing the SQL communication area.
#include "vxsql/sqlca.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

TEST(Sqlca, Cleared) {
  struct sqlca ca;
  memset(&ca, 0x5A, sizeof ca);
  tpe_sqlc_clear(&ca);
  EXPECT_EQ(ca.sqlcode, 0);
  EXPECT_EQ(ca.sqlerrml, 0);
  EXPECT_EQ(ca.sqlerrmc[0], '\0');
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ca.sqlerrp[i], 0);
    EXPECT_EQ(ca.sqlerrd[i], 0);
    EXPECT_EQ(ca.sqlwarn[i], ' ');
    EXPECT_EQ(ca.sqlext[i], 0);
  }
  EXPECT_EQ(ca.cost.cost1, 0);
  EXPECT_EQ(ca.cost.cost4, 0);
  EXPECT_EQ(ca.diag_number, 1);
  EXPECT_EQ(ca.diag_more, 'Y');
  EXPECT_STREQ(ca.command_function, "");
  EXPECT_STREQ(ca.dynamic_function, "");
  EXPECT_EQ(ca.condition_number, 1);
  EXPECT_STREQ(ca.sqlstate, "00000");
  EXPECT_STREQ(ca.class_origin, "ISO 9075");
  EXPECT_STREQ(ca.subclass_origin, "ISO 9075");
  EXPECT_STREQ(ca.server_name, "");
  EXPECT_STREQ(ca.connection_name, "");
  EXPECT_EQ(ca.sqlcaid[0], 0x5A);  // left as it was
  EXPECT_EQ(ca.sqlcabc, 0x5A5A5A5A);
  tpe_sqlc_clear(nullptr);
}

}  // namespace
