// JSON key segments: paths parsed into steps, values taken from a
// record's JSON field by kind, null keys, refusals and key order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal/vxkey.h"
#include "vexel/vxjsnkey.h"

namespace {

// Checks path parsing and key extraction through tables of cases, each run under SCOPED_TRACE so
// that a failure names its case. The first test works on the parsed steps alone. The others build
// a length-prefixed field with field() and a key definition with Def, which parses the path, ties
// it to the definition and frees it at scope end, then call JSNgetkeyval and compare return code,
// null flag, system error and key bytes.
TEST(VxJsnKey, PathsParseIntoSteps) {
  struct Case {
    const char *path;
    int16_t err;
    std::vector<std::string> steps;  // "#n" an index step
  };
  const Case kCases[] = {
      {"a", 0, {"a"}},
      {"orders[2].id", 0, {"orders", "#2", "id"}},
      {"name1.name2[2].name3", 0, {"name1", "name2", "#2", "name3"}},
      {"$.a.b", 0, {"a", "b"}},
      {"$[0]", 0, {"#0"}},
      {"[\"x.y\"].z", 0, {"x.y", "z"}},
      {"", 540, {}},
      {"$", 540, {}},
      {"a..b", 749, {}},
      {"a[", 749, {}},
      {"a[x]", 749, {}},
      {"a.", 749, {}},
      {"a[99999999999]", 749, {}},
      {"$a", 749, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.path);
    jsnkdsw *w = nullptr;
    ASSERT_EQ(JSNparsekeydef(c.path, &w), c.err);
    if (c.err) {
      // w starts as null, so this shows that a refused path hands out no block, and nothing needs
      // freeing before the next case.
      EXPECT_EQ(w, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    // The block keeps the path as written, "$" and brackets included, next to the names cut from
    // it.
    EXPECT_STREQ(w->jsnkst, c.path);
    ASSERT_EQ(w->njsnkds, (int32_t)c.steps.size());
    for (size_t i = 0; i < c.steps.size(); i++) {
      const jsnkds &s = w->pjsnkds[i];
      if (c.steps[i][0] == '#') {
        EXPECT_EQ(s.kind, VXJSN_INDEX);
        EXPECT_EQ(s.index, std::stoi(c.steps[i].substr(1)));
      } else {
        EXPECT_EQ(s.kind, VXJSN_MEMBER);
        EXPECT_EQ(std::string(s.name), c.steps[i]);
      }
    }
    JSNfreekeydef(w);
  }
  // Either null argument is refused with 540, and freeing null is allowed.
  jsnkdsw *w = nullptr;
  EXPECT_EQ(JSNparsekeydef(nullptr, &w), 540);
  EXPECT_EQ(JSNparsekeydef("a", nullptr), 540);
  JSNfreekeydef(nullptr);
}

// A field: its 32-bit length and the text.
std::vector<unsigned char> field(const std::string &json) {
  std::vector<unsigned char> f(4 + json.size());
  int32_t n = (int32_t)json.size();
  // Copied in the machine's own byte order, the way JSNgetkeyval reads it back.
  std::memcpy(f.data(), &n, 4);
  std::memcpy(f.data() + 4, json.data(), json.size());
  return f;
}

// Owns the parsed path while k carries just its address, so a Def must live until the last call
// that uses its k.
struct Def {
  keysegdef k{};
  jsnkdsw *w = nullptr;
  Def(const char *path, int32_t comp, int32_t ssiz = 64) {
    k.kseg_type = 3, k.kseg_comp = comp, k.kseg_ssiz = ssiz;
    // With a null or refused path the reserved fields stay zero, which reads back as no path; the
    // destructor then frees null.
    if (path && JSNparsekeydef(path, &w) == 0) vxjsnsetkeydef(&k, w);
  }
  ~Def() { JSNfreekeydef(w); }
};

// Runs one document through the key kinds. The expected bytes of untransformed numbers are
// little-endian; with transform they are big-endian with the sign bit flipped.
TEST(VxJsnKey, ValuesByKind) {
  const std::string doc =
      R"({"id":-2,"n":300,"big":5000000000,"ok":true,"price":-1.5,"name":"ab",)"
      R"("tags":["x",7,"y"],"deep":{"a":[{"b":9}]},"neg":-1})";
  struct Case {
    const char *what, *path;
    int32_t comp, keylen, transform;
    int16_t err;
    int32_t isnull, syserr;
    std::vector<unsigned char> key;
  };
  // For "big", 5000000000 is 0x12A05F200; in 8 bytes with the top bit flipped that is 80 00 00 01
  // 2A 05 F2 00. For "n", 300 is 0x012C, stored as 2C 01, and too large for either one-byte kind.
  const Case kCases[] = {
      {"signed 4", "id", 51, 8, 0, 0, 0, 0, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"signed 4 in key order", "id", 51, 8, 1, 0, 0, 0, {0x7F, 0xFF, 0xFF, 0xFE}},
      {"signed 2", "n", 33, 8, 0, 0, 0, 0, {0x2C, 0x01}},
      {"unsigned 1 out of range", "n", 24, 8, 0, 0, 1, 0, {}},
      {"signed 1 out of range", "n", 16, 8, 0, 0, 1, 0, {}},
      {"signed 4 of -1 in key order", "neg", 51, 8, 1, 0, 0, 0, {0x7F, 0xFF, 0xFF, 0xFF}},
      {"signed 8", "big", 231, 8, 1, 0, 0, 0, {0x80, 0, 0, 1, 0x2A, 0x05, 0xF2, 0}},
      {"unsigned of a negative", "neg", 59, 8, 0, 0, 1, 0, {}},
      {"boolean", "ok", 8, 8, 0, 0, 0, 0, {1}},
      {"string of kseg_ssiz bytes", "name", 146, 8, 0, 0, 0, 0, {'a', 'b', 0, 0}},
      {"first of its kind in an array", "tags", 51, 8, 0, 0, 0, 0, {7, 0, 0, 0}},
      {"first string in an array", "tags", 146, 8, 0, 0, 0, 0, {'x', 0, 0, 0}},
      {"nested", "deep.a[0].b", 16, 8, 0, 0, 0, 0, {9}},
      {"missing member", "nope", 51, 8, 0, 0, 1, 0, {}},
      {"missing index", "deep.a[3]", 51, 8, 0, 0, 1, 0, {}},
      {"index on an object", "deep[0]", 51, 8, 0, 749, 1, 0, {}},
      {"another kind", "name", 51, 8, 0, 0, 1, 0, {}},
      {"kind 239", "id", 239, 8, 0, 749, 1, -1040, {}},
      {"an unknown kind", "id", 77, 8, 0, 0, 1, 0, {}},
      {"room too small", "id", 51, 2, 0, 153, 1, 0, {}},
  };
  std::vector<unsigned char> f = field(doc);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The 4 matters to string keys alone, whose size is kseg_ssiz; numbers take theirs from the
    // kind.
    Def d(c.path, c.comp, 4);
    unsigned char key[16];
    // Filled with a value other than zero, so the zeros expected behind "ab" must come from the
    // padding.
    std::memset(key, 0xEE, sizeof key);
    // Starting values that no case expects, so a result that was not written shows up.
    int32_t isnull = -1, outlen = -1, syserr = 5;
    ASSERT_EQ(JSNgetkeyval(&d.k, f.data(), (int32_t)f.size(), key, c.keylen, c.transform, &isnull,
                           &outlen, &syserr),
              c.err);
    EXPECT_EQ(isnull, c.isnull);
    EXPECT_EQ(syserr, c.syserr);
    // Errors and null keys promise no key bytes, so there is nothing more to compare.
    if (c.err || c.isnull) continue;
    ASSERT_EQ(outlen, (int32_t)c.key.size());
    EXPECT_EQ(std::vector<unsigned char>(key, key + outlen), c.key);
  }
  // Doubles: the value itself, or in key order.
  Def d("price", 103);
  unsigned char key[8];
  int32_t isnull = 0, outlen = 0, syserr = 0;
  ASSERT_EQ(JSNgetkeyval(&d.k, f.data(), (int32_t)f.size(), key, 8, 0, &isnull, &outlen, &syserr), 0);
  double v = 0;
  std::memcpy(&v, key, 8);
  EXPECT_EQ(v, -1.5);
  ASSERT_EQ(JSNgetkeyval(&d.k, f.data(), (int32_t)f.size(), key, 8, 1, &isnull, &outlen, &syserr), 0);
  // -1.5 is BFF8000000000000; flipped it starts with 0x40, while a positive value would start at
  // 0x80 or above.
  EXPECT_LT(key[0], 0x80);  // negatives before positives
}

TEST(VxJsnKey, FieldsThatDoNotHoldAnObject) {
  struct Case {
    const char *what;
    std::vector<unsigned char> fld;
    int32_t fldlen;
    int16_t err;
    int32_t syserr;
  };
  std::vector<unsigned char> ok = field(R"({"a":1})");
  std::vector<unsigned char> longer = ok;
  int32_t big = 100;
  // Only the length is changed: it claims 100 bytes where 7 follow, so 104 is more than the 11
  // bytes of the field.
  std::memcpy(longer.data(), &big, 4);
  std::vector<unsigned char> negative = ok;
  int32_t neg = -1;
  std::memcpy(negative.data(), &neg, 4);
  // A fldlen of -1 stands for the real size of the field; 3 and -5 are passed as they are, to
  // reach the checks made before the length is read.
  const Case kCases[] = {
      {"not JSON", field("{\"a\":"), -1, 1122, -1038},
      {"not an object", field("[1,2]"), -1, 1122, -1039},
      {"a length past the field", longer, -1, 445, 0},
      {"a negative length", negative, -1, 634, 0},
      {"three bytes", ok, 3, 445, 0},
      {"a negative field length", ok, -5, 634, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Def d("a", 51);
    unsigned char key[8];
    // Set to 7 so that the cases expecting 0 prove it is cleared even when the field is refused
    // early.
    int32_t isnull = 0, outlen = 0, syserr = 7;
    int32_t len = c.fldlen == -1 ? (int32_t)c.fld.size() : c.fldlen;
    EXPECT_EQ(JSNgetkeyval(&d.k, c.fld.data(), len, key, 8, 0, &isnull, &outlen, &syserr), c.err);
    EXPECT_EQ(syserr, c.syserr);
  }
  // A definition without a parsed path; null arguments.
  Def none(nullptr, 51);
  unsigned char key[8];
  int32_t isnull = 0, outlen = 0, syserr = 0;
  // The field itself is good here; it is parsed, and the call then fails for want of a path.
  EXPECT_EQ(JSNgetkeyval(&none.k, ok.data(), (int32_t)ok.size(), key, 8, 0, &isnull, &outlen, &syserr), 540);
  EXPECT_EQ(JSNgetkeyval(nullptr, ok.data(), (int32_t)ok.size(), key, 8, 0, &isnull, &outlen, &syserr), 540);
  // The same definition without a path now gives 634, because the lengths are checked before the
  // path is looked up.
  EXPECT_EQ(JSNgetkeyval(&none.k, ok.data(), (int32_t)ok.size(), key, -1, 0, &isnull, &outlen, &syserr), 634);
}

}  // namespace
