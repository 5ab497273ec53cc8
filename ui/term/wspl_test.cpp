// The spooler file system's table: its start, the accepted make and the
// refused operations.
#include <gtest/gtest.h>

#include <stddef.h>

#include "kelmo/statusw.h"
#include "zakterm/wspl.h"

namespace {

TEST(Spooler, TableHoldsOnlyTheStartAndTheSequentialSlots) {
  static_assert(sizeof(FileSystemOps) == FSI_SLOTS * sizeof(void *), "56 slots");
  const void *const *slots = reinterpret_cast<const void *const *>(&Ws_dispatch);
  for (int i = 0; i < FSI_SLOTS; ++i) {
    SCOPED_TRACE(i);
    const bool filled = i == 0 || (i >= 44 && i <= 53);
    EXPECT_EQ(slots[i] != nullptr, filled);
  }
}

TEST(Spooler, StartAndMakeSucceedTheOthersAreRefused) {
  *Astdlib_f_errno() = 55;
  int32_t inner = 0;
  EXPECT_NE(Ws_dispatch.init(FSI_OUTER_VERSION, &inner), 0);
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(*Astdlib_f_errno(), 0);
  EXPECT_NE(Ws_dispatch.init(1, nullptr), 0);

  *Astdlib_f_errno() = 55;
  EXPECT_NE(Ws_dispatch.s_make("SPOOLER", ""), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 0);

  char record[8] = {};
  struct Refusal {
    const char *slot;
    long (*call)(char *);
    long result;
  };
  const Refusal kRefusals[] = {
      {"s_read", [](char *r) -> long { return Ws_dispatch.s_read(nullptr, r); }, 0},
      {"s_rewrite", [](char *r) -> long { return Ws_dispatch.s_rewrite(nullptr, r, 8); }, 0},
      {"s_remove", [](char *) -> long { return Ws_dispatch.s_remove("SPOOLER"); }, 0},
      {"s_rename", [](char *) -> long { return Ws_dispatch.s_rename("a", "b"); }, 0},
      {"s_copy", [](char *) -> long { return Ws_dispatch.s_copy("a", "b"); }, 0},
      {"s_seek", [](char *) -> long { return Ws_dispatch.s_seek(nullptr, 0, 2); }, -1},
  };
  for (const Refusal &c : kRefusals) {
    SCOPED_TRACE(c.slot);
    *Astdlib_f_errno() = 0;
    EXPECT_EQ(c.call(record), c.result);
    EXPECT_EQ(*Astdlib_f_errno(), 100);
  }
}

// Outside an application host no job can be opened on a display host.
TEST(Spooler, OpenFailsWithoutADisplayHost) {
  *Astdlib_f_errno() = 0;
  EXPECT_EQ(Ws_dispatch.s_open("SPOOLER", 1, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 1);
  char record[4] = {};
  EXPECT_EQ(Ws_dispatch.s_write(nullptr, record, 4, 1), 0);
  EXPECT_EQ(Ws_dispatch.s_close(nullptr, 0), 0);
}

TEST(Spooler, TableIsHandedOutAfterTheVersionCheck) {
  FileTableEntry entry = {nullptr, "WSPL", 0, 0};
  EXPECT_EQ(GetWSPLDispatchTable(&entry), 0);
  EXPECT_EQ(entry.dispatch, &Ws_dispatch);
  EXPECT_STREQ(entry.name, "WSPL");
  const FileSystemOps *table = nullptr;
  EXPECT_EQ(GetDispatchTable(&table), 0);
  EXPECT_EQ(table, &Ws_dispatch);
  EXPECT_EQ(GetWSPLDispatchTable(nullptr), 1);
  EXPECT_EQ(GetDispatchTable(nullptr), 1);
}

}  // namespace
