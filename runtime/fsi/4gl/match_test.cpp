// Matching sizes, keys and database columns against a dictionary built by
// hand; key building and comparison; the largest value of a field; the
// cursor and transaction traces.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cobexec/xfd.h"
#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"

namespace {

// Fields id (4 bytes at 0), name (10 at 4), qty (3 at 14); key 0 on id,
// key 1 on name (duplicates) and key 2 on qty + id.
struct Dictionary {
  // The record points into these arrays, so a copy of a Dictionary would still refer to the
  // original's fields and keys. The tests use each one in place.
  XfdField fields[3] = {};
  XfdKeyDesc keys[3] = {};
  XfdKeyColumn key_columns[4] = {};
  XfdRecord rec = {};
  Dictionary() {
    const char *names[] = {"id", "name", "qty"};
    const int offsets[] = {0, 4, 14}, sizes[] = {4, 10, 3};
    for (int i = 0; i < 3; ++i) {
      strcpy(fields[i].f_name, names[i]);
      fields[i].f_offset = offsets[i];
      fields[i].f_item.a_size = static_cast<uint32_t>(sizes[i]);
      // -1 stands for "no column yet"; zero would name the first database column.
      fields[i].f_column = -1;
    }
    strcpy(key_columns[0].kc_name, "id");
    strcpy(key_columns[1].kc_name, "name");
    strcpy(key_columns[2].kc_name, "qty");
    strcpy(key_columns[3].kc_name, "id");
    keys[0] = key(1, 0, {{4, 0}}, &key_columns[0], 1);
    keys[1] = key(1, 1, {{10, 4}}, &key_columns[1], 1);
    // Segments are given as size and offset: 3 bytes at 14 (qty), then 4 bytes at 0 (id). The two
    // column names start at key_columns[2], in the same order.
    keys[2] = key(2, 0, {{3, 14}, {4, 0}}, &key_columns[2], 2);
    // The three fields fill the record without gaps: 4 + 10 + 3 = 17.
    rec.x_max_rec_size = 17;
    rec.x_min_rec_size = 17;
    rec.x_n_keys = 3;
    rec.x_key_desc = keys;
    rec.x_n_fields = 3;
    rec.x_n_elementary_occurs = 3;
    rec.x_fdesc = fields;
    strcpy(rec.x_table_name, "orders");
  }
  // The column names are not copied: k_field keeps the pointer, so cols must live as long as the
  // key is used. The segment count n is passed apart from segs and has to agree with its length.
  static XfdKeyDesc key(int n, int dup, std::vector<std::pair<int, int>> segs, XfdKeyColumn *cols, int ncols) {
    XfdKeyDesc k = {};
    k.k_n_segments = static_cast<int16_t>(n);
    k.k_duplicates = static_cast<uint8_t>(dup);
    for (size_t i = 0; i < segs.size(); ++i) {
      k.k_seg_size[i] = static_cast<uint16_t>(segs[i].first);
      k.k_seg_offset[i] = static_cast<uint16_t>(segs[i].second);
    }
    k.k_field = cols;
    k.k_n_columns = static_cast<int16_t>(ncols);
    return k;
  }
};

TEST(MatchFD, CodesBySizeAndKey) {
  Dictionary d;
  struct Case {
    const char *sizes, *keys;
    int expected;
  };
  // The sizes text is maximum, minimum and number of keys; the keys text starts with the primary
  // key. The expected 8 is 5 plus the 3 keys, the code for an alternate key without a partner. The
  // last case breaks off inside its second key and gives 2.
  const Case kCases[] = {
      {"17,17,3", "1,0,4,0, 2,0,3,14,4,0, 1,1,10,4", 0},  // alternate keys in any order
      {"17,17,3", "1,0,4,0,1,5,10,4,2,0,3,14,4,0", 0},     // duplicates: any non-zero
      {"18,17,3", "", 2}, {"17", "", 2}, {"17,16,3", "", 3}, {"17,17,2", "", 4},
      {"17,17,3", "1,1,4,0", 5}, {"17,17,3", "1,0,4,1", 5}, {"17,17,3", "1,0,4,0,1,1,10,5,2,0,3,14,4,0", 8},
      {"17,17,3", "1,0,4,0,1,1,10,4,1,1,10,4", 8},  // a dictionary key matches once
      {"17,17,3", "1,0,4,0,1,1", 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.sizes) + " / " + c.keys);
    EXPECT_EQ(A4MatchFDInfotoXFD(&d.rec, c.sizes, c.keys), c.expected);
  }
}

// Each pair is a column name and the number of its table. Table and columns are two separate
// Amalloc blocks because A4FreeTable releases them one by one.
DbTableDesc *table(std::vector<std::pair<const char *, int>> columns, int tables, int extra) {
  auto *t = static_cast<DbTableDesc *>(Amalloc(sizeof(DbTableDesc), 0, __FILE__, __LINE__, "table", nullptr));
  // Zeroing also leaves t_compare_length at 0, so names are compared whole unless a test sets a
  // length.
  memset(t, 0, sizeof *t);
  t->t_n_tables = static_cast<int16_t>(tables);
  t->t_n_extra_columns = extra;
  t->t_n_columns = static_cast<int32_t>(columns.size());
  t->t_columns = static_cast<DbColumnDesc *>(
      Amalloc(static_cast<unsigned>(columns.size() * sizeof(DbColumnDesc)), 0, __FILE__, __LINE__, "cols", nullptr));
  for (size_t i = 0; i < columns.size(); ++i) {
    DbColumnDesc &c = t->t_columns[i];
    memset(&c, 0, sizeof c);
    snprintf(c.c_name, sizeof c.c_name, "%s", columns[i].first);
    snprintf(c.c_match_name, sizeof c.c_match_name, "%s", columns[i].first);
    // Has to be negative: A4MatchDBColstoXFD takes 0 for a column already bound to field 0 and
    // would skip it.
    c.c_field = -1;
    c.c_table = static_cast<int16_t>(columns[i].second);
  }
  // An empty primary key list. Left at zero, the entry would name column 0.
  t->t_primary_key[0] = -1;
  return t;
}

TEST(MatchDB, ColumnsBoundBothWays) {
  Dictionary d;
  // One table: 3 dictionary columns, the key column once more, one extra.
  DbTableDesc *t = table({{"qty", 0}, {"id", 0}, {"name", 0}, {"id", 0}, {"stamp", 0}}, 1, 1);
  // The count works out as 5 columns - 1 extra - 1 key copy = 3, the dictionary's number of
  // fields.
  ASSERT_EQ(A4MatchDBColstoXFD(&d.rec, t), 1);
  // "id" occurs in columns 1 and 3. The first one is bound, and column 3 ends up flagged as
  // unmatched together with "stamp".
  EXPECT_EQ(d.fields[0].f_column, 1);
  EXPECT_EQ(d.fields[1].f_column, 2);
  EXPECT_EQ(d.fields[2].f_column, 0);
  EXPECT_EQ(t->t_columns[1].c_field, 0);
  EXPECT_EQ(t->t_columns[3].c_flags & DB_COLUMN_UNMATCHED, DB_COLUMN_UNMATCHED);
  EXPECT_EQ(t->t_columns[4].c_flags & DB_COLUMN_UNMATCHED, DB_COLUMN_UNMATCHED);
  EXPECT_EQ(t->t_columns[0].c_flags, 0);
  EXPECT_EQ(A4FindColumn(t, "name"), 2);
  EXPECT_EQ(A4FindColumn(t, "nope"), -1);
  A4FreeTable(t);
  A4FreeTable(nullptr);
}

TEST(MatchDB, ColumnCountsAndMissingField) {
  A4Init();
  Dictionary d;
  // Here 2 columns less 1 key copy leave 1, below the 3 fields, which fails whatever the setting
  // says.
  DbTableDesc *few = table({{"id", 0}, {"name", 0}}, 1, 0);
  EXPECT_EQ(A4MatchDBColstoXFD(&d.rec, few), 0);
  A4FreeTable(few);
  Dictionary d2;
  // 5 - 1 = 4 is one more than the 3 fields, so the outcome hangs on the setting alone.
  DbTableDesc *more = table({{"id", 0}, {"name", 0}, {"qty", 0}, {"x", 0}, {"y", 0}}, 1, 0);
  EXPECT_EQ(A4MatchDBColstoXFD(&d2.rec, more), 1);  // 4GL_EXTRA_DB_COLS_OK is on
  A4FreeTable(more);
  ACSetValueBool("4GL_EXTRA_DB_COLS_OK", 0, 0);
  Dictionary d3;
  more = table({{"id", 0}, {"name", 0}, {"qty", 0}, {"x", 0}, {"y", 0}}, 1, 0);
  EXPECT_EQ(A4MatchDBColstoXFD(&d3.rec, more), 0);
  A4FreeTable(more);
  Dictionary d4;
  // The count is right, 4 - 1 = 3, so the refusal comes from "name" finding no equal column.
  DbTableDesc *renamed = table({{"id", 0}, {"nam", 0}, {"qty", 0}, {"id", 0}}, 1, 0);
  EXPECT_EQ(A4MatchDBColstoXFD(&d4.rec, renamed), 0);
  // With a comparison length of 3, "nam" matches "name".
  Dictionary d5;
  // The failed call above has already bound column 0 to "id". This second call skips it and takes
  // the other "id" in column 3, so the table can be used again only because it has that spare
  // column.
  renamed->t_compare_length = 3;
  EXPECT_EQ(A4MatchDBColstoXFD(&d5.rec, renamed), 1);
  A4FreeTable(renamed);
  A4Exit();
}

TEST(MatchDB, PrimaryKeyColumns) {
  Dictionary d;
  // Two tables, each with the primary key column qty, id of key 2.
  DbTableDesc *t = table({{"qty", 0}, {"id", 0}, {"name", 0}, {"qty", 1}, {"id", 1}}, 2, 0);
  // Columns 0 and 1 are qty and id, the order in which key 2 names them.
  t->t_primary_key[0] = 0;
  t->t_primary_key[1] = 1;
  t->t_primary_key[2] = -1;
  ASSERT_EQ(A4MatchDBKeystoXFD(&d.rec, t, 2), 1);
  // Table 0 holds the key in columns 0 and 1, table 1 in columns 3 and 4; "name" belongs to no key
  // column and keeps its flags at zero.
  for (int c : {0, 1, 3, 4}) EXPECT_EQ(t->t_columns[c].c_flags & DB_COLUMN_UNMATCHED, DB_COLUMN_UNMATCHED) << c;
  EXPECT_EQ(t->t_columns[2].c_flags, 0);
  EXPECT_EQ(A4MatchDBKeystoXFD(&d.rec, t, 0), 0);  // qty is not key 0's column
  // The dictionary has keys 0 to 2, so 3 is out of range.
  EXPECT_EQ(A4MatchDBKeystoXFD(&d.rec, t, 3), 0);
  // More than 16 primary-key columns: no match, and nothing read past the list.
  for (int i = 0; i <= DB_MAX_PRIMARY_KEY; ++i) t->t_primary_key[i] = 0;
  // The key gets 20 columns, all named like column 0, so that neither a short key nor a differing
  // name ends the comparison before the limit on the list does.
  XfdKeyColumn many[20] = {};
  for (auto &k : many) strcpy(k.kc_name, "qty");
  d.keys[2].k_field = many;
  d.keys[2].k_n_columns = 20;
  EXPECT_EQ(A4MatchDBKeystoXFD(&d.rec, t, 2), 0);
  A4FreeTable(t);
}

TEST(Keys, BuildAndCompareSigned) {
  Dictionary d;
  char out[32];
  // A known filler shows how far A4build_key writes: bytes 0 to 7 become zero and byte 8 is still
  // 'x'.
  memset(out, 'x', sizeof out);
  const char record[] = "0042Smith     007";
  A4build_key(&d.rec, record, out, 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], 0);
  EXPECT_EQ(out[8], 'x');
  A4build_key(&d.rec, record, out, 0);
  EXPECT_STREQ(out, "0042");
  // A4build_key builds from the first key description, so moving the array's start to key 2 makes
  // that one the primary key. The result is qty "007" followed by id "0042".
  d.rec.x_key_desc = &d.keys[2];  // a two-segment primary key
  A4build_key(&d.rec, record, out, 0);
  EXPECT_STREQ(out, "0070042");
  // Key 2 compares qty first, then id: equal quantities leave 0042 against 0041. The names differ
  // in all three calls without effect, being outside the key.
  EXPECT_EQ(A4CompareKeyN(&d.keys[2], "0042Smith     007", "0041Jones     007"), 1);
  EXPECT_EQ(A4CompareKeyN(&d.keys[2], "0042Smith     007", "0042Jones     007"), 0);
  EXPECT_EQ(A4CompareKeyN(&d.keys[2], "0042Smith     006", "0042Jones     007"), -1);
  // Signed bytes: 0x80 is below "0".
  EXPECT_EQ(A4CompareKeyN(&d.keys[0], "\x80" "042", "0042"), -1);
}

TEST(Keys, FillNinesAndStrings) {
  struct Case {
    int digits, scale;
    const char *expected;
  };
  // A negative scale puts that many of the digits after the point, and a positive one adds nines:
  // 3 digits with scale 2 give five.
  const Case kCases[] = {{5, 0, "99999"}, {5, -2, "999.99"}, {3, 2, "99999"}, {0, -2, ".99"}};
  for (const Case &c : kCases) {
    XfdField f = {};
    f.f_item.a_digits = static_cast<uint8_t>(c.digits);
    f.f_item.a_scale = static_cast<int8_t>(c.scale);
    char out[32];
    A4fill_nines(out, &f);
    EXPECT_STREQ(out, c.expected);
  }
  AHandle s = ASTRINGNew("test", 16, __FILE__, __LINE__, nullptr);
  ASTRINGAppend(s, "abc", __FILE__, __LINE__, nullptr);
  A4clear_string(s);
  EXPECT_EQ(AStringGetLength(s), 0u);
  A4free_string(s);
  EXPECT_FALSE(AStringIsValid(s));
}

// The trace hook is a plain function pointer and can carry no state, so the captured text is kept
// at namespace level.
std::string g_trace;
int capture(const char *text) {
  g_trace += text;
  return 0;
}

TEST(Trace, CursorPrefixesLinesAndContexts) {
  // The former hook and trace level are put back before the first check, so later tests trace as
  // before.
  AEPrintfFunc before = RegisterEPrintf(capture);
  const short level = f_trace;
  f_trace = 5;
  g_trace.clear();
  // The last argument picks the prefix: 2 gives "CURSOR 2: ", -2 gives "LOCK CURSOR: " and -1 is
  // used for lines without a cursor.
  A4CurTrace("select", 3, 2);
  A4CurTrace("lock", 3, -2);
  A4CurTrace("plain", 3, -1);
  // Longer than one trace line can be: the checks below find a run of 1020 characters but none of
  // 1021.
  A4CurTrace(std::string(1500, 'z').c_str(), 3, -1);
  A4TransactionTrace("COMMIT", 1, 4);
  A4TransactionTrace("BEGIN", 7, 4);
  // With the trace level at 5, a last argument of 5 is already too high to be shown, while 4 in
  // the calls above is shown.
  A4TransactionTrace("HIDDEN", 0, 5);
  f_trace = level;
  RegisterEPrintf(before);
  EXPECT_NE(g_trace.find("CURSOR 2: "), std::string::npos) << g_trace;
  EXPECT_NE(g_trace.find("LOCK CURSOR: "), std::string::npos);
  EXPECT_NE(g_trace.find(std::string(1020, 'z')), std::string::npos);
  EXPECT_EQ(g_trace.find(std::string(1021, 'z')), std::string::npos);
  EXPECT_NE(g_trace.find("entering COMMIT code: "), std::string::npos);
  EXPECT_NE(g_trace.find("COMMIT_CONTEXT_UNKNOWN"), std::string::npos);
  EXPECT_NE(g_trace.find("[7]"), std::string::npos);
  EXPECT_EQ(g_trace.find("HIDDEN"), std::string::npos);
}

}  // namespace
