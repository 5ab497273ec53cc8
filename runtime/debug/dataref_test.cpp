// Data references in debugger commands, on a running program with debug
// symbols: names with qualifiers, subscripts, reference modification,
// literals, figurative constants and the address form.
#include "runtime/debug/dataref.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "cobexec/interp.h"
#include "runtime/debug/dbgview.h"
#include "runtime/internal/runtesting.h"

namespace {

// Data offsets: CUSTOMER-REC 0 (TOTAL 0, NAME 4), ORDER-REC 14 (TOTAL 14),
// AMOUNT 18 (3 bytes, 10 times), IDX 48 ("02"), SPACE-COUNT 50, BIG 52, the
// LINKAGE item LK of parameter 1.
const char kProgram[] =
    "        .program DREF\n"
    "        .version 73\n"
    "        .data\n"
    "CUST:   .value \"0012JOHN SMITH\"\n"
    "ORD:    .value \"0034\"\n"
    "AMT:    .value \"001002003004005006007008009010\"\n"
    "IDX:    .value \"02\"\n"
    "SC:     .value \"00\"\n"
    "BIG:    .space 8200\n"
    "        .desc\n"
    "        .word 0\n"
    "        .word 0, 0, 0, 0, 0, 0, 0, 0\n"
    "D-CUST: .descriptor type=12, size=14, at=CUST\n"
    "D-T1:   .descriptor type=16, size=4, at=CUST, digits=4\n"
    "D-NAME: .descriptor type=10, size=10, at=CUST + 4\n"
    "D-ORD:  .descriptor type=12, size=4, at=ORD\n"
    "D-T2:   .descriptor type=16, size=4, at=ORD, digits=4\n"
    "D-AMT:  .descriptor type=16, size=3, at=AMT, digits=3\n"
    "D-IDX:  .descriptor type=16, size=2, at=IDX, digits=2\n"
    "D-SC:   .descriptor type=16, size=2, at=SC, digits=2\n"
    "D-BIG:  .descriptor type=10, size=8200, at=BIG\n"
    "D-LK:   .linkage 1\n"
    "        .descriptor type=10, size=4, at=0\n"
    "        .code\n"
    "M:      NOP\n"
    "        Stop 0\n"
    "        .dbgdata \"WORKING-STORAGE SECTION\", level=0\n"
    "        .dbgdata \"CUSTOMER-REC\", D-CUST, level=1, quals=1\n"
    "        .dbgdata \"TOTAL\", D-T1, level=5, quals=2, parent=1\n"
    "        .dbgdata \"NAME\", D-NAME, level=5, quals=2, parent=1\n"
    "        .dbgdata \"ORDER-REC\", D-ORD, level=1, quals=1\n"
    "        .dbgdata \"TOTAL\", D-T2, level=5, quals=2, parent=4\n"
    "        .dbgdata \"AMOUNT\", D-AMT, level=1, quals=1, occurs=\"3:10\"\n"
    "        .dbgdata \"IDX\", D-IDX, level=1, quals=1\n"
    "        .dbgdata \"SPACE-COUNT\", D-SC, level=1, quals=1\n"
    "        .dbgdata \"BIG\", D-BIG, level=1, quals=1\n"
    "        .dbgdata \"LINKAGE SECTION\", level=0\n"
    "        .dbgdata \"LK\", D-LK, level=1, quals=1\n"
    "        .dbgpara \"MAIN\", M\n"
    "        .dbgfile \"dref.cbl\"\n"
    "        .end\n";

class DataReference : public ::testing::Test {
 protected:
  void SetUp() override {
    p_ = cobexec::testing::load_running(files_, kProgram);
    ASSERT_NE(p_, nullptr);
    ASSERT_EQ(Aload_symbol_info(), 1);
    AdbgResetLiteralArea();
  }
  // Parses text as a command operand.
  int parse(const std::string &text, OperandRecord *op, int *status, std::string *error, ItemInfo *info = nullptr) {
    text_ = text;
    char *cursor = text_.data();
    char err[200] = "";
    *status = 0;
    const int r = AdbgParseOperand(&cursor, op, 1, err, status, info);
    *error = err;
    return r;
  }
  long offset(const OperandRecord &op) const { return static_cast<long>(op.address - p_->dseg[0]); }

  cobexec::testing::ObjectFiles files_;
  ProgramRecord *p_ = nullptr;
  std::string text_;
};

TEST_F(DataReference, OperandsAndTheirErrors) {
  // The offsets, sizes and types follow the program above; the messages are
  // the catalogue's defaults.
  struct Case {
    const char *text;
    int result;
    int status;
    long offset;  // -1: not a data item
    long size;
    int type;
    const char *error;  // start of the message (null: none)
  };
  const Case kCases[] = {
      {"TOTAL OF CUSTOMER-REC", 1, 0, 0, 4, OP_NSU, nullptr},
      {"total in order-rec", 1, 0, 14, 4, OP_NSU, nullptr},
      {"TOTAL", 0, 16, -1, 0, 0, "Ambiguous identifier: TOTAL\n"},
      {"AMOUNT(3)", 1, 0, 24, 3, OP_NSU, nullptr},
      {"AMOUNT(0)", 0, 3, -1, 0, 0, "Index '0': value 0 out of bounds\n"},
      {"AMOUNT(11)", 0, 3, -1, 0, 0, "Index '11': value 11 out of bounds\n"},
      {"AMOUNT(IDX + 1)", 1, 0, 24, 3, OP_NSU, nullptr},
      {"AMOUNT(IDX - 1)", 1, 0, 18, 3, OP_NSU, nullptr},
      {"AMOUNT", 1, 11, 18, 3, OP_NSU, "Array subscript required\n"},
      {"AMOUNT(1 2)", 1, 8, 18, 3, OP_NSU, "Too many subscripts\n"},
      {"AMOUNT(2", 1, 9, 21, 3, OP_NSU, "Missing ')'\n"},
      {"NAME(3:4)", 1, 0, 6, 4, OP_ALPHANUM, nullptr},
      {"NAME(8:5)", 1, 0, 11, 3, OP_ALPHANUM, nullptr},
      {"NAME(3)", 0, 1, -1, 0, 0, "Not a table\n"},
      {"SPACE-COUNT", 1, 0, 50, 2, OP_NSU, nullptr},
      {"SPACES", 1, 0, -1, 1, OP_FIGURATIVE, nullptr},
      {"-12.50", 1, 0, -1, 5, OP_NSS_LEADING, nullptr},
      {"12.", 0, 5, -1, 0, 0, "Badly formed literal\n"},
      {"'abc", 0, 5, -1, 0, 0, "Badly formed literal\n"},
      {"12AB", 0, 14, -1, 0, 0, "Size missing\n"},
      {"'IT''S'", 1, 0, -1, 4, OP_ALPHANUM, nullptr},
      {".1F40 20", 1, 0, 0x1F40, 20, OP_ALPHANUM, nullptr},
      {".1f40", 0, 14, -1, 0, 0, "Size missing\n"},
      {".1F40 20 P", 0, 15, -1, 0, 0, "Param # missing\n"},
      {".FFFF0 20", 0, 3, -1, 0, 0, "Address out of range\n"},
      {"FILLER", 0, 1, -1, 0, 0, "Syntax error\n"},
      {"A OF B OF C OF D OF E OF F", 0, 1, -1, 0, 0, "Syntax error\n"},
      {"TOTAL OF", 0, 1, -1, 0, 0, "Syntax error\n"},
      {"NOSUCH", 0, 12, -1, 0, 0, "Unknown variable: NOSUCH\n"},
      {"", 0, 4, -1, 0, 0, "Symbol/address required\n"},
      {"LK", 0, 17, -1, 0, 0, "LK is linkage, not passed by the caller\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    AdbgResetLiteralArea();
    OperandRecord op;
    int status = 0;
    std::string error;
    EXPECT_EQ(parse(c.text, &op, &status, &error), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(error, c.error ? c.error : "");
    if (c.result != 1) continue;
    EXPECT_EQ(op.size, c.size);
    EXPECT_EQ(op.type, c.type);
    if (c.offset >= 0) {
      EXPECT_EQ(offset(op), c.offset);
    }
  }
}

TEST_F(DataReference, AddressFormReachesOnlyItsArea) {
  // The data area's end, however the loader rounded it.
  const unsigned long end = static_cast<unsigned long>(p_->dseg_total);
  char text[64];
  OperandRecord op;
  int status = 0;
  std::string error;
  snprintf(text, sizeof text, ".%lX 20", end - 20);
  EXPECT_EQ(parse(text, &op, &status, &error), 1);
  EXPECT_EQ(offset(op), static_cast<long>(end - 20));
  snprintf(text, sizeof text, ".%lX 20", end - 19);
  EXPECT_EQ(parse(text, &op, &status, &error), 0);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(error, "Address out of range\n");
  // A parameter that was not passed has no bytes at all.
  EXPECT_EQ(parse(".0 4 P1", &op, &status, &error), 0);
  EXPECT_EQ(status, 3);
}

TEST_F(DataReference, LiteralBytes) {
  struct Case {
    const char *text;
    const char *bytes;
    int digits, scale;
  };
  const Case kCases[] = {
      {"-12.50", "-1250", 4, -2}, {"7", "+7", 1, 0}, {"+0.5", "+05", 2, -1},
      {"'IT''S'", "IT'S", 0, 0},  {"\"a\"\"b\"", "a\"b", 0, 0}, {"SPACE", " ", 0, 0}, {"QUOTES", "\"", 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    OperandRecord op;
    int status = 0;
    std::string error;
    ASSERT_EQ(parse(c.text, &op, &status, &error), 1) << error;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(op.address), static_cast<size_t>(op.size)), c.bytes);
    EXPECT_EQ(op.digits, c.digits);
    EXPECT_EQ(op.scale, c.scale);
    // Literals live in the literal area.
    EXPECT_GE(op.address, AdbgScratchArea);
    EXPECT_LE(op.address + op.size, AdbgScratchArea + kDbgScratchSize);
  }
}

TEST_F(DataReference, LiteralAreaNeverOverflows) {
  const std::string big = "'" + std::string(150, 'x') + "'";
  OperandRecord op;
  int status = 0;
  std::string error;
  EXPECT_EQ(parse(big, &op, &status, &error), 1);
  EXPECT_EQ(parse(big, &op, &status, &error), 0);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(error, "Literal too long\n");
  // A new command starts the area again.
  AdbgResetLiteralArea();
  EXPECT_EQ(parse(big, &op, &status, &error), 1);
}

TEST_F(DataReference, FailedDecodeChangesNoState) {
  memset(&opA, 0x5A, sizeof opA);
  const OperandRecord before = opA;
  unsigned char slot[18];
  memcpy(slot, p_->xseg, sizeof slot);
  const RegisterArea regs = Arca;
  OperandRecord op;
  int status = 0;
  std::string error;
  EXPECT_EQ(parse("LK", &op, &status, &error), 0);
  EXPECT_EQ(status, 17);
  EXPECT_EQ(memcmp(&opA, &before, sizeof opA), 0);
  EXPECT_EQ(memcmp(slot, p_->xseg, sizeof slot), 0);
  EXPECT_EQ(Arca.index, regs.index);
  EXPECT_EQ(Arca.regA, regs.regA);
  EXPECT_EQ(A_in_debugger, 0);
  // And a good one afterwards leaves them alone too.
  EXPECT_EQ(parse("NAME", &op, &status, &error), 1);
  EXPECT_EQ(memcmp(&opA, &before, sizeof opA), 0);
  EXPECT_EQ(memcmp(slot, p_->xseg, sizeof slot), 0);
}

TEST_F(DataReference, ItemInfoAndHandles) {
  OperandRecord op;
  int status = 0;
  std::string error;
  ItemInfo info;
  ASSERT_EQ(parse("AMOUNT(4)", &op, &status, &error, &info), 1);
  EXPECT_STREQ(info.program, "DREF");
  EXPECT_EQ(info.index, 6);
  EXPECT_EQ(info.subscripts[0], 4);
  const AHandle h = AdbgNewOpHandle(&info);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(AdbgHandleValid(h), 1);
  OperandRecord from_handle;
  memset(&from_handle, 0, sizeof from_handle);
  AdbgHandleOperand(h, &from_handle);
  EXPECT_EQ(from_handle.address, op.address);
  EXPECT_EQ(from_handle.size, 3);
  ASSERT_EQ(parse("ZEROES", &op, &status, &error, &info), 1);
  EXPECT_EQ(info.flags & kItemFigurative, kItemFigurative);
  EXPECT_EQ(info.index, 2);
  H_FREE(h, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(AdbgHandleValid(h), 0);
}

TEST_F(DataReference, Scanners) {
  std::string t = " , 42) rest";
  char *c = t.data();
  long n = 0;
  EXPECT_EQ(AdbgScanNumber(&c, &n), 1);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(*c, ')');
  t = "42x";
  c = t.data();
  EXPECT_EQ(AdbgScanNumber(&c, &n), 0);
  EXPECT_EQ(c, t.data());
  t = "1f40 ";
  c = t.data();
  unsigned long h = 0;
  EXPECT_EQ(AdbgScanHex(&c, &h), 1);
  EXPECT_EQ(h, 0x1F40u);
  EXPECT_EQ(t.substr(0, 4), "1F40");
  char word[61];
  t = "ws_total.5 x";
  c = t.data();
  EXPECT_EQ(AdbgScanWord(&c, word, 60), 1);
  EXPECT_STREQ(word, "WS-TOTAL.5");
  t = "prog.cbl:120 rest";
  c = t.data();
  char file[64];
  EXPECT_EQ(AdbgScanFileLine(&c, file, sizeof file, &n), 1);
  EXPECT_STREQ(file, "prog.cbl");
  EXPECT_EQ(n, 120);
  t = "C:\\src\\p.cbl:7";
  c = t.data();
  EXPECT_EQ(AdbgScanFileLine(&c, file, sizeof file, &n), 1);
  EXPECT_STREQ(file, "C:\\src\\p.cbl");
  EXPECT_EQ(n, 7);
}

TEST_F(DataReference, DisplayAllCollectsEveryMatch) {
  UseDispArray = 1;
  QualifiedName qn{};
  qn.count = 1;
  strcpy(qn.names[0], "TOTAL");
  DebugSymbol *e = AdbgFindSymbol(&qn, nullptr, nullptr);
  UseDispArray = 0;
  EXPECT_NE(e, nullptr);
  ASSERT_EQ(DispArrayCount, 2);
  EXPECT_EQ(DispArrayLoaded, 1);
  std::string names[2] = {DispArray[0].full_name, DispArray[1].full_name};
  std::sort(names, names + 2);
  EXPECT_EQ(names[0], "TOTAL OF CUSTOMER-REC");
  EXPECT_EQ(names[1], "TOTAL OF ORDER-REC");
  AdbgClearDispArray();
}

// Display-all repeats the reference modification for every item of the
// name: both TOTALs are cut to their bytes 2 and 3.
TEST_F(DataReference, DisplayAllAppliesTheReferenceModificationToEveryItem) {
  UseDispArray = 1;
  OperandRecord op;
  int status = 0;
  std::string error;
  EXPECT_EQ(parse("TOTAL(2:2)", &op, &status, &error), 1);
  UseDispArray = 0;
  EXPECT_EQ(status, 0) << error;
  ASSERT_EQ(DispArrayCount, 2);
  long offsets[2] = {static_cast<long>(DispArray[0].op.address - p_->dseg[0]),
                     static_cast<long>(DispArray[1].op.address - p_->dseg[0])};
  std::sort(offsets, offsets + 2);
  EXPECT_EQ(offsets[0], 1);   // TOTAL OF CUSTOMER-REC at 0
  EXPECT_EQ(offsets[1], 15);  // TOTAL OF ORDER-REC at 14
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(DispArray[i].op.size, 2);
    EXPECT_STREQ(DispArray[i].error, "");
  }
  AdbgClearDispArray();
}

// A subscript item whose digits are not all 0 to 9 is refused.
TEST_F(DataReference, ASubscriptItemWithNonnumericDataIsRefused) {
  unsigned char *idx = p_->dseg[0] + 48;
  const unsigned char kept[2] = {idx[0], idx[1]};
  idx[0] = '0';
  idx[1] = 'A';
  OperandRecord op;
  int status = 0;
  std::string error;
  EXPECT_EQ(parse("AMOUNT(IDX)", &op, &status, &error), 0);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(error, "Nonnumeric data in IDX\n");
  idx[0] = kept[0];
  idx[1] = kept[1];
  EXPECT_EQ(parse("AMOUNT(IDX)", &op, &status, &error), 1);
  EXPECT_EQ(offset(op), 21);
}

}  // namespace

// The name a pointer position of a listing line names, as the source view
// highlights it: qualifiers that still name a symbol, an item that occurs
// only with its subscripts.
TEST_F(DataReference, NameAtAPositionOfASourceLine) {
  struct Case {
    const char *text;
    long column;
    int mode;
    int kind;
    const char *name;
    long start;
  } cases[] = {
      {"MOVE NAME OF CUSTOMER-REC TO X", 7, 0, 1, "NAME OF CUSTOMER-REC", 5},
      {"ADD 1 TO total in order-rec.", 11, 0, 1, "total in order-rec", 9},
      // The qualifier that does not fit is left off.
      {"MOVE IDX OF NOWHERE", 5, 0, 1, "IDX", 5},
      {"MOVE AMOUNT (IDX) TO Y", 5, 0, 1, "AMOUNT (IDX)", 5},
      {"MOVE AMOUNT, (3) TO Y", 8, 0, 1, "AMOUNT, (3)", 5},
      {"MOVE AMOUNT TO Y", 5, 0, 0, "", 0},
      {"MOVE AMOUNT (3 TO Y", 5, 0, 0, "", 0},
      {"PERFORM MAIN.", 10, 0, 2, "MAIN", 8},
      {"PERFORM   MAIN.", 7, 1, 2, "MAIN", 10},
      {"PERFORM   MAIN.", 7, 0, 0, "", 0},
      {"MOVE UNKNOWN TO X", 6, 0, 0, "", 0},
      {"SHORT", 40, 0, 0, "", 0},
  };
  for (const Case &c : cases) {
    char name[61] = "x";
    long start = -1;
    EXPECT_EQ(AdbgNameAt(c.text, c.column, c.mode, name, sizeof name, &start), c.kind) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
    if (c.kind) {
      EXPECT_EQ(start, c.start) << c.text;
    }
  }
}

// The Selection items follow the kind of the highlighted name, and each
// composes its command from it.
TEST(SourceHighlight, SelectionItemsAndTheirCommands) {
  AdbgHighlighted = SourceHighlight{"", 0, -1, -1, 0};
  AdbgEnableSelection(0);
  char command[256];
  int in_front = 7;
  EXPECT_EQ(AdbgSelectionCommand(601, command, sizeof command, &in_front), 0);
  EXPECT_EQ(in_front, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(AdbgSelectionItems[i], 0) << 600 + i;

  AdbgHighlighted = SourceHighlight{"NAME OF CUSTOMER-REC", 1, 3, 5, 20};
  AdbgEnableSelection(1);
  const std::string data[] = {"D NAME OF CUSTOMER-REC", "D NAME OF CUSTOMER-REC,X", "M NAME OF CUSTOMER-REC",
                              "wa NAME OF CUSTOMER-REC", "A NAME OF CUSTOMER-REC", "A NAME OF CUSTOMER-REC,X"};
  EXPECT_EQ(AdbgSelectionItems[0], 1);
  for (int code = 601; code <= 609; ++code) {
    const int got = AdbgSelectionCommand(code, command, sizeof command, &in_front);
    EXPECT_EQ(AdbgSelectionItems[code - 600], code <= 606) << code;
    EXPECT_EQ(got, code <= 606) << code;
    if (code <= 606) {
      EXPECT_EQ(command, data[code - 601]) << code;
    }
    EXPECT_EQ(in_front, code == 601 || code == 602) << code;
  }

  AdbgHighlighted = SourceHighlight{"MAIN-LOOP", 2, 8, 8, 9};
  AdbgEnableSelection(2);
  const std::string para[] = {"W MAIN-LOOP", "G MAIN-LOOP", "B MAIN-LOOP"};
  for (int code = 601; code <= 609; ++code) {
    const int got = AdbgSelectionCommand(code, command, sizeof command, &in_front);
    EXPECT_EQ(got, code >= 607) << code;
    if (code >= 607) {
      EXPECT_EQ(command, para[code - 607]) << code;
    }
  }
  EXPECT_EQ(AdbgSelectionCommand(600, command, sizeof command, &in_front), 0);
  EXPECT_EQ(AdbgSelectionCommand(610, command, sizeof command, &in_front), 0);

  // Clearing forgets the name and disables item 600: no item acts then.
  AdbgClearHighlight();
  EXPECT_EQ(AdbgSelectionItems[0], 0);
  EXPECT_LT(AdbgHighlighted.column, 0);
  EXPECT_EQ(AdbgSelectionCommand(607, command, sizeof command, &in_front), 0);
}
