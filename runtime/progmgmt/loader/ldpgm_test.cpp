// Tests of the object loader on assembled objects: load codes of damaged and
// foreign files, version rules, segments and value records, descriptors and
// their address kinds, caching of values, recursion copies, exception
// conditions, main-program parameters and the operand loaders.
#include <string.h>

#include <functional>

#include "kelmo/config.h"
#include "kelmo/ldesc.h"
#include "kelmo/mpe.h"
#include "runtime/progmgmt/linkguard.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/services.h"
#include "support/library/internal/objfile.h"

namespace {

namespace o = kelmo::obj;
using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;
using cobexec::testing::program;
using Bytes = std::vector<std::uint8_t>;

// A file name with its number, built by appends: GCC 12 at -O3 mistakes the
// concatenation of temporaries for overlapping copies (-Wrestrict).
std::string numbered(const char *prefix, int n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

// The file offset of the first std descriptor entry.
size_t std_entry_offset(const Bytes &f) {
  o::Header h{f.data()};
  return o::block_offset(o::std_first_block(h.u16(o::kHdrAddressBlock), h.u16(o::kHdrIndirectCount)));
}

const char kDescriptors[] = R"(
        .std 0, A, 4, 16, 4
        .data
A:      .value "ABCD"
)";

TEST(Loader, DamagedAndForeignObjectsGiveTheirLoadCodes) {
  struct Case {
    const char *what;
    std::string source;
    std::function<void(Bytes &)> damage;  // null: as assembled
    int result;
    short error;
  };
  // Codes from the loader's table: 2 magic, 3 corrupt, 5 version, 27 other
  // processor. The i386 runtime runs kind 1 as translated code: this one's
  // last four bytes, read as the operand stream's length, run past it.
  const short kIA32Error = sizeof(void *) == 4 ? 3 : 27;
  const Case kCases[] = {
      {"wrong magic, before anything else is read", program(73, "        .header 0, 4, 0x10121421\n        .header 36, 2, 0\n        .header 4, 2, 3\n"), nullptr, -1, 2},
      {"version 3", program(73, "        .header 4, 2, 3\n"), nullptr, -1, 5},
      {"version 82", program(73, "        .header 4, 2, 82\n"), nullptr, -1, 5},
      {"version 81", program(81), nullptr, 1, 0},
      {"version 4", program(24, "        .header 4, 2, 4\n", "P", "        .byte 0\n"), nullptr, 1, 0},
      {"kind 5: SPARC v9", program(73, "        .kind 5\n"), nullptr, -1, 27},
      {"kind 1: IA-32", program(73, "        .kind 1\n"), nullptr, -1, kIA32Error},
      {"kind 2: SPARC", program(73, "        .kind 2\n"), nullptr, -1, 27},
      {"code segment count 0", program(73, "        .header 36, 2, 0\n"), nullptr, -1, 3},
      {"std descriptor index 0", program(73, kDescriptors),
       [](Bytes &f) { f[std_entry_offset(f)] = 0; f[std_entry_offset(f) + 1] = 0; }, -1, 3},
      {"std descriptor index above the count", program(73, kDescriptors),
       [](Bytes &f) { f[std_entry_offset(f) + 1] = 2; }, -1, 3},
      {"truncated to the header", program(73, kDescriptors), [](Bytes &f) { f.resize(256); }, -1, 3},
      {"truncated inside the header", program(73), [](Bytes &f) { f.resize(100); }, -1, 3},
      {"empty file", program(73), [](Bytes &f) { f.clear(); }, -1, 3},
      {"extra segment load size beyond its allocation", program(73, "        .header 26, 2, 600\n" + std::string(kDescriptors)), nullptr, -1, 3},
      {"code size beyond the file", program(73, "        .header 36, 2, 9\n"), nullptr, -1, 3},
  };
  ObjectFiles files;
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes f = assemble(c.source);
    if (c.damage) c.damage(f);
    Loaded l = load_path(files.write(numbered("p", n++), f));
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.error, c.error);
  }
}

// Where native code is entered and where the offsets its helpers take
// count from. Kind 255: the last four bytes lead back to the entry, the
// offsets count from the code's base. Kind 1, in the i386 build: the entry
// is the first byte, the last four bytes give the length of the operand
// stream before them; elsewhere it is code for another processor. The
// code is 8 bytes and the last word (values from the layouts above).
TEST(Loader, NativeEntryAndOperandStream) {
  struct Case {
    const char *what;
    int kind;
    int last;  // the last four bytes
    bool i386_only;
    int result;
    short error;
    int entry;     // offsets from the code's base
    int operands;
  };
  const bool i386 = sizeof(void *) == 4;
  const Case kCases[] = {
      {"kind 255: entry 3 bytes back", 255, 3, false, 1, 0, 5, 0},
      {"kind 255: a distance past the code", 255, 9, false, -1, 3, 0, 0},
      {"kind 1: a 3-byte operand stream", 1, 3, true, 1, 0, 0, 5},
      {"kind 1: an empty operand stream", 1, 0, true, 1, 0, 0, 8},
      {"kind 1: a stream longer than the code", 1, 9, true, -1, 3, 0, 0},
      {"kind 1 on x86-64: another processor", 1, 3, false, -1, 27, 0, 0},
  };
  ObjectFiles files;
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.i386_only && !i386) continue;
    if (!c.i386_only && c.kind == 1 && i386) continue;
    const std::string source = "        .program N\n        .kind " + std::to_string(c.kind) +
                               "\n        .code\n        .byte 0x90, 0x90, 0x90, 0x90, 0xC3, 1, 2, 3\n"
                               "        .dword " + std::to_string(c.last) + "\n        .end\n";
    Loaded l = load_path(files.write("n" + std::to_string(n++), assemble(source)));
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.error, c.error);
    if (l.result == 1 && l.rec) {
      EXPECT_EQ(l.rec->cseg[1], l.rec->cseg[0] + c.entry);
      EXPECT_EQ(l.rec->native_operands, l.rec->cseg[0] + c.operands);
      EXPECT_TRUE(Aruns_native(l.rec->kind));
    }
    if (l.rec) Afree_program(l.rec);
  }
}

TEST(Loader, MissingFileIsCodeOne) {
  ObjectFiles files;
  Loaded l = load_path("/nonexistent/dir/prog.zak");
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, 1);
}

TEST(Loader, PlugInHostRefusesVersionsUpTo39) {
  ObjectFiles files;
  Aplugin_host = 1;
  Loaded old = load_path(files.write("a", assemble(program(39, "", "P", "        .byte 0\n"))));
  EXPECT_EQ(old.result, -1);
  EXPECT_EQ(old.error, 5);
  Loaded ok = load_path(files.write("b", assemble(program(40, "", "P", "        .byte 0\n"))));
  EXPECT_EQ(ok.result, 1);
  Aplugin_host = 0;  // the later tests load as an ordinary run does
}

TEST(Loader, ProgramIdLengthFollowsTheVersion) {
  ObjectFiles files;
  const std::string id = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  Loaded v43 = load_path(files.write("a", assemble(program(43, "", id, "        .byte 0\n"))));
  ASSERT_EQ(v43.result, 1);
  EXPECT_STREQ(v43.rec->name, id.c_str());
  Loaded v42 = load_path(files.write("b", assemble(program(42, "", id, "        .byte 0\n"))));
  ASSERT_EQ(v42.result, 1);
  EXPECT_STREQ(v42.rec->name, "ABCDEFGHIJ");
}

TEST(Loader, NumericWorkLength) {
  struct Case {
    int version, digits, length;
  };
  // 40 below version 50 or for 0 digits, else 2 digits + 4 (+ 2 past 18).
  const Case kCases[] = {{50, 18, 40}, {50, 19, 44}, {50, 0, 40}, {73, 31, 68}, {49, 31, 40}};
  ObjectFiles files;
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version * 100 + c.digits);
    std::string code = c.version >= 50 ? "        NOP\n" : "        .byte 0\n";
    Loaded l = load_path(files.write(numbered("p", n++),
                                     assemble(program(c.version, "        .maxdigits " + std::to_string(c.digits) + "\n", "P", code))));
    ASSERT_EQ(l.result, 1);
    EXPECT_EQ(l.rec->cvt.workLength, c.length);
  }
}

TEST(Loader, CodeDataAndValuesOfACurrentProgram) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(R"(
        .program DEMO
        .version 73
        .fill '*'
        .data
A:      .value "HELLO"
B:      .space 6
R:      .value.rev x"01020304"
T:      .table 3, 4, "ab"
        .code
        NOP
        NOP
        .end
)")));
  ASSERT_EQ(l.result, 1) << l.error;
  ProgramRecord *p = l.rec;
  EXPECT_STREQ(p->name, "DEMO");
  EXPECT_EQ(p->version, 73);
  EXPECT_EQ(p->cseg_count, 1);
  EXPECT_EQ(p->code_size, 2u);
  EXPECT_EQ(p->cseg[0][0], p->cseg[0][1]);
  EXPECT_EQ(p->fill, '*');
  // 5 + 6 + 4 + 12 bytes, rounded to 8.
  EXPECT_EQ(p->dseg_size[0], 32u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(p->dseg[0]), 27),
            std::string("HELLO******") + "\x04\x03\x02\x01" + "ab**ab**ab**");
  EXPECT_GT(p->mem_used, 1000u);
  EXPECT_NE(p->locator, 0u);
}

TEST(Loader, DescriptorAddressKindsAndNormalisation) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(R"(
        .program D
        .version 73
        .longdata 64
        .tempsize 32
        .code
        NOP
        .std 0, A, 4, 16, 4
        .std 2, 10, 8, 0
        .std 4, 12, 0x00030005, 0
        .std 0, A, 2, 15
        .std 0, A, 3, 23
        .std linkage(1), 4, 10, 16
        .indirect 0, A
        .indirect 2, 20
        .indirect linkage(0), 0
        .data
A:      .value "ABCD"
        .desc
        .word 0, 0, 0, 0                ; the edited item's picture at word 3
        .end
)")));
  ASSERT_EQ(l.result, 1) << l.error;
  ProgramRecord *p = l.rec;
  ASSERT_EQ(p->std_count, 6);
  auto addr = [](const void *q) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(q)); };
  EXPECT_EQ(p->std[1].address, addr(p->dseg[0]));
  EXPECT_EQ(p->std[1].word2 & 0xFF, '0');  // type 16 gets '0'
  EXPECT_EQ(p->std[2].address, addr(p->long_data + 10));
  EXPECT_EQ(p->std[3].address, 12u);  // thread data: the value kept, flag bit 0
  EXPECT_EQ(p->std[3].flags, kStdThreadRelative);
  EXPECT_EQ(p->std[3].size, 5u);     // type 0 splits the stored size
  EXPECT_EQ(p->std[3].word2, 3u);
  EXPECT_EQ(p->std[4].address, addr(p->dseg[0]));
  EXPECT_EQ(p->std[4].type, 17);
  EXPECT_EQ(p->std[4].size, 4u);  // size code 2: a 4-byte word
  EXPECT_EQ(p->std[4].digits, 10);
  EXPECT_EQ(p->std[5].type, 31);
  EXPECT_EQ(p->std[5].size, 8u);
  EXPECT_EQ(p->std[5].digits, 20);
  // LINKAGE: bound at call time; until then not passed.
  EXPECT_TRUE(Ais_unpassed_linkage(reinterpret_cast<void *>(p->std[6].address)));
  ASSERT_EQ(p->indirect_count, 3);
  EXPECT_EQ(p->indirects[1], p->dseg[0]);
  EXPECT_EQ(p->indirects[2], p->long_data + 20);
  ASSERT_EQ(p->patch_count, 2);
  EXPECT_EQ(p->linkage_patch[0].source, kPatchIndirect);
  EXPECT_EQ(p->linkage_patch[0].item, 0);
  EXPECT_EQ(p->linkage_patch[1].source, kPatchStd);
  EXPECT_EQ(p->linkage_patch[1].item, 1);
  EXPECT_EQ(p->linkage_patch[1].value, 4u);
}

TEST(Loader, OffsetsOutsideTheirSegmentFailWithCodeThree) {
  struct Case {
    const char *what;
    std::string extra;
  };
  // Each damage leaves the header telling of a smaller area than the file's
  // records address; none may write outside it (the sanitizer watches).
  const Case kCases[] = {
      {"value past the data segment", ".header 102, 4, 16\n.data\nA: .space 300\nB: .value \"XYZ\"\n"},
      {"OCCURS table past the data segment", ".header 102, 4, 64\n.data\nT: .table 40, 8, \"abcdefgh\"\n"},
      {"data descriptor past the data segment", ".std 0, 4000, 4, 16\n.data\nA: .value \"ABCD\"\n"},
      {"long data descriptor past its segment", ".longdata 8\n.std 2, 9, 4, 16\n"},
      {"thread data descriptor past the thread data", ".tempsize 8\n.std 4, 9, 4, 16\n"},
      {"temporary offset past the temporary data", ".tempsize 8\n.tempoffset 9\n"},
      {"initialised data past the data segment", ".header 102, 4, 12\n.data\nA: .space 8\nI: .init \"0123456789\"\n"},
      {"file table past the data segment", ".header 20, 2, 100\n.header 18, 2, 2\n.data\nA: .space 8\n"},
      // Kinds kept as they stand are offsets into an EXTERNAL item; without
      // the EXTERNAL record that binds them they would be raw addresses.
      {"descriptor of kind 3 that no EXTERNAL binds", ".std 3, 0x1234, 4, 16\n"},
      {"descriptor of kind 7 that no EXTERNAL binds", ".std 7, 0, 4, 16\n"},
      {"indirect entry of kind 5", ".indirect 5, 0x1234\n"},
      {"indirect entry of kind 4 (descriptors only)", ".indirect 4, 8\n"},
      {"kind 3 beside one that an EXTERNAL binds",
       ".std 3, 0, 4, 16\n.std 3, 0, 4, 16\n.external \"X\", 4\n.extstd 1\n"},
  };
  ObjectFiles files;
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string extra;
    for (size_t i = 0, j; i < c.extra.size(); i = j + 1) {
      j = c.extra.find('\n', i);
      extra += "        " + c.extra.substr(i, j - i) + "\n";
    }
    Loaded l = load_path(files.write(numbered("p", n++), assemble(program(73, extra))));
    EXPECT_EQ(l.result, -1);
    EXPECT_EQ(l.error, 3);
  }
}

// An address-table entry of a kind kept as it stands (3, 5 to 7) that no
// EXTERNAL binds is a code offset: a jump through the table reaches it,
// while data named through it, a jump through an entry that holds a data
// address and an offset outside the code are refused.
TEST(Loader, AnUnboundKeptIndirectEntryIsACodeOffsetThatOnlyJumpsName) {
  struct Case {
    const char *what;
    const char *entry;  // the address-table entry
    const char *first;  // the first instruction
    bool loads;
  };
  const Case kCases[] = {
      {"JmpI through kind 3", ".indirect 3, T", "JmpI 1", true},
      {"JmpI through kind 5", ".indirect 5, T", "JmpI 1", true},
      {"JmpI through kind 7", ".indirect 7, T", "JmpI 1", true},
      {"JmpI through a data address (kind 0)", ".indirect 0, T", "JmpI 1", false},
      {"data named through a code offset", ".indirect 3, T", "IncNat4NXI 1", false},
      {"a code offset outside the code", ".indirect 3, 0x1234", "JmpI 1", false},
  };
  ObjectFiles files;
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string source = std::string("        .program JT\n        .version 73\n        .code\n        ") +
                               c.first + "\n        Fill1 X, 'n'\n        .byte 226\nT:      Fill1 X, 'y'\n"
                               "        .byte 226\n        " + c.entry + "\n        .data\nX:      .space 4\n        .end\n";
    Loaded l = load_path(files.write(numbered("jt", n++), assemble(source)));
    if (!c.loads) {
      EXPECT_EQ(l.result, -1);
      EXPECT_EQ(l.error, 3);
      continue;
    }
    ASSERT_EQ(l.result, 1) << l.error;
    Aset_pgm(l.rec);
    run_pgm(1);
    EXPECT_EQ(l.rec->dseg[0][0], 'y');
  }
}

TEST(Loader, HugeOccursCountsAreRefusedBeforeAnyWrite) {
  // A table of 2^32 - 1 elements of stride 0 fits any segment by extent but
  // no valid table has more elements than its segment has bytes.
  ObjectFiles files;
  Bytes f = assemble(program(73, "        .data\nT:      .table 2, 2, \"ab\"\n"));
  // The OCCURS record is the first record at block 2: code, count, stride.
  ASSERT_EQ(kelmo::load_be16(f.data() + 256 + 2), 2u);
  Bytes g = f;
  // 262: count (4) and stride (4); the plain record follows at byte 10.
  uint8_t rec[10] = {0x01, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  memcpy(g.data() + 256, rec, 10);
  uint8_t plain[6] = {0, 2, 0, 0, 'a', 'b'};
  memcpy(g.data() + 266, plain, 6);
  Loaded l = load_path(files.write("p", g));
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, 3);
}

TEST(Loader, SegmentedProgramKeepsSegmentsAndRoundedDataSizes) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(R"(
        .program SEG
        .version 60
        .data
A:      .value "XY"
        .code
        NOP
        .segment
        NOP
        NOP
        .end
)")));
  ASSERT_EQ(l.result, 1) << l.error;
  ProgramRecord *p = l.rec;
  EXPECT_EQ(p->cseg_count, 2);
  EXPECT_EQ(p->cseg_size[0], o::kFullCodeSegment);
  EXPECT_EQ(p->cseg_size[1], 2u);
  EXPECT_EQ(p->code_size, 65536u + 2u);
  EXPECT_EQ(p->dseg_size[0] % 8, 0u);
  EXPECT_EQ(memcmp(p->dseg[0], "XY", 2), 0);
}

TEST(Loader, NativeCodeGetsItsEntryFromTheLastFourBytes) {
  ObjectFiles files;
  // 12 bytes: the entry at offset 3; the last word holds 8 - 3 = 5.
  Loaded l = load_path(files.write("p", assemble(program(73, "        .kind 255\n", "N",
                                                         "        .byte 1, 2, 3, 0xC3, 5, 6, 7, 8\n        .byte 0, 0, 0, 5\n"))));
  ASSERT_EQ(l.result, 1) << l.error;
  ProgramRecord *p = l.rec;
  EXPECT_EQ(p->kind, 255);
  EXPECT_EQ(p->code_mapped, 1);
  EXPECT_EQ(p->code_map_size % 4096, 0u);
  EXPECT_EQ(p->cseg[1], p->cseg[0] + 3);
  EXPECT_EQ(*p->cseg[1], 0xC3);
  Afree_program(p);
}

TEST(Loader, NativeEntryDistanceBeyondTheCodeIsCorrupt) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(program(73, "        .kind 255\n", "N",
                                                         "        .byte 1, 2, 3, 4\n        .byte 0, 0, 1, 0\n"))));
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, 3);
}

// Machine code cannot be checked, but its tables can: the entry, the
// address table and the std descriptors are held to the rules of
// intermediate code.
TEST(Loader, NativeProgramsTablesAreChecked) {
  struct Case {
    const char *what;
    const char *extra;
    int result;
  };
  const Case kCases[] = {
      {"sound tables", "        .std 0, A, 4, 10\n        .indirect 0, A\n", 1},
      {"std item running past the data", "        .std 0, A, 300, 10\n", -1},
      {"std entry of a kept kind that no EXTERNAL binds", "        .std 3, 0x1234, 4, 10\n", -1},
      {"indirect entry past the data", "        .indirect 0, 4000\n", -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    Loaded l = load_path(files.write(
        "p", assemble(program(73, std::string("        .kind 255\n") + c.extra + "        .data\nA:      .value \"ABCD\"\n",
                              "N", "        .byte 0xC3, 0, 0, 0\n        .byte 0, 0, 0, 4\n"))));
    EXPECT_EQ(l.result, c.result);
    if (c.result < 0) {
      EXPECT_EQ(l.error, 3);
    }
    if (l.result == 1) Afree_program(l.rec);
  }
}

TEST(Loader, ReloadWithCachedValuesReadsNoFile) {
  ObjectFiles files;
  Bytes f = assemble(program(73, "        .data\nA:      .value \"HELLO\"\nB:      .space 3\n"));
  ProgramRecord *p = AllocPgm();
  p->filename = ASTRDUP(files.write("p", f).c_str(), __FILE__, __LINE__);
  p->cache_values = 1;
  ApPTInfo = FindPTInfo(p);
  ASSERT_EQ(Aload_pgm(p, -1, 0, nullptr, nullptr), 1);
  ASSERT_NE(p->cached_values, nullptr);
  memcpy(p->dseg[0], "xxxxxxxx", 8);
  // No file is open any more: the values come from the cache alone.
  Aclose_obj_file();
  Apgm = p;
  ASSERT_EQ(Ald_values(5), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(p->dseg[0]), 8), "HELLO   ");
}

TEST(Loader, RecursionCopySharesDataAndCodeWithoutReadingThem) {
  ObjectFiles files;
  ACSetValueBool("RECURSION_DATA_GLOBAL", 0, 1);
  Bytes f = assemble(program(73, "        .data\nA:      .value \"HELLO\"\nI:      .init \"INIT\"\n"));
  std::string path = files.write("p", f);
  Loaded first = load_path(path);
  ASSERT_EQ(first.result, 1);
  // The first copy works on its data; the copy must not reset it.
  memcpy(first.rec->dseg[0] + 5, "WORK", 4);
  // Damage the value records: a copy that read them would fail.
  Bytes g = f;
  memset(g.data() + 256, 0xFF, 256);
  files.write("p", g);
  ProgramRecord *copy = AllocPgm();
  copy->filename = ASTRDUP(path.c_str(), __FILE__, __LINE__);
  copy->rdepth = 1;
  ApPTInfo = FindPTInfo(copy);
  ASSERT_EQ(Aload_pgm(copy, -1, 0, nullptr, first.rec), 1) << *Astdlib_A_call_err();
  EXPECT_EQ(copy->share_data, 1);
  EXPECT_EQ(copy->dseg[0], first.rec->dseg[0]);
  EXPECT_EQ(copy->xseg, first.rec->xseg);
  EXPECT_EQ(copy->cseg[0], first.rec->cseg[0]);
  Afree_program(copy);
  EXPECT_EQ(memcmp(first.rec->dseg[0], "HELLOWORK", 9), 0);
}

TEST(Loader, ExceptionConditionsAndMainParameters) {
  ObjectFiles files;
  Bytes f = assemble(program(80, R"(
        .except 3, 100
        .except 7, 200
        .mainparam 0, 4, 10
        .mainparam 0, 20, 2
        .mainparams 2
        .data
A:      .space 24
)"));
  unsigned char params[kMainParamMax * 6] = {};
  Loaded l = load_path(files.write("p", f), nullptr, params);
  ASSERT_EQ(l.result, 1) << l.error;
  ASSERT_EQ(l.rec->except_count, 2);
  EXPECT_EQ(l.rec->except_conds[0], 3);
  EXPECT_EQ(l.rec->except_conds[1], 100);
  EXPECT_EQ(l.rec->except_conds[2], 7);
  EXPECT_EQ(l.rec->except_conds[3], 200);
  const unsigned char want[12] = {0, 0, 0, 4, 0, 10, 0, 0, 0, 20, 0, 2};
  EXPECT_EQ(memcmp(params, want, 12), 0);
}

TEST(Loader, MainParameterOutsideItsSegmentIsCorrupt) {
  ObjectFiles files;
  // The data segment has 8 bytes; the argument would be copied to 4..13.
  Bytes f = assemble(program(80, R"(
        .mainparam 0, 4, 10
        .mainparams 1
        .data
A:      .space 8
)"));
  unsigned char params[kMainParamMax * 6] = {};
  Loaded l = load_path(files.write("p", f), nullptr, params);
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, 3);
}

TEST(Loader, OperandLoadersAddTheOneShotOffsetOnce) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(program(73, kDescriptors))));
  ASSERT_EQ(l.result, 1) << l.error;
  Apgm = l.rec;
  Arca.index = 2;
  AloadAStd(1);
  EXPECT_EQ(opA.address, l.rec->dseg[0] + 2);
  EXPECT_EQ(opA.size, 4);
  EXPECT_EQ(opA.type, 16);
  EXPECT_EQ(opA.digits, 4);
  EXPECT_EQ(Arca.index, 0);
  Arca.index2 = 1;
  AloadBStd2(1);
  EXPECT_EQ(opB.address, l.rec->dseg[0] + 1);
  EXPECT_EQ(Arca.index2, 0);
  AloadBStd(1);
  EXPECT_EQ(opB.address, l.rec->dseg[0]);
  // An index outside the table gives an empty operand, never a stray read.
  AloadAStd(9);
  EXPECT_EQ(opA.address, nullptr);
}

TEST(Loader, StdNormalisationTable) {
  struct Case {
    uint8_t type;
    uint32_t size;
    uint8_t want_type;
    uint32_t want_size, want_word2;
    uint8_t want_digits;
  };
  // Types that split sizes, word types with their size codes, '0' types.
  const Case kCases[] = {
      {0, 0x00020010, 0, 0x10, 2, 0},  {50, 0x00010001, 50, 1, 1, 0}, {15, 1, 17, 2, 0, 5},
      {15, 3, 17, 8, 0, 20},           {23, 2, 31, 4, 0, 10},         {16, 7, 16, 7, '0', 0},
      {45, 7, 45, 7, '0', 0},          {20, 7, 20, 7, 0, 0},          {15, 9, 17, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.type) * 1000 + static_cast<int>(c.size & 0xFF));
    StdDescriptor d{};
    d.type = c.type;
    d.size = c.size;
    d.word2 = (c.type == 20) ? 0x55 : 0;
    AnormaliseStd(&d);
    EXPECT_EQ(d.type, c.want_type);
    EXPECT_EQ(d.size, c.want_size);
    EXPECT_EQ(d.word2, c.want_word2);
    EXPECT_EQ(d.digits, c.want_digits);
  }
}

}  // namespace

namespace {

// Value records written by hand into block 2 of an assembled program.
Bytes with_values(Bytes f, const std::vector<std::uint8_t> &records, uint32_t values_size) {
  std::copy(records.begin(), records.end(), f.begin() + 256);
  kelmo::store_be16(f.data() + o::kHdrValuesLow, static_cast<uint16_t>(values_size));
  kelmo::store_be16(f.data() + o::kHdrValuesHigh, static_cast<uint16_t>(values_size >> 16));
  return f;
}

// Two data segments of 16 bytes and a long data segment of 70000 bytes.
std::string segmented_program() {
  return program(60, R"(
        .longdata 70000
        .header 8, 2, 2
        .header 102, 2, 16
        .header 104, 2, 16
        .data
A:      .value "....................................................."
)", "P", "        .byte 0\n");
}

TEST(Loader, SegmentRecordsReachDataSegmentsAndTheLongDataSegment) {
  ObjectFiles files;
  Bytes f = assemble(segmented_program());
  // seg 1; "abc" at 2; seg 0x4000; "xy" at 5; seg 0x4001; "z" at 0.
  const std::vector<std::uint8_t> records = {1, 1, 0, 1, 0, 3, 0, 2, 'a', 'b', 'c', 1, 1, 0x40, 0,
                                             0, 2, 0, 5, 'x', 'y', 1, 1, 0x40, 1, 0, 1, 0, 0, 'z'};
  Loaded l = load_path(files.write("p", with_values(f, records, 6)));
  ASSERT_EQ(l.result, 1) << l.error;
  ProgramRecord *p = l.rec;
  ASSERT_EQ(p->dseg_count, 2);
  EXPECT_EQ(p->dseg[1], p->dseg[0] + 16);
  EXPECT_EQ(memcmp(p->dseg[1] + 2, "abc", 3), 0);
  EXPECT_EQ(memcmp(p->long_data + 5, "xy", 2), 0);
  EXPECT_EQ(p->long_data[65536], 'z');
}

TEST(Loader, SegmentRecordsOutsideTheSegmentsAreCorrupt) {
  struct Case {
    const char *what;
    std::vector<std::uint8_t> records;
    uint32_t size;
  };
  const Case kCases[] = {
      {"segment number beyond the count", {1, 1, 0, 2, 0, 1, 0, 0, 'q'}, 1},
      {"offset at the end of a segment", {1, 1, 0, 1, 0, 1, 0, 16, 'q'}, 1},
      {"long data beyond its size", {1, 1, 0x40, 1, 0, 2, 0x11, 0x70, 'q', 'r'}, 2},
      {"national spaces past the segment", {0x41, 0x05, 0, 4, 0, 14, 0, 1}, 4},
      {"reversed value past the segment", {1, 2, 0, 4, 0, 14, 'a', 'b', 'c', 'd'}, 4},
  };
  ObjectFiles files;
  Bytes f = assemble(segmented_program());
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Loaded l = load_path(files.write(numbered("p", n++), with_values(f, c.records, c.size)));
    EXPECT_EQ(l.result, -1);
    EXPECT_EQ(l.error, 3);
  }
}

TEST(Loader, NationalSpacesAndInitialisedData) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", assemble(program(73, R"(
        .data
N:      .natspace 4
S:      .space 4
I:      .init "0123"
)"))));
  ASSERT_EQ(l.result, 1) << l.error;
  const unsigned char want[12] = {0, 0x20, 0, 0x20, ' ', ' ', ' ', ' ', '0', '1', '2', '3'};
  EXPECT_EQ(memcmp(l.rec->dseg[0], want, 12), 0);
  // What precedes the initialised data is refreshed on a reload.
  EXPECT_EQ(l.rec->dseg_len[0], 8u);
}

}  // namespace

namespace {

// A program whose file table (one 40-byte record per file, length at 26)
// lies at data offset 0, read from a block appended to the file.
Bytes with_file_table(int files, uint16_t record_length) {
  Bytes f = assemble(program(73, "        .flags 8\n        .filecount " + std::to_string(files) +
                                     "\n        .data\nA:      .space 80\n"));
  uint32_t block = static_cast<uint32_t>(f.size() / 256) + 1;
  f.resize(f.size() + 256, 0);
  unsigned char *r = f.data() + o::block_offset(block);
  kelmo::store_be16(r + 26, record_length);
  kelmo::store_be16(r + 36, 0x0102);
  kelmo::store_be16(r + 38, 0x0304);
  kelmo::store_be16(f.data() + o::kHdrFileTableBlock, static_cast<uint16_t>(block));
  kelmo::store_be16(f.data() + o::kHdrFileTableSize, 40);
  kelmo::store_be16(f.data() + o::kHdrFileTableOffset, 0);
  return f;
}

TEST(Loader, UseGivingMovesTheTwoFileWordsOut) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", with_file_table(1, 40)));
  ASSERT_EQ(l.result, 1) << l.error;
  EXPECT_EQ(advance_amt, 1);
  ASSERT_NE(l.rec->use_giving_table, nullptr);
  unsigned char *record;
  memcpy(&record, l.rec->use_giving_table, sizeof record);
  EXPECT_EQ(record, l.rec->files);
  EXPECT_EQ(kelmo::load_be16(l.rec->use_giving_table + 8), 0x0102);
  EXPECT_EQ(kelmo::load_be16(l.rec->use_giving_table + 10), 0x0304);
  EXPECT_EQ(kelmo::load_be32(l.rec->files + 36), 0u);
}

TEST(Loader, UseGivingOverADamagedFileTableIsCorrupt) {
  struct Case {
    const char *what;
    int files;
    uint16_t length;
  };
  const Case kCases[] = {{"record length 0 would never move on", 1, 0}, {"more files than the table holds", 2, 40}};
  ObjectFiles files;
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Loaded l = load_path(files.write(numbered("p", n++), with_file_table(c.files, c.length)));
    EXPECT_EQ(l.result, -1);
    EXPECT_EQ(l.error, 3);
  }
}

}  // namespace

namespace {

TEST(Loader, DebugHeaderData) {
  struct Case {
    int version;
    uint32_t debug;  // bytes 28-31
    uint16_t word38, word40, word16;
    long block, count, size, cmd;
    bool no_stop;
  };
  // Versions up to 60: a 2-byte block; later a 32-bit field where
  // 0xFFFFFFFF means no stops. Up to 49 the symbol table count and size.
  const Case kCases[] = {
      {60, 0x00120000, 0, 0, 0, 0x12, 0, 0, 0, false},
      {61, 0x00000123, 0, 0, 0, 0x123, 0, 0, 0, false},
      {73, 0xFFFFFFFF, 0, 0, 9, 0, 0, 0, 9, true},
      {49, 0x00050000, 3, 10, 0, 5, 3, 160, 0, false},
      {19, 0x00050000, 3, 10, 0, 5, 3, 20, 0, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version);
    unsigned char h[256] = {};
    h[5] = static_cast<unsigned char>(c.version);
    kelmo::store_be32(h + 28, c.debug);
    kelmo::store_be16(h + 38, c.word38);
    kelmo::store_be16(h + 40, c.word40);
    kelmo::store_be16(h + 16, c.word16);
    ProgramRecord rec = {};
    long block = -1, count = -1, size = -1, cmd = -1;
    ASSERT_EQ(AgetDebugHeaderData(&rec, h, &block, &count, &size, &cmd), 1);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(cmd, c.cmd);
    EXPECT_EQ(rec.no_debug_stop != 0, c.no_stop);
  }
}

}  // namespace

namespace {

// Every section the loader reads, in one program.
const char kRich[] = R"(
        .program RICH
        .version 80
        .fill '*'
        .longdata 40
        .tempsize 16
        .using 1
        .entry "OTHER", OTHER, 1
        .std 0, A, 4, 16
        .std linkage(1), 0, 4, 16
        .std 3, 0, 6, 16
        .std 2, 8, 4, 0
        .indirect 0, B
        .indirect linkage(1), 2
        .external "RICH-EXT", 6
        .extstd 3
        .except 2, 7
        .code
        NOP
OTHER:  NOP
        .data
A:      .value "ABCD"
B:      .table 3, 4, "xy"
        .value.rev "123"
I:      .init "INIT"
        .desc
        .word 1, 2, 3
)";

// The same for a segmented program of version 60 and an old one of 24.
const char kRichSegmented[] = R"(
        .program OLDRICH
        .version 60
        .longdata 40
        .tempsize 16
        .using 1
        .entry "OTHER", OTHER, 1
        .std 0, A, 4, 16
        .std linkage(1), 0, 4, 16
        .std 3, 0, 6, 16
        .indirect 0, A
        .external "OLD-EXT", 6
        .extstd 3
        .header 8, 2, 2
        .header 102, 2, 16
        .header 104, 2, 16
        .code
        NOP
OTHER:  NOP
        .data
A:      .value "ABCD"
        .value.rev "12"
)";
const char kRichOld[] = R"(
        .program OLDEST
        .version 24
        .tempsize 8
        .code
        .byte 0, 0, 0
        .data
A:      .value "ABCD"
I:      .init "INIT"
        .desc
        .word 1, 2, 3
)";

TEST(Loader, EveryDamagedByteLoadsOrFailsInsideItsAreas) {
  ObjectFiles files;
  for (const char *source : {kRich, kRichSegmented, kRichOld}) {
    const Bytes good = assemble(source);
    SCOPED_TRACE(std::string(source).substr(18, 10));
    Loaded l = load_path(files.write("good", good));
    ASSERT_EQ(l.result, 1) << l.error;
    Afree_program(l.rec);
    Aextern_reset();
    // Each byte in turn inverted: the load either succeeds or fails with a
    // load code; the sanitizer reports any access outside the areas.
    std::string path = files.write("bad", good);
    for (size_t i = 0; i < good.size(); ++i) {
      Bytes f = good;
      f[i] ^= 0xFF;
      files.write("bad", f);
      Loaded d = load_path(path);
      ASSERT_TRUE(d.result == 1 || (d.result == -1 && d.error >= 1 && d.error <= 27)) << i;
      Afree_program(d.rec);
      Aextern_reset();
      // A damaged header may carry the HP COBOL flag, which a load keeps
      // for the whole process; the tests after this one expect it clear.
      hp3000cobol = 0;
    }
  }
}

}  // namespace

namespace {

TEST(Loader, EveryTruncationIsCorrupt) {
  ObjectFiles files;
  const Bytes good = assemble(kRich);
  // Every block of this program is read, so every cut is noticed.
  for (size_t n = 0; n < good.size(); n += 128) {
    SCOPED_TRACE(n);
    Bytes f(good.begin(), good.begin() + static_cast<long>(n));
    Loaded d = load_path(files.write("cut", f));
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.error, 3);
    Afree_program(d.rec);
    Aextern_reset();
  }
}

}  // namespace

namespace {

TEST(Loader, MemberOfALibraryIsAddressedFromItsOwnStart) {
  ObjectFiles files;
  const Bytes lib = assemble(R"(
        .program FIRST
        .version 73
        .code
        NOP
        .data
A:      .value "FIRST"
        .end
        .program SECOND
        .version 73
        .code
        NOP
        NOP
        .data
A:      .value "SECOND"
        .end
)");
  o::Header first{lib.data()};
  const long long offset = static_cast<long long>(first.program_bytes());
  ASSERT_LT(static_cast<size_t>(offset), lib.size());
  std::string path = files.write("lib", lib);
  int fd = os_open(path.c_str(), OS_OPEN_READ);
  ASSERT_GE(fd, 0);
  ProgramRecord *p = AllocPgm();
  ApPTInfo = FindPTInfo(p);
  ASSERT_EQ(Aload_pgm(p, fd, offset, nullptr, nullptr), 1) << *Astdlib_A_call_err();
  EXPECT_STREQ(p->name, "SECOND");
  EXPECT_EQ(p->file_offset, static_cast<uint64_t>(offset));
  EXPECT_EQ(p->code_size, 2u);
  EXPECT_EQ(memcmp(p->dseg[0], "SECOND", 6), 0);
  EXPECT_EQ(Aobj_descriptor, fd);
}

}  // namespace
