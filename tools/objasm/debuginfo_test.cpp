// The debug information objasm writes: where the header names it in each
// object version, the debug header's words, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "support/library/internal/objfile.h"
#include "support/stdlib/internal/endian.h"
#include "tools/objasm/objasm.h"

namespace {

namespace o = kelmo::obj;

std::string program(int version, const std::string &debug) {
  return "        .program P\n        .version " + std::to_string(version) +
         "\n        .code\nA:      NOP\nB:      NOP\n" + debug + "        .end\n";
}

const char kDebug[] =
    "        .dbgdata \"WORKING-STORAGE SECTION\"\n"
    "        .dbgdata \"X\", \"\\x0a\\x04\\x00\\x00\", level=1\n"
    "        .dbgpara \"B\", B\n"
    "        .dbgpara \"A\", A\n";

TEST(ObjasmDebug, HeaderNamesTheDebugInformationByVersion) {
  struct Case {
    int version;
    bool wide;  // 32-bit block number at 28
  };
  const Case kCases[] = {{50, false}, {60, false}, {61, true}, {73, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version);
    objasm::Result r = objasm::assemble(program(c.version, std::string(kDebug) + "        .dbgfile \"p.cbl\"\n        .dbgline B, 9\n"), "t.cas");
    ASSERT_TRUE(r.ok) << r.error;
    const unsigned char *b = r.bytes.data();
    const std::uint32_t block = c.wide ? kelmo::load_be32(b + 28) : kelmo::load_be16(b + 28);
    ASSERT_GT(block, 1u);
    ASSERT_LE(o::block_offset(block) + 256, r.bytes.size());
    const unsigned char *h = b + o::block_offset(block);
    EXPECT_EQ(kelmo::load_be16(h + 0), 8);   // flags: level trailers
    EXPECT_EQ(kelmo::load_be16(h + 2), 2);   // data items
    EXPECT_EQ(kelmo::load_be16(h + 4), 2);   // paragraphs
    EXPECT_EQ(kelmo::load_be16(h + 6), block + 1);
    EXPECT_EQ(kelmo::load_be16(h + 8), 0);   // no listing
    // "WORKING-STORAGE SECTION", "X", "B", "A" with their NULs: 30 bytes, 2 units.
    EXPECT_EQ(kelmo::load_be16(h + 10), 2);
    EXPECT_EQ(kelmo::load_be16(h + 12), 1);  // source files
    EXPECT_EQ(kelmo::load_be16(h + 18), 1);  // line entries
    EXPECT_EQ(kelmo::load_be16(h + 22), 0);
    // The paragraphs in address order: A (offset 0) before B.
    const unsigned char *s = b + o::block_offset(block + 1);
    const std::string text(reinterpret_cast<const char *>(s), 256);
    EXPECT_LT(text.find(std::string("A\0\x7f", 3)), text.find(std::string("B\0\x7f", 3)));
  }
}

TEST(ObjasmDebug, OlderVersionsUseTheHeaderWords) {
  objasm::Result r = objasm::assemble(program(40, kDebug), "t.cas");
  ASSERT_TRUE(r.ok) << r.error;
  const unsigned char *b = r.bytes.data();
  EXPECT_EQ(kelmo::load_be16(b + 16), 2);  // data items
  EXPECT_EQ(kelmo::load_be16(b + 30), 2);  // paragraphs
  EXPECT_GT(kelmo::load_be16(b + 28), 1);  // first symbol block
  EXPECT_EQ(kelmo::load_be16(b + 38), 0);  // no listing
  EXPECT_EQ(kelmo::load_be16(b + 40), 2);  // names in 16-byte units
}

TEST(ObjasmDebug, Refusals) {
  struct Case {
    const char *source;
    const char *error;
  };
  const Case kCases[] = {
      {"        .dbgdata \"X\", \"0123456789abcdefg\"\n", "descriptor longer than 16 bytes"},
      {"        .dbgdata\n", ".dbgdata needs a name"},
      {"        .dbgpara \"A\"\n", ".dbgpara needs a name and a code label"},
      {"        .dbgline A\n", "wrong number of operands"},
      {"        .dbgdata \"X\", occurs=\"3\"\n", "occurs needs"},
      {"        .dbgwhat\n", "unknown directive"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.source);
    objasm::Result r = objasm::assemble(program(73, c.source), "t.cas");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
  objasm::Result r = objasm::assemble(program(40, "        .dbgfile \"p.cbl\"\n"), "t.cas");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("version 50"), std::string::npos) << r.error;
}

}  // namespace
