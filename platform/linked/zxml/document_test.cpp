// The document model: walking a parsed tree, values under the option bits,
// attributes, sibling positions, handles after release, and documents that
// ask for external entities or a DTD.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "zxml/axml.h"

namespace {

// The byte count comes from the string's size, so a zero byte inside would be kept. Don't pass an
// empty string: length 0 makes AxmlParser_new take its source as a file path instead of as XML
// text.
AxmlHandle parse_text(const std::string &text, int32_t options) {
  return AxmlParser_new(text.c_str(), options, static_cast<int32_t>(text.size()));
}

// The xfd prefix is never declared, so this parses only while names are taken as written, without
// namespace processing. The line breaks and indents between the elements are text of the top
// element.
const char kDoc[] =
    "<?xml version=\"1.0\"?>\n"
    "<xfd:xfdfile>\n"
    "  <xfd:key xfd:segment-count=\"1\" xfd:duplicates-allowed=\"true\"> one </xfd:key>\n"
    "  <xfd:other/>\n"
    "  <xfd:key>two<!-- c --><b>x</b>more</xfd:key>\n"
    "</xfd:xfdfile>\n";

TEST(AxmlDocument, WalksElementsAttributesAndPositions) {
  const AxmlHandle d = parse_text(kDoc, AXML_TRIM_VALUES | AXML_SKIP_BLANKS);
  ASSERT_NE(d, 0u) << AxmlParser_error(0, nullptr);
  const AxmlHandle top = AxmlParser_top_element(d);
  ASSERT_NE(top, 0u);
  EXPECT_STREQ(AxmlElem_name(top), "xfd:xfdfile");
  int32_t length = -1;
  // The length starts at -1 so that the 0 below proves the call stored it.
  EXPECT_STREQ(AxmlElem_value(top, &length), "");  // white space only, skipped
  EXPECT_EQ(length, 0);

  const AxmlHandle k1 = AxmlElem_first_child(top);
  EXPECT_STREQ(AxmlElem_name(k1), "xfd:key");
  EXPECT_STREQ(AxmlElem_value(k1, &length), "one");
  EXPECT_EQ(length, 3);
  ASSERT_EQ(AxmlElem_attribute_count(k1), 2);
  EXPECT_STREQ(AxmlElem_attribute_name(k1, 1), "xfd:duplicates-allowed");
  EXPECT_STREQ(AxmlElem_attribute_value(k1, 0), "1");
  // Index 2 equals the count, the first index out of range. The null must also leave
  // AXML_E_NOT_FOUND behind, read back next before another call can replace it.
  EXPECT_EQ(AxmlElem_attribute_name(k1, 2), nullptr);
  int32_t number = 0;
  AxmlElem_error(k1, &number);
  EXPECT_EQ(number, AXML_E_NOT_FOUND);

  const AxmlHandle other = AxmlElem_next_sibling(k1);
  const AxmlHandle k2 = AxmlElem_next_sibling(other);
  EXPECT_EQ(AxmlElem_next_sibling(k2), 0u);
  // Positions count only earlier siblings of the same name: xfd:other stands second but is the
  // first of its name, and k2 is third but has just k1 before it.
  EXPECT_EQ(AxmlElem_sibling_position(k1), 0);
  EXPECT_EQ(AxmlElem_sibling_position(other), 0);
  EXPECT_EQ(AxmlElem_sibling_position(k2), 1);
  // The element's own text runs, the child's excluded.
  EXPECT_STREQ(AxmlElem_value(k2, nullptr), "twomore");
  EXPECT_STREQ(AxmlElem_value(AxmlElem_first_child(k2), nullptr), "x");
  EXPECT_EQ(AxmlElem_first_child(other), 0u);

  ASSERT_EQ(AxmlParser_release(d), 1);
  // The handles died with the document.
  EXPECT_EQ(AxmlElem_name(k1), nullptr);
  // A stale document handle is refused, so a second release returns 0 and frees nothing twice.
  EXPECT_EQ(AxmlParser_top_element(d), 0u);
  EXPECT_EQ(AxmlParser_release(d), 0);
  // A document handle is no element, an element no document.
}

TEST(AxmlDocument, OptionBitsShapeValues) {
  // The value of a comes in two runs, one before and one after b: the text with its blanks, then
  // two blanks alone. With no options they join to four trailing blanks; AXML_SKIP_BLANKS drops
  // the second run whole but leaves the first untouched, so two remain. In Latin-1 the two bytes
  // C3 A9 become the single byte E9.
  const std::string text = "<a>  x\xC3\xA9  <b/>  </a>";
  struct Case {
    int32_t options;
    const char *value;
  };
  const Case kCases[] = {
      {0, "  x\xC3\xA9    "},
      {AXML_TRIM_VALUES, "x\xC3\xA9"},
      {AXML_SKIP_BLANKS, "  x\xC3\xA9  "},
      {AXML_LATIN1 | AXML_TRIM_VALUES, "x\xE9"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.options);
    const AxmlHandle d = parse_text(text, c.options);
    ASSERT_NE(d, 0u);
    EXPECT_STREQ(AxmlElem_value(AxmlParser_top_element(d), nullptr), c.value);
    AxmlParser_release(d);
  }
}

TEST(AxmlDocument, FailuresRecordTheirError) {
  struct Case {
    const char *what;
    std::string text;
    int32_t error;
  };
  const Case kCases[] = {
      {"not well-formed", "<a><b></a>", AXML_E_SYNTAX},
      {"no document element", "<?xml version=\"1.0\"?>", AXML_E_SYNTAX},
      {"external DTD", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", AXML_E_EXTERNAL},
      {"public DTD", "<!DOCTYPE a PUBLIC \"-//x//y\" \"a.dtd\"><a/>", AXML_E_EXTERNAL},
      {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>&e;</a>",
       AXML_E_EXTERNAL},
      {"external parameter entity",
       "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><a/>", AXML_E_EXTERNAL},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The second value sets every bit but the sign, showing that no option, named or not, lifts a
    // refusal or changes its error number.
    for (int32_t options : {0, 0x7FFFFFFF}) {
      EXPECT_EQ(parse_text(c.text, options), 0u);
      int32_t number = 0;
      EXPECT_STRNE(AxmlParser_error(0, &number), "No error");
      EXPECT_EQ(number, c.error);
    }
  }
  // Length 0 makes the source a path.
  EXPECT_EQ(AxmlParser_new("/nonexistent/x.xml", 0, 0), 0u);
  int32_t number = 0;
  AxmlParser_error(0, &number);
  EXPECT_EQ(number, AXML_E_OPEN);
  // A null source is accepted just with length 0, where it makes an empty document; with a
  // positive length it fails, as does a negative length.
  EXPECT_EQ(AxmlParser_new(nullptr, 0, 5), 0u);
  EXPECT_EQ(AxmlParser_new("<a/>", 0, -1), 0u);
}

TEST(AxmlDocument, InternalEntitiesExpandAndFilesParse) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array.
  char path[] = "/tmp/axmlXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "<!DOCTYPE a [<!ENTITY e \"in\">]><a k='&e;'>&e;&amp;</a>";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  const AxmlHandle d = AxmlParser_new(path, 0, 0);
  // The file is removed before the assertion below, which would otherwise leave it behind when it
  // ends the test early.
  unlink(path);
  ASSERT_NE(d, 0u) << AxmlParser_error(0, nullptr);
  const AxmlHandle a = AxmlParser_top_element(d);
  EXPECT_STREQ(AxmlElem_value(a, nullptr), "in&");
  EXPECT_STREQ(AxmlElem_attribute_value(a, 0), "in");
  EXPECT_EQ(AxmlElem_first_child(AxmlParser_top_element(d) + 1000), 0u);
  int32_t number = 0;
  // Handle 0 is enough to ask for the last error, here the one left by the made-up handle above.
  AxmlElem_error(0, &number);
  EXPECT_EQ(number, AXML_E_HANDLE);
  AxmlParser_release(d);
}

}  // namespace
