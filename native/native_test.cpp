// Tests of the translator core and the IA-32 back end: the helper table
// against the runtime's, the length tables against the project's, the
// code buffer and listing, the state rules, and IA-32 bytes and texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/testsupport.h"
#include "native/core/arith.h"
#include "native/core/binary.h"
#include "native/core/codebuf.h"
#include "native/core/data.h"
#include "native/core/ext2.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/index.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/routines.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/library/internal/opcodes.h"

namespace native {
namespace {

using test::Failed;
using test::read_all;
using test::throw_hook;

// A translation context on temporary files with the IA-32 target.
class Ia32 : public ::testing::Test {
 protected:
  void SetUp() override {
    set_fail_hook(throw_hook);
    std::memset(&g_ops, 0, sizeof g_ops);
    install_target_ia32();
    g_settings = Settings{};
    g_settings.target_cpu = 1;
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
    for (std::FILE *f : {g_code.out, g_code.listing, g_code.patch, g_code.operands})
      if (f) std::fclose(f);
    g_code = CodeOutput{};
    jt_free();
  }
  std::vector<std::uint8_t> bytes() {
    std::string s = read_all(g_code.out);
    std::fseek(g_code.out, 0, SEEK_END);
    return {s.begin(), s.end()};
  }
  std::string listing() {
    std::string s = read_all(g_code.listing);
    std::fseek(g_code.listing, 0, SEEK_END);
    return s;
  }
  std::vector<PatchRecord> patches() {
    std::string s = read_all(g_code.patch);
    std::fseek(g_code.patch, 0, SEEK_END);
    std::vector<PatchRecord> r(s.size() / sizeof(PatchRecord));
    if (!r.empty()) std::memcpy(r.data(), s.data(), r.size() * sizeof(PatchRecord));
    return r;
  }
};

std::string hex(const std::vector<std::uint8_t> &b) {
  std::string s;
  char buf[4];
  for (std::uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// The helper numbers are positions in the runtime's native service table:
// its 123 services, the null at 123, then the translator's own services.
TEST(HelperTable, MatchesTheRuntimeTablePositionByPosition) {
  std::ifstream def(NATIVESVC_DEF);
  ASSERT_TRUE(def) << NATIVESVC_DEF;
  std::string line;
  int position = 0;
  while (std::getline(def, line)) {
    int n = -1;
    char name[64] = {};
    if (line.rfind("NATIVE_SERVICE(", 0) == 0) {
      ASSERT_EQ(std::sscanf(line.c_str(), "NATIVE_SERVICE( %d , %63[^,]", &n, name), 2) << line;
    } else if (line.rfind("NATIVE_TRANSLATOR_SERVICE(", 0) == 0) {
      ASSERT_EQ(std::sscanf(line.c_str(), "NATIVE_TRANSLATOR_SERVICE( %d , %63[^,]", &n, name), 2) << line;
      if (position == kHelperCount) ++position;  // the null entry
      EXPECT_GT(n, kHelperCount);
    } else {
      continue;
    }
    SCOPED_TRACE(line);
    EXPECT_EQ(n, position);
    ASSERT_LT(position, kServiceTableSize);
    EXPECT_STREQ(kHelperNames[position], name);
    ++position;
  }
  EXPECT_EQ(position, kServiceTableSize);
  EXPECT_EQ(kHelperNames[kHelperCount], nullptr);
  EXPECT_STREQ(kHelperNames[kDecStatement], "decStatement");
  EXPECT_STREQ(kHelperNames[kEditMarks], "editMarks");
}

// The translator's length tables walked against the project's opcode and
// sub-operation tables, on instructions whose operand bytes are all zero
// (and all 0x80, for the forms that read a flag bit). Where they differ the
// walk uses the project's length, and a program holding the instruction is
// kept as intermediate code; the differences are listed here.
TEST(LengthTables, AgreeWithTheProjectTablesExceptWhereListed) {
  struct Known {
    int opcode, sub;
  };
  // Opcodes the translator's table does not know (38, 152, 224, 225) or
  // counts otherwise.
  std::vector<std::string> differ;
  for (int fill : {0x00, 0x80}) {
    for (int op = 0; op < kelmo::op::kOpcodeCount; ++op) {
      int subs = (op == 94 || op == 126) ? 256 : 1;
      for (int s = 0; s < subs; ++s) {
        std::uint8_t b[600];
        std::memset(b, fill, sizeof b);
        b[0] = static_cast<std::uint8_t>(op);
        if (subs > 1) b[1] = static_cast<std::uint8_t>(s);
        if (op == 126 && ((s & 127) == 0 || (s & 127) > 115)) continue;  // not sub-operations
        bool unhandled = false;
        long t = table_length(b, sizeof b, 73, false, false, &unhandled);
        long p = project_length(b, sizeof b, 73, false);
        if (p < 0) continue;  // layouts the project's walk leaves to the runtime
        if (t != p || unhandled) {
          char buf[48];
          std::snprintf(buf, sizeof buf, "%d/%d:%ld/%ld", op, subs > 1 ? s : -1, t, p);
          if (differ.empty() || differ.back() != buf) differ.push_back(buf);
        }
      }
    }
  }
  // Every difference names an instruction that prescan keeps as
  // intermediate code; the ones that matter here:
  std::string all;
  for (const std::string &d : differ) all += d + " ";
  EXPECT_NE(all.find("152/-1:3/7"), std::string::npos) << all;  // CvtDecBinI
  for (const std::string &d : differ) {
    int op = std::atoi(d.c_str());
    SCOPED_TRACE(d);
    // No instruction of the families translated here differs, except by
    // the flag-bit forms that prescan rejects.
    bool control = op == 9 || op == 24 || op == 56 || op == 58 || op == 60 || op == 62 || op == 88 || op == 118;
    EXPECT_FALSE(control);
  }
}

TEST(LengthTables, EdgeCases) {
  struct Case {
    std::vector<std::uint8_t> b;
    int version;
    long want;
  };
  const Case kCases[] = {
      {{94, 13, 0}, 73, 3},          {{94, 0x80 | 13, 0, 0}, 73, 4},  // Ext At plain and wide
      {{126, 44, 0, 0, 0, 0, 0, 0, 0}, 51, 9}, {{126, 44, 0}, 50, 3},  // Ext2 44 by version
      {{65, 0, 0}, 73, 3},           {{15, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 73, 10},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(hex(c.b));
    bool unhandled;
    EXPECT_EQ(table_length(c.b.data(), c.b.size(), c.version, false, false, &unhandled), c.want);
  }
}

TEST_F(Ia32, InstalledRecord) {
  EXPECT_EQ(g_ops.flags_a, 0x40);
  EXPECT_EQ(g_ops.flags_b, 0x81);
  EXPECT_EQ(g_ops.flags_c, 0x01);
  EXPECT_EQ(g_ops.fill_inline_limit, 16);
  EXPECT_EQ(g_ops.fill_compare_inline_limit, 5);
  EXPECT_EQ(slot_at(46), slot_at(47));
  EXPECT_EQ(slot_at(47), slot_at(48));
  int filled = 0;
  for (int i = 0; i < kSlotCount; ++i) filled += slot_at(i) != nullptr;
  EXPECT_EQ(filled, 85);
  for (int empty : {13, 27, 31, 33, 34, 37, 49, 52, 56, 57, 75, 76, 78, 85, 91, 96, 100})
    EXPECT_EQ(slot_at(empty), nullptr) << empty;
  EXPECT_EQ(g_ops.item_offset(0), 0);
  EXPECT_EQ(g_ops.item_offset(207), 0);
  EXPECT_EQ(g_ops.item_offset(19), 252);
  EXPECT_EQ(g_ops.item_offset(109), 44);
  std::memset(&g_ops, 0, sizeof g_ops);
  install_target_ia64();
  for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(slot_at(i), nullptr);
}

// Single instructions: bytes and listing text (from the encoding tables).
TEST_F(Ia32, SingleInstructions) {
  MemOp m0{0, 0, 4}, m_4{2, -4, 4}, m128{0, 128, 4}, m70000{3, 70000, 4};
  struct Case {
    const char *what;
    void (*emit)(const MemOp *, const MemOp *, const MemOp *, const MemOp *);
    const char *bytes;
    const char *text;
  };
  static const MemOp *a, *b, *c, *d;
  a = &m0, b = &m_4, c = &m128, d = &m70000;
  const Case kCases[] = {
      {"add 1", [](auto, auto, auto, auto) { g_ops.add_imm(0, 1, 0); }, "43", "inc\tebx"},
      {"add -1", [](auto, auto, auto, auto) { g_ops.add_imm(0, -1, 0); }, "4B", "dec\tebx"},
      {"add 1 flags", [](auto, auto, auto, auto) { g_ops.add_imm(0, 1, 1); }, "83 C3 01", "add\tebx, 1"},
      {"add 0 flags", [](auto, auto, auto, auto) { g_ops.add_imm(4, 0, 1); }, "83 C1 00", "add\tecx, 0"},
      {"sub 200", [](auto, auto, auto, auto) { g_ops.sub_imm(6, 200, 0); }, "81 C0 38 FF FF FF",
       "add\teax, -200"},
      {"and 127", [](auto, auto, auto, auto) { g_ops.and_imm(1, 127); }, "83 E2 7F", "and\tedx, 7Fh"},
      {"and 128", [](auto, auto, auto, auto) { g_ops.and_imm(1, 128); }, "81 E2 80 00 00 00", "and\tedx, 80h"},
      {"cmp -128", [](auto, auto, auto, auto) { g_ops.cmp_imm(3, -128, 0); }, "81 FF 80 FF FF FF",
       "cmp\tedi, FFFFFF80h"},
      {"imul -128", [](auto, auto, auto, auto) { g_ops.mul_imm(0, -128); }, "6B DB 80", "imul\tebx, -128"},
      {"mov 0 to 1", [](auto, auto, auto, auto) { g_ops.move_reg(0, 1); }, "8B DA", "mov\tebx, edx"},
      {"load_imm8 al", [](auto, auto, auto, auto) { g_ops.load_imm8(6, 0x41); }, "B0 41", "mov\tal, 41h"},
      {"load disp 0", [](auto a, auto, auto, auto) { g_ops.load_32(6, a, nullptr); }, "8B 03", "mov\teax, [ebx]"},
      {"load disp -4", [](auto, auto b, auto, auto) { g_ops.load_32(6, b, nullptr); }, "8B 46 FC",
       "mov\teax, FCh[esi]"},
      {"load disp 128", [](auto, auto, auto c, auto) { g_ops.load_u8(4, c); }, "0F B6 8B 80 00 00 00",
       "movzx\tecx, byte ptr 0080h[ebx]"},
      {"store disp 70000", [](auto, auto, auto, auto d) { g_ops.store_16(d, 6, nullptr); },
       "66 89 87 70 11 01 00", "mov\t00011170h[edi], ax"},
      {"store zero32 sym", [](auto a, auto, auto, auto) { g_ops.store_zero32(a, "nativePc"); },
       "C7 03 00 00 00 00", "mov\t$nativePc[ebx], 00000000h"},
      {"cmp mem16 imm", [](auto, auto b, auto, auto) { g_ops.cmp_mem16_imm(b, 2, 0); }, "66 81 7E FC 02 00",
       "cmp\tFCh[esi], 0002h"},
      {"dec mem", [](auto, auto b, auto, auto) { g_ops.dec_mem(b); }, "FF 4E FC", "dec\tdword ptr FCh[esi]"},
      {"frame item rca", [](auto, auto, auto, auto) { g_ops.load_frame_item(6, 3); }, "8B 45 10",
       "mov\teax, $rca[ebp]"},
      {"frame item stdDesc", [](auto, auto, auto, auto) { g_ops.load_frame_item(6, -1); }, "8B 45 FC",
       "mov\teax, $$stdDesc[ebp]"},
      {"frame item ptinfo", [](auto, auto, auto, auto) { g_ops.load_frame_item(0, 2); }, "8B 5D 0C",
       "mov\tebx, $ptinfo[ebp]"},
      {"jump reg", [](auto, auto, auto, auto) { g_ops.jump_reg(3, 0); }, "FF E7", "jmp\tedi"},
      {"pop return", [](auto, auto b, auto, auto) { g_ops.store_return_address(b); }, "8F 46 FC",
       "pop\tFCh[esi]"},
      {"epilog reg 7", [](auto, auto, auto, auto) { g_ops.epilog_reg(7); }, "5B 5F 5E C9 C3", "ret"},
      {"epilog imm 3", [](auto, auto, auto, auto) { g_ops.epilog_imm(3); }, "5B 5F 5E B8 03 00 00 00 C9 C3",
       "mov\teax, 00000003h"},
      {"mul by 10", [](auto, auto, auto, auto) { g_ops.mul_by_10(6); }, "8D 04 80 D1 E0", "lea\teax, [eax+eax*4]"},
      {"bswap", [](auto, auto, auto, auto) { g_ops.byte_swap(0, 4, 0, 1); }, "0F CB", "bswap\tebx"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    std::fseek(g_code.out, 0, SEEK_SET);
    std::fseek(g_code.listing, 0, SEEK_SET);
    ftruncate(fileno(g_code.out), 0);
    ftruncate(fileno(g_code.listing), 0);
    k.emit(a, b, c, d);
    EXPECT_EQ(hex(bytes()), k.bytes);
    EXPECT_NE(listing().find(k.text), std::string::npos) << listing();
  }
  // Nothing for a move within one machine register, and byte_swap of 2.
  std::size_t before = bytes().size();
  g_ops.move_reg(6, 7);
  g_ops.move_reg(3, 5);
  EXPECT_EQ(g_ops.byte_swap(0, 2, 0, 1), 0);
  EXPECT_EQ(g_ops.byte_swap(0, 4, 0, 0), 1);
  EXPECT_EQ(bytes().size(), before);
}

TEST_F(Ia32, ListingLines) {
  emit_bytes("mov\teax, x", 3, 0x8B, 0x45, 0xF8);
  emit_bytes("long", 7, 1, 2, 3, 4, 5, 6, 7);
  emit_code("text only", 0, nullptr);
  EXPECT_EQ(listing(), "000000 8B45 F8\t\tmov\teax, x\n"
                       "000003 0102 0304 0506\n"
                       "       07\tlong\n"
                       "00000A\t\t\ttext only\n");
}

// On a delay-slot target the held instruction follows the branch that
// takes it; turning hold mode off emits a held one. Inert on IA-32.
TEST_F(Ia32, ValueNeeded) {
  struct Case {
    std::vector<std::uint8_t> code;
    std::int64_t label;  // a jump-table entry, or -1
    int which, want;
  };
  const Case kCases[] = {
      {{179, 88, 0, 0}, -1, 1, 1},               // ReuseIdx1 reads index
      {{179, 88, 0, 0}, -1, 2, 0},               // ... not index2; the end decides 0
      {{0, 179}, 1, 1, 0},                       // a label before the read
      {{111, 0, 0, 0, 0, 179}, -1, 1, 0},        // SetIdx1 replaces it first
      {{24, 0, 1, 179}, -1, 1, 0},               // a paragraph end
      {{1, 0, 0, 1, 88, 0, 0}, -1, 2, 1},        // RestoreIdx1 from saved slot 1
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(hex(c.code));
    jt_free();
    if (c.label >= 0) jt_add_entry(c.label, 0);
    Program p;
    p.code = c.code.data();
    p.code_size = c.code.size();
    p.version = 73;
    EXPECT_EQ(value_needed(c.which, 0, p), c.want);
  }
  g_settings.zn = true;
  Program empty;
  EXPECT_EQ(value_needed(1, 0, empty), 1);
}

TEST_F(Ia32, HoldMode) {
  g_ops.flags_b |= 0x08;
  set_hold_mode(true);
  emit_bytes("add", 1, 0x01);
  EXPECT_EQ(take_held_for_delay_slot(), 1);
  emit_bytes("branch", 1, 0x02);
  set_hold_mode(true);
  emit_bytes("sub", 1, 0x03);
  set_hold_mode(false);
  EXPECT_EQ(hex(bytes()), "02 01 03");
  g_ops.flags_b &= ~0x08;
  set_hold_mode(true);
  emit_bytes("add", 1, 0x04);
  EXPECT_EQ(take_held_for_delay_slot(), 0);
  EXPECT_EQ(hex(bytes()), "02 01 03 04");
}

// Operand bytes of two Ext instructions get increasing stream offsets; the
// stream goes after the code once, with its length.
TEST_F(Ia32, OperandStream) {
  const std::uint8_t a[] = {0xC0, 0, 5}, b[] = {1, 2};
  EXPECT_EQ(write_operand_bytes(a, 3), 0);
  EXPECT_EQ(write_operand_bytes(b, 2), 3);
  append_operand_stream();
  EXPECT_EQ(hex(bytes()), "C0 00 05 01 02 00 00 00 05");
  EXPECT_EQ(g_code.position, 9);
}

TEST_F(Ia32, ThreadSwitchingAndPlainHelperCalls) {
  g_ops.prolog();
  std::size_t start = bytes().size();
  EXPECT_EQ(start, 23u + 17u);
  EXPECT_EQ(hex(bytes()).substr(0, 3 * 23 - 1),
            "C8 04 00 00 56 57 53 8B 5D 0C 8B 43 0C 89 45 FC 83 3B 00 74 00 FF 23");
  g_ops.call_helper(3, "display", 1, 1, std::int64_t{5});
  std::vector<std::uint8_t> b = bytes();
  std::vector<std::uint8_t> call(b.begin() + static_cast<long>(start), b.end());
  // E8 to the stub at 23: from the end of the call (start + 14).
  std::int32_t rel = 23 - static_cast<std::int32_t>(start + 14);
  char want[80];
  std::snprintf(want, sizeof want, "6A 05 B8 0C 00 00 00 B1 01 E8 %02X %02X %02X %02X 59", rel & 0xFF, (rel >> 8) & 0xFF,
                (rel >> 16) & 0xFF, (rel >> 24) & 0xFF);
  EXPECT_EQ(hex(call), want);

  struct Case {
    int n, count;
    const char *bytes;
  };
  const Case kCases[] = {
      {0, 0, "8B 45 08 FF 10"},
      {31, 0, "8B 45 08 FF 50 7C"},
      {32, 0, "8B 45 08 FF 90 80 00 00 00"},
      {3, 3, "6A 03 6A 02 6A 01 8B 45 08 FF 50 0C 83 C4 0C"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.n);
    std::size_t at = bytes().size();
    if (c.count == 0) g_ops.call_helper(c.n, kHelperNames[c.n], 2, 0);
    else g_ops.call_helper(c.n, kHelperNames[c.n], 0, 3, std::int64_t{1}, std::int64_t{2}, std::int64_t{3});
    std::vector<std::uint8_t> all = bytes();
    EXPECT_EQ(hex({all.begin() + static_cast<long>(at), all.end()}), c.bytes);
  }
  EXPECT_NE(listing().find("call\t[eax]\t\t;extend_op"), std::string::npos) << listing();
  // With three arguments a thread-switching call's overhead is 3.
  std::size_t at = bytes().size();
  g_ops.call_helper(4, "accept", 1, 3, std::int64_t{1}, std::int64_t{200}, std::int64_t{-128});
  std::vector<std::uint8_t> all = bytes();
  std::string got = hex({all.begin() + static_cast<long>(at), all.end()});
  EXPECT_EQ(got.substr(0, 35), "68 80 FF FF FF 68 C8 00 00 00 6A 01");
  EXPECT_NE(got.find("B1 03 E8"), std::string::npos) << got;
  EXPECT_EQ(got.substr(got.size() - 8), "83 C4 0C");
}

TEST_F(Ia32, BranchFormsAndPatches) {
  g_settings.expansion_bound = 14;
  // Placed targets: 125 bytes back is short, 126 back near.
  jt_add_entry(0, 0);
  jt_set_native(0, 0);
  std::uint8_t pad[200] = {};
  emit_code("pad", 125, pad);
  g_ops.branch(0, 1, 0, 0, 0);
  emit_code("pad", 1, pad);  // now at 128: 128 back
  g_ops.branch(1, 1, 0, 0, 0);
  std::vector<std::uint8_t> b = bytes();
  EXPECT_EQ(hex({b.begin() + 125, b.begin() + 127}), "EB 81");             // -127
  EXPECT_EQ(hex({b.begin() + 128, b.end()}), "0F 84 7A FF FF FF");      // -134 from 134
  EXPECT_TRUE(patches().empty());
  // Unplaced targets: 8 ahead of origin short, 9 near; local labels short
  // and always patched.
  jt_add_entry(108, 0);
  jt_add_entry(109, 0);
  jt_add_entry(-1, 0);
  jt_set_native(-1, 0);
  g_ops.branch(3, 0, 100, 108, 0);
  g_ops.branch(3, 0, 100, 109, 0);
  g_ops.branch(0, 1, 0, -1, 0);
  std::vector<PatchRecord> p = patches();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].form, 2);
  EXPECT_EQ(p[0].length, 2);
  EXPECT_EQ(p[1].form, 1);
  EXPECT_EQ(p[1].length, 6);
  EXPECT_EQ(p[2].form, 2);
  EXPECT_NE(listing().find("jge\t$00006C"), std::string::npos);
  EXPECT_NE(listing().find("jmp\tL1"), std::string::npos);

  std::uint8_t two[2] = {0xEB, 0};
  g_ops.patch_branch(two, 10, 13, 2, 2);
  EXPECT_EQ(two[1], 0xFB);
  std::uint8_t five[5] = {0xE8, 0, 0, 0, 0};
  g_ops.patch_branch(five, 305, 0, 1, 5);
  EXPECT_EQ(hex({five, five + 5}), "E8 2C 01 00 00");
}

// A short branch that a resolution finds out of reach is reported, not
// written cut.
TEST_F(Ia32, ShortBranchOutOfReachIsReported) {
  g_settings.expansion_bound = 14;
  jt_add_entry(5, 0);
  g_code.pcode_offset = 1;
  g_ops.branch(0, 1, 0, 5, 0);  // estimated short
  std::uint8_t pad[300] = {};
  emit_code("pad", 300, pad);
  jt_set_native(5, g_code.position);
  std::vector<ShortOverflow> over;
  std::fflush(g_code.patch);
  std::rewind(g_code.patch);
  EXPECT_FALSE(resolve_patches(&over));
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].pcode_offset, 1);
  EXPECT_EQ(over[0].target, 5);
  EXPECT_EQ(bytes()[1], 0) << "the displacement byte is left as it was";
  // Made near, the next translation reaches it.
  jt_force_near_add(1, 5);
  EXPECT_TRUE(jt_force_near(1, 5));
  jt_force_near_clear();
}

// A write that fails during patch resolution ends the translation (exit 3)
// instead of leaving a displacement unwritten.
TEST_F(Ia32, PatchWriteFailureFails) {
  jt_add_entry(0, 0);
  g_ops.branch(0, 1, 0, 0, 0);
  jt_set_native(0, 2);
  char name[] = "/tmp/native_test_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> b = bytes();
  ASSERT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  close(fd);
  std::fclose(g_code.out);
  g_code.out = std::fopen(name, "rb");  // reads work, writes fail
  ASSERT_NE(g_code.out, nullptr);
  std::fflush(g_code.patch);
  std::rewind(g_code.patch);
  std::vector<ShortOverflow> over;
  try {
    (void)resolve_patches(&over);
    ADD_FAILURE() << "no failure";
  } catch (const Failed &f) {
    EXPECT_EQ(f.code, 3);
  }
  std::remove(name);
}

TEST_F(Ia32, PatchOfAnUnplacedTargetFails) {
  jt_add_entry(7, 0);
  g_ops.branch(0, 1, 0, 7, 0);
  std::fflush(g_code.patch);
  std::rewind(g_code.patch);
  std::vector<ShortOverflow> over;
  EXPECT_THROW((void)resolve_patches(&over), Failed);
}

TEST_F(Ia32, BlockSequences) {
  struct Case {
    const char *what;
    void (*emit)();
    const char *bytes;
  };
  const Case kCases[] = {
      {"copy 3", [] { MemOp a{2, 0, 4}, b{3, 0, 4}; g_ops.copy_block(&a, &b, 3); }, "66 A5 A4"},
      {"copy 32", [] { MemOp a{2, 0, 4}, b{3, 0, 4}; g_ops.copy_block(&a, &b, 32); }, "B9 08 00 00 00 F3 A5"},
      {"fill 3", [] { MemOp a{3, 0, 4}; g_ops.fill_block(&a, 0x20, 3); }, "B0 20 AA AA AA"},
      {"fill 4", [] { MemOp a{3, 0, 4}; g_ops.fill_block(&a, 0x20, 4); },
       "B8 20 20 20 20 B9 01 00 00 00 F3 AB"},
      {"compare fill 6", [] { MemOp a{3, 0, 4}; g_ops.compare_fill(&a, 0x20, 6, 1); },
       "66 B8 20 20 B9 03 00 00 00 F3 66 AF"},
      {"compare fill order", [] { MemOp a{2, 0, 4}; g_ops.compare_fill(&a, 0x30, 2, 2); },
       "B9 02 00 00 00 46 80 7E FF 30 E1 F9"},
      {"compare blocks 10", [] { MemOp a{2, 0, 4}, b{3, 0, 4}; g_ops.compare_blocks(&a, &b, 10, 1); },
       "B9 05 00 00 00 F3 66 A7"},
      {"swapped into esi", [] { MemOp a{0, 0, 4}; g_ops.load_u16_swapped(2, &a, 6); },
       "33 C0 8A 23 8A 43 01 8B F0"},
      {"mul high 0", [] { g_ops.mul_high_shift(1, 0, 0); }, "F7 E3"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    std::fseek(g_code.out, 0, SEEK_SET);
    ftruncate(fileno(g_code.out), 0);
    k.emit();
    EXPECT_EQ(hex(bytes()), k.bytes);
  }
}

TEST_F(Ia32, RegisterCachePairsAndOperands) {
  regState[6].kind = regState[7].kind = regState[3].kind = regState[5].kind = regState[0].kind = 1;
  forget_reg(6);
  EXPECT_EQ(regState[7].kind, 0);
  forget_reg(3);
  EXPECT_EQ(regState[5].kind, 0);
  regState[1].kind = 1;
  forget_reg(-2);
  EXPECT_EQ(regState[0].kind, 1);
  EXPECT_EQ(regState[1].kind, 0);
  MemOp m;
  set_operand(&m, 0, 0, 8);
  advance_operand(&m, 6);
  EXPECT_EQ(m.align, 2);
  EXPECT_EQ(access_size(m, 8), 4);
  EXPECT_EQ(access_size(m, 3), 2);
  EXPECT_EQ(access_size(m, 1), 1);
  int s;
  g_settings.object_version = 72;
  EXPECT_FALSE(is_native_binary(24, 9, 9, &s));
  g_settings.object_version = 73;
  EXPECT_TRUE(is_native_binary(24, 9, 9, &s));
  EXPECT_EQ(s, 1);
}

TEST_F(Ia32, HelperCallStoresALiveIndexOnce) {
  g_state.index.live = 1;
  gen_helper_call0(80, 0);
  std::string first = hex(bytes());
  EXPECT_EQ(first.substr(0, 14), "8B 45 10 89 48") << first;  // rca, then mov [eax+16], ecx
  std::size_t at = bytes().size();
  gen_helper_call0(80, 0);
  std::vector<std::uint8_t> all = bytes();
  EXPECT_EQ(hex({all.begin() + static_cast<long>(at), all.end()}), "8B 45 08 FF 90 40 01 00 00");
}

TEST_F(Ia32, JumpTableKeysAndPlacing) {
  jt_add_entry(101, 0);
  jt_add_entry(-101, 0);
  EXPECT_TRUE(jt_contains(101));
  EXPECT_TRUE(jt_contains(-101));
  EXPECT_EQ(jt_native_offset(101), -1);
  jt_add_entry(101, 1);
  EXPECT_TRUE(jt_is_perform_target(101));
  jt_add_entry(101, 0);
  EXPECT_TRUE(jt_is_perform_target(101));
}

// The pre-pass refuses segmentation and targets that are not instruction
// starts; a program with ExitMethod is kept as intermediate code.
TEST_F(Ia32, PrescanAndPrepass) {
  struct Case {
    std::vector<std::uint8_t> code;
    int fail_code;  // 0: none
    bool keep;
  };
  const Case kCases[] = {
      {{113, 0, 0, 88, 0, 0}, 2, false},            // JmpOVI
      {{224, 88, 0, 0}, 0, true},                   // ExitMethod
      {{118, 0xFF, 0xFD, 88, 0, 0}, 0, false},      // Jmp to itself
      {{118, 0x00, 0x01, 88, 0, 0}, 3, false},      // Jmp into the Stop
      {{152, 0, 0, 0, 0, 0, 0, 88, 0, 0}, 0, true}, // CvtDecBinI
      {{126, 1, 0, 88, 0, 0}, 0, false},            // Ext2 MoveWide
      {{126, 116, 0, 88, 0, 0}, 0, true},           // Ext2 code above 115
      {{212, 0, 3, 0, 4, 0x61, 88, 0, 0}, 0, false}, // RefModI
      {{221, 0, 1, 1, 88, 0, 0}, 0, false},         // St32I
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(hex(c.code));
    jt_free();
    Program p;
    p.code = c.code.data();
    p.code_size = c.code.size();
    p.version = 73;
    int got = 0;
    bool keep = false;
    try {
      keep = prescan(p).found;
      if (!keep) jt_build(p);
    } catch (const Failed &f) {
      got = f.code;
    }
    EXPECT_EQ(got, c.fail_code);
    EXPECT_EQ(keep, c.keep);
  }
}

// Every opcode of the project's table below 224 is translated but the
// two segmentation jumps (refused) and CvtDecBinI (kept as intermediate
// code); ExitMethod and Raise are kept too.
TEST(OpcodeCoverage, EveryOpcodeBelow224ButThree) {
  struct Op {
    int number;
    const char *name;
  };
  const Op kOps[] = {
#define OPCODE(number, name, length, rule, operands, comment) {number, #name},
#include "support/library/internal/opcodes.def"
#undef OPCODE
  };
  for (const Op &o : kOps) {
    SCOPED_TRACE(o.name);
    bool want = o.number <= 223 && o.number != 38 && o.number != 113 && o.number != 152;
    EXPECT_EQ(translatable_opcode(o.number), want);
  }
}

}  // namespace
}  // namespace native

namespace native {
namespace {

// Operand addressing: the plain-offset rule, the paths that keep their
// table entry, --flatData, and damaged entry numbers.
TEST_F(Ia32, OperandAddressing) {
  struct Case {
    const char *what;
    int mode;
    std::uint16_t kind;
    std::int64_t value;
    std::int64_t extra;
    bool flat;
    int base, align;
    std::int64_t disp;
  };
  const Case kCases[] = {
      {"descriptor, plain offset", 2, 0, 100, 4, false, 0, 8, 104},
      {"descriptor, past the plain-offset limit", 2, 0, 65531, 4, false, 2, 1, 0},
      {"descriptor, flat data", 2, 0, 65531, 4, true, 0, 1, 65535},
      {"descriptor, linkage item under flat data", 2, 1, 64, 0, true, 2, 1, 0},
      {"indirection, plain offset", 1, 0, 6, 0, false, 0, 2, 6},
      {"indirection, byte-aligned linkage item", 1, 1, 64, 0, false, 2, 1, 0},
      {"indirection, address wanted in the register", 4, 0, 12, 0, false, 2, 4, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    reset_state();
    g_settings.flat_data = c.flat;
    Program p;
    p.indirect_values = {0, static_cast<std::uint32_t>(c.value)};
    p.indirect_kinds = {0, c.kind};
    p.descriptors.resize(2);
    p.descriptors[1].kind = c.kind;
    p.descriptors[1].value = c.value;
    MemOp m;
    gen_operand_location(p, &m, 1, c.mode, 2, c.extra, 0, false);
    EXPECT_EQ(m.base, c.base);
    EXPECT_EQ(m.disp, c.disp);
    EXPECT_EQ(m.align, c.align);
  }
}

// A descriptor address already in the register is not loaded again; an
// entry number outside the tables fails as a corrupt program.
TEST_F(Ia32, DescriptorAddressCachedAndNumbersChecked) {
  Program p;
  p.indirect_values = {0, 0};
  p.indirect_kinds = {0, 0};
  p.descriptors.resize(2);
  p.descriptors[1].kind = 1;
  p.descriptors[1].value = 64;
  MemOp m;
  gen_operand_location(p, &m, 1, 2, 3, 0, 0, false);
  std::size_t once = bytes().size();
  EXPECT_GT(once, 0u);
  gen_operand_location(p, &m, 1, 2, 3, 0, 0, false);
  EXPECT_EQ(bytes().size(), once);
  for (int mode : {1, 2, 4, 5}) {
    SCOPED_TRACE(mode);
    for (unsigned n : {0u, 2u}) {
      int got = 0;
      try {
        gen_operand_location(p, &m, n, mode, 2, 0, 0, false);
      } catch (const Failed &f) {
        got = f.code;
      }
      EXPECT_EQ(got, 3);
    }
  }
}

// The fill and copy forms by length: straight-line stores up to 16 bytes,
// "rep stosd" above; a copy of 8 bytes through a register, of 32 with
// "rep movsd"; a padding behind the copy continues from the string
// instructions' address.
TEST_F(Ia32, FillAndCopyForms) {
  struct Case {
    const char *what;
    bool copy;
    std::int64_t n, pad;
    const char *has, *lacks;
  };
  const Case kCases[] = {
      {"fill 16", false, 16, 0, "mov\t", "stos"},
      {"fill 17", false, 17, 0, "rep stosd", nullptr},
      {"copy 8", true, 8, 0, "mov\teax", "movs"},
      {"copy 32", true, 32, 0, "rep movsd", nullptr},
      {"copy 12 with 20 bytes of padding", true, 12, 20, "rep stosd", nullptr},
  };
  Program p;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    reset_state();
    listing();
    if (c.copy) {
      gen_copy(p, 0, 100, c.n, 0, c.pad, 32, false);
    } else {
      MemOp m;
      set_operand(&m, 0, 200, 8);
      gen_fill(&m, c.n, '*');
    }
    std::string l = listing();
    EXPECT_NE(l.find(c.has), std::string::npos) << l;
    if (c.lacks) {
      EXPECT_EQ(l.find(c.lacks), std::string::npos) << l;
    }
  }
}

// The forms other targets reach, on the IA-32 back end with its block
// operations or helper thresholds changed: the helper forms only from
// object version 73 on and with the live index written back before the
// call; the counted loops with a label, a count-down and the rest after.
TEST_F(Ia32, HelperAndLoopForms) {
  struct Case {
    const char *what;
    bool copy, no_block, helpers;
    int version;
    std::int64_t n;
    bool index_live;
    std::vector<const char *> in_order;
    const char *lacks;
  };
  const Case kCases[] = {
      {"fill loop", false, true, false, 73, 40, false, {"mov\tecx, 00000002h", "\nL", "jne\tL"}, "stos"},
      {"fill helper, index written back first", false, false, true, 73, 300, true, {"$index", ";memSet"}, "stos"},
      {"fill below the helper version", false, false, true, 72, 300, false, {"rep stosd"}, ";memSet"},
      {"copy loop, one base for both", true, true, false, 73, 40, false, {"\nL", "add\tesi, 16", "jne\tL"}, "edi"},
      {"copy helper", true, false, true, 73, 300, false, {";memCopy"}, "movs"},
      {"copy below the helper version", true, false, true, 72, 300, false, {"rep movsd"}, ";memCopy"},
  };
  Program p;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::memset(&g_ops, 0, sizeof g_ops);
    install_target_ia32();
    if (c.no_block) g_ops.fill_block = nullptr, g_ops.copy_block = nullptr;
    if (c.helpers) g_ops.fill_helper_min = g_ops.copy_helper_min = 256;
    g_settings.object_version = c.version;
    reset_state();
    jt_free();
    g_state.index = IndexState{c.index_live ? 1 : 0, 0};
    std::size_t before = listing().size();
    if (c.copy) {
      gen_copy(p, 0, 100, c.n, 0, 0, 32, false);
    } else {
      MemOp m;
      set_operand(&m, 0, 200, 8);
      gen_fill(&m, c.n, ' ');
    }
    std::string l = listing().substr(before);
    std::size_t at = 0;
    for (const char *want : c.in_order) {
      std::size_t f = l.find(want, at);
      EXPECT_NE(f, std::string::npos) << want << "\n" << l;
      if (f != std::string::npos) at = f;
    }
    EXPECT_EQ(l.find(c.lacks), std::string::npos) << l;
    g_state.index = IndexState{};
  }
}

// The mnemonics of the listed instructions, in order, space-separated.
std::string mnemonics(const std::string &listing) {
  std::istringstream in(listing);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.size() < 7 || line[6] != ' ' || line[0] == ';') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::size_t at = line.find_first_not_of('\t', tab);
    if (at == std::string::npos) continue;
    std::size_t end = line.find_first_of("\t ", at);
    if (!out.empty()) out += ' ';
    out += line.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return out;
}

// Multiplication by a constant: nothing for 1, a clear for 0, the IA-32
// multiply by 10, shifts and one add or subtraction per run of ones, and
// imul for a negative constant or with -Zn.
TEST_F(Ia32, MultiplicationByAConstant) {
  struct Case {
    std::int64_t c;
    bool zn;
    const char *want;
  };
  const Case kCases[] = {
      {1, false, ""},
      {0, false, "xor"},
      {10, false, "lea shl"},
      {7, false, "mov shl sub"},        // one run of three ones: x * 8 - x
      {5, false, "mov shl add"},        // bits 0 and 2
      {12, false, "shl mov shl add"},   // bits 2 and 3
      {2, false, "shl"},
      {-3, false, "imul"},
      {12, true, "imul"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.c);
    g_settings.zn = c.zn;
    std::string before = listing();
    gen_mul_by(4, 6, c.c);
    EXPECT_EQ(mnemonics(listing().substr(before.size())), c.want);
  }
  g_settings.zn = false;
}

// Binary loads: a 2-byte big-endian item through the swapped 16-bit load
// (gathered in the scratch register for edi), 4 bytes with bswap, 3 bytes
// byte by byte, and of 6 bytes only the last 4.
TEST_F(Ia32, BinaryLoads) {
  struct Case {
    const char *what;
    int reg, n;
    const char *want;
    const char *disp;  // the displacement text of the first load
  };
  const Case kCases[] = {
      {"2 bytes into ecx", 4, 2, "xor mov mov", "10h"},
      {"2 bytes into edi", 5, 2, "xor mov mov mov", "10h"},
      {"4 bytes", 4, 4, "mov bswap", "10h"},
      {"3 bytes", 4, 3, "xor mov shl mov shl mov", "10h"},
      {"6 bytes, the low 4", 4, 6, "mov bswap", "12h"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    reset_state();
    std::string before = listing();
    MemOp m;
    set_operand(&m, 0, 16, 8);
    gen_load_binary(c.reg, m, c.n, 6, true);
    std::string text = listing().substr(before.size());
    EXPECT_EQ(mnemonics(text), c.want);
    EXPECT_NE(text.find(std::string(c.disp) + "[ebx]"), std::string::npos) << text;
  }
}

// On IA-32 registers 3 and 5 are edi: an address wanted in register 3
// over a live second index is formed on top of it, never loaded over it;
// asked to keep the index, the index is stored to "index2" first.
TEST_F(Ia32, AddressOverTheSecondIndexFormedInPlace) {
  Program p;
  p.indirect_values = {0, 64};
  p.indirect_kinds = {0, 1};
  p.descriptors.resize(2);
  struct Case {
    const char *what;
    int mode;
    bool keep;
    unsigned n;
    int state_after, stored;
  };
  const Case kCases[] = {
      {"indirect, index used up", 1, false, 1, 0, 0},
      {"indirect, index kept", 4, true, 1, 2, 1},
      {"direct address wanted", 3, false, 20, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    reset_state();
    g_state.index2 = IndexState{1, 4};
    std::string before = listing();
    MemOp m;
    int stored = 0;
    gen_operand_location(p, &m, c.n, c.mode, 3, 0, 2, c.keep, &stored);
    std::string text = listing().substr(before.size());
    EXPECT_EQ(m.base, 3);
    EXPECT_EQ(m.disp, 0);
    EXPECT_EQ(g_state.index2.live, c.state_after);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(text.find("mov\tedi, "), std::string::npos) << text;
    EXPECT_NE(text.find("add\tedi, "), std::string::npos) << text;
    if (c.keep) {
      EXPECT_NE(text.find("$index2"), std::string::npos) << text;
    }
  }
}

// The local routine table in its order: 195 entries, names with the digit
// or byte count, the changed-register lists ending with -1, none for the
// packed loads.
TEST(LocalRoutines, TableInOrder) {
  struct Case {
    int entry;
    const char *name;
    int first_changed;  // -2: no list
  };
  const Case kCases[] = {
      {0, "_incUnsDec", 6},      {1, "_load32NIS_1", 6},     {18, "_load32NSU_9", 6},
      {19, "_load32NSS_1", 6},   {36, "_load32NPS_9", -2},   {37, "_addPack_1", 6},
      {68, "_carryPack_16", 6},  {69, "_store32NCS_1", 6},   {104, "_store32NCU_18", 6},
      {105, "_store32NIS_1", 6}, {140, "_store32NPP_18", 6}, {141, "_store32NPS_1", 6},
      {159, "_store32NSS_1", 6}, {181, "_store32NSU_5", 6},  {194, "_store32NSU_18", 6},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(local_routine_name(c.entry), c.name);
    const int *l = local_routine_changed(c.entry);
    if (c.first_changed == -2) {
      EXPECT_EQ(l, nullptr);
    } else {
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l[0], c.first_changed);
      int n = 0;
      while (l[n] >= 0) ++n;
      EXPECT_LE(n, 9);
    }
  }
  EXPECT_EQ(kLocalRoutineCount, 195);
}

// A routine called twice is generated once, after the code, under its
// label (above the p-code length) and name; the labels start again at 0
// for the next program.
TEST_F(Ia32, LocalRoutineBodyOnce) {
  Program p;
  std::vector<std::uint8_t> code(40, 0);
  p.code = code.data();
  p.code_size = code.size();
  local_routines_begin(p);
  gen_call_local_routine(kStore32NSU + 4, 10, 0);
  gen_call_local_routine(kStore32NSU + 4, 20, 0);
  EXPECT_EQ(local_routine_label(kStore32NSU + 4), 41);
  gen_local_routines(p);
  std::string l = listing();
  std::size_t first = l.find("; 000029: _store32NSU_5");
  ASSERT_NE(first, std::string::npos) << l;
  EXPECT_EQ(l.find("_store32NSU_5", first + 12), std::string::npos) << l;
  EXPECT_EQ(mnemonics(l.substr(0, first)), "call call");
  // Five digit stores, each a divide by ten through mul and a store.
  std::string body = mnemonics(l.substr(first));
  std::size_t stores = 0;
  for (std::size_t at = body.find("mul"); at != std::string::npos; at = body.find("mul", at + 1)) ++stores;
  EXPECT_EQ(stores, 5u) << body;
  EXPECT_EQ(body.substr(body.size() - 3), "ret");
  EXPECT_EQ(local_routine_label(kStore32NSU + 4), 0);
}

// Every entry of the table generates its body, each ending in a return,
// with its local branches placed.
TEST_F(Ia32, EveryRoutineBodyGenerates) {
  Program p;
  std::vector<std::uint8_t> code(8, 0);
  p.code = code.data();
  p.code_size = code.size();
  local_routines_begin(p);
  for (int e = 0; e < kLocalRoutineCount; ++e) gen_call_local_routine(e, 0, 0);
  gen_local_routines(p);
  std::string l = listing();
  int bodies = 0;
  for (std::size_t at = l.find(": _"); at != std::string::npos; at = l.find(": _", at + 1)) ++bodies;
  EXPECT_EQ(bodies, kLocalRoutineCount);
  std::string m = mnemonics(l);
  int rets = 0;
  for (std::size_t at = m.find("ret"); at != std::string::npos; at = m.find("ret", at + 1)) ++rets;
  EXPECT_GE(rets, kLocalRoutineCount);
  EXPECT_EQ(m.substr(m.size() - 3), "ret");
}

// Binary stores and in-memory increments: a 2-byte big-endian store byte
// by byte from the last byte, 4 bytes through bswap, an increment of a
// 2-byte big-endian item adding 1 to the second byte and the carry to the
// first, of a native 4-byte item one inc; the absolute value by a compare,
// a branch over and a neg.
TEST_F(Ia32, BinaryStoresIncrementsAndAbs) {
  struct Case {
    const char *what;
    int form;  // 0 store, 1 increment, 2 decrement, 3 abs
    int n;
    bool big_endian;
    const char *want;
  };
  const Case kCases[] = {
      {"store 2 bytes big-endian", 0, 2, true, "mov shr mov"},
      {"store 4 bytes big-endian", 0, 4, true, "bswap mov"},
      {"store 4 bytes native", 0, 4, false, "mov"},
      {"increment 2 bytes big-endian", 1, 2, true, "add adc"},
      {"decrement 3 bytes big-endian", 2, 3, true, "sub sbb sbb"},
      {"increment 4 bytes native", 1, 4, false, "inc"},
      {"absolute value", 3, 4, false, "cmp jge neg"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    reset_state();
    std::string before = listing();
    MemOp m;
    set_operand(&m, 0, 16, 8);
    if (c.form == 0) gen_store_binary(m, 6, c.n, -1, c.big_endian);
    else if (c.form == 3) gen_abs(6, 4);
    else gen_inc_binary_mem(m, c.n, c.big_endian, c.form == 1 ? 1 : -1);
    EXPECT_EQ(mnemonics(listing().substr(before.size())), c.want);
  }
  // The increment of a big-endian item starts at its last byte.
  EXPECT_NE(listing().find("add\t11h[ebx], 01h"), std::string::npos) << listing();
}

}  // namespace
}  // namespace native

namespace native {
namespace {

// A program of descriptors for the work-register and Ext2 generators:
// 1 a 3-digit unsigned display item, 2 a 4-byte big-endian binary, 3 a
// 19-digit unsigned display item, 4 a 17-byte and 5 a 3-byte packed item,
// all plain offsets; code is a Stop after the instruction.
struct ArithProgram {
  Program p;
  std::vector<std::uint8_t> code;
  explicit ArithProgram(std::vector<std::uint8_t> c) : code(std::move(c)) {
    code.insert(code.end(), {88, 0, 0});
    p.code = code.data();
    p.code_size = code.size();
    p.version = 73;
    p.descriptors.resize(6);
    auto set = [&](int n, std::int64_t at, std::uint32_t size, int type, int digits) {
      p.descriptors[n].value = at;
      p.descriptors[n].size = size;
      p.descriptors[n].type = static_cast<std::uint8_t>(type);
      p.descriptors[n].digits = static_cast<std::uint8_t>(digits);
    };
    set(1, 16, 3, 16, 3);
    set(2, 32, 4, 30, 9);
    set(3, 40, 19, 16, 19);
    set(4, 64, 17, 26, 33);
    set(5, 96, 3, 26, 5);
  }
};

// Lines of the listing with the text, in order.
int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The register cache of work variables: a copy from the register that
// holds a variable, a store that forgets the stale copies, write-back
// before a drop, and with --noOptimizeRegs a store at once.
TEST_F(Ia32, WorkVariablesInRegisters) {
  store_work_var(3, 1);  // edx holds r3, modified
  std::string before = listing();
  load_work_var(6, 3);
  EXPECT_EQ(mnemonics(listing().substr(before.size())), "mov");
  EXPECT_EQ(regState[6].kind, 3);
  EXPECT_TRUE(regState[6].modified);
  EXPECT_EQ(regState[1].kind, 0);

  // An unmodified copy in edx goes stale when r4 is stored from eax.
  reset_state();
  load_work_var(1, 4);
  store_work_var(4, 6);
  EXPECT_EQ(find_work_var(4), 6);
  EXPECT_EQ(regState[1].kind, 0);

  // A modified variable is stored before its register is dropped.
  reset_state();
  before = listing();
  store_work_var(5, 6);
  drop_work_vars();
  std::string dropped = listing().substr(before.size());
  EXPECT_EQ(count_of(dropped, "mov\t$r5["), 1) << dropped;
  EXPECT_EQ(regState[6].kind, 0);

  reset_state();
  g_settings.optimize_regs = false;
  before = listing();
  store_work_var(2, 6);
  EXPECT_EQ(count_of(listing().substr(before.size()), "mov\t$r2["), 1) << listing();
  EXPECT_EQ(regState[6].kind, 0);
  load_work_var(6, 2);
  EXPECT_EQ(regState[6].kind, 0);
}

// Where a register held a variable the Part drops, the translation writes
// it back first: after St32I, after an inline Math32 compare, and for a
// consumed second operand.
TEST_F(Ia32, ModifiedWorkVariablesWrittenBackBeforeTheirEntryIsDropped) {
  struct Case {
    const char *what;
    std::vector<std::uint8_t> insn;
    int variable, reg;
    const char *store;
  };
  const Case kCases[] = {
      {"St32I of r1 with r7 modified in edx", {221, 0, 2, 1}, 7, 1, "mov\t$r7["},
      {"Math32 compare of r1 and r2", {222, 0x21, 0x14}, 1, 6, "mov\t$r1["},
      {"Math32 add consuming r2", {222, 0x21, 0x30}, 2, 1, "mov\t$r2["},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    reset_state();
    ArithProgram a(c.insn);
    store_work_var(c.variable, c.reg);
    if (c.insn[0] == 221) load_work_var(6, 1);
    std::string before = listing();
    gen_arith_insn(a.p, a.code.data(), static_cast<long>(c.insn.size()), 0);
    std::string out = listing().substr(before.size());
    EXPECT_EQ(count_of(out, c.store), 1) << out;
    for (int r = 0; r < 12; ++r) {
      SCOPED_TRACE(r);
      EXPECT_FALSE(regState[r].kind == 3 && regState[r].variable == c.variable);
    }
  }
}

// The inline-or-helper choice of the store and the constant operations.
TEST_F(Ia32, WorkRegisterChoices) {
  struct Case {
    const char *what;
    std::vector<std::uint8_t> insn;
    int version;
    const char *want;  // in the listing
    const char *not_wanted;
  };
  const Case kCases[] = {
      {"St32I into 3 digits: the local store routine", {221, 0, 1, 1}, 73, "_store32NSU_3", ";st32I"},
      {"St32I of version 72: st32I", {221, 0, 1, 1}, 72, ";st32I", "_store32"},
      {"St32I into 19 digits: the type's store helper", {221, 0, 3, 1}, 73, ";Astore32NSU", "_store32"},
      {"St32I into a big-endian binary: bswap", {221, 0, 2, 1}, 73, "bswap", ";st32I"},
      {"St32I with bit 7: no absolute value", {221, 0, 1, 0x81}, 73, "_store32NSU_3", "neg"},
      {"MathCnst32 division by 3: mathCnst32", {223, 0x03, 0x13}, 73, ";mathCnst32", "sar"},
      {"MathCnst32 division by 0: mathCnst32", {223, 0x00, 0x13}, 73, ";mathCnst32", "sar"},
      {"MathCnst32 division by 1: nothing", {223, 0x01, 0x13}, 73, "", ";mathCnst32"},
      {"MathCnst32 division by 128: inline", {223, 0x80, 0x13}, 73, "sar", ";mathCnst32"},
      {"MathCnst32 operation 4: mathCnst32", {223, 0x01, 0x14}, 73, ";mathCnst32", "imul"},
      {"Math32 divide: math32", {222, 0x21, 0x33}, 73, ";math32", "imul"},
      {"Math64 less before anything but a jump: math64", {218, 0x21, 0x36}, 73, ";math64", "sbb"},
      {"MathCnst64 c - x for c below 0: mathCnst64", {219, 0xFF, 0x31}, 73, ";mathCnst64", "sbb"},
      {"St64I into an unsigned display item: st64I", {217, 0, 1, 1}, 73, ";st64I", "Astore64"},
      {"St64I into it with bit 7: the 64-bit store helper", {217, 0, 1, 0x81}, 73, ";Astore64NSU", ";st64I"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    reset_state();
    g_settings.object_version = c.version;
    ArithProgram a(c.insn);
    std::string before = listing();
    gen_local_routines(a.p);
    local_routines_begin(a.p);
    gen_arith_insn(a.p, a.code.data(), static_cast<long>(c.insn.size()), 0);
    gen_local_routines(a.p);
    std::string out = listing().substr(before.size());
    if (*c.want) {
      EXPECT_NE(out.find(c.want), std::string::npos) << out;
    }
    EXPECT_EQ(out.find(c.not_wanted), std::string::npos) << out;
  }
}

// Ext2: sub-opcodes with no inline form, 66, 94 and 99 among them, take the
// generic form; TstNumNSUI before anything but a jump and AddNpsNpsI of an
// item beyond the routines' 16 bytes take their helpers.
TEST_F(Ia32, Ext2GenericAndHelperForms) {
  struct Case {
    const char *what;
    std::vector<std::uint8_t> insn;
    const char *line, *call;
  };
  const Case kCases[] = {
      {"ErrorProc", {126, 66, 1}, "Ext2 ErrorProc 01", ";extend2PCode"},
      {"OpMoveUnicode", {126, 94, 1}, "Ext2 OpMoveUnicode 01", ";extend2PCode"},
      {"OpMovLeadIU", {126, 99, 1, 0, 2, 3, 4, 5}, "Ext2 OpMovLeadIU 01 00 02 03 04 05", ";extend2PCode"},
      {"DisplyCtl", {126, 9, 1, 0}, "Ext2 DisplyCtl 01 00", ";extend2PCode"},
      {"TstNumNSUI before Stop", {126, 0x80 | 88, 0, 1, 0}, "Ext2 TstNumNSUI <0001> 00", ";testNumNSUI"},
      {"AddNpsNpsI of 17 bytes", {126, 63, 4, 0, 5}, "Ext2 AddNpsNpsI 04 <0005>", ";AddPackedDecimal"},
      {"AddNpsNpsI into 17 bytes", {126, 63, 5, 0, 4}, "Ext2 AddNpsNpsI 05 <0004>", ";AddPackedDecimal"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    reset_state();
    ArithProgram a(c.insn);
    std::string before = listing();
    local_routines_begin(a.p);
    gen_ext2(a.p, a.code.data(), static_cast<long>(c.insn.size()), 0);
    std::string out = listing().substr(before.size());
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(count_of(out, c.call), 1) << out;
    EXPECT_EQ(out.find("_addPack"), std::string::npos) << out;
  }
  EXPECT_STREQ(kExt2Names[63], "AddNpsNpsI");
  EXPECT_STREQ(kExt2Names[115], "OpCmpBLtAU");
  EXPECT_EQ(kExt2Names[116], nullptr);
}

}  // namespace
}  // namespace native
