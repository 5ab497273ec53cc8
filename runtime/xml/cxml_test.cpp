// C$XML called as programs call it: documents built, written, read back
// and walked; the declaration, comments and instructions; searches by
// regular expression and literally; the error state; refused arguments.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/xml.h"
#include "kelmo/statusw.h"
#include "runtime/internal/argtesting.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::Args;
using cobexec::testing::in_child;

// The descriptors are copied but still point to the same storage, so a test can read outputs
// through its own descriptor after the call. The result is the routine's return code, not its C
// return value.
long xml(std::vector<ArgumentDescriptor> a) {
  EXPECT_EQ(c_read_xml("C$XML", static_cast<int>(a.size()), a.data(), 0), 0);
  return *Astdlib_return_code();
}
std::string str(const ArgumentDescriptor &a) { return std::string(reinterpret_cast<char *>(a.a_address), static_cast<size_t>(a.a_size)); }
// Copies the four bytes out, so the storage need not be aligned for an integer.
int32_t num(const ArgumentDescriptor &a) {
  int32_t v;
  memcpy(&v, a.a_address, 4);
  return v;
}

// Gives an empty string when the file cannot be opened, which then shows as a failed comparison.
std::string read_all(const std::string &path) {
  std::string s;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  fclose(f);
  return s;
}

// The error state as operation 9 reports it.
std::pair<long, std::string> error_state() {
  Args a;
  // Filled with asterisks, so that a text left unwritten could not pass for a blank one.
  ArgumentDescriptor out = a.text(std::string(60, '*'));
  const long n = xml({a.num(9), out});
  std::string t = str(out);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return {n, t};
}

// Builds a document through handles alone, writes and releases it, then reads the file into a new
// document and walks that. The second half therefore depends on each value the first half stored,
// and on the exact file text checked between them.
TEST(CXml, BuildWriteReadAndWalk) {
  Args a;
  const long doc = xml({a.num(14)});
  ASSERT_GT(doc, 0);
  // Handles come back as long but are passed as 32-bit numbers, hence the casts throughout.
  const int32_t d = static_cast<int32_t>(doc);
  // A name is handed on from its first non-space character.
  const long top = xml({a.num(27), a.num(d), a.text("  root")});
  ASSERT_GT(top, 0);
  const long item = xml({a.num(27), a.num(static_cast<int32_t>(top)), a.text("item"), a.text("v1")});
  ASSERT_GT(item, 0);
  const int32_t it = static_cast<int32_t>(item);
  EXPECT_EQ(xml({a.num(29), a.num(it), a.text("id"), a.text("7&")}), 1);
  // The length 1 stores only the "x" of "xyz". The expected 2 is the number of the new attribute,
  // which operation 26 below uses to give it the value "new".
  EXPECT_EQ(xml({a.num(29), a.num(it), a.text("kind"), a.text("xyz"), a.num(1)}), 2);
  const long second = xml({a.num(28), a.num(it), a.text("item"), a.text("v2<")});
  ASSERT_GT(second, 0);
  EXPECT_EQ(xml({a.num(31), a.num(static_cast<int32_t>(top)), a.text("hello")}), 1);
  // The document has no instruction yet, so setting number 1 adds it. Both texts lose their outer
  // spaces and appear in the file as "pi" and "d".
  EXPECT_EQ(xml({a.num(38), a.num(d), a.num(1), a.text(" pi "), a.text(" d  ")}), 1);
  EXPECT_EQ(xml({a.num(40), a.num(d), a.text("1.0")}), 1);
  EXPECT_EQ(xml({a.num(44), a.num(d), a.text("yes ")}), 1);
  EXPECT_EQ(xml({a.num(47), a.num(d), a.text("<!DOCTYPE root>")}), 1);
  EXPECT_EQ(xml({a.num(26), a.num(it), a.num(2), a.text("new")}), 1);

  char path[] = "/tmp/cxmlXXXXXX";
  // mkstemp creates the file to reserve its name; the descriptor is closed because operation 35
  // opens it by name.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(xml({a.num(35), a.num(d), a.text(path)}), 1);
  // The & and < stored as plain characters must come out escaped, and operation 8 has to give "7&"
  // back after reading.
  EXPECT_EQ(read_all(path),
            "<?xml version=\"1.0\" standalone=\"yes\"?>\n<?pi d?>\n<!DOCTYPE root>\n<root><!--hello-->\n"
            "  <item id=\"7&amp;\" kind=\"new\">v1</item>\n  <item>v2&lt;</item>\n</root>\n");

  ArgumentDescriptor handle = a.num(d);
  EXPECT_EQ(xml({a.num(2), handle}), 1);
  EXPECT_EQ(num(handle), 0);  // the handle argument is cleared

  const long back = xml({a.num(1), a.text(path)});
  // Removed before the handle is checked, so a failed read leaves no file behind. The document no
  // longer needs the file from here on.
  unlink(path);
  ASSERT_GT(back, 0);
  const int32_t b = static_cast<int32_t>(back);
  ArgumentDescriptor out = a.text(std::string(20, '*'));
  EXPECT_EQ(xml({a.num(39), a.num(b), out}), 1);
  EXPECT_EQ(str(out), "1.0" + std::string(17, ' '));
  EXPECT_EQ(xml({a.num(43), a.num(b), out}), 1);
  EXPECT_EQ(str(out), "yes" + std::string(17, ' '));
  // "<!DOCTYPE root>" has 15 characters; in the item of 20 below, five spaces follow them.
  EXPECT_EQ(xml({a.num(45), a.num(b)}), 15);
  EXPECT_EQ(xml({a.num(46), a.num(b), out}), 1);
  EXPECT_EQ(str(out), "<!DOCTYPE root>     ");
  EXPECT_EQ(xml({a.num(36), a.num(b)}), 1);  // one instruction
  ArgumentDescriptor target = a.text("....."), data = a.text(".....");
  EXPECT_EQ(xml({a.num(37), a.num(b), a.num(1), target, data}), 1);
  EXPECT_EQ(str(target), "pi   ");
  EXPECT_EQ(str(data), "d    ");

  // The document form: operation 3 on the document starts at its top.
  const long first = xml({a.num(3), a.num(b)});
  ASSERT_GT(first, 0);
  const int32_t f = static_cast<int32_t>(first);
  ArgumentDescriptor name = a.text("########"), value = a.text("########"), length = a.num(-1);
  EXPECT_EQ(xml({a.num(6), a.num(f), name, value, length}), 1);
  EXPECT_EQ(str(name), "item    ");
  EXPECT_EQ(str(value), "v1      ");
  EXPECT_EQ(num(length), 2);
  EXPECT_EQ(xml({a.num(7), a.num(f)}), 2);
  EXPECT_EQ(xml({a.num(8), a.num(f), a.num(1), name, value, length}), 1);
  EXPECT_EQ(str(name), "id      ");
  EXPECT_EQ(str(value), "7&      ");
  const long next = xml({a.num(4), a.num(f)});
  ASSERT_GT(next, 0);
  // One step forward and one back must give the very same number, so an element keeps its handle
  // between calls.
  EXPECT_EQ(xml({a.num(13), a.num(static_cast<int32_t>(next))}), first);
  const long parent = xml({a.num(5), a.num(f)});
  ArgumentDescriptor comment = a.text("##########"), clen = a.num(0);
  // Return code 0 is the expected success here, since operation 24 reports through its outputs.
  EXPECT_EQ(xml({a.num(24), a.num(static_cast<int32_t>(parent)), comment, clen}), 0);
  EXPECT_EQ(str(comment), "hello     ");
  EXPECT_EQ(num(clen), 5);
  // A walk past the last element takes the library's error.
  EXPECT_EQ(xml({a.num(4), a.num(static_cast<int32_t>(next))}), 0);
  EXPECT_NE(error_state().first, 0);
  // Deleting an element and an attribute.
  EXPECT_EQ(xml({a.num(32), a.num(f), a.num(2)}), 1);
  EXPECT_EQ(xml({a.num(7), a.num(f)}), 1);
  // With the second item gone the first has no next sibling, which the following call confirms
  // with 0.
  EXPECT_EQ(xml({a.num(33), a.num(static_cast<int32_t>(next))}), 1);
  EXPECT_EQ(xml({a.num(4), a.num(f)}), 0);
  // The handle goes in as a temporary argument, so only that is cleared; b keeps the old number
  // for the stale call that follows.
  EXPECT_EQ(xml({a.num(2), a.num(b)}), 1);
  // A released document is gone: its handle neither element nor document.
  EXPECT_EQ(xml({a.num(3), a.num(b)}), 0);
  EXPECT_NE(error_state().first, 0);
}

TEST(CXml, StandaloneFromText) {
  struct Case {
    const char *given;
    const char *stored;  // what operation 43 gives back
  };
  // Covers either case, trailing spaces, a blank item and one too short to be "yes"; the last two
  // must read back as spaces.
  const Case kCases[] = {{"yes ", "yes"}, {"No", "no"}, {"nO  ", "no"}, {"YES", "yes"}, {"    ", ""}, {"y", ""}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.given);
    Args a;
    const int32_t d = static_cast<int32_t>(xml({a.num(14)}));
    EXPECT_EQ(xml({a.num(44), a.num(d), a.text(c.given)}), 1);
    ArgumentDescriptor out = a.text("#####");
    EXPECT_EQ(xml({a.num(43), a.num(d), out}), 1);
    EXPECT_EQ(str(out), std::string(c.stored) + std::string(5 - strlen(c.stored), ' '));
    xml({a.num(2), a.num(d)});
  }
}

// Passes the same arguments to each call, so the position one call stores in pos is where the next
// one starts.
TEST(CXml, AttributeSearchWalksTheMatches) {
  Args a;
  // The attribute b between the two matches makes the second position 3, which shows that
  // positions count all attributes and not only matching ones.
  const std::string text = "<r><e a1=\"x\" b=\"y\" a2=\"z\"/><e/></r>";
  const int32_t d = static_cast<int32_t>(xml({a.num(11), a.text(text)}));
  ASSERT_GT(d, 0);
  const int32_t e = static_cast<int32_t>(xml({a.num(3), a.num(d)}));
  ASSERT_GT(e, 0);
  ArgumentDescriptor pos = a.num(0), name = a.text("...."), value = a.text("...."), length = a.num(-1);
  // The zero byte ends the pattern. If "zz" were taken as part of it, neither a1 nor a2 would
  // match.
  ArgumentDescriptor pattern = a.text(std::string("^a") + '\0' + "zz");
  EXPECT_EQ(xml({a.num(15), a.num(e), pattern, a.num(0), pos, name, value, length}), 1);
  EXPECT_EQ(num(pos), 1);
  EXPECT_EQ(str(name), "a1  ");
  EXPECT_EQ(str(value), "x   ");
  EXPECT_EQ(num(length), 1);
  EXPECT_EQ(xml({a.num(15), a.num(e), pattern, a.num(0), pos, name, value, length}), 1);
  EXPECT_EQ(num(pos), 3);
  EXPECT_EQ(str(name), "a2  ");
  // Starting from 3, past the last attribute, finds nothing; the position returns to 0 and the
  // other outputs are cleared.
  EXPECT_EQ(xml({a.num(15), a.num(e), pattern, a.num(0), pos, name, value, length}), 0);
  EXPECT_EQ(num(pos), 0);
  EXPECT_EQ(str(name), "    ");
  EXPECT_EQ(num(length), 0);
  // Running out of matches is not an error, unlike the pattern below that does not compile.
  EXPECT_EQ(error_state(), std::make_pair(0L, std::string("No error")));
  // A pattern that does not compile.
  EXPECT_EQ(xml({a.num(15), a.num(e), a.text("a("), a.num(0), pos}), 0);
  EXPECT_EQ(error_state(), std::make_pair(15L, std::string("The regular expression given caused an error")));
  xml({a.num(2), a.num(d)});
}

TEST(CXml, ElementSearches) {
  Args a;
  const std::string text =
      "<r><items k=\"1\">one</items><item k=\"22\" j=\"q\">two</item><x>items</x></r>";
  const int32_t d = static_cast<int32_t>(xml({a.num(11), a.text(text)}));
  ASSERT_GT(d, 0);
  // The three handles are taken by walking, so that each search result can be compared with a
  // known element.
  const int32_t first = static_cast<int32_t>(xml({a.num(3), a.num(d)}));
  const int32_t second = static_cast<int32_t>(xml({a.num(4), a.num(first)}));
  const int32_t third = static_cast<int32_t>(xml({a.num(4), a.num(second)}));
  struct Case {
    int op;
    const char *pattern;
    int32_t flags;
    bool from_first;  // start at the first child itself (20-23) instead of the document
    int32_t want;
  };
  // The first two rows differ in effect because "items" comes before "item": the expression
  // "^item" stops at the first element, while the literal "item" passes over it to the second.
  const Case kCases[] = {
      {16, "^item", 0, false, first},     // names
      {16, "item", 0x20, false, second},  // literally
      {16, "ITEM$", 1, false, second},    // ignoring case
      {17, "^t", 0, false, second},       // values
      {17, "items", 0x20, false, third},
      {18, "^j$", 0, false, second},      // attribute names
      {19, "^2+$", 0, false, second},     // attribute values
      {19, "3", 0, false, 0},
      {20, "^x$", 0, true, third},        // from the element on
      {21, "one", 0, true, first},
      {22, "k", 0x20, true, first},
      {23, "q", 0x20, true, second},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + c.pattern);
    std::string p = c.pattern;
    // The added zero byte lets the pattern be used in place, ended at exactly this point.
    p += '\0';
    // Operations 20 to 23 get the first child itself, as they test the given element too; the
    // others get the document and begin below its top element.
    EXPECT_EQ(xml({a.num(c.op), a.num(c.from_first ? first : d), a.text(p), a.num(c.flags)}), c.want);
    EXPECT_EQ(error_state(), std::make_pair(0L, std::string("No error")));
  }
  xml({a.num(2), a.num(d)});
}

// Each case runs in a child process because a refused argument ends the process. The child would
// return 0 if the call came back, so 255 shows that it did not.
TEST(CXml, RefusedArgumentsStopTheRun) {
  struct Case {
    const char *what;
    std::vector<int32_t> numbers;
  };
  // The first number of each case is the operation. Operation 6 needs four arguments and gets
  // three; the last case has enough arguments and is refused only inside the operation, for its
  // number 0.
  const Case kCases[] = {
      {"operation 0", {0}},
      {"operation 48", {48}},
      {"operation 6 with too few arguments", {6, 1, 0}},
      {"attribute number 0", {32, 1, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const int code = in_child([&] {
      Args a;
      std::vector<ArgumentDescriptor> args;
      for (int32_t n : c.numbers) args.push_back(a.num(n));
      c_read_xml("C$XML", static_cast<int>(args.size()), args.data(), 0);
      return 0;
    });
    EXPECT_EQ(code, 255);
  }
}

}  // namespace
