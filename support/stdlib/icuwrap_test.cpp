// Tests of the ICU layer, in the build with ICU and in the build without it.
#include "kelmo/icuwrap.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "kelmo/encoding.h"
#include "kelmo/message.h"
#include "support/message/internal/catalog.h"
#include "support/stdlib/internal/icuwrap.h"

namespace {

using Units = std::vector<AUChar>;

// Exercises the ICU wrapper in three stages: calls made before loading, the load and exit cycle,
// and conversions, string helpers and regular expressions through a fixture that loads ICU around
// its tests. Two further tests check the message texts, one of them with a catalog file built by
// hand. The loaded state and the last error are process-wide, so tests that load ICU also call
// AicuExit, and the first stage needs ICU still unloaded.
Units units(const char *ascii) {
  Units u(ascii, ascii + std::strlen(ascii));
  u.push_back(0);
  return u;
}

// The value 1 has its nonzero byte at the lowest address on a little-endian host, so a zero first
// byte means big-endian.
bool host_big_endian() {
  const unsigned short probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

TEST(IcuLayer, EndiannessIsTheHosts) { EXPECT_EQ(AicuEndianIsBig() != 0, host_big_endian()); }

TEST(IcuLayer, NothingWorksBeforeLoading) {
  ASSERT_FALSE(AicuIsLoaded());
  Units a = units("abc");
  AUChar out[8] = {};
  const char *text = "x";
  EXPECT_FALSE(AicuSetCnv("UTF-8"));
  EXPECT_EQ(AicuGetCnv(0), nullptr);
  EXPECT_FALSE(AicuGetError(&text));
  EXPECT_EQ(AECtoUChar(out, 8, "abc", 3, 2), 0);
  EXPECT_EQ(AUChartoEC(out, 8, a.data(), 3, 2), 0);
  EXPECT_EQ(AicuStrlen(a.data()), 0);
  EXPECT_EQ(AicuStrAChr(a.data(), 'b'), nullptr);
  EXPECT_EQ(AicuRegexCompile(a.data(), -1, 0), nullptr);
  AicuRegexMatchInfo m;
  // A stale count shows that AicuRegexMatch clears it even when it refuses the call.
  m.count = 5;
  EXPECT_FALSE(AicuRegexMatch(nullptr, a.data(), -1, 0, &m));
  EXPECT_EQ(m.count, 0);
  AicuRegexRelease(nullptr);
  AicuExit();
}

TEST(IcuLayer, LoadsOnlyWhenBuiltIn) {
  EXPECT_EQ(AicuInit(0) != 0, kelmo::icu_compiled_in());
  EXPECT_EQ(AicuIsLoaded() != 0, kelmo::icu_compiled_in());
  EXPECT_EQ(AicuInit(0) != 0, kelmo::icu_compiled_in()) << "a second call";
  AicuExit();
  EXPECT_FALSE(AicuIsLoaded());
  // AicuExit closes the converters but keeps the libraries open, so this call has to create the
  // converters again.
  EXPECT_EQ(AicuInit(0) != 0, kelmo::icu_compiled_in()) << "after an exit";
  AicuExit();
}

// Loads ICU before a test and unloads it afterwards, which gives the tests fresh converters and a
// cleared last error. In a build without ICU the skip leaves SetUp before AicuInit; TearDown still
// runs, and AicuExit then does nothing.
class Icu : public testing::Test {
 protected:
  void SetUp() override {
    if (!kelmo::icu_compiled_in()) GTEST_SKIP() << "built without ICU";
    ASSERT_TRUE(AicuInit(0));
  }
  void TearDown() override { AicuExit(); }
};

TEST_F(Icu, ConvertersByKindRoundTrip) {
  // "Aé" in each kind.
  struct Case {
    int kind;
    std::vector<unsigned char> bytes;
  };
  const Case kCases[] = {
      {0, {'A', 0xE9}},
      {2, {'A', 0xC3, 0xA9}},
      {3, {'A', 0, 0xE9, 0}},
      {4, {'A', 0, 0, 0, 0xE9, 0, 0, 0}},
      {5, {0, 'A', 0, 0xE9}},
      {6, {0, 0, 0, 'A', 0, 0, 0, 0xE9}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind);
    AUChar u[8] = {};
    // Both characters take one 16-bit unit, so the result is 2 whatever the byte count: 2 bytes
    // for kind 0, 3 for kind 2, 8 for kind 4. A kind equal to native_unit_kind() is copied without
    // a converter.
    ASSERT_EQ(AECtoUChar(u, 8, c.bytes.data(), static_cast<int>(c.bytes.size()), c.kind), 2);
    EXPECT_EQ(u[0], 'A');
    EXPECT_EQ(u[1], 0xE9);
    unsigned char back[16] = {};
    int n = AUChartoEC(back, sizeof back, u, 2, c.kind);
    ASSERT_EQ(n, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::vector<unsigned char>(back, back + n), c.bytes);
  }
  AUChar u[2];
  EXPECT_EQ(AECtoUChar(u, 2, "a", 1, 1), 0) << "double-byte data has no converter";
  // Kinds run from 0 to 6, so 7 fails the range check in converter().
  EXPECT_EQ(AECtoUChar(u, 2, "a", 1, 7), 0);
}

TEST_F(Icu, ErrorStateNamesTheLastFailure) {
  const char *text = nullptr;
  AicuInitError();
  ASSERT_TRUE(AicuGetError(&text));
  EXPECT_STREQ(text, "U_ZERO_ERROR");
  AUChar small[2];
  // Six units are needed and two fit; the wrapper returns 0 instead of ICU's required length and
  // keeps the status as the last error.
  EXPECT_EQ(AECtoUChar(small, 2, "abcdef", 6, 2), 0) << "does not fit";
  ASSERT_TRUE(AicuGetError(&text));
  EXPECT_STREQ(text, "U_BUFFER_OVERFLOW_ERROR");
  AicuInitError();
  ASSERT_TRUE(AicuGetError(&text));
  EXPECT_STREQ(text, "U_ZERO_ERROR");
}

TEST_F(Icu, AlphanumericConverterCanBeChanged) {
  EXPECT_STREQ(AicuGetCnv(0), "ISO-8859-1");
  ASSERT_TRUE(AicuSetCnv("windows-1252"));
  EXPECT_STREQ(AicuGetCnv(0), "windows-1252");
  ASSERT_NE(AicuGetCnv(1), nullptr);
  AUChar u[2] = {};
  unsigned char euro = 0x80;
  // Byte 0x80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so 0x20AC
  // proves the converter itself was replaced, not just the stored name.
  EXPECT_EQ(AECtoUChar(u, 2, &euro, 1, 0), 1);
  EXPECT_EQ(u[0], 0x20AC);
  // The new converter is opened before the old one is closed, so an unknown name leaves the
  // current encoding working.
  EXPECT_FALSE(AicuSetCnv("no-such-encoding-at-all"));
  EXPECT_FALSE(AicuSetCnv(""));
  EXPECT_FALSE(AicuSetCnv(nullptr));
  EXPECT_STREQ(AicuGetCnv(0), "windows-1252") << "unchanged by a refusal";
  EXPECT_EQ(AicuGetCnv(2), nullptr);
}

TEST_F(Icu, StringHelpers) {
  Units abc = units("abcabc"), bc = units("bc"), abd = units("abd");
  EXPECT_EQ(AicuStrlen(abc.data()), 6);
  EXPECT_EQ(AicuStrcmp(abc.data(), abc.data()), 0);
  EXPECT_LT(AicuStrcmp(abc.data(), abd.data()), 0);
  EXPECT_EQ(AicuStrstr(abc.data(), bc.data()), abc.data() + 1);
  EXPECT_EQ(AicuStrstr(bc.data(), abc.data()), nullptr);
  EXPECT_EQ(AicuStrAChr(abc.data(), 'c'), abc.data() + 2);
  EXPECT_EQ(AicuStrAChr(abc.data(), 'z'), nullptr);
}

TEST_F(Icu, RegularExpressions) {
  // In "abccd bcc" the first match is "bcc" at 1 to 4, with group 1 at 2 to 4. The count is 3
  // because the whole match is group 0, and the optional group 2 still gets an entry. Ends are
  // exclusive.
  Units pattern = units("b(c+)(x)?");
  void *re = AicuRegexCompile(pattern.data(), -1, 0);
  ASSERT_NE(re, nullptr);
  Units text = units("abccd bcc");
  AicuRegexMatchInfo m;
  ASSERT_TRUE(AicuRegexMatch(re, text.data(), -1, 0, &m));
  ASSERT_EQ(m.count, 3);
  EXPECT_EQ(m.start[0], 1);
  EXPECT_EQ(m.end[0], 4);
  EXPECT_EQ(m.start[1], 2);
  EXPECT_EQ(m.end[1], 4);
  EXPECT_EQ(m.start[2], -1) << "a group that took no part";
  ASSERT_TRUE(AicuRegexMatch(re, text.data(), 9, 2, &m)) << "from an offset";
  EXPECT_EQ(m.start[0], 6);
  // From offset 8 just the final "c" remains, so the pattern finds no "b" to start with.
  EXPECT_FALSE(AicuRegexMatch(re, text.data(), 9, 8, &m));
  EXPECT_EQ(m.count, 0);
  EXPECT_FALSE(AicuRegexMatch(re, text.data(), 9, 100, &m)) << "start beyond the text";
  AicuRegexRelease(re);

  Units upper = units("ABC");
  Units lower = units("abc");
  re = AicuRegexCompile(lower.data(), 3, AICU_REGEX_ICASE);
  ASSERT_NE(re, nullptr);
  EXPECT_TRUE(AicuRegexMatch(re, upper.data(), 3, 0, &m));
  AicuRegexRelease(re);

  // The unclosed parenthesis makes uregex_open fail, and the compile routine keeps that status for
  // AicuGetError.
  Units bad = units("(a");
  EXPECT_EQ(AicuRegexCompile(bad.data(), -1, 0), nullptr);
  const char *error = nullptr;
  ASSERT_TRUE(AicuGetError(&error));
  EXPECT_STRNE(error, "U_ZERO_ERROR");
}

TEST(IcuMessages, TextsOfTheNationalDataRoutines) {
  RUN_ALONE();
  testing::internal::CaptureStderr();
  kelmo::report_icu_required(kelmo::kNationalData);
  kelmo::report_icu_conversion_error("U_INVALID_CHAR_FOUND");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Using NATIONAL data requires ICU libraries.\n"
            "ICU conversion error: U_INVALID_CHAR_FOUND\n");
}

// A message file giving message 2029 its own text, with printf conversions
// that must come out as written.
TEST(IcuMessages, TextFromTheMessageFile) {
  RUN_ALONE();
  const std::string line = "Pour %s il faut ICU (%n %x %d).\n";
  // Message numbers index the entries from 0, so 2030 entries are needed to reach number 2029.
  const int count = 2030;
  std::string file(6 + 6 * count, '\0');
  // This pointer is good only until text is appended to the string, which may move its storage;
  // the header and entries are therefore filled in first.
  auto *h = reinterpret_cast<unsigned char *>(file.data());
  kelmo::message::put_be32(h, A_MESSAGE_MAGIC);
  kelmo::message::put_be16(h + 4, A_MESSAGE_VERSION);
  for (int n = 0; n < count; ++n) {
    unsigned char *e = h + 6 + 6 * n;
    if (n == 2029) {
      // The size at this point is 6 + 6 * 2030 = 12186, which is the offset where the line is
      // appended after the loop.
      kelmo::message::put_be32(e, static_cast<std::uint32_t>(file.size()));
      kelmo::message::put_be16(e + 4, 1);
    } else {
      kelmo::message::put_be32(e, A_MESSAGE_NO_TEXT);
      kelmo::message::put_be16(e + 4, 0);
    }
  }
  file += line + std::string(1, '\0');
  char path[] = "/tmp/icumsgXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // The temporary stream is destroyed at the end of the statement, so the data is flushed and the
  // file closed before message_init runs.
  std::ofstream(path, std::ios::binary) << file;
  setenv("A_MESSAGE", path, 1);
  char error[A_MESSAGE_BUFFER];
  ASSERT_EQ(message_init(error), 1);
  testing::internal::CaptureStderr();
  kelmo::report_icu_required(kelmo::kNationalData);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Pour NATIONAL data il faut ICU (%n %x %d).\n");
  message_exit();
  unlink(path);
}

}  // namespace
