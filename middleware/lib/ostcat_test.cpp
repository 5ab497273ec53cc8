// The system catalog's layouts, keys, checksums and self-description.
#include "qm/ostcat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string field(const unsigned char *row, int off, int len) {
  std::string s(reinterpret_cast<const char *>(row) + off, static_cast<std::size_t>(len));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Checksums: the byte sum starts at 1958, gets 3 added and wraps at 16 bits.
TEST(OstCat, ChecksumEdges) {
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;  // the bytes before the checksum
    int want;
  };
  std::vector<unsigned char> wrap(63575 / 255, 255);
  wrap.push_back(63575 % 255);  // byte sum exactly 63575
  std::vector<unsigned char> past = wrap;
  past.push_back(7);
  const Case kCases[] = {
      {"all zero", std::vector<unsigned char>(40, 0), 1961},
      {"one byte", {1}, 1962},
      {"byte sum 63575 wraps to 0", wrap, 0},
      {"past the wrap counts up again", past, 7},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> row = c.bytes;
    row.push_back(0xEE);
    row.push_back(0xEE);
    const int len = static_cast<int>(row.size());
    EXPECT_EQ(OSTCATSUM(row.data(), len), c.want);
    EXPECT_FALSE(OSTCATOKSUM(row.data(), len) && c.want != 0xEEEE);
    OSTCATSETSUM(row.data(), len);
    EXPECT_EQ(row[row.size() - 2], c.want & 0xFF);  // little-endian
    EXPECT_EQ(row[row.size() - 1], c.want >> 8);
    EXPECT_TRUE(OSTCATOKSUM(row.data(), len));
    row[0] ^= 1;
    EXPECT_FALSE(OSTCATOKSUM(row.data(), len));
  }
}

TEST(OstCat, IntegerByteOrder) {
  unsigned char row[8] = {};
  OSTCATPUTI(row, 0, 2, 1, 1);  // C_POSITION 1
  OSTCATPUTI(row, 2, 2, 1, 0);  // V_SEQ 1
  OSTCATPUTI(row, 4, 4, 0x01020304, 0);
  const unsigned char want[8] = {0x00, 0x01, 0x01, 0x00, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(row, want, 8), 0);
  EXPECT_EQ(OSTCATGETI(row, 0, 2, 1), 1);
  EXPECT_EQ(OSTCATGETI(row, 2, 2, 0), 1);
  EXPECT_EQ(OSTCATGETI(row, 4, 4, 0), 0x01020304);
  EXPECT_EQ(OSTCATGETI(row, 0, 2, 0), 256);
}

// Row lengths, column counts and every column's place: offsets are the
// running sum of lengths with 2-byte integers at even offsets, and the last
// column ends the row.
TEST(OstCat, FileLayouts) {
  struct Case {
    const char *name;
    int reclen, ncols, nkeys, checksummed;
  };
  const Case kCases[] = {
      {"OSTRIVA_TABLES", 420, 16, 4, 1},     {"OSTRIVA_COLUMNS", 174, 18, 3, 1},
      {"OSTRIVA_INDEXES", 128, 10, 5, 1},    {"OSTRIVA_XCOLUMNS", 154, 8, 2, 1},
      {"OSTRIVA_DEPENDS", 180, 6, 2, 0},     {"OSTRIVA_VIEWS", 332, 5, 2, 0},
      {"OSTRIVA_USERS", 46, 5, 1, 0},        {"OSTRIVA_FORKEYS", 306, 13, 7, 0},
      {"OSTRIVA_CONDITIONS", 182, 11, 1, 1}, {"OSTRIVA_AUTHS", 124, 8, 2, 0},
  };
  static_assert(sizeof kCases / sizeof kCases[0] == OSTCAT_NFILES);
  int total = 0;
  for (int i = 0; i < OSTCAT_NFILES; ++i) {
    const Case &c = kCases[i];
    SCOPED_TRACE(c.name);
    const OSTCATFILE *f = OSTCATFIL(i);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, c.name);
    EXPECT_EQ(OSTCATFNO(c.name), i);
    EXPECT_EQ(f->reclen, c.reclen);
    EXPECT_EQ(f->ncols, c.ncols);
    EXPECT_EQ(f->nkeys, c.nkeys);
    EXPECT_EQ(f->checksummed, c.checksummed);
    int off = 0;
    for (int k = 0; k < f->ncols; ++k) {
      const OSTCATCOL &col = f->cols[k];
      SCOPED_TRACE(col.name);
      if (col.type == 0 && col.length == 2) off = (off + 1) & ~1;
      EXPECT_EQ(col.offset, off);
      off += col.length;
    }
    EXPECT_EQ(off, c.reclen);
    if (c.checksummed) {
      EXPECT_STREQ(f->cols[f->ncols - 1].name, "CHECKSUM");
    }
    total += f->ncols;
  }
  EXPECT_EQ(total, 100);
  EXPECT_EQ(OSTCATFIL(OSTCAT_NFILES), nullptr);
  EXPECT_EQ(OSTCATFIL(-1), nullptr);
  EXPECT_EQ(OSTCATFNO("OSTRIVA_NOPE"), -1);
  EXPECT_EQ(OSTCAT_COLUMNS_C_POSITION, 120);
  EXPECT_EQ(OSTCAT_TABLES_CHECKSUM, 418);
  EXPECT_EQ(OSTCAT_CONDITIONS_N_VALUE_LEN, 51);
}

// The key texts parse into keys whose segments lie inside the row, and
// agree with the keys as a table of segments (length at offset, dup flag).
TEST(OstCat, KeyDescriptions) {
  struct Case {
    int file;
    const char *keys;  // "dup:len@off+len@off;..."
  };
  const Case kCases[] = {
      {OSTCAT_TABLES, "0:90@0;1:60@30;1:30@60;1:30@92"},
      {OSTCAT_COLUMNS, "0:90@0+2@120;1:60@30+2@120;0:120@0"},
      {OSTCAT_INDEXES, "0:120@0+1@123;0:90@30+1@123;1:60@60;1:90@0+1@120+1@123+30@90;0:30@30+30@90"},
      {OSTCAT_XCOLUMNS, "0:120@0+1@150;1:90@30+1@150"},
      {OSTCAT_DEPENDS, "1:90@0;1:90@90"},
      {OSTCAT_VIEWS, "1:92@0;1:62@30"},
      {OSTCAT_USERS, "0:30@0"},
      {OSTCAT_FORKEYS,
       "1:90@0;1:60@30;1:30@60;1:90@120;1:60@150;1:30@180;1:90@0+30@276+90@120+30@246+2@240"},
      {OSTCAT_CONDITIONS, "0:90@0+1@120"},
      {OSTCAT_AUTHS, "0:120@0;1:90@30"},
  };
  for (const auto &c : kCases) {
    const OSTCATFILE *f = OSTCATFIL(c.file);
    SCOPED_TRACE(f->name);
    std::vector<int> nums;
    std::stringstream in(f->keys);
    for (std::string tok; std::getline(in, tok, ',');) nums.push_back(std::stoi(tok));
    std::string got;
    std::size_t i = 0;
    int nkeys = 0;
    while (i < nums.size()) {
      ASSERT_LE(i + 2, nums.size());
      int segs = nums[i], dup = nums[i + 1];
      i += 2;
      if (!got.empty()) got += ';';
      got += std::to_string(dup) + ':';
      for (int s = 0; s < segs; ++s) {
        ASSERT_LE(i + 2, nums.size());
        int len = nums[i], off = nums[i + 1];
        i += 2;
        EXPECT_LE(off + len, f->reclen);
        if (s) got += '+';
        got += std::to_string(len) + '@' + std::to_string(off);
      }
      ++nkeys;
    }
    EXPECT_EQ(got, c.keys);
    EXPECT_EQ(nkeys, f->nkeys);
  }
}

struct Collected {
  std::vector<std::pair<int, std::vector<unsigned char>>> rows;
};

int collect(void *ctx, int file, const unsigned char *row, int len) {
  static_cast<Collected *>(ctx)->rows.emplace_back(file, std::vector<unsigned char>(row, row + len));
  return 0;
}

TEST(OstCat, SelfDescription) {
  Collected got;
  ASSERT_EQ(OSTCATSELF(collect, &got), 0);
  std::map<int, int> count;
  std::map<std::string, std::vector<unsigned char>> tables;
  for (const auto &[file, row] : got.rows) {
    ++count[file];
    EXPECT_EQ(static_cast<int>(row.size()), OSTCATFIL(file)->reclen);
    EXPECT_TRUE(OSTCATOKSUM(row.data(), static_cast<int>(row.size())));
    EXPECT_EQ(field(row.data(), 30, 30), "PUBLIC");
    if (file == OSTCAT_TABLES) tables[field(row.data(), 60, 30)] = row;
  }
  EXPECT_EQ(count[OSTCAT_TABLES], 10);
  EXPECT_EQ(count[OSTCAT_COLUMNS], 100);
  EXPECT_EQ(count[OSTCAT_INDEXES], 27);
  EXPECT_EQ(count[OSTCAT_XCOLUMNS], 86);

  // The row that describes OSTRIVA_COLUMNS.
  const auto &t = tables.at("OSTRIVA_COLUMNS");
  EXPECT_EQ(t[OSTCAT_TABLES_T_TYPE], 'S');
  EXPECT_EQ(field(t.data(), OSTCAT_TABLES_SYNONYM_, 30), "OSTRIVA_COLUMNS");
  EXPECT_EQ(OSTCATGETI(t.data(), OSTCAT_TABLES_COLUMNS, 2, 0), 18);
  EXPECT_EQ(OSTCATGETI(t.data(), OSTCAT_TABLES_RLENGTH, 4, 0), 174);
  EXPECT_EQ(t[OSTCAT_TABLES_VTYPE], 'I');
  EXPECT_EQ(field(t.data(), OSTCAT_TABLES_FILENAME, 255), "OSTRIVA_COLUMNS");
  for (int i = 0; i < OSTCAT_TABLES_CVTOPT_LEN; ++i) EXPECT_EQ(t[OSTCAT_TABLES_CVTOPT + i], 0);
  EXPECT_EQ(field(t.data(), 0, 30), "");

  // Column rows of OSTRIVA_COLUMNS, in order, each written before its table.
  struct ColCase {
    const char *name;
    int pos, type, length, digits, roffset, attributes;
    char nulls;
  };
  const ColCase kCols[] = {
      {"C_DATABASE", 0, 1, 30, 0, 0, 0, 'Y'},
      {"C_POSITION", 4, 0, 2, 5, 120, 10, 'N'},
      {"C_COMMENT", 10, 1, 1, 0, 131, 0, 'Y'},
      {"ORIGTYPE", 11, 0, 2, 0, 132, 0, 'N'},
      {"FORMAT", 16, 1, 30, 0, 142, 0, 'N'},
      {"CHECKSUM", 17, 0, 2, 5, 172, 0, 'N'},
  };
  std::vector<const std::vector<unsigned char> *> cols;
  for (const auto &[file, row] : got.rows)
    if (file == OSTCAT_COLUMNS && field(row.data(), 60, 30) == "OSTRIVA_COLUMNS") cols.push_back(&row);
  ASSERT_EQ(cols.size(), 18u);
  for (const auto &c : kCols) {
    SCOPED_TRACE(c.name);
    const auto &r = *cols[static_cast<std::size_t>(c.pos)];
    EXPECT_EQ(field(r.data(), OSTCAT_COLUMNS_C_NAME, 30), c.name);
    EXPECT_EQ(r[OSTCAT_COLUMNS_C_POSITION], 0);  // big-endian
    EXPECT_EQ(r[OSTCAT_COLUMNS_C_POSITION + 1], c.pos);
    EXPECT_EQ(OSTCATGETI(r.data(), OSTCAT_COLUMNS_C_TYPE, 2, 0), c.type);
    EXPECT_EQ(OSTCATGETI(r.data(), OSTCAT_COLUMNS_ORIGTYPE, 2, 0), c.type);
    EXPECT_EQ(OSTCATGETI(r.data(), OSTCAT_COLUMNS_C_LENGTH, 2, 0), c.length);
    EXPECT_EQ(OSTCATGETI(r.data(), OSTCAT_COLUMNS_RLENGTH, 2, 0), c.length);
    EXPECT_EQ(OSTCATGETI(r.data(), OSTCAT_COLUMNS_C_PRECISION, 2, 0), c.digits);
    EXPECT_EQ(OSTCATGETI(r.data(), OSTCAT_COLUMNS_ROFFSET, 2, 0), c.roffset);
    EXPECT_EQ(OSTCATGETI(r.data(), OSTCAT_COLUMNS_ATTRIBUTES, 2, 0), c.attributes);
    EXPECT_EQ(r[OSTCAT_COLUMNS_C_NULLS], c.nulls);
    EXPECT_EQ(r[OSTCAT_COLUMNS_C_COMMENT], 0);
    EXPECT_EQ(field(r.data(), OSTCAT_COLUMNS_FORMAT, 30), "");
  }

  // Index rows: OSTRIVA_INDEXES_IX4 with its descending I_TYPE, and the
  // column named SYNONYM of OSTRIVA_TABLES_IX4.
  std::string ix4;
  std::string synonym;
  for (const auto &[file, row] : got.rows) {
    if (file != OSTCAT_XCOLUMNS) continue;
    std::string ix = field(row.data(), OSTCAT_XCOLUMNS_X_INDEX, 30);
    std::string item = field(row.data(), OSTCAT_XCOLUMNS_X_NAME, 30) + ":" +
                       static_cast<char>(row[OSTCAT_XCOLUMNS_X_DIRECTION]) + ":" +
                       std::to_string(row[OSTCAT_XCOLUMNS_X_POSITION]) + " ";
    if (ix == "OSTRIVA_INDEXES_IX4") ix4 += item;
    if (ix == "OSTRIVA_TABLES_IX4") synonym += item;
  }
  EXPECT_EQ(ix4, "I_DATABASE:A:0 I_OWNER:A:1 I_TABLE:A:2 I_TYPE:D:3 KEYNUM:A:4 I_NAME:A:5 ");
  EXPECT_EQ(synonym, "SYNONYM:A:0 ");
  for (const auto &[file, row] : got.rows) {
    if (file != OSTCAT_INDEXES || field(row.data(), OSTCAT_INDEXES_I_NAME, 30) != "OSTRIVA_VIEWS_IX")
      continue;
    EXPECT_EQ(row[OSTCAT_INDEXES_I_TYPE], 'U');
    EXPECT_EQ(row[OSTCAT_INDEXES_COLUMNS], 4);
    EXPECT_EQ(row[OSTCAT_INDEXES_KEYNUM], 0);
    EXPECT_EQ(OSTCATGETI(row.data(), OSTCAT_INDEXES_OPTIONS, 2, 0), 1);
  }
}

// Every index's columns are columns of its file, and a non-zero result of
// the writer stops the walk and comes back.
TEST(OstCat, IndexColumnsExistAndWalkStops) {
  for (int i = 0; i < OSTCAT_NINDEXES; ++i) {
    const OSTCATINDEX *ix = OSTCATIDX(i);
    SCOPED_TRACE(ix->name);
    const OSTCATFILE *f = OSTCATFIL(ix->file);
    for (int c = 0; c < ix->ncols; ++c) {
      std::string want = ix->cols[c];
      if (want == "SYNONYM") want = "SYNONYM_";
      bool found = false;
      for (int k = 0; k < f->ncols; ++k) found |= want == f->cols[k].name;
      EXPECT_TRUE(found) << want;
    }
  }
  EXPECT_EQ(OSTCATIDX(OSTCAT_NINDEXES), nullptr);
  int calls = 0;
  auto stop = [](void *ctx, int, const unsigned char *, int) {
    return ++*static_cast<int *>(ctx) == 3 ? 42 : 0;
  };
  EXPECT_EQ(OSTCATSELF(stop, &calls), 42);
  EXPECT_EQ(calls, 3);
}

}  // namespace
