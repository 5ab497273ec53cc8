// Test helper: a record schema stored with a data file as the stand-in
// keeps it (the meta row "schema" its identity fields read), written
// straight into the file for tests that give a file a schema of fixed
// fields without the schema calls.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vexel/vxifil.h"

// Fields as (length, kind) pairs, one conversion block each.
inline void keep_schema_row(const std::string &path, const std::vector<std::pair<int, int>> &fields) {
  std::vector<unsigned char> map(sizeof(ConvMap));
  for (auto [len, kind] : fields) {
    ConvBlk2 b{(UCOUNT)len, (UCOUNT)kind, 0, 0};
    const auto *p = reinterpret_cast<const unsigned char *>(&b);
    map.insert(map.end(), p, p + sizeof b);
  }
  ConvMap h{};
  h.align = 1, h.nbrflds = (VRLEN)fields.size(), h.nbrblks = (VRLEN)fields.size(), h.maplen = (VRLEN)map.size();
  std::memcpy(map.data(), &h, sizeof h);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta(k,v) VALUES('schema',?)", -1, &st, nullptr);
  sqlite3_bind_blob(st, 1, map.data(), (int)map.size(), SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);
}
