// Tests of the PowerPC 64 back end: the installer and its field offsets,
// constants, doubleword and MD-form words, the data-segment window and the
// high-part cache, DS-form displacements, compares, branches, helper calls,
// the prolog with its stubs and the exits. Expected words are the 64-bit
// PowerPC encodings of the instructions named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/jumptable.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "native/ppc/ppc64.h"

namespace native {
namespace {

// Calls the back end's g_ops slots directly and checks what they leave behind: code words read
// back from a temporary file as hex, listing lines as text and patch records as structs. start()
// rebuilds the global state for a fresh translation, and table rows call it before they run unless
// the rows build on each other, as in the cache test. A failure inside the back end reaches the
// hook, which throws, so a test can catch it and check its code. Code offsets count from the last
// start(), which is why several tests first pad or emit the prolog.
struct Failed64 : std::runtime_error {
  int code;
  // std::runtime_error must not be built from a null pointer, so a null message becomes an empty
  // string.
  Failed64(int c, const char *m) : std::runtime_error(m ? m : ""), code(c) {}
};
// Throwing keeps control from going back into the emitter that reported the failure.
void throw_hook64(int code, const char *message) { throw Failed64(code, message); }

// Takes the length from the current position, so the stream must stand at its end, as it does
// after appending. A short read gives an empty string.
std::string read_file(std::FILE *f) {
  std::fflush(f);
  long n = std::ftell(f);
  std::string s(static_cast<std::size_t>(n), '\0');
  std::rewind(f);
  if (n > 0 && std::fread(s.data(), 1, s.size(), f) != s.size()) return {};
  // C requires a seek between reading and writing one stream, and this one also makes the next
  // emitted word append instead of overwriting.
  std::fseek(f, 0, SEEK_END);
  return s;
}

std::string joined(const std::vector<std::string> &w, std::size_t from = 0) {
  std::string s;
  for (std::size_t i = from; i < w.size(); ++i) s += (s.empty() ? "" : " ") + w[i];
  return s;
}

// A translation context on temporary files with the PowerPC 64 target.
class Ppc64 : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // Also called in the middle of tests. Entries made with jt_force_near_add outlive it, which the
  // Branches test relies on.
  void start() {
    set_fail_hook(throw_hook64);
    // The installer test expects null in the slots this target leaves alone, so nothing of the
    // previously installed target may remain.
    std::memset(&g_ops, 0, sizeof g_ops);
    install_target_ppc64();
    g_settings = Settings{};
    g_settings.target_cpu = 8;
    // Must come before g_code is overwritten, or the handles of the previous run would be lost
    // while still open.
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
    // Drops the closed handles, so that the next start() does not close them a second time.
    g_code = CodeOutput{};
    jt_free();
    std::memset(&g_ops, 0, sizeof g_ops);
    // g_ops is global to the process, so tests that run later would otherwise find it zeroed.
    install_target_ia32();
  }
  // Groups the bytes in file order, which makes each string a big-endian word. One to three bytes
  // left over at the end are ignored.
  std::vector<std::string> words() {
    std::string s = read_file(g_code.out);
    std::vector<std::string> w;
    char buf[12];
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
      // The step through uint8_t stops sign extension where char is signed: byte 0x88 would
      // otherwise print as FFFFFF88.
      auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<std::uint8_t>(s[i + k])); };
      std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b(0), b(1), b(2), b(3));
      w.push_back(buf);
    }
    return w;
  }
  std::string listing() { return read_file(g_code.listing); }
  // The text must follow a tab or space and run to the end of its line, so "li" cannot match
  // inside "addi". The whole listing since start() is searched, not just the latest line.
  bool listed(const std::string &text) {
    std::string l = listing();
    return l.find("\t" + text + "\n") != std::string::npos || l.find(" " + text + "\n") != std::string::npos;
  }
  std::vector<PatchRecord> patches() {
    std::string s = read_file(g_code.patch);
    std::vector<PatchRecord> r(s.size() / sizeof(PatchRecord));
    if (!r.empty()) std::memcpy(r.data(), s.data(), r.size() * sizeof(PatchRecord));
    return r;
  }
  // Emits real nops through emit_code, so g_code.position moves with them. A count that is no
  // multiple of 4 is rounded up to whole words.
  void pad(int n) {
    static const std::uint8_t nop[4] = {0x60, 0, 0, 0};
    for (int i = 0; i < n; i += 4) emit_code("nop", 4, nop);
  }
  // The words one action adds.
  template <class F>
  std::string added(F f) {
    std::size_t before = words().size();
    f();
    return joined(words(), before);
  }
};

TEST_F(Ppc64, InstallerFillsItsSlotsAndParameters) {
  const int kFilled[] = {3,  4,  10, 11, 12, 13, 14, 15, 18, 28, 29, 30, 34, 37, 38, 39, 40, 41, 42, 43, 44,
                         45, 46, 47, 48, 49, 50, 52, 53, 54, 55, 58, 59, 60, 62, 64, 65, 66, 67, 68, 69, 71,
                         72, 74, 75, 77, 78, 82, 83, 84, 85, 89, 90, 91, 92, 94, 95, 96, 97, 98, 99, 100, 101};
  // Checks both directions: a listed slot must be set, and an unlisted one must be null.
  for (int i = 0; i < kSlotCount; ++i) {
    bool want = std::find(std::begin(kFilled), std::end(kFilled), i) != std::end(kFilled);
    EXPECT_EQ(slot_at(i) != nullptr, want) << i;
  }
  EXPECT_EQ(g_ops.load_r8, g_ops.load_u8);
  EXPECT_EQ(g_ops.load_r16, g_ops.load_u16);
  EXPECT_EQ(g_ops.load_32, g_ops.load_u32);
  // One function can serve both because the low 64 bits of a product are the same for signed and
  // unsigned factors.
  EXPECT_EQ(g_ops.imul_reg, g_ops.mul_reg);
  const std::int32_t kParams[] = {g_ops.fill_compare_inline_limit, g_ops.compare_unroll, g_ops.compare_inline_limit,
                                  g_ops.fill_unroll, g_ops.fill_inline_limit, g_ops.imm_arg_size, g_ops.word_size,
                                  g_ops.copy_helper_min, g_ops.fill_helper_min, g_ops.copy_unroll,
                                  g_ops.copy_inline_limit, g_ops.mul_high_reg, g_ops.ptr_size, g_ops.max_access_size};
  // Runs parallel to kParams, so the order of both lists must change together. The word and
  // pointer sizes are 8 here, while imm_arg_size stays 4.
  const std::int32_t kWant[] = {4, 2, 4, 4, 8, 4, 8, 0, 0, 4, 8, -1, 8, 8};
  for (std::size_t i = 0; i < std::size(kWant); ++i) EXPECT_EQ(kParams[i], kWant[i]) << i;
  EXPECT_EQ(g_ops.flags_a, 0xBB);
  EXPECT_EQ(g_ops.flags_b, 0x47);
  EXPECT_EQ(g_ops.flags_c, 0x01);
}

TEST_F(Ppc64, FieldOffsets) {
  struct Case {
    int id, offset;
  };
  // Ids 0, -5 and 207 give 0 instead of failing, and so does 8, so a result of 0 does not tell a
  // caller that an id is unknown.
  const Case kCases[] = {{1, 8},    {6, 56},   {7, 58},   {8, 0},    {9, 48},   {10, 60},  {16, 82},  {17, 88},
                         {18, 216}, {19, 280}, {20, 0},   {101, 0},  {102, 8},  {104, 24}, {108, 56}, {109, 88},
                         {110, 0},  {199, 0},  {200, 32}, {201, 16}, {202, 0},  {203, 24}, {204, 0},  {205, 16},
                         {206, 32}, {207, 0},  {0, 0},    {-5, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(g_ops.item_offset(c.id), c.offset);
  }
}

// Constants into generic 2 (r4), and gen_load_imm32's zero extension.
TEST_F(Ppc64, LoadConstant) {
  struct Case {
    std::int64_t value;
    int is_signed;
    const char *words;
    const char *text;
  };
  // addi sign-extends its low half, so a low half of 0x8000 or more needs a high half one larger:
  // 0x18000 is lis 2 (0x20000) plus -32768. lis also sign-extends, turning 0x80000000 into
  // 0xFFFFFFFF80000000, so the unsigned case adds a word that clears the upper 32 bits and the
  // signed case does not.
  const Case kCases[] = {
      {32767, 0, "38807FFF", "li\tr4,32767"},
      {-1, 1, "3880FFFF", "li\tr4,-1"},
      {32768, 0, "3C800001 38848000", "addi\tr4,-32768(r4)"},
      {-32769, 1, "3C80FFFF 38847FFF", "addi\tr4,0x7FFF(r4)"},
      {0x10000, 0, "3C800001", "lis\tr4,0x0001\t;value = 0x00010000"},
      {0x18000, 0, "3C800002 38848000", "addi\tr4,-32768(r4)"},
      {0x80000000, 0, "3C808000 5484003E", "clrlwi\tr4,r4,0"},
      {0x80000000, 1, "3C808000", "lis\tr4,0xFFFF8000\t;value = 0x80000000"},
      {0xFFFF0000, 0, "3C80FFFF 5484003E", "lis\tr4,0xFFFFFFFF\t;value = 0xFFFF0000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    start();
    g_ops.load_imm32(2, c.value, c.is_signed);
    EXPECT_EQ(joined(words()), c.words);
    EXPECT_TRUE(listed(c.text)) << listing();
  }
}

TEST_F(Ppc64, RegisterOperations) {
  struct Case {
    const char *what;
    void (*run)();
    const char *words;
    const char *last_text;
  };
  // MD-form words split a six-bit shift count: for srdi 32 the top bit of the count sits apart, as
  // the 2 at the end of 78840022. mulhwu leaves the upper 32 bits undefined, so the high product
  // is cleared with clrldi, or shifted and cleared at once by extrdi, which for shift 3 takes 29
  // bits from bit 32. Constants too wide for an immediate field go through r12: 40000 is 65536 -
  // 25536. "mr same" emits nothing because generics 6 and 7 are both r3.
  const Case kCases[] = {
      {"sldi 0", [] { g_ops.shl_imm(2, 0); }, "788407E4", "sldi\tr4,r4,0"},
      {"sldi 3", [] { g_ops.shl_imm_to(2, 3, 3); }, "78A41F24", "sldi\tr4,r5,3"},
      {"srdi 0", [] { g_ops.shr_imm(2, 0, 0); }, "78840000", "srdi\tr4,r4,0"},
      {"srdi 32", [] { g_ops.shr_imm(2, 32, 0); }, "78840022", "srdi\tr4,r4,32"},
      {"sradi 63", [] { g_ops.shr_imm_to(2, 3, 63, 1); }, "7CA4FE76", "sradi\tr4,r5,63"},
      {"clrlslwi", [] { g_ops.clear_left_and_shift(4, 4, 28, 3); }, "54C61E78", "clrlslwi r6,r6,28,3"},
      {"mulhwu, clrldi", [] { g_ops.mul_high_shift(2, 3, 0); }, "7C832816 78840020", "clrldi\tr4,r4,32"},
      {"mulhwu, extrdi", [] { g_ops.mul_high_shift(2, 3, 3); }, "7C832816 7884E8E2", "extrdi\tr4,r4,29,32"},
      {"mulld r3", [] { g_ops.mul_reg(2); }, "7C6321D2", "mulld\tr3,r3,r4"},
      {"mulli", [] { g_ops.mul_imm(2, 10); }, "1C84000A", "mulli\tr4,r4,10"},
      {"mulld r12", [] { g_ops.mul_imm(2, 100000); }, "3D800002 398C86A0 7C8461D2", "mulld\tr4,r4,r12"},
      {"andi", [] { g_ops.and_imm_to(2, 3, 15); }, "70A4000F", "andi\tr4,r5,0x0F"},
      {"and. wide", [] { g_ops.and_imm(2, 0x10000); }, "3D800001 7C846039", "and.\tr4,r4,r12"},
      {"addic.", [] { g_ops.add_imm(2, -1, 1); }, "3484FFFF", "addic.\tr4,r4,-1"},
      {"add r12", [] { g_ops.add_imm(2, 40000, 0); }, "3D800001 398C9C40 7C8C2214", "add\tr4,r12,r4"},
      {"addme.", [] { g_ops.adc_imm(2, -1, 1); }, "7C8401D5", "addme.\tr4,r4"},
      {"sub", [] { g_ops.sub_reg_to(2, 3, 4, 0); }, "7C862850", "sub\tr4,r5,r6"},
      {"sube", [] { g_ops.sbb_reg(2, 3, 0); }, "7C852110", "sube\tr4,r4,r5"},
      {"mr same", [] { g_ops.move_reg(6, 7); }, "", nullptr},
      {"mr", [] { g_ops.move_reg(2, 6); }, "7C641B78", "mr\tr4,r3"},
      {"base", [] { g_ops.load_frame_item(2, 3); }, "7E048378", "mr\tr4,rca"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start();
    c.run();
    EXPECT_EQ(joined(words()), c.words);
    if (c.last_text) {
      EXPECT_TRUE(listed(c.last_text)) << listing();
    }
  }
}

// The data segment reaches 98303 through dseg0a; other offsets share an
// addis through the cache; rca never takes the window.
TEST_F(Ppc64, DataSegmentWindowAndHighPartCache) {
  struct Step {
    int base;
    std::int64_t disp;
    const char *words;
    const char *text;
  };
  // The rows share one context, so their order matters. dseg0a is dseg0 + 65536, hence 40000
  // becomes -25536. 100000 is 2 * 65536 - 31072 and puts high part 2 into r8. 110000 is 2 * 65536
  // - 21072, so it reuses r8 without a new addis. The last row has another base and needs its own
  // entry.
  const Step kSteps[] = {
      {0, 40000, "E8939C40", "ld\tr4,-25536(dseg0a)"},
      {0, 100000, "3D120002 E88886A0", "ld\tr4,-31072(r8)"},
      {0, 110000, "E888ADB0", "ld\tr4,-21072(r8)"},
      {9, 40000, "3D300001 E8899C40", "ld\tr4,-25536(r9)"},
  };
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.disp);
    MemOp mo{s.base, s.disp, 8};
    EXPECT_EQ(added([&] { g_ops.load_64(2, &mo, nullptr); }), s.words);
    EXPECT_TRUE(listed(s.text)) << listing();
  }
  // Stamps r8 2, r9 3, r10 0: r10 goes next, then the oldest of the others.
  MemOp a{9, 200000, 8}, b{9, 300000, 8};
  EXPECT_EQ(added([&] { g_ops.load_32(2, &a, nullptr); }), "3D500003 808A0D40");
  EXPECT_EQ(added([&] { g_ops.load_32(2, &b, nullptr); }), "3D100005 808893E0");
  // After forgetting all, the old stamps stay and new ones start at 1: the
  // entry used since is the first replaced.
  g_ops.forget_reg(-1);
  // The stamps left over are r8 5, r9 3 and r10 4, so c takes r9 and stamps it 1. That is again
  // the lowest, so d replaces r9 although r8 and r10 are empty.
  MemOp c{0, 100000, 8}, d{0, 200000, 8};
  EXPECT_EQ(added([&] { g_ops.load_32(2, &c, nullptr); }), "3D320002 808986A0");
  EXPECT_EQ(added([&] { g_ops.load_32(2, &d, nullptr); }), "3D320003 80890D40");
}

// DS-form accesses keep a displacement that is a multiple of 4; any other
// forms its address in r12 first instead of losing the low bits.
TEST_F(Ppc64, DsFormDisplacements) {
  struct Case {
    const char *what;
    void (*run)();
    const char *words;
    const char *text;
  };
  // The low two bits of a DS-form word select the instruction, 0 for ld and 2 for lwa. Put
  // straight into the word, ld with displacement 6 would give E8900006, which is lwa with
  // displacement 4. The zero store keeps its zero in r0 because r12 holds the address, and 40001
  // still uses the window: 40001 - 65536 is -25535. A symbol such as savedIndex0 changes the
  // listing while the word keeps the 8.
  const Case kCases[] = {
      {"ld 8", [] { MemOp m{9, 8, 8}; g_ops.load_64(2, &m, "savedIndex0"); }, "E8900008", "ld\tr4,savedIndex0(rca)"},
      {"lwa 4", [] { MemOp m{9, 4, 4}; g_ops.load_s32(2, &m, nullptr); }, "E8900006", "lwa\tr4,4(rca)"},
      {"ld 6", [] { MemOp m{9, 6, 2}; g_ops.load_64(2, &m, nullptr); }, "39900006 E88C0000", "ld\tr4,0(r12)"},
      {"std 2", [] { MemOp m{0, 2, 2}; g_ops.store_64(&m, 2, nullptr); }, "39920002 F88C0000", "std\tr4,0(r12)"},
      {"lwa -3", [] { MemOp m{0, -3, 1}; g_ops.load_s32(2, &m, nullptr); }, "3992FFFD E88C0002", "lwa\tr4,0(r12)"},
      {"std zero 40001", [] { MemOp m{0, 40001, 1}; g_ops.store_zero64(&m, nullptr); }, "38000000 39939C41 F80C0000",
       "std\tr0,0(r12)"},
      {"return address", [] { MemOp m{9, 16, 8}; g_ops.store_return_address(&m); }, "7D8802A6 F9900010",
       "std\tr12,16(rca)"},
      {"lbz extsb", [] { MemOp m{0, 3, 1}; g_ops.load_s8(2, &m); }, "88920003 7C840774", "extsb\tr4,r4"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start();
    c.run();
    EXPECT_EQ(joined(words()), c.words);
    EXPECT_TRUE(listed(c.text)) << listing();
  }
}

TEST_F(Ppc64, Compares) {
  struct Case {
    const char *what;
    void (*run)();
    const char *words;
    const char *text;
  };
  // The last argument is the comparison kind: 1 to 3 compare signed, 4 and 5 unsigned. The choice
  // has to be made here, since the conditional branch that follows tests the same condition bits
  // either way. The 2 in 7C24 and 2C24 is the bit that makes the compare 64 bits wide.
  const Case kCases[] = {
      {"cmpd", [] { g_ops.cmp_reg(2, 3, 2); }, "7C242800", "cmpd\tcr0,r4,r5"},
      {"cmpld", [] { g_ops.cmp_reg(2, 3, 5); }, "7C242840", "cmpld\tcr0,r4,r5"},
      {"cmpdi", [] { g_ops.cmp_imm(2, -5, 1); }, "2C24FFFB", "cmpdi\tcr0,r4,-5"},
      {"cmpldi", [] { g_ops.cmp_imm(2, 7, 4); }, "28240007", "cmpldi\tcr0,r4,7"},
      {"wide", [] { g_ops.cmp_imm(2, 40000, 3); }, "3D800001 398C9C40 7C246000", "cmpd\tcr0,r4,r12"},
      {"test", [] { g_ops.test_result(1, 5); }, "28230000", "cmpldi\tcr0,r3,0"},
      {"test signed", [] { g_ops.test_result(2, 2); }, "2C230000", "cmpdi\tcr0,r3,0"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start();
    c.run();
    EXPECT_EQ(joined(words()), c.words);
    EXPECT_TRUE(listed(c.text)) << listing();
  }
  start();
  // Modes 0 and 3 emit no compare at all, so both can run in one context and the file must still
  // be empty.
  g_ops.test_result(0, 1);
  g_ops.test_result(3, 1);
  EXPECT_TRUE(words().empty());
}

TEST_F(Ppc64, Branches) {
  jt_add_entry(1100, 0);
  jt_add_entry(2100, 0);
  // The target has no native offset yet, so the distance is estimated at 20 native bytes per
  // p-code byte: 20000 fits the signed 16-bit reach of bc. The displacement stays 0 until
  // patching.
  g_ops.branch(1, 1, 100, 1100, 0);
  EXPECT_EQ(joined(words()), "41820000");
  // 2000 p-code bytes ahead: bne around b.
  g_ops.branch(1, 1, 100, 2100, 0);
  // Kind 0 is unconditional and uses the 26-bit form, so it needs no inversion at the same
  // distance.
  g_ops.branch(0, 1, 100, 2100, 0);
  EXPECT_EQ(joined(words()), "41820000 40820000 48000000 48000000");
  std::vector<PatchRecord> p = patches();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[1].form, 1);
  EXPECT_LT(p[1].target, 0);
  EXPECT_EQ(p[2].form, 2);
  EXPECT_EQ(p[2].target, 2100);
  EXPECT_EQ(p[3].form, 2);
  // The words stand at 0, 4, 8 and 12. The bne at 4 skips the b at 8, so its label lies at 12.
  EXPECT_EQ(jt_native_offset(p[1].target), 12);
  EXPECT_TRUE(listed("b\t$000834"));
  // A placed target more than 32 KB behind is not cut to 16 bits.
  start();
  jt_add_entry(0, 0);
  jt_set_native(0, 0);
  pad(40000);
  // Kind 5 taken when false is bnl, so the inverted skip is blt. The b at 40004 goes back to 0, a
  // displacement of -40004.
  g_ops.branch(5, 0, 5000, 0, 0);
  std::vector<std::string> w = words();
  ASSERT_EQ(w.size(), 10002u);
  EXPECT_EQ(w[10000], "41800000");
  EXPECT_EQ(w[10001], "4BFF63BC");
  // A forward bc the estimate made short but the patch found out of reach
  // is reported, and inverted on the next translation.
  start();
  jt_add_entry(110, 0);
  g_code.pcode_offset = 7;
  g_ops.branch(1, 1, 100, 110, 0);
  pad(40000);
  // The branch is at 0 and its target at 40004, beyond the 32767 bytes a bc can reach, although
  // the estimate for 10 p-code bytes was 200.
  jt_set_native(110, g_code.position);
  std::rewind(g_code.patch);
  std::vector<ShortOverflow> overflow;
  EXPECT_FALSE(resolve_patches(&overflow));
  ASSERT_EQ(overflow.size(), 1u);
  // The entry is keyed by the branch's p-code offset and its target, so pcode_offset must be 7
  // again after start() has reset g_code.
  jt_force_near_add(7, 110);
  start();
  jt_add_entry(110, 0);
  g_code.pcode_offset = 7;
  g_ops.branch(1, 1, 100, 110, 0);
  EXPECT_EQ(joined(words()), "40820000 48000000");
  // start() does not drop forced entries, so without this they would reach later tests.
  jt_force_near_clear();
  // Patch form 2 with -8.
  std::uint8_t bl[4] = {0x48, 0, 0, 1};
  g_ops.patch_branch(bl, 100, 108, 2, 4);
  // 100 - 108 is -8. Patching fills the displacement and keeps the low link bit, so the word is
  // still a bl.
  EXPECT_EQ((bl[0] << 24 | bl[1] << 16 | bl[2] << 8 | bl[3]), 0x4BFFFFF9);
}

TEST_F(Ppc64, HelperCalls) {
  // Comes first because it sets the stub offsets that the call in mode 1 branches to.
  g_ops.prolog();
  {
    SCOPED_TRACE("r12,r3 / r3,r4 / r4,r12");
    ArgList l;
    arg_list_clear(&l);
    arg_list_add_reg(&l, 2, 8);
    arg_list_add_reg(&l, 6, 8);
    // r4 goes to r3 and r3 to r4, so r3 is saved in r12 before it is overwritten. r12 is free
    // again when the helper address is loaded from 122 * 8 = 976.
    EXPECT_EQ(added([&] { g_ops.call_helper_list(122, "memCopy", 0, &l); }),
              "7C6C1B78 7C832378 7D846378 E99103D0 7D8803A6 4E800021");
    EXPECT_TRUE(listed("mr\tr12,r3"));
    EXPECT_TRUE(listed("mr\tr3,r4"));
    EXPECT_TRUE(listed("mr\tr4,r12"));
    EXPECT_TRUE(listed("ld\tr12,976(runtime)"));
  }
  {
    SCOPED_TRACE("through the stub");
    // The bl is the third word, after the lis for the argument and the ld of the helper address,
    // so its displacement counts from 8 bytes further on.
    std::int64_t here = g_code.position + 8;
    std::string w = added([&] { g_ops.call_helper(80, "stop_run", 1, 1, std::int64_t{0x80000000}); });
    char want[64];
    std::snprintf(want, sizeof want, "3C608000 E9910280 %08X",
                  0x48000001u | (static_cast<std::uint32_t>(88 - here) & 0x3FFFFFC));
    EXPECT_EQ(w, want);
    EXPECT_TRUE(listed("bl\t.000058\t\t;stop_run"));
  }
  try {
    // Eight registers, r3 to r10, carry arguments, so the ninth has no place.
    g_ops.call_helper(1, "x", 0, 9, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 9L);
    ADD_FAILURE() << "nine arguments accepted";
  } catch (const Failed64 &f) {
    EXPECT_EQ(f.code, 3);
  }
  // A second save into r11 while generic 8 (r11) is still to be passed.
  ArgList l;
  arg_list_clear(&l);
  arg_list_add_reg(&l, 3, 8);
  arg_list_add_reg(&l, 6, 8);
  arg_list_add_reg(&l, 8, 8);
  arg_list_add_reg(&l, 6, 8);
  try {
    g_ops.call_helper_list(1, "x", 0, &l);
    ADD_FAILURE() << "an argument overwritten";
  } catch (const Failed64 &f) {
    EXPECT_EQ(f.code, 3);
  }
}

// The prolog's 37 words with the 160-byte frame, the program at 148, and
// the exits to the return stub.
TEST_F(Ppc64, PrologAndExits) {
  // The frame holds r14 to r20 from offset 104, and the link register goes to 176, which is 160 +
  // 16 in the caller's frame. The word at 0(r15) is loaded and, if not zero, jumped to. The stub
  // at 88 stores its return address in that same word before it goes to the runtime, so a later
  // entry resumes after the call.
  const char *const kProlog =
      "7C0802A6 F821FF61 F80100B0 F9C10068 F9E10070 FA010078 FA210080 FA410088 FA610090 FA810098 "
      "7C711B78 7C8F2378 7CB02B78 7CD23378 7CEE3B78 3E720001 EA8F0018 E98F0000 7D8803A6 2C2C0000 "
      "4C820020 48000040 7D6802A6 F96F0000 7D8903A6 4E800420 E9C10068 E9E10070 EA010078 EA210080 "
      "EA410088 EA610090 EA810098 E80100B0 382100A0 7C0803A6 4E800020";
  g_ops.prolog();
  EXPECT_EQ(g_code.position, 148);
  EXPECT_EQ(joined(words()), kProlog);
  EXPECT_EQ(ppc64::call_runtime_offset(), 88);
  EXPECT_EQ(ppc64::return_offset(), 148 - 44);
  EXPECT_TRUE(listed("ld\tstddesc,stdDesc(ptinfo)")) << listing();
  EXPECT_TRUE(listed("stdu\tSP,-160(SP)"));
  EXPECT_TRUE(listed("b\t.000094\t\t;program start"));
  EXPECT_TRUE(listed("bctr\t\t\t;call runtime"));
  // The mr is at 148 and the b at 152, so the way to the return stub at 104 is -48. The next
  // exit's b is at 160, which makes it -56.
  EXPECT_EQ(added([] { g_ops.epilog_reg(2); }), "7C832378 4BFFFFD0");
  EXPECT_EQ(added([] { g_ops.epilog_imm(0); }), "38600000 4BFFFFC8");
  EXPECT_TRUE(listed("b\t.000068\t\t;return"));
}

}  // namespace
}  // namespace native
