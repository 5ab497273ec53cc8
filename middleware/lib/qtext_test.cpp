// Character data: QCVUNIC by code pair, the cd family and the byte map.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "middleware/lib/internal/testutil.h"
#include "qm/qtext.h"

namespace {

using qmtest::Bytes;
using qmtest::Hex;

// Lays the units out in the machine's own byte order, as QCVUNIC reads and writes them.
Bytes Units(std::initializer_list<unsigned short> u) {
  Bytes b(2 * u.size());
  std::memcpy(b.data(), std::data(u), b.size());
  return b;
}

TEST(QtextUnic, PairsStatusesAndTheAsymmetry) {
  struct Case {
    int scode;
    Bytes src;
    int tcode;
    int room;
    Bytes out;
    int status;
  };
  // Each row gives source code, source, target code, room, expected bytes and expected status. The
  // first two rows show that 233 does not survive the way to UTF-8 and back; the last ones cover
  // equal and unsupported codes.
  const Case kCases[] = {
      {1, {233}, 81, 10, {195, 169}, 0},
      {81, {195, 169}, 1, 10, {'?'}, 0},
      {1, {'a', 'b', 'c'}, 83, 5, Units({'a', 'b'}), 1},
      {81, {'a', 'b', 'c'}, 65, 10, {'a', 'b', 'c', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 0},
      {82, Units({8364}), 81, 3, {0xE2, 0x82, 0xAC}, 0},
      {82, Units({'a', 8364}), 81, 3, {'a'}, 1},
      {83, Units({'a', 300}), 1, 10, {'a', '?'}, 0},
      {83, Units({'a', 'b', 'c'}), 1, 2, {'a', 'b'}, 1},
      {81, {0xE2, 0x82, 0xAC, 'x'}, 83, 10, Units({8364, 'x'}), 0},
      {81, {'a', 0xE2, 0x82, 0xAC}, 1, 10, {'a'}, -1},
      {1, {'a', 200}, 81, 2, {'a'}, 1},  // a character never split
      {1, {'x', 'y'}, 1, 1, {'x'}, 1},
      {84, {1, 2}, 84, 2, {1, 2}, 0},
      {84, {1, 2}, 1, 2, {}, -1},
      {1, {1, 2}, 84, 2, {}, -1},
      {2, {1}, 81, 2, {}, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.scode) + "->" + std::to_string(c.tcode) + " " + Hex(c.src));
    unsigned char out[32];
    // 9 is a status the function does not set, so a path that forgot to write it would show.
    int status = 9;
    const int n = QCVUNIC(c.scode, static_cast<int>(c.src.size()), c.src.data(), c.tcode, c.room, out, &status);
    EXPECT_EQ(Hex(out, n), Hex(c.out));
    EXPECT_EQ(status, c.status);
  }
}

TEST(QtextCd, WidenNarrowAndFlip) {
  unsigned short w[8];
  cd8tow("a\xE9", w, 2);
  EXPECT_EQ(w[0], 'a');
  EXPECT_EQ(w[1], 0xE9);
  // A null buffer makes the function allocate one, which the test frees below.
  unsigned short *ws = cd8tows("hi", nullptr);
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(ws[2], 0);
  char *s = cdwto8s(ws, nullptr);
  EXPECT_STREQ(s, "hi");
  free(s);
  free(ws);
  // 127 and 128 lie on either side of the limit: 127 is kept and 128 becomes '?'.
  const unsigned short big[] = {'a', 128, 127, 0};
  char n[4];
  cdwto8(big, n, 3);
  EXPECT_EQ(std::string(n, 3), "a?\x7F");
  // Three characters need six bytes once widened in place; eight are there.
  char buf[8] = {'x', 'y', 'z'};
  cd8towi(buf, 3);
  unsigned short u[3];
  // A char array need not be aligned for unsigned short, so the units are copied out before they
  // are read.
  std::memcpy(u, buf, 6);
  EXPECT_EQ(u[0], 'x');
  EXPECT_EQ(u[2], 'z');
  cdwto8i(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "xyz");
  // The zero unit is what stops cdsflip; cdmflip goes by its count instead.
  unsigned short f[] = {0x1234, 0};
  cdmflip(f, 1);
  EXPECT_EQ(f[0], 0x3412);
  cdsflip(f);
  EXPECT_EQ(f[0], 0x1234);
}

TEST(QtextCd, Utf8BothWays) {
  const unsigned short w[] = {'A', 0xE9, 0x20AC};
  char utf[16];
  const int n = cdw2utf(w, 3, utf);
  // One, two and three bytes for the three characters.
  EXPECT_EQ(n, 6);
  EXPECT_EQ(cdutflen(utf, n), 3);
  unsigned short back[4];
  EXPECT_EQ(cdutf2w(utf, n, back), 3);
  EXPECT_EQ(back[2], 0x20AC);
  testing::internal::CaptureStdout();
  // Dropping one byte leaves two of the last three. The result is 0 even though two characters
  // before it were decoded.
  EXPECT_EQ(cdutf2w(utf, n - 1, back), 0);  // the last sequence cut
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad UTF-8 format. Last byte processed: 0xE2. ");
}

// The map is loaded once in a process, so the file and the variable must be ready before the first
// QXMA2U or QXMU2A call made by any test here.
TEST(QtextMap, LoadedFromTheHome) {
  char home[] = "/tmp/qtext_homeXXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  const std::string lib = std::string(home) + "/lib";
  mkdir(lib.c_str(), 0700);
  const std::string file = lib + "/dv.a2u";
  FILE *f = std::fopen(file.c_str(), "w");
  // Only the first two lines count: 300 is no single byte, "bad" holds no number and 130 has no
  // code.
  std::fprintf(f, "128 8364\n0x81 0x152\n300 5\nbad\n130\n");
  std::fclose(f);
  // ZELTRA_HOME comes first in the list that is searched and would hide the test's directory.
  unsetenv("ZELTRA_HOME");
  setenv("VELM_HOME", home, 1);
  EXPECT_EQ(QXMA2U(128), 8364);
  EXPECT_EQ(QXMA2U(129), 0x152);
  EXPECT_EQ(QXMA2U(130), '?');
  EXPECT_EQ(QXMU2A(8364), 128);
  EXPECT_EQ(QXMU2A(9999), '?');
  unsetenv("VELM_HOME");
  // rmdir needs an empty directory, so removal goes from the file outwards.
  unlink(file.c_str());
  rmdir(lib.c_str());
  rmdir(home);
}

}  // namespace
