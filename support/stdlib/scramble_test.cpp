// Tests of the password scramblers, the keystream and the password prompt.
#include "kelmo/scramble.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "support/memory/internal/test_heap.h"
#include "support/stdlib/internal/scramble.h"
#include "support/stdlib/internal/testing.h"

namespace {

std::vector<int> stream(const char *phrase, int n) {
  AHandle h = AkeystreamNew(phrase);
  EXPECT_NE(h, 0u);
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(AkeystreamNext(h));
  AkeystreamFree(h);
  return out;
}

// A second, plain reading of the deck rules on a vector, to compare the
// generator with over long runs.
struct ReferenceDeck {
  std::vector<int> d;
  ReferenceDeck() {
    for (int i = 0; i < 258; ++i) d.push_back(i);
  }
  int pos(int v) { return int(std::find(d.begin(), d.end(), v) - d.begin()); }
  void down(int v) {
    int p = pos(v);
    if (p == 257) {
      d.erase(d.begin() + 257);
      d.insert(d.begin() + 1, v);
    } else {
      std::swap(d[p], d[p + 1]);
    }
  }
  void cut(int n) {  // top n cards just above the bottom one
    int bottom = d.back();
    d.pop_back();
    std::rotate(d.begin(), d.begin() + n, d.end());
    d.push_back(bottom);
  }
  void step() {
    down(256);
    down(257);
    down(257);
    int a = pos(256), b = pos(257);
    int lo = std::min(a, b), hi = std::max(a, b);
    std::vector<int> n(d.begin() + hi + 1, d.end());
    n.insert(n.end(), d.begin() + lo, d.begin() + hi + 1);
    n.insert(n.end(), d.begin(), d.begin() + lo);
    d = n;
    if (d.back() < 256) cut(d.back() + 1);
  }
  void key(const std::string &phrase) {
    for (unsigned char c : phrase) {
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) continue;
      step();
      cut(c + 1);
    }
  }
  int next() {
    for (;;) {
      step();
      int v = d[0] >= 256 ? 256 : d[0];
      if (d[v + 1] < 256) return d[v + 1];
    }
  }
};

TEST(Keystream, UnkeyedDeckStartsWithHandComputedBytes) {
  // New deck 0..255, A, B. First step: A and B end at 1 and 257 (B wraps
  // below the top card), the triple cut gives B 1..255 A 0, the count cut by
  // 0 + 1 moves B above the bottom: top card 1, output the card at 2, i.e. 3.
  // Second step, worked the same way, leaves 254 on top and 252 at 255.
  std::vector<int> want = {3, 252};
  EXPECT_EQ(stream("", 2), want);
  EXPECT_EQ(stream("  ,.-!", 2), want);  // nothing but skipped characters
}

TEST(Keystream, MatchesAPlainReadingOfTheDeckRules) {
  const char *kPhrases[] = {"", "a", "Z9", "Kelmo remote file guard", "zzzzzzzzzzzzzzzzzzzzzzz"};
  for (const char *phrase : kPhrases) {
    SCOPED_TRACE(phrase);
    ReferenceDeck ref;
    ref.key(phrase);
    std::vector<int> want;
    for (int i = 0; i < 2000; ++i) want.push_back(ref.next());
    EXPECT_EQ(stream(phrase, 2000), want);
  }
}

TEST(Keystream, SamePhraseSameStreamAndOnlyLettersAndDigitsCount) {
  EXPECT_EQ(stream("open sesame 42", 300), stream("open sesame 42", 300));
  EXPECT_EQ(stream("open sesame 42", 300), stream("open-sesame.42!", 300));
  EXPECT_EQ(stream("open sesame 42", 300), stream("opensesame42", 300));
  EXPECT_NE(stream("open sesame 42", 300), stream("open sesame 43", 300));
  EXPECT_NE(stream("Ab", 300), stream("ab", 300));  // case counts
}

TEST(Keystream, BytesCoverTheByteRange) {
  std::vector<int> s = stream("Kelmo remote file guard", 20000);
  std::vector<int> seen(256, 0);
  for (int b : s) {
    ASSERT_GE(b, 0);
    ASSERT_LE(b, 255);
    ++seen[b];
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
}

TEST(Keystream, BadHandlesAndTheTypeLifetime) {
  EXPECT_EQ(AkeystreamNext(0), -1);
  AkeystreamFree(0);
  AHandle a = AkeystreamNew("one");
  AHandle b = AkeystreamNew("two");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  AkeystreamFree(a);
  EXPECT_EQ(AkeystreamNext(a), -1);
  EXPECT_GE(AkeystreamNext(b), 0);  // the type stays while one state lives
  AkeystreamFree(b);
  EXPECT_EQ(AkeystreamNext(b), -1);
  AHandle c = AkeystreamNew("three");  // declared again after the last went
  EXPECT_GE(AkeystreamNext(c), 0);
  AkeystreamFree(c);
}

TEST(SAFPassword, NoKeystreamWithoutMemory) {
  char out[8] = {'u', 'n', 't', 'o', 'u', 'c', 'h', 'd'};
  int failures = 0;
  {
    kelmo::testing::FailingHeap heap;
    for (int n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      heap.fail_after(n);
      AHandle h = AkeystreamNew("phrase");
      if (h) {
        AkeystreamFree(h);
        continue;
      }
      ++failures;
      heap.fail_after(n);
      EXPECT_EQ(ASAFPassword(out, "password", 8), 0);
      EXPECT_EQ(std::string(out, 8), "untouchd");
    }
  }
  EXPECT_GT(failures, 0);
  // Working again once memory is there.
  EXPECT_EQ(ASAFPassword(out, "password", 8), 1);
  EXPECT_NE(std::string(out, 8), "untouchd");
}

TEST(SAFPassword, TwiceGivesTheInputBack) {
  struct Case {
    const char *why;
    std::string field;
  };
  std::string all(64, '\0');
  for (int i = 0; i < 64; ++i) all[i] = char(i * 4 + 3);
  const Case kCases[] = {
      {"blank-padded password", std::string("secret") + std::string(58, ' ')},
      {"all zero", std::string(64, '\0')},
      {"every fourth byte value", all},
      {"high bytes", std::string(64, '\xff')},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.why);
    char once[64], twice[64];
    ASSERT_EQ(ASAFPassword(once, c.field.data(), 64), 1);
    EXPECT_NE(std::string(once, 64), c.field);
    ASSERT_EQ(ASAFPassword(twice, once, 64), 1);
    EXPECT_EQ(std::string(twice, 64), c.field);
  }
}

TEST(SAFPassword, IsTheXorWithTheKeystreamOfTheKeyPhrase) {
  std::vector<int> ks = stream(kelmo::scramble_phrase(), 64);
  char in[64] = {0};
  char out[64];
  ASSERT_EQ(ASAFPassword(out, in, 64), 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]), ks[i]) << i;
  // In place works, and a length of 0 changes nothing.
  char buf[8] = {'p', 'a', 's', 's', 0, 0, 0, 0};
  ASSERT_EQ(ASAFPassword(buf, buf, 8), 1);
  ASSERT_EQ(ASAFPassword(buf, buf, 8), 1);
  EXPECT_EQ(std::string(buf, 8), std::string("pass\0\0\0\0", 8));
  char untouched[4] = {1, 2, 3, 4};
  EXPECT_EQ(ASAFPassword(untouched, "wxyz", 0), 1);
  EXPECT_EQ(std::string(untouched, 4), std::string("\1\2\3\4", 4));
}

TEST(SAFPassword, KeyPhraseComesFromTheSettingWithTheSharedDefault) {
  ACInit();
  // The default is what every existing program uses; it must not change.
  EXPECT_STREQ(kelmo::scramble_phrase(), "Kelmo remote file guard");
  ACVariable *v = ACGetDefVar("A_SCRAMBLE_PHRASE", 0);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->flags & AC_VAR_SECRET);  // never shown in the store's reports
  char in[16] = "a password";
  char by_default[16];
  ASSERT_EQ(ASAFPassword(by_default, in, 16), 1);
  ACSetValueRaw("A_SCRAMBLE_PHRASE", 0, "");  // empty counts as unset
  char empty[16];
  ASSERT_EQ(ASAFPassword(empty, in, 16), 1);
  EXPECT_EQ(std::string(empty, 16), std::string(by_default, 16));
  ACSetValueRaw("A_SCRAMBLE_PHRASE", 0, "site phrase of our own");
  char site[16], back[16];
  ASSERT_EQ(ASAFPassword(site, in, 16), 1);
  EXPECT_NE(std::string(site, 16), std::string(by_default, 16));
  ASSERT_EQ(ASAFPassword(back, site, 16), 1);
  EXPECT_EQ(std::string(back, 16), std::string(in, 16));
}

TEST(SAFPassword, WithoutTheStoreThePhraseComesFromTheEnvironment) {
  RUN_ALONE();
  EXPECT_STREQ(kelmo::scramble_phrase(), "Kelmo remote file guard");
  setenv("A_SCRAMBLE_PHRASE", "from the environment", 1);
  EXPECT_STREQ(kelmo::scramble_phrase(), "from the environment");
  unsetenv("A_SCRAMBLE_PHRASE");
}

TEST(ScrambleAdd, SubtractUndoesAddAndStepsByPosition) {
  char buf[300];
  for (int i = 0; i < 300; ++i) buf[i] = char(i);
  std::string orig(buf, 300);
  AscrambleAdd(buf, 300, 0x12345678UL);
  EXPECT_NE(std::string(buf, 300), orig);
  // Byte 0 gets the seed's low byte added, modulo 256.
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x78);
  AscrambleSubtract(buf, 300, 0x12345678UL);
  EXPECT_EQ(std::string(buf, 300), orig);
  // Each later byte gets a different addend: equal bytes come out unequal.
  char same[4] = {7, 7, 7, 7};
  AscrambleAdd(same, 4, 1);
  EXPECT_NE(same[0], same[1]);
  EXPECT_NE(same[1], same[2]);
}

TEST(ScrambleAdd, LengthZeroChangesNothing) {
  char buf[4] = {1, 2, 3, 4};
  AscrambleAdd(buf, 0, 99);
  AscrambleSubtract(buf, 0, 99);
  AscrambleAdd(nullptr, 4, 99);
  EXPECT_EQ(std::string(buf, 4), std::string("\1\2\3\4", 4));
}

long g_now = 1000;
long fixed_clock() { return g_now; }

TEST(ShufflePass, EncodeThenDecodeGivesTheTextBack) {
  kelmo::set_scramble_clock(fixed_clock);
  struct Case {
    const char *text;
    size_t length;
  };
  const Case kCases[] = {{"", 0}, {"a", 1}, {"secret", 6}, {"eightchr", 8}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char text[8];
    std::memset(text, 'X', sizeof text);
    std::memcpy(text, c.text, c.length);
    if (c.length < 8) text[c.length] = '\0';
    char field[12];
    Ashufflepass(field, text, 1);
    // A shorter text is completed with zero bytes in place.
    for (size_t i = c.length; i < 8; ++i) EXPECT_EQ(text[i], '\0') << i;
    char back[9];
    std::memset(back, 'Y', sizeof back);
    Ashufflepass(field, back, 0);
    EXPECT_EQ(std::string(back, 8), std::string(text, 8));
    EXPECT_EQ(back[8], 'Y');  // nothing written past the eight bytes
  }
  kelmo::set_scramble_clock(nullptr);
}

TEST(ShufflePass, DifferentSecondsGiveDifferentFields) {
  kelmo::set_scramble_clock(fixed_clock);
  char text[8] = {'p', 'w', 0, 0, 0, 0, 0, 0};
  char first[12], second[12];
  g_now = 1000;
  Ashufflepass(first, text, 1);
  g_now = 1001;
  Ashufflepass(second, text, 1);
  EXPECT_NE(std::string(first, 12), std::string(second, 12));
  g_now = 1000;
  char again[12];
  Ashufflepass(again, text, 1);
  EXPECT_EQ(std::string(first, 12), std::string(again, 12));
  // Both decode to the same password.
  char a[8], b[8];
  Ashufflepass(first, a, 0);
  Ashufflepass(second, b, 0);
  EXPECT_EQ(std::string(a, 8), std::string(b, 8));
  EXPECT_EQ(std::string(a, 8), std::string(text, 8));
  kelmo::set_scramble_clock(nullptr);
}

TEST(ShufflePass, FieldDoesNotHoldThePasswordAsPlainText) {
  kelmo::set_scramble_clock(fixed_clock);
  char text[8] = {'h', 'u', 'n', 't', 'e', 'r', '2', 0};
  char field[12];
  Ashufflepass(field, text, 1);
  EXPECT_EQ(std::string(field, 12).find("hunter"), std::string::npos);
  kelmo::set_scramble_clock(nullptr);
}

TEST(PasswordPrompt, WritesTheThreeTextsAndReadsWithoutEcho) {
  FILE *in = std::tmpfile();
  std::fputs("s3cret\nrest\n", in);
  std::rewind(in);
  FILE *out = std::tmpfile();
  os_set_std_streams(in, out, stderr);
  char buffer[64];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(AGetPwdViaPrompt("Remote login", "Host: alpha", "Password: ", buffer), 1);
  os_set_std_streams(stdin, stdout, stderr);
  EXPECT_STREQ(buffer, "s3cret");
  std::fflush(out);
  std::rewind(out);
  char shown[128] = {0};
  size_t n = std::fread(shown, 1, sizeof shown - 1, out);
  EXPECT_EQ(std::string(shown, n), "Remote login\n\nHost: alpha\nPassword: ");
  std::fclose(out);
  std::fclose(in);
}

}  // namespace
