// Documents built and changed through the calls, written and read back;
// the declaration, comments, processing instructions and the document type
// text; re-reading a file; what the calls refuse.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "zxml/axml.h"
#include "zxml/xmlparse.h"

namespace {

// Exercises the handle calls from outside, as a program using the library would: each test makes a
// document, works on it through its handles and compares return values, error numbers and exact
// file bytes. The file tests go through a fresh temporary path, where the helpers below put and
// fetch raw bytes, so that what a write produced is checked apart from the parser. Handles are
// released and files unlinked at the end of each test. The last test leaves the document calls
// aside and checks the expat entry points and the table of error names.
std::string temp_path() {
  char path[] = "/tmp/axmlwXXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

// A file that cannot be opened gives an empty string, so the comparison in the test fails there
// instead of here. Binary mode keeps line ends as they were written.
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

// ASSERT_NE returns from the enclosing function, which therefore has to be void; the calling test
// goes on after it. Opening with "wb" cuts the file to nothing, so a second call replaces the
// earlier text.
void write_all(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// The library keeps one error for all handles, so handle 0 serves here. Calls that succeed mostly
// leave the error as it was; read it right after the call that failed.
int32_t last_error() {
  int32_t n = 0;
  AxmlParser_error(0, &n);
  return n;
}

TEST(AxmlBuild, BuildWriteAndReadBack) {
  // A null source with length 0 asks for an empty document, which has no top element until one is
  // set.
  const AxmlHandle d = AxmlParser_new(nullptr, 0, 0);
  ASSERT_NE(d, 0u);
  EXPECT_TRUE(AxmlParser_is_parser(d));
  EXPECT_EQ(AxmlParser_top_element(d), 0u);
  const AxmlHandle top = AxmlParser_set_top_element(d, "top");
  ASSERT_NE(top, 0u);
  EXPECT_EQ(AxmlParser_set_top_element(d, "again"), 0u);
  EXPECT_EQ(last_error(), AXML_E_EXISTS);
  const AxmlHandle a = AxmlElem_add_child(top, "a");
  const AxmlHandle c = AxmlElem_add_child(top, "c");
  // The children are a and c at this point; b lands at index 1, and the three checks after this
  // look at its links from both sides.
  const AxmlHandle b = AxmlElem_add_sibling(a, "b");  // goes between a and c
  EXPECT_EQ(AxmlElem_next_sibling(a), b);
  EXPECT_EQ(AxmlElem_prev_sibling(c), b);
  EXPECT_EQ(AxmlElem_parent(b), top);
  EXPECT_EQ(AxmlElem_add_sibling(top, "x"), 0u);
  // The 9 counts bytes: three for the comparison, a space, the ampersand, a space and three for
  // the quoted digit.
  EXPECT_EQ(AxmlElem_set_value(a, "1<2 & \"3\"", 9, 0), 1);
  // A successful add returns the number of the new attribute counted from 1, so k gives 1 and j
  // gives 2; 0 means refused.
  EXPECT_EQ(AxmlElem_add_attribute(b, "k", "v\"<\t"), 1);
  EXPECT_EQ(AxmlElem_add_attribute(b, "j", "w"), 2);
  EXPECT_EQ(AxmlElem_add_attribute(b, "k", "again"), 0);
  EXPECT_EQ(AxmlElem_modify_attribute(b, 2, "W"), 1);  // numbered from 1
  // Number 3 becomes index 2, one past the two attributes that b holds.
  EXPECT_EQ(AxmlElem_modify_attribute(b, 3, "W"), 0);
  EXPECT_EQ(AxmlElem_append_comment(c, "in c"), 1);
  EXPECT_EQ(AxmlParser_append_comment(d, "head"), 1);
  EXPECT_EQ(AxmlParser_set_version(d, "1.0"), 1);
  EXPECT_EQ(AxmlParser_set_encoding(d, "UTF-8"), 1);
  EXPECT_EQ(AxmlParser_set_standalone(d, 0), 1);
  // The list is empty, so index 0 equals its size and the instruction is appended.
  EXPECT_EQ(AxmlParser_set_processing_instruction(d, 0, "style", "href=\"s\""), 1);
  EXPECT_EQ(AxmlParser_set_raw_doctype(d, "<!DOCTYPE top>"), 1);
  const std::string path = temp_path();
  ASSERT_EQ(AxmlParser_write(d, path.c_str()), 1);
  // The writer has a fixed order: declaration, instructions, document type, comments, tree. The
  // element c holds a comment and so gets a separate end tag, while b has attributes alone and
  // closes itself.
  EXPECT_EQ(read_all(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<?style href=\"s\"?>\n<!DOCTYPE top>\n<!--head-->\n<top>\n"
            "  <a>1&lt;2 &amp; \"3\"</a>\n  <b k=\"v&quot;&lt;&#9;\" j=\"W\"/>\n  <c><!--in c--></c>\n</top>\n");
  // Read back with comments kept, everything is there again.
  const AxmlHandle r = AxmlParser_new(path.c_str(), AXML_KEEP_COMMENTS | AXML_SKIP_BLANKS, 0);
  ASSERT_NE(r, 0u) << AxmlParser_error(0, nullptr);
  EXPECT_STREQ(AxmlParser_get_version(r), "1.0");
  EXPECT_STREQ(AxmlParser_get_encoding(r), "UTF-8");
  EXPECT_EQ(AxmlParser_get_standalone(r), 0);
  EXPECT_STREQ(AxmlParser_get_raw_doctype(r), "<!DOCTYPE top>");
  // The count is one more than the number of stored instructions: one is stored here, so it is 2
  // and the valid index is 0.
  EXPECT_EQ(AxmlParser_processing_instruction_count(r), 2);
  EXPECT_STREQ(AxmlParser_get_processing_instruction_target(r, 0), "style");
  EXPECT_STREQ(AxmlParser_get_processing_instruction_data(r, 0), "href=\"s\"");
  int32_t length = 0;
  EXPECT_STREQ(AxmlParser_comment(r, &length), "head");
  EXPECT_EQ(length, 4);
  const AxmlHandle ra = AxmlElem_first_child(AxmlParser_top_element(r));
  EXPECT_STREQ(AxmlElem_value(ra, nullptr), "1<2 & \"3\"");
  const AxmlHandle rb = AxmlElem_next_sibling(ra);
  // The tab comes back because it was written as a character reference; a literal tab in an
  // attribute would be read as a space.
  EXPECT_STREQ(AxmlElem_attribute_value(rb, 0), "v\"<\t");
  EXPECT_STREQ(AxmlElem_comment(AxmlElem_next_sibling(rb), nullptr), "in c");
  // Without the comment bit, no comments nor instructions are kept.
  const AxmlHandle plain = AxmlParser_new(path.c_str(), 0, 0);
  EXPECT_EQ(AxmlParser_comment(plain, nullptr), nullptr);
  // Nothing is stored, and the count is still 1.
  EXPECT_EQ(AxmlParser_processing_instruction_count(plain), 1);
  AxmlParser_release(plain);
  AxmlParser_release(r);
  // Deleting: an attribute, a comment, an instruction, an element.
  EXPECT_EQ(AxmlElem_delete_attribute(b, 0), 1);
  // Deleting index 0 moves the later attributes down, so j is now found at 0.
  EXPECT_STREQ(AxmlElem_attribute_name(b, 0), "j");
  EXPECT_EQ(AxmlElem_delete_comment(c), 1);
  EXPECT_EQ(AxmlElem_delete_comment(c), 0);
  EXPECT_EQ(AxmlParser_delete_processing_instruction(d, 0), 1);
  EXPECT_EQ(AxmlParser_delete_processing_instruction(d, 0), 0);
  EXPECT_EQ(AxmlElem_delete(b), 1);
  // A deleted element's handle is no longer registered, so calls on it return null and do not
  // touch freed memory.
  EXPECT_EQ(AxmlElem_name(b), nullptr);
  EXPECT_EQ(AxmlElem_next_sibling(a), c);
  EXPECT_EQ(AxmlElem_delete(top), 1);
  // The handle a was not deleted by itself; it ended together with the top element above it.
  EXPECT_EQ(AxmlElem_name(a), nullptr);
  EXPECT_EQ(AxmlParser_top_element(d), 0u);
  unlink(path.c_str());
  AxmlParser_release(d);
}

TEST(AxmlBuild, TextsTheDocumentCannotHoldAreRefused) {
  const AxmlHandle d = AxmlParser_new(nullptr, 0, 0);
  struct Case {
    const char *what;
    int result;
  };
  const AxmlHandle top = AxmlParser_set_top_element(d, "t");
  // The calls run in list order while the array is filled. The refused instructions store nothing,
  // so the list stays empty and index 1 lies beyond the one place, 0, where an append is allowed.
  const Case kCases[] = {
      {"a name with a space", AxmlElem_add_child(top, "a b") != 0},
      {"a name beginning with a digit", AxmlElem_add_child(top, "1a") != 0},
      {"an empty name", AxmlElem_add_child(top, "") != 0},
      {"a name with markup", AxmlElem_add_attribute(top, "a><b", "v") != 0},
      {"a comment with --", AxmlElem_append_comment(top, "a--b")},
      {"a comment ending in -", AxmlParser_append_comment(d, "a-")},
      {"an instruction named xml", AxmlParser_set_processing_instruction(d, 0, "xml", "")},
      {"instruction data with ?>", AxmlParser_set_processing_instruction(d, 0, "p", "a?>b")},
      {"an instruction beyond the end", AxmlParser_set_processing_instruction(d, 1, "p", "")},
      {"a version with a quote", AxmlParser_set_version(d, "1\"")},
      {"a document type without <!DOCTYPE", AxmlParser_set_raw_doctype(d, "<x>")},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, 0);
    EXPECT_NE(last_error(), AXML_OK);
  }
  // A failed write leaves no file behind.
  EXPECT_EQ(AxmlParser_write(d, "/nonexistent/dir/x.xml"), 0);
  EXPECT_EQ(last_error(), AXML_E_WRITE);
  AxmlParser_release(d);
}

TEST(AxmlBuild, ParseRecordReadsTheFileAgain) {
  const std::string path = temp_path();
  write_all(path, "<r><a/></r>");
  const AxmlHandle d = AxmlParser_new(path.c_str(), 0, 0);
  ASSERT_NE(d, 0u);
  // This handle is kept across the second read to show that it stops working.
  const AxmlHandle old_a = AxmlElem_first_child(AxmlParser_top_element(d));
  write_all(path, "<r><b/><c/></r>");
  EXPECT_EQ(AxmlParser_parse_record(d), 1);
  EXPECT_EQ(AxmlElem_name(old_a), nullptr);  // the old tree's handles end
  const AxmlHandle b = AxmlElem_first_child(AxmlParser_top_element(d));
  EXPECT_STREQ(AxmlElem_name(b), "b");
  // A file that no longer parses leaves the tree as it was.
  write_all(path, "<r>");
  EXPECT_EQ(AxmlParser_parse_record(d), 0);
  // The new file is parsed into a separate document first, so a failure leaves b and its handle
  // usable.
  EXPECT_STREQ(AxmlElem_name(b), "b");
  unlink(path.c_str());
  // A document from a text has no file to read.
  const AxmlHandle t = AxmlParser_new("<x/>", 0, 4);
  // The length of 4 marks the source as a text, so no path was stored to read again.
  EXPECT_EQ(AxmlParser_parse_record(t), 0);
  AxmlParser_release(t);
  AxmlParser_release(d);
}

TEST(AxmlBuild, Latin1DocumentsWriteUtf8UnlessDeclaredLatin1) {
  // C3 A9 is the UTF-8 form of the single Latin-1 byte E9. The declaration names no encoding, so
  // expat reads the text as UTF-8.
  const std::string text = "<?xml version=\"1.0\"?><a>\xC3\xA9</a>";
  const AxmlHandle d = AxmlParser_new(text.c_str(), AXML_LATIN1, static_cast<int32_t>(text.size()));
  ASSERT_NE(d, 0u);
  EXPECT_STREQ(AxmlElem_value(AxmlParser_top_element(d), nullptr), "\xE9");
  const std::string path = temp_path();
  ASSERT_EQ(AxmlParser_write(d, path.c_str()), 1);
  EXPECT_EQ(read_all(path), "<?xml version=\"1.0\"?>\n<a>\xC3\xA9</a>\n");
  // The declared encoding decides the bytes written, so the same tree now yields E9 where the
  // first write gave C3 A9.
  AxmlParser_set_encoding(d, "ISO-8859-1");
  ASSERT_EQ(AxmlParser_write(d, path.c_str()), 1);
  EXPECT_EQ(read_all(path), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>\n");
  unlink(path.c_str());
  AxmlParser_release(d);
}

TEST(AxmlParserCalls, ForwardToExpatAndNameItsErrors) {
  XML_Parser p = XML_ParserCreate_MM(nullptr, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  // The 7 is the full length of the text and the 1 marks it as the last piece, so expat reports
  // the mismatch in this call.
  EXPECT_EQ(XML_Parse(p, "<a></b>", 7, 1), XML_STATUS_ERROR);
  EXPECT_EQ(XML_GetErrorCode(p), XML_ERROR_TAG_MISMATCH);
  EXPECT_STREQ(Axml_error_name(XML_GetErrorCode(p)), "XML_ERROR_TAG_MISMATCH");
  EXPECT_STREQ(XML_ErrorString(XML_ERROR_TAG_MISMATCH), "mismatched tag");
  XML_ParserFree(p);
  EXPECT_STREQ(Axml_error_name(0), "XML_ERROR_NONE");
  EXPECT_STREQ(Axml_error_name(24), "XML_ERROR_ENTITY_DECLARED_IN_PE");
  // Number 24 still has a name; 25 and -1 lie outside the names and give an empty string, not
  // null.
  EXPECT_STREQ(Axml_error_name(25), "");
  EXPECT_STREQ(Axml_error_name(-1), "");
}

}  // namespace
