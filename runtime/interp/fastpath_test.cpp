// Whole numeric statements done on scaled integers against the same
// statements run instruction by instruction: every byte of the data, the
// instruction count and the condition must come out the same.
#include "runtime/internal/fastpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cobexec/interp.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/loadtesting.h"
#include "support/library/internal/opcodes.h"
#include "runtime/internal/perform.h"
#include "runtime/interp/regtesting.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/services.h"

namespace {

namespace fast = cobexec::fast;


struct Kind {
  int type;  // 16 display, 18 display with a trailing sign character, 14 packed without
             // sign, 26 signed packed, 29 packed with sign, 30 signed binary, 21 unsigned binary
  int digits;
  int scale;
  int size = 0;  // binary: bytes (0: 2, 4 or 8 as the digits need)
};

bool binary(const Kind &k) { return k.type == OP_NBS || k.type == OP_NBU; }

int bytes_of(const Kind &k) {
  if (binary(k)) return k.size ? k.size : k.digits <= 4 ? 2 : k.digits <= 9 ? 4 : 8;
  if (k.type == OP_NSU) return k.digits;
  if (k.type == OP_NSS) return k.digits + 1;
  if (k.type == OP_PACKED_NOSIGN) return (k.digits + 1) / 2;
  return k.digits / 2 + 1;
}

// A binary item's bytes: the value in two's complement when negative and
// signed, cut to the item's width.
void encode_binary(const Kind &k, uint64_t magnitude, bool negative, unsigned char *out) {
  uint64_t w = negative && k.type == OP_NBS ? 0 - magnitude : magnitude;
  for (int i = bytes_of(k) - 1; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(w);
    w >>= 8;
  }
}

// The item's bytes for a value below 10^digits; sign nibble as given (a
// binary item: 0xD negative).
void encode(const Kind &k, uint64_t magnitude, int sign_nibble, unsigned char *out) {
  if (binary(k)) return encode_binary(k, magnitude, sign_nibble == 0xD, out);
  const int n = k.digits;
  unsigned char d[32];
  for (int i = n - 1; i >= 0; --i) {
    d[i] = static_cast<unsigned char>(magnitude % 10);
    magnitude /= 10;
  }
  if (k.type == OP_NSU || k.type == OP_NSS) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>('0' + d[i]);
    if (k.type == OP_NSS) out[n] = sign_nibble == 0xD ? '-' : '+';
    return;
  }
  const bool has_sign = k.type != OP_PACKED_NOSIGN;
  std::vector<int> nibbles;
  if ((n + (has_sign ? 1 : 0)) % 2) nibbles.push_back(0);
  for (int i = 0; i < n; ++i) nibbles.push_back(d[i]);
  if (has_sign) nibbles.push_back(sign_nibble);
  for (size_t i = 0; i < nibbles.size(); i += 2)
    out[i / 2] = static_cast<unsigned char>(nibbles[i] << 4 | nibbles[i + 1]);
}

// Operands X, Y, Z; receivers R1 to R6; two flags. Std entries: 1 X, 2 Y,
// 3 Z, 4 to 9 R1 to R6.
struct Layout {
  Kind x, y, z, r[6];
};

std::string item_line(const char *name, const Kind &k) {
  return std::string(name) + ": .space " + std::to_string(bytes_of(k)) + "\n";
}
std::string std_line(const char *name, const Kind &k) {
  return "        .std 0, " + std::string(name) + ", " + std::to_string(bytes_of(k)) + ", " +
         std::to_string(k.type) + ", " + std::to_string(k.digits) + ", " +
         std::to_string(k.scale) + "\n";
}
std::string desc_line(const char *label, const char *name, const Kind &k) {
  return std::string(label) + ": .descriptor type=" + std::to_string(k.type) +
         ", size=" + std::to_string(bytes_of(k)) + ", at=" + name +
         ", digits=" + std::to_string(k.digits) + ", scale=" + std::to_string(k.scale) + "\n";
}
// A name with its number, built by appends: GCC 12 at -O3 mistakes the
// concatenation of temporaries for overlapping copies (-Wrestrict).
std::string numbered(const char *prefix, int n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

// The statements as a compiler writes them, each followed by a reload of
// the accumulator (the next statement's load).
std::string source(const Layout &l) {
  const char *rn[6] = {"R1", "R2", "R3", "R4", "R5", "R6"};
  std::string s = "        .program FAST\n        .version 73\n        .data\n";
  s += item_line("X", l.x) + item_line("Y", l.y) + item_line("Z", l.z);
  for (int i = 0; i < 6; ++i) s += item_line(rn[i], l.r[i]);
  s += "F1: .space 1\nF2: .space 1\n        .desc\n        .word 0\n";
  s += desc_line("DX", "X", l.x) + desc_line("DY", "Y", l.y) + desc_line("DZ", "Z", l.z);
  s += "        .code\n";
  s += "        LdBNum DX\n        AddAB 2\n        StNumBA 4\n";
  s += "        LdBNum DX\n        SubAB 2\n        AddAB 3\n        StNumBA 5\n";
  s += "        LdBNum DX\n        MultAB 2\n        Round " + std::to_string(-l.r[2].scale) +
       "\n        StNumBA 6\n";
  s += "        LdBNum DY\n        MultAB 3\n        Round 1\n        StNumBA 7\n        StNumBA 8\n";
  // The reload after this one is a std load, behind a jump.
  s += "        Ext 7\n        SubAB 1\n        StNumBA 9\n        Jmp L0\nL0:     LdBNumI 1\n";
  s += "        LdBNum DX\n        CmpNumBGtA DY\n        JmpNC L1\n"
       "        LdBNum DX\n        Fill1 F1, 'g'\n        Jmp L2\n"
       "L1:     LdBNum DX\n        Fill1 F1, 'n'\n"
       "L2:     LdBNum DY\n        CmpNumBEqA DZ\n        JmpC L3\n"
       "        Ext 7\n        Fill1 F2, 'd'\n        Jmp L4\n"
       "L3:     LdBNum DZ\n        Fill1 F2, 'e'\n"
       "L4:     LdBNum DX\n        .byte 226\n";
  s += std_line("X", l.x) + std_line("Y", l.y) + std_line("Z", l.z);
  for (int i = 0; i < 6; ++i) s += std_line(rn[i], l.r[i]);
  s += "        .end\n";
  return s;
}

int data_size(const Layout &l) {
  int n = bytes_of(l.x) + bytes_of(l.y) + bytes_of(l.z) + 2;
  for (const Kind &k : l.r) n += bytes_of(k);
  return n;
}

// One run of a loaded program on the data start (its first bytes), fast
// statements on or off; prepare (when given) sets what the run is to find
// just before it starts.
struct Ran {
  std::string bytes;  // the start's bytes as the run leaves them
  uint32_t instructions;
  uint64_t statements;  // taken by the fast path
};
Ran run_loaded(ProgramRecord *rec, const std::string &start, bool fast_on,
               const std::function<void()> &prepare = {}) {
  std::memcpy(rec->dseg[0], start.data(), start.size());
  Aset_pgm(rec);
  init_convert();
  fresh_registers();
  cobexec::interp::reset_loop_state();
  if (prepare) prepare();
  fast::g_enabled = fast_on;
  const uint64_t before = fast::g_statements;
  run_pgm(1);
  fast::g_enabled = true;
  return {std::string(reinterpret_cast<char *>(rec->dseg[0]), start.size()), cobexec::interp::instruction_count(),
          fast::g_statements - before};
}

struct Program {
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded loaded;
  int size = 0;
  explicit Program(const Layout &l) : size(data_size(l)) {
    loaded = cobexec::testing::load_path(files.write("t.obj", cobexec::testing::assemble(source(l))));
  }
  bool ok() const { return loaded.result == 1; }
  unsigned char *data() const { return loaded.rec->dseg[0]; }

  using Outcome = Ran;
  // Runs the program on the given data, fast statements on or off.
  Outcome run(const std::string &start, bool fast_on) {
    Ran r = run_loaded(loaded.rec, start, fast_on);
    r.bytes.assign(reinterpret_cast<char *>(data()), static_cast<size_t>(size));
    return r;
  }
};

// Values that sit on the edges: zero, one, all nines, halves (the ROUNDED
// boundary) and powers of ten.
uint64_t pick_magnitude(std::mt19937_64 &rng, int digits) {
  const uint64_t limit = [&] {
    uint64_t p = 1;
    for (int i = 0; i < digits; ++i) p *= 10;
    return p;
  }();
  switch (rng() % 8) {
    case 0: return 0;
    case 1: return limit - 1;
    case 2: return limit / 2;
    case 3: return (limit / 10) * 5 + (rng() % 2 ? 0 : limit / 10 - 1);
    case 4: return digits > 1 ? limit / 10 : 1;
    default: return rng() % limit;
  }
}

Kind pick_kind(std::mt19937_64 &rng) {
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_PACKED_NOSIGN, OP_NPS, OP_NPP, OP_NBS, OP_NBU};
  Kind k;
  k.type = kTypes[rng() % 7];
  k.digits = 1 + static_cast<int>(rng() % 18);
  k.scale = -static_cast<int>(rng() % 19);
  // Binary widths: as the digits need, and now and then any of 1 to 8
  // bytes, narrower than the picture too.
  if (binary(k) && rng() % 3 == 0) k.size = 1 + static_cast<int>(rng() % 8);
  return k;
}

// A random value for item k into out: mostly valid, now and then a
// negative zero, a sign or digit the fast path does not take.
void fill(std::mt19937_64 &rng, const Kind &k, unsigned char *out) {
  if (binary(k)) {
    // Mostly a value of the picture, now and then any bytes (a value
    // beyond the picture, or beyond 18 digits).
    if (rng() % 8 == 0) {
      for (int i = 0; i < bytes_of(k); ++i) out[i] = static_cast<unsigned char>(rng());
      return;
    }
    encode_binary(k, pick_magnitude(rng, k.digits), rng() % 2, out);
    return;
  }
  const uint64_t m = pick_magnitude(rng, k.digits);
  int sign = rng() % 2 ? 0xD : (rng() % 2 ? 0xC : 0xF);
  if (k.type == OP_NPP && rng() % 2) sign = 0xF;
  encode(k, m, sign, out);
  const unsigned r = static_cast<unsigned>(rng() % 40);
  const bool display = k.type == OP_NSU || k.type == OP_NSS;
  if (r == 0) out[0] = display ? ' ' : static_cast<unsigned char>(out[0] | 0xA0);
  if (r == 1 && k.type == OP_NSS) {
    // Sign characters the numeric load reads by their low half: a space,
    // "M" (negative by its half) and a digit.
    static const unsigned char kSigns[] = {' ', 'M', '5', 0x2B | 0x80};
    out[k.digits] = kSigns[rng() % 4];
  }
  if (r == 1 && !display && k.type != OP_PACKED_NOSIGN)
    out[bytes_of(k) - 1] = static_cast<unsigned char>((out[bytes_of(k) - 1] & 0xF0) | 0xA);
  if (r == 2) {
    // Anywhere in the item: the characters next to the digits, a digit
    // with its high bit set, and packed halves of 10 and 15.
    static const unsigned char kDisplay[] = {'/', ':', 0xB5, 0x3F, 0xFA, 0x00};
    static const unsigned char kHalves[] = {0xA0, 0x0A, 0xF9, 0x9F};
    const int at = static_cast<int>(rng() % static_cast<unsigned>(bytes_of(k)));
    out[at] = display ? kDisplay[rng() % 6] : static_cast<unsigned char>(out[at] | kHalves[rng() % 4]);
  }
}

std::string random_start(std::mt19937_64 &rng, const Layout &l, int size) {
  std::string s(static_cast<size_t>(size), '\0');
  unsigned char *p = reinterpret_cast<unsigned char *>(s.data());
  fill(rng, l.x, p);
  p += bytes_of(l.x);
  fill(rng, l.y, p);
  p += bytes_of(l.y);
  fill(rng, l.z, p);
  p += bytes_of(l.z);
  // Stale receiver contents: the stores write every byte.
  for (const Kind &k : l.r) {
    for (int i = 0; i < bytes_of(k); ++i) p[i] = static_cast<unsigned char>(rng());
    p += bytes_of(k);
  }
  p[0] = p[1] = '-';
  return s;
}

void expect_same(Program &p, const std::string &start) {
  const Program::Outcome general = p.run(start, false);
  const Program::Outcome quick = p.run(start, true);
  EXPECT_EQ(general.statements, 0u);
  EXPECT_EQ(quick.bytes, general.bytes);
  EXPECT_EQ(quick.instructions, general.instructions);
}

TEST(FastStatements, RandomItemsAndValuesAsTheInstructionsGive) {
  std::mt19937_64 rng(20261219);
  uint64_t taken = 0;
  for (int layout = 0; layout < 150; ++layout) {
    Layout l{pick_kind(rng), pick_kind(rng), pick_kind(rng), {}};
    for (Kind &k : l.r) k = pick_kind(rng);
    Program p(l);
    ASSERT_TRUE(p.ok()) << source(l);
    for (int values = 0; values < 20; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values);
      const std::string start = random_start(rng, l, p.size);
      const uint64_t before = fast::g_statements;
      expect_same(p, start);
      taken += fast::g_statements - before;
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Most statements fit: the comparison above is mostly of the two paths.
  EXPECT_GT(taken, 150u * 20u * 3u);
}

// Chosen edge cases on one layout: display and packed with two decimal
// places, a four-place rate, an 18-digit total.
TEST(FastStatements, EdgeValues) {
  const Layout l{{OP_NPS, 18, -2},
                 {OP_NPS, 18, -2},
                 {OP_NSU, 4, -4},
                 {{OP_NPS, 18, -2}, {OP_NPP, 18, 0}, {OP_NPS, 9, -2},
                  {OP_NSU, 5, 0}, {OP_PACKED_NOSIGN, 6, -1}, {OP_NPS, 18, -18}}};
  struct Case {
    const char *what;
    uint64_t x, y, z;
    int sx, sy;  // sign nibbles
  };
  const uint64_t nines = 999999999999999999ull;
  const Case kCases[] = {
      {"all nines: the sums leave 18 digits", nines, nines, 9999, 0xC, 0xC},
      {"all nines less one", nines, 1, 9999, 0xC, 0xD},
      {"zero and negative zero", 0, 0, 0, 0xD, 0xC},
      {"negative zero against zero", 0, 0, 0, 0xC, 0xD},
      {"product rounding at a half, positive", 150, 50, 5000, 0xC, 0xC},
      {"product rounding at a half, negative", 150, 50, 5000, 0xD, 0xC},
      {"product rounding just below a half", 149, 50, 4999, 0xD, 0xD},
      {"equal values", 12345, 12345, 1, 0xC, 0xC},
      {"product beyond 18 digits", 999999999, 999999999, 9999, 0xC, 0xC},
      {"bad sign nibble", 5, 7, 1, 0xA, 0xC},
  };
  Program p(l);
  ASSERT_TRUE(p.ok());
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string start(static_cast<size_t>(p.size), '\0');
    unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
    encode(l.x, c.x, c.sx, b);
    encode(l.y, c.y, c.sy, b + bytes_of(l.x));
    encode(l.z, c.z, 0, b + bytes_of(l.x) + bytes_of(l.y));
    expect_same(p, start);
  }
}

// Receivers of every kind and length given an 18-digit value: runs of
// nines and powers of ten at every digit count (the high-order digits
// dropped, a filler nibble before an even count), zero, of both signs
// (so negative zero too). Each receiver kind's stores take the form of
// its width: packed of every byte length, display and sign-separate of
// every digit count, binary of every width.
TEST(FastStatements, StoresOfEveryKindAndLength) {
  std::vector<uint64_t> values = {0, 123456789012345678ull, 908070605040302010ull};
  uint64_t power = 1;
  for (int k = 0; k <= 18; ++k, power *= 10) {
    if (k > 0) values.push_back(power - 1);
    if (k < 18) values.push_back(power);
  }
  std::vector<Kind> kinds;
  for (const int type : {OP_NPS, OP_NPP, OP_PACKED_NOSIGN, OP_NSU, OP_NSS, OP_NBS, OP_NBU})
    for (int digits = 1; digits <= 18; ++digits) kinds.push_back(Kind{type, digits, 0});
  // Binary widths other than the digits' own, narrower than the picture too.
  for (const int type : {OP_NBS, OP_NBU})
    for (int size = 1; size <= 8; ++size) kinds.push_back(Kind{type, std::min(18, 2 * size + 1), 0, size});
  for (const Kind &r : kinds) {
    const Layout l{{OP_NPS, 18, 0}, {OP_NPS, 1, 0}, {OP_NSU, 1, 0}, {r, r, r, r, r, r}};
    Program p(l);
    ASSERT_TRUE(p.ok()) << source(l);
    for (const uint64_t x : values) {
      for (const int sign : {0xC, 0xD}) {
        SCOPED_TRACE(::testing::Message() << "type " << r.type << " digits " << r.digits << " size "
                                          << bytes_of(r) << " value " << x << " sign " << sign);
        std::string start(static_cast<size_t>(p.size), '\0');
        unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
        encode(l.x, x, sign, b);
        encode(l.y, 0, 0xC, b + bytes_of(l.x));
        encode(l.z, 0, 0, b + bytes_of(l.x) + bytes_of(l.y));
        const uint64_t before = fast::g_statements;
        expect_same(p, start);
        EXPECT_GT(fast::g_statements, before);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// Binary items at their edges: the picture's limit and one beyond it,
// negative values, the widths' own limits (the most negative value, all
// bits set), items narrower than their picture; decimal receivers beside
// binary ones, which drop the high-order digits and keep the sign.
TEST(FastStatements, BinaryEdgeValues) {
  const Layout l{{OP_NBS, 4, 0},
                 {OP_NBS, 18, -2},
                 {OP_NBU, 9, -1},
                 {{OP_NBS, 4, 0}, {OP_NBU, 4, 0, 1}, {OP_NBS, 18, -2},
                  {OP_NPS, 5, 0}, {OP_NBS, 18, 0, 8}, {OP_NBU, 9, -3, 3}}};
  struct Case {
    const char *what;
    uint64_t x, y, z;
    bool nx, ny;  // negative
  };
  const uint64_t nines = 999999999999999999ull;
  const Case kCases[] = {
      {"the pictures' limits", 9999, nines, 999999999, false, false},
      {"the pictures' limits, negative", 9999, nines, 999999999, true, true},
      {"one beyond the picture", 10000, 1, 1, false, false},
      {"one beyond the picture, negative", 10000, 1, 1, true, false},
      {"zeros", 0, 0, 0, false, false},
      {"small negative values", 1, 250, 5, true, true},
      {"rounding at a half, negative", 3, 50, 5, true, false},
      {"the sum carries beyond the receiver's digits", 9999, 1, 7, false, false},
      {"the widths' most negative values", 0x8000, 0x8000000000000000ull, 0, true, true},
      {"all bits set", 0xFFFF, ~0ull, 0xFFFFFFFF, false, false},
  };
  Program p(l);
  ASSERT_TRUE(p.ok());
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string start(static_cast<size_t>(p.size), '\0');
    unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
    encode_binary(l.x, c.x, c.nx, b);
    encode_binary(l.y, c.y, c.ny, b + bytes_of(l.x));
    encode_binary(l.z, c.z, false, b + bytes_of(l.x) + bytes_of(l.y));
    expect_same(p, start);
  }
  // The statements are taken where the values lie within the pictures.
  std::string start(static_cast<size_t>(p.size), '\0');
  unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
  encode_binary(l.x, 1234, true, b);
  encode_binary(l.y, 5678, false, b + bytes_of(l.x));
  encode_binary(l.z, 9, false, b + bytes_of(l.x) + bytes_of(l.y));
  const Program::Outcome general = p.run(start, false), quick = p.run(start, true);
  EXPECT_EQ(quick.bytes, general.bytes);
  EXPECT_EQ(quick.statements, 7u);
  // A receiver's width changed after the plan was made: the store writes
  // what the instructions write (a wider item over its neighbours, no
  // byte for width 0). The receiver is moved onto X, Y and Z, which no
  // later store writes again, so every byte it writes is seen.
  ProgramRecord *rec = p.loaded.rec;
  rec->std[8].address = rec->std[1].address;
  for (const uint32_t width : {12u, 16u, 0u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "width " << width);
    rec->std[8].size = width;
    expect_same(p, start);
  }
}

// Results at the edges of the exact range, which the statement leaves to
// the instructions: a sum whose aligned operand lies just below 2^64 (the
// sum beyond it), a ROUNDED that carries into a nineteenth digit, products
// from 10^18 to 2^64 and beyond. Statements 1 (R1 = X + Y) and 3 (R3 = X * Y
// ROUNDED) meet them.
TEST(FastStatements, ResultsAtTheEdgesOfTheRange) {
  struct Case {
    const char *what;
    Kind x, y, r1, r3;
    uint64_t vx, vy;
  };
  const Kind p18{OP_NPS, 18, 0}, p18_2{OP_NPS, 18, -2};
  const Case kCases[] = {
      {"X * 100 just below 2^64, plus 1.00", p18, {OP_NPS, 3, -2}, p18_2, p18_2, 184467440737095516ull, 100},
      {"X * 100 at 2^64 less 16, plus 0.15", p18, {OP_NPS, 3, -2}, p18_2, p18_2, 184467440737095516ull, 15},
      {"X * 100 at 2^64 less 16, plus 0.16", p18, {OP_NPS, 3, -2}, p18_2, p18_2, 184467440737095516ull, 16},
      {"all nines at four places ROUNDED to two", {OP_NPS, 18, -4}, {OP_NPS, 1, 0}, p18_2, p18_2,
       999999999999999999ull, 1},
      {"all nines at four places ROUNDED to two, the last digits below a half", {OP_NPS, 18, -4},
       {OP_NPS, 1, 0}, p18_2, p18_2, 999999999999999949ull, 1},
      {"a product of 10^18", p18, p18, p18, p18, 1000000000ull, 1000000000ull},
      {"a product just below 2^64", p18, p18, p18, p18, 4294967296ull, 4294967295ull},
      {"a product of 2^64", p18, p18, p18, p18, 4294967296ull, 4294967296ull},
      {"a product just below 10^18", p18, p18, p18, p18, 999999999ull, 1000000001ull},
      {"a product above 2^63 at one place, ROUNDED to none", {OP_NPS, 18, -1}, p18, p18, p18, 4294967296ull,
       4294967295ull},
      {"a product above 2^63 at three places, ROUNDED to none", {OP_NPS, 18, -3}, p18, p18, p18,
       999999999999ull, 9999999ull},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const Layout l{c.x, c.y, {OP_NSU, 1, 0}, {c.r1, p18, c.r3, p18, p18, p18}};
    Program p(l);
    ASSERT_TRUE(p.ok());
    for (const int sign : {0xC, 0xD}) {
      std::string start(static_cast<size_t>(p.size), '\0');
      unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
      encode(l.x, c.vx, sign, b);
      encode(l.y, c.vy, 0xC, b + bytes_of(l.x));
      encode(l.z, 0, 0, b + bytes_of(l.x) + bytes_of(l.y));
      expect_same(p, start);
    }
  }
}

// Products of up to 36 digits and 36 places, taken on 128 bits when the
// multiply is a statement's last step and it has no ROUNDED: X * Y into
// R1 and R2, (X + Y) * Y into R3, Y * X * Y (its first product within 18
// digits, else left to the instructions) into R4. Random items of 10 to
// 18 digits, every scale, and a work length of 40 (half: 20 digits, where
// the digit form drops the fraction digits beyond them, or reports a size
// error when the integer part alone is longer) as well as 68.
std::string wide_source(const Kind &x, const Kind &y, const Kind (&r)[4]) {
  const char *rn[4] = {"R1", "R2", "R3", "R4"};
  std::string s = "        .program WIDE\n        .version 73\n        .data\n";
  s += item_line("X", x) + item_line("Y", y);
  for (int i = 0; i < 4; ++i) s += item_line(rn[i], r[i]);
  s += "        .desc\n        .word 0\n" + desc_line("DX", "X", x) + desc_line("DY", "Y", y);
  s += "        .code\n"
       "        LdBNum DX\n        MultAB 2\n        StNumBA 3\n        StNumBA 4\n"
       "        LdBNum DX\n        AddAB 2\n        MultAB 2\n        StNumBA 5\n"
       "        LdBNum DY\n        MultAB 1\n        MultAB 2\n        StNumBA 6\n"
       "        LdBNum DX\n        .byte 226\n";
  s += std_line("X", x) + std_line("Y", y);
  for (int i = 0; i < 4; ++i) s += std_line(rn[i], r[i]);
  return s + "        .end\n";
}

// wide_source's statements over items x, y and r under a maximum of
// digits (0: the default), from twelve random starting values, both ways
// with the same bytes; answers the statements the scaled forms took.
uint64_t wide_both_ways(std::mt19937_64 &rng, int digits, const Kind &x, const Kind &y, const Kind (&r)[4]) {
  std::string src = wide_source(x, y, r);
  if (digits) src.insert(src.find("        .data"), "        .maxdigits " + std::to_string(digits) + "\n");
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded loaded = cobexec::testing::load_path(files.write("w.obj", cobexec::testing::assemble(src)));
  if (loaded.result != 1) {
    ADD_FAILURE() << "not loaded\n" << src;
    return 0;
  }
  const int size = bytes_of(x) + bytes_of(y) + bytes_of(r[0]) + bytes_of(r[1]) + bytes_of(r[2]) + bytes_of(r[3]);
  uint64_t taken = 0;
  for (int values = 0; values < 12; ++values) {
    SCOPED_TRACE(::testing::Message() << "values " << values << "\n" << src);
    std::string start(static_cast<size_t>(size), '\0');
    unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
    fill(rng, x, b);
    fill(rng, y, b + bytes_of(x));
    for (int i = bytes_of(x) + bytes_of(y); i < size; ++i) b[i] = static_cast<unsigned char>(rng());
    const Ran general = run_loaded(loaded.rec, start, false);
    const Ran quick = run_loaded(loaded.rec, start, true);
    EXPECT_EQ(quick.bytes, general.bytes);
    EXPECT_EQ(quick.instructions, general.instructions);
    taken += quick.statements;
    if (::testing::Test::HasFailure()) break;
  }
  return taken;
}

TEST(FastStatements, WideProductsAsTheInstructionsGive) {
  std::mt19937_64 rng(52);
  uint64_t taken = 0;
  // A maximum of 31 digits gives the work length 68; the default 18, 40.
  for (const int digits : {31, 0}) {
    for (int layout = 0; layout < 60; ++layout) {
      const auto wide_kind = [&] {
        Kind k = pick_kind(rng);
        if (!binary(k)) k.digits = 10 + static_cast<int>(rng() % 9);
        return k;
      };
      const Kind x = wide_kind(), y = wide_kind();
      const Kind r[4] = {pick_kind(rng), pick_kind(rng), pick_kind(rng), pick_kind(rng)};
      SCOPED_TRACE(::testing::Message() << "maxdigits " << digits << " layout " << layout);
      taken += wide_both_ways(rng, digits, x, y, r);
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(taken, 2u * 60u * 12u);
}

// Work lengths below 40 (maximum digits 9 and 17: 22 and 38), where the
// digit form keeps half of them, a product's low-order places first
// ((-6109200.93 + 437) * 7001.5 into S9V999 stores 5.000-, not 5.895-).
// The same statements, items of every kind and digit count.
TEST(FastStatements, ShortWorkLengthsAsTheInstructionsGive) {
  std::mt19937_64 rng(5209);
  for (const int digits : {9, 17}) {
    for (int layout = 0; layout < 60; ++layout) {
      const Kind x = pick_kind(rng), y = pick_kind(rng);
      const Kind r[4] = {pick_kind(rng), pick_kind(rng), pick_kind(rng), pick_kind(rng)};
      SCOPED_TRACE(::testing::Message() << "maxdigits " << digits << " layout " << layout);
      wide_both_ways(rng, digits, x, y, r);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// DIVIDE as a compiler writes it, both ways: GIVING with 0 to 6 places
// into two receivers, ROUNDED (one place more, then Round), GIVING ...
// REMAINDER (the quotient's store, LdBRemain and the remainder's store),
// and a DIVIDE behind an ADD. Random items of every kind (binary operands
// are left to the instructions), values with zero divisors, negative
// dividends (negative remainders) and bad digits; work lengths 40 and 68,
// and a program whose quotients take the places of their items (left to
// the instructions).
std::string divide_source(const Kind &x, const Kind &y, const Kind (&r)[4], int places, int header_flags) {
  const char *rn[4] = {"R1", "R2", "R3", "R4"};
  std::string s = "        .program DIV\n        .version 73\n";
  if (header_flags) s += "        .flags " + std::to_string(header_flags) + "\n";
  s += "        .data\n" + item_line("X", x) + item_line("Y", y);
  for (int i = 0; i < 4; ++i) s += item_line(rn[i], r[i]);
  s += "        .desc\n        .word 0\n" + desc_line("DX", "X", x) + desc_line("DY", "Y", y);
  const std::string p2 = std::to_string(2 * places), rounded = std::to_string(2 * (places + 1));
  s += "        .code\n"
       "        LdBNum DX\n        DivideAB 2, " + p2 + "\n        StNumBA 3\n        StNumBA 4\n"
       "        LdBNum DX\n        DivideAB 2, " + rounded + "\n        Round " + std::to_string(places) +
       "\n        StNumBA 5\n"
       "        LdBNum DY\n        DivideAB 1, 1\n        StNumBA 6\n        Ext 34\n        StNumBA 3\n"
       "        LdBNum DX\n        DivideAB 2, 1\n        StNumBA 4\n        Ext 34\n        StNumBA 5\n"
       "        LdBNum DX\n        AddAB 2\n        DivideAB 1, " + p2 + "\n        StNumBA 6\n"
       "        LdBNum DX\n        .byte 226\n";
  s += std_line("X", x) + std_line("Y", y);
  for (int i = 0; i < 4; ++i) s += std_line(rn[i], r[i]);
  return s + "        .end\n";
}

TEST(FastStatements, DividesAsTheInstructionsGive) {
  std::mt19937_64 rng(5252);
  uint64_t taken = 0, plain = 0;
  struct Setting {
    int work, flags;
  };
  for (const Setting setting : {Setting{40, 0}, Setting{68, 0}, Setting{40, 2}}) {
    for (int layout = 0; layout < 80; ++layout) {
      const Kind x = pick_kind(rng), y = pick_kind(rng);
      const Kind r[4] = {pick_kind(rng), pick_kind(rng), pick_kind(rng), pick_kind(rng)};
      const int places = static_cast<int>(rng() % 7);
      cobexec::testing::ObjectFiles files;
      std::string src = divide_source(x, y, r, places, setting.flags);
      if (setting.work == 68) src.insert(src.find("        .data"), "        .maxdigits 31\n");
      cobexec::testing::Loaded loaded =
          cobexec::testing::load_path(files.write("d.obj", cobexec::testing::assemble(src)));
      ASSERT_EQ(loaded.result, 1) << src;
      const int size = bytes_of(x) + bytes_of(y) + bytes_of(r[0]) + bytes_of(r[1]) + bytes_of(r[2]) + bytes_of(r[3]);
      for (int values = 0; values < 15; ++values) {
        SCOPED_TRACE(::testing::Message() << "work " << setting.work << " flags " << setting.flags << " layout "
                                          << layout << " values " << values << "\n" << src);
        std::string start(static_cast<size_t>(size), '\0');
        unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
        fill(rng, x, b);
        fill(rng, y, b + bytes_of(x));
        for (int i = bytes_of(x) + bytes_of(y); i < size; ++i) b[i] = static_cast<unsigned char>(rng());
        // The records the last DIVIDE kept are read by a remainder whose
        // DIVIDE by zero keeps no quotient: both runs start from the same.
        const auto fresh_records = [] {
          *cobexec::arith::saved_dividend() = *cobexec::arith::saved_divisor() =
              *cobexec::arith::saved_quotient() = Azero;
        };
        const Ran general = run_loaded(loaded.rec, start, false, fresh_records);
        const uint64_t q0 = fast::g_divides_plain;
        const Ran quick = run_loaded(loaded.rec, start, true, fresh_records);
        EXPECT_EQ(quick.bytes, general.bytes);
        EXPECT_EQ(quick.instructions, general.instructions);
        taken += quick.statements;
        plain += fast::g_divides_plain - q0;
        if (setting.flags) {
          EXPECT_EQ(quick.statements, 0u);
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(taken, 2u * 80u * 15u);
  EXPECT_GT(plain, 80u);  // GIVING on its 64-bit way
}

// DIVIDE ... GIVING q REMAINDER r of whole numbers, both ways: X / Y and
// Y / X into quotient receivers of scale 0 and remainder receivers of
// any scale, then X / Z, Z mostly zero, whose remainder reads the records
// the DIVIDE in front kept (developed only then on the 64-bit way).
// Work lengths 40 and 68, and 36, whose half of 18 digits leaves these
// statements to the digit form; values of every sign and size, bad
// digits among them. The 64-bit way takes the statements where it may.
std::string remainder_source(const Kind &x, const Kind &y, const Kind &z, const Kind (&r)[4]) {
  const char *rn[4] = {"R1", "R2", "R3", "R4"};
  std::string s = "        .program REM\n        .version 73\n        .data\n" + item_line("X", x) + item_line("Y", y) +
                  item_line("Z", z);
  for (int i = 0; i < 4; ++i) s += item_line(rn[i], r[i]);
  s += "        .desc\n        .word 0\n" + desc_line("DX", "X", x) + desc_line("DY", "Y", y);
  s += "        .code\n"
       "        LdBNum DX\n        DivideAB 2, 1\n        StNumBA 4\n        Ext 34\n        StNumBA 5\n"
       "        LdBNum DY\n        DivideAB 1, 1\n        StNumBA 6\n        Ext 34\n        StNumBA 7\n"
       "        LdBNum DX\n        DivideAB 3, 1\n        StNumBA 4\n        Ext 34\n        StNumBA 5\n"
       "        LdBNum DX\n        .byte 226\n";
  s += std_line("X", x) + std_line("Y", y) + std_line("Z", z);
  for (int i = 0; i < 4; ++i) s += std_line(rn[i], r[i]);
  return s + "        .end\n";
}

// remainder_source's program over 12 sets of values, both ways: the
// operands' bytes as operands() lays them out (x, y and z one behind the
// other), the receivers' random; the bytes and instruction counts
// compared. The statements the 64-bit ways took (none under work length
// 36, maximum digits 17).
uint64_t remainders_both_ways(std::mt19937_64 &rng, int digits, int layout, const Kind &x, const Kind &y,
                              const Kind &z, const Kind (&r)[4],
                              const std::function<void(int values, unsigned char *b)> &operands) {
  std::string src = remainder_source(x, y, z, r);
  if (digits) src.insert(src.find("        .data"), "        .maxdigits " + std::to_string(digits) + "\n");
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded loaded = cobexec::testing::load_path(files.write("r.obj", cobexec::testing::assemble(src)));
  EXPECT_EQ(loaded.result, 1) << src;
  if (loaded.result != 1) return 0;
  const int size =
      bytes_of(x) + bytes_of(y) + bytes_of(z) + bytes_of(r[0]) + bytes_of(r[1]) + bytes_of(r[2]) + bytes_of(r[3]);
  uint64_t quick = 0;
  for (int values = 0; values < 12; ++values) {
    SCOPED_TRACE(::testing::Message() << "maxdigits " << digits << " layout " << layout << " values " << values
                                      << "\n" << src);
    std::string start(static_cast<size_t>(size), '\0');
    unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
    operands(values, b);
    for (int i = bytes_of(x) + bytes_of(y) + bytes_of(z); i < size; ++i) b[i] = static_cast<unsigned char>(rng());
    const auto fresh_records = [] {
      *cobexec::arith::saved_dividend() = *cobexec::arith::saved_divisor() = *cobexec::arith::saved_quotient() =
          Azero;
    };
    const Ran general = run_loaded(loaded.rec, start, false, fresh_records);
    const uint64_t q0 = fast::g_divides_plain;
    const Ran fast_run = run_loaded(loaded.rec, start, true, fresh_records);
    EXPECT_EQ(fast_run.bytes, general.bytes);
    EXPECT_EQ(fast_run.instructions, general.instructions);
    if (digits == 17) {
      EXPECT_EQ(fast::g_divides_plain, q0);
    }
    quick += fast::g_divides_plain - q0;
    if (::testing::Test::HasFailure()) break;
  }
  return quick;
}

TEST(FastStatements, WholeNumberRemaindersAsTheInstructionsGive) {
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_PACKED_NOSIGN, OP_NPS, OP_NPP};
  std::mt19937_64 rng(5254);
  uint64_t quick = 0;
  for (const int digits : {0, 31, 17}) {  // (work lengths 40, 68 and 36)
    for (int layout = 0; layout < 60; ++layout) {
      const auto whole = [&](int most) {
        return Kind{kTypes[rng() % 5], 1 + static_cast<int>(rng() % most), 0};
      };
      const Kind x = whole(18), y = whole(layout % 3 == 0 ? 2 : 18), z = whole(9);
      const Kind r[4] = {whole(18), Kind{kTypes[rng() % 5], 1 + static_cast<int>(rng() % 18), -static_cast<int>(rng() % 5)},
                         whole(18), Kind{kTypes[rng() % 5], 1 + static_cast<int>(rng() % 18), -static_cast<int>(rng() % 5)}};
      quick += remainders_both_ways(rng, digits, layout, x, y, z, r, [&](int, unsigned char *b) {
        fill(rng, x, b);
        fill(rng, y, b + bytes_of(x));
        if (rng() % 4) encode(z, 0, rng() % 2 ? 0xD : 0xC, b + bytes_of(x) + bytes_of(y));
        else fill(rng, z, b + bytes_of(x) + bytes_of(y));
      });
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(quick, 2u * 60u);
}

// DIVIDE ... GIVING q REMAINDER r beyond whole numbers, both ways: a
// dividend and a divisor with places (the divisor short, so that the
// remainder's way on 64 bits takes most), quotient receivers with places
// or none and remainder receivers of any scale, signs of every kind;
// divisions that end within the places developed (divisors of 2, 4, 5,
// 8 or 25 units of their last place: the places the store drops are
// zero, and the remainder then is none) and those that do not. Work
// lengths 40 and 68, and 36, whose half leaves them to the digit form.
TEST(FastStatements, ScaledRemaindersAsTheInstructionsGive) {
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_PACKED_NOSIGN, OP_NPS, OP_NPP};
  static const uint64_t kEnding[] = {2, 4, 5, 8, 25, 1, 10};
  std::mt19937_64 rng(5256);
  const auto pow10 = [](int n) {
    uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
  };
  uint64_t quick = 0;
  for (const int digits : {0, 31, 17}) {  // (work lengths 40, 68 and 36)
    for (int layout = 0; layout < 60; ++layout) {
      const auto kind = [&](int most, int places) {
        return Kind{kTypes[rng() % 5], 1 + static_cast<int>(rng() % most), -static_cast<int>(rng() % (places + 1))};
      };
      Kind x = kind(12, 4), y = kind(3, 3), z = kind(9, 2);
      if (x.digits < -x.scale) x.digits = -x.scale;
      if (y.digits < -y.scale) y.digits = -y.scale;
      const Kind r[4] = {kind(18, 3), kind(18, 6), kind(18, 3), kind(18, 6)};
      const auto sign = [&] { return rng() % 3 == 0 ? 0xD : 0xC; };
      quick += remainders_both_ways(rng, digits, layout, x, y, z, r, [&](int values, unsigned char *b) {
        if (values % 3 == 2) fill(rng, x, b);
        else encode(x, rng() % pow10(x.digits), sign(), b);
        if (values % 2 == 0) encode(y, kEnding[rng() % 7] % pow10(y.digits), sign(), b + bytes_of(x));
        else fill(rng, y, b + bytes_of(x));
        if (rng() % 4) encode(z, 0, rng() % 2 ? 0xD : 0xC, b + bytes_of(x) + bytes_of(y));
        else fill(rng, z, b + bytes_of(x) + bytes_of(y));
      });
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(quick, 3u * 60u);
}

// DIVIDE at its edges, both ways, with named values: zero divisors (of
// either sign), negative dividends and divisors (negative remainders),
// ROUNDED at .5 of both signs, receivers too small for the quotient (the
// high-order digits dropped; ON SIZE ERROR on both sides of the exact
// bound, plain and ROUNDED, in front of divide_source's statements),
// scales that differ, and quotients beyond 18 digits or 64 bits.
TEST(FastStatements, DividesAtTheirEdges) {
  struct Operand {
    Kind kind;
    uint64_t magnitude;
    bool negative;
  };
  struct Case {
    const char *what;
    Operand x, y;
    Kind r;
    int places;
  };
  const Kind p9{OP_NPP, 9, 0}, p7v2{OP_NPP, 9, -2}, p3{OP_NPP, 3, 0}, d3v1{OP_NSS, 3, -1}, u9{OP_NSU, 9, 0};
  const Kind p18{OP_NPP, 18, 0}, p18v6{OP_NPP, 18, -6};
  const Case kCases[] = {
      {"zero divisor", {p7v2, 12345, false}, {p9, 0, false}, p7v2, 2},
      {"negative zero divisor", {p7v2, 12345, true}, {p9, 0, true}, p7v2, 0},
      {"zero dividend", {p9, 0, true}, {p9, 7, false}, p7v2, 2},
      {"negative dividend", {p9, 100, true}, {p9, 7, false}, p7v2, 3},
      {"negative divisor", {p9, 100, false}, {p9, 7, true}, p9, 0},
      {"both negative", {p9, 100, true}, {p9, 7, true}, p7v2, 1},
      {"rounded .5", {p9, 5, false}, {p9, 2, false}, p9, 0},
      {"rounded -.5", {p9, 5, true}, {p9, 2, false}, p9, 0},
      {"rounded .005", {Kind{OP_NPP, 5, -3}, 125, false}, {p9, 10, false}, p7v2, 2},
      {"rounded -.005", {Kind{OP_NPP, 5, -3}, 125, false}, {p9, 10, true}, p7v2, 2},
      {"receiver too small", {p9, 99999999, false}, {p9, 3, false}, p3, 0},
      {"at the bound", {p9, 2997, false}, {p9, 3, false}, p3, 0},
      {"past the bound", {p9, 3000, false}, {p9, 3, false}, p3, 0},
      {"past the bound by rounding", {p9, 19999, false}, {p9, 20, false}, p3, 0},
      {"places of a small receiver", {p9, 997, true}, {p9, 10, false}, d3v1, 3},
      {"unsigned receiver", {p9, 1000, true}, {p9, 7, false}, u9, 2},
      {"scales differ", {Kind{OP_NPP, 9, -4}, 123456789, false}, {Kind{OP_NSS, 5, -1}, 123, true}, p7v2, 3},
      {"small divisor places", {p18, 123456789012345, false}, {Kind{OP_NPP, 7, -6}, 7, false}, p18v6, 6},
      {"quotient beyond 64 bits", {p18, 999999999999999999, false}, {Kind{OP_NPP, 7, -6}, 1, false}, p18v6, 6},
      {"quotient zero", {p9, 3, false}, {p18, 999999999999999999, false}, p18v6, 6},
      {"dividend places", {Kind{OP_NPP, 18, -17}, 123456789012345678, true}, {p9, 9, false}, p18v6, 6},
      {"dividend places beyond the quotient's", {Kind{OP_NPP, 9, -8}, 123456789, false}, {p9, 3, false}, p7v2, 2},
  };
  uint64_t taken = 0;
  for (const Case &tc : kCases) {
    // Each statement into receivers of its own (R1 to R8, std entries 3
    // to 10), so that every result shows.
    const std::string p2 = std::to_string(2 * tc.places), rounded = std::to_string(2 * (tc.places + 1)),
                      round = "        Round " + std::to_string(tc.places) + "\n";
    std::string src = "        .program DIV\n        .version 73\n        .data\n" + item_line("X", tc.x.kind) +
                      item_line("Y", tc.y.kind);
    for (int i = 1; i <= 8; ++i) src += item_line(numbered("R", i).c_str(), tc.r);
    src += "F1: .space 1\nF2: .space 1\n        .desc\n        .word 0\n" + desc_line("DX", "X", tc.x.kind) +
           desc_line("DY", "Y", tc.y.kind);
    src += "        .code\n"
           "        LdBNum DX\n        DivideAB 2, " + p2 + "\n        StNumBA 3\n        StNumBA 4\n"
           "        LdBNum DX\n        DivideAB 2, " + rounded + "\n" + round + "        StNumBA 5\n"
           "        LdBNum DY\n        DivideAB 1, 1\n        StNumBA 6\n        Ext 34\n        StNumBA 7\n"
           "        LdBNum DX\n        DivideAB 2, " + p2 + "\n        StNumSizBA 8\n        JmpNC E1\n"
           "        Fill1 F1, 'e'\n"
           "E1:     LdBNum DX\n        DivideAB 2, " + rounded + "\n" + round + "        StNumSizBA 9\n"
           "        JmpC E2\n        Fill1 F2, 'n'\n"
           "E2:     LdBNum DX\n        AddAB 2\n        DivideAB 1, " + p2 + "\n        StNumBA 10\n"
           "        LdBNum DX\n        .byte 226\n";
    src += std_line("X", tc.x.kind) + std_line("Y", tc.y.kind);
    for (int i = 1; i <= 8; ++i) src += std_line(numbered("R", i).c_str(), tc.r);
    src += "        .end\n";
    SCOPED_TRACE(::testing::Message() << tc.what << "\n" << src);
    cobexec::testing::ObjectFiles files;
    cobexec::testing::Loaded loaded = cobexec::testing::load_path(files.write("d.obj", cobexec::testing::assemble(src)));
    ASSERT_EQ(loaded.result, 1);
    const int xs = bytes_of(tc.x.kind), ys = bytes_of(tc.y.kind), rs = bytes_of(tc.r);
    std::string start(static_cast<size_t>(xs + ys + 8 * rs + 2), '\0');
    unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
    encode(tc.x.kind, tc.x.magnitude, tc.x.negative ? 0xD : 0xC, b);
    encode(tc.y.kind, tc.y.magnitude, tc.y.negative ? 0xD : 0xC, b + xs);
    for (int i = 0; i < 8; ++i) encode(tc.r, 0, 0xC, b + xs + ys + i * rs);
    b[xs + ys + 8 * rs] = b[xs + ys + 8 * rs + 1] = '-';
    const auto fresh_records = [] {
      *cobexec::arith::saved_dividend() = *cobexec::arith::saved_divisor() = *cobexec::arith::saved_quotient() =
          Azero;
    };
    const Ran general = run_loaded(loaded.rec, start, false, fresh_records);
    const Ran quick = run_loaded(loaded.rec, start, true, fresh_records);
    EXPECT_EQ(quick.bytes, general.bytes);
    EXPECT_EQ(quick.instructions, general.instructions);
    taken += quick.statements;
  }
  EXPECT_GT(taken, 0u);
}

// ON SIZE ERROR as a compiler writes it (StNumSizBA and the conditional
// jump to the imperative statement or past it), both ways: sums,
// products and LdBOne-started statements into receivers of about the
// operands' size, so that values on both sides of each receiver's bound
// come up, in a region with the statements around them.
std::string sized_source(const Kind &x, const Kind &y, const Kind (&r)[4]) {
  const char *rn[4] = {"R1", "R2", "R3", "R4"};
  std::string s = "        .program SIZ\n        .version 73\n        .data\n" + item_line("X", x) + item_line("Y", y);
  for (int i = 0; i < 4; ++i) s += item_line(rn[i], r[i]);
  s += "F1: .space 1\nF2: .space 1\n        .desc\n        .word 0\n" + desc_line("DX", "X", x) + desc_line("DY", "Y", y);
  s += "        .code\n"
       "        LdBNum DX\n        AddAB 2\n        StNumSizBA 3\n        JmpNC A1\n"
       "        Fill1 F1, 'e'\n"
       "A1:     LdBNum DX\n        MultAB 2\n        StNumSizBA 4\n        JmpC A2\n"
       "        LdBNum DY\n        SubAB 1\n        StNumBA 5\n"
       "A2:     Ext 7\n        AddAB 2\n        StNumSizBA 6\n        JmpNC A3\n"
       "        Ext 7\n        StNumBA 5\n        Fill1 F2, 'e'\n"
       "A3:     LdBNum DX\n        .byte 226\n";
  s += std_line("X", x) + std_line("Y", y);
  for (int i = 0; i < 4; ++i) s += std_line(rn[i], r[i]);
  return s + "        .end\n";
}

TEST(FastStatements, SizeErrorsAsTheInstructionsGive) {
  std::mt19937_64 rng(5253);
  uint64_t taken = 0;
  for (int layout = 0; layout < 150; ++layout) {
    const Kind x = pick_kind(rng), y = pick_kind(rng);
    Kind r[4];
    for (Kind &k : r) {
      k = pick_kind(rng);
      // Near the operands' size, and now and then all places.
      if (!binary(k)) {
        k.digits = std::max(1, std::min(18, x.digits + static_cast<int>(rng() % 5) - 2));
        k.scale = rng() % 4 == 0 ? -k.digits : std::max(-k.digits, x.scale + static_cast<int>(rng() % 3) - 1);
        if (k.scale > 0) k.scale = 0;
      }
    }
    cobexec::testing::ObjectFiles files;
    const std::string src = sized_source(x, y, r);
    cobexec::testing::Loaded loaded =
        cobexec::testing::load_path(files.write("s.obj", cobexec::testing::assemble(src)));
    ASSERT_EQ(loaded.result, 1) << src;
    const int size =
        bytes_of(x) + bytes_of(y) + bytes_of(r[0]) + bytes_of(r[1]) + bytes_of(r[2]) + bytes_of(r[3]) + 2;
    for (int values = 0; values < 15; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values << "\n" << src);
      std::string start(static_cast<size_t>(size), '\0');
      unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
      fill(rng, x, b);
      fill(rng, y, b + bytes_of(x));
      for (int i = bytes_of(x) + bytes_of(y); i < size - 2; ++i) b[i] = static_cast<unsigned char>(rng());
      b[size - 2] = b[size - 1] = '-';
      const Ran general = run_loaded(loaded.rec, start, false);
      const Ran quick = run_loaded(loaded.rec, start, true);
      EXPECT_EQ(quick.bytes, general.bytes);
      EXPECT_EQ(quick.instructions, general.instructions);
      taken += quick.statements;
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(taken, 150u * 15u);
}

// ADD of an integer item to a COMP-2 item, as a compiler writes it, both
// ways: F = F + X, G = F + Y, then an ADD the statement does not take
// (LdBOne first). Items of every kind, integers and not (left to the
// instructions), values from 2^53 on (the digit form's conversion then
// rounds on the way), and accumulators holding doubles at the edges:
// the largest, the smallest normal and one below it, infinities, a NaN,
// negative zero.
TEST(FastStatements, FloatAccumulatorsAsTheInstructionsGive) {
  std::mt19937_64 rng(5254);
  static const double kEdges[] = {0.0, -0.0, 1.5, -2.25, 1e300, DBL_MAX, -DBL_MAX, DBL_MIN, DBL_MIN / 4,
                                  9007199254740992.0, 1e16, HUGE_VAL, -HUGE_VAL, NAN, 123456789.0};
  uint64_t taken = 0;
  for (int layout = 0; layout < 60; ++layout) {
    Kind x = pick_kind(rng), y = pick_kind(rng);
    if (rng() % 3) x.scale = 0;
    if (rng() % 3) y.scale = 0;
    const std::string src =
        "        .program FLT\n        .version 73\n        .data\n" + item_line("X", x) + item_line("Y", y) +
        "F: .space 8\nG: .space 8\n        .desc\n        .word 0\n" + desc_line("DX", "X", x) +
        desc_line("DY", "Y", y) +
        "        .code\n"
        "        LdBNum DX\n        AddAB 2\n        StNumBA 2\n"
        "        LdBNum DY\n        AddAB 2\n        StNumBA 3\n"
        "        Ext 7\n        AddAB 3\n        StNumBA 3\n"
        "        LdBNum DX\n        .byte 226\n" +
        std_line("X", x) + "        .std 0, F, 8, 27, 0, 0\n        .std 0, G, 8, 27, 0, 0\n        .end\n";
    cobexec::testing::ObjectFiles files;
    cobexec::testing::Loaded loaded = cobexec::testing::load_path(files.write("f.obj", cobexec::testing::assemble(src)));
    ASSERT_EQ(loaded.result, 1) << src;
    const int size = bytes_of(x) + bytes_of(y) + 16;
    for (int values = 0; values < 15; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values << "\n" << src);
      std::string start(static_cast<size_t>(size), '\0');
      unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
      fill(rng, x, b);
      fill(rng, y, b + bytes_of(x));
      const double f = rng() % 2 ? kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])]
                                 : static_cast<double>(static_cast<int64_t>(rng() % 2000000) - 1000000) / 8;
      std::memcpy(b + size - 16, &f, 8);
      for (int i = size - 8; i < size; ++i) b[i] = static_cast<unsigned char>(rng());
      const auto fresh_operands = [] { opA = opB = Azero; };
      const Ran general = run_loaded(loaded.rec, start, false, fresh_operands);
      const Ran quick = run_loaded(loaded.rec, start, true, fresh_operands);
      EXPECT_EQ(quick.bytes, general.bytes);
      EXPECT_EQ(quick.instructions, general.instructions);
      taken += quick.statements;
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(taken, 60u * 15u / 2);
}

// Negative values that the receivers' scales cut to zero are stored as
// zero, with the positive sign (nibble or character): for each receiver
// of a statement (R4 keeps -0.5 of Y * Z, R5 none of it), and for
// products and sums; operands and receivers packed or sign-separate.
TEST(FastStatements, NegativeValuesCutToZeroStorePositive) {
  for (const int type : {OP_NPS, OP_NSS}) {
    const Kind r5{type, 5, 0};
    const Layout l{{type, 3, -2}, {type, 3, -1}, {type, 1, 0}, {r5, r5, r5, {type, 5, -1}, r5, r5}};
    Program p(l);
    ASSERT_TRUE(p.ok());
    for (const int sz : {0xC, 0xD}) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " sign " << sz);
      std::string start(static_cast<size_t>(p.size), '\0');
      unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
      encode(l.x, 3, 0xD, b);                                 // -0.03
      encode(l.y, 5, 0xD, b + bytes_of(l.x));                 // -0.5
      encode(l.z, 1, sz, b + bytes_of(l.x) + bytes_of(l.y));  // 1 or -1
      expect_same(p, start);
      EXPECT_GT(p.run(start, true).statements, 3u);
    }
  }
}

// A std entry moved onto an item whose value is carried: the store through
// it, which no longer has its id, drops that value, so a later load reads
// the bytes it wrote. (R1, entry 4, moved onto Y: statement 1 writes X + Y
// into Y, which statement 2 loads.)
TEST(FastStatements, AStoreWithoutAnIdDropsTheValuesItOverlaps) {
  const Kind p9{OP_NPS, 9, -2};
  const Layout l{p9, p9, p9, {p9, p9, p9, p9, p9, p9}};
  Program p(l);
  ASSERT_TRUE(p.ok());
  std::string start(static_cast<size_t>(p.size), '\0');
  unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
  encode(l.x, 1234, 0xC, b);
  encode(l.y, 5, 0xC, b + bytes_of(l.x));
  encode(l.z, 77, 0xC, b + 2 * bytes_of(l.x));
  expect_same(p, start);  // the plans, with the entries as they were
  ProgramRecord *rec = p.loaded.rec;
  rec->std[4].address = rec->std[2].address;
  expect_same(p, start);
  EXPECT_GT(p.run(start, true).statements, 3u);
}

// Every scale difference up to 18 between the accumulator and an operand,
// with the receiver's scale between them.
TEST(FastStatements, EveryScaleDifference) {
  std::mt19937_64 rng(7);
  for (int d = 0; d <= 18; ++d) {
    SCOPED_TRACE(d);
    const Layout l{{OP_NPS, 18, 0},
                   {OP_NPS, 18, -d},
                   {OP_NSU, 1, -18},
                   {{OP_NPS, 18, -(d / 2)}, {OP_NPS, 18, -d}, {OP_NPS, 18, -18},
                    {OP_NSU, 18, 0}, {OP_NPP, 17, -(d / 3)}, {OP_PACKED_NOSIGN, 18, -d}}};
    Program p(l);
    ASSERT_TRUE(p.ok());
    for (int values = 0; values < 20; ++values) expect_same(p, random_start(rng, l, p.size));
  }
}

}  // namespace

namespace {

// MOVE to edited items: the plain pictures take the fast path, the others
// (sign, floating insertion, check protection) go on as before; the second
// program reads opB after the MOVE (a store of the same value), so the load
// is made as LdBNum makes it; the paragraph performed ends its MOVE with
// the paragraph end, whose return leads to a reload.
struct EditCase {
  const char *picture;
  int digits, scale;  // the edited item's
  int type = OP_NUM_EDITED;
};
const EditCase kEditCases[] = {
    {"Z,ZZZ,ZZZ,ZZ9.99", 12, -2}, {"ZZZZ9", 5, 0},     {"999.9999", 7, -4},
    {"ZZZ.ZZ", 5, -2},            {"ZZ,ZZZ", 5, 0},    {"9", 1, 0},
    {"-ZZZ9.99", 6, -2},          {"***,**9.99", 8, -2}, {"ZZZ9.99CR", 6, -2},
    {"$$$,$$9.99", 8, -2},
    // Suppression ending at a digit, a 9, the point or nowhere; commas
    // first, between digits and among 9s; the widest number of digits.
    {",ZZZ,ZZ9", 6, 0},           {"ZZZZ", 4, 0},      {"ZZ.ZZ", 4, -4},
    {"99,999", 5, 0},             {"Z9Z,ZZ", 5, 1},    {"ZZZ,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9", 18, 0},
    // Words of eight positions: exactly one, two with a comma first, the
    // second overlapping the first, three; a digit moved by four places or
    // more; a word of no digits; thirteen digits; a point first; BLANK WHEN
    // ZERO (left to the instructions).
    {"ZZ,ZZ9.9", 6, -1},          {",ZZZ,ZZZ,ZZ9", 9, 0}, {"ZZZZZZZZZ", 9, 0},
    {"Z,Z,Z,Z,Z,ZZ9", 8, 0},      {"9,,,,,,,,,,,,,,,,9", 2, 0}, {"ZZ,ZZZ,ZZZ,ZZZ.99", 13, -2},
    {".99", 2, -2},               {"ZZZ,ZZ9.99", 8, -2, OP_NUM_EDITED_BWZ},
};

std::string edit_source(const Kind &x, bool read_after, const std::vector<EditCase> &cases) {
  std::string s = "        .program EDITS\n        .version 73\n        .convflags 0x0002\n"
                  "        .stackwords 4\n        .data\n";
  s += item_line("X", x);
  s += "R: .space 18\n";
  for (size_t i = 0; i < cases.size(); ++i)
    s += "E" + std::to_string(i) + ": .space " + std::to_string(std::strlen(cases[i].picture)) + "\n";
  s += "        .desc\n        .word 0\n" + desc_line("DX", "X", x);
  s += "P-MOVE: .para MOVEIT, 1\n";
  for (size_t i = 0; i < cases.size(); ++i)
    s += "PIC" + std::to_string(i) + ": .picture \"" + cases[i].picture + "\"\n";
  s += "        .code\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    s += "        LdBNum DX\n        StNumEditBA " + std::to_string(i + 2) + "\n";
    if (read_after) s += "        StNumBA 1\n";
  }
  s += "        PerformR P-MOVE\n        LdBNum DX\n        .byte 226\n";
  s += "MOVEIT: LdBNum DX\n        StNumEditBA 2\n        ParaEndR 1\n";
  s += "        .std 0, R, 18, 16, 18, -9\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const EditCase &c = cases[i];
    s += "        .std 0, E" + std::to_string(i) + ", PIC" + std::to_string(i) + " << 16 | " +
         std::to_string(std::strlen(c.picture)) + ", " + std::to_string(c.type) + ", " +
         std::to_string(c.digits) + ", " + std::to_string(c.scale) + "\n";
  }
  s += "        .end\n";
  return s;
}
std::string edit_source(const Kind &x, bool read_after) {
  return edit_source(x, read_after, std::vector<EditCase>(std::begin(kEditCases), std::end(kEditCases)));
}

TEST(FastStatements, EditedMovesAsTheInstructionsGive) {
  std::mt19937_64 rng(42);
  uint64_t total = 0;
  for (bool read_after : {false, true}) {
    for (int layout = 0; layout < 30; ++layout) {
      SCOPED_TRACE(::testing::Message() << "read after " << read_after << " layout " << layout);
      const Kind x = pick_kind(rng);
      cobexec::testing::ObjectFiles files;
      cobexec::testing::Loaded l =
          cobexec::testing::load_path(files.write("e.obj", cobexec::testing::assemble(edit_source(x, read_after))));
      ASSERT_EQ(l.result, 1);
      int size = bytes_of(x) + 18;
      for (const EditCase &c : kEditCases) size += static_cast<int>(std::strlen(c.picture));
      for (int values = 0; values < 10; ++values) {
        std::string start(static_cast<size_t>(size), 'q');
        fill(rng, x, reinterpret_cast<unsigned char *>(start.data()));
        const Ran general = run_loaded(l.rec, start, false), quick = run_loaded(l.rec, start, true);
        EXPECT_EQ(quick.bytes, general.bytes);
        EXPECT_EQ(quick.instructions, general.instructions);
        EXPECT_EQ(general.statements, 0u);
        total += quick.statements;
      }
    }
  }
  // Most of the plain moves (six of ten a run, and the paragraph's) took
  // the fast path.
  EXPECT_GT(total, 2u * 30u * 10u * 5u);
}

// The values where the suppressed part and the digits meet: zero, fewer
// digits than the picture (each count), all nines, digits beyond the
// picture; with the point and the comma as they are and swapped, and
// another suppression character (each run a new round of checks, which
// takes the characters in force).
TEST(FastStatements, EditedMovesOfEdgeValues) {
  const Kind x{OP_NSU, 18, -6};
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l =
      cobexec::testing::load_path(files.write("e.obj", cobexec::testing::assemble(edit_source(x, false))));
  ASSERT_EQ(l.result, 1);
  int size = bytes_of(x) + 18;
  for (const EditCase &c : kEditCases) size += static_cast<int>(std::strlen(c.picture));
  std::vector<uint64_t> values = {0, 999999999999999999ull, 500000, 1000000, 999999, 100000000000000000ull};
  for (uint64_t p = 1; p < 1000000000000000000ull; p *= 10) {
    values.push_back(p);
    values.push_back(p - 1);
    values.push_back(p * 7 + 3);
  }
  const unsigned char saved_point = Adecimal_point, saved_fill = Asuppress_char;
  struct Setting {
    unsigned char point, fill;
  };
  const Setting kSettings[] = {{0, ' '}, {',', ' '}, {0, '*'}, {',', '0'}};
  uint64_t taken_total = 0;
  for (const Setting &setting : kSettings) {
    for (const uint64_t m : values) {
      const unsigned char point = setting.point;
      SCOPED_TRACE(::testing::Message() << "point " << int(point) << " fill " << setting.fill << " value " << m);
      std::string start(static_cast<size_t>(size), 'q');
      encode(x, m % 1000000000000000000ull, 0, reinterpret_cast<unsigned char *>(start.data()));
      std::string out[2];
      const auto settings = [&] {
        Adecimal_point = point;
        Asuppress_char = setting.fill;
      };
      for (int fast_on = 0; fast_on < 2; ++fast_on) {
        const Ran r = run_loaded(l.rec, start, fast_on != 0, settings);
        if (fast_on) taken_total += r.statements;
        out[fast_on] = r.bytes;
      }
      Adecimal_point = saved_point;
      Asuppress_char = saved_fill;
      EXPECT_EQ(out[1], out[0]);
      // The suppression character in force is the one written.
      if (m == 0 && setting.fill == '*') {
        EXPECT_NE(out[1].find("*****"), std::string::npos);
      }
    }
  }
  EXPECT_GT(taken_total, 2u * values.size() * 10u);
}

// Random plain pictures (runs of 9, Z, commas and points in any order, up
// to 40 positions and 18 digits) and values of every digit count, both
// ways.
TEST(FastStatements, EditedMovesIntoRandomPlainPictures) {
  std::mt19937_64 rng(7);
  uint64_t taken = 0;
  for (int layout = 0; layout < 12; ++layout) {
    std::vector<std::string> pictures;
    std::vector<EditCase> cases;
    for (int n = 0; n < 16; ++n) {
      static const char kSymbols[] = {'9', 'Z', ',', '.'};
      std::string pic;
      int digits = 0;
      const int positions = 1 + static_cast<int>(rng() % 40);
      while (static_cast<int>(pic.size()) < positions) {
        // Mostly Z before 9, as pictures are written, and now and then
        // runs of one symbol.
        char c = kSymbols[rng() % 4];
        if (c == '9' && digits == 0 && rng() % 2) c = 'Z';
        const int run = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 6) : 1;
        for (int k = 0; k < run && static_cast<int>(pic.size()) < positions; ++k) {
          if ((c == '9' || c == 'Z') && digits == 18) break;
          pic += c;
          digits += c == '9' || c == 'Z';
        }
      }
      if (digits == 0) pic += '9', ++digits;
      pictures.push_back(pic);
      const int scale = -static_cast<int>(rng() % static_cast<unsigned>(digits + 1)) + (rng() % 4 == 0 ? 1 : 0);
      cases.push_back(EditCase{nullptr, digits, scale});
    }
    for (size_t i = 0; i < cases.size(); ++i) cases[i].picture = pictures[i].c_str();
    const Kind x = pick_kind(rng);
    SCOPED_TRACE(::testing::Message() << "layout " << layout << " first picture " << pictures[0]);
    cobexec::testing::ObjectFiles files;
    cobexec::testing::Loaded l =
        cobexec::testing::load_path(files.write("e.obj", cobexec::testing::assemble(edit_source(x, false, cases))));
    ASSERT_EQ(l.result, 1);
    int size = bytes_of(x) + 18;
    for (const std::string &pic : pictures) size += static_cast<int>(pic.size());
    for (int values = 0; values < 40; ++values) {
      std::string start(static_cast<size_t>(size), 'q');
      fill(rng, x, reinterpret_cast<unsigned char *>(start.data()));
      std::string out[2];
      for (int fast_on = 0; fast_on < 2; ++fast_on) {
        const Ran r = run_loaded(l.rec, start, fast_on != 0);
        if (fast_on) taken += r.statements;
        out[fast_on] = r.bytes;
      }
      EXPECT_EQ(out[1], out[0]) << "value bytes " << ::testing::PrintToString(start.substr(0, static_cast<size_t>(bytes_of(x))));
    }
  }
  EXPECT_GT(taken, 12u * 40u * 8u);
}

// A MOVE to an item of BLANK WHEN ZERO is left to the instructions, its
// picture plain or not: zero gives spaces, another value the digits.
TEST(FastStatements, EditedMoveBlankWhenZeroIsLeftToTheInstructions) {
  const std::string src =
      "        .program BWZ\n        .version 73\n        .convflags 0x0002\n"
      "        .stackwords 4\n        .data\nX: .space 5\nE: .space 10\n"
      "        .desc\n        .word 0\nDX: .descriptor type=26, size=5, at=X, digits=9, scale=-2\n"
      "PIC: .picture \"ZZZ,ZZ9.99\"\n        .code\n"
      "        LdBNum DX\n        StNumEditBA 1\n        LdBNum DX\n        .byte 226\n"
      "        .std 0, E, PIC << 16 | 10, 1, 8, -2\n        .end\n";
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l = cobexec::testing::load_path(files.write("b.obj", cobexec::testing::assemble(src)));
  ASSERT_EQ(l.result, 1);
  struct Case {
    uint64_t value;
    const char *edited;
  };
  const Case kCases[] = {{0, "          "}, {123456, "  1,234.56"}, {1, "      0.01"}};
  const Kind x{OP_NPS, 9, -2};
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value);
    unsigned char start[15];
    std::memset(start, 'q', sizeof start);
    encode(x, c.value, 0xC, start);
    std::memcpy(l.rec->dseg[0], start, sizeof start);
    Aset_pgm(l.rec);
    init_convert();
    fresh_registers();
    cobexec::interp::reset_loop_state();
    const uint64_t before = fast::g_statements;
    run_pgm(1);
    EXPECT_EQ(fast::g_statements, before);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(l.rec->dseg[0]) + 5, 10), c.edited);
  }
}

}  // namespace

namespace {

// A plan is made once per place; a descriptor or code byte that changes
// under it (as when another program comes to the same place) is seen at the
// next use.
TEST(FastStatements, PlansFollowChangedCodeAndDescriptors) {
  const Layout l{{OP_NPS, 9, -2},
                 {OP_NPS, 9, -2},
                 {OP_NPS, 9, -2},
                 {{OP_NPS, 9, -2}, {OP_NPS, 9, -2}, {OP_NPS, 9, -2},
                  {OP_NPS, 9, -2}, {OP_NPS, 9, -2}, {OP_NPS, 9, -2}}};
  Program p(l);
  ASSERT_TRUE(p.ok());
  std::string start(static_cast<size_t>(p.size), '\0');
  unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
  encode(l.x, 123456789, 0xC, b);
  encode(l.y, 987654321, 0xD, b + 5);
  encode(l.z, 5000, 0xC, b + 10);
  expect_same(p, start);
  ProgramRecord *rec = p.loaded.rec;
  {
    SCOPED_TRACE("the operand's scale and the receiver's digits change");
    rec->std[2].scale = -5;
    rec->std[4].digits = 7;
    expect_same(p, start);
  }
  {
    SCOPED_TRACE("the first ADD becomes a SUBTRACT");
    unsigned char *code = rec->cseg[0];
    const unsigned char add_then_store[] = {kelmo::op::AddAB, 0, 2, kelmo::op::StNumBA, 0, 4};
    unsigned char *at = nullptr;
    for (uint32_t i = 0; i + sizeof add_then_store <= rec->cseg_size[0] && !at; ++i)
      if (std::memcmp(code + i, add_then_store, sizeof add_then_store) == 0) at = code + i;
    ASSERT_NE(at, nullptr);
    const Program::Outcome before = p.run(start, true);
    *at = kelmo::op::SubAB;
    fast::invalidate();  // as every writer of code does
    expect_same(p, start);
    EXPECT_NE(p.run(start, true).bytes, before.bytes);
    SCOPED_TRACE("back to an ADD, and another program loaded");
    *at = kelmo::op::AddAB;
    Program other(l);  // the load drops the plans
    ASSERT_TRUE(other.ok());
    expect_same(p, start);
    EXPECT_EQ(p.run(start, true).bytes, before.bytes);
  }
  {
    SCOPED_TRACE("the reload at a comparison's jump target becomes a store of opB");
    unsigned char *code = rec->cseg[0];
    unsigned char *target = nullptr;
    for (uint32_t i = 0; i + 6 <= rec->cseg_size[0] && !target; ++i)
      if (code[i] == kelmo::op::CmpNumBGtA && code[i + 3] == kelmo::op::JmpNC)
        target = code + i + 6 + static_cast<int16_t>(code[i + 4] << 8 | code[i + 5]);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target[0], kelmo::op::LdBNum);
    // X not above Y: the jump is taken, to the instruction patched.
    encode(l.x, 5, 0xD, b);
    encode(l.y, 987654321, 0xC, b + 5);
    const Program::Outcome before = p.run(start, true);
    EXPECT_GT(before.statements, 0u);
    const unsigned char store_b[] = {kelmo::op::StNumBA, 0, 9};
    std::memcpy(target, store_b, sizeof store_b);
    fast::invalidate();
    expect_same(p, start);
    EXPECT_NE(p.run(start, true).bytes, before.bytes);
    // X above Y: the way that reloads opB, on which the comparison makes
    // none (the other way still reads it).
    encode(l.x, 987654321, 0xC, b);
    encode(l.y, 5, 0xC, b + 5);
    expect_same(p, start);
    encode(l.x, 5, 0xD, b);
    encode(l.y, 987654321, 0xC, b + 5);
  }
  fast::forget_plans();
}

}  // namespace

namespace {

// A comparison that reads opB behind one way only: opB is made on that way
// (as the load leaves it: the compared item) and not on the other, which
// loads it again. The loop takes both ways; R stores opB on the first,
// where no statement of the region has made opB since the loop began (a
// missing opB would store an older value). A Fill lies between the other
// way's jump and its load. The first way reads opB through a store, or
// through an ADD (where the region ends: a way into it is no text run,
// which would make opB itself).
TEST(FastStatements, OpBMadeOnlyOnTheWayThatReadsIt) {
  for (const char *reader : {"        StNumBA 3\n", "        AddAB 3\n        StNumBA 3\n"}) {
  SCOPED_TRACE(reader);
  const std::string source =
      "        .program WAYS\n        .version 73\n        .data\n"
      "X:      .value x\"000000000C\"\nY:      .value x\"000000009C\"\n"
      "R:      .value x\"000000000C\"\nS:      .value x\"000000000C\"\n"
      "N:      .value \"000\"\nC40:    .value \"40\"\nF:      .space 4\n"
      "        .desc\n        .word 0\n"
      "DX:     .descriptor type=29, size=5, at=X, digits=9\n"
      "DY:     .descriptor type=29, size=5, at=Y, digits=9\n"
      "DN:     .descriptor type=16, size=3, at=N, digits=3\n"
      "D40:    .descriptor type=16, size=2, at=C40, digits=2\n"
      "        .code\n"
      "TOP:    Ext 7\n        AddAB 1\n        StNumBA 1\n"           // ADD 1 TO X
      "        LdBNum DY\n        StNumBA 4\n"                         // MOVE Y TO S
      "        LdBNum DX\n        CmpNumBGtA DY\n        JmpNC LOW\n"  // IF X > Y
      + std::string(reader) + "        Jmp ON\n"                       // R := opB (X) (+ R)
      "LOW:    Fill F, 'f', 4\n        LdBNum DX\n        AddAB 3\n        StNumBA 3\n"
      "ON:     Ext 7\n        AddAB 5\n        StNumBA 5\n"             // ADD 1 TO N
      "        LdBNum DN\n        CmpNumBLtA D40\n        JmpC TOP\n"
      "        LdBNum DX\n        .byte 226\n"
      "        .std 0, X, 5, 29, 9, 0\n        .std 0, Y, 5, 29, 9, 0\n"
      "        .std 0, R, 5, 29, 9, 0\n        .std 0, S, 5, 29, 9, 0\n"
      "        .std 0, N, 3, 16, 3, 0\n        .end\n";
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l = cobexec::testing::load_path(files.write("w.obj", cobexec::testing::assemble(source)));
  ASSERT_EQ(l.result, 1);
  const std::string start(reinterpret_cast<char *>(l.rec->dseg[0]), 29);
  const Ran slow = run_loaded(l.rec, start, false);
  const Ran fast = run_loaded(l.rec, start, true);
  EXPECT_EQ(fast.bytes, slow.bytes);
  EXPECT_EQ(fast.instructions, slow.instructions);
  EXPECT_GT(fast.statements, 40u);
  // X ran from 1 to 40: R holds the last X above 9 (40), S holds Y.
  if (reader[8] == 'S') {
    EXPECT_EQ(std::string(slow.bytes, 10, 5), std::string("\x00\x00\x00\x04\x0F", 5));
  }
  EXPECT_EQ(std::string(slow.bytes, 25, 4), "ffff");
  fast::forget_plans();
  }
}

// Values stored into and loaded from binary items are carried to later
// loads of the region only where the item's width holds every value of
// its digits: a narrower one keeps fewer digits, and its reload must read
// what the store left. X moves to B, B (now carried or read) is added to X
// into R, and B is compared with X; each both ways.
TEST(FastStatements, BinaryValuesCarriedOnlyWhereTheWidthHoldsThem) {
  struct Case {
    const char *what;
    int type, size, digits;
  };
  const Case kCases[] = {
      {"unsigned 9(4) in 2 bytes", OP_NBU, 2, 4},  {"signed 9(4) in 2 bytes", OP_NBS, 2, 4},
      {"unsigned 9(4) in 1 byte", OP_NBU, 1, 4},   {"signed 9(4) in 1 byte", OP_NBS, 1, 4},
      {"signed 9(5) in 2 bytes", OP_NBS, 2, 5},    {"unsigned 9(5) in 2 bytes", OP_NBU, 2, 5},
      {"signed 9(9) in 4 bytes", OP_NBS, 4, 9},    {"signed 9(18) in 8 bytes", OP_NBS, 8, 18},
      {"unsigned 9(18) in 8 bytes", OP_NBU, 8, 18},
  };
  const char *kValues[] = {"000000000C", "000000001C", "000000001D", "000000255C", "000000300C",
                           "000000300D", "000009999D", "000040000C", "000070000D", "000000000D"};
  for (const Case &c : kCases)
    for (const char *v : kValues) {
      SCOPED_TRACE(std::string(c.what) + ", X " + v);
      const std::string b = ", " + std::to_string(c.size) + ", " + std::to_string(c.type) + ", " +
                            std::to_string(c.digits) + ", 0\n";
      const std::string source =
          "        .program BINS\n        .version 73\n        .data\n"
          "X:      .value x\"" + std::string(v) + "\"\nB:      .space " + std::to_string(c.size) +
          "\nR:      .space 10\nF:      .space 1\n"
          "        .desc\n        .word 0\n"
          "DX:     .descriptor type=26, size=5, at=X, digits=9\n"
          "        .code\n"
          "        LdBNum DX\n        StNumBA 2\n"                              // MOVE X TO B
          "        LdBNumI 2\n        AddAB 1\n        StNumBA 3\n"              // R = B + X
          "        LdBNumI 2\n        CmpNumBLtA DX\n        JmpNC L1\n"      // IF B < X
          "        LdBNum DX\n        Fill1 F, 'l'\n        Jmp L2\n"
          "L1:     LdBNum DX\n        Fill1 F, 'n'\n"
          "L2:     LdBNum DX\n        .byte 226\n"
          "        .std 0, X, 5, 26, 9, 0\n        .std 0, B" + b +
          "        .std 0, R, 10, 26, 18, 0\n        .end\n";
      cobexec::testing::ObjectFiles files;
      cobexec::testing::Loaded l = cobexec::testing::load_path(files.write("b.obj", cobexec::testing::assemble(source)));
      ASSERT_EQ(l.result, 1);
      const std::string start(reinterpret_cast<char *>(l.rec->dseg[0]), static_cast<size_t>(5 + c.size + 11));
      const Ran slow = run_loaded(l.rec, start, false);
      const Ran fast = run_loaded(l.rec, start, true);
      EXPECT_EQ(fast.bytes, slow.bytes);
      EXPECT_EQ(fast.instructions, slow.instructions);
      EXPECT_GT(fast.statements, 0u);
      fast::forget_plans();
    }
}

// A compiled picture holds while the picture bytes are the same.
TEST(FastStatements, CompiledPictureFollowsAChangedPicture) {
  const Kind x{OP_NPS, 5, 0};
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l =
      cobexec::testing::load_path(files.write("e.obj", cobexec::testing::assemble(edit_source(x, false))));
  ASSERT_EQ(l.result, 1);
  int size = bytes_of(x) + 18;
  for (const EditCase &c : kEditCases) size += static_cast<int>(std::strlen(c.picture));
  std::string start(static_cast<size_t>(size), 'q');
  encode(x, 42, 0xC, reinterpret_cast<unsigned char *>(start.data()));
  auto run = [&](bool fast_on) { return run_loaded(l.rec, start, fast_on).bytes; };
  const std::string before = run(true);
  EXPECT_EQ(before, run(false));
  // "ZZZZ9" (std entry 3) becomes "9ZZZ9": 42 then shows a leading zero.
  unsigned char *pic = Ainterp->desc + 2 * static_cast<size_t>(l.rec->std[3].word2);
  ASSERT_EQ(pic[cobexec::edit::kPictureStart], 'Z');
  ASSERT_EQ(pic[cobexec::edit::kPictureStart + 1], 4);
  pic[cobexec::edit::kPictureStart] = '9';
  pic[cobexec::edit::kPictureStart + 1] = 1;
  pic[cobexec::edit::kPictureStart + 2] = 'Z';  // was '9', 1: now Z 1 (the 9 count follows)
  const std::string general = run(false);
  EXPECT_EQ(run(true), general);
  EXPECT_NE(general, before);
  fast::forget_plans();
}

}  // namespace

namespace {

// Regions: statements joined by jumps, a PERFORM and its paragraph end,
// comparisons and their jumps, a statement with ON SIZE ERROR (which the
// region leaves to the instructions) between taken ones, reloads of items
// just stored and an item over another one's bytes, the whole in a loop long
// enough for the thousandth-instruction check to fall among the statements.
// Two statements are followed by a read of opB: one always, and the
// paragraph's when it is performed the second time (its end then returns
// to the read), so they must be left to the instructions there.
// Std entries: 1 X, 2 Y, 3 Z, 4 to 9 R1 to R6, 10 OV (two digits over R1's
// first bytes), 11 CNT, 12 ED (an edited item over R4's first bytes).
// conventions: the sign conventions' bits of the conventions word (the
// PERFORM stack's is always set).
std::string region_source(const Layout &l, int round_places, int conventions = 0) {
  const char *rn[6] = {"R1", "R2", "R3", "R4", "R5", "R6"};
  std::string s = "        .program REGION\n        .version 73\n        .convflags " +
                  std::to_string(0x0002 | conventions) + "\n        .stackwords 4\n        .data\n";
  s += item_line("X", l.x) + item_line("Y", l.y) + item_line("Z", l.z);
  for (int i = 0; i < 6; ++i) s += item_line(rn[i], l.r[i]);
  s += "CNT: .space 3\nLIM: .space 3\nPAD: .space 2\n        .desc\n        .word 0\n";
  s += desc_line("DX", "X", l.x) + desc_line("DY", "Y", l.y) + desc_line("DZ", "Z", l.z);
  s += desc_line("DR1", "R1", l.r[0]) + desc_line("DR2", "R2", l.r[1]) +
       desc_line("DR3", "R3", l.r[2]) + desc_line("DR6", "R6", l.r[5]);
  const Kind ov{OP_NSU, 2, 0}, cnt{OP_NSU, 3, 0};
  s += desc_line("DOV", "R1", ov) + desc_line("DCNT", "CNT", cnt) + desc_line("DLIM", "LIM", cnt);
  s += "P-PARA: .para PARA, 1\nP-LAST: .para LAST, 2\nPIC: .picture \"999\"\n        .code\n";
  s += "TOP:    LdBNum DX\n        AddAB 2\n        StNumBA 4\n"                 // R1 = X + Y
       "        LdBNum DR1\n        AddAB 3\n        StNumBA 5\n"                 // R2 = R1 + Z
       "        Jmp A1\n"
       "B1:     LdBNum DR2\n        CmpNumBGtA DX\n        JmpNC C1\n"           // IF R2 > X
       "        PerformR P-PARA\n"
       "        Ext 7\n        AddAB 6\n        StNumBA 6\n"                      // ADD 1 TO R3
       "C1:     LdBNum DY\n        MultAB 5\n        Round " +
       std::to_string(round_places) + "\n        StNumBA 7\n"                     // R4 = Y * R2 ROUNDED
       "        LdBNum DX\n        StNumEditBA 12\n"                             // MOVE X TO ED, over R4
       "        LdBNum DY\n        AddAB 7\n        StNumBA 9\n"                  // R6 = Y + R4
       "        LdBNum DX\n        SubAB 4\n        StNumSizBA 8\n        JmpNC D1\n"  // R5 = X - R1
       "        Ext 7\n        StNumBA 10\n"                                      // ON SIZE ERROR MOVE 1 TO OV
       "D1:     LdBNum DR1\n        AddAB 7\n        StNumBA 9\n"                 // R6 = R1 + R4
       "        StNumSizBA 8\n"                                                    // and R5, from opB
       "        LdBNum DOV\n        AddAB 4\n        StNumBA 10\n"                // OV = OV + R1
       "        LdBNum DR1\n        CmpNumBEqA DR6\n        JmpC E1\n"           // IF R1 NOT = R6
       "        Ext 7\n        AddAB 6\n        StNumBA 6\n"                      // ADD 1 TO R3
       "E1:     Ext 7\n        AddAB 11\n        StNumBA 11\n"                    // ADD 1 TO CNT
       "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
       "        PerformR P-PARA\n        StNumSizBA 8\n"  // PARA once more, opB read behind it
       "        PerformR P-LAST\n"                         // the run ends with its end's condition
       "        LdBNum DX\n        .byte 226\n"
       "A1:     LdBNum DOV\n        AddAB 1\n        StNumBA 10\n"              // OV = OV + X, over R1
       "        LdBNum DR1\n        SubAB 3\n        StNumBA 6\n        Jmp B1\n"  // R3 = R1 - Z
       "PARA:   LdBNum DR3\n        AddAB 1\n        StNumBA 5\n        ParaEndR 1\n"  // R2 = R3 + X
       "LAST:   LdBNumI 6\n        AddAB 2\n        StNumBA 5\n"                 // R2 = R3 + Y
       "        LdBNumI 4\n        SubAB 1\n        StNumBA 9\n"                   // R6 = R1 - X
       "        LdBNumI 9\n        CmpNumBLtA DR2\n        JmpC Z0\n"             // IF R6 < R2
       "        LdBNumI 2\n        StNumEditBA 12\n"                              // MOVE Y TO ED
       "Z0:     LdBNum DX\n        CmpNumBGtA DY\n        JmpNC Z1\n"             // opA: Y, as compared
       "Z1:     ParaEndR 2\n";
  s += std_line("X", l.x) + std_line("Y", l.y) + std_line("Z", l.z);
  for (int i = 0; i < 6; ++i) s += std_line(rn[i], l.r[i]);
  s += "        .std 0, R1, 2, 16, 2, 0\n        .std 0, CNT, 3, 16, 3, 0\n"
       "        .std 0, R4, PIC << 16 | 3, 0, 3, 0\n        .end\n";
  return s;
}

struct RegionProgram {
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded loaded;
  int size = 0;
  RegionProgram(const Layout &l, int round_places, int conventions = 0)
      : RegionProgram(region_source(l, round_places, conventions), data_size(l) - 2 + 8) {}
  // Another looping program, whose data (size bytes) is compared.
  RegionProgram(const std::string &source, int data_bytes) : size(data_bytes) {
    loaded = cobexec::testing::load_path(files.write("r.obj", cobexec::testing::assemble(source)));
  }
  bool ok() const { return loaded.result == 1; }
  unsigned char *data() const { return loaded.rec->dseg[0]; }

  // The region from the program's first instruction on the data start,
  // within budget; the PERFORM stack's top is put back (a region stopped
  // inside a paragraph leaves its entry).
  fast::Done first_region(const std::string &start, uint32_t budget) {
    std::memcpy(data(), start.data(), start.size());
    Aset_pgm(loaded.rec);
    init_convert();
    fresh_registers();
    unsigned char *const top = Arca.perfTop;
    const fast::Done d = fast::statement(loaded.rec->cseg[0], budget);
    Arca.perfTop = top;
    return d;
  }

  struct Outcome {
    std::string bytes;
    uint32_t instructions;
    uint64_t statements, joined;  // joined: taken after the first of their region
    long perform_depth;
    std::string perform_entries;  // the stack's bytes from the top the run started at
    int condition;
    // opA as the last store left it, and the scale it set.
    unsigned char *a_address;
    int64_t a_size;
    int a_type, a_digits, a_scale, q_scale, a_value_inside;
  };
  // prepare (when given): what the run is to find just before it starts.
  Outcome run(const std::string &start, bool fast_on, const std::function<void()> &prepare = {}) {
    std::memcpy(data(), start.data(), start.size());
    Aset_pgm(loaded.rec);
    init_convert();
    fresh_registers();
    unsigned char *top = Arca.perfTop;
    const ThreadRecord *t = ApCurThread;
    const unsigned char *limit =
        static_cast<unsigned char *>(t->perform_stack) + Aperform_capacity(t) * kPerformEntrySize;
    const size_t watched = top + 2 * kPerformEntrySize <= limit ? 2 * kPerformEntrySize : 0;
    std::memset(top, 0x5A, watched);  // the entries the run writes
    cobexec::interp::reset_loop_state();
    if (prepare) prepare();
    fast::g_enabled = fast_on;
    const uint64_t before = fast::g_statements, regions = fast::g_regions;
    run_pgm(1);
    fast::g_enabled = true;
    const Outcome o{std::string(reinterpret_cast<char *>(data()), static_cast<size_t>(size)),
                    cobexec::interp::instruction_count(), fast::g_statements - before,
                    (fast::g_statements - before) - (fast::g_regions - regions),
                    static_cast<long>(Arca.perfTop - top),
                    std::string(reinterpret_cast<const char *>(top), watched), Arca.condition,
                    opA.address, opA.size, opA.type, opA.digits, opA.scale, q_decimal, opA.valueInside};
    Arca.perfTop = top;  // (a run that stops in a performed paragraph leaves its entry)
    return o;
  }
};

// Start values: the operands' as fill() makes them, receivers stale, the
// loop counter at 0 and its limit at lim.
std::string region_start(std::mt19937_64 &rng, const Layout &l, int size, int lim) {
  std::string s = random_start(rng, l, size);
  const size_t at = static_cast<size_t>(size) - 8;
  const std::string counter = "000" + std::string(1, static_cast<char>('0' + lim / 100)) +
                              static_cast<char>('0' + lim / 10 % 10) + static_cast<char>('0' + lim % 10);
  s.replace(at, 6, counter);
  s[at + 6] = s[at + 7] = '-';
  return s;
}

// Start values with X = 12, Y = 3 and Z = 1 (items of `width` bytes each),
// so that the statements that read them stay within their digits.
std::string small_start(uint64_t seed, const Layout &l, int size, int lim, size_t width) {
  std::mt19937_64 rng(seed);
  std::string start = region_start(rng, l, size, lim);
  unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
  encode(l.x, 12, 0, b);
  encode(l.y, 3, 0, b + width);
  encode(l.z, 1, 0, b + 2 * width);
  return start;
}

void expect_same_region(RegionProgram &p, const std::string &start) {
  const RegionProgram::Outcome general = p.run(start, false);
  const RegionProgram::Outcome quick = p.run(start, true);
  EXPECT_EQ(general.statements, 0u);
  EXPECT_EQ(quick.bytes, general.bytes);
  EXPECT_EQ(quick.instructions, general.instructions);
  EXPECT_EQ(quick.perform_depth, general.perform_depth);
  EXPECT_EQ(quick.perform_entries, general.perform_entries);
  EXPECT_EQ(quick.condition, general.condition);
  EXPECT_EQ(quick.a_address, general.a_address);
  EXPECT_EQ(quick.a_size, general.a_size);
  EXPECT_EQ(quick.a_type, general.a_type);
  EXPECT_EQ(quick.a_digits, general.a_digits);
  EXPECT_EQ(quick.a_scale, general.a_scale);
  EXPECT_EQ(quick.q_scale, general.q_scale);
  EXPECT_EQ(quick.a_value_inside, general.a_value_inside);
}

TEST(FastRegions, RandomItemsAndValuesAsTheInstructionsGive) {
  std::mt19937_64 rng(20261220);
  uint64_t taken = 0, joined = 0;
  for (int layout = 0; layout < 100; ++layout) {
    Layout l{pick_kind(rng), pick_kind(rng), pick_kind(rng), {}};
    for (Kind &k : l.r) k = pick_kind(rng);
    const int places = static_cast<int>(rng() % 19);
    RegionProgram p(l, places);
    ASSERT_TRUE(p.ok()) << region_source(l, places);
    for (int values = 0; values < 6; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values);
      // Up to 60 rounds of about 35 instructions: the thousandth-instruction
      // check falls at a different place of the loop each time.
      const std::string start = region_start(rng, l, p.size, static_cast<int>(rng() % 61));
      const uint64_t s0 = fast::g_statements, r0 = fast::g_regions;
      expect_same_region(p, start);
      taken += fast::g_statements - s0;
      joined += (fast::g_statements - s0) - (fast::g_regions - r0);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Regions of more than one statement ran, through every kind of join.
  EXPECT_GT(joined, taken / 4);
}

// A loop over more items than carry values: 70 display items V0 to V69,
// each pass adding each into the next (the high-order digit dropped), a
// six-digit item over V40 and V41 added into V0 (its bytes overlap two
// ids), a comparison of two late items and an ADD behind it. The ids
// beyond 31 carry values like the first ones, the items beyond the last
// id are read from their bytes, and a store drops the values of every id
// it overlaps: both ways give the same bytes.
std::string many_items_source(int items) {
  std::string s = "        .program MANY\n        .version 73\n        .convflags 0x0002\n        .stackwords 4\n"
                  "        .data\nCNT:    .space 3\nLIM:    .space 3\n";
  for (int i = 0; i < items; ++i) s += "V" + std::to_string(i) + ":    .space 3\n";
  s += "        .desc\n        .word 0\n"
       "DCNT:   .descriptor type=16, size=3, at=CNT, digits=3\n"
       "DLIM:   .descriptor type=16, size=3, at=LIM, digits=3\n"
       "DG:     .descriptor type=16, size=6, at=V40, digits=6\n";
  for (int i = 0; i < items; ++i)
    s += "D" + std::to_string(i) + ":    .descriptor type=16, size=3, at=V" + std::to_string(i) + ", digits=3\n";
  s += "        .code\nTOP:    LdBNum D0\n";
  for (int i = 0; i + 1 < items; ++i) {
    if (i) s += "        LdBNum D" + std::to_string(i) + "\n";
    s += "        AddAB S" + std::to_string(i + 1) + "\n        StNumBA S" + std::to_string(i + 1) + "\n";
  }
  s += "        LdBNum DG\n        AddAB S0\n        StNumBA S0\n"
       "        LdBNum D45\n        CmpNumBGtA D46\n        JmpNC SKIP\n"
       "        Ext 7\n        AddAB S47\n        StNumBA S47\n"
       "SKIP:   Ext 7\n        AddAB SCNT\n        StNumBA SCNT\n"
       "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
       "        LdBNum D0\n        .byte 226\n"
       "SCNT:   .std 0, CNT, 3, 16, 3, 0\n";
  for (int i = 0; i < items; ++i)
    s += "S" + std::to_string(i) + ":    .std 0, V" + std::to_string(i) + ", 3, 16, 3, 0\n";
  return s + "        .end\n";
}

TEST(FastRegions, MoreItemsThanCarryValuesAsTheInstructionsGive) {
  constexpr int kItems = 70;
  const std::string source = many_items_source(kItems);
  RegionProgram p(source, 6 + 3 * kItems);
  ASSERT_TRUE(p.ok()) << source;
  std::mt19937_64 rng(20270102);
  uint64_t taken = 0;
  for (int values = 0; values < 12; ++values) {
    SCOPED_TRACE(::testing::Message() << "values " << values);
    std::string start = "000";
    const int lim = 1 + static_cast<int>(rng() % 40);
    start += static_cast<char>('0' + lim / 100);
    start += static_cast<char>('0' + lim / 10 % 10);
    start += static_cast<char>('0' + lim % 10);
    for (int i = 0; i < 3 * kItems; ++i) start += static_cast<char>('0' + rng() % 10);
    const uint64_t s0 = fast::g_statements;
    expect_same_region(p, start);
    taken += fast::g_statements - s0;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(taken, 12u * kItems);
}

// The sign conventions of the packed stores: a positive signed packed
// item written with C, F or B (which a load does not take, so a reload of
// the item is left to the instructions), an unsigned-packed (NPP) item
// with F or C. Layouts of packed and display items, values of both signs.
TEST(FastRegions, SignConventionsAsTheInstructionsGive) {
  struct Case {
    const char *what;
    int conventions;
  };
  const Case kCases[] = {
      {"positive F", 0},
      {"positive C: encoded positive signs", 0x04},
      {"positive C: negative signs as minus 16", 0x80},
      {"positive B", 0x14},
      {"NPP positive C", 0x24},
      {"positive B, NPP positive C", 0x34},
  };
  static const int kTypes[] = {OP_NSU, OP_PACKED_NOSIGN, OP_NPS, OP_NPS, OP_NPP};
  std::mt19937_64 rng(20261221);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    uint64_t taken = 0;
    for (int layout = 0; layout < 12; ++layout) {
      Layout l;
      for (Kind *k : {&l.x, &l.y, &l.z, &l.r[0], &l.r[1], &l.r[2], &l.r[3], &l.r[4], &l.r[5]}) {
        *k = Kind{kTypes[rng() % 5], 1 + static_cast<int>(rng() % 18), -static_cast<int>(rng() % 4)};
      }
      const int places = static_cast<int>(rng() % 4);
      RegionProgram p(l, places, c.conventions);
      ASSERT_TRUE(p.ok()) << region_source(l, places, c.conventions);
      for (int values = 0; values < 6; ++values) {
        SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values);
        const std::string start = region_start(rng, l, p.size, static_cast<int>(rng() % 20));
        const uint64_t s0 = fast::g_statements;
        expect_same_region(p, start);
        taken += fast::g_statements - s0;
        if (::testing::Test::HasFailure()) return;
      }
    }
    EXPECT_GT(taken, 0u);
  }
}

// The same plans run again after the program's sign conventions change
// (the plans kept): each check finds the settings it worked its receivers
// out under no longer hold, and works them out again.
TEST(FastRegions, SignConventionsChangedUnderTheSamePlans) {
  static const int kConventions[] = {0, 0x04, 0x14, 0x24, 0, 0x34, 0x80};
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_PACKED_NOSIGN, OP_NPS, OP_NPP};
  std::mt19937_64 rng(20261227);
  for (int layout = 0; layout < 8; ++layout) {
    Layout l;
    for (Kind *k : {&l.x, &l.y, &l.z, &l.r[0], &l.r[1], &l.r[2], &l.r[3], &l.r[4], &l.r[5]})
      *k = Kind{kTypes[rng() % 5], 1 + static_cast<int>(rng() % 18), -static_cast<int>(rng() % 4)};
    RegionProgram p(l, 2, 0);
    ASSERT_TRUE(p.ok());
    uint64_t taken = 0;
    for (const int conventions : kConventions) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " conventions " << conventions);
      p.loaded.rec->cvt.flags = static_cast<uint16_t>(0x0002 | conventions);
      const std::string start = region_start(rng, l, p.size, static_cast<int>(rng() % 20));
      const uint64_t s0 = fast::g_statements;
      expect_same_region(p, start);
      taken += fast::g_statements - s0;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(taken, 0u);
  }
}

// A receiver that ends at the data's last byte (the page behind it is
// not mapped, so a store that writes a byte past the item faults there):
// R = X, ADD 1 TO R, R = X - R in a loop of three rounds, for receivers
// of every kind and length, X every run of nines, zero, the largest
// value and a power of ten, of both signs; packed receivers under each
// sign convention.
std::string last_bytes_source(const Kind &r, int conventions, int *data_bytes) {
  const Kind x{OP_NPS, 18, 0}, cnt{OP_NSU, 3, 0};
  const int used = bytes_of(x) + 6 + bytes_of(r);
  const int pad = 8 - used % 8;
  *data_bytes = pad + used;
  std::string s = "        .program LAST\n        .version 73\n        .convflags " +
                  std::to_string(0x0002 | conventions) + "\n        .stackwords 4\n        .data\n";
  s += "PAD: .space " + std::to_string(pad) + "\n" + item_line("X", x) + "CNT: .space 3\nLIM: .space 3\n" +
       item_line("R", r) + "        .desc\n        .word 0\n";
  s += desc_line("DX", "X", x) + desc_line("DR", "R", r) + desc_line("DCNT", "CNT", cnt) +
       desc_line("DLIM", "LIM", cnt);
  s += "        .code\n"
       "TOP:    LdBNum DX\n        StNumBA 2\n"                // R = X
       "        Ext 7\n        AddAB 2\n        StNumBA 2\n"     // ADD 1 TO R
       "        LdBNum DX\n        SubAB 2\n        StNumBA 2\n"  // R = X - R
       "        Ext 7\n        AddAB 3\n        StNumBA 3\n"     // ADD 1 TO CNT
       "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
       "        LdBNum DX\n        .byte 226\n";
  s += std_line("X", x) + std_line("R", r) + std_line("CNT", cnt) + "        .end\n";
  return s;
}

TEST(FastRegions, StoresIntoTheDataLastBytesAsTheInstructionsGive) {
  std::vector<uint64_t> values = {0, 999999999999999999ull, 100000000000000000ull};
  for (uint64_t nines = 9; nines < 999999999999999999ull; nines = nines * 10 + 9) values.push_back(nines);
  std::vector<Kind> kinds;
  for (const int type : {OP_NPS, OP_NPP, OP_PACKED_NOSIGN, OP_NSU, OP_NSS, OP_NBS, OP_NBU})
    for (int digits = 1; digits <= 18; ++digits) kinds.push_back(Kind{type, digits, 0});
  for (const int type : {OP_NBS, OP_NBU})
    for (int size = 1; size <= 8; ++size) kinds.push_back(Kind{type, std::min(18, 2 * size + 1), 0, size});
  std::mt19937_64 rng(20261229);
  for (const Kind &r : kinds) {
    const bool packed = r.type == OP_NPS || r.type == OP_NPP;
    for (const int conventions : {0, 0x04, 0x14, 0x24, 0x80}) {
      if (conventions && !packed) break;
      int size = 0;
      const std::string src = last_bytes_source(r, conventions, &size);
      RegionProgram p(src, size);
      ASSERT_TRUE(p.ok()) << src;
      ASSERT_EQ(p.loaded.rec->dseg_size[0], static_cast<uint32_t>(size));
      uint64_t taken = 0;
      for (const uint64_t x : values) {
        for (const int sign : {0xC, 0xD}) {
          SCOPED_TRACE(::testing::Message() << "type " << r.type << " digits " << r.digits << " size "
                                            << bytes_of(r) << " conventions " << conventions << " value " << x
                                            << " sign " << sign);
          std::string start(static_cast<size_t>(size), '\0');
          for (char &c : start) c = static_cast<char>(rng());
          const int at = size - bytes_of(r) - 6 - bytes_of(Kind{OP_NPS, 18, 0});
          encode(Kind{OP_NPS, 18, 0}, x, sign, reinterpret_cast<unsigned char *>(start.data()) + at);
          start.replace(static_cast<size_t>(size - bytes_of(r) - 6), 6, "000003");
          const uint64_t s0 = fast::g_statements;
          expect_same_region(p, start);
          taken += fast::g_statements - s0;
          if (::testing::Test::HasFailure()) return;
        }
      }
      EXPECT_GT(taken, 0u);
    }
  }
}

// Chosen layouts: everything fits (the regions run whole, around the loop),
// a size error every round, a carried value that the overlapping store
// must drop, and rounding at a half.
TEST(FastRegions, EdgeCases) {
  struct Case {
    const char *what;
    Layout l;
    int places;
    uint64_t x, y, z;
  };
  const Kind p92{OP_NPS, 9, -2}, d5{OP_NSU, 5, 0}, p18{OP_NPS, 18, -2};
  const Case kCases[] = {
      {"packed items that fit", {p92, p92, p92, {p92, p92, p92, p92, p92, p92}}, 2, 1234567, 7654321, 5000},
      {"a size error every round: R5 too short for X - R1",
       {p18, p18, p18, {p18, p18, p18, p18, {OP_NPS, 1, 0}, p18}}, 2, 99999, 12, 3},
      {"display receivers that OV writes over",
       {d5, d5, d5, {d5, d5, d5, d5, d5, d5}}, 0, 12345, 2, 7},
      {"rounding at a half", {p92, {OP_NSU, 4, -4}, p92, {p92, p92, p92, {OP_NPS, 9, -1}, p92, p92}}, 1, 150, 5000,
       50},
      {"binary items", {{OP_NBS, 9, 0}, {OP_NBU, 4, 0}, {OP_NBS, 18, -2}, {{OP_NBS, 9, 0}, {OP_NBS, 9, 0},
        {OP_NBS, 9, 0}, {OP_NBS, 18, -2}, {OP_NBU, 4, 0, 1}, {OP_NBS, 18, 0}}}, 0, 77, 3, 5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    RegionProgram p(c.l, c.places);
    ASSERT_TRUE(p.ok());
    for (const int lim : {0, 1, 7, 60}) {
      SCOPED_TRACE(::testing::Message() << "rounds " << lim + (lim == 0));
      std::mt19937_64 rng(static_cast<uint64_t>(lim));
      std::string start = region_start(rng, c.l, p.size, lim);
      unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
      encode(c.l.x, c.x, 0xC, b);
      encode(c.l.y, c.y, 0xD, b + bytes_of(c.l.x));
      encode(c.l.z, c.z, 0xC, b + bytes_of(c.l.x) + bytes_of(c.l.y));
      expect_same_region(p, start);
      const RegionProgram::Outcome quick = p.run(start, true);
      EXPECT_GT(quick.joined, 0u);
    }
  }
}

// A std entry moved onto another item after its plan was made: its loads
// and stores are those of the other item's bytes, and values carried for
// either item follow.
TEST(FastRegions, CarriedValuesFollowAMovedStdEntry) {
  const Kind d5{OP_NSU, 5, 0};
  const Layout l{d5, d5, d5, {d5, d5, d5, d5, d5, d5}};
  RegionProgram p(l, 0);
  ASSERT_TRUE(p.ok());
  std::string start = small_start(5, l, p.size, 4, 5);
  expect_same_region(p, start);
  ProgramRecord *rec = p.loaded.rec;
  for (const int entry : {4, 2, 9}) {  // R1 onto R2, Y onto R1, R6 onto X
    SCOPED_TRACE(::testing::Message() << "std entry " << entry);
    const uint64_t address = rec->std[entry].address;
    rec->std[entry].address = rec->std[entry == 4 ? 5 : entry == 2 ? 4 : 1].address;
    expect_same_region(p, start);
    EXPECT_GT(p.run(start, true).joined, 0u);
    rec->std[entry].address = address;
  }
}

// A binary std entry widened after its plan was made, at the same address:
// its stores now write over the next receiver, whose carried value goes.
TEST(FastRegions, CarriedValuesFollowAWidenedStdEntry) {
  const Kind b9{OP_NBS, 9, 0};
  const Layout l{b9, b9, b9, {b9, b9, b9, b9, b9, b9}};
  RegionProgram p(l, 0);
  ASSERT_TRUE(p.ok());
  std::string start = small_start(7, l, p.size, 4, 4);
  expect_same_region(p, start);
  ProgramRecord *rec = p.loaded.rec;
  for (const int entry : {4, 5, 6, 7}) {  // R1 to R4, each over the receiver after it
    SCOPED_TRACE(::testing::Message() << "std entry " << entry);
    rec->std[entry].size = 8;
    expect_same_region(p, start);
    EXPECT_GT(p.run(start, true).joined, 0u);
    rec->std[entry].size = 4;
  }
}

// A region stands for no more instructions than its budget, whatever the
// budget: the loop passes the instructions left before the thousandth.
TEST(FastRegions, StayWithinTheirBudget) {
  // Display items, so that OV over R1 holds digits too.
  const Kind d5{OP_NSU, 5, 0};
  const Layout l{d5, d5, d5, {d5, d5, d5, d5, d5, d5}};
  RegionProgram p(l, 0);
  ASSERT_TRUE(p.ok());
  std::string start = small_start(3, l, p.size, 5, 5);
  p.run(start, true);  // binds the program as a run does
  uint32_t longest = 0;
  for (uint32_t budget = 0; budget <= 120; ++budget) {
    SCOPED_TRACE(::testing::Message() << "budget " << budget);
    const fast::Done d = p.first_region(start, budget);
    EXPECT_LE(static_cast<uint32_t>(d.instructions), budget);
    // The first statement is three instructions: nothing below that.
    EXPECT_EQ(d.instructions == 0, budget < 3);
    // It stops only where the next piece (at most four instructions) would
    // not fit, or at the statement behind the one with ON SIZE ERROR.
    if (budget < 37) {
      EXPECT_LT(budget - static_cast<uint32_t>(d.instructions), 4u);
    }
    longest = std::max(longest, static_cast<uint32_t>(d.instructions));
  }
  // From the top through the statement with ON SIZE ERROR (no size error:
  // its jump taken) to the next one, whose second receiver stores opB
  // (left to the instructions): nine statements and the ADD 1 TO R3 in
  // between, with two jumps, a comparison, the PERFORM, its paragraph's
  // statement and its end.
  EXPECT_EQ(longest, 37u);
}

}  // namespace

namespace {

// While threads share the loop, every comparison counts towards the time
// slice, in the loop's epilogue: a region stops behind each comparison, so
// the count comes out as the instructions make it. (The period is set high
// enough that no switch falls due in the run.)
TEST(FastRegions, WithThreadsEveryComparisonCountsTowardsTheTimeSlice) {
  const Kind p92{OP_NPS, 9, -2};
  const Layout l{p92, p92, p92, {p92, p92, p92, p92, p92, p92}};
  RegionProgram p(l, 2);
  ASSERT_TRUE(p.ok());
  std::mt19937_64 rng(11);
  std::string start = region_start(rng, l, p.size, 30);
  unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
  encode(l.x, 1234567, 0xC, b);
  encode(l.y, 7654321, 0xC, b + 5);
  encode(l.z, 5000, 0xC, b + 10);
  const int threads = AThreadCount;
  const uint16_t period = Aswitch_period;
  AThreadCount = 2;
  Aswitch_period = 60000;
  uint16_t counted[2];
  RegionProgram::Outcome outcome[2];
  for (int fast_on = 0; fast_on < 2; ++fast_on) {
    ASwitchCount = 0;
    outcome[fast_on] = p.run(start, fast_on != 0);
    counted[fast_on] = ASwitchCount;
  }
  AThreadCount = threads;
  Aswitch_period = period;
  ASwitchCount = 0;
  EXPECT_EQ(outcome[1].bytes, outcome[0].bytes);
  EXPECT_EQ(outcome[1].instructions, outcome[0].instructions);
  EXPECT_EQ(counted[1], counted[0]);
  EXPECT_GT(counted[0], 60);  // two comparisons a round
  EXPECT_GT(outcome[1].joined, 0u);
}

}  // namespace

namespace {

// A region checks a plan's descriptor bytes and std entries at its first
// use only. A receiver moved onto them (here W, a one-byte binary item
// given -2 every round) writes them within the region: its statement is
// left to the instructions, and what the next rounds read follows the
// bytes written, as the instructions read them. R = X + Y each round, CNT
// counting the rounds.
TEST(FastRegions, AReceiverOverDescriptorsOrStdEntriesEndsTheRegion) {
  const char *src =
      "        .program DESCW\n        .version 73\n        .convflags 0x0002\n"
      "        .stackwords 4\n        .data\n"
      "X: .space 3\nY: .space 3\nR: .space 5\nW: .space 1\nM2: .space 1\nCNT: .space 2\nLIM: .space 2\n"
      "        .desc\n        .word 0\n"
      "DX: .descriptor type=16, size=3, at=X, digits=3, scale=0\n"
      "DM2: .descriptor type=30, size=1, at=M2, digits=2, scale=0\n"
      "DCNT: .descriptor type=16, size=2, at=CNT, digits=2, scale=0\n"
      "DLIM: .descriptor type=16, size=2, at=LIM, digits=2, scale=0\n"
      "        .code\n"
      "TOP:    LdBNum DX\n        AddAB 2\n        StNumBA 3\n"
      "        LdBNum DM2\n        StNumBA 4\n"
      "        Ext 7\n        AddAB 5\n        StNumBA 5\n"
      "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
      "        LdBNum DX\n        .byte 226\n"
      "        .std 0, X, 3, 16, 3, 0\n        .std 0, Y, 3, 16, 3, 0\n"
      "        .std 0, R, 5, 16, 5, -2\n        .std 0, W, 1, 30, 2, 0\n"
      "        .std 0, CNT, 2, 16, 2, 0\n        .end\n";
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l = cobexec::testing::load_path(files.write("w.obj", cobexec::testing::assemble(src)));
  ASSERT_EQ(l.result, 1);
  ProgramRecord *rec = l.rec;
  ASSERT_EQ(rec->cseg[0][0], kelmo::op::LdBNum);
  unsigned char *dx = rec->xseg + 2 * static_cast<size_t>(rec->cseg[0][1] << 8 | rec->cseg[0][2]);
  ASSERT_EQ(dx[5], 0);  // DX's scale
  const std::string start = std::string("123045") + "00000" + '\0' + '\xFE' + "0006";
  const StdDescriptor y = rec->std[2];
  const uint64_t w_at = rec->std[4].address;
  struct Outcome {
    std::string bytes;
    int dx_scale, y_scale;
    uint64_t statements;
  };
  auto run = [&](bool fast_on) {
    dx[5] = 0;
    rec->std[2] = y;
    const Ran r = run_loaded(rec, start, fast_on);
    return Outcome{r.bytes, static_cast<int8_t>(dx[5]), rec->std[2].scale, r.statements};
  };
  struct Case {
    const char *what;
    unsigned char *w;  // where W's std entry points
    const char *r;     // R as the last round leaves it
  };
  const Case kCases[] = {
      {"W in its place", reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(w_at)), "16800"},
      {"W over DX's scale byte: X reads as 1.23", dx + 5, "04623"},
      {"W over Y's std scale: Y reads as 0.45", reinterpret_cast<unsigned char *>(&rec->std[2].scale), "12345"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    rec->std[4].address = reinterpret_cast<uintptr_t>(c.w);
    const Outcome general = run(false), quick = run(true);
    EXPECT_EQ(quick.bytes, general.bytes);
    EXPECT_EQ(quick.dx_scale, general.dx_scale);
    EXPECT_EQ(quick.y_scale, general.y_scale);
    EXPECT_EQ(general.bytes.substr(6, 5), c.r);
    EXPECT_GT(quick.statements, 0u);
  }
  rec->std[4].address = w_at;
  rec->std[2] = y;
  fast::forget_plans();
}

}  // namespace

namespace {

// The ways between statements: a chain of three Jmps, a PERFORM behind
// two and another behind one, whose paragraph ends through a Jmp and
// returns to two places in turn (a statement and a comparison), a
// comparison whose jump is always taken. (A statement followed by more
// Jmps is left to the instructions: whether opB is read behind it is not
// looked for that far.) Display items of five digits: X, Y, R1 to R4 (std
// entries 1 to 6), CNT (7); the loop runs until CNT reaches LIM, and the
// run ends with a statement that leaves opA as the instructions do.
const char kJoinsSource[] =
    "        .program JOINS\n        .version 73\n        .convflags 0x0002\n"
    "        .stackwords 4\n        .data\n"
    "X: .space 5\nY: .space 5\nR1: .space 5\nR2: .space 5\nR3: .space 5\nR4: .space 5\n"
    "CNT: .space 3\nLIM: .space 3\n"
    "        .desc\n        .word 0\n"
    "P-A: .para PA, 1\nP-B: .para PB, 1\n"
    "DX: .descriptor type=16, size=5, at=X, digits=5\n"
    "DR1: .descriptor type=16, size=5, at=R1, digits=5\n"
    "DR2: .descriptor type=16, size=5, at=R2, digits=5\n"
    "DR3: .descriptor type=16, size=5, at=R3, digits=5\n"
    "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
    "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n"
    "        .code\n"
    "TOP:    LdBNum DX\n        AddAB 2\n        StNumBA 3\n"  // R1 = X + Y
    "        Jmp J1\nJ1:     Jmp J2\nJ2:     Jmp J3\n"
    "J3:     LdBNum DR1\n        AddAB 2\n        StNumBA 4\n"  // R2 = R1 + Y
    "        Jmp K1\nK1:     Jmp K2\nK2:     PerformR P-A\n"
    "        Ext 7\n        AddAB 5\n        StNumBA 5\n"  // ADD 1 TO R3
    "        Jmp L1\nL1:     PerformR P-A\n"
    "        LdBNum DR2\n        CmpNumBGtA DR1\n        JmpC M1\n"  // IF R2 > R1
    "        Jmp TOP\n"
    "M1:     Ext 7\n        AddAB 7\n        StNumBA 7\n"  // ADD 1 TO CNT
    "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
    "        LdBNum DX\n        AddAB 2\n        StNumBA 3\n"  // R1 = X + Y
    "        LdBNum DX\n        .byte 226\n"
    "PA:     LdBNum DR3\n        AddAB 1\n        StNumBA 6\n        Jmp PA2\n"  // R4 = R3 + X
    "PA2:    ParaEndR 1\n"
    "PB:     LdBNum DR3\n        AddAB 2\n        StNumBA 6\n        ParaEndR 1\n"  // R4 = R3 + Y
    "        .std 0, X, 5, 16, 5, 0\n        .std 0, Y, 5, 16, 5, 0\n"
    "        .std 0, R1, 5, 16, 5, 0\n        .std 0, R2, 5, 16, 5, 0\n"
    "        .std 0, R3, 5, 16, 5, 0\n        .std 0, R4, 5, 16, 5, 0\n"
    "        .std 0, CNT, 3, 16, 3, 0\n        .end\n";
constexpr int kJoinsData = 36;

// X = 12, Y = 3, the rest 0, and LIM.
std::string joins_start(int lim) {
  char limit[4];
  std::snprintf(limit, sizeof limit, "%03d", lim);
  return "00012" "00003" "00000" "00000" "00000" "00000" "000" + std::string(limit);
}

// The paragraph address of the .para entry at desc word `word` (its first
// word's low byte and its second word).
uint32_t para_address(const ProgramRecord *rec, int word) {
  const unsigned char *w = rec->xseg + 2 * word;
  return static_cast<uint32_t>((w[1] << 16) | (w[2] << 8) | w[3]);
}

TEST(FastRegions, JumpChainsAndPerformsAsTheInstructionsDoThem) {
  RegionProgram p(kJoinsSource, kJoinsData);
  ASSERT_TRUE(p.ok());
  ProgramRecord *rec = p.loaded.rec;
  // P-A (word 1) and P-B (word 4) lead to PA and PB, which start with LdBNum.
  const uint32_t pa = para_address(rec, 1), pb = para_address(rec, 4);
  ASSERT_EQ(rec->cseg[0][pa], kelmo::op::LdBNum);
  ASSERT_EQ(rec->cseg[0][pb], kelmo::op::LdBNum);
  ASSERT_NE(pa, pb);
  unsigned char saved[4];
  std::memcpy(saved, rec->xseg + 2, 4);
  std::string r4[2];
  // Then P-A is made to lead to PB (as an ALTER would): the PERFORMs,
  // whose ways were followed to PA, now lead to PB.
  for (int led_to_b = 0; led_to_b < 2; ++led_to_b) {
    if (led_to_b) std::memcpy(rec->xseg + 2, rec->xseg + 8, 4);
    for (const int lim : {0, 1, 5, 13, 40, 99}) {
      SCOPED_TRACE(::testing::Message() << "P-A to " << (led_to_b ? "PB" : "PA") << ", rounds " << lim);
      const std::string start = joins_start(lim);
      expect_same_region(p, start);
      const RegionProgram::Outcome quick = p.run(start, true);
      EXPECT_GT(quick.joined, 0u);
      if (lim == 40) r4[led_to_b] = quick.bytes.substr(25, 5);
    }
  }
  std::memcpy(rec->xseg + 2, saved, 4);
  EXPECT_EQ(r4[0], "00052");  // R3 (40) + X
  EXPECT_EQ(r4[1], "00043");  // R3 (40) + Y
  {
    SCOPED_TRACE("the chain's first Jmp made to skip the second");
    // The first statement's nine bytes, then Jmp J1 at 9, J1: Jmp J2 at 12.
    unsigned char *code = rec->cseg[0];
    ASSERT_EQ(code[12], kelmo::op::Jmp);
    ASSERT_EQ(code[13] << 8 | code[14], 0);
    const std::string start = joins_start(13);
    const RegionProgram::Outcome before = p.run(start, true);
    code[14] = 3;
    fast::invalidate();  // as every writer of code does
    expect_same_region(p, start);
    EXPECT_EQ(p.run(start, true).instructions, before.instructions - 13);  // one Jmp less a round
    code[14] = 0;
    fast::invalidate();
  }
}

// Every budget: a region never stands for more than its budget, and stops
// only where the next piece (a statement of at most three instructions, a
// Jmp, a PERFORM or a paragraph end) would not fit.
TEST(FastRegions, JumpChainsStayWithinTheBudget) {
  RegionProgram p(kJoinsSource, kJoinsData);
  ASSERT_TRUE(p.ok());
  const std::string start = joins_start(99);
  p.run(start, true);  // binds the program as a run does
  for (uint32_t budget = 0; budget <= 150; ++budget) {
    SCOPED_TRACE(::testing::Message() << "budget " << budget);
    const fast::Done d = p.first_region(start, budget);
    EXPECT_LE(static_cast<uint32_t>(d.instructions), budget);
    EXPECT_EQ(d.instructions == 0, budget < 3);
    EXPECT_LT(budget - static_cast<uint32_t>(d.instructions), 3u);
  }
}

// The debugger or the forced trace on as a region starts: its first
// statement and the Jmps behind it only, as the loop would step on.
TEST(FastRegions, WithTheHooksOnOnlyTheFirstStatement) {
  RegionProgram p(kJoinsSource, kJoinsData);
  ASSERT_TRUE(p.ok());
  const std::string start = joins_start(99);
  p.run(start, true);
  const unsigned char *const code = p.loaded.rec->cseg[0];
  struct Case {
    const char *what;
    int debug;
    bool forced;
    int instructions;  // R1 = X + Y and three Jmps; or up to the budget
  };
  const Case kCases[] = {
      {"hooks off", 0, false, 100},
      {"debugger on", 1, false, 6},
      {"forced trace on", 0, true, 6},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const int debug = A_debug;
    A_debug = c.debug;
    cobexec::interp::g_forced_trace = c.forced;
    const fast::Done d = p.first_region(start, 100);
    A_debug = debug;
    cobexec::interp::g_forced_trace = false;
    EXPECT_EQ(d.instructions, c.instructions);
    if (c.instructions == 6) {
      EXPECT_EQ(d.next, code + 9 + 9);  // the second statement, behind the three Jmps
    }
  }
}

// With trace lines due the PERFORMs and paragraph ends go through their
// routines within the region: the same lines, in the same order.
std::string *g_trace_lines = nullptr;
int keep_trace_line(const char *text) {
  if (g_trace_lines) *g_trace_lines += text;
  return 1;
}

TEST(FastRegions, TraceLinesOfPerformsAsTheInstructionsWriteThem) {
  RegionProgram p(kJoinsSource, kJoinsData);
  ASSERT_TRUE(p.ok());
  const int level = Atrace_level;
  std::string lines[2];
  RegionProgram::Outcome outcome[2];
  const std::string start = joins_start(30);
  for (int fast_on = 0; fast_on < 2; ++fast_on) {
    g_trace_lines = &lines[fast_on];
    const AEPrintfFunc previous = RegisterEPrintf(keep_trace_line);
    Atrace_level = 3;
    outcome[fast_on] = p.run(start, fast_on != 0);
    Atrace_level = level;
    RegisterEPrintf(previous);
    g_trace_lines = nullptr;
  }
  EXPECT_EQ(outcome[1].bytes, outcome[0].bytes);
  EXPECT_EQ(outcome[1].instructions, outcome[0].instructions);
  EXPECT_EQ(outcome[1].perform_entries, outcome[0].perform_entries);
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_NE(lines[0].find("OpPerformR setting perf_top"), std::string::npos);
  EXPECT_NE(lines[0].find("OpParaEndR setting perf_top"), std::string::npos);
  EXPECT_GT(outcome[1].joined, 0u);
}

// Statements whose plans share a slot, within one loop: each is planned
// again when reached, and the ways that led to the plan a slot held before
// find the slot's new one out. Statement i adds 1 to counter i, so that a
// statement done in another's place shows in the counters.
std::string shared_slots_source(int n) {
  std::string s = "        .program SLOTS\n        .version 73\n        .convflags 0x0002\n"
                  "        .stackwords 4\n        .data\n";
  for (int i = 0; i < n; ++i) s += "C" + std::to_string(i) + ": .space 3\n";
  s += "CNT: .space 3\nLIM: .space 3\n        .desc\n        .word 0\n"
       "DCNT: .descriptor type=16, size=3, at=CNT, digits=3\n"
       "DLIM: .descriptor type=16, size=3, at=LIM, digits=3\n        .code\n";
  for (int i = 0; i <= n; ++i) {
    const std::string entry = std::to_string(i + 1);
    s += (i == 0 ? "TOP:    Ext 7\n" : "        Ext 7\n") + ("        AddAB " + entry + "\n") +
         "        StNumBA " + entry + "\n";
  }
  const std::string cnt = std::to_string(n + 1);
  s += "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n        Ext 7\n        AddAB " + cnt +
       "\n        StNumBA " + cnt + "\n        LdBNum DCNT\n        .byte 226\n";
  for (int i = 0; i < n; ++i) s += "        .std 0, C" + std::to_string(i) + ", 3, 16, 3, 0\n";
  s += "        .std 0, CNT, 3, 16, 3, 0\n        .end\n";
  return s;
}

TEST(FastRegions, StatementsSharingAPlanSlot) {
  // Enough statements that two of them share a slot (which slots the code's
  // addresses give is seen once loaded).
  for (int n = 40; n <= 3000; n += n < 300 ? 10 : 100) {
    RegionProgram p(shared_slots_source(n), 3 * n + 6);
    ASSERT_TRUE(p.ok());
    // Ext 7, AddAB and StNumBA: eight bytes a statement, the comparison behind.
    const unsigned char *const code = p.loaded.rec->cseg[0];
    std::map<int, int> seen;
    bool shared = false;
    for (int i = 0; i <= n + 1; ++i) shared |= seen[fast::plan_slot(code + 8 * i)]++ > 0;
    if (!shared) continue;
    SCOPED_TRACE(::testing::Message() << n << " counters");
    for (const int lim : {1, 7, 30}) {
      SCOPED_TRACE(::testing::Message() << "rounds " << lim);
      char limit[4];
      std::snprintf(limit, sizeof limit, "%03d", lim);
      const std::string start = std::string(static_cast<size_t>(3 * n + 3), '0') + limit;
      expect_same_region(p, start);
      const RegionProgram::Outcome quick = p.run(start, true);
      EXPECT_GT(quick.joined, 0u);
      EXPECT_EQ(quick.bytes.substr(0, 3), limit);  // C0 counted every round
    }
    return;
  }
  FAIL() << "no two statements share a slot";
}

// The thousandth-instruction checks that the last one found doing nothing
// fall inside regions: they are made as the region ends, the count comes
// out as the instructions make it, and far fewer regions start (each
// checks its plans again and carries no values). The first check (the
// trigger timer not set yet) counts: the first region stops in front of it.
TEST(FastRegions, PassTheThousandthChecksThatFindNothing) {
  RegionProgram p(shared_slots_source(3), 3 * 3 + 6);
  ASSERT_TRUE(p.ok());
  for (const int lim : {1, 60, 500, 999}) {
    SCOPED_TRACE(::testing::Message() << "rounds " << lim);
    char limit[4];
    std::snprintf(limit, sizeof limit, "%03d", lim);
    const std::string start = std::string(12, '0') + limit;
    expect_same_region(p, start);
    uint64_t checks = cobexec::interp::g_thousandth_checks;
    const RegionProgram::Outcome general = p.run(start, false);
    EXPECT_EQ(cobexec::interp::g_thousandth_checks - checks, general.instructions / 1000);
    checks = cobexec::interp::g_thousandth_checks;
    const uint64_t r0 = fast::g_regions;
    const RegionProgram::Outcome quick = p.run(start, true);
    EXPECT_EQ(quick.bytes.substr(0, 3), limit);
    // Every check made, as many as without the fast statements.
    EXPECT_EQ(cobexec::interp::g_thousandth_checks - checks, quick.instructions / 1000);
    // One region up to the first check, one for each sixteen thousand
    // instructions after it.
    EXPECT_LE(fast::g_regions - r0, 2u + quick.instructions / 16000);
    if (lim == 999) {
      EXPECT_GT(quick.instructions, 13000u);
    }
  }
}

// A check that counts is not passed: here the last check found the next
// ones doing nothing, and the trigger timer was set again since (as a
// test or native code may set it), so that the trigger file is looked for
// at the thousandth instruction and the trace starts there, as without
// the fast statements; every instruction behind it is traced the same.
TEST(FastRegions, ACheckThatCountsIsNotPassed) {
  RegionProgram p(shared_slots_source(3), 3 * 3 + 6);
  ASSERT_TRUE(p.ok());
  char name[64];
  cobexec::interp::trigger_file_name(name, sizeof name);
  const int level = Atrace_level;
  const short file_level = f_trace;
  const short style = ACGetValueShort("TRACE_STYLE", 0);
  const int flush = ACGetValueBool("FILE_TRACE_FLUSH", 0);
  const char *log = getenv("EVTP_THREAD_LOG");
  const std::string log_value = log ? log : "";
  std::string lines[2];
  RegionProgram::Outcome outcome[2];
  const std::string start = std::string(12, '0') + "150";  // about 2,250 instructions
  for (int fast_on = 0; fast_on < 2; ++fast_on) {
    FILE *f = fopen(name, "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    g_trace_lines = &lines[fast_on];
    const AEPrintfFunc previous = RegisterEPrintf(keep_trace_line);
    outcome[fast_on] = p.run(start, fast_on != 0, [] {
      g_opcodeTraceTriggerTimer = static_cast<int64_t>(time(nullptr));
      cobexec::interp::every_thousandth_instruction();
      g_opcodeTraceTriggerTimer = 0;
    });
    RegisterEPrintf(previous);
    g_trace_lines = nullptr;
    EXPECT_TRUE(cobexec::interp::forced_trace_on());
    cobexec::interp::reset_loop_state();
    Atrace_level = level;
    f_trace = file_level;
    ACSetValueShort("TRACE_STYLE", 0, style);
    ACSetValueBool("FILE_TRACE_FLUSH", 0, flush);
    if (log) setenv("EVTP_THREAD_LOG", log_value.c_str(), 1);
    else unsetenv("EVTP_THREAD_LOG");
    unlink(name);
  }
  EXPECT_EQ(outcome[1].bytes, outcome[0].bytes);
  EXPECT_EQ(outcome[1].instructions, outcome[0].instructions);
  EXPECT_GT(outcome[1].statements, 0u);
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_NE(lines[0].find("code "), std::string::npos);
}

}  // namespace

namespace {

// Statements with subscripted std operands, in the forms a compiler writes
// them: a display subscript in the data (SetIdx1Uns), a display and a
// binary one through the address table (SetIdx1UnsI, SetIdx1Bin2I), the
// last index taken again (ReuseIdx1), in front of the load, a step's
// operand and the receiver. T is a table of five elements of e bytes, TO
// a second view of it one byte on (its elements overlap T's), T1 T's first
// element without a subscript (its carried value must follow the stores
// into T(k)). The subscripts run from 0 to K + 3, past both ends of the
// table (into HEAD and TAIL), DI may hold a character that is no digit.
// Data: DS 0, DI 2, BS 4, CNT 6, LIM 9, K 12, ZERO 13, V 14, SUM 18, SUM2
// 28, R 38, HEAD 48, T 64, then TAIL.
// Std entries: 1 T, 2 TO, 3 DS, 4 BS, 5 CNT, 6 SUM, 7 SUM2, 8 R, 9 T1, 10 DI.
constexpr int kSubsTable = 64;
// ending: 0, the run ends behind a subscripted comparison (opA and opB as
// it leaves them); 1, behind a subscripted store (opA at its element).
std::string subscripts_source(const Kind &kt, const Kind &ko, int ending) {
  const int e = bytes_of(kt);
  const std::string es = std::to_string(e);
  const std::string ix = "DS, " + es + ", -1, 2", bx = "1, " + es + ", -1", dx = "2, " + es + ", -1, 2";
  const Kind p18{OP_NPS, 18, 0};
  std::string s = "        .program SUBS\n        .version 73\n        .convflags 0x0002\n"
                  "        .stackwords 4\n        .data\n"
                  "DS: .space 2\nDI: .space 2\nBS: .space 2\nCNT: .space 3\nLIM: .space 3\nK: .space 1\n"
                  "ZERO: .space 1\nV: .space 4\nSUM: .space 10\nSUM2: .space 10\nR: .space 10\n"
                  "HEAD: .space 16\nT: .space 1\nTB: .space " + std::to_string(5 * e - 1) +
                  "\nTAIL: .space 128\n        .desc\n        .word 0\n";
  const Kind d1{OP_NSU, 1, 0}, d2{OP_NSU, 2, 0}, d3{OP_NSU, 3, 0}, d4{OP_NSU, 4, 0};
  s += desc_line("DDS", "DS", d2) + desc_line("DDI", "DI", d2) + desc_line("DCNT", "CNT", d3) +
       desc_line("DLIM", "LIM", d3) + desc_line("DK", "K", d1) + desc_line("DZERO", "ZERO", d1) +
       desc_line("DV", "V", d4);
  s += "        .code\n"
       "TOP:    Ext 7\n        AddAB 3\n        StNumBA 3\n"                          // ADD 1 TO DS
       "        LdBNum DDS\n        CmpNumBGtA DK\n        JmpNC A1\n"                // IF DS > K
       "        Ext 7\n        StNumBA 3\n"                                            // MOVE 1 TO DS
       "A1:     LdBNumI 9\n        AddAB 6\n        StNumBA 6\n"                      // SUM = T1 + SUM
       "        LdBNum DDS\n        SetIdx1Uns " + ix + "\n        AddAB 1\n"
       "        ReuseIdx1\n        StNumBA 1\n"                                        // T(DS) = DS + T(DS)
       "        SetIdx1Uns " + ix + "\n        LdBNumI 1\n        CmpNumBGtA DV\n        JmpNC A2\n"
       "        LdBNum DZERO\n        SetIdx1Uns " + ix + "\n        StNumBA 1\n"     // MOVE 0 TO T(DS)
       "A2:     SetIdx1Bin2I " + bx + "\n        LdBNumI 1\n        AddAB 6\n        StNumBA 6\n"  // SUM += T(BS)
       "        LdBNumI 9\n        AddAB 6\n        StNumBA 7\n"                      // SUM2 = T1 + SUM
       "        SetIdx1UnsI " + dx + "\n        LdBNumI 2\n        SubAB 7\n        StNumBA 7\n"  // SUM2 = TO(DI) - SUM2
       "        LdBNumI 6\n        SetIdx1Bin2I " + bx + "\n        MultAB 2\n        StNumBA 8\n"  // R = SUM * TO(BS)
       "        SetIdx1Bin2I " + bx + "\n        LdBNumI 1\n        SetIdx1UnsI " + dx +
       "\n        AddAB 2\n        ReuseIdx1\n        StNumBA 1\n"                    // T(DI) = T(BS) + TO(DI)
       "        Ext 7\n        AddAB 4\n        StNumBA 4\n"                          // ADD 1 TO BS
       "        LdBNumI 4\n        CmpNumBGtA DK\n        JmpNC A3\n"
       "        Ext 7\n        StNumBA 4\n"                                            // MOVE 1 TO BS
       "A3:     Ext 7\n        AddAB 10\n        StNumBA 10\n"                        // ADD 1 TO DI
       "        LdBNum DDI\n        CmpNumBGtA DK\n        JmpNC A4\n"              // IF DI > K
       "        LdBNum DZERO\n        StNumBA 10\n"                                  // MOVE 0 TO DI
       "A4:     Ext 7\n        AddAB 5\n        StNumBA 5\n"                          // ADD 1 TO CNT
       "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
       "        SetIdx1Bin2I " + bx + "\n        LdBNumI 1\n        CmpNumBGtA DV\n        JmpNC A5\n" +
       (ending == 1 ? "A5:     LdBNum DZERO\n        SetIdx1Bin2I " + bx + "\n        StNumBA 1\n"
                          "        LdBNum DZERO\n        .byte 226\n"
                    : "A5:     .byte 226\n") +
       "        .indirect 0, BS\n        .indirect 0, DI\n";
  s += std_line("T", kt) + std_line("TB", ko) + std_line("DS", d2) + std_line("BS", Kind{OP_NBU, 4, 0, 2}) +
       std_line("CNT", d3) + std_line("SUM", p18) + std_line("SUM2", p18) + std_line("R", p18) +
       std_line("T", kt) + std_line("DI", d2) + "        .end\n";
  return s;
}
int subscripts_data(const Kind &kt) { return kSubsTable + 5 * bytes_of(kt) + 128; }

// Small values in every element and around the table, the subscripts
// from 0 to k + 3, now and then a character that is no digit in DI.
std::string subscripts_start(std::mt19937_64 &rng, const Kind &kt, int k, int lim) {
  std::string s(static_cast<size_t>(subscripts_data(kt)), '\0');
  unsigned char *b = reinterpret_cast<unsigned char *>(s.data());
  const auto digits2 = [&](unsigned char *at, int v) {
    at[0] = static_cast<unsigned char>('0' + v / 10);
    at[1] = static_cast<unsigned char>('0' + v % 10);
  };
  digits2(b, static_cast<int>(rng() % static_cast<unsigned>(k + 4)));
  digits2(b + 2, static_cast<int>(rng() % static_cast<unsigned>(k + 4)));
  if (rng() % 6 == 0) b[2 + rng() % 2] = rng() % 2 ? ' ' : 'A';
  b[4] = 0;
  b[5] = static_cast<unsigned char>(rng() % static_cast<unsigned>(k + 4));
  std::memcpy(b + 6, "000", 3);
  std::snprintf(reinterpret_cast<char *>(b + 9), 4, "%03d", lim);
  b[12] = static_cast<unsigned char>('0' + k);
  b[13] = '0';
  std::snprintf(reinterpret_cast<char *>(b + 14), 5, "%04d", static_cast<int>(rng() % 10000));
  const Kind p18{OP_NPS, 18, 0};
  for (const int at : {18, 28, 38}) encode(p18, rng() % 1000, 0xC, b + at);
  // The head, the table and the tail: elements of T with small values of
  // either sign, now and then a byte that is none.
  const int e = bytes_of(kt);
  for (int at = kSubsTable - 2 * e; at + e <= static_cast<int>(s.size()); at += e) {
    if (at < 48) continue;
    uint64_t limit = 1;
    for (int i = 0; i < std::min(kt.digits, 3); ++i) limit *= 10;
    encode(kt, rng() % limit, rng() % 3 == 0 ? 0xD : 0xC, b + at);
    if (rng() % 25 == 0) b[at + rng() % static_cast<unsigned>(e)] = 0xAA;
  }
  return s;
}

TEST(FastRegions, SubscriptedStdOperandsAsTheInstructionsGive) {
  static const int kTypes[] = {OP_NSU, OP_PACKED_NOSIGN, OP_NPS, OP_NPP, OP_NBS, OP_NBU};
  std::mt19937_64 rng(20261222);
  uint64_t taken = 0;
  for (int layout = 0; layout < 40; ++layout) {
    const auto pick = [&] {
      Kind k{kTypes[rng() % 6], 1 + static_cast<int>(rng() % 6), -static_cast<int>(rng() % 3)};
      if (binary(k)) k.scale = 0;
      return k;
    };
    const Kind kt = pick(), ko = pick();
    const int ending = layout % 2;
    RegionProgram p(subscripts_source(kt, ko, ending), subscripts_data(kt));
    ASSERT_TRUE(p.ok()) << subscripts_source(kt, ko, ending);
    for (int values = 0; values < 8; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values << " T " << kt.type << "/"
                                        << kt.digits << " TO " << ko.type << "/" << ko.digits);
      const int k = 1 + static_cast<int>(rng() % 9);
      const std::string start = subscripts_start(rng, kt, k, 1 + static_cast<int>(rng() % 40));
      const RegionProgram::Outcome general = p.run(start, false);
      const int64_t saved = Arca.savedIndex0, index = Arca.index;
      const OperandRecord b = opB;
      const uint64_t s0 = fast::g_statements;
      expect_same_region(p, start);
      taken += fast::g_statements - s0;
      // The index registers, and opB as the last comparison leaves it.
      EXPECT_EQ(Arca.savedIndex0, saved);
      EXPECT_EQ(Arca.index, index);
      EXPECT_EQ(opB.address, b.address);
      EXPECT_EQ(opB.type, b.type);
      EXPECT_EQ(opB.digits, b.digits);
      EXPECT_EQ(general.statements, 0u);
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(taken, 0u);
}

// A subscript whose element lies outside the data: the statement is left
// to the instructions (whose guarded areas report the fault) before it
// changes anything, and the region ends in front of it.
TEST(FastRegions, AnElementOutsideTheDataEndsTheRegionInFrontOfIt) {
  const Kind kt{OP_NSU, 5, 0};
  RegionProgram p(subscripts_source(kt, kt, 0), subscripts_data(kt));
  ASSERT_TRUE(p.ok());
  std::mt19937_64 rng(5);
  std::string start = subscripts_start(rng, kt, 3, 5);
  p.run(start, true);  // binds the program as a run does
  // A2, the first statement with SetIdx1Bin2I in front of its LdBNumI.
  ProgramRecord *rec = p.loaded.rec;
  const unsigned char *code = rec->cseg[0], *a2 = nullptr;
  for (uint32_t at = 0; at + 6 <= rec->cseg_size[0] && !a2; ++at)
    if (code[at] == kelmo::op::SetIdx1Bin2I && code[at + 5] == kelmo::op::LdBNumI) a2 = code + at;
  ASSERT_NE(a2, nullptr);
  // The first subscript whose element (5 bytes) ends past the data.
  const uint32_t past = (rec->dseg_size[0] - kSubsTable) / 5 + 2;
  ASSERT_LT(past, 65536u);
  struct Case {
    const char *what;
    uint32_t bs;
    bool taken;
  };
  const Case kCases[] = {
      {"inside the table", 2, true},
      {"past the table, within the data", 9, true},
      {"just past the data", past, false},
      {"far beyond the data", 65535, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start[4] = static_cast<char>(c.bs >> 8);
    start[5] = static_cast<char>(c.bs);
    std::memcpy(p.data(), start.data(), start.size());
    Aset_pgm(rec);
    init_convert();
    fresh_registers();
    const fast::Done d = fast::statement(rec->cseg[0], 200);
    ASSERT_GT(d.instructions, 0);
    if (c.taken) {
      EXPECT_NE(d.next, a2);
    } else {
      EXPECT_EQ(d.next, a2);
      EXPECT_EQ(Arca.index, 0);
    }
  }
}

}  // namespace

namespace {

// Comparisons of a subscripted element with the value the walk for
// reads of opB finds dead or read: IF T (DS) > V MOVE T (DS) TO R (the
// store reads opB the comparison's load left), IF T (BS) < V MOVE 0 TO
// T (BS) through ReuseIdx1 (the index the comparison set); T, elements of
// one digit, ends the data. K (two digits) bounds DS and BS.
const char kSubCompareSource[] =
    "        .program CMPSUB\n        .version 73\n        .convflags 0x0002\n"
    "        .stackwords 4\n        .data\n"
    "DS: .space 2\nBS: .space 2\nCNT: .space 3\nLIM: .space 3\nK: .space 2\nV: .space 1\n"
    "ZERO: .space 1\nR: .space 1\nT: .space 8\n"
    "        .desc\n        .word 0\n"
    "DDS: .descriptor type=16, size=2, at=DS, digits=2, scale=0\n"
    "DCNT: .descriptor type=16, size=3, at=CNT, digits=3, scale=0\n"
    "DLIM: .descriptor type=16, size=3, at=LIM, digits=3, scale=0\n"
    "DK: .descriptor type=16, size=2, at=K, digits=2, scale=0\n"
    "DV: .descriptor type=16, size=1, at=V, digits=1, scale=0\n"
    "DZERO: .descriptor type=16, size=1, at=ZERO, digits=1, scale=0\n"
    "        .code\n"
    "TOP:    Ext 7\n        AddAB 3\n        StNumBA 3\n"                    // ADD 1 TO DS
    "        LdBNum DDS\n        CmpNumBGtA DK\n        JmpNC A1\n"          // IF DS > K
    "        Ext 7\n        StNumBA 3\n"                                      // MOVE 1 TO DS
    "A1:     SetIdx1Uns DS, 1, -1, 2\n        LdBNumI 1\n        CmpNumBGtA DV\n        JmpNC A2\n"
    "        StNumBA 4\n"                                                     // MOVE T (DS) TO R
    "A2:     SetIdx1Bin2I 1, 1, -1\n        LdBNumI 1\n        CmpNumBLtA DV\n        JmpNC A3\n"
    "        LdBNum DZERO\n        ReuseIdx1\n        StNumBA 1\n"           // MOVE 0 TO T (BS)
    "A3:     Ext 7\n        AddAB 5\n        StNumBA 5\n"                    // ADD 1 TO BS
    "        LdBNumI 5\n        CmpNumBGtA DK\n        JmpNC A4\n"
    "        Ext 7\n        StNumBA 5\n"                                      // MOVE 1 TO BS
    "A4:     Ext 7\n        AddAB 2\n        StNumBA 2\n"                    // ADD 1 TO CNT
    "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
    "        LdBNum DZERO\n        .byte 226\n"
    "        .indirect 0, BS\n"
    "        .std 0, T, 1, 16, 1, 0\n        .std 0, CNT, 3, 16, 3, 0\n"
    "        .std 0, DS, 2, 16, 2, 0\n        .std 0, R, 1, 16, 1, 0\n"
    "        .std 0, BS, 2, 21, 4, 0\n        .end\n";
constexpr int kSubCompareT = 15;  // T's offset in the data

// DS, BS (binary), CNT 0, LIM, K, V, ZERO, R and the table's digits.
std::string sub_compare_start(int ds, int bs, int lim, int k, int v, const std::string &t) {
  char head[kSubCompareT + 1];
  std::snprintf(head, sizeof head, "%02d%c%c000%03d%02d%d0%d", ds, static_cast<char>(bs >> 8),
                static_cast<char>(bs & 0xFF), lim, k, v, 5);
  return std::string(head, kSubCompareT) + t;
}

TEST(FastRegions, SubscriptedComparisonsAsTheInstructionsGive) {
  RegionProgram p(kSubCompareSource, kSubCompareT + 8);
  ASSERT_TRUE(p.ok());
  std::mt19937_64 rng(20261227);
  uint64_t taken = 0;
  for (int values = 0; values < 200; ++values) {
    SCOPED_TRACE(::testing::Message() << "values " << values);
    std::string t(8, '0');
    for (char &c : t) c = static_cast<char>('0' + rng() % 10);
    // Subscripts from 0 (the element in front of the table: R) to the
    // table's end, now and then a display subscript that is no number.
    const int k = 1 + static_cast<int>(rng() % 8);
    std::string start = sub_compare_start(static_cast<int>(rng() % (k + 1)), static_cast<int>(rng() % (k + 1)),
                                          1 + static_cast<int>(rng() % 60), k, static_cast<int>(rng() % 10), t);
    if (rng() % 8 == 0) start[rng() % 2] = ' ';
    const RegionProgram::Outcome general = p.run(start, false);
    const int64_t saved = Arca.savedIndex0;
    const uint64_t s0 = fast::g_statements;
    expect_same_region(p, start);
    EXPECT_EQ(Arca.savedIndex0, saved);
    taken += fast::g_statements - s0;
    EXPECT_EQ(general.statements, 0u);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(taken, 0u);
}

// The element of a subscripted comparison at the last byte of the data is
// compared; one past it ends the region in front of the comparison. (The
// comparison at A2, whose opB nothing reads, on the binary subscript BS.)
TEST(FastRegions, ASubscriptedComparisonAtTheEndOfTheData) {
  RegionProgram p(kSubCompareSource, kSubCompareT + 8);
  ASSERT_TRUE(p.ok());
  p.run(sub_compare_start(1, 1, 1, 2, 5, std::string(8, '3')), true);  // binds the program as a run does
  ProgramRecord *rec = p.loaded.rec;
  const unsigned char *code = rec->cseg[0], *a2 = nullptr;
  for (uint32_t at = 0; at + 5 <= rec->cseg_size[0] && !a2; ++at)
    if (code[at] == kelmo::op::SetIdx1Bin2I && code[at + 5] == kelmo::op::LdBNumI) a2 = code + at;
  ASSERT_NE(a2, nullptr);
  // The subscript whose element is the data's last byte.
  const int last = static_cast<int>(rec->dseg_size[0]) - kSubCompareT;
  ASSERT_GE(last, 8);
  ASSERT_LE(last, 98);
  struct Case {
    const char *what;
    int bs;
    bool taken;
  };
  const Case kCases[] = {
      {"the table's first element", 1, true},
      {"the data's last byte", last, true},
      {"one byte past the data", last + 1, false},
      {"far beyond the data", 65535, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // (Digits up to the data's end, beyond the table.)
    const std::string start = sub_compare_start(1, c.bs, 1, 99, 5, std::string(last, '3'));
    std::memcpy(p.data(), start.data(), start.size());
    Aset_pgm(rec);
    init_convert();
    fresh_registers();
    const fast::Done d = fast::statement(rec->cseg[0], 200);
    ASSERT_GT(d.instructions, 0);
    if (c.taken) {
      EXPECT_NE(d.next, a2);
      EXPECT_EQ(Arca.savedIndex0, c.bs - 1);
    } else {
      EXPECT_EQ(d.next, a2);
      EXPECT_EQ(Arca.index, 0);
    }
  }
}

// The same at the data's first byte: T moved to the front of the data,
// BS 1 compares its first element, BS 0 the byte in front of the data.
TEST(FastRegions, ASubscriptedComparisonAtTheStartOfTheData) {
  std::string source = kSubCompareSource;
  const std::string t = "T: .space 8\n";
  const size_t at = source.find(t);
  ASSERT_NE(at, std::string::npos);
  source.erase(at, t.size());
  source.insert(source.find("DS: .space 2"), t);
  RegionProgram p(source, kSubCompareT + 8);
  ASSERT_TRUE(p.ok());
  ProgramRecord *rec = p.loaded.rec;
  // T's eight digits, then the rest as sub_compare_start lays it out.
  const auto start_with = [](int bs) { return std::string(8, '3') + sub_compare_start(1, bs, 1, 99, 5, ""); };
  p.run(start_with(1), true);  // binds the program as a run does
  const unsigned char *code = rec->cseg[0], *a2 = nullptr;
  for (uint32_t i = 0; i + 5 <= rec->cseg_size[0] && !a2; ++i)
    if (code[i] == kelmo::op::SetIdx1Bin2I && code[i + 5] == kelmo::op::LdBNumI) a2 = code + i;
  ASSERT_NE(a2, nullptr);
  for (const int bs : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "BS " << bs);
    const std::string start = start_with(bs);
    std::memcpy(p.data(), start.data(), start.size());
    Aset_pgm(rec);
    init_convert();
    fresh_registers();
    const fast::Done d = fast::statement(rec->cseg[0], 200);
    ASSERT_GT(d.instructions, 0);
    if (bs == 1)
      EXPECT_NE(d.next, a2);
    else
      EXPECT_EQ(d.next, a2);
  }
}

}  // namespace

namespace {

// Subscripted arithmetic carried over many passes of one region (the
// short path is taken from a statement's second pass in a region on):
// T(DS) = DS + T(DS) (DS carried), SUM = SUM + T(BS), SUM2 = SUM2 + T(BS)
// through ReuseIdx1, T(DS) = SUM + T(BS), SUM2 = NB + T(DS) also into R,
// T(DS) = T(BS) - T(DS), SUM2 = SUM + T(DS) with opB read behind it (left
// to the instructions)
// through the address table with opB read behind it (NB a binary item
// too narrow for its digits: never carried), T(DS) = T(BS) - T(DS) also
// into R, R = SUM2 * T(BS), ADD 1 TO T(BS), R = SUM + T(BS) + SUM2,
// T(DS) and R = SUM2 - T(BS) (the short path's other shapes than an
// item, one step and one receiver), IF NB > V ADD 1 TO R and IF T1 < V
// ADD 1 TO R (comparisons of items whose values are not carried: NB never,
// T1 not behind a store into T(k) over it), IF T(DS) > V MOVE 0 TO T(DS). DS and BS step
// through 0 to K between passes (K up to 9: the element in front of the
// table, its first, its last and past its end), each pass changing them.
// (Statements and their order as the source below has them.)
// The run ends behind T(BS) = DS + T(BS) (opA at its element, the last
// index BS's where the loop left DS's).
// Data: DS 0, BS 2, CNT 4, LIM 7, K 10, V 12, NB 16, ZERO 17, SUM 18,
// SUM2 28, R 38, HEAD 48, T 64, then TAIL.
// T1, T's first element without a subscript, is read between the stores
// into T(k) (its carried value must follow them).
// Std entries: 1 T, 2 DS, 3 BS, 4 CNT, 5 SUM, 6 SUM2, 7 R, 8 NB, 9 T1.
// b_read false: opB is not read behind SUM2 = SUM + T(DS), whose region
// then goes on over the whole loop.
std::string sub_arith_source(const Kind &kt, bool b_read = true) {
  const int e = bytes_of(kt);
  const std::string es = std::to_string(e);
  const std::string ix = "DS, " + es + ", -1, 2", bx = "1, " + es + ", -1", dx = "2, " + es + ", -1, 2";
  const Kind p18{OP_NPS, 18, 0}, d2{OP_NSU, 2, 0}, d3{OP_NSU, 3, 0}, d4{OP_NSU, 4, 0}, d1{OP_NSU, 1, 0};
  std::string s = "        .program SUBARITH\n        .version 73\n        .convflags 0x0002\n"
                  "        .stackwords 4\n        .data\n"
                  "DS: .space 2\nBS: .space 2\nCNT: .space 3\nLIM: .space 3\nK: .space 2\nV: .space 4\n"
                  "NB: .space 1\nZERO: .space 1\nSUM: .space 10\nSUM2: .space 10\nR: .space 10\n"
                  "HEAD: .space 16\nT: .space " + std::to_string(5 * e) + "\nTAIL: .space 128\n"
                  "        .desc\n        .word 0\n";
  s += desc_line("DDS", "DS", d2) + desc_line("DCNT", "CNT", d3) + desc_line("DLIM", "LIM", d3) +
       desc_line("DK", "K", d2) + desc_line("DV", "V", d4) + desc_line("DZERO", "ZERO", d1);
  s += "        .code\n"
       "TOP:    Ext 7\n        AddAB 2\n        StNumBA 2\n"                          // ADD 1 TO DS
       "        LdBNum DDS\n        CmpNumBGtA DK\n        JmpNC A1\n"                // IF DS > K
       "        LdBNum DZERO\n        StNumBA 2\n"                                   // MOVE 0 TO DS
       "A1:     LdBNum DDS\n        SetIdx1Uns " + ix + "\n        AddAB 1\n"
       "        ReuseIdx1\n        StNumBA 1\n"                                        // T(DS) = DS + T(DS)
       "        LdBNumI 9\n        AddAB 5\n        StNumBA 5\n"                      // SUM = T1 + SUM
       "        LdBNumI 5\n        SetIdx1Bin2I " + bx + "\n        AddAB 1\n        StNumBA 5\n"  // SUM += T(BS)
       "        LdBNumI 6\n        ReuseIdx1\n        AddAB 1\n        StNumBA 6\n"   // SUM2 += T(BS), index kept
       "        LdBNumI 5\n        SetIdx1Bin2I " + bx + "\n        AddAB 1\n        SetIdx1Uns " + ix +
       "\n        StNumBA 1\n"                                                       // T(DS) = SUM + T(BS)
       "        LdBNumI 9\n        AddAB 6\n        StNumBA 6\n"                      // SUM2 = T1 + SUM2
       "        LdBNumI 8\n        SetIdx1UnsI " + dx + "\n        AddAB 1\n        StNumBA 6\n"
       "        StNumBA 7\n"                                                          // SUM2, R = NB + T(DS)
       "        SetIdx1Bin2I " + bx + "\n        LdBNumI 1\n        SetIdx1Uns " + ix +
       "\n        SubAB 1\n        ReuseIdx1\n        StNumBA 1\n"                // T(DS) = T(BS) - T(DS)
       "        LdBNumI 5\n        SetIdx1Uns " + ix + "\n        AddAB 1\n        StNumBA 6\n"
       + std::string(b_read ? "        AddAB 7\n        StNumBA 7\n" : "") +          // SUM2 = SUM + T(DS); opB read behind
       "        LdBNumI 6\n        SetIdx1Bin2I " + bx + "\n        MultAB 1\n        StNumBA 7\n"  // R = SUM2 * T(BS)
       "        Ext 7\n        SetIdx1Bin2I " + bx + "\n        AddAB 1\n        ReuseIdx1\n"
       "        StNumBA 1\n"                                                       // ADD 1 TO T(BS)
       "        LdBNumI 5\n        SetIdx1Bin2I " + bx + "\n        AddAB 1\n        AddAB 6\n"
       "        StNumBA 7\n"                                                       // R = SUM + T(BS) + SUM2
       "        LdBNumI 6\n        SetIdx1Bin2I " + bx + "\n        SubAB 1\n        SetIdx1Uns " + ix +
       "\n        StNumBA 1\n        StNumBA 7\n"                                // T(DS), R = SUM2 - T(BS)
       "        LdBNumI 8\n        CmpNumBGtA DV\n        JmpNC A4\n"
       "        Ext 7\n        AddAB 7\n        StNumBA 7\n"                     // IF NB > V ADD 1 TO R
       "A4:     LdBNumI 9\n        CmpNumBLtA DV\n        JmpNC A5\n"
       "        Ext 7\n        AddAB 7\n        StNumBA 7\n"                     // IF T1 < V ADD 1 TO R
       "A5:"
       "        SetIdx1Uns " + ix + "\n        LdBNumI 1\n        CmpNumBGtA DV\n        JmpNC A2\n"
       "        LdBNum DZERO\n        SetIdx1Uns " + ix + "\n        StNumBA 1\n"     // MOVE 0 TO T(DS)
       "A2:     Ext 7\n        AddAB 3\n        StNumBA 3\n"                          // ADD 1 TO BS
       "        LdBNumI 3\n        CmpNumBGtA DK\n        JmpNC A3\n"
       "        LdBNum DZERO\n        StNumBA 3\n"                                   // MOVE 0 TO BS
       "A3:     Ext 7\n        AddAB 4\n        StNumBA 4\n"                          // ADD 1 TO CNT
       "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
       "        LdBNum DDS\n        SetIdx1Bin2I " + bx + "\n        AddAB 1\n"
       "        ReuseIdx1\n        StNumBA 1\n"                                        // T(BS) = DS + T(BS)
       "        LdBNum DZERO\n        .byte 226\n"
       "        .indirect 0, BS\n        .indirect 0, DS\n";
  s += std_line("T", kt) + std_line("DS", d2) + std_line("BS", Kind{OP_NBU, 4, 0, 2}) + std_line("CNT", d3) +
       std_line("SUM", p18) + std_line("SUM2", p18) + std_line("R", p18) + std_line("NB", Kind{OP_NBU, 3, 0, 1}) +
       std_line("T", kt) + "        .end\n";
  return s;
}
constexpr int kSubArithTable = 64;
int sub_arith_data(const Kind &kt) { return kSubArithTable + 5 * bytes_of(kt) + 128; }

// DS and BS from 0 to k, CNT 0, LIM, K = k, V, NB, small sums, small
// values of either sign in the head, the table and the tail, now and then
// a byte that is none.
std::string sub_arith_start(std::mt19937_64 &rng, const Kind &kt, int k, int lim) {
  std::string s(static_cast<size_t>(sub_arith_data(kt)), '\0');
  unsigned char *b = reinterpret_cast<unsigned char *>(s.data());
  const auto digits = [&](int at, int n, unsigned v) {
    for (int i = n - 1; i >= 0; --i, v /= 10) b[at + i] = static_cast<unsigned char>('0' + v % 10);
  };
  digits(0, 2, static_cast<unsigned>(rng() % static_cast<unsigned>(k + 1)));
  b[2] = 0;
  b[3] = static_cast<unsigned char>(rng() % static_cast<unsigned>(k + 1));
  std::memcpy(b + 4, "000", 3);
  digits(7, 3, static_cast<unsigned>(lim));
  digits(10, 2, static_cast<unsigned>(k));
  digits(12, 4, static_cast<unsigned>(rng() % 10000));
  b[16] = static_cast<unsigned char>(rng() % 256);
  b[17] = '0';
  const Kind p18{OP_NPS, 18, 0};
  for (const int at : {18, 28, 38}) encode(p18, rng() % 1000, 0xC, b + at);
  const int e = bytes_of(kt);
  for (int at = kSubArithTable - 2 * e; at + e <= static_cast<int>(s.size()); at += e) {
    uint64_t limit = 1;
    for (int i = 0; i < std::min(kt.digits, 3); ++i) limit *= 10;
    encode(kt, rng() % limit, rng() % 3 == 0 ? 0xD : 0xC, b + at);
    if (rng() % 40 == 0) b[at + rng() % static_cast<unsigned>(e)] = 0xAA;
  }
  return s;
}

TEST(FastRegions, SubscriptedArithmeticOverManyPassesAsTheInstructionsGive) {
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_PACKED_NOSIGN, OP_NPS, OP_NPP, OP_NBS, OP_NBU};
  std::mt19937_64 rng(20261227);
  uint64_t quick = 0, runs = 0;
  for (int layout = 0; layout < 40; ++layout) {
    Kind kt{kTypes[rng() % 7], 1 + static_cast<int>(rng() % 6), -static_cast<int>(rng() % 3)};
    if (binary(kt)) kt.scale = 0;
    const bool b_read = layout % 2 == 0;
    RegionProgram p(sub_arith_source(kt, b_read), sub_arith_data(kt));
    ASSERT_TRUE(p.ok()) << sub_arith_source(kt, b_read);
    for (int values = 0; values < 8; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values << " T " << kt.type << "/"
                                        << kt.digits << "/" << kt.scale);
      const int k = 1 + static_cast<int>(rng() % 9);
      const std::string start = sub_arith_start(rng, kt, k, 2 + static_cast<int>(rng() % 40));
      const RegionProgram::Outcome general = p.run(start, false);
      const int64_t saved = Arca.savedIndex0, index = Arca.index;
      const uint64_t q0 = fast::g_subscripted_quick;
      expect_same_region(p, start);
      quick += fast::g_subscripted_quick - q0;
      ++runs;
      EXPECT_EQ(Arca.savedIndex0, saved);
      EXPECT_EQ(Arca.index, index);
      EXPECT_EQ(general.statements, 0u);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Many passes a run on the short path, not one or two.
  EXPECT_GT(quick, 10 * runs);
}

// Subscripted statements that end a paragraph, opB read behind its end
// (b_read) or given a new value there: whether opB is read is asked
// through the PERFORM stack at each use, and only where it is not may the
// short paths (which leave opB alone) take them. P-ADD ends with
// T(DS) = DS + T(DS), P-CMP with IF T(BS) > V MOVE 0 TO T(BS), whose two
// ways both reach the end; behind each PERFORM, R = opB + R and
// SUM2 = opB + SUM2 read what the paragraph's last statement left in opB.
// Behind the loop both are performed once more with those reads behind
// them whatever b_read, so that the region that ran them in the loop
// with opB given a new value behind (their plans checked) meets them
// with opB read. Between them SUM = SUM + T(BS) reads an element the ADD may have
// written (its carried value must follow the store). Same data as
// sub_arith_source.
std::string sub_tail_source(const Kind &kt, bool b_read) {
  const std::string es = std::to_string(bytes_of(kt));
  const std::string ix = "DS, " + es + ", -1, 2", bx = "1, " + es + ", -1";
  const Kind p18{OP_NPS, 18, 0}, d2{OP_NSU, 2, 0}, d3{OP_NSU, 3, 0}, d4{OP_NSU, 4, 0}, d1{OP_NSU, 1, 0};
  std::string s = "        .program SUBTAIL\n        .version 73\n        .convflags 0x0002\n"
                  "        .stackwords 4\n        .data\n"
                  "DS: .space 2\nBS: .space 2\nCNT: .space 3\nLIM: .space 3\nK: .space 2\nV: .space 4\n"
                  "NB: .space 1\nZERO: .space 1\nSUM: .space 10\nSUM2: .space 10\nR: .space 10\n"
                  "HEAD: .space 16\nT: .space " + std::to_string(5 * bytes_of(kt)) + "\nTAIL: .space 128\n"
                  "        .desc\n        .word 0\n";
  s += desc_line("DDS", "DS", d2) + desc_line("DCNT", "CNT", d3) + desc_line("DLIM", "LIM", d3) +
       desc_line("DK", "K", d2) + desc_line("DV", "V", d4) + desc_line("DZERO", "ZERO", d1);
  s += "P-ADD: .para PADD, 1\nP-CMP: .para PCMP, 2\n        .code\n";
  s += "TOP:    PerformR P-ADD\n" +
       std::string(b_read ? "        AddAB 7\n        StNumBA 7\n" : "") +             // R = opB + R
       "        LdBNumI 5\n        SetIdx1Bin2I " + bx + "\n        AddAB 1\n        StNumBA 5\n"  // SUM += T(BS)
       "        PerformR P-CMP\n" +
       std::string(b_read ? "        AddAB 6\n        StNumBA 6\n" : "") +             // SUM2 = opB + SUM2
       "        Ext 7\n        AddAB 4\n        StNumBA 4\n"                           // ADD 1 TO CNT
       "        LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpC TOP\n"
       "        PerformR P-ADD\n        AddAB 7\n        StNumBA 7\n"
       "        PerformR P-CMP\n        AddAB 6\n        StNumBA 6\n"
       "        LdBNum DZERO\n        .byte 226\n"
       "PADD:   Ext 7\n        AddAB 2\n        StNumBA 2\n"                           // ADD 1 TO DS
       "        LdBNum DDS\n        CmpNumBGtA DK\n        JmpNC A1\n"
       "        LdBNum DZERO\n        StNumBA 2\n"                                    // MOVE 0 TO DS
       "A1:     LdBNum DDS\n        SetIdx1Uns " + ix + "\n        AddAB 1\n"
       "        ReuseIdx1\n        StNumBA 1\n"                                         // T(DS) = DS + T(DS)
       "        ParaEndR 1\n"
       "PCMP:   Ext 7\n        AddAB 3\n        StNumBA 3\n"                           // ADD 1 TO BS
       "        LdBNumI 3\n        CmpNumBGtA DK\n        JmpNC A2\n"
       "        LdBNum DZERO\n        StNumBA 3\n"                                    // MOVE 0 TO BS
       "A2:     SetIdx1Bin2I " + bx + "\n        LdBNumI 1\n        CmpNumBGtA DV\n        JmpNC A3\n"
       "        LdBNum DZERO\n        SetIdx1Bin2I " + bx + "\n        StNumBA 1\n"    // MOVE 0 TO T(BS)
       "A3:     ParaEndR 2\n"
       "        .indirect 0, BS\n        .indirect 0, DS\n";
  s += std_line("T", kt) + std_line("DS", d2) + std_line("BS", Kind{OP_NBU, 4, 0, 2}) + std_line("CNT", d3) +
       std_line("SUM", p18) + std_line("SUM2", p18) + std_line("R", p18) + std_line("NB", Kind{OP_NBU, 3, 0, 1}) +
       std_line("T", kt) + "        .end\n";
  return s;
}

TEST(FastRegions, SubscriptedStatementsEndingAParagraphWithOpBReadBehind) {
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_NPS, OP_NPP, OP_NBU};
  std::mt19937_64 rng(20261228);
  uint64_t quick[2] = {0, 0};
  for (int layout = 0; layout < 20; ++layout) {
    Kind kt{kTypes[layout % 5], 1 + static_cast<int>(rng() % 5), 0};
    const bool b_read = layout % 2 == 1;
    RegionProgram p(sub_tail_source(kt, b_read), sub_arith_data(kt));
    ASSERT_TRUE(p.ok()) << sub_tail_source(kt, b_read);
    for (int values = 0; values < 6; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values << " T " << kt.type << "/"
                                        << kt.digits << (b_read ? ", opB read" : ""));
      const std::string start = sub_arith_start(rng, kt, 1 + static_cast<int>(rng() % 9), 2 + static_cast<int>(rng() % 40));
      const uint64_t q0 = fast::g_subscripted_quick;
      expect_same_region(p, start);
      quick[b_read] += fast::g_subscripted_quick - q0;
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Where opB is given a new value behind the paragraph the short path
  // takes the ADD.
  EXPECT_GT(quick[0], 0u);
}

// Plain statements that end a performed paragraph (their opB asked about
// through the paragraph end), the first of a region whose operands are
// read rather than carried, and a DIVIDE ending the paragraph: a loop of
// PERFORMs, both ways, over random items. Behind the PERFORM the code
// gives opB a new value (the statements taken with their values read or
// carried) or stores opB (read behind: left to the instructions).
std::string taken_source(const Kind &x, const Kind &y, const Kind (&r)[3], bool b_read) {
  std::string s = "        .program TAKE\n        .version 73\n        .convflags 0x0002\n        .stackwords 4\n"
                  "        .data\n" + item_line("X", x) + item_line("Y", y) + item_line("R1", r[0]) +
                  item_line("R2", r[1]) + item_line("R3", r[2]) +
                  "N:      .value x\"000F\"\nLIM:    .value \"12\"\n"
                  "        .desc\n        .word 0\n" + desc_line("DX", "X", x) + desc_line("DY", "Y", y) +
                  "DN:     .descriptor type=29, size=2, at=N, digits=3\n"
                  "DLIM:   .descriptor type=16, size=2, at=LIM, digits=2\n"
                  "P-ADD:  .para PADD, 1\n"
                  "        .code\n"
                  "LOOP:   LdBNum DN\n        CmpNumBLtA DLIM\n        JmpNC DONE\n"
                  "        PerformR P-ADD\n";
  s += b_read ? "        StNumBA 5\n" : "        LdBNum DX\n        StNumBA 5\n";
  s += "        Ext 7\n        AddAB 6\n        StNumBA 6\n        Jmp LOOP\n"
       "DONE:   LdBNum DX\n        .byte 226\n"
       "PADD:   LdBNum DX\n        AddAB 2\n        StNumBA 3\n"   // R1 = X + Y
       "        LdBNum DY\n        DivideAB 1, 2\n        StNumBA 4\n"  // R2 = Y / X, one place
       "        LdBNum DX\n        SubAB 3\n        AddAB 2\n        StNumBA 3\n"  // R1 = X - R1 + Y
       "        ParaEndR 1\n";
  s += std_line("X", x) + std_line("Y", y) + std_line("R1", r[0]) + std_line("R2", r[1]) + std_line("R3", r[2]) +
       "        .std 0, N, 2, 29, 3, 0\n        .end\n";
  return s;
}

TEST(FastRegions, StatementsEndingAParagraphAndFirstReadsAsTheInstructionsGive) {
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_PACKED_NOSIGN, OP_NPS, OP_NPP, OP_NBS};
  std::mt19937_64 rng(20261229);
  uint64_t taken[2] = {0, 0};
  for (int layout = 0; layout < 40; ++layout) {
    const bool b_read = layout % 2 == 1;
    const auto kind = [&] {
      return Kind{kTypes[rng() % 6], 1 + static_cast<int>(rng() % 12), -static_cast<int>(rng() % 4)};
    };
    const Kind x = kind(), y = kind();
    const Kind r[3] = {kind(), kind(), kind()};
    const std::string src = taken_source(x, y, r, b_read);
    const int size = bytes_of(x) + bytes_of(y) + bytes_of(r[0]) + bytes_of(r[1]) + bytes_of(r[2]) + 2;
    RegionProgram p(src, size);
    ASSERT_TRUE(p.ok()) << src;
    for (int values = 0; values < 8; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values << (b_read ? ", opB read" : "")
                                        << "\n" << src);
      std::string start(static_cast<size_t>(size), '\0');
      unsigned char *b = reinterpret_cast<unsigned char *>(start.data());
      fill(rng, x, b);
      fill(rng, y, b + bytes_of(x));
      for (int i = bytes_of(x) + bytes_of(y); i < size - 2; ++i) b[i] = static_cast<unsigned char>(rng());
      b[size - 2] = 0x00;  // N = 0
      b[size - 1] = 0x0F;
      const uint64_t t0 = fast::g_arith_taken;
      expect_same_region(p, start);
      taken[b_read] += fast::g_arith_taken - t0;
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Where opB is given a new value behind the paragraph its last
  // statement is taken with its values as they stand.
  EXPECT_GT(taken[0], 40u);
}

// A loop body of subscripted statements in a paragraph performed while
// CNT < LIM and once more behind the loop, so that its plans are checked
// and the short paths take it; the body ends behind statement `last`
// (every place in turn), where the run ends too: opA, the index and the
// last index set are then as that statement leaves them. The statements
// step both subscripts over 0 to K (the table has 5 elements, HEAD and
// TAIL lie on either side), store into elements through a reused index,
// and read the index the one before left (ReuseIdx1 behind a load), so
// that a short path that leaves savedIndex0 otherwise changes an element.
// Same data as sub_arith_source.
constexpr int kSubEndStatements = 9;
std::string sub_end_source(const Kind &kt, int last) {
  const std::string es = std::to_string(bytes_of(kt));
  const std::string ix = "DS, " + es + ", -1, 2", bx = "1, " + es + ", -1";
  const Kind p18{OP_NPS, 18, 0}, d2{OP_NSU, 2, 0}, d3{OP_NSU, 3, 0}, d4{OP_NSU, 4, 0}, d1{OP_NSU, 1, 0};
  const std::string statements[kSubEndStatements] = {
      "        Ext 7\n        AddAB 2\n        StNumBA 2\n",                             // ADD 1 TO DS
      "        LdBNum DDS\n        CmpNumBGtA DK\n        JmpNC A1\n"
      "        LdBNum DZERO\n        StNumBA 2\nA1:\n",                                   // IF DS > K MOVE 0 TO DS
      "        LdBNum DDS\n        SetIdx1Uns " + ix + "\n        AddAB 1\n"
      "        ReuseIdx1\n        StNumBA 1\n",                                           // T(DS) = DS + T(DS)
      "        LdBNumI 5\n        ReuseIdx1\n        AddAB 1\n        StNumBA 5\n",      // SUM += T(DS), index kept
      "        Ext 7\n        AddAB 3\n        StNumBA 3\n"                             // ADD 1 TO BS
      "        LdBNumI 3\n        CmpNumBGtA DK\n        JmpNC A2\n"
      "        LdBNum DZERO\n        StNumBA 3\nA2:\n",                                   // IF BS > K MOVE 0 TO BS
      "        SetIdx1Bin2I " + bx + "\n        LdBNumI 1\n        AddAB 9\n"
      "        ReuseIdx1\n        StNumBA 1\n",                                           // T(BS) = T(BS) + T1
      "        LdBNumI 6\n        ReuseIdx1\n        AddAB 1\n        StNumBA 6\n",      // SUM2 += T(BS), index kept
      "        SetIdx1Bin2I " + bx + "\n        LdBNumI 1\n        SetIdx1Uns " + ix +
      "\n        SubAB 1\n        ReuseIdx1\n        StNumBA 1\n",                       // T(DS) = T(BS) - T(DS)
      "        LdBNum DDS\n        SetIdx1Bin2I " + bx + "\n        AddAB 1\n"
      "        StNumBA 7\n",                                                               // R = DS + T(BS)
  };
  std::string s = "        .program SUBEND\n        .version 73\n        .convflags 0x0002\n"
                  "        .stackwords 4\n        .data\n"
                  "DS: .space 2\nBS: .space 2\nCNT: .space 3\nLIM: .space 3\nK: .space 2\nV: .space 4\n"
                  "NB: .space 1\nZERO: .space 1\nSUM: .space 10\nSUM2: .space 10\nR: .space 10\n"
                  "HEAD: .space 16\nT: .space " + std::to_string(5 * bytes_of(kt)) + "\nTAIL: .space 128\n"
                  "        .desc\n        .word 0\n";
  s += desc_line("DDS", "DS", d2) + desc_line("DCNT", "CNT", d3) + desc_line("DLIM", "LIM", d3) +
       desc_line("DK", "K", d2) + desc_line("DV", "V", d4) + desc_line("DZERO", "ZERO", d1);
  s += "P-BODY: .para BODY, 1\n        .code\n"
       "TOP:    LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpNC OUT\n"
       "        PerformR P-BODY\n"
       "        Ext 7\n        AddAB 4\n        StNumBA 4\n        Jmp TOP\n"           // ADD 1 TO CNT
       "OUT:    PerformR P-BODY\n"
       "        LdBNum DZERO\n        .byte 226\n"
       "BODY:\n";
  for (int i = 0; i <= last; ++i) s += statements[i];
  s += "        ParaEndR 1\n        .indirect 0, BS\n        .indirect 0, DS\n";
  s += std_line("T", kt) + std_line("DS", d2) + std_line("BS", Kind{OP_NBU, 4, 0, 2}) + std_line("CNT", d3) +
       std_line("SUM", p18) + std_line("SUM2", p18) + std_line("R", p18) + std_line("NB", Kind{OP_NBU, 3, 0, 1}) +
       std_line("T", kt) + "        .end\n";
  return s;
}

TEST(FastRegions, SubscriptedBodiesEndingAtEveryStatementAsTheInstructionsGive) {
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_PACKED_NOSIGN, OP_NPS, OP_NPP, OP_NBU};
  std::mt19937_64 rng(20261229);
  uint64_t quick = 0;
  for (int last = 0; last < kSubEndStatements; ++last) {
    for (int layout = 0; layout < 12; ++layout) {
      Kind kt{kTypes[layout % 6], 1 + static_cast<int>(rng() % 6), 0};
      RegionProgram p(sub_end_source(kt, last), sub_arith_data(kt));
      ASSERT_TRUE(p.ok()) << sub_end_source(kt, last);
      for (int values = 0; values < 5; ++values) {
        SCOPED_TRACE(::testing::Message() << "last " << last << " layout " << layout << " values " << values
                                          << " T " << kt.type << "/" << kt.digits);
        const std::string start =
            sub_arith_start(rng, kt, 1 + static_cast<int>(rng() % 9), 2 + static_cast<int>(rng() % 40));
        const RegionProgram::Outcome general = p.run(start, false);
        const int64_t saved = Arca.savedIndex0, index = Arca.index;
        const uint64_t q0 = fast::g_subscripted_quick;
        expect_same_region(p, start);
        quick += fast::g_subscripted_quick - q0;
        EXPECT_EQ(Arca.savedIndex0, saved);
        EXPECT_EQ(Arca.index, index);
        EXPECT_EQ(general.statements, 0u);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(quick, 0u);
}

// A subscript whose element passes the data's end on a later pass of the
// region: the short path, like the first pass, leaves the statement to the
// instructions before it writes anything, and the region ends in front
// of it.
TEST(FastRegions, SubscriptedArithmeticPastTheDataEndsTheRegionOnALaterPass) {
  const Kind kt{OP_NSU, 5, 0};
  RegionProgram p(sub_arith_source(kt, false), sub_arith_data(kt));
  ASSERT_TRUE(p.ok());
  std::mt19937_64 rng(9);
  p.run(sub_arith_start(rng, kt, 3, 2), true);  // binds the program as a run does
  std::string start = sub_arith_start(rng, kt, 99, 999);
  std::fill(start.begin() + 48, start.end(), '1');  // every element a number
  ProgramRecord *rec = p.loaded.rec;
  const unsigned char *code = rec->cseg[0], *a1 = nullptr;
  for (uint32_t at = 0; at + 4 <= rec->cseg_size[0] && !a1; ++at)
    if (code[at] == kelmo::op::LdBNum && code[at + 3] == kelmo::op::SetIdx1Uns) a1 = code + at;
  ASSERT_NE(a1, nullptr);
  // DS's first value whose element (5 bytes) ends past the data.
  const int past = static_cast<int>(rec->dseg_size[0] - kSubArithTable) / 5 + 1;
  ASSERT_LT(past, 100);
  for (const int passes : {1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "passes within the data " << passes);
    start[0] = static_cast<char>('0' + (past - passes) / 10);
    start[1] = static_cast<char>('0' + (past - passes) % 10);
    start[2] = 0;
    start[3] = 1;  // BS
    std::memcpy(p.data(), start.data(), start.size());
    std::memset(p.data() + start.size(), '1', rec->dseg_size[0] - start.size());  // the data's rest
    Aset_pgm(rec);
    init_convert();
    fresh_registers();
    const uint64_t q0 = fast::g_subscripted_quick;
    const fast::Done d = fast::statement(rec->cseg[0], 800);
    ASSERT_GT(d.instructions, 0);
    EXPECT_EQ(d.next, a1);
    EXPECT_EQ(p.data()[1], static_cast<unsigned char>('0' + past % 10));  // DS stepped to past
    if (passes > 1) {
      EXPECT_GT(fast::g_subscripted_quick, q0);
    }
  }
}

// The inner loop of the second benchmark (PERFORM VARYING BS FROM F BY 1
// UNTIL BS > K, IF T(BS) > 500, IF T(BS) < 2000 ADD 1 TO HITS ELSE ADD
// T(BS) TO SUM), performed while CNT < LIM: the region's quick forms go
// round it, each comparison's way a branch on the condition it made. The
// run is long enough for the thousandth-instruction check to fall at any
// statement of the body (LIM and K random); BS runs from 0 or 1 to K (up
// to past the table of 5, into TAIL); the HITS branch also adds 1 to OV, a
// view over T(2) and T(3) one byte on, so that the next comparison of an
// element reads what that store left; the second comparison reuses the
// index the first one left. The run ends once CNT reaches LIM:
// behind that comparison, quick from its second use in a region (ending
// 0), behind an ADD of an element (1) or behind an element comparison (2),
// where the registers (the condition, comp_result, the last index set,
// opA) are compared.
// `b_read`: BDONE stores opB (the loop test's load) into R, so that the
// loop test's way out reads it.
std::string body_loop_source(const Kind &kt, bool b_read, int ending) {
  const int e = bytes_of(kt);
  const std::string bx = "1, " + std::to_string(e) + ", -1";
  const Kind p18{OP_NPS, 18, 0}, d1{OP_NSU, 1, 0}, d3{OP_NSU, 3, 0}, d4{OP_NSU, 4, 0};
  std::string s = "        .program BODYLOOP\n        .version 73\n        .convflags 0x0002\n"
                  "        .stackwords 4\n        .data\n"
                  "BS: .space 2\nCNT: .space 3\nLIM: .space 3\nK: .space 1\nF: .space 1\nZERO: .space 1\n"
                  "V5: .space 3\nV2: .space 4\nHITS: .space 10\nSUM: .space 10\nR: .space 10\n"
                  "HEAD: .space 16\nT: .space 1\nTB: .space " + std::to_string(5 * e - 1) +
                  "\nTAIL: .space 128\n        .desc\n        .word 0\n";
  s += desc_line("DCNT", "CNT", d3) + desc_line("DLIM", "LIM", d3) + desc_line("DK", "K", d1) +
       desc_line("DF", "F", d1) + desc_line("DZERO", "ZERO", d1) + desc_line("D500", "V5", d3) +
       desc_line("D2000", "V2", d4);
  s += "P-BODY: .para BODY, 1\n        .code\n"
       "TOP:    LdBNum DCNT\n        CmpNumBLtA DLIM\n        JmpNC OUT\n"
       "        PerformR P-BODY\n"
       "        Ext 7\n        AddAB 2\n        StNumBA 2\n        Jmp TOP\n"               // ADD 1 TO CNT
       "OUT:\n";
  if (ending == 1) s += "        SetIdx1Bin2I " + bx + "\n        LdBNumI 6\n        AddAB 4\n        StNumBA 4\n";
  if (ending == 2)
    s += "        SetIdx1Bin2I " + bx + "\n        LdBNumI 6\n        CmpNumBGtA D500\n"
         "        JmpNC E1\n        LdBNum DZERO\n        StNumBA 5\nE1:\n";
  s += "        LdBNum DZERO\n        .byte 226\n"
       "BODY:   LdBNum DF\n        StNumBA 1\n"                                              // MOVE F TO BS
       "BTEST:  LdBNumI 1\n        CmpNumBGtA DK\n        JmpC BDONE\n"                      // UNTIL BS > K
       "        SetIdx1Bin2I " + bx + "\n        LdBNumI 6\n        CmpNumBGtA D500\n        JmpNC BNEXT\n"
       "        ReuseIdx1\n        LdBNumI 6\n        CmpNumBLtA D2000\n        JmpNC BIG\n"      // (the index kept)
       "        Ext 7\n        AddAB 3\n        StNumBA 3\n"                                // ADD 1 TO HITS
       "        Ext 7\n        AddAB 7\n        StNumBA 7\n        Jmp BNEXT\n"              // ADD 1 TO OV
       "BIG:    SetIdx1Bin2I " + bx + "\n        LdBNumI 6\n        AddAB 4\n        StNumBA 4\n"  // SUM += T(BS)
       "BNEXT:  Ext 7\n        AddAB 1\n        StNumBA 1\n        Jmp BTEST\n"              // ADD 1 TO BS
       "BDONE:\n";
  if (b_read) s += "        StNumBA 5\n";  // R = opB
  s += "        ParaEndR 1\n        .indirect 0, BS\n";
  s += std_line("BS", Kind{OP_NBU, 4, 0, 2}) + std_line("CNT", d3) + std_line("HITS", p18) +
       std_line("SUM", p18) + std_line("R", p18) + std_line("T", kt) + std_line("TB", kt) + "        .end\n";
  return s;
}
constexpr int kBodyTable = 64;
int body_loop_data(const Kind &kt) { return kBodyTable + 5 * bytes_of(kt) + 128; }

std::string body_loop_start(std::mt19937_64 &rng, const Kind &kt, int k, int lim) {
  std::string s(static_cast<size_t>(body_loop_data(kt)), '\0');
  unsigned char *b = reinterpret_cast<unsigned char *>(s.data());
  b[0] = 0;
  b[1] = static_cast<unsigned char>(rng() % 9);
  std::memcpy(b + 2, "000", 3);
  std::snprintf(reinterpret_cast<char *>(b + 5), 4, "%03d", lim);
  b[8] = static_cast<unsigned char>('0' + k);
  b[9] = static_cast<unsigned char>('0' + rng() % 2);  // F: 0 or 1
  b[10] = '0';
  std::memcpy(b + 11, "5002000", 7);
  const Kind p18{OP_NPS, 18, 0};
  for (const int at : {18, 28, 38}) encode(p18, rng() % 1000, 0xC, b + at);
  // Values about the two bounds (and on them) in the head, the table and
  // the tail, now and then a byte that is no digit.
  static const uint64_t kNear[] = {0, 499, 500, 501, 1999, 2000, 2001, 9999};
  const int e = bytes_of(kt);
  uint64_t limit = 1;
  for (int i = 0; i < kt.digits; ++i) limit *= 10;
  for (int at = kBodyTable - 2 * e; at + e <= static_cast<int>(s.size()); at += e) {
    const uint64_t v = rng() % 2 ? kNear[rng() % 8] : rng() % 3000;
    encode(kt, v % limit, rng() % 4 == 0 ? 0xD : 0xC, b + at);
    if (rng() % 60 == 0) b[at + rng() % static_cast<unsigned>(e)] = 0xAA;
  }
  return s;
}

TEST(FastRegions, ALoopBodyGoneRoundAsTheInstructionsGive) {
  static const int kTypes[] = {OP_NSU, OP_NSS, OP_PACKED_NOSIGN, OP_NPS, OP_NPP};
  std::mt19937_64 rng(20261229);
  uint64_t quick = 0, statements = 0;
  for (int layout = 0; layout < 30; ++layout) {
    const Kind kt{kTypes[layout % 5], 3 + static_cast<int>(rng() % 4), 0};
    const bool b_read = layout % 2 == 1;
    const int ending = layout % 3;
    const std::string src = body_loop_source(kt, b_read, ending);
    RegionProgram p(src, body_loop_data(kt));
    ASSERT_TRUE(p.ok()) << src;
    for (int values = 0; values < 12; ++values) {
      SCOPED_TRACE(::testing::Message() << "layout " << layout << " values " << values << " T " << kt.type << "/"
                                        << kt.digits << (b_read ? ", opB read" : "") << ", ending " << ending);
      const int k = static_cast<int>(rng() % 8);
      const std::string start = body_loop_start(rng, kt, k, 5 + static_cast<int>(rng() % 60));
      const RegionProgram::Outcome general = p.run(start, false);
      const int64_t saved = Arca.savedIndex0, index = Arca.index;
      const int16_t result = comp_result;
      const uint64_t q0 = fast::g_subscripted_quick;
      const RegionProgram::Outcome fast_run = p.run(start, true);
      statements += fast_run.statements;
      quick += fast::g_subscripted_quick - q0;
      EXPECT_EQ(Arca.savedIndex0, saved);
      EXPECT_EQ(Arca.index, index);
      EXPECT_EQ(comp_result, result);
      expect_same_region(p, start);
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(quick, 0u);
  EXPECT_GT(statements, 1000u);
}

}  // namespace
