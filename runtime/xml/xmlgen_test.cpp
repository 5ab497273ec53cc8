// XML GENERATE called as the compiled statement calls it: "0" to start,
// "1"/"2"/"3" per element, "4" to finish; what lands in the receiving
// item, the count item, XML-CODE and cond2.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cobexec/xml.h"
#include "runtime/internal/edit.h"

namespace {

ArgumentDescriptor arg(const void *p, int64_t size, uint16_t type, int digits = 0, int scale = 0) {
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(const_cast<void *>(p));
  a.a_size = size;
  a.a_type = type;
  a.a_digits = static_cast<uint8_t>(digits);
  a.a_scale = static_cast<int8_t>(scale);
  return a;
}
ArgumentDescriptor text(const char *s) { return arg(s, static_cast<int64_t>(strlen(s)), Alphanum); }

// One generator run over a receiving item of the given size.
struct Gen {
  std::string out;
  int32_t count = -1;
  explicit Gen(size_t size) : out(size, '#') {}
  void call(std::vector<ArgumentDescriptor> args) {
    EXPECT_EQ(c_gen_xml("$GENXML", static_cast<int>(args.size()), args.data(), 0), 0);
  }
  void start() { call({text("0"), arg(out.data(), static_cast<int64_t>(out.size()), Alphanum), arg(&count, 4, NativeSigned, 9)}); }
  std::string written() const { return out.substr(0, static_cast<size_t>(count < 0 ? 0 : count)); }
};

TEST(XmlGenerate, NamesValuesNumbersAndHex) {
  Gen g(200);
  g.start();
  g.call({text("1"), text("1x")});
  g.call({text("3"), text("v"), text("  a<b  ")});
  g.call({text("3"), text("q"), text("&<>\"'")});
  const int32_t half = -5;  // -0.5: a scale of -1 is one decimal place
  g.call({text("3"), text("n"), arg(&half, 4, NativeSigned, 2, -1)});
  const int32_t big = 1234;
  g.call({text("3"), text("m"), arg(&big, 4, NativeSigned, 6, -2)});
  g.call({text("3"), text("t"), text("a\tb")});
  g.call({text("3"), text("s"), text("   ")});
  g.call({text("2"), text("1x")});
  EXPECT_EQ(*Axmlparse_get_xml_code(), 0);
  EXPECT_EQ(g.written(),
            "<_1x><v>a&lt;b</v><q>&amp;&lt;&gt;&quot;&apos;</q><n>-0.5</n><m>12.34</m>"
            "<hex.t>610962</hex.t><s></s></_1x>");
  cond2 = 0;
  g.call({text("4")});
  EXPECT_EQ(cond2, 0);
}

TEST(XmlGenerate, AReceiverOfTenBytesKeepsNine) {
  Gen g(10);
  cond2 = 0;
  g.start();
  g.call({text("3"), text("a"), text("bcdefg")});
  EXPECT_EQ(*Axmlparse_get_xml_code(), 400);
  EXPECT_EQ(cond2, 1);
  // "<a>bcdefg" fits in 9 bytes; the end tag does not, and the last byte
  // is never written.
  EXPECT_EQ(g.count, 9);
  EXPECT_EQ(g.out, "<a>bcdefg#");
  // An escaped run that does not fit moves the position to the end.
  Gen h(8);
  h.start();
  h.call({text("3"), text("a"), text("bcdefg")});
  EXPECT_EQ(h.count, 8);
  EXPECT_EQ(h.out.substr(0, 3), "<a>");
  // Nothing more is written once the code is set.
  h.call({text("1"), text("z")});
  EXPECT_EQ(h.count, 8);
  g.call({text("4")});
}

TEST(XmlGenerate, TablesAreRecordedAndReplayedPerOccurrence) {
  // Three occurrences of 20 bytes, a 4-byte field at the start of each.
  std::string table = std::string("occ1") + std::string(16, '.') + "occ2" + std::string(16, '.') + "occ3" +
                      std::string(16, '.');
  struct Case {
    const char *what;
    int32_t count;
    const char *want;
  };
  const Case kCases[] = {
      {"count 3", 3, "<r><g><d>occ1</d></g><g><d>occ2</d></g><g><d>occ3</d></g></r>"},
      {"count 0 writes the group once", 0, "<r><g><d>occ1</d></g></r>"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Gen g(200);
    g.start();
    g.call({text("1"), text("r")});
    const int32_t stride = 20, zero = 0;
    g.call({text("1"), text("g"), arg(&c.count, 4, NativeSigned, 9), arg(&stride, 4, NativeSigned, 9)});
    g.call({text("3"), text("d"), arg(table.data(), 4, Alphanum)});
    g.call({text("2"), text("g"), arg(&zero, 4, NativeSigned, 9)});
    g.call({text("2"), text("r")});
    EXPECT_EQ(*Axmlparse_get_xml_code(), 0);
    EXPECT_EQ(g.written(), c.want);
    g.call({text("4")});
  }
  // A table of elementary items: the data advances by its own size.
  Gen g(100);
  g.start();
  const int32_t two = 2;
  g.call({text("3"), text("e"), arg("x1x2", 2, Alphanum), arg(&two, 4, NativeSigned, 9)});
  EXPECT_EQ(g.written(), "<e>x1</e><e>x2</e>");
  g.call({text("4")});
}

TEST(XmlGenerate, MissingArgumentsSetTheirCodes) {
  struct Case {
    const char *what;
    std::vector<ArgumentDescriptor> args;
    int32_t code;
  };
  static const int32_t one = 1;
  const Case kCases[] = {
      {"no arguments", {}, 600},
      {"start without receiving item", {text("0")}, 601},
      {"start tag without name", {text("1")}, 602},
      {"a count without a stride", {text("1"), text("g"), arg(&one, 4, NativeSigned, 9)}, 602},
      {"end tag without name", {text("2")}, 602},
      {"data element without data", {text("3"), text("d")}, 603},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    *Axmlparse_get_xml_code() = 0;
    std::vector<ArgumentDescriptor> a = c.args;
    EXPECT_EQ(c_gen_xml("$GENXML", static_cast<int>(a.size()), a.data(), 0), 0);
    EXPECT_EQ(*Axmlparse_get_xml_code(), c.code);
  }
}

}  // namespace
