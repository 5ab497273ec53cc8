// Tests of the SPARC and SPARC v9 back ends: the installed record, the
// words and listing lines of constants, memory operands, helper calls,
// branches and the frame, and every emitted word decoded by the cross
// disassembler as the instruction the listing names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/testsupport.h"
#include "native/core/binary.h"
#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/jumptable.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "native/sparc/sparc.h"

namespace native {
namespace {

using test::Failed;
using test::read_all;
using test::throw_hook;

using Texts = std::vector<std::string>;

// A translation context on temporary files with a SPARC target.
class SparcBase : public ::testing::Test {
 protected:
  // The fixtures' SetUp calls this, and tests on SparcBase that pick their own target call it
  // themselves. The translator works on globals, so the record, settings, output files, hold
  // state, machine state and jump table are reset here before code is generated; the throwing fail
  // hook lets a test catch a fatal stop.
  void start(bool v9) {
    v9_ = v9;
    set_fail_hook(throw_hook);
    // Zeroed before the install, so that a slot the target does not fill stays null;
    // InstalledRecords tells filled slots from empty ones by that.
    std::memset(&g_ops, 0, sizeof g_ops);
    v9 ? install_target_sparcv9() : install_target_sparc();
    g_settings = Settings{};
    g_settings.target_cpu = v9 ? 5 : 2;
    g_code = CodeOutput{};
    g_code.out = std::tmpfile();
    g_code.listing = std::tmpfile();
    g_code.patch = std::tmpfile();
    g_code.operands = std::tmpfile();
    reset_hold();
    reset_state();
    jt_free();
    // This call goes through the record installed above, so it cannot come earlier. It empties the
    // high-part cache; an entry kept from another test would turn an expected sethi into a cache
    // hit.
    g_ops.forget_reg(-1);
  }
  void TearDown() override {
    for (std::FILE *f : {g_code.out, g_code.listing, g_code.patch, g_code.operands})
      if (f) std::fclose(f);
    // Resetting the record drops the closed handles, so a second call closes nothing. Prologs
    // depends on this: it calls TearDown itself and the framework calls it once more.
    g_code = CodeOutput{};
    jt_free();
  }
  // SPARC instruction words are big-endian, so each word is put together from its bytes whatever
  // the host's order. One to three bytes left at the end are not counted as a word.
  std::vector<std::uint32_t> words() {
    std::string s = read_all(g_code.out);
    std::vector<std::uint32_t> w;
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
      // The step through unsigned char keeps a byte such as 0x90 from being sign-extended and
      // setting the higher bits of the word.
      auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k])); };
      w.push_back(b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
    }
    return w;
  }
  // Keeps one string per emitted instruction: blank lines, comment lines, labels and lines without
  // a tab are skipped, and what follows the first run of tabs is the text. The result lines up
  // index for index with words(), which check_against_objdump needs.
  Texts texts() {
    std::istringstream in(read_all(g_code.listing));
    Texts t;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == ';' || line.back() == ':') continue;
      std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::size_t start = line.find_first_not_of('\t', tab);
      t.push_back(start == std::string::npos ? "" : line.substr(start));
    }
    return t;
  }
  // The patch file holds raw PatchRecord structures in the host's layout, so they are copied back
  // bytewise; the division drops an incomplete record at the end.
  std::vector<PatchRecord> patches() {
    std::string s = read_all(g_code.patch);
    std::vector<PatchRecord> r(s.size() / sizeof(PatchRecord));
    if (!r.empty()) std::memcpy(r.data(), s.data(), r.size() * sizeof(PatchRecord));
    return r;
  }
  // Here n is a line count taken from texts() before the code under test ran, so it must not
  // exceed the present count.
  Texts texts_from(std::size_t n) {
    Texts t = texts();
    return {t.begin() + static_cast<long>(n), t.end()};
  }
  // Every word so far decoded by the cross disassembler as the
  // instruction its listing line names.
  void check_against_objdump() {
    // Mnemonics are compared, not operands; the tests' own string comparisons cover those. A
    // failed ASSERT here leaves this helper but not the calling test.
    std::vector<std::uint32_t> w = words();
    Texts t = texts();
    ASSERT_EQ(w.size(), t.size());
    // A writable array, because mkstemp replaces the X's in place with the name it chose.
    char bin[] = "/tmp/sparc_wordsXXXXXX";
    int fd = mkstemp(bin);
    ASSERT_GE(fd, 0);
    std::string raw = read_all(g_code.out);
    ASSERT_EQ(write(fd, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
    close(fd);
    // -z makes objdump print runs of zero words instead of skipping them, which would upset the
    // count, and -b binary with -EB reads the raw big-endian words. The redirected error output
    // ends up in the assertion message when the tool cannot run.
    std::string cmd = std::string("sparc64-linux-gnu-objdump -D -z -b binary -EB -m ") + (v9_ ? "sparc:v9 " : "sparc ") +
                      bin + " 2>&1";
    std::FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int rc = pclose(p);
    std::remove(bin);
    ASSERT_EQ(rc, 0) << "sparc64-linux-gnu-objdump (binutils-sparc64-linux-gnu) failed or is missing:\n" << out;
    // The disassembler's names of the listing's mnemonics where they differ.
    struct Alias {
      const char *listing;
      std::set<std::string> objdump;
    };
    // objdump picks a synthetic name by the operands: "set 8192" is one sethi and is decoded as
    // such, while a small constant becomes mov. A matching row replaces the accepted set instead
    // of adding to it, so a mnemonic objdump may also print unchanged has to be listed in its own
    // row.
    const Alias kAliases[] = {
        {"set", {"mov", "sethi", "clr"}}, {"addc", {"addx", "addc"}}, {"addccc", {"addxcc", "addccc"}}, {"subc", {"subx", "subc"}},
        {"subccc", {"subxcc", "subccc"}},           {"mov", {"mov", "clr"}}, {"sub", {"sub", "neg", "dec"}}, {"add", {"add", "inc"}}, {"subcc", {"subcc", "deccc"}},
        {"addcc", {"addcc", "inccc"}}, {"ld", {"ld", "lduw"}},
        {"lduw", {"ld", "lduw"}},         {"st", {"st", "stw", "clr"}}, {"stw", {"st", "stw", "clr"}},
        {"stb", {"stb", "clrb"}},         {"sth", {"sth", "clrh"}}, {"stx", {"stx", "clrx"}},
        {"sra", {"sra", "signx"}},        {"cmp", {"cmp", "tst"}},  {"ba", {"b", "ba"}},
        {"bgeu", {"bcc", "bgeu"}},        {"blu", {"bcs", "blu"}}};
    auto base = [](std::string m) { return m.substr(0, m.find_first_of(", \t")); };
    std::istringstream in(out);
    std::string line;
    std::size_t i = 0;
    while (std::getline(in, line)) {
      // An instruction line has the address, a colon and a tab, the raw bytes, another tab and
      // then the text. Headings lack this shape and are passed over.
      std::size_t colon = line.find(":\t");
      if (colon == std::string::npos) continue;
      std::size_t tab = line.find('\t', colon + 2);
      if (tab == std::string::npos || i >= t.size()) continue;
      std::string decoded = line.substr(tab + 1);
      std::string got = base(decoded), want = base(t[i]);
      // The listing writes BPcc with a "bp" prefix, objdump with a plain "b": "bpne,pt" is cut to
      // "bpne" and then becomes "bne". This comes before the alias lookup, which knows the plain
      // names.
      if (want.size() > 2 && want.compare(0, 2, "bp") == 0) want.replace(0, 2, "b");  // BPcc
      std::set<std::string> ok = {want};
      for (const Alias &a : kAliases)
        if (want == a.listing) ok = a.objdump;
      EXPECT_EQ(ok.count(got), 1u) << "word " << i << ": " << t[i] << " decoded as " << decoded;
      ++i;
    }
    // The loop only compares lines it finds, so this catches words for which objdump printed no
    // instruction line.
    EXPECT_EQ(i, w.size());
  }
  bool v9_ = false;
};

class Sparc : public SparcBase {
 protected:
  void SetUp() override { start(false); }
};
class SparcV9 : public SparcBase {
 protected:
  void SetUp() override { start(true); }
};

// Checks both directions for each slot: a listed one must be filled and an unlisted one must be
// null. A new back-end function therefore needs its slot number added here, in the common set or
// in the v9 additions.
TEST_F(SparcBase, InstalledRecords) {
  const std::set<int> common = {3,  4,  10, 11, 12, 13, 14, 15, 18, 28, 29, 30, 37, 38, 39, 40, 41, 42, 43,
                                44, 45, 46, 47, 48, 50, 52, 53, 54, 55, 56, 57, 58, 59, 60, 62, 63, 64, 65,
                                66, 67, 68, 69, 71, 72, 74, 75, 77, 78, 79, 82, 83, 84, 89, 90, 91, 92, 94,
                                95, 96, 97, 98, 99, 101};
  for (bool v9 : {false, true}) {
    SCOPED_TRACE(v9 ? "sparc v9" : "sparc");
    start(v9);
    std::set<int> filled = common;
    if (v9) filled.insert({49, 85, 100});
    for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot_at(i) != nullptr, filled.count(i) == 1) << "slot " << i;
    EXPECT_EQ(slot_at(40), slot_at(42));
    EXPECT_EQ(slot_at(43), slot_at(45));
    EXPECT_EQ(slot_at(46), slot_at(48));
    // The 32-bit target uses one function for slots 46 and 47, while v9 needs two different ones.
    EXPECT_EQ(slot_at(46) == slot_at(47), !v9);
    const std::int32_t params[] = {g_ops.fill_compare_inline_limit, g_ops.compare_unroll, g_ops.compare_inline_limit,
                                   g_ops.fill_unroll, g_ops.fill_inline_limit, g_ops.imm_arg_size, g_ops.word_size,
                                   g_ops.copy_helper_min, g_ops.fill_helper_min, g_ops.copy_unroll,
                                   g_ops.copy_inline_limit, g_ops.mul_high_reg, g_ops.ptr_size, g_ops.max_access_size};
    // Register width in bytes. It is the expected word_size, ptr_size and max_access_size, and the
    // entries of want must stay in the order of params.
    const std::int32_t w = v9 ? 8 : 4;
    const std::int32_t want[] = {4, 2, 4, 4, 8, 4, w, 0, 0, 4, 8, -1, w, w};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(params[i], want[i]) << "parameter " << i;
    EXPECT_EQ(g_ops.flags_a, 0xBB);
    EXPECT_EQ(g_ops.flags_b, 0x5D);
    EXPECT_EQ(g_ops.flags_c, 0x01);
    struct Item {
      int id, sparc, v9;
    };
    // Columns are the id, the offset on SPARC and the offset on v9. The v9 offset is not simply
    // double: id 7 goes from 30 to 58 and id 205 stays at 16.
    const Item kItems[] = {{0, 0, 0},     {1, 4, 8},     {7, 30, 58},   {8, 0, 0},     {18, 188, 216}, {19, 252, 280},
                           {20, 0, 0},    {101, 0, 0},   {104, 12, 24}, {109, 44, 88}, {110, 0, 0},    {200, 16, 32},
                           {201, 8, 16},  {203, 16, 24}, {205, 16, 16}, {206, 16, 32}, {207, 0, 0}};
    for (const Item &c : kItems) EXPECT_EQ(g_ops.item_offset(c.id), v9 ? c.v9 : c.sparc) << "id " << c.id;
  }
}

// An immediate field holds 13 signed bits, -4096 to 4095. A constant beyond that is first built in
// %l7, with one instruction if its low 10 bits are zero (8192 is 8 shifted left by 10), otherwise
// with sethi and or, as for 4097.
TEST_F(Sparc, ImmediatesAndConstants) {
  struct Case {
    void (*gen)();
    Texts want;
  };
  // The expected lines also show the register mapping: generic 6 and 7 are both %o0, so
  // move_reg(6, 7) emits nothing, and 2, 3 and 4 are %o1, %o2 and %o3. A load_imm_high and
  // add_imm_low pair must yield the whole constant together, in one instruction where that is
  // enough. mul_by_10 adds x*8 and x*2, so 7 gives 56 + 14 = 70.
  const Case kCases[] = {
      {[] { g_ops.add_imm(6, 4095, 0); }, {"add\t%o0,4095,%o0"}},
      {[] { g_ops.add_imm(6, 4096, 1); }, {"set\t4096,%l7", "addcc\t%o0,%l7,%o0"}},
      {[] { g_ops.add_imm(2, -4097, 0); }, {"sethi\t%hi(0xFFFFEFFF),%l7", "or\t%l7,%lo(0xFFFFEFFF),%l7", "add\t%o1,%l7,%o1"}},
      {[] { g_ops.adc_imm(3, -4096, 1); }, {"addccc\t%o2,-4096,%o2"}},
      {[] { g_ops.sub_imm(8, 5000, 0); }, {"sethi\t%hi(0x1388),%l7", "or\t%l7,%lo(0x1388),%l7", "sub\t%l6,%l7,%l6"}},
      {[] { g_ops.and_imm(4, 0xFFFF); }, {"sethi\t%hi(0xFFFF),%l7", "or\t%l7,%lo(0xFFFF),%l7", "and\t%o3,%l7,%o3"}},
      {[] { g_ops.and_imm_to(2, 3, 15); }, {"and\t%o2,15,%o1"}},
      {[] { g_ops.cmp_imm(6, 8192, 0); }, {"set\t8192,%l7", "cmp\t%o0,%l7"}},
      {[] { g_ops.mul_imm(6, -3); }, {"smul\t%o0,-3,%o0"}},
      {[] { g_ops.load_imm32(2, 8192, 0); }, {"set\t8192,%o1"}},
      {[] { g_ops.load_imm32(2, 4097, 0); }, {"sethi\t%hi(0x1001),%o1", "or\t%o1,%lo(0x1001),%o1"}},
      {[] { g_ops.load_imm16(2, 4095); }, {"set\t4095,%o1"}},
      {[] { g_ops.load_imm8(2, 1024); }, {"set\t1024,%o1"}},
      {[] { g_ops.load_imm_high(3, 100); g_ops.add_imm_low(3, 100); }, {"set\t100,%o2"}},
      {[] { g_ops.load_imm_high(3, 8192); g_ops.add_imm_low(3, 8192); }, {"set\t8192,%o2"}},
      {[] { g_ops.load_imm_high(3, 70000); g_ops.add_imm_low(3, 70000); },
       {"sethi\t%hi(0x11170),%o2", "or\t%o2,%lo(0x11170),%o2"}},
      {[] { g_ops.move_reg(6, 7); }, {}},
      {[] { g_ops.move_reg(2, 6); g_ops.clear_reg(3); g_ops.neg(4); }, {"mov\t%o0,%o1", "mov\t%g0,%o2", "sub\t%g0,%o3,%o3"}},
      {[] { g_ops.load_frame_item(10, 2); g_ops.load_frame_item(2, 1); }, {"mov\t%runtime,%o1"}},
      {[] { g_ops.mul_high_shift(2, 3, 0); }, {"umul\t%o0,%o2,%o1", "rd\t%y,%o1"}},
      {[] { g_ops.mul_high_shift(2, 3, 3); }, {"umul\t%o0,%o2,%o1", "rd\t%y,%o1", "srl\t%o1,3,%o1"}},
      {[] { g_ops.mul_by_10(2); }, {"sll\t%o1,3,%l7", "sll\t%o1,1,%o1", "add\t%o1,%l7,%o1"}},
      {[] { g_ops.test_result(0, 4); g_ops.test_result(3, 4); g_ops.test_result(1, 4); }, {"cmp\t%o0,%g0"}},
      {[] { g_ops.sub_reg_to(2, 3, 4, 1); g_ops.sbb_reg(2, 3, 0); g_ops.xor_reg_to(2, 3, 4); },
       {"subcc\t%o2,%o3,%o1", "subc\t%o1,%o2,%o1", "xor\t%o2,%o3,%o1"}},
  };
  for (const Case &c : kCases) {
    std::size_t n = texts().size();
    c.gen();
    EXPECT_EQ(texts_from(n), c.want);
  }
  std::vector<std::uint32_t> w = words();
  // The fields are rd and rs1 = 8 (%o0), the immediate bit, and 0xFFF = 4095, the largest positive
  // immediate.
  EXPECT_EQ(w[0], 0x90022FFFu);  // add %o0,4095,%o0
  EXPECT_EQ(w[1], 0x2F000004u);  // sethi %hi(4096),%l7
  check_against_objdump();
}

// On v9, sethi clears the upper 32 bits, so -4097 would stand in %l7 as 4294963199 without the
// "sra %l7,0" after it. The opposite extension, "srl %o0,0", makes the dividend unsigned before
// mulx; the 64-bit product shifted right by 32 is then the high half.
TEST_F(SparcV9, SixtyFourBitForms) {
  g_ops.shl_imm(6, 40);
  g_ops.shr_imm_to(2, 3, 33, 1);
  g_ops.mul_high_shift(2, 3, 0);  // the dividend's unsigned 32 bits, not its sign-extended 64
  g_ops.imul_reg(4);
  g_ops.add_imm(2, -4097, 0);  // the high part sign-extended to 64 bits
  EXPECT_EQ(texts(), (Texts{"sllx\t%o0,40,%o0", "srax\t%o2,33,%o1", "srl\t%o0,0,%l7", "mulx\t%l7,%o2,%o1", "srlx\t%o1,32,%o1",
                            "mulx\t%o3,%o0,%o0", "sethi\t%hi(0xFFFFEFFF),%l7", "or\t%l7,%lo(0xFFFFEFFF),%l7",
                            "sra\t%l7,0,%l7", "add\t%o1,%l7,%o1"}));
  check_against_objdump();
}

TEST_F(Sparc, MemoryOperands) {
  MemOp o;
  struct Case {
    int base;
    std::int64_t disp;
    Texts want;
  };
  // %dseg0a lies 8192 and %dseg0b 16384 past %dseg0, so 5000 becomes 5000 - 8192 = -3192 and 20479
  // is the last offset a window reaches. Beyond it, the high part goes into one of %l3 to %l5.
  // 70000 and 70500 share the high part 69632, so the second needs just the rest, 868. The cache
  // carries over from row to row, which makes their order part of the test.
  const Case kCases[] = {
      {0, 5000, {"ldub\t[%dseg0a-3192],%o1"}},
      {0, 12287, {"ldub\t[%dseg0a+4095],%o1"}},
      {0, 12288, {"ldub\t[%dseg0b-4096],%o1"}},
      {0, 20480, {"sethi\t%hi(20480),%l3", "add\t%dseg0,%l3,%l3", "ldub\t[%l3+%lo(20480)],%o1"}},
      {1, 70000, {"sethi\t%hi(70000),%l4", "add\t%indirect,%l4,%l4", "ldub\t[%l4+%lo(70000)],%o1"}},
      {1, 70500, {"ldub\t[%l4+868],%o1"}},
      {6, 70000, {"sethi\t%hi(70000),%l5", "add\t%o0,%l5,%l5", "ldub\t[%l5+%lo(70000)],%o1"}},
      {0, 20480, {"ldub\t[%l3],%o1"}},
      // All three in use: the least recently used (entry 1) goes.
      {2, 90000, {"sethi\t%hi(90000),%l4", "add\t%o1,%l4,%l4", "ldub\t[%l4+%lo(90000)],%o1"}},
      {0, -8, {"ldub\t[%dseg0-8],%o1"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.disp);
    std::size_t n = texts().size();
    set_operand(&o, c.base, c.disp, 1);
    g_ops.load_u8(2, &o);
    EXPECT_EQ(texts_from(n), c.want);
  }
  std::size_t n = texts().size();
  g_ops.forget_reg(6);  // drops the entry based on %o0 only
  // Generic 7 is %o0 like 6, so its entry went with forget_reg(6) and must be rebuilt, whereas the
  // %dseg0 entry in %l3 still serves the next load.
  set_operand(&o, 7, 70000, 1);
  g_ops.load_u8(2, &o);
  set_operand(&o, 0, 20480, 1);
  g_ops.load_u8(2, &o);
  g_ops.forget_reg(-1);
  g_ops.load_u8(2, &o);
  EXPECT_EQ(texts_from(n), (Texts{"sethi\t%hi(70000),%l5", "add\t%o0,%l5,%l5", "ldub\t[%l5+%lo(70000)],%o1",
                                  "ldub\t[%l3],%o1", "sethi\t%hi(20480),%l3", "add\t%dseg0,%l3,%l3",
                                  "ldub\t[%l3+%lo(20480)],%o1"}));
  n = texts().size();
  set_operand(&o, 10, 12, 4);
  // A name passed to the store appears in the listing in place of the numeric displacement.
  g_ops.store_32(&o, 2, "stdDesc");
  g_ops.store_zero16(&o, nullptr);
  g_ops.load_s32(3, &o, nullptr);
  // %o7 holds the address of the call itself; the return point is 8 further, past the call and its
  // delay slot.
  g_ops.store_return_address(&o);
  // An address is formed from a window up to 4094 past its register: 12286 is %dseg0a+4094, but
  // 12287 takes the long form, although a load reaches 4095.
  g_ops.load_data_address(2, 12287);
  g_ops.load_data_address(2, 12286);
  g_ops.load_data_address(2, 20478);
  set_operand(&o, 9, 5000, 4);
  g_ops.load_address(2, &o, nullptr);
  EXPECT_EQ(texts_from(n), (Texts{"st\t%o1,[%ptinfo+stdDesc]", "sth\t%g0,[%ptinfo+12]", "ld\t[%ptinfo+12],%o2",
                                  "add\t%o7,8,%o7", "st\t%o7,[%ptinfo+12]", "sethi\t%hi(0x2FFF),%o1",
                                  "or\t%o1,%lo(0x2FFF),%o1", "add\t%dseg0,%o1,%o1", "add\t%dseg0a,4094,%o1",
                                  "add\t%dseg0b,4094,%o1", "sethi\t%hi(0x1388),%l7", "or\t%l7,%lo(0x1388),%l7",
                                  "add\t%rca,%l7,%o1"}));
  check_against_objdump();
}

// A native binary item the operand's alignment does not cover (SPARC traps
// a misaligned word access): the core's stores and increments of it go
// byte by byte; an aligned one takes one word access.
TEST_F(Sparc, UnalignedNativeItemsGoByteByByte) {
  // The tab is part of the comparison, so that "st" does not count "stb" or "sth" lines as well.
  auto starts = [](const Texts &t, const std::string &m) {
    int n = 0;
    for (const std::string &s : t) n += s.compare(0, m.size() + 1, m + "\t") == 0;
    return n;
  };
  struct Case {
    int align;
    bool increment;
    int words, bytes;  // st or ld, and stb or ldub
  };
  // A four-byte store takes one st or four stb. An increment reads and writes, which doubles this:
  // two word accesses, or eight byte accesses. Alignment 2 also goes by bytes, not by halfwords.
  const Case kCases[] = {{1, false, 0, 4}, {2, false, 0, 4}, {4, false, 1, 0}, {1, true, 0, 8}, {4, true, 2, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.align * 10 + c.increment);
    std::size_t n = texts().size();
    MemOp o;
    // The displacement fits the stated alignment: 101 for 1, 102 for 2 and 100 for 4.
    set_operand(&o, 0, 100 + c.align % 4, c.align);
    if (c.increment) gen_inc_binary_mem(o, 4, false, 1);
    else gen_store_imm(o, 0x12345678, 4);
    Texts t = texts_from(n);
    EXPECT_EQ(starts(t, "st") + starts(t, "ld"), c.words);
    EXPECT_EQ(starts(t, "stb") + starts(t, "ldub"), c.bytes);
    g_ops.forget_reg(-1);
  }
  check_against_objdump();
}

// -5000 is the high part -5120 plus 120, hence the 120 in the second load, which finds the first
// one's high part in %l3. The sra is needed because sethi leaves the upper half of a v9 register
// zero.
TEST_F(SparcV9, FarNegativeOperandSignExtended) {
  MemOp o;
  set_operand(&o, 2, -5000, 8);
  g_ops.load_64(3, &o, nullptr);
  g_ops.load_64(3, &o, nullptr);
  EXPECT_EQ(texts(), (Texts{"sethi\t%hi(-5000),%l3", "sra\t%l3,0,%l3", "add\t%o1,%l3,%l3",
                            "ldx\t[%l3+%lo(-5000)],%o2", "ldx\t[%l3+120],%o2"}));
  check_against_objdump();
}

TEST_F(Sparc, HelperCalls) {
  struct Case {
    unsigned mode;
    std::vector<HelperArg> args;
    Texts want;
  };
  // An argument starts with 0 for a register or 1 for a constant. A last argument that takes one
  // instruction may fill the delay slot; 4097 takes two and leaves a nop. In mode 1 the slot
  // stores the return address instead: "call +2" puts its own address A in %o7, the helper call
  // stands at A + 8 and returns to A + 16, which is what the add computes.
  const Case kCases[] = {
      {0, {}, {"ld\t[%runtime+8],%l7", "call\t%l7\t\t;ldB", "nop"}},
      {0, {{0, 3, 4}, {0, 2, 4}}, {"mov\t%o2,%o0", "ld\t[%runtime+8],%l7", "call\t%l7\t\t;ldB", "nop"}},
      // %o0 is read by the second argument before the first is written.
      // The value moved aside into %l7 is loaded before %l7 takes the
      // helper's address.
      {0, {{0, 2, 4}, {0, 6, 4}},
       {"mov\t%o0,%l7", "mov\t%o1,%o0", "mov\t%l7,%o1", "ld\t[%runtime+8],%l7", "call\t%l7\t\t;ldB", "nop"}},
      {0, {{0, 3, 4}, {1, 4096, 4}}, {"mov\t%o2,%o0", "ld\t[%runtime+8],%l7", "call\t%l7\t\t;ldB", "set\t4096,%o1"}},
      {0, {{1, 4097, 4}},
       {"sethi\t%hi(0x1001),%o0", "or\t%o0,%lo(0x1001),%o0", "ld\t[%runtime+8],%l7", "call\t%l7\t\t;ldB", "nop"}},
      {0, {{0, 4, 4}, {0, 3, 4}}, {"mov\t%o3,%o0", "ld\t[%runtime+8],%l7", "call\t%l7\t\t;ldB", "mov\t%o2,%o1"}},
      {1, {{1, 7, 4}},
       {"set\t7,%o0", "ld\t[%runtime+8],%l7", "call\t+2", "add\t%o7,16,%l6", "call\t%l7\t\t;ldB", "st\t%l6,[%ptinfo]"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want.size());
    std::size_t n = texts().size();
    ArgList l;
    arg_list_clear(&l);
    for (const HelperArg &a : c.args) l.entry[l.count++] = a;
    g_ops.call_helper_list(2, "ldB", c.mode, &l);
    EXPECT_EQ(texts_from(n), c.want);
  }
  std::size_t n = texts().size();
  // The helper's address comes from a table of pointers at %runtime, indexed by number: 121 * 4 =
  // 484.
  g_ops.call_helper(121, "", 0, 0);
  EXPECT_EQ(texts_from(n), (Texts{"ld\t[%runtime+484],%l7", "call\t%l7", "nop"}));
  std::vector<std::uint32_t> w = words();
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[w.size() - 2], 0x9FC5E000u);  // jmpl %l7+0,%o7
  check_against_objdump();
  // Six arguments fit the out registers %o0 to %o5; a seventh must stop the translation with code
  // 3, not be dropped.
  ArgList seven;
  arg_list_clear(&seven);
  for (int i = 0; i < 7; ++i) seven.entry[seven.count++] = HelperArg{1, i, 4};
  try {
    g_ops.call_helper_list(2, "ldB", 0, &seven);
    ADD_FAILURE() << "seven arguments accepted";
  } catch (const Failed &f) {
    EXPECT_EQ(f.code, 3);
  }
}

TEST_F(SparcV9, HelperTableAndPrologWords) {
  // Pointers are 8 bytes on v9, so the same helper is at 121 * 8 = 968.
  g_ops.call_helper(121, "", 0, 0);
  EXPECT_EQ(texts(), (Texts{"ldx\t[%runtime+968],%l7", "call\t%l7", "nop"}));
}

TEST_F(SparcBase, Prologs) {
  struct Case {
    bool v9;
    std::uint32_t save;
    Texts want;
  };
  // %l6 keeps 8192 for both window registers, the second being set in the delay slot of the
  // branch. The branch is the seventh instruction, hence the patch origin 6 * 4 = 24. A zero word
  // at %ptinfo leads to offset 0, another value is jumped to.
  const Case kCases[] = {
      {false, 0x9DE3BF98,
       {"save\t%sp,-104,%sp", "set\t8192,%l6", "add\t%dseg0,%l6,%dseg0a", "ld\t[%ptinfo+stdDesc],%stddesc",
        "ld\t[%ptinfo],%l7", "tst\t%l7", "be\t$000000", "add\t%dseg0a,%l6,%dseg0b", "jmp\t%l7", "nop"}},
      {true, 0x9DE3BF20,
       {"save\t%sp,-224,%sp", "set\t8192,%l6", "add\t%dseg0,%l6,%dseg0a", "ldx\t[%ptinfo+stdDesc],%stddesc",
        "ldx\t[%ptinfo],%l7", "tst\t%l7", "bpe,pt\t%xcc,$000000", "add\t%dseg0a,%l6,%dseg0b", "jmp\t%l7", "nop"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.v9);
    start(c.v9);
    jt_add_entry(0, 0);
    g_ops.prolog();
    EXPECT_EQ(texts(), c.want);
    EXPECT_EQ(words()[0], c.save);
    std::vector<PatchRecord> p = patches();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].origin, 24);
    EXPECT_EQ(p[0].form, c.v9 ? 2 : 0);
    check_against_objdump();
    // The next start opens new temporary files, so those of this case are closed first.
    TearDown();
  }
}

TEST_F(Sparc, BranchesCallsAndReturns) {
  jt_add_entry(0x40, 0);
  jt_add_entry(0x80, 1);
  g_ops.branch(2, 1, 0x10, 0x40, 0);
  g_ops.branch(5, 0, 0x10, 0x40, 1);
  // The last argument of the branch before was 1, which leaves out the nop, so this add is
  // executed with that branch.
  g_ops.add_reg(2, 3, 0);  // in the delay slot
  // From here on 0x40 has a native offset, so the next branch to it is encoded at once and leaves
  // no patch. It is word 4 and goes to word 0, a displacement of -4.
  jt_set_native(0x40, 0);
  g_ops.branch(0, 1, 0x20, 0x40, 0);
  g_ops.call_code(0, 0x80, 0, "para");
  g_ops.ret(0);
  g_ops.jump_reg(2, 0);
  g_ops.epilog_imm(4095);
  // restore reads its operands in the callee's window and writes %o0 in the caller's, so the value
  // can still come from %l7 in the delay slot of ret.
  g_ops.epilog_imm(-4097);
  g_ops.epilog_reg(3);
  EXPECT_EQ(texts(), (Texts{"bg\t$000040", "nop", "bgeu\t$000040", "add\t%o1,%o2,%o1", "ba\t$000040", "nop",
                            "call\t$000080\t\t;para", "nop", "retl", "nop", "jmp\t%o1", "nop", "ret",
                            "restore\t%g0,4095,%o0", "sethi\t%hi(0xFFFFEFFF),%l7", "or\t%l7,%lo(0xFFFFEFFF),%l7",
                            "ret", "restore\t%l7,0,%o0", "ret", "restore\t%o2,0,%o0"}));
  std::vector<std::uint32_t> w = words();
  EXPECT_EQ(w[4], 0x10BFFFFCu);  // ba back four words
  std::vector<PatchRecord> p = patches();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].form, 0);
  EXPECT_EQ(p[2].form, 1);
  EXPECT_EQ(p[2].wants_prolog, 1);
  check_against_objdump();
}

TEST_F(Sparc, HeldInstructionFillsTheDelaySlot) {
  jt_add_entry(0x40, 0);
  // In hold mode the add is kept back instead of written. Once taken for the delay slot it comes
  // out after the branch, which is why the branch has patch origin 0 and no nop follows.
  set_hold_mode(true);
  g_ops.add_reg(2, 3, 0);
  ASSERT_EQ(take_held_for_delay_slot(), 1);
  g_ops.branch(1, 1, 0x10, 0x40, 1);
  g_ops.sub_reg(4, 5, 0);
  EXPECT_EQ(texts(), (Texts{"be\t$000040", "add\t%o1,%o2,%o1", "sub\t%o3,%o4,%o3"}));
  std::vector<PatchRecord> p = patches();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].origin, 0);
}

TEST_F(SparcBase, Patcher) {
  start(false);
  struct Case {
    int kind;
    std::uint32_t word;
    std::int64_t target, origin;
    std::uint32_t want;
  };
  // The displacement counts words from the branch: (0x100 - 0x40) / 4 = 48 = 0x30. Going back 16
  // words gives 0x3FFFF0 in the 22-bit field of kind 0 and 0x7FFF0 in the 19-bit field of kind 2,
  // with the bits above left alone. A kind of 3 leaves the word unchanged.
  const Case kCases[] = {
      {0, 0x12800000, 0x100, 0x40, 0x12800030},   // bne forward 48 words
      {0, 0x10800000, 0x0, 0x40, 0x10BFFFF0},     // ba back 16 words
      {1, 0x40000000, 0x400000, 0x0, 0x40100000},  // call
      {2, 0x02680000, 0x40, 0x80, 0x026FFFF0},    // bpe,pt %xcc keeps bits 23..19
      {3, 0x12345678, 0x40, 0x80, 0x12345678},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(c.word >> 24), static_cast<std::uint8_t>(c.word >> 16),
                         static_cast<std::uint8_t>(c.word >> 8), static_cast<std::uint8_t>(c.word)};
    g_ops.patch_branch(b, c.target, c.origin, c.kind, 4);
    EXPECT_EQ(static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3], c.want);
  }
  // Never cut: a Bicc beyond 22 bits and a BPcc beyond 19 bits stop the run.
  const struct {
    int kind;
    std::int64_t target;
  } kFar[] = {{0, 4 * 2097152}, {2, 4 * 262144}};
  // Both targets are one word too far: the signed fields end at 2097151 and 262143 words.
  for (const auto &c : kFar) {
    std::uint8_t b[4] = {0x10, 0x80, 0, 0};
    try {
      g_ops.patch_branch(b, c.target, 0, c.kind, 4);
      ADD_FAILURE() << "kind " << c.kind << " cut";
    } catch (const Failed &f) {
      EXPECT_EQ(f.code, 3);
    }
  }
}

// The native distance is estimated from the p-code distance: 50000 still gets the short BPcc,
// 60000 the opposite test around a "ba". An unconditional branch is a "ba" from the start, with
// its wider field.
TEST_F(SparcV9, LongFormByEstimate) {
  jt_add_entry(60000, 0);
  jt_add_entry(50000, 0);
  g_ops.branch(1, 1, 0, 60000, 0);
  std::size_t n = texts().size();
  g_ops.branch(3, 0, 0, 50000, 0);
  g_ops.branch(0, 1, 0, 50000 * 100, 0);
  Texts t = texts();
  ASSERT_EQ(n, 4u);
  // The opposite test to a new local label just past the "ba".
  ASSERT_EQ(t[0].compare(0, 14, "bpne,pt\t%xcc,L"), 0) << t[0];
  // The prefix is 14 characters long, and the number after the L is the negated key of the local
  // label in the jump table.
  std::int64_t label = -std::stoll(t[0].substr(14));
  EXPECT_EQ(t[1], "nop");
  EXPECT_EQ(t[2], "ba\t$00EA60");
  EXPECT_EQ(t[3], "nop");
  EXPECT_EQ(texts_from(n), (Texts{"bpge,pt\t%xcc,$00C350", "nop", "ba\t$4C4B40", "nop"}));
  // Four words of 4 bytes precede the label: the BPcc, its nop, the "ba" and its nop.
  EXPECT_EQ(jt_native_offset(label), 16);
  std::vector<std::uint32_t> w = words();
  EXPECT_EQ(w[0], 0x12680000u);  // bpne,pt %xcc, completed by its patch
  std::vector<PatchRecord> p = patches();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].target, label);
  const int kForms[] = {2, 0, 2, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i].form, kForms[i]) << i;
  check_against_objdump();
}

// A BPcc that the patch resolution found out of reach is translated again
// in the long form, however near its estimate.
TEST_F(SparcV9, LongFormOnRetranslation) {
  jt_force_near_clear();
  jt_add_entry(0x100, 0);
  g_code.pcode_offset = 0x20;
  // The entry names the branch by its own p-code offset and its target. Without it, a distance of
  // 0xE0 would get the short form.
  jt_force_near_add(0x20, 0x100);
  g_ops.branch(2, 1, 0x20, 0x100, 0);
  jt_force_near_clear();
  Texts t = texts();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].compare(0, 14, "bple,pt\t%xcc,L"), 0) << t[0];
  EXPECT_EQ(t[2], "ba\t$000100");
  EXPECT_EQ(g_short_form.form, 2);
  // The farthest forward reach of a BPcc in bytes, 262143 * 4.
  EXPECT_EQ(g_short_form.high, 1048572);
  EXPECT_FALSE(g_short_form.from_end);
}

}  // namespace
}  // namespace native
