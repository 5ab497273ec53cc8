// Routing of the public calls to the remote client's slots: remote names
// and the handles of remote opens reach the slots while flags bit 0 is set,
// calls without a slot give 17, k5_sync(2) reaches slot 13, and the
// open-file table's entries are claimed and released.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keldra/keldra.h"
#include "kelmo/fileops.h"
#include "kelmo/statusw.h"

namespace {

std::vector<std::string> g_calls;
int g_client_handle = 7;

int is_remote(const char *name) { return name && name[0] == '@'; }

void *fake_open(const char *name, int mode, const char *) {
  g_calls.push_back(std::string("open ") + name + " " + std::to_string(mode));
  return &g_client_handle;
}
int fake_query(void *h, int code, char *buffer, int size) {
  g_calls.push_back("query " + std::to_string(code) + " " + std::to_string(size));
  EXPECT_EQ(h, &g_client_handle);
  std::snprintf(buffer, static_cast<size_t>(size), "%s", "40,10");
  return 1;
}
int fake_read(void *h, char *record, int size, int key, int) {
  EXPECT_EQ(h, &g_client_handle);
  g_calls.push_back("read " + std::to_string(size) + " " + std::to_string(key));
  std::memcpy(record, "abc", 3);
  return 3;
}
int fake_close(void *h) {
  EXPECT_EQ(h, &g_client_handle);
  g_calls.push_back("close");
  return 1;
}
int fake_send_all(int value) {
  g_calls.push_back("send " + std::to_string(value));
  return 0;
}
void *fake_seq_open(const char *name, const char *, int, int max, int, int, int, int) {
  g_calls.push_back(std::string("sopen ") + name + " " + std::to_string(max));
  return &g_client_handle;
}
int fake_seq_close(void *, int mode) {
  g_calls.push_back("sclose " + std::to_string(mode));
  return 1;
}
int fake_remove(const char *name) {
  g_calls.push_back(std::string("remove ") + name);
  return 1;
}

class Route : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    FileOps *fo = GetFileOpsPtr();
    saved_fo_ = *fo;
    fo->flags |= FILEOPS_REMOTE_INSTALLED;
    fo->is_remote = is_remote;
    KeldraFileOps *ops = GetKeldraFileOpsPtr();
    *ops = KeldraFileOps{};
    ops->flags = KELDRA_REMOTE_INSTALLED;
    ops->slots[KELDRA_SLOT_K_OPEN] = reinterpret_cast<void *>(fake_open);
    ops->slots[KELDRA_SLOT_K_QUERY] = reinterpret_cast<void *>(fake_query);
    ops->slots[KELDRA_SLOT_K_READ] = reinterpret_cast<void *>(fake_read);
    ops->slots[KELDRA_SLOT_K_CLOSE] = reinterpret_cast<void *>(fake_close);
    ops->slots[KELDRA_SLOT_K_SEND_ALL] = reinterpret_cast<void *>(fake_send_all);
    ops->slots[KELDRA_SLOT_S_OPEN] = reinterpret_cast<void *>(fake_seq_open);
    ops->slots[KELDRA_SLOT_S_CLOSE] = reinterpret_cast<void *>(fake_seq_close);
    ops->slots[KELDRA_SLOT_K_REMOVE] = reinterpret_cast<void *>(fake_remove);
  }
  void TearDown() override {
    *GetKeldraFileOpsPtr() = KeldraFileOps{};
    *GetFileOpsPtr() = saved_fo_;
  }
  FileOps saved_fo_;
};

TEST_F(Route, RemoteOpenKeepsItsHandleRemote) {
  void *h = k5_open("@host:/data/cust", 2, "");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, &g_client_handle);  // the library's own handle wraps the client's
  char record[64] = {};
  EXPECT_EQ(k5_read(h, record, 1), 3);
  EXPECT_STREQ(record, "abc");
  EXPECT_EQ(k5_close(h), 1);
  const std::vector<std::string> want = {"open @host:/data/cust 2", "query -1 256", "read 40 1", "close"};
  EXPECT_EQ(g_calls, want);
}

TEST_F(Route, CallsWithoutASlotGive17) {
  void *h = As_open("@host:/data/seq", 0, 80, -1, 0, -1, 0, 0);
  ASSERT_NE(h, nullptr);
  *Astdlib_f_errno() = 0;
  EXPECT_EQ(As_seek(h, 0, 0), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 17);
  *Astdlib_f_errno() = 0;
  char record[80];
  EXPECT_EQ(As_read(h, record), 0);  // no read slot installed
  EXPECT_EQ(*Astdlib_f_errno(), 17);
  *Astdlib_f_errno() = 0;
  EXPECT_EQ(Ar_open("@host:/data/rel", 0, 10, 10, nullptr), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 17);
  EXPECT_EQ(As_close(h, 0), 1);
  const std::vector<std::string> want = {"sopen @host:/data/seq 80", "sclose 0"};
  EXPECT_EQ(g_calls, want);
}

int fake_write(void *, const char *, int length, int, int) {
  g_calls.push_back("write " + std::to_string(length));
  return 1;
}

// A change through a handle opened with rollback cannot join a transaction:
// the server keeps no before-images for this process. Outside one it goes.
TEST_F(Route, TransactionsOnRemoteFilesGive17) {
  GetKeldraFileOpsPtr()->slots[KELDRA_SLOT_K_WRITE] = reinterpret_cast<void *>(fake_write);
  void *h = k5_open("@host:/data/cust", 2 | K5_ROLLBACK, "");
  ASSERT_NE(h, nullptr);
  char record[40] = "key";
  EXPECT_EQ(k5_write(h, record, 10), 1);
  *Akeldra_i_in_transaction() = 1;
  *Astdlib_f_errno() = 0;
  EXPECT_EQ(k5_write(h, record, 10), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 17);
  *Akeldra_i_in_transaction() = 0;
  EXPECT_EQ(k5_close(h), 1);
  const std::vector<std::string> want = {"open @host:/data/cust 16386", "query -1 256", "write 10", "close"};
  EXPECT_EQ(g_calls, want);
}

TEST_F(Route, SyncTwoReachesSlot13AndNamesGoToTheirSlots) {
  k5_sync(2);
  k5_sync(0);
  EXPECT_EQ(k5_remove("@host:/x"), 1);
  const std::vector<std::string> want = {"send 2", "remove @host:/x"};
  EXPECT_EQ(g_calls, want);
}

TEST_F(Route, NothingIsRoutedWhileBitZeroIsClear) {
  GetKeldraFileOpsPtr()->flags = 0;
  // A local file of that odd name: missing, so the local open fails.
  EXPECT_EQ(k5_open("@host:/no/such/dir/cust", 0, ""), nullptr);
  EXPECT_TRUE(g_calls.empty());
}

TEST(KeldraFileTable, ClaimCopiesTheNameAndReleaseFrees) {
  const int a = Akeldra_claim_file_entry("@h:/one");
  const int b = Akeldra_claim_file_entry("@h:/two");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  int count = 0;
  const KeldraFileEntry *t = Akeldra_file_table(&count);
  EXPECT_EQ(count, KELDRA_FILE_TABLE_SIZE);
  EXPECT_EQ(t[a].state, KELDRA_FILE_ENTRY_REMOTE);
  EXPECT_STREQ(t[b].name, "@h:/two");
  Akeldra_release_file_entry(a);
  EXPECT_EQ(t[a].state, -1);
  EXPECT_EQ(t[a].name, nullptr);
  EXPECT_EQ(Akeldra_claim_file_entry("@h:/three"), a);  // the first free one
  // Every entry taken: 3.
  std::vector<int> taken;
  int i;
  while ((i = Akeldra_claim_file_entry("x")) >= 0) taken.push_back(i);
  EXPECT_EQ(*Astdlib_f_errno(), 3);
  for (int t2 : taken) Akeldra_release_file_entry(t2);
  Akeldra_release_file_entry(a);
  Akeldra_release_file_entry(b);
}

}  // namespace
