// Tests of the PA-RISC 1.1 back end: the installed record, the words and
// listing lines of constants, memory operands, compares and branches, the
// prolog and helper calls, and every emitted word decoded by the cross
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
#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/routines.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "native/pa/pa.h"

namespace native {
namespace {

using test::Failed;
using test::read_all;
using test::throw_hook;

// A translation context on temporary files with a PA-RISC target.
class Pa11Base : public ::testing::Test {
 protected:
  // The back end works through process-wide globals, so each test must rebuild them here. g_ops is
  // cleared before install() because the installed-record tests expect slots the target does not
  // fill to be null, and pointers left by an earlier test would hide that. With throw_hook set, a
  // translation failure reaches the test as a Failed exception, which the range tests catch.
  void start(void (*install)(), int cpu) {
    set_fail_hook(throw_hook);
    std::memset(&g_ops, 0, sizeof g_ops);
    install();
    g_settings = Settings{};
    g_settings.target_cpu = cpu;
    g_code = CodeOutput{};
    g_code.out = std::tmpfile();
    g_code.listing = std::tmpfile();
    g_code.patch = std::tmpfile();
    g_code.operands = std::tmpfile();
    reset_hold();
    reset_state();
    jt_free();
  }
  void TearDown() override {
    // tmpfile() gives null when it fails, and fclose must not get a null pointer. Resetting g_code
    // afterwards keeps the closed handles from being used again.
    for (std::FILE *f : {g_code.out, g_code.listing, g_code.patch, g_code.operands})
      if (f) std::fclose(f);
    g_code = CodeOutput{};
    jt_free();
  }
  // The words emitted so far, big-endian.
  std::vector<std::uint32_t> words() {
    std::string s = read_all(g_code.out);
    std::vector<std::uint32_t> w;
    // A tail shorter than four bytes is dropped.
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
      // The cast through unsigned char matters: where char is signed, a byte of 0x80 or more would
      // sign-extend and set the bits above it. Bytes 34 B4 00 00 give 0x34B40000.
      auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k])); };
      w.push_back(b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
    }
    return w;
  }
  // The instruction texts of the listing, without bytes and comments.
  std::vector<std::string> texts() {
    std::istringstream in(read_all(g_code.listing));
    std::vector<std::string> t;
    std::string line;
    while (std::getline(in, line)) {
      // Blank lines, comment lines and labels carry no instruction. Dropping them keeps one text
      // per emitted word, which mark() and the disassembler check depend on.
      if (line.empty() || line[0] == ';' || line.back() == ':') continue;
      std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      // The text starts after the first run of tabs, and tabs inside it stay, as in
      // "COPY\t%ptinfo,%r20". A comment behind an instruction stays too, so expected strings
      // include parts such as "\t\t\t;stop_run".
      std::size_t start = line.find_first_not_of('\t', tab);
      t.push_back(start == std::string::npos ? "" : line.substr(start));
    }
    return t;
  }
  std::vector<PatchRecord> patches() {
    std::string s = read_all(g_code.patch);
    // The patch file is read as raw PatchRecord images, with an incomplete last record dropped by
    // the division. The copy is skipped for an empty vector because its data() may be null.
    std::vector<PatchRecord> r(s.size() / sizeof(PatchRecord));
    if (!r.empty()) std::memcpy(r.data(), s.data(), r.size() * sizeof(PatchRecord));
    return r;
  }
  // A position counted in words. Tests also pass it to texts_from(), which is right only while
  // each emitted word has exactly one listing line.
  std::size_t mark() { return words().size(); }
  // Every word emitted so far, decoded by the cross disassembler as the
  // instruction its listing line names.
  void check_against_objdump(const std::string &objdump, const char *package) {
  std::vector<std::uint32_t> w = words();
    std::vector<std::string> t = texts();
    // Words and texts are paired by index below, so unequal counts would make each later
    // comparison meaningless.
    ASSERT_EQ(w.size(), t.size());
    // mkstemp writes the final name into this array, so it cannot be a pointer to a literal. A
    // named file is needed because the disassembler takes its input as a path.
    char bin[] = "/tmp/pa11_wordsXXXXXX";
    int fd = mkstemp(bin);
    ASSERT_GE(fd, 0);
    std::string raw = read_all(g_code.out);
    ASSERT_EQ(write(fd, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
    close(fd);
    // The caller's command must end in a space, since the path is appended directly. Merging
    // stderr into the pipe puts the shell's or the tool's own message into the assertion text
    // below.
    std::string cmd = objdump + bin + " 2>&1";
    std::FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int rc = pclose(p);
    // Removed before the exit status is asserted, so a failing disassembler leaves no file behind.
    // A missing tool gives a nonzero status and fails the test instead of skipping it.
    std::remove(bin);
    ASSERT_EQ(rc, 0) << objdump << "(" << package << ") failed or is missing:\n" << out;
    // The disassembler's base mnemonic (before any completer) for each
    // listing mnemonic that it names otherwise.
    struct Alias {
      const char *listing;
      std::set<std::string> objdump;
    };
    // An entry here replaces the accepted name and does not add to it: a listed COPY must decode
    // as ldo or ldi. Both occur because COPY is an LDO with displacement 0, and an LDO from %r0 is
    // shown as ldi.
    const Alias kAliases[] = {{"copy", {"ldo", "ldi"}}, {"shlw", {"depw"}}, {"shrw", {"extrw"}},
                              {"call", {"b", "bve"}},   {"ret", {"bve"}},    {"shld", {"depd"}},
                              {"shrd", {"extrd"}}};
    // Only the lower-case mnemonic is compared: "EXTRW,U\t%r22,31,4,%r22" becomes "extrw". Wrong
    // operands or completers are therefore not noticed here and need the exact word and text
    // checks of the other tests.
    auto base = [](std::string m) {
      m = m.substr(0, m.find_first_of(", \t"));
      for (char &c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return m;
    };
    std::istringstream in(out);
    std::string line;
    std::size_t i = 0;
    while (std::getline(in, line)) {
      // A decoded line has an address, a colon and tab, the raw bytes, another tab and then the
      // instruction. Heading lines lack this shape and are skipped without advancing i.
      std::size_t colon = line.find(":\t");
      if (colon == std::string::npos) continue;
      std::size_t tab = line.find('\t', colon + 2);
      if (tab == std::string::npos || i >= t.size()) continue;
      std::string decoded = line.substr(tab + 1);
      std::string got = base(decoded), want = base(t[i]);
      std::set<std::string> ok = {want};
      if (want == ".word") ok = {got};  // the head's data words
      for (const Alias &a : kAliases)
        if (want == a.listing) ok = a.objdump;
      EXPECT_EQ(ok.count(got), 1u) << "word " << i << ": " << t[i] << " decoded as " << decoded;
      ++i;
    }
    // Catches output that stops early or leaves words out, which the loop alone would let pass.
    EXPECT_EQ(i, w.size());
  }

  // n must not exceed the number of texts, or the range would start behind its end. The same holds
  // for words_from().
  std::vector<std::string> texts_from(std::size_t n) {
    std::vector<std::string> t = texts();
    return {t.begin() + static_cast<long>(n), t.end()};
  }
  std::vector<std::uint32_t> words_from(std::size_t n) {
    std::vector<std::uint32_t> w = words();
    return {w.begin() + static_cast<long>(n), w.end()};
  }
};

class Pa11 : public Pa11Base {
 protected:
  void SetUp() override { start(install_target_pa11, 4); }
};

TEST_F(Pa11, InstalledRecord) {
  // The comparison works both ways: a listed slot that is null fails, and so does a filled slot
  // that is not listed. A newly implemented operation must be added here.
  const std::set<int> filled = {3,  10, 12, 14, 15, 18, 28, 29, 30, 31, 33, 37, 38, 39, 40, 41, 42, 43, 44,
                                45, 46, 47, 48, 50, 52, 53, 54, 55, 56, 57, 58, 59, 60, 62, 67, 68, 69, 71,
                                72, 74, 75, 76, 77, 78, 82, 83, 84, 89, 90, 94, 97, 98, 99, 101};
  for (int i = 0; i < kSlotCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(slot_at(i) != nullptr, filled.count(i) == 1);
  }
  // Some operations share one function on this target. The 2.0 test expects slot 47 to differ from
  // 46, while 46 and 48 stay the same.
  EXPECT_EQ(slot_at(40), slot_at(42));
  EXPECT_EQ(slot_at(43), slot_at(45));
  EXPECT_EQ(slot_at(46), slot_at(47));
  EXPECT_EQ(slot_at(46), slot_at(48));
  // Matched with want[] by position only, so a new parameter must go to the same place in both
  // arrays and the loop bound of 14 must grow.
  const std::int32_t params[] = {g_ops.fill_compare_inline_limit, g_ops.compare_unroll, g_ops.compare_inline_limit,
                                 g_ops.fill_unroll, g_ops.fill_inline_limit, g_ops.imm_arg_size, g_ops.word_size,
                                 g_ops.copy_helper_min, g_ops.fill_helper_min, g_ops.copy_unroll,
                                 g_ops.copy_inline_limit, g_ops.mul_high_reg, g_ops.ptr_size, g_ops.max_access_size};
  const std::int32_t want[] = {4, 2, 4, 4, 8, 4, 4, 256, 256, 4, 8, -1, 4, 4};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(params[i], want[i]) << "parameter " << i;
  EXPECT_EQ(g_ops.flags_a, 0x9B);
  EXPECT_EQ(g_ops.flags_b, 0x7D);
  EXPECT_EQ(g_ops.flags_c, 0x00);
  struct Item {
    int item, offset;
  };
  const Item kItems[] = {{8, 0}, {18, 188}, {19, 252}, {109, 44}, {200, 16}, {0, 0}, {207, 0}, {104, 12}};
  for (const Item &c : kItems) EXPECT_EQ(g_ops.item_offset(c.item), c.offset) << "item " << c.item;
}

TEST_F(Pa11, FrameItemsAndMoves) {
  // Register arguments are back-end numbers, not machine registers: in these tests 2 is %r22, 3 is
  // %r20, 4 is %r21 and 7 is %r28.
  g_ops.load_frame_item(10, 2);  // %ptinfo is r5 already
  EXPECT_TRUE(words().empty());
  g_ops.load_frame_item(3, 2);
  // Moving a register onto itself and clearing register 11 must add no code. The single COPY
  // expected below covers both calls.
  g_ops.move_reg(7, 7);
  g_ops.clear_reg(11);
  EXPECT_EQ(texts(), (std::vector<std::string>{"COPY\t%ptinfo,%r20"}));
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{0x34B40000}));
}

// Constants: the L'/R' split, with the whole value in both lines.
TEST_F(Pa11, ConstantLoads) {
  struct Case {
    std::int64_t value;
    std::vector<std::uint32_t> words;
    std::vector<std::string> texts;
  };
  // Values from -8192 to 8191 fit the signed 14-bit field and take one LDI. Others are split as h
  // * 2048 + l: 0x5C00 is 23552 = 12 * 2048 - 1024. The field holds the value shifted left by one
  // with the sign in bit 0, so 8191 is stored as 0x3FFE, -8192 as 0x0001 and -1024 as 0x3801.
  const Case kCases[] = {
      // h = 12 (rounded up: bit 10 set), l = -1024.
      {0x5C00, {0x20000000u | 22 << 21 | 12 << 14, 0x34000000u | 22 << 21 | 22 << 16 | 0x3801},
       {"LDIL\tL'0x5C00,%r22", "LDO\tR'0x5C00(%r22),%r22"}},
      {8191, {0x34163FFE}, {"LDI\t8191,%r22"}},
      {-8192, {0x34160001}, {"LDI\t-8192,%r22"}},
      {8192, {0x22C00000u | 4 << 14, 0x36D60000}, {"LDIL\tL'0x2000,%r22", "LDO\tR'0x2000(%r22),%r22"}},
      {-8193, {0x22DFFFFF & ~0u, 0x36D607FF}, {"LDIL\tL'0xFFFFDFFF,%r22", "LDO\tR'0xFFFFDFFF(%r22),%r22"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    std::size_t at = mark();
    g_ops.load_imm32(2, c.value, 0);
    EXPECT_EQ(texts_from(at), c.texts);
    if (c.value != -8193) EXPECT_EQ(words_from(at), c.words);
    else EXPECT_EQ(words_from(at).size(), 2u);
  }
}

TEST_F(Pa11, DataSegmentWindows) {
  struct Case {
    std::int64_t offset;
    std::vector<std::string> texts;
  };
  // Three base registers 16384 bytes apart widen the reach of the 14-bit displacement. Offset 8192
  // is 16384 - 8192, hence -8192 from %dseg0a, and 40959 is 32768 + 8191, the last byte %dseg0b
  // reaches. From 40960 on the address is built in full and added to %dseg0.
  const Case kCases[] = {
      {8191, {"LDO\t8191(%dseg0),%r22"}},
      {8192, {"LDO\t-8192(%dseg0a),%r22"}},
      {24575, {"LDO\t8191(%dseg0a),%r22"}},
      {24576, {"LDO\t-8192(%dseg0b),%r22"}},
      {40959, {"LDO\t8191(%dseg0b),%r22"}},
      {40960, {"LDIL\tL'0xA000,%r22", "LDO\tR'0xA000(%r22),%r22", "ADD\t%dseg0,%r22,%r22"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.offset);
    std::size_t at = mark();
    g_ops.load_data_address(2, c.offset);
    EXPECT_EQ(texts_from(at), c.texts);
  }
  // The same windows serve loads from the data segment.
  MemOp mo;
  // Base register 0 in an operand selects the data segment, so the window choice applies to it.
  set_operand(&mo, 0, 24576, 4);
  std::size_t at = mark();
  g_ops.load_32(2, &mo, nullptr);
  EXPECT_EQ(texts_from(at), (std::vector<std::string>{"LDW\t-8192(%dseg0b),%r22"}));
  EXPECT_EQ(words_from(at), (std::vector<std::uint32_t>{0x48000000u | 10 << 21 | 22 << 16 | 0x0001}));
}

// The high-part cache: a hit within 8191 of a cached high part, the least
// recently used entry replaced (entry 0 first on equal stamps), and the
// entries of a forgotten base emptied.
TEST_F(Pa11, HighPartCache) {
  MemOp mo;
  set_operand(&mo, 2, 0x10000, 4);
  // A miss costs three instructions: LDIL, ADD of the base, then the access. The second load lies
  // 0x400 bytes further on, so it reuses %r24 with displacement 1024 and costs one. The later
  // checks tell hits from misses by this count.
  g_ops.load_32(3, &mo, nullptr);
  set_operand(&mo, 2, 0x10400, 4);
  g_ops.load_32(3, &mo, nullptr);
  EXPECT_EQ(texts(), (std::vector<std::string>{"LDIL\tL'0x10000,%r24", "ADD\t%r22,%r24,%r24", "LDW\tR'0x10000(%r24),%r20",
                                               "LDW\t1024(%r24),%r20"}));
  // Two more far bases take entries 1 and 2; a fourth replaces entry 0's
  // base only if entry 0 is the least recently used: touch it first.
  set_operand(&mo, 3, 0x20000, 4);
  g_ops.load_32(2, &mo, nullptr);
  set_operand(&mo, 4, 0x30000, 4);
  g_ops.load_32(2, &mo, nullptr);
  // A hit at 0x10008 renews the stamp of entry 0, which leaves entry 1 as the oldest. That is why
  // the store below must take %r25 and not %r24.
  set_operand(&mo, 2, 0x10008, 4);
  g_ops.load_32(3, &mo, nullptr);
  std::size_t at = texts().size();
  set_operand(&mo, 5, 0x40000, 4);
  g_ops.store_32(&mo, 2, nullptr);
  std::vector<std::string> t = texts_from(at);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], "LDIL\tL'0x40000,%r25");
  EXPECT_EQ(t[2], "STW\t%r22,R'0x40000(%r25)");
  // Forgetting r22 empties entry 0: the next far load from it misses.
  g_ops.forget_reg(2);
  at = texts().size();
  set_operand(&mo, 2, 0x10000, 4);
  g_ops.load_32(3, &mo, nullptr);
  EXPECT_EQ(texts_from(at).size(), 3u);
  // A full reset empties everything and restarts the stamps: entry 0 again.
  g_ops.forget_reg(-1);
  at = texts().size();
  set_operand(&mo, 3, 0x50000, 4);
  g_ops.load_32(2, &mo, nullptr);
  EXPECT_EQ(texts_from(at)[0], "LDIL\tL'0x50000,%r24");
}

TEST_F(Pa11, ArithmeticAndBitFields) {
  struct Case {
    const char *what;
    void (*emit)();
    std::vector<std::string> texts;
  };
  // PA-RISC numbers bits from the top, so the lowest bit of a word is 31 and a field at bit 4 ends
  // at 31 - 4 = 27. A mask of low ones such as 15 becomes one extract, while 240 needs %r31. ADDI
  // takes at most 1023. SHLADD shifts by at most 3, so a shift of 4 is done in the source register
  // %r20 and changes it.
  const Case kCases[] = {
      {"and 15", [] { g_ops.and_imm(2, 15); }, {"EXTRW,U\t%r22,31,4,%r22"}},
      {"and 240", [] { g_ops.and_imm(2, 240); }, {"LDI\t240,%r31", "AND\t%r22,%r31,%r22"}},
      {"and 0", [] { g_ops.and_imm(2, 0); }, {"COPY\t%r0,%r22"}},
      {"and all ones", [] { g_ops.and_imm(2, 0xFFFFFFFF); }, {}},
      {"and -1", [] { g_ops.and_imm(2, -1); }, {}},
      {"add 1023", [] { g_ops.add_imm(2, 1023, 0); }, {"ADDI\t1023,%r22,%r22"}},
      {"add 1024", [] { g_ops.add_imm(2, 1024, 0); }, {"LDI\t1024,%r31", "ADD\t%r31,%r22,%r22"}},
      {"shift add 3", [] { g_ops.shift_add(2, 3, 3); }, {"SHLADD\t%r20,3,%r22,%r22"}},
      {"shift add 4", [] { g_ops.shift_add(2, 3, 4); }, {"SHLW\t%r20,4,%r20", "ADD\t%r20,%r22,%r22"}},
      {"shr signed", [] { g_ops.shr_imm(2, 3, 1); }, {"SHRW,S\t%r22,3,%r22"}},
      {"sign byte", [] {
         MemOp mo;
         set_operand(&mo, 2, 5, 1);
         g_ops.load_s8(3, &mo);
       }, {"LDB\t5(%r22),%r20", "EXTRW,S\t%r20,31,8,%r20"}},
      {"extract", [] { g_ops.extract_field(2, 3, 4, 4); }, {"EXTRW,U\t%r20,27,4,%r22"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::size_t at = texts().size();
    c.emit();
    EXPECT_EQ(texts_from(at), c.texts);
  }
}

// The PA-RISC 1.1 prolog: 43 words with its two routines.
TEST_F(Pa11, PrologWords) {
  g_ops.prolog();
  std::vector<std::uint32_t> w = words();
  ASSERT_EQ(w.size(), 43u);
  const std::uint32_t copies[] = {0x36C80000, 0x37470000, 0x37250000, 0x37060000, 0x36E30000};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w[11 + i], copies[i]) << "word " << 11 + i;
  // Words 17 to 19 set up the data segment windows: LDIL puts 8 * 2048 = 16384 into %r31, then two
  // ADDs form %r9 = %r3 + 16384 and %r10 = %r9 + 16384. The window test relies on %r10 as the base
  // of %dseg0b.
  EXPECT_EQ(w[17], 0x23E20000u);
  EXPECT_EQ(w[18], 0x0BE30609u);
  EXPECT_EQ(w[19], 0x0BE9060Au);
  // CMPB,=,N %r31,%r0 to word 43: w = (172 - 92) / 4 = 20.
  EXPECT_EQ(w[21], 0x80000000u | 31 << 16 | 1 << 13 | 20 << 3 | 2);
  EXPECT_EQ(w[22], 0xEBE0C002u);
  EXPECT_EQ(w[23], 0x68A20000u);
  EXPECT_EQ(w[27], 0x37E20000u);
  EXPECT_EQ(w[30], 0xE840C002u);
  EXPECT_EQ(w[41], 0xE840D000u);
  // Helper calls and epilogs branch to these offsets: 23 * 4 = 92 is the .00005C and 31 * 4 = 124
  // the .00007C in their listing lines. A prolog that changes length before them moves those
  // expected texts as well.
  EXPECT_EQ(pa::call_runtime_offset(), 23 * 4);
  EXPECT_EQ(pa::return_offset(), 31 * 4);
  std::vector<std::string> t = texts();
  EXPECT_EQ(t[21], "CMPB,=,N %r31,%r0,.0000AC");
  EXPECT_EQ(t[16], "LDW\t-180(%sp),%indirect");
  // This word is in the delay slot of the return at word 41, so the 128-byte frame is dropped
  // while the return is under way.
  EXPECT_EQ(t[42], "LDO\t-128(%sp),%sp");
}

TEST_F(Pa11, ComparesAndBranches) {
  jt_add_entry(0, 0);
  // P-code offset 0 is placed at native offset 4, so a branch to it goes backward over a known
  // distance. The four NOPs put the first branch at offset 16.
  jt_set_native(0, 4);
  std::uint8_t pad[4] = {0x08, 0x00, 0x02, 0x40};
  for (int i = 0; i < 4; ++i) emit_code("NOP", 4, pad);
  // "greater than 5": the immediate comes first, so > becomes <.
  std::size_t at = mark();
  g_ops.cmp_imm(2, 5, 2);
  // With ,N a backward conditional branch cancels its slot only when not taken, so the slot needs
  // a NOP for the taken case. A forward one cancels the slot when taken, which is why the next
  // case emits no NOP.
  g_ops.branch(2, 1, 0, 0, 0);  // backward, nullified: NOP after
  std::vector<std::string> t = texts_from(at);
  EXPECT_EQ(t, (std::vector<std::string>{"CMPIB,< 5,%r22,$000000", "NOP"}));
  std::vector<std::uint32_t> w = words_from(at);
  // w = (4 - 24) / 4 = -5.
  EXPECT_EQ(w[0], 0x84000000u | 22 << 21 | 10 << 16 | 2 << 13 | 1 | 1 << 2 | (0x3FB << 3) | 2);
  // An immediate that does not fit 5 bits goes through %r31.
  at = mark();
  g_ops.cmp_imm(2, 16, 1);
  jt_add_entry(200, 0);
  g_ops.branch(1, 1, 0, 200, 0);  // forward, not placed: ,N and a kind 1 patch
  EXPECT_EQ(texts_from(at), (std::vector<std::string>{"LDI\t16,%r31", "CMPB,=,N %r22,%r31,$0000C8"}));
  std::vector<PatchRecord> p = patches();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].form, 1);
  EXPECT_EQ(p[0].length, 4);
  // 500 p-code bytes ahead: 2498 words, a negated branch over a B.
  jt_add_entry(500, 0);
  at = mark();
  std::int64_t here = g_code.position;
  g_ops.cmp_reg(2, 3, 0);
  // 2498 words exceed the 2047 a compare-and-branch can reach. The reversed condition jumps to
  // here + 8 and, being a taken forward branch with ,N, cancels the B behind it. Otherwise the B
  // runs and makes the long jump.
  g_ops.branch(3, 1, 0, 500, 0);
  char skip[40];
  std::snprintf(skip, sizeof skip, "CMPB,>=,N %%r22,%%r20,.%06X", static_cast<unsigned>(here + 8));
  EXPECT_EQ(texts_from(at)[0], skip);
  EXPECT_EQ(texts_from(at)[1], "B,N\t$0001F4");
  p = patches();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].form, 2);
  // The patch belongs to the B in the second word, because the skipping branch already has its
  // final target.
  EXPECT_EQ(p[1].origin, here + 4);
  // An unconditional branch estimated past 65535 words: CALL.
  jt_add_entry(20000, 0);
  at = mark();
  g_ops.branch(0, 1, 0, 20000, 0);
  EXPECT_EQ(texts_from(at), (std::vector<std::string>{"CALL,N\t$004E20\t\t\t;long branch"}));
  EXPECT_EQ(patches().back().form, 3);
}

TEST_F(Pa11, DelaySlotTakesTheHeldInstruction) {
  jt_add_entry(0, 0);
  jt_set_native(0, 4);
  std::uint8_t pad[4] = {0x08, 0x00, 0x02, 0x40};
  emit_code("NOP", 4, pad);
  g_ops.cmp_reg(2, 3, 0);
  set_hold_mode(true);
  // In hold mode this LDI is kept back instead of written. take_held_for_delay_slot() hands it to
  // the branch, which writes it behind itself and omits ,N so that it runs on both paths. The move
  // is harmless because %r21 is not compared.
  g_ops.load_imm32(4, 7, 0);
  g_ops.branch(1, 1, 0, 0, take_held_for_delay_slot());
  set_hold_mode(false);
  EXPECT_EQ(texts(), (std::vector<std::string>{"NOP", "CMPB,= %r22,%r20,$000000", "LDI\t7,%r21"}));
  // The long form puts the held instruction behind the B, not the first
  // branch.
  jt_add_entry(900, 0);
  std::size_t at = mark();
  set_hold_mode(true);
  g_ops.load_imm32(4, 8, 0);
  g_ops.branch(1, 1, 0, 900, take_held_for_delay_slot());
  set_hold_mode(false);
  std::vector<std::string> t = texts_from(at);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], "B\t$000384");
  EXPECT_EQ(t[2], "LDI\t8,%r21");
}

// _addPack's carry of 1 is completed in the delay slot of the branch or
// return of the carry path: a slot left to the next instruction would run
// the no-carry path's clear (12 + 99 gave 101).
TEST_F(Pa11, PackedCarryCompletedInTheDelaySlot) {
  Program p;
  std::vector<std::uint8_t> code(8, 0);
  p.code = code.data();
  p.code_size = code.size();
  local_routines_begin(p);
  // The call asks for the routine and gen_local_routines() writes its body. The mark in between
  // keeps the call's own code out of the scanned texts.
  gen_call_local_routine(kAddPack + 1, 0, 0);  // _addPack_2
  std::size_t at = mark();
  gen_local_routines(p);
  std::vector<std::string> t = texts_from(at);
  int carries = 0;
  // Starts at 1 and stops one short of the end because the body reads both neighbours. Writing i +
  // 1 < size also holds for an empty list, where size - 1 would wrap.
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    // Only a plain B or RET counts, since with ,N the slot would be cancelled. A byte store just
    // before the jump marks the end of a byte's work.
    bool jump = t[i].compare(0, 2, "B\t") == 0 || t[i] == "RET";
    if (!jump || t[i - 1].compare(0, 4, "STB\t") != 0) continue;
    EXPECT_EQ(t[i + 1], "LDI\t1,%r1") << "after " << t[i];
    ++carries;
  }
  // Without this count the test would also pass when the scan matched nothing.
  EXPECT_EQ(carries, 2);  // one per byte
}

TEST_F(Pa11, PatchesAndTheirReach) {
  std::uint8_t code[4] = {0x80, 0, 0, 0};
  // The target 0xF8 lies (0xF8 - 0x108) / 4 = -4 words from the branch at 0x100, counted from its
  // address plus 8.
  g_ops.patch_branch(code, 0xF8, 0x100, 1, 4);
  // w = -4: bit 0 (bit 11 of w), bit 2 (bit 10) and bits 3-12.
  EXPECT_EQ(code[3] & 0x05, 0x05);
  EXPECT_EQ((code[2] << 8 | code[3]) >> 3 & 0x3FF, 0x3FC);
  struct Case {
    int kind;
    std::int64_t words;
    bool fits;
  };
  // The kinds differ in displacement width: 12 bits for kind 1, 17 for kind 2 and 22 for kind 3.
  // Each pair probes the last value that fits and the first that does not.
  const Case kCases[] = {{1, 2047, true}, {1, 2048, false}, {1, -2049, false}, {2, 65535, true},
                         {2, 65536, false}, {3, 2097151, true}, {3, -2097153, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind * 10000000 + c.words);
    std::uint8_t b[4] = {0xE8, 0, 0, 0};
    // The origin is 0, so a displacement of n words means target 8 + 4 * n.
    std::int64_t target = 8 + 4 * c.words;
    if (c.fits) {
      EXPECT_NO_THROW(g_ops.patch_branch(b, target, 0, c.kind, 4));
    } else {
      try {
        g_ops.patch_branch(b, target, 0, c.kind, 4);
        ADD_FAILURE() << "written cut";
      } catch (const Failed &f) {
        EXPECT_EQ(f.code, 3);
      }
    }
  }
}

TEST_F(Pa11, HelperCallsAndReturns) {
  // Needed first, because the shared calls and returns below branch into the two routines the
  // prolog emits.
  g_ops.prolog();
  std::size_t at = mark();
  g_ops.call_helper(80, "stop_run", 0, 0);
  EXPECT_EQ(words_from(at).size(), 6u);
  EXPECT_EQ(texts_from(at)[0], "LDW\t320(%runtime),%r22");
  at = mark();
  // Mode 0 above writes the whole call sequence in place, six words. Mode 1 calls the shared
  // routine and loads the helper's address in the delay slot, from offset 80 * 4 = 320 of the
  // runtime table.
  g_ops.call_helper(80, "stop_run", 1, 0);
  EXPECT_EQ(texts_from(at), (std::vector<std::string>{"CALL\t.00005C\t\t\t;stop_run", "LDW\t320(%runtime),%r22"}));
  // Register 7 (r28) first: COPY; an immediate 100000 in r26 empties the
  // cache entry held there.
  ArgList l;
  arg_list_clear(&l);
  arg_list_add_reg(&l, 7, 4);
  at = texts().size();
  g_ops.call_helper_list(31, "extendPCode", 1, &l);
  EXPECT_EQ(texts_from(at)[0], "COPY\t%r28,%r26");
  g_ops.forget_reg(-1);
  MemOp mo;
  set_operand(&mo, 2, 0x10000, 4);
  g_ops.load_32(3, &mo, nullptr);  // entry 0 (r24)
  at = texts().size();
  g_ops.call_helper(31, "extendPCode", 1, 2, std::int64_t{100000}, std::int64_t{5});
  std::vector<std::string> t = texts_from(at);
  EXPECT_EQ(t[0], "LDIL\tL'0x186A0,%r26");
  EXPECT_EQ(t[1], "LDO\tR'0x186A0(%r26),%r26");
  EXPECT_EQ(t[2], "LDI\t5,%r25");
  // After a helper call no high part is trusted: the load misses again.
  at = texts().size();
  g_ops.load_32(3, &mo, nullptr);
  EXPECT_EQ(texts_from(at).size(), 3u);
  // Arguments 4 and 5 go to the stack words; a seventh stops the translation.
  at = texts().size();
  g_ops.call_helper(5, "x", 1, 6, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4}, std::int64_t{5},
                    std::int64_t{6});
  // The first four arguments take one LDI each, texts 0 to 3. The fifth and sixth are built in
  // %r31 and stored, which puts the two STW lines at 5 and 7.
  t = texts_from(at);
  EXPECT_EQ(t[5], "STW\t%r31,-52(%sp)");
  EXPECT_EQ(t[7], "STW\t%r31,-56(%sp)");
  try {
    g_ops.call_helper(5, "x", 1, 7, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
                      std::int64_t{5}, std::int64_t{6}, std::int64_t{7});
    ADD_FAILURE() << "seventh argument accepted";
  } catch (const Failed &f) {
    EXPECT_EQ(f.code, 3);
  }
  struct Case {
    const char *what;
    void (*emit)();
    std::vector<std::string> texts;
  };
  // The return value goes to %r28. One instruction fits the delay slot of the CALL, so 0 and %r22
  // are set there. 70000 needs two, so both come first and the slot is cancelled with ,N, as it is
  // when the value is already in %r28.
  const Case kCases[] = {
      {"epilog 0", [] { g_ops.epilog_imm(0); }, {"CALL\t.00007C\t\t\t;return", "LDI\t0,%r28"}},
      {"epilog 70000", [] { g_ops.epilog_imm(70000); },
       {"LDIL\tL'0x11170,%r28", "LDO\tR'0x11170(%r28),%r28", "CALL,N\t.00007C\t\t\t;return"}},
      {"epilog r28", [] { g_ops.epilog_reg(7); }, {"CALL,N\t.00007C\t\t\t;return"}},
      {"epilog r22", [] { g_ops.epilog_reg(2); }, {"CALL\t.00007C\t\t\t;return", "COPY\t%r22,%r28"}},
      {"ret filled", [] { g_ops.ret(1); }, {"RET"}},
      {"ret", [] { g_ops.ret(0); }, {"RET", "NOP"}},
      {"call_code", [] {
         jt_add_entry(64, 1);
         g_ops.call_code(0, 64, 0, nullptr);
       }, {"CALL,N\t$000040", "NOP"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::size_t from = texts().size();
    c.emit();
    EXPECT_EQ(texts_from(from), c.texts);
  }
}

// Every word the back end emits, decoded by the cross disassembler as the
// instruction its listing line names.
TEST_F(Pa11, CrossDisassemblerAgrees) {
  g_ops.prolog();
  jt_add_entry(0, 0);
  // 172 is 43 words, the first offset behind the prolog, so the branches to p-code 0 below go
  // backward to real code.
  jt_set_native(0, 172);
  MemOp mo;
  g_ops.load_imm32(2, 0x5C00, 0);
  g_ops.load_data_address(3, 30000);
  set_operand(&mo, 2, 0x10000, 4);
  g_ops.load_32(3, &mo, nullptr);
  g_ops.store_16(&mo, 3, nullptr);
  g_ops.store_zero8(&mo, nullptr);
  g_ops.load_s16(4, &mo, nullptr);
  g_ops.and_imm(2, 15);
  g_ops.and_imm(2, 240);
  g_ops.add_imm(2, 5, 1);
  g_ops.sub_reg(2, 3, 0);
  g_ops.neg(2);
  g_ops.or_reg(2, 3);
  g_ops.shl_imm(2, 3);
  g_ops.shr_imm(2, 3, 0);
  g_ops.shr_imm(2, 3, 1);
  g_ops.shift_add(2, 3, 2);
  // A compare must come directly before its conditional branch, which writes both as one
  // instruction. Otherwise the sequence need not make sense as a program, since it is decoded and
  // never run.
  g_ops.cmp_imm(2, 5, 0);
  g_ops.branch(2, 1, 0, 0, 0);
  g_ops.cmp_reg(2, 3, 0);
  g_ops.branch(5, 0, 0, 0, 1);
  g_ops.branch(0, 1, 0, 0, 0);
  g_ops.add_imm_branch(4, 0, 0);
  g_ops.jump_reg(2, 0);
  g_ops.call_helper(31, "extendPCode", 0, 1, std::int64_t{120});
  g_ops.call_helper(80, "stop_run", 1, 0);
  g_ops.epilog_imm(3);
  g_ops.ret(0);
  g_ops.store_return_address(&mo);
  check_against_objdump("hppa-linux-gnu-objdump -D -b binary -m hppa1.1 -EB ", "binutils-hppa-linux-gnu");
}

}  // namespace
}  // namespace native

namespace native {
namespace {

// The PA-RISC 2.0 variant: the same context with its installer.
class Pa20 : public Pa11Base {
 protected:
  void SetUp() override { start(install_target_pa20, 9); }
};

TEST_F(Pa20, InstalledRecordAndItems) {
  // These slots are null in the 1.1 record and filled only here. Slots 5 and 65 are null on both
  // targets.
  for (int i : {49, 85, 100}) EXPECT_NE(slot_at(i), nullptr) << i;
  EXPECT_NE(slot_at(46), slot_at(47));
  EXPECT_EQ(slot_at(46), slot_at(48));
  EXPECT_EQ(slot_at(5), nullptr);
  EXPECT_EQ(slot_at(65), nullptr);
  EXPECT_EQ(g_ops.word_size, 8);
  EXPECT_EQ(g_ops.ptr_size, 8);
  EXPECT_EQ(g_ops.max_access_size, 8);
  EXPECT_EQ(g_ops.flags_a, 0x9B);
  EXPECT_EQ(g_ops.flags_b, 0x7D);
  struct Item {
    int item, offset;
  };
  const Item kItems[] = {{18, 216}, {109, 88}, {203, 24}, {205, 16}, {104, 24}, {0, 0}, {207, 0}};
  for (const Item &c : kItems) EXPECT_EQ(g_ops.item_offset(c.item), c.offset) << "item " << c.item;
}

TEST_F(Pa20, PrologWords) {
  g_ops.prolog();
  std::vector<std::uint32_t> w = words();
  ASSERT_EQ(w.size(), 39u);
  // A B,N with displacement 6 goes to 8 + 4 * 6 = 32, which is word 8. It jumps over the seven
  // zero words that follow, which are data.
  EXPECT_EQ(w[0], 0xE8000032u);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(w[i], 0u) << i;
  // Saves %r7 and raises %sp by 144. Word 38 is the counterpart: in the delay slot of the return
  // at word 37 it lowers %sp by 144 and reloads %r7. Both must change together when the frame size
  // does.
  EXPECT_EQ(w[9], 0x73C70128u);
  EXPECT_EQ(w[20], 0x36C40000u);
  // CMPB,*=,N %r31,%r0 at word 25 to word 39: w = (156 - 108) / 4 = 12.
  EXPECT_EQ(w[25], 0x9C000000u | 31 << 16 | 1 << 13 | 12 << 3 | 2);
  EXPECT_EQ(w[28], 0xEBE0D000u);
  // Sets %r29 to %sp - 16 in the delay slot of the call at word 28. The helper call of mode 0 in
  // the next test does the same.
  EXPECT_EQ(w[29], 0x37DD3FE1u);
  EXPECT_EQ(w[37], 0xE840D000u);
  EXPECT_EQ(w[38], 0x53C73EEDu);
  EXPECT_EQ(texts()[25], "CMPB,*=,N %r31,%r0,.00009C");
}

TEST_F(Pa20, DoublewordFormsAndConstants) {
  struct Case {
    const char *what;
    void (*emit)();
    std::vector<std::uint32_t> words;  // empty: not checked
    std::vector<std::string> texts;
  };
  // Registers have 64 bits here, and LDIL and LDI sign-extend. An unsigned 32-bit constant
  // therefore needs a final EXTRD,U that clears the upper half: -1 becomes 0xFFFFFFFF. The signed
  // form leaves it out. Bit positions now count to 63, so the field at bit 8 ends at 63 - 8 = 55.
  // Runtime table entries are 8 bytes wide: helper 121 is at 968.
  const Case kCases[] = {
      {"shld 0", [] { g_ops.shl_imm(2, 0); }, {0xF0000000u | 22 << 21 | 22 << 16 | 0x1000}, {"SHLD\t%r22,0,%r22"}},
      {"shld 32", [] { g_ops.shl_imm(2, 32); }, {0xF0000000u | 22 << 21 | 22 << 16 | 0x800}, {"SHLD\t%r22,32,%r22"}},
      {"shld 63", [] { g_ops.shl_imm(2, 63); }, {0xF0000000u | 22 << 21 | 22 << 16 | 0x800 | 31 << 5 | 31},
       {"SHLD\t%r22,63,%r22"}},
      {"extract 8 at 8", [] { g_ops.extract_field(2, 3, 8, 8); }, {}, {"EXTRD,U\t%r20,55,8,%r22"}},
      {"imm 0x80000000", [] { g_ops.load_imm32(2, 0x80000000, 0); }, {},
       {"LDIL\tL'0x80000000,%r22", "LDO\tR'0x80000000(%r22),%r22", "EXTRD,U\t%r22,63,32,%r22"}},
      {"imm 0x80000000 signed", [] { g_ops.load_imm32(2, 0x80000000, 1); }, {},
       {"LDIL\tL'0x80000000,%r22", "LDO\tR'0x80000000(%r22),%r22"}},
      {"imm -1", [] { g_ops.load_imm32(2, -1, 0); }, {}, {"LDI\t-1,%r22", "EXTRD,U\t%r22,63,32,%r22"}},
      {"cmp below", [] { g_ops.cmp_imm(2, 3, 5); }, {}, {"LDI\t3,%r31"}},
      {"cmp equal", [] { g_ops.cmp_imm(2, 3, 1); }, {}, {}},
      {"and 15", [] { g_ops.and_imm(2, 15); }, {0xD8000BE0u | 22 << 21 | 22 << 16 | 28}, {"EXTRD,U\t%r22,63,4,%r22"}},
      {"signed word", [] {
         MemOp mo;
         set_operand(&mo, 2, 8, 4);
         g_ops.load_s32(3, &mo, nullptr);
       }, {}, {"LDW\t8(%r22),%r20", "EXTRD,S\t%r20,63,32,%r20"}},
      {"doubleword", [] {
         MemOp mo;
         set_operand(&mo, 2, -16, 8);
         g_ops.load_64(3, &mo, nullptr);
       }, {0x50000000u | 22 << 21 | 20 << 16 | (0x3FE << 4) | 1}, {"LDD\t-16(%r22),%r20"}},
      // A displacement that is no multiple of 8 keeps its low bits: the
      // address goes to %r31 first.
      {"doubleword at 12", [] {
         MemOp mo;
         set_operand(&mo, 2, 12, 4);
         g_ops.store_64(&mo, 3, nullptr);
       }, {0x34000000u | 22 << 21 | 31 << 16 | 24, 0x70000000u | 31 << 21 | 20 << 16}, {"LDO\t12(%r22),%r31", "STD\t%r20,0(%r31)"}},
      {"helper mode 0", [] { g_ops.call_helper(121, "memCopy", 0, 0); }, {},
       {"LDD\t968(%runtime),%r31", "CALL\t(%r31)\t\t\t;memCopy", "LDO\t-16(%sp),%r29"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::size_t at = mark();
    c.emit();
    if (!c.words.empty()) {
      EXPECT_EQ(words_from(at), c.words);
    }
    EXPECT_EQ(texts_from(at), c.texts);
  }
  // The immediate compare branches with CMPIB,* and its own condition field.
  jt_add_entry(300, 0);
  std::size_t at = mark();
  g_ops.cmp_imm(2, 3, 1);
  // The target is only 10 p-code bytes ahead of 290, so the short form is chosen. The condition
  // comes from this call, not from the 1 given to cmp_imm.
  g_ops.branch(2, 1, 290, 300, 0);
  std::vector<std::uint32_t> w = words_from(at);
  ASSERT_EQ(w.size(), 1u);
  // The mask keeps the opcode and the condition field and leaves out the displacement, which is
  // filled in later.
  EXPECT_EQ(w[0] & 0xFC00E000u, 0xEC000000u | 2 << 13);  // ">" swapped to "<": 2
  EXPECT_EQ(texts_from(at)[0], "CMPIB,*<,N 3,%r22,$00012C");
  // Eight arguments fit r26..r19; a ninth stops the translation.
  EXPECT_NO_THROW(g_ops.call_helper(5, "x", 1, 8, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
                                    std::int64_t{5}, std::int64_t{6}, std::int64_t{7}, std::int64_t{8}));
  try {
    g_ops.call_helper(5, "x", 1, 9, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
                      std::int64_t{5}, std::int64_t{6}, std::int64_t{7}, std::int64_t{8}, std::int64_t{9});
    ADD_FAILURE() << "ninth argument accepted";
  } catch (const Failed &f) {
    EXPECT_EQ(f.code, 3);
  }
}

TEST_F(Pa20, CrossDisassemblerAgrees) {
  g_ops.prolog();
  jt_add_entry(0, 0);
  // 156 is 39 words, the length of this target's prolog.
  jt_set_native(0, 156);
  MemOp mo;
  set_operand(&mo, 2, 0x10000, 8);
  g_ops.load_64(3, &mo, nullptr);
  g_ops.store_64(&mo, 3, nullptr);
  g_ops.store_zero64(&mo, nullptr);
  // Displacement 12 makes the doubleword store go through %r31, while the word load after it can
  // use 12 directly.
  set_operand(&mo, 2, 12, 4);
  g_ops.store_64(&mo, 3, nullptr);
  g_ops.load_s32(3, &mo, nullptr);
  g_ops.shl_imm(2, 3);
  g_ops.shl_imm(2, 40);
  g_ops.shr_imm(2, 3, 1);
  g_ops.shr_imm(2, 40, 0);
  g_ops.extract_field(2, 3, 8, 8);
  g_ops.and_imm(2, 255);
  g_ops.load_imm32(2, 0x80000000, 0);
  g_ops.cmp_imm(2, 5, 2);
  g_ops.branch(2, 1, 0, 0, 0);
  g_ops.cmp_reg(2, 3, 0);
  g_ops.branch(4, 1, 0, 0, 0);
  g_ops.call_helper(31, "extendPCode", 0, 1, std::int64_t{120});
  g_ops.call_helper(80, "stop_run", 1, 0);
  g_ops.store_return_address(&mo);
  g_ops.epilog_imm(3);
  // The -z option is needed because the disassembler otherwise shortens runs of zeros to "...".
  // The seven zero words near the start of the prolog would then be missing and the final count
  // would fail.
  check_against_objdump("hppa64-linux-gnu-objdump -D -z -b binary -m hppa2.0w -EB ", "binutils-hppa64-linux-gnu");
}

}  // namespace
}  // namespace native
