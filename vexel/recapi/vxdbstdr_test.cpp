// The record API's regular expressions: groups, alternatives, repetition,
// the compile errors and the program's shortcuts.
#include "vexel/vxdbstdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Handle {
  regexp *h = vxdb_regnew();
  ~Handle() { vxdb_regfree(h); }
};

std::string text(regexp *h, int g) {
  const char *t = vxdb_regtext(h, g);
  return t ? t : "<null>";
}

TEST(VxdbRegex, GroupsOfADate) {
  Handle r;
  ASSERT_NE(r.h, nullptr);
  ASSERT_EQ(vxdb_regcomp(r.h, "([0-9]+)/([0-9]+)/([0-9]+)"), RXERR_NONE);
  ASSERT_EQ(vxdb_regexec(r.h, "12/31/1999"), RXERR_NONE);
  EXPECT_EQ(text(r.h, 0), "12/31/1999");
  EXPECT_EQ(text(r.h, 1), "12");
  EXPECT_EQ(text(r.h, 2), "31");
  EXPECT_EQ(text(r.h, 3), "1999");
  EXPECT_EQ(text(r.h, 4), "<null>");
  EXPECT_EQ(vxdb_regtext(r.h, 30), nullptr);
  EXPECT_EQ(vxdb_regtext(r.h, -1), nullptr);
  char b[5];
  EXPECT_EQ(_regcopy(r.h->prog, 3, b, 5), RXERR_NONE);
  EXPECT_STREQ(b, "1999");
  EXPECT_EQ(_regcopy(r.h->prog, 3, b, 4), RXERR_SIZE);
  EXPECT_EQ(_regcopy(r.h->prog, 4, b, 5), RXERR_NOMATCH);
  EXPECT_EQ(_regcopy(r.h->prog, 30, b, 5), RXERR_NULL);
  EXPECT_EQ(_regcopy(r.h->prog, 1, b, 0), RXERR_NULL);
  EXPECT_EQ(_reglen(r.h->prog, 3), 4);
  EXPECT_EQ(_reglen(r.h->prog, 5), 0);
  // A new execution replaces the texts.
  EXPECT_EQ(vxdb_regexec(r.h, "no date"), RXERR_NOMATCH);
  EXPECT_EQ(vxdb_regtext(r.h, 1), nullptr);
}

// Each case: pattern, input, whether it matches, group 0, group 1.
TEST(VxdbRegex, Matching) {
  const struct {
    const char *pattern, *input;
    bool match;
    const char *g0, *g1;
  } kCases[] = {
      {"abc", "xxabcxx", true, "abc", "<null>"},
      {"^abc", "xabc", false, "", ""},
      {"^abc", "abcx", true, "abc", "<null>"},
      {"abc$", "abcx", false, "", ""},
      {"bc$", "abc", true, "bc", "<null>"},
      {"a.c", "a-c", true, "a-c", "<null>"},
      {"first|second", "only second here", true, "second", "<null>"},
      {"first\nsecond", "only second here", true, "second", "<null>"},
      {"x*", "abc", true, "<null>", "<null>"},  // empty match at the start
      {"ab*c", "ac abbbc", true, "ac", "<null>"},
      {"ab+c", "ac abbbc", true, "abbbc", "<null>"},
      {"ab?c", "abbc abc", true, "abc", "<null>"},
      {"[a-c]+", "xxbcaz", true, "bca", "<null>"},
      {"[^a-c]+", "abxyzc", true, "xyz", "<null>"},
      {"[]x]+", "a]x]b", true, "]x]", "<null>"},
      {"[-x]+", "a-x-b", true, "-x-", "<null>"},
      {"[x-]+", "a-x-b", true, "-x-", "<null>"},
      {"a\\.b", "axb a.b", true, "a.b", "<null>"},
      {"\\<is\\>", "this is", true, "is", "<null>"},
      {"(ab)+", "ababab", true, "ababab", "ab"},
      {"(a|b)*c", "abbac", true, "abbac", "a"},
      {"(x)|(y)", "y", true, "y", "<null>"},  // group 1 took no part
      {".*5", "12345678", true, "12345", "<null>"},  // greedy, gives back
      {"([0-9]*) *([AaPp][Mm])", "12 pm", true, "12 pm", "12"},
      {"a(b*)c", "ac", true, "ac", "<null>"},  // empty group: no text
  };
  for (const auto &c : kCases) {
    Handle r;
    ASSERT_EQ(vxdb_regcomp(r.h, c.pattern), RXERR_NONE) << c.pattern;
    int32_t rc = vxdb_regexec(r.h, c.input);
    EXPECT_EQ(rc == RXERR_NONE, c.match) << c.pattern << " on " << c.input;
    if (!c.match) continue;
    EXPECT_EQ(text(r.h, 0), c.g0) << c.pattern;
    EXPECT_EQ(text(r.h, 1), c.g1) << c.pattern;
  }
}

TEST(VxdbRegex, CompileErrors) {
  std::string groups29, groups30;
  for (int i = 0; i < 29; i++) groups29 += "(a)";
  groups30 = groups29 + "(a)";
  const struct {
    std::string pattern;
    int32_t err;
  } kCases[] = {
      {groups29, RXERR_NONE},
      {groups30, RXERR_TOOMANYPAR},
      {"a**", RXERR_NESTED},
      {"a+?", RXERR_NESTED},
      {"*a", RXERR_NOTHING},
      {"a|+b", RXERR_NOTHING},
      {"(a*)*", RXERR_EMPTY},
      {"(a?)+", RXERR_EMPTY},
      {"[z-a]", RXERR_INVRANGE},
      {"[abc", RXERR_MISSINGBRACKET},
      {"abc\\", RXERR_TRAILING},
      {"(abc", RXERR_MISSINGPAR},
      {"abc)", RXERR_MISSINGPAR},
      {"(a*)?", RXERR_NONE},
      {std::string(40000, 'a'), RXERR_TOOBIG},
  };
  for (const auto &c : kCases) {
    Handle r;
    EXPECT_EQ(vxdb_regcomp(r.h, c.pattern.c_str()), c.err) << c.pattern.substr(0, 20);
    EXPECT_EQ(vxdb_regerror(r.h), c.err);
    if (c.err) {
      EXPECT_EQ(r.h->prog, nullptr);
      // Without a program an execution finds nothing.
      EXPECT_EQ(vxdb_regexec(r.h, "aaa"), RXERR_NOMATCH);
    }
  }
}

TEST(VxdbRegex, NullArgumentsAndCorruption) {
  Handle r;
  EXPECT_EQ(vxdb_regcomp(nullptr, "a"), RXERR_NULL);
  EXPECT_EQ(vxdb_regcomp(r.h, nullptr), RXERR_NULL);
  EXPECT_EQ(vxdb_regexec(nullptr, "a"), RXERR_NULL);
  EXPECT_EQ(vxdb_regexec(r.h, nullptr), RXERR_NULL);
  EXPECT_EQ(vxdb_regerror(nullptr), RXERR_NULL);
  EXPECT_EQ(vxdb_regtext(nullptr, 0), nullptr);
  vxdb_regfree(nullptr);
  ASSERT_EQ(vxdb_regcomp(r.h, "a"), RXERR_NONE);
  r.h->prog->program[0] = 0;
  EXPECT_EQ(vxdb_regexec(r.h, "a"), RXERR_CORRUPTED);
}

TEST(VxdbRegex, Shortcuts) {
  const struct {
    const char *pattern;
    char start;
    char anch;
    const char *must;
  } kCases[] = {
      {"abc", 'a', 0, nullptr},
      {"^abc", 0, 1, nullptr},
      {"x*abc", 0, 0, "abc"},
      {"x*ab.*longer", 0, 0, "longer"},
      {"a|b", 0, 0, nullptr},  // two alternatives: no shortcut
  };
  for (const auto &c : kCases) {
    Handle r;
    ASSERT_EQ(vxdb_regcomp(r.h, c.pattern), RXERR_NONE);
    EXPECT_EQ(r.h->prog->regstart, c.start) << c.pattern;
    EXPECT_EQ(r.h->prog->reganch, c.anch) << c.pattern;
    if (c.must) {
      ASSERT_NE(r.h->prog->regmust, nullptr) << c.pattern;
      EXPECT_EQ(std::string(r.h->prog->regmust, r.h->prog->regmlen), c.must);
    } else {
      EXPECT_EQ(r.h->prog->regmust, nullptr) << c.pattern;
    }
  }
  // The program: the marker, then nodes; a literal node carries its text.
  Handle r;
  ASSERT_EQ(vxdb_regcomp(r.h, "ab"), RXERR_NONE);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(r.h->prog->program);
  EXPECT_EQ(p[0], 156);
  EXPECT_EQ(p[1], 6);   // the branch
  EXPECT_EQ(p[4], 8);   // the literal
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 7)), "ab");
  EXPECT_EQ(p[10], 0);  // the end
  // Group nodes: 21 opens group 1, 51 closes it.
  ASSERT_EQ(vxdb_regcomp(r.h, "(a)"), RXERR_NONE);
  p = reinterpret_cast<const unsigned char *>(r.h->prog->program);
  EXPECT_EQ(p[4], 21);
  EXPECT_EQ(p[7], 6);
}

TEST(VxdbRegex, LongInputsStayBounded) {
  // A looping group over a long input ends with an error, not a crash.
  Handle r;
  ASSERT_EQ(vxdb_regcomp(r.h, "(ab)*c"), RXERR_NONE);
  std::string in;
  for (int i = 0; i < 100000; i++) in += "ab";
  in += "c";
  EXPECT_EQ(vxdb_regexec(r.h, in.c_str()), RXERR_INTERNAL);
  std::string shorter;
  for (int i = 0; i < 1000; i++) shorter += "ab";
  shorter += "c";
  EXPECT_EQ(vxdb_regexec(r.h, shorter.c_str()), RXERR_NONE);
  EXPECT_EQ(text(r.h, 1), "ab");
  // Simple repetitions do not recurse per character.
  ASSERT_EQ(vxdb_regcomp(r.h, "a*b"), RXERR_NONE);
  EXPECT_EQ(vxdb_regexec(r.h, (std::string(200000, 'a') + "b").c_str()), RXERR_NONE);
}

}  // namespace
