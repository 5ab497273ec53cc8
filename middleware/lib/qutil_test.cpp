// Text and number utilities.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qm/qutil.h"

namespace {

TEST(QutilChecksum, BaseAndWrap) {
  const unsigned char b[] = {1, 2, 3};
  EXPECT_EQ(QUTCSUM(b, 3), 1964);
  EXPECT_EQ(QUTCSUM(b, 0), 1958);
  const std::string ff(300, '\xFF');
  EXPECT_EQ(QUTCSUM(ff.data(), 300), (1958 + 300 * 255) % 65536);
}

TEST(QutilHex, BothWays) {
  const unsigned char b[] = {0x0A, 0xFF, 0x10};
  char hex[8];
  QUTB2X(b, hex, 3);
  EXPECT_EQ(std::string(hex, 6), "0AFF10");
  unsigned char back[3];
  EXPECT_EQ(QUTX2B("0aFf10", back, 3), 1);
  EXPECT_EQ(memcmp(back, b, 3), 0);
  EXPECT_EQ(QUTX2B("0g", back, 1), 0);
}

TEST(QutilBase64, EncodeAndDecode) {
  struct Case {
    const char *plain;
    const char *coded;
  };
  const Case kCases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"hello world", "aGVsbG8gd29ybGQ="}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.plain);
    char text[64];
    const int n = QUTB64(c.plain, text, static_cast<int>(strlen(c.plain)), 1);
    EXPECT_EQ(std::string(text, n), c.coded);
    unsigned char back[64];
    const int m = QUTB64(back, const_cast<char *>(c.coded), static_cast<int>(strlen(c.coded)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(back), m), c.plain);
  }
  unsigned char back[8];
  EXPECT_EQ(QUTB64(back, const_cast<char *>("a*bc"), 4, 0), -1);
}

TEST(QutilNames, IdentifiersAndQualifiedNames) {
  EXPECT_EQ(getIDlen("ABC                           "), 3);
  EXPECT_EQ(getIDlen("AB\0CD"), 2);
  char out[64];
  EXPECT_EQ(QUTBFQN("", "OWNER", "", "TABLE", out, sizeof out), 11);
  EXPECT_STREQ(out, "OWNER.TABLE");
  EXPECT_EQ(QUTBFQN("", "", "", "", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(QUTBFQN("DB", "OWNER", "X", "T", out, sizeof out), 12);
  EXPECT_STREQ(out, "DB.OWNER.X.T");
  // A result that would not fit is refused, nothing written past the end.
  char small[8] = "zzzzzzz";
  EXPECT_EQ(QUTBFQN("", "OWNER", "", "TABLE", small, 8), -1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(QUTBFQN("", "OWNER", "", "TABLE", out, 12), 11);
  EXPECT_EQ(QUTBFQN("", "OWNER", "", "TABLE", out, 11), -1);
  EXPECT_EQ(QUTNMCAT("NAME                          ", "_X", out), 6);
  EXPECT_STREQ(out, "NAME_X");
}

TEST(QutilText, CompareStripAndLengths) {
  EXPECT_EQ(QUTNCMPI("abc", "ABD", 3), 1);  // a's character is lower
  EXPECT_EQ(QUTNCMPI("abd", "ABC", 3), -1);
  EXPECT_EQ(QUTNCMPI("abc", "ABC", 3), 0);
  EXPECT_EQ(QUTRLEN("ab  ", 4), 2);
  const char *t = "  ab  ";
  EXPECT_EQ(QUTSTRIP(&t, 6), 2);
  EXPECT_EQ(std::string(t, 2), "ab");
  const char *blank = "   ";
  EXPECT_EQ(QUTSTRIP(&blank, 3), 0);
}

TEST(QutilNumbers, UnsignedAndSigned) {
  struct Case {
    const char *text;
    int ok;
    unsigned value;
    int used;
  };
  const Case kCases[] = {
      {"0x1F", 1, 31, 4},       {"  42 x", 1, 42, 4}, {"4294967295", 1, 4294967295u, 10},
      {"4294967296", 0, 0, 0},  {"0x123456789", 0, 0, 0}, {"0x12345678a", 1, 0x12345678u, 10},
      {"x", 0, 0, 0},           {"0x", 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    const char *p = c.text;
    unsigned v = 0;
    EXPECT_EQ(QUTSTOU(&p, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(p - c.text, c.used);
    }
  }
  const char *p = " -2147483647";
  int v;
  EXPECT_EQ(QUTSTOI(&p, &v), 1);
  EXPECT_EQ(v, -2147483647);
  p = "2147483648";
  EXPECT_EQ(QUTSTOI(&p, &v), 0);
}

TEST(QutilNumbers, IntegerFields) {
  struct Case {
    int width;
    int value;
    int right;
    const char *field;
  };
  const Case kCases[] = {
      {5, 42, 1, "   42"}, {5, 42, 0, "42   "}, {5, -42, 1, "-  42"}, {3, 1234, 1, "***"}, {3, -99, 1, "-99"},
      {3, -100, 0, "***"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    char buf[16];
    memset(buf, '.', sizeof buf);
    EXPECT_EQ(QUTI2S(buf, 2, c.width, c.value, c.right), c.width);
    EXPECT_EQ(std::string(buf + 2, c.width), c.field);
    EXPECT_EQ(buf[1], '.');
    EXPECT_EQ(buf[2 + c.width], '.');
  }
}

TEST(QutilPaths, BuiltWithinTheRoom) {
  char out[64];
  EXPECT_EQ(QUTPATH("/home", "lib", "sql", "msg", out, sizeof out), 17);
  EXPECT_STREQ(out, "/home/lib/sql.msg");
  EXPECT_EQ(QUTPATH("/h", nullptr, "x", nullptr, out, sizeof out), 4);
  EXPECT_STREQ(out, "/h/x");
  // One byte short: refused, nothing past the end.
  char small[17];
  memset(small, 'z', sizeof small);
  EXPECT_EQ(QUTPATH("/home", "lib", "sql", "msg", small, 17), -1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(QUTPATH("/home", "lib", "sql", "msg", out, 18), 17);
  char path[] = "/a/b/name.ext";
  QUTPARTS parts;
  EXPECT_STREQ(QUTBASNM(path, &parts), "name.ext");
  EXPECT_STREQ(parts.dir, "/a/b");
  char bare[] = "name";
  EXPECT_STREQ(QUTBASNM(bare, &parts), "name");
  EXPECT_EQ(parts.dir, nullptr);
}

TEST(QutilKeywords, BinarySearchWithAndWithoutCase) {
  const QUTRESWE table[] = {{"ALPHA", 1}, {"BETA", 2}, {"DELTA", 4}, {"GAMMA", 3}};
  EXPECT_EQ(QUTRESW("GAMMA", table, 3, -1, 0), 3);
  EXPECT_EQ(QUTRESW("gamma", table, 3, -1, 0), -1);
  EXPECT_EQ(QUTRESW("gamma", table, 3, -1, 1), 3);
  EXPECT_EQ(QUTRESW("Alpha", table, 3, -1, 1), 1);
  EXPECT_EQ(QUTRESW("EPSILON", table, 3, -9, 1), -9);
}

TEST(QutilSplit, SeparatorsAndBackslashes) {
  char buf[] = "a\\,b,c";
  char *fields[5];
  EXPECT_EQ(QUTSPLIT(buf, static_cast<int>(strlen(buf)), ',', 5, fields), 2);
  EXPECT_STREQ(fields[0], "a,b");
  EXPECT_STREQ(fields[1], "c");
  char buf2[] = "x,y,z";
  EXPECT_EQ(QUTSPLIT(buf2, 5, ',', 2, fields), 2);
  EXPECT_STREQ(fields[1], "y,z");
}

TEST(QutilSeparator, ForwardAndBackward) {
  char out[32];
  EXPECT_EQ(QUTFSEP("GUI!file", 8, out, '!', 1, 0), 3);
  EXPECT_EQ(QUTFSEP("a!!b!c", 6, out, '!', 1, 1), 3);
  EXPECT_STREQ(out, "A!B!C");
  EXPECT_EQ(QUTFSEP("a!!b", 4, out, '!', 1, 0), -1);
  EXPECT_EQ(QUTFSEP("", 0, out, '!', 1, 0), -1);
  EXPECT_EQ(QUTFSEP("a!b!!c", 6, out, '!', 0, 0), 1);
  EXPECT_STREQ(out, "a!b!c");
}

TEST(QutilLexer, WordsOutsideQuotes) {
  const char *s = "select 'from' \"from\" x from t";
  int wlen = 0;
  EXPECT_EQ(QUTLEXS(s, static_cast<int>(strlen(s)), const_cast<char *>("FROM"), 4, &wlen), 23);
  char word[32];
  EXPECT_EQ(QUTLEXS("  upd_1$ x", 10, word, 0, &wlen), 6);
  EXPECT_STREQ(word, "upd_1$");
  EXPECT_EQ(QUTLEXS("fromage", 7, const_cast<char *>("FROM"), 4, &wlen), -1);
}

TEST(QutilStatement, Normalised) {
  struct Case {
    const char *in;
    int upper;
    int comments;
    const char *out;
  };
  const Case kCases[] = {
      {"SELECT  *  FROM t /* x */", 1, 1, "SELECT * FROM T "},
      {"  select 'a  b''c'  x  ", 1, 0, "SELECT 'a  b''c' X"},
      {"a /* open", 0, 1, "a "},
      {"a /* kept */ b", 0, 0, "a /* kept */ b"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.in);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    const int n = QUTSQLNRM(buf, static_cast<int>(strlen(buf)), c.upper, c.comments);
    EXPECT_EQ(std::string(buf, n), c.out);
  }
}

TEST(QutilErrno, FormatsTheSystemText) {
  char out[512];
  errno = ENOENT;
  EXPECT_EQ(QUTERRNO(out, "open %s: %s", "f"), ENOENT);
  EXPECT_STREQ(out, "open f: No such file or directory");
  errno = 4321;
  QUTERRNO(out, "%s %s", "x");
  EXPECT_STREQ(out, "x errno: 4321");
}

TEST(QutilDump, ColumnsOfTheHexDump) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  QUTDUMP(f, "0123456789ABCDEF\x01xy", 19);
  fclose(f);
  const std::string s(text, size);
  free(text);
  const size_t nl = s.find('\n');
  const std::string l1 = s.substr(0, nl);
  const std::string l2 = s.substr(nl + 1, s.size() - nl - 2);
  EXPECT_EQ(l1, "      00000000   30313233 34353637 38394142 43444546   \"0123456789ABCDEF\"");
  EXPECT_EQ(l1[17], '3');
  EXPECT_EQ(l1[26], '3');
  EXPECT_EQ(l1[55], '"');
  EXPECT_EQ(l1[72], '"');
  EXPECT_EQ(l2, "      00000010   017879" + std::string(32, ' ') + "\".xy\"");
  EXPECT_EQ(l2[55], '"');
}

TEST(QutilBanner, IntoABufferAndPrinted) {
  char buf[256];
  QUTBANNR("xfdcat", "5.0", buf);
  EXPECT_EQ(std::string(buf).substr(0, 31), "xfdcat\nVersion 5.0 - Production");
  testing::internal::CaptureStdout();
  EXPECT_EQ(QUTBANNR("x", "1", nullptr), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.front(), '\n');
  EXPECT_NE(out.find(std::string(46, ' ') + "x.\n"), std::string::npos);  // right-aligned
  EXPECT_EQ(out.substr(out.size() - 3), ".\n\n");
}

}  // namespace
