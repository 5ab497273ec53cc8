// The OS-neutral routines of tavkit, natively: text buffers and routines,
// EBCDIC, the scrambler, the copy core, path texts, settings files and
// line-end conversion.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/tkos.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_file(const char *path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write_file(const char *path, const std::string &data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

TEST(TavkitText, CharMallocRefusesHeldBufferAndZeroSize) {
  char *p = nullptr;
  EXPECT_EQ(tk_CharMalloc(&p, 0), 0);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(tk_CharMalloc(&p, 5), 1);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(p[i], 0);
  char *held = p;
  EXPECT_EQ(tk_CharMalloc(&p, 9), 0);
  EXPECT_EQ(p, held);
  tk_CharFree(&p);
  EXPECT_EQ(p, nullptr);
  tk_CharFree(&p);  // an empty variable is fine
}

TEST(TavkitText, DupAndVal2Mem) {
  char *p = nullptr;
  EXPECT_EQ(tk_CharDup(&p, ""), -2);
  EXPECT_EQ(tk_CharDup(&p, nullptr), -2);
  ASSERT_EQ(tk_CharDup(&p, "abc"), 0);
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(tk_CharDup(&p, "x"), -2);
  EXPECT_EQ(tk_Val2Mem("", &p), 1);
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(tk_Val2Mem("longer text", &p), 1);
  EXPECT_STREQ(p, "longer text");
  tk_CharFree(&p);
  EXPECT_EQ(tk_CharLen(nullptr), 0);
  EXPECT_EQ(tk_CharLen("four"), 4);
}

TEST(TavkitText, Trims) {
  struct Case {
    const char *in, *l, *r, *both;
  };
  // Only the blank is trimmed; a tab stays.
  const Case kCases[] = {
      {"  a b  ", "a b  ", "  a b", "a b"},
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.in);
    std::string l = c.in, r = c.in, b = c.in;
    tk_LTrim(l.data());
    tk_RTrim(r.data());
    tk_Trim(b.data());
    EXPECT_STREQ(l.c_str(), c.l);
    EXPECT_STREQ(r.c_str(), c.r);
    EXPECT_STREQ(b.c_str(), c.both);
  }
}

TEST(TavkitText, StrtokGivesEmptyTokensNeverNull) {
  char text[] = "a,,b";
  EXPECT_STREQ(tk_strtok(text, ",;"), "a");
  EXPECT_STREQ(tk_strtok(nullptr, ",;"), "");
  EXPECT_STREQ(tk_strtok(nullptr, ",;"), "b");
  for (int i = 0; i < 2; ++i) {
    const char *t = tk_strtok(nullptr, ",");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "");
  }
  // Only the separator text's first character separates.
  char other[] = "x;y,z";
  EXPECT_STREQ(tk_strtok(other, ",;"), "x;y");
  EXPECT_STREQ(tk_strtok(nullptr, ",;"), "z");
}

TEST(TavkitEbcdic, ExceptionsAndCodePage) {
  // Code page 037 as mapped to ISO 8859-1, and every one of the 25 codes
  // where the library's table differs from it.
  const unsigned char kPairs[][2] = {
      {0x40, 0x20}, {0xC1, 'A'},  {0x81, 'a'},  {0xF0, '0'},  {0x4B, '.'},  {0x5B, '$'},  {0x04, 0x85},
      {0x08, 0x87}, {0x14, 0x8F}, {0x15, 0x0A}, {0x17, 0x97}, {0x1A, 0x9C}, {0x1B, 0x9D}, {0x25, 0x92},
      {0x4A, 0x60}, {0x5F, 0x9F}, {0x6A, 0x5E}, {0x79, 0xA8}, {0xA1, 0xAF}, {0xB0, 0xA2}, {0xBA, 0xAC},
      {0xBB, 0x5B}, {0xBC, 0x5C}, {0xBD, 0x5D}, {0xC0, 0xF9}, {0xD0, 0xA6}, {0xDD, 0xDB}, {0xE0, 0xD9},
      {0xFB, 0x7B}, {0xFD, 0x7D}, {0xFF, 0x7E},
  };
  for (const auto &p : kPairs) {
    SCOPED_TRACE(p[0]);
    char in[2] = {static_cast<char>(p[0]), 0};
    char *out = nullptr;
    ASSERT_EQ(tk_EbcdicConvert(in, &out, 0), 1);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), p[1]);
    EXPECT_EQ(out[1], 0);
    tk_CharFree(&out);
  }
}

TEST(TavkitEbcdic, RoundTripOfEveryByte) {
  // The zero byte ends a text, so each byte is converted on its own.
  for (int b = 1; b < 256; ++b) {
    char in[2] = {static_cast<char>(b), 0};
    char *e = nullptr, *back = nullptr;
    ASSERT_EQ(tk_EbcdicConvert(in, &e, 0), 1);
    if (e[0] == 0) {
      ADD_FAILURE() << "byte " << b << " maps to zero";
      tk_CharFree(&e);
      continue;
    }
    ASSERT_EQ(tk_EbcdicConvert(e, &back, 1), 1);
    EXPECT_EQ(static_cast<unsigned char>(back[0]), b);
    tk_CharFree(&e);
    tk_CharFree(&back);
  }
  char *z = nullptr;
  ASSERT_EQ(tk_EbcdicConvert("abc", &z, 2), 1);
  EXPECT_EQ(z[0] | z[1] | z[2] | z[3], 0);
  tk_CharFree(&z);
  EXPECT_EQ(tk_EbcdicConvert(nullptr, &z, 0), 0);
}

TEST(TavkitCrypt, SameSeedRestoresText) {
  const std::string plain = std::string("Password: s3cret ~{}\t\x01\x7F end ") + std::string(300, 'x');
  std::string text = plain;
  EXPECT_EQ(tk_crypt2(nullptr, 1234), 1234);
  tk_crypt2(text.data(), static_cast<int>(text.size()));
  EXPECT_NE(text, plain);
  for (size_t i = 0; i < plain.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(plain[i]);
    if (c < 32 || c == 127)
      EXPECT_EQ(text[i], plain[i]) << i;  // control bytes pass unchanged
    else
      EXPECT_TRUE(text[i] >= 32 && text[i] <= 126) << i;
  }
  tk_crypt2(nullptr, 1234);
  tk_crypt2(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(text, plain);
  // Another seed does not restore it.
  std::string other = plain;
  tk_crypt2(nullptr, 1);
  tk_crypt2(other.data(), static_cast<int>(other.size()));
  tk_crypt2(nullptr, 2);
  tk_crypt2(other.data(), static_cast<int>(other.size()));
  EXPECT_NE(other, plain);
  char controls[] = "\t\n\x7F";
  tk_crypt2(nullptr, 5);
  EXPECT_EQ(tk_crypt2(controls, 3), 2);  // no printable byte: length minus one
}

TEST(TavkitCopy, CodesAndSameFile) {
  write_file("src", "hello");
  EXPECT_EQ(tk_CpFile(nullptr, "t"), -1);
  EXPECT_EQ(tk_CpFile("src", "SRC"), -2);
  // Another name of the same file is the same file: nothing truncated.
  EXPECT_EQ(tk_CpFile("src", "./src"), -2);
  EXPECT_EQ(read_file("src"), "hello");
  EXPECT_EQ(tk_CpFile("missing", "t1"), -4);
  EXPECT_FALSE(tk_exist("t1"));
  EXPECT_EQ(tk_CpFile("src", "no/such/dir/t"), -5);
  EXPECT_EQ(tk_CpFile("src", "t2"), 0);
  EXPECT_EQ(tk_CatFile("src", "t2"), 0);
  EXPECT_EQ(read_file("t2"), "hellohello");
  EXPECT_EQ(tk_CatFile("src", "t3"), 0);
  EXPECT_EQ(read_file("t3"), "hello");
  // Blocks of 4095 bytes: a file of several blocks arrives whole.
  std::string big;
  for (int i = 0; i < 10000; ++i) big += static_cast<char>(i * 7);
  write_file("big", big);
  EXPECT_EQ(tk_CpFile("big", "t3"), 0);
  EXPECT_EQ(read_file("t3"), big);
}

TEST(TavkitPaths, NamesAndTests) {
  char p1[] = "a/b\\c";
  EXPECT_STREQ(tk_basename(p1), "b\\c");
  char p2[] = "x\\y\\z";
  EXPECT_STREQ(tk_basename(p2), "z");
  char p3[] = "file";
  EXPECT_EQ(tk_basename(p3), p3);
  EXPECT_EQ(tk_dirname(p3), nullptr);
  EXPECT_STREQ(p3, "file");
  char p4[] = "c:\\dir\\f.txt";
  EXPECT_STREQ(tk_dirname(p4), "c:\\dir");
  EXPECT_EQ(tk_basename(nullptr), nullptr);
  struct Case {
    const char *text;
    int is_path, is_rel;
  };
  const Case kCases[] = {
      {"c:x", 1, 0}, {"\\a", 1, 0}, {"/a", 1, 0},   {".\\a", 1, 0}, {"./a", 1, 0},
      {"name", 0, 0}, {"x/../y", 0, 1}, {"..\\y", 0, 1}, {"", 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tk_isPath(c.text), c.is_path);
    EXPECT_EQ(tk_isPathRel(c.text), c.is_rel);
  }
  EXPECT_EQ(tk_isPath(nullptr), 0);
  EXPECT_EQ(tk_isPathRel(nullptr), 0);
}

TEST(TavkitSettings, GetVarFromFile) {
  write_file("set.txt",
             "; comment\n"
             "  PATHEXT = \".COM;.EXE\" ;\n"
             "PATH=c:\\bin\n"
             "QUOTED = \"  value=with=eq  \";\r\n"
             "EMPTY=\n"
             "EMPTY=late\n");
  struct Case {
    const char *name;
    int rc;
    const char *value;
  };
  const Case kCases[] = {
      {"PATH", 0, ".COM;.EXE"},  // PATHEXT begins with PATH and comes first
      {"QUOTED", 0, "value=with=eq"},
      {"EMPTY", 0, "late"},  // a line without a value is skipped
      {"path", 3, nullptr},  // letter case counts
      {"NONE", 3, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char *v = nullptr;
    EXPECT_EQ(tk_GetVarFromFile("set.txt", c.name, &v), c.rc);
    if (c.value != nullptr) {
      ASSERT_NE(v, nullptr);
      EXPECT_STREQ(v, c.value);
    } else {
      EXPECT_EQ(v, nullptr);
    }
    tk_CharFree(&v);
  }
  char *v = nullptr;
  EXPECT_EQ(tk_GetVarFromFile("missing.txt", "PATH", &v), 1);
}

TEST(TavkitLineEnds, ConversionAcrossBlocks) {
  struct Case {
    std::string in, dos, unix_;
  };
  std::string pad(8191, 'a');
  const Case kCases[] = {
      {"a\nb\r\nc", "a\r\nb\r\nc", "a\nb\nc"},
      {"no end", "no end", "no end"},
      {"cr\r", "cr\r", "cr\r"},
      {"\r\r\n\n", "\r\r\n\r\n", "\r\n\n"},
      // The carriage return ends the first 8192-byte block, its line feed
      // starts the next.
      {pad + "\r\nx", pad + "\r\nx", pad + "\nx"},
      {pad + "\nx", pad + "\r\nx", pad + "\nx"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.in.size());
    write_file("f.txt", c.in);
    ASSERT_EQ(tk_Unix2Dos("f.txt", "work.tmp"), 0);
    EXPECT_EQ(read_file("f.txt"), c.dos);
    EXPECT_FALSE(tk_exist("work.tmp"));
    write_file("f.txt", c.in);
    ASSERT_EQ(tk_Dos2Unix("f.txt", "work.tmp"), 0);
    EXPECT_EQ(read_file("f.txt"), c.unix_);
  }
}

TEST(TavkitLineEnds, FailureKeepsTheFile) {
  EXPECT_EQ(tk_Dos2Unix("missing.txt", "w"), -1);
  write_file("keep.txt", "a\r\nb");
  EXPECT_EQ(tk_Dos2Unix("keep.txt", "no/such/dir/w"), -3);
  EXPECT_EQ(read_file("keep.txt"), "a\r\nb");
  // The replacement itself fails: the file is whole, no work file is left.
  tkos::fail_next_replace = true;
  EXPECT_EQ(tk_Unix2Dos("keep.txt", "w"), -5);
  EXPECT_EQ(read_file("keep.txt"), "a\r\nb");
  EXPECT_FALSE(tk_exist("w"));
  EXPECT_FALSE(tk_exist("keep.txt.tk~"));
}

}  // namespace
