// Tests of the ENTRY point table: lookup under LITERAL_ENTRY, addresses,
// USING position maps, tables from memory and damaged tables.
#include "kelmo/config.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/neighbours.h"
#include "support/library/internal/objfile.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

const char kEntries[] = R"(
        .program MAIN-PGM
        .version 73
        .using 1, 2
        .entry "SUB-TWO", SECOND, 2
        .entry "sub_three", THIRD, 2, 1
        .code
        NOP
SECOND: NOP
THIRD:  NOP
        .end
)";

// LITERAL_ENTRY is process-wide: a test that changes it puts it back.
struct LiteralEntryGuard {
  unsigned char saved = Aliteral_entry;
  ~LiteralEntryGuard() {
    ACSetValueBool("LITERAL_ENTRY", 0, saved);
    Aliteral_entry = saved;
  }
};

TEST(Entry, LiteralEntryOffNormalisesStoredAndWantedNames) {
  ObjectFiles files;
  LiteralEntryGuard guard;
  ACSetValueBool("LITERAL_ENTRY", 0, 0);
  ASSERT_EQ(Aliteral_entry, 0);
  Loaded l = load_path(files.write("p", assemble(kEntries)));
  ASSERT_EQ(l.result, 1) << l.error;
  EntryPoint *e = find_entry_point_by_name(l.rec->entry_hash, "sub_two");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "SUB-TWO");
  EXPECT_EQ(e->address, 1u);
  EntryPoint *t = find_entry_point_by_name(l.rec->entry_hash, "SUB-THREE");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->address, 2u);
}

TEST(Entry, LiteralEntryOnFindsOnlyTheExactName) {
  ObjectFiles files;
  EXPECT_EQ(Aliteral_entry, 1);  // the default
  Loaded l = load_path(files.write("p", assemble(kEntries)));
  ASSERT_EQ(l.result, 1) << l.error;
  EXPECT_EQ(find_entry_point_by_name(l.rec->entry_hash, "sub_two"), nullptr);
  EXPECT_NE(find_entry_point_by_name(l.rec->entry_hash, "SUB-TWO"), nullptr);
  EXPECT_EQ(find_entry_point_by_name(l.rec->entry_hash, "SUB-THREE"), nullptr);
  EXPECT_NE(find_entry_point_by_name(l.rec->entry_hash, "sub_three"), nullptr);
  // The loader selected the unnamed entry point.
  ASSERT_NE(FindPTInfo(l.rec)->entry, nullptr);
  EXPECT_STREQ(FindPTInfo(l.rec)->entry->name, "");
}

TEST(Entry, SettingWithoutAValueTurnsLiteralEntryOn) {
  LiteralEntryGuard guard;
  Aliteral_entry = 0;
  ASetEntryVariables("LITERAL_ENTRY", 0, 0, 0);
  EXPECT_EQ(Aliteral_entry, 1);
}

TEST(Entry, PositionMapsStartFromTheMainUsingList) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(kEntries)));
  ASSERT_EQ(l.result, 1) << l.error;
  ASSERT_EQ(l.rec->param_count, 2);
  struct Case {
    const char *entry;
    int slot1, slot2, slot3;
  };
  // Main list (1, 2): item k gets param_count - k; an entry's own list
  // gives 0-based positions over that (the unnamed entry's list is the
  // main list itself).
  const Case kCases[] = {{"", 0, 1, -1}, {"SUB-TWO", 1, 0, -1}, {"sub_three", 1, 0, -1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.entry);
    EntryPoint *e = find_entry_point_by_name(l.rec->entry_hash, c.entry);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->map[1], c.slot1);
    EXPECT_EQ(e->map[2], c.slot2);
    EXPECT_EQ(e->map[3], c.slot3);
  }
  EntryPoint *t = find_entry_point_by_name(l.rec->entry_hash, "sub_three");
  ASSERT_EQ(t->param_total, 2);
  EXPECT_EQ(t->params[0], 2);
  EXPECT_EQ(t->params[1], 1);
}

TEST(Entry, TableFromMemoryAndDamagedTables) {
  // main list: 1 item (5); 2 entries: "" at 0 with none, "AB" at 7 with (5).
  const unsigned char table[] = {0, 1, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 2, 'A', 'B', 0, 0, 0, 7, 1, 0, 5};
  AHashTable *h = get_entry_point_hash(table, sizeof table, 73, 1);
  ASSERT_NE(h, nullptr);
  EntryPoint *e = find_entry_point_by_name(h, "AB");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->address, 7u);
  EXPECT_EQ(e->map[5], 0);
  EXPECT_EQ(find_entry_point_by_name(h, "")->map[5], 0);
  HASH_FREE(h, __FILE__, __LINE__, nullptr);
  // Every cut of the table is refused, and nothing is read past it.
  for (size_t n = 0; n < sizeof table; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(get_entry_point_hash(table, n, 73, 1), nullptr);
  }
  EXPECT_EQ(get_entry_point_hash(table, sizeof table, 51, 1), nullptr);
}

TEST(Entry, DamagedTableInAFileFailsTheLoad) {
  ObjectFiles files;
  std::vector<std::uint8_t> f = assemble(kEntries);
  kelmo::obj::Header h{f.data()};
  // Entry count far beyond the table.
  size_t at = kelmo::obj::block_offset(h.u16(kelmo::obj::kHdrEntryBlock)) + 2 + 2 * 2;
  f[at] = 0x7F;
  Loaded l = load_path(files.write("p", f));
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, 3);
}

}  // namespace
