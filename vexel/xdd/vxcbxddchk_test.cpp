// The runtime's XDD checks over XDD files: record lengths, record types
// by their filters, field values through the SQL conversion, the restart
// after a failing field, and files that are no XDD.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vexel/vxatrd.h"
#include "vexel/vxcbfsi.h"

extern "C" {
// These tests write an XDD text to a temporary file, open it through the C functions and run
// tables of records against the handle. The fixture keeps the file names and removes the files
// after each test. Results below 1000 are compared exactly, while a field that fails to convert is
// expected to give 1000 or more, with its offset, its size and the start of its message.
void *vx_XDDOpen(int signconv, const char *text);
void *vx_XDDOpenX(int signconv, const char *text, char log);
int32_t vx_XDDCheck(void *hdl, char *buffer, int32_t buflen, char *msg, int32_t *offset, int32_t *size,
                    int32_t *type);
// With C linkage the linker matches names only, so a changed parameter list in the definition must
// be repeated here by hand.
int32_t vx_XDDCheckX(void *hdl, char *buffer, int32_t buflen, char *msg, int32_t *offset, int32_t *size,
                     int32_t *type, int32_t *schema);
int32_t vx_XDDClose(void *hdl);
}

namespace {

// No offsets are given, so the sizes place the fields: NUM at 0, NAME at 4 and QTY at 8, 12 bytes
// in all.
const char kSingle[] =
    "<table name=\"CUST\" minRecLen=\"12\" maxRecLen=\"12\">\n"
    " <schema name=\"CUST\" size=\"12\">\n"
    "  <field name=\"NUM\" size=\"4\" type=\"NumUnsigned\" digits=\"4\" scale=\"0\"/>\n"
    "  <field name=\"NAME\" size=\"4\" type=\"Alphanum\" digits=\"4\" scale=\"0\"/>\n"
    "  <field name=\"QTY\" size=\"4\" type=\"NumUnsigned\" digits=\"4\" scale=\"0\"/>\n"
    " </schema>\n"
    "</table>\n";

// The first byte selects the layout. In T_2 the number QTY follows it at offset 1, so only records
// of type B can fail on letters there.
const char kMulti[] =
    "<table name=\"M\" minRecLen=\"10\" maxRecLen=\"10\">\n"
    " <filters>\n"
    "  <field name=\"RT\" offset=\"0\" size=\"1\" type=\"Alphanum\" digits=\"1\" scale=\"0\"/>\n"
    "  <field name=\"REST\" offset=\"1\" size=\"9\" type=\"Alphanum\" digits=\"9\" scale=\"0\"/>\n"
    "  <filter number=\"1\" table=\"T_1\"><eq><field>RT</field><value>\"A\"</value></eq></filter>\n"
    "  <filter number=\"2\" table=\"T_2\"><eq><field>RT</field><value>\"B\"</value></eq></filter>\n"
    " </filters>\n"
    " <schema name=\"T_1\" size=\"10\" filter=\"1\">\n"
    "  <field name=\"RT\" size=\"1\" type=\"Alphanum\" digits=\"1\" scale=\"0\"/>\n"
    "  <field name=\"TXT\" size=\"9\" type=\"Alphanum\" digits=\"9\" scale=\"0\"/>\n"
    " </schema>\n"
    " <schema name=\"T_2\" size=\"10\" filter=\"2\">\n"
    "  <field name=\"RT\" size=\"1\" type=\"Alphanum\" digits=\"1\" scale=\"0\"/>\n"
    "  <field name=\"QTY\" size=\"4\" type=\"NumUnsigned\" digits=\"4\" scale=\"0\"/>\n"
    "  <field name=\"PAD\" size=\"5\" type=\"Alphanum\" digits=\"5\" scale=\"0\"/>\n"
    " </schema>\n"
    "</table>\n";

// Removes the files and ends the thread's runtime state after each test, also when an ASSERT has
// left the test early.
class XddCheck : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string &f : files_) unlink(f.c_str());
    vxThrdTerm();  // the evaluator's value stack is the thread's
  }
  // Creates a file under a unique name, writes the text without its closing NUL, and returns the
  // path. The name is stored for TearDown.
  std::string file(const char *text) {
    char name[] = "/tmp/xddchkXXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
    close(fd);
    files_.push_back(name);
    return name;
  }
  std::vector<std::string> files_;
};

TEST_F(XddCheck, SingleLayoutLengthsAndFields) {
  // A blank-padded COBOL path is taken without its blanks.
  std::string path = file(kSingle) + "    ";
  void *h = vx_XDDOpen('A', path.c_str());
  ASSERT_NE(h, nullptr);
  struct Case {
    const char *what;
    std::string record;
    // A negative result stands for any conversion code; the exact number is not fixed here.
    int32_t result, offset, size, type;
    const char *msg_begin;
  };
  const Case kCases[] = {
      {"valid", "1234abcd0042", 0, 0, 0, 0, ""},
      {"one byte short", "1234abcd004", 4, 0, 0, 0, ""},
      {"one byte long", "1234abcd00420", 5, 0, 0, 0, ""},
      {"letters in QTY", "1234abcd00x2", -1, 8, 4, 1, "[0] QTY "},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string rec = c.record;
    // The old text and the 99s show that the call sets its outputs. They also show that
    // vx_XDDCheck ignores the offset on entry: taken as a start, 99 would skip all fields, and the
    // letters in QTY would pass.
    char msg[256] = "stale";
    int32_t offset = 99, size = 99, type = 99;
    int32_t r = vx_XDDCheck(h, rec.data(), static_cast<int32_t>(rec.size()), msg, &offset, &size, &type);
    if (c.result >= 0) {
      EXPECT_EQ(r, c.result);
    } else {
      EXPECT_GE(r, 1000);  // the conversion's code
    }
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, c.type);
    // Only the beginning is compared, because the rest is the conversion's own wording.
    EXPECT_EQ(std::string(msg).substr(0, std::strlen(c.msg_begin)), c.msg_begin);
  }
  // Started after the failing field, the check goes on from there.
  std::string bad = "12x4abcd00x2";
  int32_t offset = -1, size = 0, type = 0, schema = 0;
  char msg[256];
  int32_t first = vx_XDDCheckX(h, bad.data(), 12, msg, &offset, &size, &type, &schema);
  EXPECT_GE(first, 1000);
  EXPECT_EQ(offset, 0);  // NUM: at offset 0, so checked when starting at -1
  EXPECT_STREQ(std::string(msg).substr(0, 8).c_str(), "[0] NUM ");
  int32_t next = vx_XDDCheckX(h, bad.data(), 12, msg, &offset, &size, &type, &schema);
  EXPECT_GE(next, 1000);
  EXPECT_EQ(offset, 8);
  EXPECT_EQ(vx_XDDClose(h), 1);
  // Closing a null handle is allowed and also gives 1.
  EXPECT_EQ(vx_XDDClose(nullptr), 1);
}

// An A or B record passes through its own layout, and C fits neither filter and gives 1. For the
// bad B record, layout 1 does not match, layout 2 fails on QTY, and schema reports 2.
TEST_F(XddCheck, MultiLayoutRecordTypes) {
  void *h = vx_XDDOpenX('A', file(kMulti).c_str(), 0);
  ASSERT_NE(h, nullptr);
  struct Case {
    const char *what;
    std::string record;
    int32_t result, schema;
  };
  const Case kCases[] = {
      {"layout 1", "Aanything ", 0, 0},
      {"layout 2", "B0012pad  ", 0, 0},
      {"no layout", "Cxxxxxxxxx", 1, 0},
      {"letters in layout 2", "Bab12pad  ", -1, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string rec = c.record;
    char msg[256] = {0};
    // Set afresh for each record, since offset and schema are read on entry as the place to start.
    int32_t offset = -1, size = 0, type = 0, schema = 0;
    int32_t r = vx_XDDCheckX(h, rec.data(), 10, msg, &offset, &size, &type, &schema);
    if (c.result >= 0) {
      EXPECT_EQ(r, c.result);
    } else {
      EXPECT_GE(r, 1000);
      EXPECT_EQ(std::string(msg).substr(0, 8), "[2] QTY ");
      EXPECT_EQ(offset, 1);
      EXPECT_EQ(size, 4);
    }
    EXPECT_EQ(schema, c.schema);
  }
  // A first layout number past the last matches nothing.
  std::string rec = "Aanything ";
  // There are two filters, so 3 is one past the last. The call also shows that msg and the other
  // outputs may be null.
  int32_t schema = 3;
  EXPECT_EQ(vx_XDDCheckX(h, rec.data(), 10, nullptr, nullptr, nullptr, nullptr, &schema), 1);
  vx_XDDClose(h);
}

// Four ways for an open to give null: elements left open, a file that does not exist, a path of
// blanks only, which is empty once trimmed, and a null path. The first also checks that the
// runtime's errno is set.
TEST_F(XddCheck, FilesThatAreNoXdd) {
  EXPECT_EQ(vx_XDDOpen('A', file("<table name=\"x\"><schema>").c_str()), nullptr);
  EXPECT_EQ(*vxAstdlib_f_errno(), 31);
  EXPECT_EQ(vx_XDDOpen('A', "/nonexistent/file.xdd"), nullptr);
  EXPECT_EQ(vx_XDDOpen('A', "    "), nullptr);
  EXPECT_EQ(vx_XDDOpen('A', nullptr), nullptr);
}

}  // namespace
