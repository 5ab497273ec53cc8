// Operand decoding of assembled descriptors: sizes in their three forms,
// addresses with subscripts and the prefixes, the type rules, reference
// modification under each WARNINGS setting and the LINKAGE checks.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "runtime/internal/interp.h"
#include "runtime/interp/interptesting.h"
#include "runtime/interp/opdecode.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/stoptesting.h"

namespace {

using cobexec::testing::AsmProgram;
using cobexec::testing::CapturedErrors;
using cobexec::testing::in_child;
using cobexec::testing::quiet_environment;
using cobexec::testing::read_file;
using cobexec::testing::start_fresh;
using cobexec::testing::TempDir;

// A program with the given descriptors (one per line, each labelled Dk),
// data X of 64 bytes at offset 0, and code that names each descriptor in
// turn so that the tests can read its word index back.
struct Described {
  explicit Described(const std::vector<std::string> &descriptors, const std::string &settings = "",
                     int version = 73)
      : p(source(descriptors, settings, version)) {}
  static std::string source(const std::vector<std::string> &descriptors, const std::string &settings,
                            int version) {
    std::string s = "        .program T\n        .version " + std::to_string(version) + "\n" + settings +
                    "        .data\nX:      .space 64\nY:      .space 70000\n        .desc\n";
    for (size_t i = 0; i < descriptors.size(); ++i)
      s += "D" + std::to_string(i) + ":     " + descriptors[i] + "\n";
    s += "        .code\n";
    for (size_t i = 0; i < descriptors.size(); ++i) s += "        LdRegADirect D" + std::to_string(i) + "\n";
    return s + "        .byte 226\n";
  }
  // Word index of descriptor k.
  uint32_t word(int k) { return static_cast<uint32_t>(p.code()[3 * k + 1] << 8 | p.code()[3 * k + 2]); }
  // Decodes descriptor k into opA; the returned offset.
  int64_t decode(int k) {
    p.make_current();
    opPtr = &opA;
    return A_load_op(word(k));
  }
  AsmProgram p;
};

TEST(OperandDecoding, SizesAddressesAndTypes) {
  struct Case {
    const char *what;
    std::string descriptor;
    std::string settings;
    int64_t index;       // pending subscript offset
    uint16_t regA;
    int64_t at;          // expected address, as an offset into the data
    int64_t size;
    int type, digits, scale;
    int64_t returned;
  };
  const Case kCases[] = {
      {"one-byte size", ".descriptor type=10, size=12, at=4", "", 0, 0, 4, 12, 10, 0, 0, 4},
      {"extended 16-bit size", ".descriptor type=10, size=300, at=8", "", 0, 0, 8, 300, 10, 0, 0, 8},
      {"extended 32-bit size with the long-size flag", ".descriptor type=10, size=70000, at=64",
       "        .convflags 0x4000\n", 0, 0, 64, 70000, 10, 0, 0, 64},
      {"a type-7 group of 70000 bytes: high size half in P[4..5]", ".descriptor type=7, size=70000, at=2",
       "", 0, 0, 2, 70000, 7, 0, 0, 2},
      {"numeric digits and scale", ".descriptor type=24, size=5, at=1, digits=5, scale=-2", "", 0, 0, 1,
       5, 24, 5, -2, 1},
      {"subscript offset added", ".descriptor type=16, size=2, at=10, digits=2", "", 6, 0, 16, 2, 16, 2,
       0, 16},
      {"negative subscript stays below the item", ".descriptor type=16, size=2, at=10, digits=2", "", -12,
       0, -2, 2, 16, 2, 0, -2},
      {"variable group: occurrences in regA", ".descriptor type=13, size=4, at=0, occurs=3", "", 0, 5, 0,
       4 + 3 * 5, 13, 0, 0, 0},
      {"type 15, size class 1: 2 bytes, 5 digits, as 17", ".descriptor type=15, size=1, at=0", "", 0, 0,
       0, 2, 17, 5, 0, 0},
      {"type 15, size class 2: 4 bytes, 10 digits", ".descriptor type=15, size=2, at=0", "", 0, 0, 0, 4,
       17, 10, 0, 0},
      {"type 15, size class 3: 8 bytes, 20 digits", ".descriptor type=15, size=3, at=0", "", 0, 0, 0, 8,
       17, 20, 0, 0},
      {"type 23, size class 3: 8 bytes, 20 digits, as 31", ".descriptor type=23, size=3, at=0", "", 0, 0,
       0, 8, 31, 20, 0, 0},
      {"type 23, size class 4: 8 bytes", ".descriptor type=23, size=4, at=0", "", 0, 0, 0, 8, 31, 20, 0,
       0},
      {"a long address (offset above 65535)", ".descriptor type=10, size=4, at=65600", "", 0, 0, 65600, 4,
       10, 0, 0, 65600},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Described d({c.descriptor}, c.settings);
    ASSERT_TRUE(d.p.ok) << d.p.error;
    Arca = RegisterArea{};
    Arca.elemsize = 1;
    Arca.index = c.index;
    Arca.regA = c.regA;
    opA.valueInside = 1;
    const int64_t r = d.decode(0);
    EXPECT_EQ(r, c.returned);
    EXPECT_EQ(opA.address, d.p.data() + c.at);
    EXPECT_EQ(opA.size, c.size);
    EXPECT_EQ(opA.type, c.type);
    EXPECT_EQ(opA.digits, c.digits);
    EXPECT_EQ(opA.scale, c.scale);
    EXPECT_EQ(opA.valueInside, 0);
    EXPECT_EQ(Arca.index, 0);  // consumed
  }
}

TEST(OperandDecoding, LiteralsAndPrefixes) {
  Described d({".literal 'Q'", ".literal 0", ".threadrel", ".descriptor type=10, size=3, at=20",
               ".descriptor type=28, size=10, at=40"});
  ASSERT_TRUE(d.p.ok) << d.p.error;
  Arca = RegisterArea{};
  // A one-character literal: the character inside the descriptor.
  EXPECT_EQ(d.decode(0), 0);
  EXPECT_EQ(opA.type, 2);
  EXPECT_EQ(opA.size, 1);
  EXPECT_EQ(opA.address[0], 'Q');
  // A NUL character is a literal too, not an extended size.
  EXPECT_EQ(d.decode(1), 0);
  EXPECT_EQ(opA.size, 1);
  EXPECT_EQ(opA.address[0], 0);
  // The per-thread prefix: the next descriptor is in the per-thread data.
  Arca.index = 2;
  EXPECT_EQ(d.decode(2), 22);
  EXPECT_EQ(opA.address, d.p.thread_data(22));
  EXPECT_EQ(opA.size, 3);
  // A numeric temporary lives in the per-thread data; it returns 0.
  EXPECT_EQ(d.decode(4), 0);
  EXPECT_EQ(opA.address, d.p.thread_data(40));
  EXPECT_EQ(opA.type, 28);
}

TEST(OperandDecoding, ExternalItemsAreFoundThroughTheirHandle) {
  static unsigned char item[8];
  Described d({".descriptor type=10, size=8, ext=0x00010002"});
  ASSERT_TRUE(d.p.ok) << d.p.error;
  d.p.pg.external = [](uint32_t) { return item; };
  Arca = RegisterArea{};
  Arca.index = 3;
  EXPECT_EQ(d.decode(0), 0);
  EXPECT_EQ(opA.address, item + 3);
  EXPECT_EQ(opA.size, 8);
}

// Reference modification: (start 0-based, length) on a 10-byte item at 4.
struct RefCase {
  const char *what;
  int32_t start, length;
  int64_t at, size;     // the reference after decoding
  const char *message;  // the warning, or null
};

void decode_with_refmod(Described &d, const RefCase &c) {
  Arca = RegisterArea{};
  Arca.elemsize = 1;
  Arca.refmod = 1;
  Arca.refstart = c.start;
  Arca.refsize = c.length;
  d.decode(0);
}

TEST(OperandDecoding, ReferenceModificationUnderTheDefaultWarnings) {
  Adefine_runtime_variables();
  const RefCase kCases[] = {
      {"start 0, the whole item", 0, 10, 4, 10, nullptr},
      {"inside the item", 3, 4, 7, 4, nullptr},
      {"one past the end: reported and shortened", 5, 6, 9, 5,
       "Reference modifier range error; start = 6, length = 6\n"},
      {"a start beyond the end: an empty reference", 12, 2, 4, 0,
       "Reference modifier range error; start = 13, length = 2\n"},
      {"a length of 0", 2, 0, 6, 0, "Reference modifier range error; start = 3, length = 0\n"},
      {"a negative start: taken back to the first byte", -2, 3, 4, 3,
       "Reference modifier range error; start = -1, length = 3\n"},
  };
  for (const RefCase &c : kCases) {
    SCOPED_TRACE(c.what);
    Described d({".descriptor type=10, size=10, at=4"});
    ASSERT_TRUE(d.p.ok) << d.p.error;
    CapturedErrors errors;
    decode_with_refmod(d, c);
    EXPECT_EQ(opA.address, d.p.data() + c.at);
    EXPECT_EQ(opA.size, c.size);
    EXPECT_EQ(errors.str(), c.message ? c.message : "");
    EXPECT_EQ(Arca.refmod, 0);
  }
}

TEST(OperandDecoding, ReferenceModificationWarningsZeroIsSilent) {
  Adefine_runtime_variables();
  ACSetValueTinyint("WARNINGS", 0, 0);
  Described d({".descriptor type=10, size=10, at=4"});
  ASSERT_TRUE(d.p.ok) << d.p.error;
  CapturedErrors errors;
  decode_with_refmod(d, {"one past the end", 5, 6, 9, 5, nullptr});
  EXPECT_EQ(opA.address, d.p.data() + 9);
  EXPECT_EQ(opA.size, 5);
  EXPECT_EQ(errors.str(), "");
}

TEST(OperandDecoding, ReferenceModificationOnlyOnItsTypes) {
  Adefine_runtime_variables();
  // A numeric item keeps the pending reference modification for the next
  // operand that takes one.
  Described d({".descriptor type=16, size=4, at=0, digits=4", ".descriptor type=10, size=10, at=4"});
  ASSERT_TRUE(d.p.ok) << d.p.error;
  Arca = RegisterArea{};
  Arca.refmod = 1;
  Arca.refstart = 2;
  Arca.refsize = 3;
  d.decode(0);
  EXPECT_EQ(opA.size, 4);
  EXPECT_EQ(Arca.refmod, 1);
  d.decode(1);
  EXPECT_EQ(opA.address, d.p.data() + 6);
  EXPECT_EQ(opA.size, 3);
  EXPECT_EQ(Arca.refmod, 0);
}

TEST(OperandDecoding, ReferenceModificationWarningsThreeIsFatal) {
  TempDir dir;
  const int code = in_child([&] {
    quiet_environment();
    static std::string err = dir.path() + "/err.txt";
    static char a0[] = "prog", a1[] = "-e";
    char *argv[] = {a0, a1, err.data(), nullptr};
    start_fresh(3, argv);
    ACSetValueTinyint("WARNINGS", 0, 3);
    Described d({".descriptor type=10, size=10, at=4"});
    if (!d.p.ok) return 90;
    decode_with_refmod(d, {"one past the end", 5, 6, 9, 5, nullptr});
    return 91;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Reference modifier range error; start = 6, length = 6"),
            std::string::npos);
}

// LINKAGE parameters of the tests: parameter 0 of 8 bytes; none beyond.
unsigned char g_param[8];
int64_t g_param_size = 8;
int one_param(int ordinal, unsigned char **address, int64_t *size) {
  if (ordinal != 0) return 0;
  *address = g_param;
  *size = g_param_size;
  return 1;
}
int no_params(int, unsigned char **, int64_t *) { return -1; }
int same_ordinal(int index) { return index; }

TEST(OperandDecoding, UnicodeReferenceModificationWalksCharacters) {
  // UTF-8 (kind 2): the start counts characters four positions each; the
  // second character of "\xC3\xA4bc" begins at byte 2.
  Adefine_runtime_variables();
  Described d({".descriptor type=46, size=16, at=0"});
  ASSERT_TRUE(d.p.ok) << d.p.error;
  d.p.pg.encoding = 2;
  memcpy(d.p.data(), "\xC3\xA4" "bc", 4);
  Arca = RegisterArea{};
  Arca.refmod = 1;
  Arca.refstart = 4;
  Arca.refsize = 8;
  d.decode(0);
  EXPECT_EQ(opA.address, d.p.data(2));
  EXPECT_EQ(opA.size, 8);
  EXPECT_EQ(Arca.refstart, 2);
  // A fixed-width encoding keeps the address and checks the start as given.
  d.p.pg.encoding = 0;
  Arca.refmod = 1;
  Arca.refstart = 4;
  Arca.refsize = 8;
  d.decode(0);
  EXPECT_EQ(opA.address, d.p.data());
  EXPECT_EQ(opA.size, 8);
}

TEST(OperandDecoding, LinkageItemsAddressTheCallersParameter) {
  Described d({".linkage 1", ".descriptor type=10, size=4, at=2"});
  ASSERT_TRUE(d.p.ok) << d.p.error;
  d.p.pg.param = one_param;
  d.p.pg.param_ordinal = same_ordinal;
  d.p.pg.max_params = 1;
  Arca = RegisterArea{};
  Arca.index = 1;
  EXPECT_EQ(d.decode(0), 3);
  EXPECT_EQ(opA.address, g_param + 3);
  EXPECT_EQ(opA.size, 4);
  EXPECT_EQ(opA.type, 10);
}

void start_in(const TempDir &dir) {
  quiet_environment();
  static std::string err;
  err = dir.path() + "/err.txt";
  static char a0[] = "prog", a1[] = "-e";
  static char *argv[] = {a0, a1, err.data(), nullptr};
  start_fresh(3, argv);
}

TEST(OperandDecoding, LinkageItemNotPassedIsFatal836) {
  TempDir dir;
  const int code = in_child([&] {
    start_in(dir);
    Described d({".linkage 1", ".descriptor type=10, size=4, at=2"});
    if (!d.p.ok) return 90;
    d.p.pg.param = no_params;
    d.decode(0);
    return 91;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Use of a LINKAGE data item not passed by the caller"),
            std::string::npos);
}

TEST(OperandDecoding, LinkageItemLargerThanItsParameterIsFatal837UnderCheckUsing) {
  struct Case {
    const char *what;
    unsigned char check;
    int expected_exit;
  };
  const Case kCases[] = {{"CHECK_USING on", 1, 255}, {"CHECK_USING off", 0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int code = in_child([&] {
      start_in(dir);
      Described d({".linkage 1", ".descriptor type=10, size=6, at=4"});
      if (!d.p.ok) return 90;
      d.p.pg.param = one_param;
      d.p.pg.param_ordinal = same_ordinal;
      d.p.pg.max_params = 1;
      A_check_using = c.check;
      d.decode(0);  // 4 + 6 bytes of an 8-byte parameter
      return 0;
    });
    EXPECT_EQ(code, c.expected_exit);
    const std::string err = read_file(dir.path() + "/err.txt");
    EXPECT_EQ(err.find("Passed USING item (#1) smaller than corresponding LINKAGE item") !=
                  std::string::npos,
              c.check == 1);
  }
}

TEST(OperandDecoding, HpCompatibilityJustifiesTheItemTheRecordHeld) {
  Described d({".descriptor type=11, size=5, at=0", ".descriptor type=10, size=2, at=8"});
  ASSERT_TRUE(d.p.ok) << d.p.error;
  d.p.pg.hp_compat = 1;
  memcpy(d.p.data(), "AB   ", 5);
  Arca = RegisterArea{};
  d.decode(0);  // the record now holds the justified item
  EXPECT_EQ(std::string(reinterpret_cast<char *>(d.p.data()), 5), "AB   ");
  d.decode(1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(d.p.data()), 5), "   AB");
  EXPECT_EQ(opA.address, d.p.data(8));
}

TEST(OperandDecoding, OlderLayout) {
  // Objects up to version 4: head word type << 11 | D, then the offset.
  unsigned char desc[] = {
      0x50, 0x05, 0x00, 0x10,  // word 0: type 10, size 5, offset 16
      0x80, 0x43, 0x00, 0x08,  // word 2: type 16, 3 bytes, scale code 2 (-62), offset 8
  };
  unsigned char data[400] = {};
  unsigned char *dseg[1] = {data};
  InterpProgram pg{};
  pg.version = 4;
  pg.desc = desc;
  pg.dseg = dseg;
  Ainterp = &pg;
  opPtr = &opB;
  Arca = RegisterArea{};
  Arca.index = 2;
  EXPECT_EQ(A_load_op(0), 18);
  EXPECT_EQ(opB.address, data + 18);
  EXPECT_EQ(opB.size, 5);
  EXPECT_EQ(opB.type, 10);
  EXPECT_EQ(Arca.index, 0);
  A_load_op(2);
  EXPECT_EQ(opB.address, data + 8);
  EXPECT_EQ(opB.size, 3);
  EXPECT_EQ(opB.digits, 3);
  EXPECT_EQ(opB.scale, 2 - 64);
  Ainterp = nullptr;  // pg ends here
  opPtr = &opA;       // the decoder's target at the start of a run
}

}  // namespace

// ---- the short way for the common descriptors ----

// Puts back the switch and the registers a decode works in, so that a
// reference modification set up here is not left for the tests after.
struct ShortDecodeGuard {
  bool saved = cobexec::g_short_decode;
  RegisterArea saved_area = Arca;
  OperandRecord saved_a = opA;
  ~ShortDecodeGuard() {
    cobexec::g_short_decode = saved;
    Arca = saved_area;
    opA = saved_a;
  }
};

// Everything a decode leaves behind.
struct Decoded {
  int64_t returned;
  unsigned char *address, *picture;
  int64_t size, index_after;
  int type, digits, scale, value_inside, refmod_after;
};
Decoded decode_once(Described &d, int k, bool short_way, int64_t index, bool refmod, int32_t refstart = 1,
                    int32_t refsize = 2) {
  ShortDecodeGuard guard;
  cobexec::g_short_decode = short_way;
  Arca = RegisterArea{};
  Arca.elemsize = 1;
  Arca.index = index;
  Arca.regA = 5;
  if (refmod) {
    Arca.refmod = 1;
    Arca.refstart = refstart;
    Arca.refsize = refsize;
  }
  opA = OperandRecord{};
  opA.valueInside = 1;
  opA.digits = 77;
  opA.scale = 7;
  const int64_t r = d.decode(k);
  return {r,          opA.address, opA.picture,     opA.size,       Arca.index, opA.type,
          opA.digits, opA.scale,   opA.valueInside, Arca.refmod};
}
void expect_same_decode(const Decoded &x, const Decoded &y) {
  EXPECT_EQ(x.returned, y.returned);
  EXPECT_EQ(x.address, y.address);
  EXPECT_EQ(x.picture, y.picture);
  EXPECT_EQ(x.size, y.size);
  EXPECT_EQ(x.index_after, y.index_after);
  EXPECT_EQ(x.type, y.type);
  EXPECT_EQ(x.digits, y.digits);
  EXPECT_EQ(x.scale, y.scale);
  EXPECT_EQ(x.value_inside, y.value_inside);
  EXPECT_EQ(x.refmod_after, y.refmod_after);
}

// The in-line decode of the numeric instructions: the record and the
// registers of the full decode for the descriptors it takes, nothing
// changed for those it leaves to A_load_op.
// An inline decode into opA: not taken, it changed neither opA (before)
// nor the pending subscript; taken, it gave what the full decode gives.
void expect_inline_decode(bool taken, const OperandRecord &before, int64_t index, const Decoded &full) {
  if (!taken) {
    EXPECT_EQ(Arca.index, index);
    EXPECT_EQ(0, memcmp(&opA, &before, sizeof opA));
    return;
  }
  EXPECT_EQ(opA.address, full.address);
  EXPECT_EQ(opA.size, full.size);
  EXPECT_EQ(Arca.index, full.index_after);
  EXPECT_EQ(opA.type, full.type);
  EXPECT_EQ(opA.digits, full.digits);
  EXPECT_EQ(opA.scale, full.scale);
  EXPECT_EQ(opA.valueInside, full.value_inside);
}

TEST(OperandDecoding, TheInlineNumericAndTextDecodesGiveTheFullDecode) {
  Adefine_runtime_variables();
  struct Case {
    std::string descriptor;
    bool taken;
  };
  const Case kCases[] = {
      {".descriptor type=16, size=5, at=4, digits=5", true},
      {".descriptor type=16, size=1, at=63, digits=1", true},
      {".descriptor type=18, size=4, at=4, digits=3, scale=-1", true},
      {".descriptor type=24, size=3, at=8, digits=3, scale=2", true},
      {".descriptor type=26, size=5, at=8, digits=9, scale=-2", true},
      {".descriptor type=29, size=7, at=8, digits=13", true},
      {".descriptor type=21, size=2, at=12, digits=4", true},
      {".descriptor type=30, size=4, at=12, digits=9", true},
      {".descriptor type=16, size=4, at=65600, digits=4", false},  // beyond a 16-bit offset
      {".descriptor type=27, size=8, at=12", false},
      {".descriptor type=10, size=12, at=20", false},
      {".descriptor type=0, size=8, at=16, digits=6, scale=-2, picture=D0", false},
  };
  const Case kTexts[] = {
      {".descriptor type=10, size=12, at=20", true},
      {".descriptor type=4, size=3, at=20", true},
      {".descriptor type=10, size=300, at=30", false},  // a two-byte size
      {".descriptor type=11, size=6, at=40", false},    // justified
      {".descriptor type=16, size=5, at=4, digits=5", false},
  };
  std::vector<std::string> descriptors;
  for (const Case &c : kCases) descriptors.push_back(c.descriptor);
  Described d(descriptors);
  ASSERT_TRUE(d.p.ok) << d.p.error;
  for (size_t k = 0; k < std::size(kCases); ++k)
    for (int64_t index : {0, 3, -2}) {
      SCOPED_TRACE(kCases[k].descriptor + " index " + std::to_string(index));
      const Decoded full = decode_once(d, static_cast<int>(k), false, index, false);
      ShortDecodeGuard guard;
      d.p.make_current();
      Arca = RegisterArea{};
      Arca.index = index;
      opA = OperandRecord{};
      opA.valueInside = 1;
      opA.digits = 77;
      opA.scale = 7;
      const OperandRecord before = opA;
      const bool taken = cobexec::inline_numeric_decode(&opA, d.word(static_cast<int>(k)));
      EXPECT_EQ(taken, kCases[k].taken);
      expect_inline_decode(taken, before, index, full);
    }
  Ainterp = nullptr;
  descriptors.clear();
  for (const Case &c : kTexts) descriptors.push_back(c.descriptor);
  Described t(descriptors);
  ASSERT_TRUE(t.p.ok) << t.p.error;
  for (size_t k = 0; k < std::size(kTexts); ++k)
    for (int64_t index : {0, 3, -2})
      for (bool refmod : {false, true}) {
        SCOPED_TRACE(kTexts[k].descriptor + " index " + std::to_string(index) + (refmod ? " refmod" : ""));
        const Decoded full = decode_once(t, static_cast<int>(k), false, index, refmod);
        ShortDecodeGuard guard;
        t.p.make_current();
        Arca = RegisterArea{};
        Arca.index = index;
        Arca.refmod = refmod ? 1 : 0;
        opA = OperandRecord{};
        opA.valueInside = 1;
        opA.digits = 77;
        opA.scale = 7;
        const OperandRecord before = opA;
        const bool taken = cobexec::inline_text_decode(&opA, t.word(static_cast<int>(k)));
        EXPECT_EQ(taken, kTexts[k].taken && !refmod);
        expect_inline_decode(taken, before, index, full);
        if (taken) {
          EXPECT_EQ(Arca.refmod, full.refmod_after);
        }
      }
  Ainterp = nullptr;
}

// Every kind of descriptor in each size and address form, with and without
// a subscript and a pending reference modification, under both size flags:
// the short way leaves the same record and registers as the full decode
// (the forms it does not take go the full way).
TEST(OperandDecoding, TheShortWayGivesTheFullDecode) {
  Adefine_runtime_variables();
  const std::vector<std::string> kDescriptors = {
      ".descriptor type=16, size=5, at=4, digits=5",
      ".descriptor type=26, size=5, at=8, digits=9, scale=-2",
      ".descriptor type=24, size=3, at=8, digits=3, scale=2",
      ".descriptor type=30, size=2, at=12, digits=4",
      ".descriptor type=27, size=8, at=12",
      ".descriptor type=0, size=8, at=16, digits=6, scale=-2, picture=D13",
      ".descriptor type=8, size=6, at=16, picture=D13",
      ".descriptor type=10, size=12, at=20",
      ".descriptor type=4, size=3, at=20",
      ".descriptor type=11, size=6, at=40",
      ".descriptor type=12, size=9, at=40",
      ".descriptor type=10, size=300, at=30",
      ".descriptor type=16, size=4, at=65600, digits=4",
      ".word 0x5A01, 0x3901",
      ".descriptor type=7, size=70000, at=2",
      ".literal 'Q'",
      ".descriptor type=13, size=4, at=0, occurs=3",
      ".descriptor type=15, size=2, at=0",
      ".descriptor type=28, size=10, at=40",
  };
  for (const char *settings : {"", "        .convflags 0x4000\n"}) {
    Described d(kDescriptors, settings);
    ASSERT_TRUE(d.p.ok) << d.p.error;
    for (int k = 0; k < static_cast<int>(kDescriptors.size()); ++k) {
      if (k == 13) continue;  // the picture
      for (int64_t index : {0, 3, -2})
        for (bool refmod : {false, true}) {
          SCOPED_TRACE(kDescriptors[static_cast<size_t>(k)] + " index " + std::to_string(index) +
                       (refmod ? " refmod" : "") + settings);
          expect_same_decode(decode_once(d, k, true, index, refmod),
                             decode_once(d, k, false, index, refmod));
        }
    }
  }
}

// A reference modification of a text item in and out of its range (the
// repair that keeps the reference inside the item): the short way
// applies it as the full decode does.
TEST(OperandDecoding, TheShortWayModifiesTextAsTheFullDecode) {
  Adefine_runtime_variables();
  const std::vector<std::string> kDescriptors = {
      ".descriptor type=10, size=12, at=20",
      ".descriptor type=4, size=3, at=20",
      ".descriptor type=10, size=1, at=40",
  };
  struct Range {
    int32_t start, size;
  };
  const Range kRanges[] = {{0, 1}, {0, 3}, {2, 1}, {11, 1}, {2, 0}, {2, -1}, {-1, 2},
                           {3, 12}, {12, 1}, {40, 2}, {0, 13}};
  Described d(kDescriptors);
  ASSERT_TRUE(d.p.ok) << d.p.error;
  for (int k = 0; k < static_cast<int>(kDescriptors.size()); ++k)
    for (const Range &r : kRanges)
      for (int64_t index : {0, 3}) {
        SCOPED_TRACE(kDescriptors[static_cast<size_t>(k)] + " start " + std::to_string(r.start) + " size " +
                     std::to_string(r.size) + " index " + std::to_string(index));
        const Decoded full = decode_once(d, k, false, index, true, r.start, r.size);
        expect_same_decode(decode_once(d, k, true, index, true, r.start, r.size), full);
      }
}
