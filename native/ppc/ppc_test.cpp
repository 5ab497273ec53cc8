// Tests of the PowerPC 32 and POWER back ends: the installers, the words
// and listing texts of constants, register operations, memory operands,
// compares, branches and patches, helper calls, the prolog and the exits.
// Expected words are the PowerPC encodings of the instructions named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/testsupport.h"
#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/jumptable.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "native/ppc/ppc.h"

namespace native {
namespace {

using test::Failed;
using test::read_all;
using test::throw_hook;

// A translation context on temporary files with a PowerPC target.
class Ppc32 : public ::testing::Test {
 protected:
  void SetUp() override { start(false); }
  // Picks the target: true installs POWER with target_cpu 10, false PowerPC 32 with 7. Loops call
  // it for every row, since the words and listing texts of an earlier row would otherwise count
  // for the next.
  void start(bool power) {
    set_fail_hook(throw_hook);
    // Clearing first makes the slot counts and null checks speak for the chosen installer alone,
    // not for a target installed earlier.
    std::memset(&g_ops, 0, sizeof g_ops);
    if (power) install_target_power();
    else install_target_ppc32();
    g_settings = Settings{};
    g_settings.target_cpu = power ? 10 : 7;
    // The old handles are still in g_code at this point; the assignment below would lose them
    // unclosed.
    close_files();
    g_code = CodeOutput{};
    g_code.out = std::tmpfile();
    g_code.listing = std::tmpfile();
    g_code.patch = std::tmpfile();
    g_code.operands = std::tmpfile();
    reset_hold();
    jt_free();
    reset_state();
  }
  void close_files() {
    for (std::FILE *f : {g_code.out, g_code.listing, g_code.patch, g_code.operands})
      if (f) std::fclose(f);
  }
  void TearDown() override {
    close_files();
    // After closing, null handles must replace the old ones, because close_files skips null but
    // would close a stale handle twice.
    g_code = CodeOutput{};
    jt_free();
    std::memset(&g_ops, 0, sizeof g_ops);
    // Leaves a filled g_ops to the tests that run after this fixture in the same process.
    install_target_ia32();
  }
  // The code as big-endian words, in hex.
  std::vector<std::string> words() {
    std::string s = read_all(g_code.out);
    std::vector<std::string> w;
    char buf[12];
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
      // Goes through uint8_t because a signed char of 0x80 or more would be widened to eight hex
      // digits and spoil the word.
      auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<std::uint8_t>(s[i + k])); };
      std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b(0), b(1), b(2), b(3));
      w.push_back(buf);
    }
    return w;
  }
  std::string listing() { return read_all(g_code.listing); }
  // Whether an instruction line of the listing ends with text.
  bool listed(const std::string &text) { return listing().find("\t" + text + "\n") != std::string::npos || listing().find(" " + text + "\n") != std::string::npos; }
  // The patch file holds raw PatchRecord structs, so its size divided by the struct size is the
  // number of records. An empty file gives an empty vector and skips the copy.
  std::vector<PatchRecord> patches() {
    std::string s = read_all(g_code.patch);
    std::vector<PatchRecord> r(s.size() / sizeof(PatchRecord));
    if (!r.empty()) std::memcpy(r.data(), s.data(), r.size() * sizeof(PatchRecord));
    return r;
  }
  // Advances the code position in whole words, so pad(40000) adds 10000 nops and puts the next
  // branch out of reach of offset 0.
  void pad(int n) {
    static const std::uint8_t nop[4] = {0x60, 0, 0, 0};
    for (int i = 0; i < n; i += 4) emit_code("nop", 4, nop);
  }
};

std::string join(const std::vector<std::string> &w) {
  std::string s;
  for (const auto &x : w) s += (s.empty() ? "" : " ") + x;
  return s;
}

TEST_F(Ppc32, InstallersFillTheirSlotsAndParameters) {
  struct Case {
    bool power;
    int sign_switch;
    bool mul_high;
    int slots;
  };
  // POWER fills one slot fewer than PowerPC 32: mul_high_shift stays null there, so a caller must
  // test it before use. The sign-extension switch is 1 where extsb is used and 0 where shifts
  // replace it.
  const Case kCases[] = {{false, 1, true, 60}, {true, 0, false, 59}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.power ? "power" : "ppc32");
    start(c.power);
    int filled = 0;
    for (int i = 0; i < kSlotCount; ++i) filled += slot_at(i) != nullptr;
    EXPECT_EQ(filled, c.slots);
    EXPECT_EQ(ppc::sign_extension_switch(), c.sign_switch);
    EXPECT_EQ(g_ops.mul_high_shift != nullptr, c.mul_high);
    // These slots must stay null on both targets.
    for (int empty : {5, 31, 33, 0, 16, 17, 35, 61, 63, 100})
      EXPECT_EQ(slot_at(empty), nullptr) << empty;
    EXPECT_EQ(g_ops.load_r8, g_ops.load_u8);
    EXPECT_EQ(g_ops.load_32, g_ops.load_u32);
    // The low 32 bits of a product do not depend on signedness, so one multiply serves both slots.
    EXPECT_EQ(g_ops.imul_reg, g_ops.mul_reg);
    EXPECT_EQ(g_ops.fill_compare_inline_limit, 4);
    EXPECT_EQ(g_ops.compare_unroll, 2);
    EXPECT_EQ(g_ops.compare_inline_limit, 4);
    EXPECT_EQ(g_ops.fill_unroll, 4);
    EXPECT_EQ(g_ops.fill_inline_limit, 8);
    EXPECT_EQ(g_ops.imm_arg_size, 4);
    EXPECT_EQ(g_ops.word_size, 4);
    EXPECT_EQ(g_ops.copy_helper_min, 0);
    EXPECT_EQ(g_ops.fill_helper_min, 0);
    EXPECT_EQ(g_ops.copy_unroll, 4);
    EXPECT_EQ(g_ops.copy_inline_limit, 8);
    // Unlike the other parameters this one is negative, so it cannot be taken for a generic
    // register number, which starts at 0.
    EXPECT_EQ(g_ops.mul_high_reg, -1);
    EXPECT_EQ(g_ops.ptr_size, 4);
    EXPECT_EQ(g_ops.max_access_size, 4);
    EXPECT_EQ(g_ops.flags_a, 0xBB);
    EXPECT_EQ(g_ops.flags_b, 0x47);
    EXPECT_EQ(g_ops.flags_c, 0x01);
  }
  // Bit 7 of flags_b is left as it was.
  std::memset(&g_ops, 0, sizeof g_ops);
  // Starts from all ones to show which bits the installer touches: 0xFF becomes 0xC7, so bits 3 to
  // 5 are cleared, bits 0 to 2 and 6 are set and bit 7 survives.
  g_ops.flags_b = 0xFF;
  install_target_ppc32();
  EXPECT_EQ(g_ops.flags_b, 0xC7);
}

TEST_F(Ppc32, ItemOffsets) {
  struct Case {
    int item, offset;
  };
  // Items 0, 207 and -1 give 0 without failing, the same value as items 8 and 101. The gaps from
  // item 17 to 18 (128 bytes) and from 18 to 19 (64 bytes) are the same as on the 64-bit target,
  // while earlier offsets are smaller here.
  const Case kCases[] = {{1, 4},    {5, 20},   {7, 30},   {8, 0},   {9, 24},    {17, 60},  {18, 188}, {19, 252},
                         {101, 0},  {104, 12}, {109, 44}, {200, 16}, {201, 8},  {202, 0},  {204, 0},  {206, 16},
                         {0, 0},    {207, 0},  {-1, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(g_ops.item_offset(c.item), c.offset);
  }
}

// Constants into generic 2 (r4): li, lis with the sign carry, addi in its
// two listing forms.
TEST_F(Ppc32, LoadConstant) {
  struct Case {
    std::int64_t value;
    const char *words;
    const char *text;
  };
  // The low half is added as a signed number, so 32768 is 0x10000 - 32768 and needs lis 1, while
  // 0x12345678 has a low half below 0x8000 and keeps its high half 0x1234. A zero low half drops
  // the addi. The listing shows a negative low half in decimal and others in hex. 0xFFFF0000 is a
  // single lis, as a 32-bit register has no upper half to clear.
  const Case kCases[] = {
      {5, "38800005", "li\tr4,5"},
      {32767, "38807FFF", "li\tr4,32767"},
      {-32768, "38808000", "li\tr4,-32768"},
      {32768, "3C800001 38848000", "addi\tr4,-32768(r4)"},
      {-32769, "3C80FFFF 38847FFF", "addi\tr4,0x7FFF(r4)"},
      {0xFFFF0000, "3C80FFFF", "lis\tr4,0xFFFFFFFF\t;value = 0xFFFF0000"},
      {0x10000, "3C800001", "lis\tr4,0x0001\t;value = 0x00010000"},
      {0x12345678, "3C801234 38845678", "addi\tr4,0x5678(r4)"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    start(false);
    g_ops.load_imm32(2, c.value, 0);
    EXPECT_EQ(join(words()), c.words);
    EXPECT_TRUE(listed(c.text)) << listing();
  }
  start(false);
  // The table checks the last line for this value; here the lis line is checked. It shows the
  // sign-extended high half as operand and the full constant, 0xFFFF7FFF, in its remark.
  g_ops.load_imm32(2, -32769, 0);
  EXPECT_TRUE(listed("lis\tr4,0xFFFFFFFF\t;value = 0xFFFF7FFF")) << listing();
}

TEST_F(Ppc32, RegisterOperations) {
  struct Case {
    const char *what;
    void (*run)();
    const char *words;
    const char *last_text;
  };
  // For add and subtract a last argument of 1 selects the carrying form that also sets cr0, so an
  // adc or sbb can follow for the next word. Subtraction encodes its operands in reverse: subc. of
  // r4 - r5 has r5 first in the word. Adding with carry has one-word forms for 0 (addze) and -1
  // (addme), and 0xFFFFFFFF counts as -1. Shifts are rotates with a mask: srwi by 4 rotates left
  // by 28 and keeps bits 4 to 31. Wide constants take r12, which is therefore overwritten by these
  // operations.
  const Case kCases[] = {
      {"add", [] { g_ops.add_reg(2, 3, 0); }, "7C842A14", "add\tr4,r4,r5"},
      {"addc.", [] { g_ops.add_reg(2, 3, 1); }, "7C842815", "addc.\tr4,r4,r5"},
      {"adde", [] { g_ops.adc_reg(2, 3, 0); }, "7C842914", "adde\tr4,r4,r5"},
      {"sub", [] { g_ops.sub_reg(2, 3, 0); }, "7C852050", "sub\tr4,r4,r5"},
      {"subc.", [] { g_ops.sub_reg_to(6, 2, 3, 1); }, "7C652011", "subc.\tr3,r4,r5"},
      {"sube", [] { g_ops.sbb_reg(2, 3, 0); }, "7C852110", "sube\tr4,r4,r5"},
      {"or", [] { g_ops.or_reg(2, 3); }, "7C842B78", "or\tr4,r4,r5"},
      {"xor", [] { g_ops.xor_reg_to(2, 3, 4); }, "7CA43278", "xor\tr4,r5,r6"},
      {"neg", [] { g_ops.neg(6); }, "7C6300D0", "neg\tr3,r3"},
      {"andi.", [] { g_ops.and_imm(2, 0xFF); }, "708400FF", "andi\tr4,r4,0xFF"},
      {"andi. to", [] { g_ops.and_imm_to(2, 3, 0x0F); }, "70A4000F", "andi\tr4,r5,0x0F"},
      // A mask above 16 bits goes through r12.
      {"and. wide", [] { g_ops.and_imm(2, 0x000FFFFF); }, "3D800010 398CFFFF 7C846039", "and.\tr4,r4,r12"},
      {"mr", [] { g_ops.move_reg(2, 9); }, "7E048378", "mr\tr4,rca"},
      {"mr same", [] { g_ops.move_reg(6, 7); }, "", nullptr},
      {"frame item", [] { g_ops.load_frame_item(2, 1); }, "7E248B78", "mr\tr4,runtime"},
      {"li 0", [] { g_ops.clear_reg(3); }, "38A00000", "li\tr5,0"},
      {"slwi", [] { g_ops.shl_imm(2, 3); }, "54841838", "slwi\tr4,r4,3"},
      {"srawi", [] { g_ops.shr_imm(2, 4, 1); }, "7C842670", "srawi\tr4,r4,4"},
      {"srwi", [] { g_ops.shr_imm_to(2, 3, 4, 0); }, "54A4E13E", "srwi\tr4,r5,4"},
      {"clrlslwi", [] { g_ops.clear_left_and_shift(2, 3, 24, 2); }, "54A415BA", "clrlslwi r4,r5,24,2"},
      {"mullw", [] { g_ops.mul_reg(2); }, "7C6321D6", "mullw\tr3,r3,r4"},
      {"mulhwu", [] { g_ops.mul_high_shift(2, 3, 3); }, "7C832816 5484E8FE", "srwi\tr4,r4,3"},
      {"a digit's nibble", [] { g_ops.clear_left_and_shift(4, 4, 28, 3); }, "54C61E78", "clrlslwi r6,r6,28,3"},
      {"mulhwu alone", [] { g_ops.mul_high_shift(2, 3, 0); }, "7C832816", "mulhwu\tr4,r3,r5"},
      {"addi", [] { g_ops.add_imm(2, -4, 0); }, "3884FFFC", "addi\tr4,r4,-4"},
      {"addic.", [] { g_ops.add_imm(2, 5, 1); }, "34840005", "addic.\tr4,r4,5"},
      {"addc. wide", [] { g_ops.add_imm(2, 40000, 1); }, "3D800001 398C9C40 7C8C2015", "addc.\tr4,r12,r4"},
      {"add wide", [] { g_ops.add_imm(2, 0x20000, 0); }, "3D800002 7C8C2214", "add\tr4,r12,r4"},
      {"addze", [] { g_ops.adc_imm(2, 0, 0); }, "7C840194", "addze\tr4,r4"},
      {"addme.", [] { g_ops.adc_imm(2, 0xFFFFFFFF, 1); }, "7C8401D5", "addme.\tr4,r4"},
      {"adde imm", [] { g_ops.adc_imm(2, 7, 0); }, "39800007 7C8C2114", "adde\tr4,r12,r4"},
      {"mulli", [] { g_ops.mul_imm(2, 10); }, "1C84000A", "mulli\tr4,r4,10"},
      {"mullw wide", [] { g_ops.mul_imm(2, 100000); }, "3D800002 398C86A0 7C8461D6", "mullw\tr4,r4,r12"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start(false);
    c.run();
    EXPECT_EQ(join(words()), c.words);
    // A row that emits nothing has no text to look for.
    if (c.last_text) {
      EXPECT_TRUE(listed(c.last_text)) << listing();
    }
  }
}

// Loads of generic 2 (r4) from "dseg0" plus a displacement: direct, the
// window of "dseg0a", and the high-part cache.
TEST_F(Ppc32, DataSegmentWindowAndHighPartCache) {
  struct Step {
    int base;
    std::int64_t disp;
    const char *words;
    const char *text;
  };
  // The steps build on each other. The window ends at 98303, which is 65536 + 32767. A miss fills
  // the entry with the lowest stamp and a hit renews it: r8 gets 1 and then 2, r9 gets 3, r10 gets
  // 4, and the last row lifts r8 to 5. An entry matches on base and high part together, so the rca
  // row cannot use the r8 entry although its high part is also 2.
  const Step kSteps[] = {
      {0, 40000, "80939C40", "lwz\tr4,-25536(dseg0a)"},
      {0, 98303, "80937FFF", "lwz\tr4,32767(dseg0a)"},
      {0, 100000, "3D120002 808886A0", "lwz\tr4,-31072(r8)"},
      {0, 110000, "8088ADB0", "lwz\tr4,-21072(r8)"},
      // Entries 1 and 2 still have stamp 0: the next miss takes r9.
      {0, 200000, "3D320003 80890D40", "lwz\tr4,3392(r9)"},
      // The same displacement from another base hits no "dseg0" entry.
      {9, 100000, "3D500002 808A86A0", "lwz\tr4,-31072(r10)"},
      {0, 110000, "8088ADB0", "lwz\tr4,-21072(r8)"},
  };
  // Returns just the words this load added, so a hit shows as one word and a miss as an addis plus
  // the load.
  auto load = [this](int base, std::int64_t disp) {
    std::size_t before = words().size();
    MemOp mo;
    mo.base = base;
    mo.disp = disp;
    g_ops.load_32(2, &mo, nullptr);
    std::vector<std::string> w = words();
    return join({w.begin() + static_cast<long>(before), w.end()});
  };
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.disp);
    EXPECT_EQ(load(s.base, s.disp), s.words);
    EXPECT_TRUE(listed(s.text)) << listing();
  }
  // Stamps are now r8 5, r9 3, r10 4. Forgetting everything empties every
  // entry; the lowest old stamp still decides.
  forget_reg(-1);
  // r9 has the lowest stamp, 3, and is refilled with stamp 1, so the next miss takes r9 once more.
  // 300000 is 5 * 65536 - 27680.
  EXPECT_EQ(load(0, 300000), "3D320005 808993E0");
  // Forgetting "dseg0" leaves the entry of "rca"; forgetting "rca" drops it.
  EXPECT_EQ(load(9, 100000), "3D300002 808986A0");
  forget_reg(0);
  // One word proves a hit: r9 still holds rca plus 2 * 65536, and forgetting another base has not
  // touched it.
  EXPECT_EQ(load(9, 110000), "8089ADB0");
  forget_reg(9);
  // 17 characters are two words and a space, so the addis is back and the entry of rca was really
  // dropped. A caller that changes a base register has to forget it, or later accesses would go
  // through the old address.
  EXPECT_EQ(load(9, 110000).size(), 17u);
  // Just past the window: the cache.
  start(false);
  // 98304 is 2 * 65536 - 32768. Through dseg0a it would need a displacement of 32768, one more
  // than the field can hold.
  EXPECT_EQ(load(0, 98304), "3D120002 80888000");
}

TEST_F(Ppc32, StoresLoadsAndAddresses) {
  struct Case {
    const char *what;
    void (*run)();
    const char *words;
    const char *text;
  };
  // A stored zero sits in r0, which is fit for data but not for addresses, because PowerPC reads
  // r0 as the constant 0 when it is a base. The far store therefore forms its address in cache
  // register r8. A wide load_address builds its constant in r12 and adds the base, while
  // load_data_address below the reach of dseg0 builds it in the target register itself: -32769
  // goes into r4, then dseg0 is added. The return address has to pass through r12, since the link
  // register cannot be stored directly.
  const Case kCases[] = {
      {"lbz extsb", [] { MemOp m{9, 16, 1}; g_ops.load_s8(2, &m); }, "88900010 7C840774", "extsb\tr4,r4"},
      {"lha sym", [] { MemOp m{9, 30, 2}; g_ops.load_s16(2, &m, "regA"); }, "A890001E", "lha\tr4,regA(rca)"},
      {"stb", [] { MemOp m{0, 3, 1}; g_ops.store_8(&m, 3); }, "98B20003", "stb\tr5,3(dseg0)"},
      {"sth", [] { MemOp m{0, -2, 2}; g_ops.store_16(&m, 3, nullptr); }, "B0B2FFFE", "sth\tr5,-2(dseg0)"},
      {"zero far", [] { MemOp m{0, 100000, 4}; g_ops.store_zero32(&m, nullptr); },
       "38000000 3D120002 900886A0", "stw\tr0,-31072(r8)"},
      {"zero8", [] { MemOp m{0, 8, 1}; g_ops.store_zero8(&m, nullptr); }, "38000000 98120008", "stb\tr0,8(dseg0)"},
      {"return address", [] { MemOp m{9, 16, 4}; g_ops.store_return_address(&m); }, "7D8802A6 91900010",
       "stw\tr12,16(rca)"},
      {"la", [] { MemOp m{9, 60, 4}; g_ops.load_address(2, &m, "xr"); }, "38900 03C", "addi\tr4,rca,xr"},
      {"la wide", [] { MemOp m{9, 70000, 4}; g_ops.load_address(2, &m, nullptr); }, "3D800001 398C1170 7C8C8214",
       "add\tr4,r12,rca"},
      {"data 98303", [] { g_ops.load_data_address(2, 98303); }, "38937FFF", "addi\tr4,dseg0a,32767"},
      {"data low", [] { g_ops.load_data_address(2, 100); }, "38920064", "addi\tr4,dseg0,100"},
      {"data -32769", [] { g_ops.load_data_address(2, -32769); }, "3C80FFFF 38847FFF 7C849214", "add\tr4,r4,dseg0"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start(false);
    c.run();
    std::string got = join(words()), want = c.words;
    // Spaces are taken out of both sides, so grouping does not count: "38900 03C" stands for the
    // word 3890003C.
    got.erase(std::remove(got.begin(), got.end(), ' '), got.end());
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(listed(c.text)) << listing();
  }
}

TEST_F(Ppc32, PowerSignedByteLoadIsThreeWords) {
  start(true);
  MemOp m{9, 16, 1};
  g_ops.load_s8(2, &m);
  // POWER has no extsb, so the byte is shifted to the top and arithmetically back by 24. A byte of
  // 0x80 becomes 0x80000000 and then 0xFFFFFF80.
  EXPECT_EQ(join(words()), "88900010 5484C00E 7C84C670");
  EXPECT_TRUE(listed("slwi\tr4,r4,24"));
  EXPECT_TRUE(listed("srawi\tr4,r4,24"));
}

TEST_F(Ppc32, Compares) {
  struct Case {
    const char *what;
    void (*run)();
    const char *words;
    const char *text;
  };
  // Kinds 1 and 2 give signed compares, 4 and 5 unsigned ones. An unsigned comparison must be
  // chosen here, because the branch for kind 4 is the same word as for kind 2. 40000 does not fit
  // a signed 16-bit field and goes through r12. The first argument of test_result says whether r3
  // is compared with 0; for 0 nothing is emitted.
  const Case kCases[] = {
      {"cmpw", [] { g_ops.cmp_reg(2, 3, 1); }, "7C042800", "cmpw\tcr0,r4,r5"},
      {"cmplw", [] { g_ops.cmp_reg(2, 3, 4); }, "7C042840", "cmplw\tcr0,r4,r5"},
      {"cmpwi -1", [] { g_ops.cmp_imm(2, -1, 1); }, "2C04FFFF", "cmpwi\tcr0,r4,-1"},
      {"cmplwi", [] { g_ops.cmp_imm(2, 9, 5); }, "28040009", "cmplwi\tcr0,r4,9"},
      {"cmpw wide", [] { g_ops.cmp_imm(2, 40000, 2); }, "3D800001 398C9C40 7C046000", "cmpw\tcr0,r4,r12"},
      {"result", [] { g_ops.test_result(1, 2); }, "2C030000", "cmpwi\tcr0,r3,0"},
      {"result unsigned", [] { g_ops.test_result(2, 4); }, "28030000", "cmplwi\tcr0,r3,0"},
      {"result none", [] { g_ops.test_result(0, 2); }, "", nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start(false);
    c.run();
    EXPECT_EQ(join(words()), c.words);
    if (c.text) {
      EXPECT_TRUE(listed(c.text)) << listing();
    }
  }
}

TEST_F(Ppc32, BranchKindsToPlacedTargets) {
  struct Case {
    int kind, when_true;
    const char *word;
    const char *text;
  };
  // The target is 8 bytes behind the branch.
  const Case kCases[] = {{1, 1, "4182FFF8", "beq\t$000000"}, {1, 0, "4082FFF8", "bne\t$000000"},
                         {2, 1, "4181FFF8", "bgt\t$000000"}, {4, 1, "4181FFF8", "bgt\t$000000"},
                         {2, 0, "4081FFF8", "bng\t$000000"}, {3, 1, "4180FFF8", "blt\t$000000"},
                         {5, 0, "4080FFF8", "bnl\t$000000"}, {0, 1, "4BFFFFF8", "b\t$000000"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    start(false);
    jt_add_entry(0, 0);
    // With a native offset set the distance is known at once, so the final word is emitted and no
    // patch record is written.
    jt_set_native(0, 0);
    pad(8);
    g_ops.branch(c.kind, c.when_true, 0, 0, 0);
    EXPECT_EQ(words().back(), c.word);
    EXPECT_TRUE(listed(c.text)) << listing();
    EXPECT_TRUE(patches().empty());
  }
}

TEST_F(Ppc32, ForwardBranchesByTheEstimate) {
  jt_add_entry(1100, 0);
  jt_add_entry(2100, 0);
  // 20 x 1000 bytes fits a bc: one word and a form-1 record.
  g_ops.branch(1, 1, 100, 1100, 0);
  std::vector<PatchRecord> p = patches();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].form, 1);
  EXPECT_EQ(p[0].length, 4);
  // The origin is the code offset of the branch word itself, from which patching measures the
  // distance.
  EXPECT_EQ(p[0].origin, 0);
  EXPECT_EQ(join(words()), "41820000");
  // 20 x 2000 does not: bne around b, the b patched in form 2.
  g_ops.branch(1, 1, 100, 2100, 0);
  EXPECT_EQ(join(words()), "41820000 40820000 48000000");
  p = patches();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].form, 1);
  // A negative target is a label made by the back end, not a p-code address. The listing prints
  // its number without the sign, after an L.
  EXPECT_LT(p[1].target, 0);
  EXPECT_EQ(p[2].form, 2);
  EXPECT_EQ(p[2].target, 2100);
  EXPECT_EQ(p[2].origin, 8);
  // The bne is at 4 and the b at 8, so the label is placed at 12, the word after the pair.
  EXPECT_EQ(jt_native_offset(p[1].target), 12);
  EXPECT_TRUE(listed("bne\tL" + std::to_string(-p[1].target)));
  EXPECT_TRUE(listed("b\t$000834"));
}

// A placed target beyond the reach of bc is taken by the inversion, not
// cut to 16 bits.
TEST_F(Ppc32, BackwardBranchBeyondReachIsInverted) {
  jt_add_entry(0, 0);
  jt_set_native(0, 0);
  pad(40000);
  g_ops.branch(3, 1, 5000, 0, 0);
  std::vector<std::string> w = words();
  ASSERT_EQ(w.size(), 10000u + 2);
  EXPECT_EQ(w[10000], "40800000");  // bnl over the b, patched to the new label
  // b -40004 from 40004.
  EXPECT_EQ(w[10001], "4BFF63BC");
  std::vector<PatchRecord> p = patches();
  // The b needs no record because its target is already placed. The bnl has one, since its label
  // was not yet placed when it was emitted.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].form, 1);
  EXPECT_EQ(p[0].origin, 40000);
  // Two words after 40000, so the skip passes exactly over the b.
  EXPECT_EQ(jt_native_offset(p[0].target), 40008);
}

// A forward branch the estimate made short and the patch resolution found
// out of reach is reported, and on the next translation inverted.
TEST_F(Ppc32, ShortBranchOutOfReachIsReportedThenInverted) {
  jt_add_entry(110, 0);
  // A short overflow is reported under this p-code offset together with the target, and the forced
  // entry below uses the same pair.
  g_code.pcode_offset = 7;
  g_ops.branch(1, 1, 100, 110, 0);
  pad(40000);
  // Places the target at 40004, after the branch word and the padding. The estimate for 10 p-code
  // bytes was 200 native bytes, so the branch had been made short.
  jt_set_native(110, g_code.position);
  // Writing left the stream at its end, so it goes back to the first record for the resolver to
  // read.
  std::rewind(g_code.patch);
  std::vector<ShortOverflow> overflow;
  EXPECT_FALSE(resolve_patches(&overflow));
  ASSERT_EQ(overflow.size(), 1u);
  EXPECT_EQ(overflow[0].pcode_offset, 7);
  EXPECT_EQ(overflow[0].target, 110);
  // Must be entered before the second translation emits the branch. start() keeps it, but resets
  // pcode_offset, which has to be set to 7 again to match.
  jt_force_near_add(7, 110);
  start(false);
  jt_add_entry(110, 0);
  g_code.pcode_offset = 7;
  g_ops.branch(1, 1, 100, 110, 0);
  EXPECT_EQ(join(words()), "40820000 48000000");
  // Forced entries survive start(), so they are cleared here to keep them out of other tests.
  jt_force_near_clear();
}

TEST_F(Ppc32, PatchForms) {
  std::uint8_t bl[4] = {0x48, 0, 0, 1};
  g_ops.patch_branch(bl, 100, 108, 2, 4);
  // The target comes first, then the origin: 100 - 108 is -8. The low bit, which makes it a bl,
  // must survive the patch.
  EXPECT_EQ((bl[0] << 24 | bl[1] << 16 | bl[2] << 8 | bl[3]), 0x4BFFFFF9);
  std::uint8_t b[4] = {0x48, 0, 0, 0};
  g_ops.patch_branch(b, 0x123456C, 0, 2, 4);
  // A form-2 branch has 26 bits of displacement, so 0x123456C goes in whole, far past the reach of
  // a bc.
  EXPECT_EQ((b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]), 0x4923456C);
  std::uint8_t bc[4] = {0x41, 0x82, 0, 0};
  g_ops.patch_branch(bc, 0, 32768, 1, 4);
  // -32768 is the lowest displacement a bc can hold, and it must leave the condition in the upper
  // half unchanged.
  EXPECT_EQ((bc[0] << 24 | bc[1] << 16 | bc[2] << 8 | bc[3]), 0x41828000);
  std::uint8_t other[4] = {1, 2, 3, 4};
  // An unknown form leaves the word as it was.
  g_ops.patch_branch(other, 40, 0, 3, 4);
  EXPECT_EQ(other[3], 4);
}

TEST_F(Ppc32, PerformCallsReturnsAndJumps) {
  jt_add_entry(40, 1);
  // The paragraph has no code offset yet, so the bl goes out with displacement 0 and a record that
  // asks for the paragraph's prolog.
  g_ops.call_code(0, 40, 0, "para");
  // From here on the call can be resolved at once: the second bl stands at 4 and goes to 8, a
  // displacement of 4 plus the link bit, and adds no record.
  jt_set_prolog(40, 8);
  g_ops.call_code(0, 40, 0, nullptr);
  g_ops.ret(0);
  // A jump to a register goes through the count register, so the one in use there is lost.
  g_ops.jump_reg(6, 0);
  EXPECT_EQ(join(words()), "48000001 48000005 4E800020 7C6903A6 4E800420");
  std::vector<PatchRecord> p = patches();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].wants_prolog, 1);
  EXPECT_EQ(p[0].form, 2);
  EXPECT_TRUE(listed("bl\t$000028\t\t;para"));
  EXPECT_TRUE(listed("mtctr\tr3"));
}

TEST_F(Ppc32, HelperCalls) {
  g_ops.prolog();
  // Skips the prolog's words, so the comparison below starts at the first word of the call.
  std::size_t at = words().size();
  {
    SCOPED_TRACE("swap r3 and r4 through r12");
    ArgList l;
    arg_list_clear(&l);
    arg_list_add_reg(&l, 2, 4);
    arg_list_add_reg(&l, 6, 4);
    g_ops.call_helper_list(12, "memCopy", 0, &l);
    std::vector<std::string> w = words();
    // The first move would destroy r3 while it is still needed as the second argument, so r3 is
    // saved in r12 first. r12 can then take the helper address from 12 * 4 = 48, because its copy
    // has been used by that time.
    EXPECT_EQ(join({w.begin() + static_cast<long>(at), w.end()}),
              "7C6C1B78 7C832378 7D846378 81910030 7D8803A6 4E800021");
    EXPECT_TRUE(listed("mr\tr12,r3"));
    EXPECT_TRUE(listed("mr\tr3,r4"));
    EXPECT_TRUE(listed("mr\tr4,r12"));
    EXPECT_TRUE(listed("blrl\t\t\t;memCopy"));
  }
  {
    SCOPED_TRACE("immediate sixth argument into r8 empties its cache entry");
    MemOp far{0, 100000, 4};
    // Puts a high part into r8, which is both a cache register and the register of the sixth
    // argument.
    g_ops.load_32(2, &far, nullptr);
    at = words().size();
    g_ops.call_helper(3, "x", 2, 6, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
                      std::int64_t{5}, std::int64_t{6});
    std::vector<std::string> w = words();
    EXPECT_EQ(w[at + 5], "39000006");
    EXPECT_EQ(w[at + 7], "7D8803A6");  // mode 2: the direct sequence
    at = w.size();
    // The same access must form its high part again. A hit would read through r8, which now holds
    // the argument 6.
    g_ops.load_32(2, &far, nullptr);
    // A miss: the stamps pick r9 (stamp 0) over the emptied r8 (stamp 1).
    EXPECT_EQ(words()[at], "3D320002");
  }
  {
    SCOPED_TRACE("resumable call through the call-runtime routine");
    at = words().size();
    // Without arguments the bl is the second word, after the load of the helper address from 80 *
    // 4 = 320.
    std::int64_t here = g_code.position + 4;
    g_ops.call_helper(80, "stop_run", 1, 0);
    std::vector<std::string> w = words();
    EXPECT_EQ(w[at], "81910140");
    char want[16];
    // Unsigned arithmetic lets the backward distance wrap, and the mask keeps the 26-bit field
    // without its two low bits.
    std::snprintf(want, sizeof want, "%08X", 0x48000001u | (static_cast<std::uint32_t>(88 - here) & 0x3FFFFFC));
    EXPECT_EQ(w[at + 1], want);
    EXPECT_TRUE(listed("bl\t.000058\t\t;stop_run"));
  }
}

TEST_F(Ppc32, HelperCallsThatCannotBeMadeFail) {
  try {
    // Arguments travel in the eight registers r3 to r10, so a ninth is refused and nothing is
    // passed in memory.
    g_ops.call_helper(1, "x", 0, 9, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 9L);
    ADD_FAILURE() << "nine arguments accepted";
  } catch (const Failed &f) {
    EXPECT_EQ(f.code, 3);
  }
  // Arguments 1 and 3 both come from r3, which argument 0 overwrites: the
  // first save goes to r12, the second would go to r11 while argument 2
  // (generic 8, r11) is still to be passed.
  ArgList l;
  arg_list_clear(&l);
  arg_list_add_reg(&l, 3, 4);
  arg_list_add_reg(&l, 6, 4);
  arg_list_add_reg(&l, 8, 4);
  arg_list_add_reg(&l, 6, 4);
  try {
    g_ops.call_helper_list(1, "x", 0, &l);
    ADD_FAILURE() << "an argument overwritten";
  } catch (const Failed &f) {
    EXPECT_EQ(f.code, 3);
  }
  // Without argument 2 the second save into r11 is sound.
  start(false);
  arg_list_clear(&l);
  arg_list_add_reg(&l, 3, 4);
  arg_list_add_reg(&l, 6, 4);
  arg_list_add_reg(&l, 6, 4);
  g_ops.call_helper_list(1, "x", 0, &l);
  // Both saves come before the first move, and each later use of r3 has its own copy: r12 feeds r4
  // and r11 feeds r5. The helper address is loaded into r12 after that copy has been read.
  EXPECT_EQ(join(words()), "7C6C1B78 7C6B1B78 7CA32B78 7D846378 7D655B78 81910004 7D8803A6 4E800021");
}

// The 37 words of the prolog, the program at 148, and the exits.
TEST_F(Ppc32, PrologAndExits) {
  // The frame is 80 bytes with r14 to r20 from offset 52, and the link register is kept at 88,
  // which is 80 + 8 in the caller's frame. The word at 0(r15) decides the entry: not zero, and
  // control jumps to it; zero, and the b at 84 goes to the program at 148. The call-runtime
  // routine at 88 writes its return address into that word, so the next entry continues after the
  // call. The return routine at 104 undoes the frame.
  const char *const kProlog =
      "7C0802A6 9421FFB0 90010058 91C10034 91E10038 9201003C 92210040 92410044 92610048 9281004C "
      "7C711B78 7C8F2378 7CB02B78 7CD23378 7CEE3B78 3E720001 828F000C 818F0000 7D8803A6 2C0C0000 "
      "4C820020 48000040 7D6802A6 916F0000 7D8903A6 4E800420 81C10034 81E10038 8201003C 82210040 "
      "82410044 82610048 8281004C 80010058 38210050 7C0803A6 4E800020";
  std::string want = kProlog;
  want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
  for (bool power : {false, true}) {
    SCOPED_TRACE(power ? "power" : "ppc32");
    start(power);
    g_ops.prolog();
    EXPECT_EQ(g_code.position, 148);
    std::string got = join(words());
    EXPECT_EQ(words().size(), 37u);
    got.erase(std::remove(got.begin(), got.end(), ' '), got.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(ppc::call_runtime_offset(), 88);
    EXPECT_EQ(ppc::return_offset(), 104);
    EXPECT_TRUE(listed("lwz\tstddesc,stdDesc(ptinfo)")) << listing();
    EXPECT_TRUE(listed("b\t.000094\t\t;program start"));
    EXPECT_TRUE(listed("bflr\teq"));
    EXPECT_TRUE(listed("bctr\t\t\t;call runtime"));
    EXPECT_NE(listing().find("Jump to ApPTInfo->nativePc (if not zero)"), std::string::npos);
  }
  struct Case {
    const char *what;
    void (*run)();
    const char *words;
  };
  // From offset 148 the return routine is 44 bytes behind; each case
  // starts there.
  const Case kCases[] = {
      {"r3", [] { g_ops.epilog_reg(7); }, "4BFFFFD4"},
      {"r4", [] { g_ops.epilog_reg(2); }, "7C832378 4BFFFFD0"},
      {"0", [] { g_ops.epilog_imm(0); }, "38600000 4BFFFFD0"},
      {"0x10000", [] { g_ops.epilog_imm(0x10000); }, "3C600001 4BFFFFD0"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start(false);
    g_ops.prolog();
    c.run();
    std::vector<std::string> w = words();
    // Drops the 37 prolog words, leaving those of the exit.
    EXPECT_EQ(join({w.begin() + 37, w.end()}), c.words);
    EXPECT_TRUE(listed("b\t.000068\t\t;return")) << listing();
  }
  start(false);
  g_ops.prolog();
  pad(1000 - 148);
  g_ops.epilog_reg(6);
  // The b is at 1000 and the return routine at 104, so the displacement is -896, or FC80 in the
  // low half.
  EXPECT_EQ(words().back(), "4BFFFC80");
}

}  // namespace
}  // namespace native
