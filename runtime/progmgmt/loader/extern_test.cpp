// Tests of the EXTERNAL pool: sharing by name, size mismatches, the standard
// names, the area limit, fill rules, and the resolution of a loaded
// program's pointer-table, indirect and descriptor references.
#include <errno.h>
#include <setjmp.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "cobexec/xml.h"
#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "kelmo/jumpmark.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/services.h"
#include "runtime/internal/sortstmt.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;
using cobexec::testing::program;

std::string external(const char *name, int size, const std::string &more = "") {
  return std::string("        .std 3, 0, 4, 16\n        .external \"") + name + "\", " + std::to_string(size) +
         "\n        .extstd 1\n" + more;
}

// The pool is process-wide: each test starts with it empty (other suites
// that load EXTERNAL items may run first) and leaves it empty.
class External : public ::testing::Test {
 protected:
  void SetUp() override { Aextern_reset(); }
  void TearDown() override { Aextern_reset(); }
};

TEST_F(External, SizesFiveAndSevenShareOneItem) {
  ObjectFiles files;
  // Record lengths: data at 12 for a 6-letter name; 12 + 5 and 12 + 7 both
  // round to 20.
  Loaded a = load_path(files.write("a", assemble(program(73, external("SHARED", 5), "A"))));
  Loaded b = load_path(files.write("b", assemble(program(73, external("SHARED", 7), "B"))));
  ASSERT_EQ(a.result, 1) << a.error;
  ASSERT_EQ(b.result, 1) << b.error;
  EXPECT_NE(a.rec->std[1].address, 0u);
  EXPECT_EQ(a.rec->std[1].address, b.rec->std[1].address);
  EXPECT_EQ(Aextern_addr("SHARED", 6, 0, 0), reinterpret_cast<unsigned char *>(a.rec->std[1].address));
}

TEST_F(External, ARunUnitStartsWithAnEmptyPoolAndTheOldOneComesBack) {
  ObjectFiles files;  // the runtime's variables
  unsigned char *outer = Aextern_addr("SHARED", 6, 4, 0);
  ASSERT_NE(outer, nullptr);
  memcpy(outer, "keep", 4);
  AexternTable *saved = Aextern_save();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(Aextern_area_count, 0);
  EXPECT_EQ(Aextern_addr("SHARED", 6, 0, 0), nullptr);
  unsigned char *inner = Aextern_addr("SHARED", 6, 4, 0);
  ASSERT_NE(inner, nullptr);
  memcpy(inner, "lose", 4);
  Aextern_restore(saved);
  EXPECT_EQ(Aextern_addr("SHARED", 6, 0, 0), outer);
  EXPECT_EQ(memcmp(outer, "keep", 4), 0);
  Aextern_reset();
}

TEST_F(External, SizesFiveAndNineStopTheRun) {
  EXPECT_EXIT(
      {
        ObjectFiles files;
        load_path(files.write("a", assemble(program(73, external("SHARED", 5), "A"))));
        load_path(files.write("b", assemble(program(73, external("SHARED", 9), "B"))));
      },
      ::testing::ExitedWithCode(255), "Mismatched EXTERNAL data item: SHARED");
}

// A run started from C with a stop point: the mismatch ends the load, and
// the stop returns there with the program no longer marked as loading, so
// the caller can free it and go on.
TEST_F(External, MismatchWhileLoadingReturnsToTheStopPointWithTheProgramLetGo) {
  ObjectFiles files;
  ASSERT_EQ(load_path(files.write("a", assemble(program(73, external("SHARED", 5), "A")))).result, 1);
  const std::string second = files.write("b", assemble(program(73, external("SHARED", 9), "B")));
  ProgramRecord *rec = AllocPgm();
  ASSERT_NE(rec, nullptr);
  rec->filename = ASTRDUP(second.c_str(), __FILE__, __LINE__);
  ApPTInfo = FindPTInfo(rec);
  ProgramRecord *const before = Aloading_program();
  Astop_run_returns = 1;
  volatile bool returned = false;
  jmp_buf *frame = Asetjmp_new(4);
  ASSERT_NE(frame, nullptr);
  if (setjmp(*frame)) {
    returned = true;
  } else {
    Aload_pgm(rec, -1, 0, nullptr, nullptr);
    Asetjmp_remove(4);
  }
  Astop_run_returns = 0;
  AcobolExitCode = 0;
  EXPECT_TRUE(returned);
  EXPECT_EQ(Aloading_program(), before);
  Afree_program(rec);
  // The first program's item is untouched.
  EXPECT_NE(Aextern_addr("SHARED", 6, 0, 0), nullptr);
}

TEST_F(External, LookupWithoutSizeNeverCreates) {
  ObjectFiles files;
  EXPECT_EQ(Aextern_addr("NOT-THERE", 9, 0, 0), nullptr);
  EXPECT_EQ(Aextern_area_count, 0);
  unsigned char *p = Aextern_addr("NOW-THERE", 9, 4, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Aextern_addr("NOW-THERE", 9, 0, 0), p);
  // A name that is a prefix of a stored one is another item.
  EXPECT_EQ(Aextern_addr("NOW-THER", 8, 0, 0), nullptr);
}

TEST_F(External, StandardNamesAreRuntimeWords) {
  ObjectFiles files;
  struct Case {
    const char *name;
    void *want;
    uint32_t size;  // the largest item the runtime's area holds
  };
  const Case kCases[] = {
      {"RETURN-CODE", Astdlib_return_code(), sizeof(int64_t)},
      {"F-ERRNO", Astdlib_f_errno(), sizeof(short)},
      {"ERRNO", &errno, sizeof errno},
      {"ZAK-CLIENT-PASSWORD", Astd_data_address("ZAK-CLIENT-PASSWORD"), 8},  // no client: 8 spaces
      // The event's 30 characters and the zero byte after them.
      {"XML-EVENT", Axmlparse_get_xml_event(), XML_EVENT_SIZE + 1},
      {"A4GL-WHERE-CONSTRAINT", Astd_data_address("A4GL-WHERE-CONSTRAINT"), 310},
      {"EXCEPTION-OBJECT", Astd_data_address("EXCEPTION-OBJECT"), 8},
      {"H-ZAK-SOCKET", Astd_data_address("H-ZAK-SOCKET"), 4},
      {"HP$CC", Astd_data_address("HP$CC"), 4},
      {"SORT-RETURN", &Asort_return, 4},
      {"TRANSACTION-STATUS", Astd_data_address("TRANSACTION-STATUS"), 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Aextern_addr(c.name, static_cast<int>(strlen(c.name)), c.size, 0), c.want);
    EXPECT_EQ(Aextern_addr(c.name, static_cast<int>(strlen(c.name)), 1, 0), c.want);
  }
  // The special register SORT-RETURN is the word the SORT statements keep.
  EXPECT_EQ(Aextern_addr("SORT-RETURN", 11, 2, 0), static_cast<void *>(&Asort_return));
  EXPECT_EQ(Aextern_area_count, 0);
  // A program's EXTERNAL RETURN-CODE resolves to the runtime's word.
  Loaded l = load_path(files.write("a", assemble(program(73, external("RETURN-CODE", 4)))));
  ASSERT_EQ(l.result, 1) << l.error;
  EXPECT_EQ(l.rec->std[1].address, reinterpret_cast<uintptr_t>(Astdlib_return_code()));
}

// RETURN-CODE is a signed 64-bit word in every build: a program that
// declares it with 8 bytes loads (the i386 build once held 4) and reads and
// writes all of them.
TEST_F(External, ReturnCodeDeclaredWithEightBytesHoldsSixtyFourBits) {
  ObjectFiles files;
  // std 1 RETURN-CODE, 2 IN, 3 OUT: OUT := RETURN-CODE, RETURN-CODE := IN.
  const std::string source =
      "        .program RC64\n        .version 73\n        .code\n        MovD 1, 3\n        MovD 2, 1\n"
      "        .byte 226\n"
      "        .std 3, 0, 8, 10\n        .std 0, IN, 8, 10\n        .std 0, OUT, 8, 10\n"
      "        .external \"RETURN-CODE\", 8\n        .extstd 1\n        .data\n"
      "IN:     .value x\"00000000FFFFFFFF\"\nOUT:    .space 8\n        .end\n";  // IN: -2^32, little-endian
  Loaded l = load_path(files.write("rc64", assemble(source)));
  ASSERT_EQ(l.result, 1) << l.error;
  EXPECT_EQ(l.rec->std[1].address, reinterpret_cast<uintptr_t>(Astdlib_return_code()));
  *Astdlib_return_code() = -2;
  Aset_pgm(l.rec);
  run_pgm(1);
  const unsigned char minus_two[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(l.rec->dseg[0] + 8, minus_two, 8), 0);
  EXPECT_EQ(*Astdlib_return_code(), -(int64_t{1} << 32));
  *Astdlib_return_code() = 0;
}

// A program's item larger than the runtime's own area is refused as a
// mismatched item rather than handed an address it would reach past.
TEST_F(External, StandardItemsLargerThanTheRuntimesAreaStopTheRun) {
  struct Case {
    const char *name;
    uint32_t size;
  };
  const Case kCases[] = {
      {"ZAK-CLIENT-PASSWORD", 9}, {"RETURN-CODE", sizeof(int64_t) + 1}, {"TRANSACTION-STATUS", 3},
      {"W-COLOR-TABLE", 257},     {"ERRNO", sizeof errno + 1}, {"XML-EVENT", XML_EVENT_SIZE + 2},
      {"A4GL-WHERE-CONSTRAINT", 311},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          ObjectFiles files;
          load_path(files.write("a", assemble(program(73, external(c.name, static_cast<int>(c.size))))));
        },
        ::testing::ExitedWithCode(255), std::string("Mismatched EXTERNAL data item: ") + c.name);
  }
}

// The code check sees the addresses that EXTERNAL items give their std
// descriptors, so code that uses one loads.
TEST_F(External, CodeMayUseTheStdDescriptorOfAnExternalItem) {
  ObjectFiles files;
  Loaded l = load_path(files.write("a", assemble(program(73, external("SHARED", 4), "P", "        LdBNumI 1\n"))));
  ASSERT_EQ(l.result, 1) << l.error;
  EXPECT_NE(l.rec->std[1].address, 0u);
}

TEST_F(External, TheThirtyThirdAreaIsRefused) {
  ObjectFiles files;
  ACSetValueShort("EXTERNAL_SIZE", 0, 16);
  char name[8];
  for (int i = 0; i < 32; ++i) {
    snprintf(name, sizeof name, "ITEM%02d", i);
    ASSERT_NE(Aextern_addr(name, 6, 100, 0), nullptr) << i;
  }
  EXPECT_EQ(Aextern_area_count, 32);
  *Astdlib_A_call_err() = 0;
  EXPECT_EQ(Aextern_addr("ITEM32", 6, 100, 0), nullptr);
  EXPECT_EQ(*Astdlib_A_call_err(), 7);
  // A program declaring a new item then fails its load with that code.
  Loaded l = load_path(files.write("a", assemble(program(73, external("ONE-MORE", 100)))));
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, 7);
}

TEST_F(External, FillFollowsTheSemanticsByteAndTheFlag) {
  ObjectFiles files;
  struct Case {
    const char *name;
    int semantics;
    int flags;
    unsigned char want;
  };
  // Above 69: the fill character, or zeros with flag bit 0; else the
  // area's zeros stay.
  const Case kCases[] = {
      {"FILLED", 70, 0, '*'}, {"ZEROED", 70, 1, 0}, {"PLAIN", 69, 0, 0}};
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string more = "        .fill '*'\n        .semantics " + std::to_string(c.semantics) + "\n";
    std::string src = program(73, std::string("        .std 3, 0, 4, 16\n        .external \"") + c.name +
                                      "\", 6, " + std::to_string(c.flags) + "\n        .extstd 1\n" + more,
                              "P" + std::to_string(n));
    Loaded l = load_path(files.write("p" + std::to_string(n++), assemble(src)));
    ASSERT_EQ(l.result, 1) << l.error;
    const unsigned char *item = reinterpret_cast<unsigned char *>(l.rec->std[1].address);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(item[i], c.want) << i;
  }
}

TEST_F(External, PointerTableAndIndirectReferences) {
  ObjectFiles files;
  Loaded l = load_path(files.write("a", assemble(program(73, R"(
        .indirect 3, 2
        .external "PTRS", 16
        .extptr 2
        .extind 1
        .desc
        .word 0, 0
        .word 5, 0
)"))));
  ASSERT_EQ(l.result, 1) << l.error;
  unsigned char *item = Aextern_addr("PTRS", 4, 0, 0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(l.rec->indirects[1], item + 2);
  // The slot at byte 4 now holds a pointer handle: high half first.
  Apgm = l.rec;
  EXPECT_EQ(gextptr_tbl(4), item + 5);
}

TEST_F(External, DamagedReferencesFailTheLoad) {
  struct Case {
    const char *what;
    std::string extra;
  };
  const Case kCases[] = {
      {"descriptor index beyond the table", "        .std 3, 0, 4, 16\n        .external \"X\", 4\n        .extstd 2\n"},
      {"descriptor offset beyond the item", "        .std 3, 9, 4, 16\n        .external \"X\", 4\n        .extstd 1\n"},
      {"indirect index 0", "        .indirect 3, 0\n        .external \"X\", 4\n        .extind 0\n"},
      {"pointer slot beyond the extra segment", "        .external \"X\", 4\n        .extptr 4000\n"},
  };
  ObjectFiles files;
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string file = "p";
    file += std::to_string(n++);
    Loaded l = load_path(files.write(file, assemble(program(73, c.extra))));
    EXPECT_EQ(l.result, -1);
    EXPECT_EQ(l.error, 3);
  }
}

}  // namespace

namespace {

TEST_F(External, DamagedPoolRecordIsAMemoryError) {
  EXPECT_EXIT(
      {
        ObjectFiles files;
        unsigned char *item = Aextern_addr("ITEM", 4, 8, 0);
        // The record starts 12 bytes before the data (name length 5 stored).
        item[-12] ^= 0xFF;
        Aextern_addr("OTHER", 5, 0, 0);
      },
      ::testing::ExitedWithCode(255), "Memory access violation");
}

}  // namespace
