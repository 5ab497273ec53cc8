#include "vexel/vxasupres.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vexel/vxatrd.h"
#include "vexel/vxgvars.h"

namespace {

TEST(VxDumpRestoreEvent, NamesAndMarkers) {
  EXPECT_STREQ(vxGetDumpRestoreEventDescription(5), "DR_EVENT_END_FILE");
  EXPECT_STREQ(vxGetDumpRestoreEventDescription(11), "DR_EVENT_END_UPDIFL");
  EXPECT_STREQ(vxGetDumpRestoreEventDescription(12), "DR_EVENT_NONE");
  EXPECT_STREQ(vxGetDumpRestoreEventDescription(-1), "DR_EVENT_NONE");
  struct Case {
    const char *text;
    int32_t len, code;
  } cases[] = {
      {"{DR_EVENT_END_FILE}", 19, 4},
      {"{DR_EVENT_END_FILE} more text", 29, 4},
      {"[DR_EVENT_END_FILE}", 19, 0},
      {"{DR_EVENT_END_FILE}", 18, 0},  // the closing brace outside len
      {"{DR_EVENT_BEGIN_RESTORE}", 24, 8},
      {"{DR_EVENT_END_UPDIFL}", 21, 15},
      {"{DR_EVENT_NONE}", 15, 0},  // event 0 is no marker
      {"{DR_EVENT_BEGIN_FILEX}", 22, 0},
      {"", 0, 0},
  };
  for (const Case &c : cases) {
    int32_t ev = -7;
    EXPECT_EQ(vxCheckDumpRestoreEvent(c.text, c.len, &ev), 0) << c.text;
    EXPECT_EQ(ev, c.code) << c.text << " " << c.len;
  }
  int32_t ev = 0;
  EXPECT_EQ(vxCheckDumpRestoreEvent(nullptr, 3, &ev), 540);
  EXPECT_EQ(vxCheckDumpRestoreEvent("{", 1, nullptr), 540);
  EXPECT_EQ(vxCheckDumpRestoreEvent("{", -1, &ev), 634);
}

TEST(VxSystemQueries, KernelVersion) {
  int32_t maj = -1, min = -1;
  char msg[64] = "x";
  ASSERT_EQ(vxGetLinuxKernelVersion(&maj, &min, msg, sizeof msg), 0);
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(std::to_string(maj) + "." + std::to_string(min) + ".",
            std::string(u.release).substr(0, std::to_string(maj).size() + std::to_string(min).size() + 2));
  EXPECT_EQ(vxGetLinuxKernelVersion(nullptr, &min, msg, sizeof msg), 540);
  EXPECT_EQ(vxGetLinuxKernelVersion(&maj, nullptr, nullptr, 0), 540);
}

TEST(VxSystemQueries, FileSizeKeepsThePosition) {
  char path[] = "/tmp/vxasupresXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
  int64_t n = -1;
  EXPECT_EQ(vxFSgetfilesizefd(fd, &n), 0);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
  FILE *fp = fdopen(fd, "rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(fseek(fp, 4, SEEK_SET), 0);
  n = -1;
  EXPECT_EQ(vxFSgetfilesize(fp, &n), 0);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(ftell(fp), 4);
  fclose(fp);
  unlink(path);
  EXPECT_NE(vxFSgetfilesizefd(-1, &n), 0);
}

// A resource of two loads as a server of the other byte order writes it.
TEST(VxBackgroundLoad, ReversalTurnsTheNumbersOnly) {
  unsigned char buf[24 + 2 * 120] = {};
  BGLDRES *r = reinterpret_cast<BGLDRES *>(buf);
  r->verson = 1, r->numbgl = 2;
  for (int i = 0; i < 2; i++) {
    r->bgldi[i].queuedtime = 0x0102030405060708LL + i;
    r->bgldi[i].status = BGLD_FAILED, r->bgldi[i].errcod = 12, r->bgldi[i].curpct = 50;
    std::snprintf(r->bgldi[i].loadid, 32, "load%d", i);
  }
  // written by the other order
  unsigned char other[sizeof buf];
  std::memcpy(other, buf, sizeof buf);
  BGLDRES *o = reinterpret_cast<BGLDRES *>(other);
  o->verson = (int32_t)__builtin_bswap32(1), o->numbgl = (int32_t)__builtin_bswap32(2);
  for (int i = 0; i < 2; i++) {
    o->bgldi[i].queuedtime = (int64_t)__builtin_bswap64((uint64_t)r->bgldi[i].queuedtime);
    o->bgldi[i].status = (int32_t)__builtin_bswap32(BGLD_FAILED);
    o->bgldi[i].errcod = (int32_t)__builtin_bswap32(12);
    o->bgldi[i].curpct = (int32_t)__builtin_bswap32(50);
  }
  EXPECT_EQ(revBackgroundLoadResource(o), 0);
  EXPECT_EQ(std::memcmp(other, buf, sizeof buf), 0);
  // a version other than 1 (as it arrives) is refused, nothing turned
  EXPECT_EQ(revBackgroundLoadResource(r), 43);
  EXPECT_EQ(r->numbgl, 2);
  EXPECT_EQ(revBackgroundLoadResource(nullptr), 0);
}

// CHAR, INT4 aligned to 4, then a 2-byte-prefix string, then INT2.
struct Schema {
  ConvMap h;
  ConvBlk2 b[4];
};

TEST(VxIdField, OffsetByTheGivenSchema) {
  Schema s{};
  s.h.flavor = 2, s.h.align = 4, s.h.padding = ' ';
  s.h.maplen = sizeof s, s.h.nbrflds = 4, s.h.nbrblks = 4;
  s.b[0] = {1, VX_CHAR, 0, 0};
  s.b[1] = {4, VX_INT4, 0, 0};
  s.b[2] = {2, VX_INT2, 0, 0};
  s.b[3] = {8, VX_CHAR, 0, 0};
  unsigned char rec[24] = {};
  int32_t off = -1, len = -1;
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(-1, rec, sizeof rec, &s.h, 16, 1, &off, &len), 0);
  EXPECT_EQ(off, 4);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(-1, rec, sizeof rec, &s.h, 16, 2, &off, &len), 0);
  EXPECT_EQ(off, 8);
  EXPECT_EQ(len, 2);
  // no such field, no schema, null outputs
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(-1, rec, sizeof rec, &s.h, 16, 9, &off, &len), 433);
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(-1, rec, sizeof rec, nullptr, 16, 1, &off, &len), 199);
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(-1, nullptr, 0, &s.h, 16, 1, &off, &len), 540);
  EXPECT_EQ(vxGetIdFieldOffsetInRecord(-1, rec, 16, &s.h, 16, 1, nullptr, &len), 540);
  vxThrdTerm();
}

}  // namespace
