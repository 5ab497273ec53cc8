// The support services: containers, byte routines, time texts, the fatal
// exit, version words and library loading.
#include "vexel/vxcrt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(VxSupport, ArraysAndLists) {
  int32_t tot = 0, cur = 0;
  void *anchor = nullptr;
  // Growing by 2, five requests take the capacity through 2, 4 and 6, hence the total of 6 below.
  for (int i = 0; i < 5; i++) EXPECT_EQ(vxdallc(&tot, &cur, &anchor, 8, 2), i);
  EXPECT_EQ(tot, 6);
  free(anchor);
  VXVECTOR v = {nullptr, 0, 0, 4, 3};
  // Seven items at a growth of 3 need two regrowths, so the check also covers copying the old
  // items.
  for (int32_t i = 0; i < 7; i++) ASSERT_EQ(vxVectorAdd(&v, &i), 0);
  EXPECT_EQ(static_cast<int32_t *>(v.anchor)[6], 6);
  free(v.anchor);

  VXSLST *l = nullptr;
  EXPECT_EQ(vxslstcre(nullptr), 540);
  ASSERT_EQ(vxslstcre(&l), 0);
  // The callback gets the whole entry, so it skips the link pointer, and it returns 1 for equal as
  // vxslstdel expects.
  auto same = [](const void *target, const void *entry) {
    return std::strcmp(static_cast<const char *>(target),
                       static_cast<const char *>(entry) + sizeof(void *)) == 0 ? 1 : 0;
  };
  EXPECT_EQ(vxslstdel(l, "a", same), 101);
  EXPECT_EQ(vxslstadd(l, "a", 0), 634);
  // Size 2 stores the letter with its terminator, which lets the entries be read as strings.
  for (const char *s : {"a", "b", "c"}) ASSERT_EQ(vxslstadd(l, s, 2), 0);
  EXPECT_EQ(vxslstdel(l, "c", same), 0);  // the tail: "b" becomes it
  // Appending right after the tail was deleted shows that the tail pointer moved back to "b".
  ASSERT_EQ(vxslstadd(l, "d", 2), 0);
  std::string seen;
  void *e = nullptr;
  for (vxslstfrs(l, &e); e; vxslstnxt(l, &e)) seen += static_cast<char *>(e);
  EXPECT_EQ(seen, "abd");
  EXPECT_EQ(l->nent, 3);
  vxslstfre(l);
}

TEST(VxSupport, BytesAndStrings) {
  char d[4];
  cpynbuf(d, "abcdef", 4);
  EXPECT_STREQ(d, "abc");
  cpynbuf(d, nullptr, 4);
  EXPECT_EQ(d[3], 0);
  char buf[8], *w = buf;
  cpylod(&w, "ab", 2);
  cpylod(&w, "cd", 2);
  EXPECT_EQ(w, buf + 4);
  // The zeroed fourth byte terminates the three copied ones for the string comparison.
  char out[4] = {};
  char *r = buf;
  cpysrc(out, &r, 3);
  EXPECT_STREQ(out, "abc");
  unsigned char b[4] = {1, 2, 3, 4};
  revobj(b, 4);
  EXPECT_EQ(b[0], 4);
  // The first 'l' has index 2, reported as position 3.
  EXPECT_EQ(vxcdelm("hello", 'l', 5), 3);
  EXPECT_EQ(vxcdelm("hello", 'z', 5), 0);
  EXPECT_EQ(vxkfill("    ", ' ', 4), 0);
  // No bytes at all count as filled.
  EXPECT_EQ(vxkfill("x", ' ', 0), 0);
  EXPECT_NE(vxkfill("  x", ' ', 3), 0);
  EXPECT_EQ(vxrt_get_strlen("hello", 3), 3);
  EXPECT_EQ(vxrt_get_strlen("hello", 0), 0);
  const char *names[] = {"b", "a"};
  EXPECT_GT(vxstrpcmp(&names[0], &names[1]), 0);
}

TEST(VxSupport, TimeTextsAndVersionWords) {
  // The time texts use local time, so the zone is pinned, and tzset makes the change take effect.
  setenv("TZ", "UTC", 1);
  tzset();
  time_t t = 1706745599;  // 2024-01-31 23:59:59 UTC
  char name[16];
  EXPECT_STREQ(vxdatetime_name(&t, name, '_'), "20240131_235959");
  char date[26];
  EXPECT_STREQ(vxdate_r(&t, date), "Wed Jan 31 23:59:59 2024\n");
  uint32_t v2 = 0, mini = 0, build = 0;
  vxSetVERSIONID2(&v2);
  vxGetVERSIONID2(v2, &mini, &build);
  EXPECT_EQ(mini, 2u);
  EXPECT_EQ(build, 230625u);
  EXPECT_EQ(vxSETEXITFNC(nullptr), 454);
}

// terr ends its process, so it runs in a forked child while the parent checks the text and the
// exit status.
TEST(VxSupport, FatalErrorInAChild) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    FILE *out = fdopen(fds[1], "w");
    setVexelSTDOUT(out);
    terr(7);
  }
  // With the parent's write end closed, read returns at end of file if the child dies silently,
  // instead of blocking forever.
  close(fds[1]);
  char text[64] = {};
  ssize_t n = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_STREQ(text, "\nVexel fatal error #7.\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(VxSupport, LibraryNamesAndLoading) {
  char out[32];
  EXPECT_EQ(vxStandardizeLibName("libz.so", 0, out, sizeof out), 0);
  EXPECT_STREQ(out, "libz.so");
  EXPECT_EQ(vxStandardizeLibName("libz.so", 1, out, sizeof out), 0);
  // Forcing adds both parts even to a name that already has them.
  EXPECT_STREQ(out, "liblibz.so.so");
  EXPECT_EQ(vxStandardizeLibName("z", 0, out, 8), 0);  // "libz.so" and its terminator
  EXPECT_STREQ(out, "libz.so");
  EXPECT_EQ(vxStandardizeLibName("z", 0, out, 7), 153);
  EXPECT_EQ(vxStandardizeLibName(nullptr, 0, out, 6), 540);

  // "^z" is libz.so (here libm.so is a linker script, not a library).
  const char *fns[] = {"zlibVersion", "?nosuch"};
  // The slots start out non-null so that the null found later for "?nosuch" must have been written
  // by the loader.
  void *ptrs[2] = {reinterpret_cast<void *>(1), reinterpret_cast<void *>(1)};
  char err[300] = "";
  VXDLL d = {sizeof(VXDLL), sizeof err, err, "^z", nullptr, 0, 2, fns, ptrs};
  ASSERT_EQ(vxdll_load(&d), 0) << err;
  EXPECT_NE(ptrs[0], nullptr);
  EXPECT_EQ(ptrs[1], nullptr);
  void *sym = nullptr;
  EXPECT_EQ(vxdll_getsym(d.handle, "nosuch", &sym, err, sizeof err), 982);
  // rfind from position 0 tests only the start of the message, since the rest is the dynamic
  // loader's own wording.
  EXPECT_EQ(std::string(err).rfind("VXDLL_GETSYM: Failed to resolve function nosuch", 0), 0u);
  EXPECT_EQ(vxdll_unload(&d), 0);
  EXPECT_EQ(d.handle, nullptr);
  EXPECT_EQ(ptrs[0], nullptr);
  const char *must[] = {"nosuch"};
  VXDLL m = {sizeof(VXDLL), sizeof err, err, "^z", nullptr, 0, 1, must, ptrs};
  EXPECT_EQ(vxdll_load(&m), 982);
  // After a missing required function no handle may be left behind.
  EXPECT_EQ(m.handle, nullptr);
  // A size one byte short must be refused by both load and unload.
  VXDLL bad = {sizeof(VXDLL) - 1, sizeof err, err, "^z", nullptr, 0, 0, nullptr, nullptr};
  EXPECT_EQ(vxdll_load(&bad), 749);
  EXPECT_EQ(vxdll_unload(&bad), 749);
  VXDLL none = {sizeof(VXDLL), sizeof err, err, "libnosuch-vx.so", nullptr, 0, 0, nullptr, nullptr};
  // An absent library gives 981, as distinct from 982 for an absent function.
  EXPECT_EQ(vxdll_load(&none), 981);
  EXPECT_EQ(std::string(err).rfind("VXDLL_LOAD: Failed to load module libnosuch-vx.so", 0), 0u);
}

}  // namespace
