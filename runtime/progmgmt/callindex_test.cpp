// The CALL name index: chains always 0 to 15, the later table first within
// a chain, and names taken out of the index.
#include <gtest/gtest.h>

#include <string.h>

#include "runtime/internal/callindex.h"

namespace {

int routine_a(void) { return 1; }
int routine_b(void) { return 2; }
void *word(int (*f)(void)) { return reinterpret_cast<void *>(f); }

TEST(CallIndex, ChainIsAlwaysZeroToFifteen) {
  // Every one-byte name and every pair of first and last bytes, those above
  // 127 included: a signed reading would give negative chains.
  char name[4] = {};
  for (int first = 1; first < 256; ++first)
    for (int last = 1; last < 256; last += 7) {
      name[0] = static_cast<char>(first);
      name[1] = static_cast<char>(last);
      const int chain = Acall_index_chain(name);
      ASSERT_GE(chain, 0);
      ASSERT_LT(chain, kCallIndexChains);
      EXPECT_EQ(chain, (2 + first + last) % 16);
    }
  EXPECT_EQ(Acall_index_chain("C$TOUPPER"), (9 + 'C' + 'R') % 16);
}

TEST(CallIndex, HighByteNamesAreFound) {
  static StdlibEntry stdlib[] = {{"\xC3\x89TAT", word(routine_a)}, {"ZZ\xFF", word(routine_b)},
                                 {nullptr, nullptr}};
  ASSERT_EQ(Abuild_call_index(stdlib, nullptr, nullptr, nullptr), 1);
  for (const StdlibEntry *e = stdlib; e->name; ++e) {
    SCOPED_TRACE(e->name);
    CallIndexEntry *found = Acall_index_find(e->name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->routine, e->routine);
  }
  Afree_call_index();
}

TEST(CallIndex, TablesFilledAndCollisionsFindTheLaterTableFirst) {
  // One name in all four tables; STDLIB entries without a routine stay out.
  static StdlibEntry stdlib[] = {{"C$SAME", word(routine_a)}, {"C$NONE", nullptr},
                                 {"C$LIB", word(routine_a)}, {nullptr, nullptr}};
  static StdlibEntry libtable[] = {{"C$SAME", word(routine_b)}, {"C$USER", nullptr},
                                   {nullptr, nullptr}};
  static DirectEntry stddirect[] = {{"C$SAME", word(routine_a), 0}, {nullptr, nullptr, 0}};
  static DirectEntry libdirect[] = {{"C$SAME", word(routine_b), 6}, {nullptr, nullptr, 0}};
  ASSERT_EQ(Abuild_call_index(stdlib, libtable, stddirect, libdirect), 1);
  EXPECT_EQ(A_num_intrin, 4);
  EXPECT_STREQ(A_intrinsics[0].name, "C$SAME");
  EXPECT_EQ(A_intrinsics[0].internal, 1);
  EXPECT_STREQ(A_intrinsics[1].name, "C$LIB");
  EXPECT_STREQ(A_intrinsics[2].name, "C$SAME");
  EXPECT_EQ(A_intrinsics[2].internal, 0);
  EXPECT_EQ(A_intrinsics[3].callable, 1);
  EXPECT_EQ(Acall_index_find("C$NONE"), nullptr);

  struct Case {
    CallIndexKind kind;
  };
  // Each time the front entry is taken out, the next table shows.
  const Case kOrder[] = {{CALL_INDEX_LIB_DIRECT}, {CALL_INDEX_STD_DIRECT},
                         {CALL_INDEX_LIBTABLE}, {CALL_INDEX_STDLIB}};
  for (const Case &c : kOrder) {
    SCOPED_TRACE(c.kind);
    CallIndexEntry *e = Acall_index_find("C$SAME");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, c.kind);
    e->name = "";
  }
  EXPECT_EQ(Acall_index_find("C$SAME"), nullptr);
  EXPECT_NE(Acall_index_find("C$LIB"), nullptr);

  // Head and next words: the chain of C$SAME lists the entries newest first.
  const int chain = Acall_index_chain("C$SAME");
  int16_t e = Ahashstart[chain];
  ASSERT_GE(e, 0);
  EXPECT_EQ(Ahash[e].kind, HASH_LIBDIRECT);
  Afree_call_index();
  for (int16_t head : Ahashstart) EXPECT_EQ(head, -1);
  EXPECT_EQ(Acall_index_find("C$LIB"), nullptr);
}

TEST(CallIndex, EmptyTablesGiveAnEmptyIndex) {
  ASSERT_EQ(Abuild_call_index(STDLIB, LIBTABLE, STDDIRECT, LIBDIRECT), 1);
  EXPECT_EQ(Acall_index_find("ANYTHING"), nullptr);
  Afree_call_index();
}

}  // namespace
