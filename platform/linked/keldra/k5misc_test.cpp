// File information, collating tables, bulk addition, names, crashes, the
// configuration variables and the calls that are not supported yet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::key0;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

// One record is written, then each selector is checked as exact text. The key lines show the
// layout the other tests build on: key 0 is 8 bytes at 0, key 1 is 6 bytes at 8 and may repeat,
// key 2 joins 6 bytes at 14 with 4 bytes at 30.
TEST(K5Info, EverySelector) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "info.dat";
  ASSERT_EQ(k5_make(p.c_str(), "customer master", "3,10,20,0,1", "40,20,3", keldra::testing::kKeys,
                    nullptr), 1);
  void *h = k5_open(p.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  Rec r = rec("A", "", "B");
  // The minimum length of 20 is not what refuses this: the second segment of key 2 starts at 30
  // and ends at 34, so 30 bytes would cut it off. 34 is the shortest length these keys allow.
  EXPECT_EQ(k5_write(h, r.b, 30), 0);  // shorter than its last key
  EXPECT_EQ(ferr(), 2);
  ASSERT_EQ(k5_write(h, r.b, 34), 1);  // variable length: 34 of 40
  struct Case {
    int selector;
    const char *text;
  };
  const Case kCases[] = {
      {-1, "0000000040,0000000020,003"},
      {-2, "03,0000010,0000020,000,1"},
      {-3, "customer master"},
      {-4, "1"},
      {0, "01,0,008,0000000000"},
      {1, "01,1,006,0000000008"},
      {2, "02,0,006,0000000014,004,0000000030"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.selector);
    char buf[256] = {};
    ASSERT_EQ(k5_info(h, c.selector, buf), 1);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(ferr(), 0);
  }
  char buf[256];
  // Keys count from 0, so with three keys the last valid selector is 2.
  EXPECT_EQ(k5_info(h, 3, buf), 0);  // no such key
  EXPECT_EQ(k5_info(h, -5, buf), 0);  // no table
  EXPECT_EQ(k5_info(h, -99, buf), 0);
  EXPECT_EQ(ferr(), 2);
  Rec back = rec("A", "", "");
  // A successful read returns the stored length, here 34, not the maximum of 40.
  EXPECT_EQ(k5_read(h, back.b, 0), 34);
  // The handle's public part.
  auto *kh = static_cast<K5Handle *>(h);
  EXPECT_EQ(kh->version, 5);
  EXPECT_EQ(kh->max_rec, 40);
  EXPECT_EQ(kh->min_rec, 20);
  EXPECT_EQ(kh->rec_header_len, K_REC_HEADER_V5);
  EXPECT_EQ(kh->keys[2].segments, 2);
  EXPECT_EQ(kh->keys[0].height, 1);
  EXPECT_EQ(kh->encrypted, 1);
  EXPECT_EQ(kh->collate, nullptr);
  // The value is no valid pointer on purpose: the read and the close below must work whatever this
  // word holds.
  kh->dispatch = reinterpret_cast<void *>(0x1234);  // the runtime's word
  EXPECT_EQ(k5_read(h, back.b, 0), 34);
  EXPECT_EQ(k5_close(h), 1);
}

// The answers of k5_info must stay in the syntax k5_make accepts. Selector -2 goes in as the
// storage text and -1 as the sizes, and the key lines joined by commas form the key list.
TEST(K5Info, KeyListTakenFromInfoMakesTheSameFile) {
  kelmo::testing::TempDir dir;
  std::string a = dir / "a", b = dir / "b";
  ASSERT_TRUE(make_file(a));
  void *h = k5_open(a.c_str(), 0, "0,0,0");
  char sizes[64], storage[64];
  ASSERT_EQ(k5_info(h, -1, sizes), 1);
  ASSERT_EQ(k5_info(h, -2, storage), 1);
  std::string list;
  for (int k = 0; k < 3; ++k) {
    char buf[256];
    ASSERT_EQ(k5_info(h, k, buf), 1);
    list += std::string(k ? "," : "") + buf;
  }
  k5_close(h);
  ASSERT_EQ(k5_make(b.c_str(), nullptr, storage, sizes, list.c_str(), nullptr), 1);
  h = k5_open(b.c_str(), 0, "0,0,0");
  char buf[256];
  // Key 2 is the one compared because it has two segments, so a list split at the wrong comma
  // would show here.
  ASSERT_EQ(k5_info(h, 2, buf), 1);
  EXPECT_STREQ(buf, "02,0,006,0000000014,004,0000000030");
  k5_close(h);
}

TEST(K5Collate, TableOrdersKeysAndComesBack) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "c";
  // Lower and upper case letters weigh the same; digits after letters.
  unsigned char table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  // Each lower case letter takes the weight of its capital: 'b' (98) weighs 66, as 'B' does.
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 32);
  // The digits weigh 200 to 209, above 'Z' at 90, so they sort after the letters although their
  // byte values are lower.
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<unsigned char>(200 + c - '0');
  ASSERT_TRUE(make_file(p, "0,0,0,0,0", table));
  void *h = k5_open(p.c_str(), 2, "0,0,0");
  for (const char *k : {"b", "A", "9", "C"}) {
    Rec r = rec(k, "", k);
    ASSERT_EQ(k5_write(h, r.b, 40), 1);
  }
  // Key 2 gets the new value "X", so the refusal can come from key 0 alone.
  Rec same = rec("B", "", "X");
  EXPECT_EQ(k5_write(h, same.b, 40), 0);  // "B" weighs as "b"
  EXPECT_EQ(ferr(), 7);
  // Without a k5_start, reading begins at the lowest entry of key 0. The weights are A 65, b 66, C
  // 67 and 9 209, whatever the order of writing.
  std::string order;
  char buf[41];
  while (k5_next(h, buf) > 0) order += buf[0];
  EXPECT_EQ(order, "AbC9");
  unsigned char back[256];
  // Selector -5 hands back 256 raw bytes, not text. The table's first byte is 0, so a string
  // comparison would end at once; hence memcmp.
  ASSERT_EQ(k5_info(h, -5, reinterpret_cast<char *>(back)), 1);
  EXPECT_EQ(std::memcmp(back, table, 256), 0);
  k5_close(h);
}

// The callbacks below capture nothing, so what they see is collected in these two globals, which
// the test clears before use.
std::vector<std::string> g_rejected;
std::vector<K5ProgressRecord> g_progress;

TEST(K5Bulk, DuplicatesGoToTheCallbackAndKeysAreBuiltAtClose) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "bulk";
  ASSERT_TRUE(make_file(p));
  g_rejected.clear();
  g_progress.clear();
  // The record passed in is not a terminated string and lasts no longer than the call, so the
  // first two bytes, the start of key 0, are copied out.
  k5_register_duplicate([](K5DuplicateRecord *d) {
    g_rejected.push_back(std::string(d->record, 2) + ":" + std::to_string(d->length));
  });
  // The library builds the progress record on its own stack for each call, so the callback stores
  // a copy and not the pointer.
  k5_register_progress([](K5ProgressRecord *r) { g_progress.push_back(*r); });
  void *h = k5_open(p.c_str(), 0x8602, "0,0,0");
  ASSERT_NE(h, nullptr);
  struct Row {
    const char *k0, *k2;
  };
  // The second B1 is refused by key 0 when it is written. The other four are stored, and the build
  // then walks them in key 0 order: A1 takes U2, B1 takes U1, C1 finds U2 taken, D1 takes U4.
  const Row rows[] = {{"B1", "U1"}, {"A1", "U2"}, {"B1", "U3"}, {"C1", "U2"}, {"D1", "U4"}};
  for (const Row &r : rows) {
    Rec x = rec(r.k0, "G", r.k2);
    // The repeated B1 returns 1 as well: with a callback registered, a bulk write reports the
    // duplicate and counts as done. Without a callback the same write would fail as a duplicate.
    EXPECT_EQ(k5_write(h, x.b, 40), 1) << r.k0;
  }
  EXPECT_EQ(g_rejected, (std::vector<std::string>{"B1:40"}));  // primary duplicate at once
  ASSERT_EQ(k5_close(h), 1);
  // C1 repeats A1's unique key U2 and is rejected while the key is built.
  EXPECT_EQ(g_rejected, (std::vector<std::string>{"B1:40", "C1:40"}));
  ASSERT_FALSE(g_progress.empty());
  EXPECT_EQ(g_progress.back().handle, h);  // the runtime matches it to its file
  // The last report comes after the walk for key 2, the highest key. The key count of 3 includes
  // key 0, although that key is filled by the writes and not by the build.
  EXPECT_EQ(g_progress.back().key, 2u);
  EXPECT_EQ(g_progress.back().key_count, 3u);
  // Four records were walked. C1 is among them because rejected records are dropped after the walk
  // has been reported.
  EXPECT_EQ(g_progress.back().done, 4u);
  // Both routines are process-wide and would otherwise stay registered for the tests that follow.
  k5_register_duplicate(nullptr);
  k5_register_progress(nullptr);
  h = k5_open(p.c_str(), 0, "0,0,0");
  Rec u2 = rec("", "", "U2");
  ASSERT_EQ(k5_read(h, u2.b, 2), 40);
  EXPECT_EQ(key0(u2.b).substr(0, 2), "A1");
  Rec g = rec("", "G", "");
  // Size 0 means the whole key and mode 0 asks for an equal one. The start reads nothing; the
  // first k5_next returns the entry it stands on.
  ASSERT_EQ(k5_start(h, g.b, 1, 0, 0), 1);
  std::string order;
  char buf[41];
  while (k5_next(h, buf) > 0) order += std::string(buf, 2) + " ";
  // C1 is missing here too. Key 1 was built before key 2, so dropping C1 had to take its entry out
  // of key 1 as well as key 0.
  EXPECT_EQ(order, "A1 B1 D1 ");
  char count[32];
  ASSERT_EQ(k5_info(h, -4, count), 1);
  EXPECT_STREQ(count, "3");
  k5_close(h);
}

TEST(K5Names, RemoveRenameCopyTakeEverySegment) {
  kelmo::testing::TempDir dir;
  std::string a = dir / "a", b = dir / "b", c = dir / "c";
  ASSERT_TRUE(make_file(a));
  void *h = k5_open(a.c_str(), 2, "0,0,0");
  Rec r = rec("K", "", "U");
  ASSERT_EQ(k5_write(h, r.b, 40), 1);
  // Removing is refused while a handle is open, and the file stays whole: the rename after the
  // close still finds it.
  EXPECT_EQ(k5_remove(a.c_str()), 0);  // open
  EXPECT_EQ(ferr(), 11);
  k5_close(h);
  ASSERT_EQ(k5_rename(a.c_str(), b.c_str()), 1);
  EXPECT_NE(access(a.c_str(), F_OK), 0);
  // The index is a file of its own, so a rename that moved the main file alone would leave it
  // behind under the old name.
  EXPECT_NE(access((a + ".i0").c_str(), F_OK), 0);
  ASSERT_EQ(k5_copy(b.c_str(), c.c_str()), 1);
  for (const std::string &n : {b, c}) {
    SCOPED_TRACE(n);
    void *o = k5_open(n.c_str(), 0, "0,0,0");
    ASSERT_NE(o, nullptr);
    Rec k = rec("K", "", "");
    EXPECT_EQ(k5_read(o, k.b, 0), 40);
    k5_close(o);
  }
  ASSERT_EQ(k5_remove(b.c_str()), 1);
  EXPECT_NE(access((b + ".i0").c_str(), F_OK), 0);
  // A missing file gives 15, while an existing one that is not an indexed file gives 13.
  EXPECT_EQ(k5_remove(b.c_str()), 0);
  EXPECT_EQ(ferr(), 15);
  ASSERT_TRUE(kelmo::testing::touch(dir / "plain"));
  EXPECT_EQ(k5_remove((dir / "plain").c_str()), 0);
  EXPECT_EQ(ferr(), 13);
}

// A child process writes 2000 records and exits without closing; the parent then opens what is
// left, first strictly and then normally. Mode 2 must leave a whole file, while 0x602 leaves one
// marked as in update.
TEST(K5Crash, FileLeftInUpdateOpensOrIsBrokenUnderStrictOpen) {
  for (int mode : {2, 0x602}) {
    SCOPED_TRACE(mode);
    kelmo::testing::TempDir dir;
    std::string p = dir / "crash";
    ASSERT_TRUE(make_file(p));
    pid_t pid = fork();
    if (pid == 0) {
      void *h = k5_open(p.c_str(), mode, "0,0,0");
      for (int i = 0; h && i < 2000; ++i) {
        char k[9];
        // Eight digits and the terminator fill the 9 bytes exactly, and eight digits fill key 0.
        std::snprintf(k, sizeof k, "%08d", i);
        Rec r = rec(k, "", k);
        k5_write(h, r.b, 40);
      }
      if (mode == 2) {
        // Die inside an update: the header says so.
        k5_sync(0);
      }
      // _exit runs no destructors, so the child leaves the temporary directory in place for the
      // parent. The exit status is also how a failed open in the child reaches the parent.
      _exit(h ? 0 : 1);  // no close
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    k5_init_cfg();
    ACSetValueBool("K_OPEN_STRICT", 0, 1);
    void *strict = k5_open(p.c_str(), 2, "0,0,0");
    // The result and the error number are kept now, because the second open sets the error number
    // again.
    bool strict_refused = strict == nullptr;
    int strict_err = ferr();
    if (strict) {
      EXPECT_EQ(k5_close(strict), 1);
    }
    ACSetValueBool("K_OPEN_STRICT", 0, 0);
    void *h = k5_open(p.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    if (mode == 2) {
      // Every update ended before the next: nothing is left in update.
      EXPECT_FALSE(strict_refused);
      EXPECT_EQ(ferr(), 0);
      char count[32];
      ASSERT_EQ(k5_info(h, -4, count), 1);
      EXPECT_STREQ(count, "2000");
    } else {
      EXPECT_TRUE(strict_refused);
      EXPECT_EQ(strict_err, 6);
      EXPECT_EQ(ferr(), 100);  // opens, with the notice
      char buf[41];
      // How much of the file can be read depends on what reached the disk before the exit, so the
      // count is not checked. The loop may end at the end of the file (8) or at damage (6).
      while (k5_next(h, buf) > 0) {
      }
      EXPECT_TRUE(ferr() == 8 || ferr() == 6) << ferr();
    }
    EXPECT_EQ(k5_close(h), 1);
    // The user count went back to 0 with the first opener.
    FILE *f = fopen(p.c_str(), "rb");
    unsigned char hd[512];
    ASSERT_EQ(fread(hd, 1, 512, f), 512u);
    fclose(f);
    // The count is two bytes, high byte first, so + 1 picks the low one. The child never lowered
    // its own count, which is why a 0 here is worth checking.
    EXPECT_EQ(hd[K_offsets[2][KO_USERS] + 1], 0);
  }
}

TEST(K5Config, VariablesAreDefinedWithTheirDefaults) {
  k5_init_cfg();
  struct Case {
    const char *name;
    int kind;
  };
  const Case kCases[] = {{"K_BUFFERS", AC_LONG},   {"K_VERSION", AC_SHORT},  {"K_OPEN_STRICT", AC_BOOL},
                         {"COMPRESS_FACTOR", AC_SHORT}, {"MAX_FILES", AC_SHORT}, {"MAX_LOCKS", AC_SHORT},
                         {"LOCKS_PER_FILE", AC_SHORT}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ACGetType(c.name, 0), c.kind);
  }
  EXPECT_EQ(ACGetValueShort("K_VERSION", 0), 5);
  // Another version cannot be made yet.
  ACSetValueShort("K_VERSION", 0, 4);
  kelmo::testing::TempDir dir;
  EXPECT_FALSE(make_file(dir / "v4"));
  EXPECT_EQ(ferr(), 17);
  // The settings belong to the whole process, so the usual version must be back before the next
  // file is made.
  ACSetValueShort("K_VERSION", 0, 5);
  ACSetValueShort("MAX_FILES", 0, 1);
  ASSERT_TRUE(make_file(dir / "f"));
  void *a = k5_open((dir / "f").c_str(), 0, "0,0,0");
  ASSERT_NE(a, nullptr);
  // Opening the same path twice uses up two places: the limit counts handles, not distinct files.
  EXPECT_EQ(k5_open((dir / "f").c_str(), 0, "0,0,0"), nullptr);
  EXPECT_EQ(ferr(), 3);
  k5_close(a);
  ACSetValueShort("MAX_FILES", 0, 128);
}

TEST(K5Misc, VersionAbilitiesAndStart) {
  char product[64] = {}, file[64] = {}, iface[64] = {};
  int64_t word = 0;
  k5_version(product, file, iface, 0, &word);
  EXPECT_STREQ(product, "Keldra");
  EXPECT_STREQ(file, "5");
  unsigned char abilities = 0;
  k5_abilities(&abilities);
  EXPECT_EQ(abilities & 3, 3);
  int inner = 0;
  EXPECT_EQ(k5_init_vers(3, &inner), 1);
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(k5_init(), 1);
  EXPECT_EQ(Ar_init(), 1);
  *Akeldra_i_in_transaction() = 2;
  EXPECT_EQ(*Akeldra_i_in_transaction(), 2);
  // The two words are separate: setting the transaction word leaves the commit word at 0.
  EXPECT_EQ(*Akeldra_i_in_commit(), 0);
  *Akeldra_i_in_transaction() = 0;  // a transaction left open would log later tests' writes
}

TEST(K5Misc, OlderFormsFailCleanly) {
  struct Case {
    const char *name;
    int result;
  };
  const Case kCases[] = {
      {"k2_make", k2_make("x", "1,0", "10,1,10,0,N,N,N")},
      {"k_make", k_make("x", "", "I")},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, 0);
    // 17 is also the number that making a file with K_VERSION 4 gives in the configuration test.
    EXPECT_EQ(ferr(), 17);
  }
}

TEST(K5Misc, BadHandlesAndSegmentNames) {
  char buf[64];
  int not_a_handle = 0;
  // k5_read and the two step calls answer an unknown handle with 8, whereas k5_close, like
  // k5_start and k5_write, gives 2. Callers can tell the two apart, so the difference has to stay.
  EXPECT_EQ(k5_read(&not_a_handle, buf, 0), 0);
  EXPECT_EQ(ferr(), 8);
  EXPECT_EQ(k5_close(&not_a_handle), 0);
  EXPECT_EQ(ferr(), 2);
  // Data segment 0 is the main file and has no suffix; index segments carry one from 0 on.
  EXPECT_STREQ(ki_segment_name("/d/f", K_SEGMENT_DATA, 0), "/d/f");
  EXPECT_STREQ(ki_segment_name("/d/f", K_SEGMENT_DATA, 2), "/d/f.d2");
  EXPECT_STREQ(ki_segment_name("/d/f", K_SEGMENT_INDEX, 0), "/d/f.i0");
  EXPECT_EQ(ki_segment_name("/d/f", 7, 0), nullptr);
}

}  // namespace

namespace {

TEST(K5Misc, OpenWithoutIndexAndTreeDump) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "noidx";
  ASSERT_TRUE(make_file(p));
  void *h = k5_open(p.c_str(), 2, "0,0,0");
  for (const char *k : {"B", "A"}) {
    Rec r = rec(k, "", k);
    ASSERT_EQ(k5_write(h, r.b, 40), 1);
  }
  std::string here = dir.path();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // ki_dump writes k_tree into the current directory, so the test moves into the temporary one and
  // returns afterwards.
  ASSERT_EQ(chdir(here.c_str()), 0);
  EXPECT_EQ(ki_dump(h), 1);
  std::string tree = kelmo::testing::read_file(dir / "k_tree");
  EXPECT_NE(tree.find("key 0: root"), std::string::npos);
  EXPECT_NE(tree.find("4120202020202020"), std::string::npos);  // "A" and blanks
  ASSERT_EQ(chdir(cwd), 0);
  k5_close(h);
  // Without its index the file is broken, unless opened without the index;
  // then keyed calls are refused.
  ASSERT_EQ(unlink((p + ".i0").c_str()), 0);
  EXPECT_EQ(k5_open(p.c_str(), 0, "0,0,0"), nullptr);
  EXPECT_EQ(ferr(), 6);
  // The switch and the 0x100 in the mode are used together for this open. The switch is global, so
  // it goes back to 0 right after the call, before the result is checked.
  k_open_no_index = 1;
  h = k5_open(p.c_str(), 0x100, "0,0,0");
  k_open_no_index = 0;
  ASSERT_NE(h, nullptr);
  Rec a = rec("A", "", "");
  // The call is refused with 2 before any search, so "A" is not reported as missing although it is
  // stored.
  EXPECT_EQ(k5_read(h, a.b, 0), 0);
  EXPECT_EQ(ferr(), 2);
  char count[32];
  ASSERT_EQ(k5_info(h, -4, count), 1);
  EXPECT_STREQ(count, "2");
  EXPECT_EQ(k5_close(h), 1);
}

TEST(K5Misc, ReadWaitsForALockAsLongAsTheTimeOutSays) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "wait";
  ASSERT_TRUE(make_file(p));
  void *a = k5_open(p.c_str(), 2, "0,0,0");
  void *b = k5_open(p.c_str(), 2, "0,0,0");
  Rec r = rec("K", "", "K");
  ASSERT_EQ(k5_write(a, r.b, 40), 1);
  // This read leaves the record locked for handle a, since a is open for update and not
  // exclusively. The lock holds until a moves on, unlocks or closes.
  ASSERT_EQ(k5_read(a, r.b, 0), 40);
  *Akeldra_s_timeout() = 20;  // hundredths
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  // The first try finds the lock. The read then tries again about every 10 ms until 20 hundredths
  // have passed, and gives up with 5.
  EXPECT_EQ(k5_read(b, r.b, 0), 0);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  EXPECT_EQ(ferr(), 5);
  double waited = static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e9;
  // The bound lies below 0.2 because the library counts whole hundredths and can round up when the
  // second changes. From x.900 to x+1.095 it gets 100 - 80 = 20, though 0.195 seconds have passed.
  EXPECT_GE(waited, 0.19);
  *Akeldra_s_timeout() = -1;
  EXPECT_EQ(k5_rename(p.c_str(), (dir / "other").c_str()), 0);  // open
  EXPECT_EQ(ferr(), 11);
  k5_close(a);
  k5_close(b);
}

}  // namespace

namespace {

std::string header_bytes(const std::string &path) { return kelmo::testing::read_file(path).substr(0, K_HEADER_SIZE); }
uint32_t be32_at(const std::string &b, int at) {
  // Each byte goes through unsigned char first. A plain char of 0x80 or more may be negative, and
  // its sign bits would overwrite the higher bytes.
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) << 24 | static_cast<unsigned char>(b[at + 1]) << 16 |
                               static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]));
}

TEST(K5Misc, EveryHeaderCarriesTheStamp) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "stamped";
  // With 8192 bytes to a segment, the 400 records of 40 bytes, 16000 bytes in all, cannot fit into
  // the first one.
  ACSetValueLong("K_SEGMENT_SIZE", 0, 8192);
  ASSERT_TRUE(make_file(p));
  void *h = k5_open(p.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 400; ++i) {  // enough for a second data segment
    char k[16];
    std::snprintf(k, sizeof k, "K%06d", i);
    // k + 1 skips the "K", so key 1 gets exactly its six digits.
    Rec r = rec(k, k + 1, k);
    ASSERT_EQ(k5_write(h, r.b, 40), 1) << i;
  }
  ASSERT_EQ(k5_close(h), 1);
  ACSetValueLong("K_SEGMENT_SIZE", 0, 0);
  EXPECT_EQ(be32_at(header_bytes(p), K_offsets[2][KO_STAMP]), K_FORMAT_STAMP);
  EXPECT_EQ(be32_at(header_bytes(p + ".i0"), K_offsets[2][KO_INDEX_STAMP]), K_FORMAT_STAMP);
  ASSERT_FALSE(kelmo::testing::read_file(p + ".d1").empty());
  EXPECT_EQ(be32_at(header_bytes(p + ".d1"), K_offsets[2][KO_DATA_STAMP]), K_FORMAT_STAMP);
  // A data segment's stamp changed on the disk is set again through the
  // library; there is no data segment 99, and no segment 0 header.
  {
    std::string d1 = kelmo::testing::read_file(p + ".d1");
    // The stamp is stored high byte first, so + 3 changes its lowest byte. The file is closed at
    // this point, and no handle holds the old header.
    d1[K_offsets[2][KO_DATA_STAMP] + 3] = 7;
    FILE *f = std::fopen((p + ".d1").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(d1.data(), 1, d1.size(), f);
    std::fclose(f);
  }
  h = k5_open(p.c_str(), 0x200, "0,0,0");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ki_set_header(h, KO_DATA_STAMP, 1, K_FORMAT_STAMP, nullptr), 1);
  EXPECT_EQ(ki_set_header(h, KO_DATA_STAMP, 99, K_FORMAT_STAMP, nullptr), 0);
  EXPECT_EQ(ki_set_header(h, KO_DATA_STAMP, 0, K_FORMAT_STAMP, nullptr), 0);
  ASSERT_EQ(k5_close(h), 1);
  EXPECT_EQ(be32_at(header_bytes(p + ".d1"), K_offsets[2][KO_DATA_STAMP]), K_FORMAT_STAMP);
  // The lengths an edit writes back end where each field does.
  EXPECT_EQ(K_lengths[2][KO_MAX_RECORD], K_offsets[2][KO_MAX_RECORD] + 4);
  // The width depends on the table row: the maximum record length takes 2 bytes in row 0 and 4 in
  // row 2.
  EXPECT_EQ(K_lengths[0][KO_MAX_RECORD], K_offsets[0][KO_MAX_RECORD] + 2);
  EXPECT_EQ(K_lengths[2][KO_COMMENT], K_offsets[2][KO_COMMENT] + 31);
  EXPECT_EQ(K_lengths[2][KO_USERS], K_offsets[2][KO_USERS] + 2);
}

TEST(K5Misc, HeaderEditsNeedAnExclusiveReader) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "edit";
  ASSERT_EQ(k5_make(p.c_str(), "old", "0,0,0,0,0", "40,10,3", keldra::testing::kKeys, nullptr), 1);
  // Neither a shared reader, a shared updater nor an exclusive updater may edit. The next test
  // makes its edits with 0x200, the exclusive open for reading.
  for (int mode : {0, 2, 0x202}) {
    SCOPED_TRACE(mode);
    void *h = k5_open(p.c_str(), mode, "0,0,0");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ki_set_header(h, KO_USERS, 0, 0, nullptr), 0);
    EXPECT_EQ(ferr(), 2);
    k5_close(h);
  }
  int not_a_handle = 0;
  EXPECT_EQ(ki_set_header(&not_a_handle, KO_USERS, 0, 0, nullptr), 0);
  EXPECT_EQ(ferr(), 2);
}

TEST(K5Misc, HeaderEditsWriteTheirFieldAlone) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "edit";
  ASSERT_EQ(k5_make(p.c_str(), "old", "0,0,0,0,0", "40,10,3", keldra::testing::kKeys, nullptr), 1);
  struct Case {
    const char *what;
    int field, segment;
    uint32_t value;
    const char *text;
    bool ok;
  };
  // The cases share one file, so their order matters: the maximum goes from 40 to 60, 65535 and
  // then 34. 33 is refused because key 2 ends at 34, and 9 because the minimum is 10.
  const Case kCases[] = {
      {"raised maximum", KO_MAX_RECORD, 0, 60, nullptr, true},
      {"below the minimum", KO_MAX_RECORD, 0, 9, nullptr, false},
      {"cuts the last key", KO_MAX_RECORD, 0, 33, nullptr, false},
      {"above the library's largest", KO_MAX_RECORD, 0, 65536, nullptr, false},
      {"the largest", KO_MAX_RECORD, 0, 65535, nullptr, true},
      {"lowered to the key's end", KO_MAX_RECORD, 0, 34, nullptr, true},
      {"long comment", KO_COMMENT, 0, 0, "0123456789012345678901234567890123456789", true},
      {"comment without text", KO_COMMENT, 0, 0, nullptr, false},
      {"users beyond 16 bits", KO_USERS, 0, 0x10000, nullptr, false},
      {"the main stamp is the library's", KO_STAMP, 0, 0x01020304, nullptr, false},
      {"index stamp", KO_INDEX_STAMP, 0, K_FORMAT_STAMP, nullptr, true},
      {"no index segment 1", KO_INDEX_STAMP, 1, 1, nullptr, false},
      {"data segment 0 has no segment header", KO_DATA_STAMP, 0, 1, nullptr, false},
      {"not an edited field", KO_RECORDS, 0, 1, nullptr, false},
      {"beyond the fields", KO_FIELD_COUNT, 0, 1, nullptr, false},
      // Last: the next open would take the count written back to 0.
      {"users", KO_USERS, 0, 5, nullptr, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The index stamp lives in the header of the .i0 file, so that is the file compared for those
    // cases.
    const std::string file = c.field == KO_INDEX_STAMP ? p + ".i0" : p;
    // The copy is taken before the open, so that bytes changed by the open or the close would show
    // up too.
    const std::string before = kelmo::testing::read_file(file);
    void *h = k5_open(p.c_str(), 0x200, "0,0,0");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ki_set_header(h, c.field, c.segment, c.value, c.text), c.ok ? 1 : 0);
    if (!c.ok) {
      EXPECT_EQ(ferr(), 2);
    }
    if (c.ok && c.field == KO_MAX_RECORD) {
      EXPECT_EQ(static_cast<K5Handle *>(h)->max_rec, static_cast<int>(c.value));
    }
    ASSERT_EQ(k5_close(h), 1);
    const std::string after = kelmo::testing::read_file(file);
    ASSERT_EQ(after.size(), before.size());
    // Only the field's bytes changed, and only when the edit was taken; the
    // close raises the change counter (90-93) as every close of a file that
    // the process may write does.
    const int at = c.ok ? K_offsets[2][c.field] : 0;
    // A refused edit has width 0, so no byte is excused as the edited field.
    const int width = !c.ok ? 0 : c.field == KO_COMMENT ? 31 : c.field == KO_USERS ? 2 : 4;
    const bool main_header = file == p;
    for (size_t i = 0; i < after.size(); ++i)
      if ((static_cast<int>(i) < at || static_cast<int>(i) >= at + width) && !(main_header && i >= 90 && i < 94)) {
        ASSERT_EQ(after[i], before[i]) << i;
      }
    if (!c.ok) continue;
    if (c.field == KO_COMMENT) {
      // The field has 31 bytes: the 40 characters given are cut to 30 and a zero ends them. The
      // zero is added by hand because the literal's own terminator is not part of the string.
      EXPECT_EQ(after.substr(static_cast<size_t>(at), 31), std::string("012345678901234567890123456789") + '\0');
    } else if (c.field == KO_USERS) {
      // The close takes this process's own count off the value written.
      EXPECT_EQ(static_cast<unsigned char>(after[static_cast<size_t>(at)]), 0);
      // 5 was written and the close takes one off, which leaves 4 in the low byte.
      EXPECT_EQ(static_cast<unsigned char>(after[static_cast<size_t>(at) + 1]), c.value - 1);
    } else {
      EXPECT_EQ(be32_at(after, at), c.value);
    }
  }
  // The edits reached the library's own header: a later open sees them.
  void *h = k5_open(p.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  char text[256];
  ASSERT_EQ(k5_info(h, -1, text), 1);
  // 34 is the last maximum that was accepted, and the minimum is still the 10 the file was made
  // with.
  EXPECT_STREQ(text, "0000000034,0000000010,003");
  ASSERT_EQ(k5_info(h, -3, text), 1);
  EXPECT_STREQ(text, "012345678901234567890123456789");
  k5_close(h);
}

TEST(K5Misc, TreeDumpFollowsNoLink) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "tree";
  ASSERT_TRUE(make_file(p));
  const std::string target = dir / "precious";
  {
    FILE *f = std::fopen(target.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("keep me\n", f);
    std::fclose(f);
  }
  // k_tree already exists as a link to another file, so a dump that opened it in the ordinary way
  // would overwrite that file.
  ASSERT_EQ(symlink(target.c_str(), (dir / "k_tree").c_str()), 0);
  void *h = k5_open(p.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(ki_dump(h), 0);
  // The test asks for some error number but does not fix which one.
  EXPECT_NE(ferr(), 0);
  ASSERT_EQ(chdir(cwd), 0);
  k5_close(h);
  EXPECT_EQ(kelmo::testing::read_file(target), "keep me\n");
}

}  // namespace
