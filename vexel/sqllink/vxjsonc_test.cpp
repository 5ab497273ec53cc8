// The JSON value routines and the key-order transforms: bytes of the
// transforms and their order, getters by name with their range errors,
// dates with zones, builders, arrays, files, result objects, separators.
#include "vexel/vxjsonc.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/vxkey.h"
#include "vexel/vxjsnkey.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A parsed document, released at the end of the scope.
struct Doc {
  pVXJson j = nullptr;
  // A failed parse is reported but does not end the test; j is then null, which vxJsonRelease
  // accepts.
  explicit Doc(const char *text) { EXPECT_EQ(vxJsonFromString(text, &j), 1) << text; }
  // Takes over the caller's reference, so the caller must not release o as well.
  explicit Doc(pVXJson o) : j(o) {}
  ~Doc() { vxJsonRelease(j); }
  // Two copies would release the same reference twice.
  Doc(const Doc &) = delete;
  Doc &operator=(const Doc &) = delete;
  std::string plain() const {
    const char *t = nullptr;
    EXPECT_EQ(vxJsonToString(j, &t), 1);
    // The printed form is pretty; compare without its blanks and lines.
    std::string s;
    // Blanks inside strings are removed too, so documents compared through plain() should have
    // none in their names or texts.
    for (const char *p = t; p && *p; ++p)
      if (*p != ' ' && *p != '\n') s += *p;
    return s;
  }
};

Bytes bytes_of(const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  return Bytes(b, b + n);
}

// Compares tfmInt with fixed bytes for lengths 1, 2, 4 and 8, then checks the error codes. The
// one-byte case shows the sign flip alone: -2 is FE, nothing is reversed, and FE with its top bit
// inverted is 7E.
TEST(VxJsonTransform, IntegersBecomeMostSignificantFirstWithTheSignBitInverted) {
  struct Case {
    int64_t v;
    int32_t len, issigned;
    Bytes want;
  };
  // Expected bytes worked out by hand: big-endian, top bit flipped for
  // signed values.
  const Case kCases[] = {
      {-1, 4, 1, {0x7F, 0xFF, 0xFF, 0xFF}},
      {1, 4, 1, {0x80, 0x00, 0x00, 0x01}},
      {0, 4, 1, {0x80, 0x00, 0x00, 0x00}},
      {0x0102, 2, 0, {0x01, 0x02}},
      {-2, 1, 1, {0x7E}},
      {0x0102030405060708, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.v);
    unsigned char b[8];
    // Taking the low bytes from the front of an int64_t works on a little-endian host, the same
    // layout that tfmInt reverses.
    std::memcpy(b, &c.v, (size_t)c.len);  // host order, the low bytes
    ASSERT_EQ(tfmInt(b, c.len, c.issigned), 0);
    EXPECT_EQ(bytes_of(b, (size_t)c.len), c.want);
  }
  unsigned char b[4] = {};
  // The null test comes before the length test, and the two give different codes.
  EXPECT_EQ(tfmInt(nullptr, 4, 1), 540);
  EXPECT_EQ(tfmInt(b, 0, 1), 634);
  EXPECT_EQ(tfmInt(b, -3, 1), 634);
  EXPECT_EQ(tfmDbl(nullptr), 540);
}

TEST(VxJsonTransform, EveryOneByteValueAndSomeDoublesSortAsTheirBytes) {
  std::vector<Bytes> keys;
  // The loop variable is an int because an int8_t would wrap after 127 and never leave the loop.
  for (int v = -128; v <= 127; ++v) {
    int8_t x = (int8_t)v;
    ASSERT_EQ(tfmInt(&x, 1, 1), 0);
    keys.push_back(bytes_of(&x, 1));
  }
  // Vectors compare byte by byte as unsigned values, the order a plain byte-wise key comparison
  // would use. is_sorted lets equal neighbours pass, so this proves order but not distinct keys.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "signed bytes";
  keys.clear();
  // The list must stay in ascending order, as the check relies on it. It has tiny and huge
  // magnitudes on both sides of zero, so both branches of tfmDbl and the step between them are
  // covered.
  const double kDoubles[] = {-1e300, -2.5, -2.0, -1.0, -1e-300, 0.0, 1e-300, 0.5, 2.0, 3.0, 1e300};
  for (double d : kDoubles) {
    double x = d;
    ASSERT_EQ(tfmDbl(&x), 0);
    keys.push_back(bytes_of(&x, 8));
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "doubles";
  // -2.0 is C0 followed by seven zero bytes; inverting every bit gives 3F and seven FF. 2.0 starts
  // with 40 and just gains the top bit, giving C0.
  double m2 = -2.0;
  ASSERT_EQ(tfmDbl(&m2), 0);
  EXPECT_EQ(bytes_of(&m2, 8), (Bytes{0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  double p2 = 2.0;
  ASSERT_EQ(tfmDbl(&p2), 0);
  EXPECT_EQ(bytes_of(&p2, 8), (Bytes{0xC0, 0, 0, 0, 0, 0, 0, 0}));
}

// The key values of JSON key segments (vxjsnkey.c) with transform are the
// plain values passed through the transforms.
TEST(VxJsonTransform, JsonKeySegmentsInKeyOrderAgreeWithTheTransforms) {
  const std::string doc = R"({"a":-1,"b":1,"c":-300,"d":-2.0,"e":7,"f":300})";
  // The field is a four-byte length in host order followed by the text without a terminator, hence
  // 4 + doc.size() bytes.
  std::vector<unsigned char> fld(4 + doc.size());
  int32_t n = (int32_t)doc.size();
  std::memcpy(fld.data(), &n, 4);
  std::memcpy(fld.data() + 4, doc.data(), doc.size());
  struct Case {
    const char *path;
    int32_t comp, len, issigned;
  };
  // len is both the outlen expected from JSNgetkeyval and the length given to tfmInt, so it has to
  // match comp. "e" is read twice, as eight signed and as four unsigned bytes. The row with comp
  // 103 goes through tfmDbl, which makes no use of issigned.
  const Case kCases[] = {{"a", 51, 4, 1}, {"b", 51, 4, 1}, {"c", 33, 2, 1},
                         {"e", 231, 8, 1}, {"e", 59, 4, 0}, {"d", 103, 8, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.comp));
    keysegdef k{};
    jsnkdsw *w = nullptr;
    ASSERT_EQ(JSNparsekeydef(c.path, &w), 0);
    k.kseg_type = 3, k.kseg_comp = c.comp, k.kseg_ssiz = 8;
    vxjsnsetkeydef(&k, w);
    // Both buffers hold eight bytes, the longest key in the table and the size passed to
    // JSNgetkeyval.
    unsigned char plain[8], ordered[8];
    int32_t isnull = 1, outlen = 0, syserr = 0;
    // The first call asks for the plain value and the second for the ordered one; the argument
    // before &isnull is the sole difference. Transforming the plain bytes by hand must then give
    // the ordered bytes.
    ASSERT_EQ(JSNgetkeyval(&k, fld.data(), (int32_t)fld.size(), plain, 8, 0, &isnull, &outlen, &syserr), 0);
    ASSERT_EQ(isnull, 0);
    ASSERT_EQ(outlen, c.len);
    ASSERT_EQ(JSNgetkeyval(&k, fld.data(), (int32_t)fld.size(), ordered, 8, 1, &isnull, &outlen, &syserr), 0);
    if (c.comp == 103) {
      ASSERT_EQ(tfmDbl(plain), 0);
    } else {
      ASSERT_EQ(tfmInt(plain, c.len, c.issigned), 0);
    }
    EXPECT_EQ(bytes_of(plain, (size_t)c.len), bytes_of(ordered, (size_t)c.len));
    // w is freed after the last call that uses k, to which it was given above.
    JSNfreekeydef(w);
  }
}

TEST(VxJsonValues, MembersByNameWithTheirRangeErrors) {
  // The ten members cover the kinds and limits tested below; the length check further down counts
  // them, so adding one means changing that number.
  Doc d(R"({"i":-7,"big":5000000000,"neg":-5000000000,"max":9223372036854775807,)"
        R"("x":1.5,"t":true,"s":"text","n":null,"arr":[1,2],"word":"abc"})");
  int32_t i = 0;
  int64_t b = 0;
  double x = 0;
  const char *s = nullptr;
  EXPECT_EQ(vxJsonGetIntByName(d.j, "i", &i), 1);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(vxJsonGetIntByName(d.j, "absent", &i), 0);
  // Beyond 32 bits the 32-bit reader reports its range error in *out.
  EXPECT_EQ(vxJsonGetIntByName(d.j, "big", &i), 0);
  // i now holds the error number, not a part of the value, which is why the return value has to be
  // checked first.
  EXPECT_EQ(i, ERANGE);
  // The 64-bit reader by name reads the whole value, as vxJsonGetBigint does.
  struct Big {
    const char *name;
    int32_t found;
    int64_t v;
  };
  // The last column is what *out must hold. "max" fits in 64 bits but equals the limit that
  // vxJsonGetBigint reports as ERANGE, and "absent" leaves the -99 set before the call.
  const Big kBig[] = {{"big", 1, 5000000000LL}, {"neg", 1, -5000000000LL}, {"i", 1, -7},
                      {"max", 0, ERANGE}, {"word", 1, 0} /* json-c reports no error for it */, {"absent", 0, -99}};
  for (const Big &c : kBig) {
    SCOPED_TRACE(c.name);
    b = -99;
    EXPECT_EQ(vxJsonGetBigintByName(d.j, c.name, &b), c.found);
    EXPECT_EQ(b, c.v);
  }
  pVXJson big = nullptr;
  ASSERT_EQ(vxJsonGetByName(d.j, "big", &big), 1);
  EXPECT_EQ(vxJsonGetBigint(big), 5000000000LL);
  // The same member is too big for 32 bits, so the plain getter gives 0 rather than the low half
  // of the value.
  EXPECT_EQ(vxJsonGetInt(big), 0);
  EXPECT_EQ(vxJsonGetDoubleByName(d.j, "x", &x), 1);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(vxJsonGetDoubleByName(d.j, "word", &x), 0);
  // The error number is stored in the double itself, so x equals EINVAL as a number.
  EXPECT_EQ(x, EINVAL);
  EXPECT_EQ(vxJsonGetBooleanByName(d.j, "t", &i), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(vxJsonGetStringByName(d.j, "s", &s), 1);
  EXPECT_STREQ(s, "text");
  // The old pointer shows that a JSON null really overwrites s with null, while the return value
  // still says found.
  s = "old";
  EXPECT_EQ(vxJsonGetStringByName(d.j, "n", &s), 1);  // a JSON null has no text
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(vxJsonGetStringByName(d.j, "absent", &s), 0);
  pVXJson a = nullptr;
  EXPECT_EQ(vxJsonGetArrayByName(d.j, "arr", &a), 1);
  EXPECT_EQ(vxJsonArrayLength(a), 2);
  EXPECT_EQ(vxJsonGetArrayByName(d.j, "s", &a), 0);
  // a pointed to the array before; the failed call must clear it. The checks that follow use this
  // null as their null handle.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(vxJsonGetLength(d.j), 10);
  EXPECT_EQ(vxJsonGetLength(a), 0);
  // Values of the wrong kind and null handles answer 0 without touching json-c's checks.
  EXPECT_EQ(vxJsonGetIntByName(a, "i", &i), 0);
  EXPECT_EQ(vxJsonArrayLength(d.j), 0);
  EXPECT_EQ(vxJsonArrayGetIdx(d.j, 0), nullptr);
  EXPECT_EQ(vxJsonGetType(d.j), VXJSON_OBJECT);
  EXPECT_EQ(vxJsonIsType(big, VXJSON_INT), 1);
  EXPECT_EQ(vxJsonIsType(big, VXJSON_STRING), 0);
  // An invalid pointer that is never followed: it shows that vxJsonFromString clears *out even
  // when the text is cut off.
  pVXJson bad = reinterpret_cast<pVXJson>(1);
  EXPECT_EQ(vxJsonFromString("{\"a\":", &bad), 0);
  EXPECT_EQ(bad, nullptr);
}

TEST(VxJsonValues, DatesAndTimesWithZonesAndFractions) {
  // A zone-free text is local time: pin the zone so that the case does not
  // depend on the machine's.
  const char *old = getenv("TZ");
  // The value is copied because the setenv below may overwrite the storage that getenv returned.
  std::string saved = old ? old : "";
  // In a POSIX TZ text a plus sign means west of UTC, the reverse of the sign in an ISO offset.
  setenv("TZ", "UTC+3", 1);  // three hours behind UTC
  tzset();
  // 2024-01-15T10:30:00Z is 1705314600 (date -u -d 2024-01-15T10:30:00Z +%s).
  const int64_t k1030 = 1705314600;
  struct Case {
    const char *text;
    int64_t secs, msecs;
  };
  // The zoned rows name the same instant: 12:30 less two hours and 07:30 plus three are both 10:30
  // UTC. The bare day is local midnight: k1030 less 37800 seconds is midnight UTC, and 10800 more
  // gives 1705287600. Rows with 0 are texts that datetime() refuses.
  const Case kCases[] = {
      {"2024-01-15T10:30:00Z", k1030, k1030 * 1000},
      {"2024-01-15T12:30:00+02:00", k1030, k1030 * 1000},
      {"2024-01-15T07:30:00.250-03:00", k1030, k1030 * 1000 + 250},
      {"2024-01-15T10:30:00.5Z", k1030, k1030 * 1000 + 500},
      {"2024-01-15T07:30:00", k1030, k1030 * 1000},  // local: UTC-3
      {"2024-01-15", k1030 - 10 * 3600 - 1800 + 3 * 3600, (k1030 - 37800 + 10800) * 1000},
      {"2024-01-15T10:30:00+0200", 0, 0},  // a zone of another form
      {"2024-01-15T10:30:00Zulu", 0, 0},
      {"T10:30:00Z", 0, 0},  // no date
      {"", 0, 0},
  };
  Doc d(vxJsonAlloc());
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // Every pass replaces the member, which releases the old value, so v has to be fetched anew
    // and not kept from the pass before.
    ASSERT_EQ(vxJsonAddString(d.j, "at", c.text), 1);
    pVXJson v = nullptr;
    ASSERT_EQ(vxJsonGetByName(d.j, "at", &v), 1);
    EXPECT_EQ(vxJsonGetDatetimeGMT(v), c.secs);
    EXPECT_EQ(vxJsonGetDatetimeGMTMsec(v), c.msecs);
    // Starting from -1 shows that an unreadable text sets *out to 0 and does not leave it
    // untouched.
    int64_t out = -1;
    EXPECT_EQ(vxJsonGetDatetimeGMTByName(d.j, "at", &out), c.secs != 0);
    EXPECT_EQ(out, c.secs);
    EXPECT_EQ(vxJsonGetDatetimeGMTMsecByName(d.j, "at", &out), c.msecs != 0);
  }
  // Timestamps are UTC whatever the zone, and written back the same.
  ASSERT_EQ(vxJsonAddTimestamp(d.j, "ts", k1030), 1);
  const char *s = nullptr;
  ASSERT_EQ(vxJsonGetStringByName(d.j, "ts", &s), 1);
  // The text shows 10:30 and not 07:30, so the writer ignores the pinned zone.
  EXPECT_STREQ(s, "2024-01-15T10:30:00");
  int64_t t = 0;
  EXPECT_EQ(vxJsonGetTimestampByName(d.j, "ts", &t), 1);
  EXPECT_EQ(t, k1030);
  EXPECT_EQ(vxJsonAddTimestamp(d.j, "zero", 0), 0);
  // The refused 0 must leave no member behind, not even a JSON null.
  EXPECT_EQ(vxJsonGetByName(d.j, "zero", nullptr), 0);
  ASSERT_EQ(vxJsonAddString(d.j, "ts", "no date"), 1);
  EXPECT_EQ(vxJsonGetTimestampByName(d.j, "ts", &t), 0);
  // Later tests run in the same process, so the zone is put back, and removed if it was not set
  // before.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(VxJsonValues, BuildersArraysAndReferences) {
  Doc d(vxJsonAlloc());
  EXPECT_EQ(vxJsonAddInt(d.j, "i", 3), 1);
  EXPECT_EQ(vxJsonAddBigint(d.j, "b", -5000000000LL), 1);
  EXPECT_EQ(vxJsonAddBoolean(d.j, "t", 7), 1);
  EXPECT_EQ(vxJsonAddDouble(d.j, "x", 0.5), 1);
  EXPECT_EQ(vxJsonAddString(d.j, "s", "a\"b"), 1);
  EXPECT_EQ(vxJsonAddString(d.j, "none", nullptr), 0);
  EXPECT_EQ(vxJsonAddInt(d.j, "i", 4), 1);  // replaces
  // Replacing "i" keeps its place at the front, and 7 is stored as true. The exact text depends on
  // json-c printing members in the order they were added.
  EXPECT_EQ(d.plain(), R"({"i":4,"b":-5000000000,"t":true,"x":0.5,"s":"a\"b"})");
  vxJsonDelete(d.j, "x");
  EXPECT_EQ(vxJsonGetByName(d.j, "x", nullptr), 0);
  // An array of bytes; indexes past the end; a put that grows the array.
  pVXJson arr = vxJsonAllocArray();
  for (int v : {0x141, 0x02, -1}) EXPECT_EQ(vxJsonArrayAdd(arr, vxJsonAllocInt(v)), 1);
  // The array has three elements, so writing at index 4 makes it five long with a gap at index 3.
  EXPECT_EQ(vxJsonArrayPutAtIndex(arr, 4, vxJsonAllocInt(9)), 1);
  EXPECT_EQ(vxJsonArrayLength(arr), 5);
  EXPECT_EQ(vxJsonArrayGetIdx(arr, 3), nullptr);  // the gap is a JSON null
  EXPECT_EQ(vxJsonArrayGetIdx(arr, 5), nullptr);
  EXPECT_EQ(vxJsonArrayGetIdx(arr, -1), nullptr);
  unsigned char buf[8];
  // The filler shows where writing stops: with bufLen 2 the third byte must still be EE although
  // the array is longer.
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(vxJsonArrayGetBytes(arr, buf, 2), 2);
  EXPECT_EQ(bytes_of(buf, 3), (Bytes{0x41, 0x02, 0xEE}));
  EXPECT_EQ(vxJsonArrayGetBytes(arr, buf, 8), 5);
  // -1 gives FF and the gap at index 3 gives 00. The return of 5 is the array's length, as the
  // buffer has room to spare.
  EXPECT_EQ(bytes_of(buf, 5), (Bytes{0x41, 0x02, 0xFF, 0x00, 0x09}));
  // Adding to something that is no array releases the value (the leak
  // checker would see it otherwise).
  EXPECT_EQ(vxJsonArrayAdd(d.j, vxJsonAllocInt(1)), 0);
  EXPECT_EQ(vxJsonArrayPutAtIndex(arr, -1, vxJsonAllocInt(1)), 0);
  // With addReference the caller keeps its own reference.
  EXPECT_EQ(vxJsonAdd(d.j, "arr", arr, 1), arr);
  // The object holds the same array and not a copy, so an element added through arr shows up in
  // it: five and one make the six found below.
  EXPECT_EQ(vxJsonArrayAdd(arr, vxJsonAllocString("z")), 1);
  // Drops the caller's reference. The one taken through addReference keeps the array alive, so arr
  // may still be used while d lives.
  vxJsonRelease(arr);
  pVXJson got = nullptr;
  ASSERT_EQ(vxJsonGetArrayByName(d.j, "arr", &got), 1);
  EXPECT_EQ(vxJsonArrayLength(got), 6);
  // Without it the reference moves into the object.
  pVXJson inner = vxJsonAlloc();
  EXPECT_EQ(vxJsonAdd(d.j, "o", inner, 0), inner);
  // Takes an extra reference and drops it again, which leaves the object as the one owner of
  // inner.
  EXPECT_EQ(vxJsonAddReference(inner), inner);
  vxJsonRelease(inner);
  EXPECT_EQ(vxJsonAdd(arr, "o", vxJsonAlloc(), 0), nullptr);  // not an object: dropped
  EXPECT_EQ(vxJsonAllocString(nullptr), nullptr);
}

TEST(VxJsonValues, ResultObjects) {
  struct Case {
    int32_t code;
    const char *message;
    const char *want;
  };
  const Case kCases[] = {
      {0, nullptr, R"({"success":"true","error":{"errorCode":0,"errorDesc":"Success"}})"},
      {9000, "kept", R"({"success":"true","error":{"errorCode":9000,"errorDesc":"kept"}})"},
      {5, "failed", R"({"success":"false","error":{"errorCode":5,"errorDesc":"failed"}})"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    pVXJson r = nullptr;
    // The assertion stands before Doc takes over r, so a Doc is not built around a failed result.
    ASSERT_EQ(vxJsonSetError(c.code, c.message, &r), 1);
    Doc d(r);
    EXPECT_EQ(d.plain(), c.want);
  }
  // Into an object of the caller's.
  Doc d(R"({"a":1})");
  // r is a second name for the object d owns, not a reference of its own, so it must not be
  // released.
  pVXJson r = d.j;
  ASSERT_EQ(vxJsonSetError(3, "x", &r), 1);
  EXPECT_EQ(r, d.j);
  // The new members follow the existing one, and "a" is left as it was.
  EXPECT_EQ(d.plain(), R"({"a":1,"success":"false","error":{"errorCode":3,"errorDesc":"x"}})");
  Doc ok(vxJsonAlloc());
  EXPECT_EQ(vxJsonSetSuccess(ok.j), 1);
  EXPECT_EQ(ok.plain(), R"({"success":"true"})");
  // Without a place for the result there is nothing to build, and the call returns 0.
  EXPECT_EQ(vxJsonSetError(0, nullptr, nullptr), 0);
}

TEST(VxJsonValues, FilesCompactAndPretty) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/vxjsonc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  Doc d(R"({"a":[1,2],"b":"c"})");
  std::string compact = dir + "/c.json", pretty = dir + "/p.json";
  ASSERT_EQ(vxJsonFileDump(compact.c_str(), d.j), 1);
  ASSERT_EQ(vxJsonFileDumpExt(pretty.c_str(), d.j), 1);
  std::stringstream c, p;
  c << std::ifstream(compact).rdbuf();
  p << std::ifstream(pretty).rdbuf();
  // An exact comparison: the compact form has no blanks and no newline at its end.
  EXPECT_EQ(c.str(), R"({"a":[1,2],"b":"c"})");
  // The layout of the pretty form is left open; one newline is enough to tell it from the compact
  // one.
  EXPECT_NE(p.str().find('\n'), std::string::npos);
  pVXJson back = nullptr;
  ASSERT_EQ(vxJsonFileLoad(pretty.c_str(), &back), 1);
  Doc b(back);
  EXPECT_EQ(b.plain(), d.plain());
  // b has its own copy of the pointer and still owns that document, so back can be overwritten
  // with null here without a leak.
  EXPECT_EQ(vxJsonFileLoad((dir + "/none").c_str(), &back), 0);
  EXPECT_EQ(back, nullptr);
  // The parent directories do not exist, and json-c does not create them.
  EXPECT_EQ(vxJsonFileDump((dir + "/no/such/dir").c_str(), d.j), 0);
  // rmdir removes only an empty directory, so the files go first.
  unlink(compact.c_str());
  unlink(pretty.c_str());
  rmdir(dir.c_str());
}

TEST(VxJsonValues, PathSeparators) {
  struct Case {
    const char *in;
    const char *to_json, *to_sep;
  };
  // In the second row vxSepToJson turns every backslash into a slash and keeps the quotes, so \/
  // becomes //. vxJsonToSep removes the quotes and reduces \/ to a single slash. The third row has
  // one backslash that is not followed by a slash and stays.
  const Case kCases[] = {
      {R"(C:\data\a.dat)", "C:/data/a.dat", R"(C:\data\a.dat)"},
      {R"("C:\/data\/a")", R"("C://data//a")", "C:/data/a"},
      {R"(\\/)", "///", R"(\/)"},
      {"", "", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.in);
    // Both routines edit in place, so each gets its own copy.
    std::string a = c.in, b = c.in;
    vxSepToJson(a.data());
    vxJsonToSep(b.data());
    // Compared as C strings because a std::string keeps its old size when vxJsonToSep writes an
    // earlier terminator.
    EXPECT_STREQ(a.c_str(), c.to_json);
    EXPECT_STREQ(b.c_str(), c.to_sep);
  }
  // Neither call has a result to check; the test is that null is accepted without a crash.
  vxSepToJson(nullptr);
  vxJsonToSep(nullptr);
}

}  // namespace
