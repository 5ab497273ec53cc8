// The XML parser and printer: what is refused with which message, the tree's
// shape, entities and lines, and the printed text.
#include "vexel/vxdbxml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Parses on construction and keeps the result instead of asserting it, so that refused texts can
// be examined as well. The document is freed in either case, and copying is deleted to keep that
// to once.
struct Doc {
  VXXML *x = nullptr;
  int32_t rc = 0;
  explicit Doc(const std::string &text) {
    rc = vxxmlParser(&x, text.data(), static_cast<int32_t>(text.size()));
  }
  ~Doc() { vxxmlFree(x); }
  Doc(const Doc &) = delete;
  Doc &operator=(const Doc &) = delete;
};

// The length returned by vxxmlPrintXML leaves out the terminating zero, so the buffer gets one
// byte more and the string is cut back afterwards.
std::string print(VXXMLNODE *n) {
  int32_t len = vxxmlPrintXML(nullptr, nullptr, 0, n);
  std::string s(static_cast<size_t>(len) + 1, '\0');
  s[0] = 0;
  EXPECT_EQ(vxxmlPrintXML(nullptr, s.data(), len + 1, n), len);
  s.resize(static_cast<size_t>(len));
  return s;
}

// Names of a chain from its head.
std::vector<std::string> chain(VXXMLNODE *n) {
  std::vector<std::string> v;
  for (; n; n = n->next) {
    std::string s;
    // Text nodes are told apart by type and shown by value with a # in front; end nodes get a
    // slash, so "/a" is the end of a.
    if (n->type == VXXML_CONTENT) {
      s = "#";
      s += n->value;
    } else {
      if (n->type == VXXML_END) s = "/";
      s += n->name;
    }
    v.push_back(s);
  }
  return v;
}

TEST(VxXmlParse, RefusedTextsAndTheirMessages) {
  struct Case {
    const char *text;
    int32_t rc;
    const char *msg;
  };
  const Case kCases[] = {
      {"", 1, "syntax error near  - line 1, column 1"},
      {"  \n <!-- a --> <!--b-->", 1, "syntax error near  - line 2, column 21"},
      {"<a></a><b></b>", 1, "A document can only have one root element near line 1, column 11"},
      {"<a><b></a>", 1, "End tag 'a' does not match open tag 'b' near line 1, column 11"},
      {"</a>", 1, "No open tag for 'a' near line 1, column 5"},
      {"<a/>", 1, "An empty tag can not be the root element near line 1, column 5"},
      {"x<a></a>", 1, "No open tag for contents near line 1, column 2"},
      {"<a></a>x", 1, "No open tag for contents near line 1, column 9"},
      {"<?xmlx version=\"1\"?><a/>", 1, "Invalid XML document declaration near line 1, column 21"},
      {"<a></a><?xml version=\"1\"?>", 1, "syntax error near ? - line 1, column 10"},
      {"<a x></a>", 1, "syntax error near > - line 1, column 6"},
      {"<a x=\"1></a>", 1, "syntax error near \" - line 1, column 7"},
      {"<a><!-- open </a>", 1, "syntax error near ! - line 1, column 6"},
      // The token of a syntax error is quoted to its first 32 characters.
      {"<a b c0123456789012345678901234567890123456789=\"\"></a>", 1,
       "syntax error near c0123456789012345678901234567890 - line 1, column 47"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    Doc d(c.text);
    // A refused text still yields a document, since that is where the message is kept.
    ASSERT_NE(d.x, nullptr);
    EXPECT_EQ(d.rc, c.rc);
    EXPECT_STREQ(d.x->errmsg, c.msg);
    // Parsing stops at the first error.
    EXPECT_EQ(d.x->errflag, 1);
  }
}

TEST(VxXmlParse, NullArgumentsStoreNothing) {
  // A marker that is only compared and never followed; it shows that a refused call leaves the
  // caller's pointer alone.
  VXXML *x = reinterpret_cast<VXXML *>(1);
  EXPECT_EQ(vxxmlParser(nullptr, "<a/>", 4), -1);
  EXPECT_EQ(vxxmlParser(&x, nullptr, 4), -1);
  EXPECT_EQ(x, reinterpret_cast<VXXML *>(1));
  EXPECT_EQ(vxxmlFileParser(&x, nullptr), -1);
  vxxmlFree(nullptr);
  vxxmlFreeNode(nullptr);
  EXPECT_EQ(vxxmlSTRDUP(nullptr), nullptr);
}

TEST(VxXmlParse, ChainsAreNewestFirst) {
  Doc d("<?xml version=\"1.0\" encoding='us-ascii'?>\n<a x=\"1\" y='2'>t<b/></a>");
  ASSERT_EQ(d.rc, 0) << d.x->errmsg;
  VXXMLNODE *a = d.x->tree;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->root, 1);
  // The attribute written last heads its chain, and the end node heads the chain of children. Code
  // that needs document order has to walk them in reverse.
  EXPECT_EQ(chain(a->attr), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(chain(a->child), (std::vector<std::string>{"/a", "b", "#t"}));
  EXPECT_EQ(a->attr->parent, a);
  VXXMLNODE *b = a->child->next;
  EXPECT_EQ(b->empty, 1);
  EXPECT_EQ(chain(b->child), (std::vector<std::string>{"/b"}));
  // Both the begin and the end node of an empty element carry the flag.
  EXPECT_EQ(b->child->empty, 1);
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(d.x->toptag, 1);
  // Each closed element leaves the open-tag stack, so a complete document ends at 0.
  EXPECT_EQ(d.x->stackptr, 0);
  // The printer restores document order, and single quotes come out as double ones.
  EXPECT_EQ(print(a),
            "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<a x=\"1\" y=\"2\">t<b/>\n</a>\n");
}

TEST(VxXmlParse, EntitiesAndLines) {
  Doc d("<a v=\"&quot;&apos;&amp;\">&lt;x&gt; &#65;\n  second line</a>");
  ASSERT_EQ(d.rc, 0) << d.x->errmsg;
  VXXMLNODE *a = d.x->tree;
  EXPECT_STREQ(a->attr->value, "\"'&");
  // Two lines make two content nodes; the first ends in a blank, the
  // second loses its leading blanks.
  ASSERT_EQ(chain(a->child), (std::vector<std::string>{"/a", "#second line", "#<x> #65; "}));
  EXPECT_EQ(a->child->next->lineno, 2);
  EXPECT_EQ(a->child->lineno, 2);
  // The second line has 2 blanks, 11 characters of text and 4 of end tag, 17 in all, so the
  // position behind it is 18.
  EXPECT_EQ(a->child->colno, 18);
}

// A missing end tag is no parse error. Callers that need complete elements must check for it, by
// the stack pointer, which here still counts both open tags, or by looking for an end node.
TEST(VxXmlParse, UnclosedElementsAreAccepted) {
  Doc d("<a><b>");
  EXPECT_EQ(d.rc, 0);
  EXPECT_EQ(d.x->toptag, 0);
  EXPECT_EQ(d.x->stackptr, 2);
}

TEST(VxXmlParse, NestingBeyondTheOpenTagStackIsRefused) {
  // Tries the last depth that fits and the first that does not.
  for (int depth : {32, 33}) {
    SCOPED_TRACE(depth);
    std::string t;
    for (int i = 0; i < depth; ++i) t += "<e>";
    for (int i = 0; i < depth; ++i) t += "</e>";
    Doc d(t);
    if (depth == 32) {
      EXPECT_EQ(d.rc, 0) << d.x->errmsg;
    } else {
      EXPECT_EQ(d.rc, 1);
      // The 33rd start tag is the one refused: 33 times 3 characters make 99, so column 100,
      // before any end tag is read.
      EXPECT_STREQ(d.x->errmsg, "Elements nested deeper than 32 levels near line 1, column 100");
    }
  }
}

TEST(VxXmlPrint, FiveLinesOfTheSmallDocument) {
  Doc d("<a><b>x</b><c/></a>");
  ASSERT_EQ(d.rc, 0);
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<a>\n <b>x</b>\n <c/>\n</a>\n";
  EXPECT_EQ(print(d.x->tree), want);
  // Unlike vxxmlPrintXML, this size includes the terminating zero. The call returns 0 once the
  // text fits and the needed size when it does not.
  int32_t need = vxxmlGetText(d.x, nullptr, 0);
  EXPECT_EQ(need, static_cast<int32_t>(want.size()) + 1);
  // The z filling would show a missing terminator in the comparison below.
  std::vector<char> buf(static_cast<size_t>(need), 'z');
  EXPECT_EQ(vxxmlGetText(d.x, buf.data(), need), 0);
  EXPECT_EQ(std::string(buf.data()), want);
  // One byte short: the size again, and only whole pieces in the buffer.
  EXPECT_EQ(vxxmlGetText(d.x, buf.data(), need - 1), need);
  EXPECT_LT(std::string(buf.data()).size(), want.size());
  // What did arrive must be an unbroken beginning of the full text.
  EXPECT_EQ(want.compare(0, std::string(buf.data()).size(), buf.data()), 0);
}

TEST(VxXmlPrint, DeeperLevelsEscapesAndDeletedAttributes) {
  Doc d("<r><s><t q=\"a&lt;&quot;\" k=\"v\">1&amp;2</t></s></r>");
  ASSERT_EQ(d.rc, 0);
  // Each child pointer gives the end node and its next the element before it, so the path leads
  // from r to s to t.
  VXXMLNODE *t = d.x->tree->child->next->child->next;
  ASSERT_STREQ(t->name, "t");
  // The node owns its name, so the old one is freed and the new one has to come from the heap too.
  free(t->attr->name);  // the head of the chain is the last attribute, k
  t->attr->name = vxxmlSTRDUP("1*_deleted_*1");
  // The attribute with the replaced name is left out, while q is printed with its special
  // characters escaped again.
  EXPECT_EQ(print(d.x->tree),
            "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<r>\n <s>\n  <t q=\"a&lt;&quot;\">"
            "1&amp;2</t>\n </s>\n</r>\n");
}

TEST(VxXmlPrint, BuiltNodesAndTheStream) {
  // Nodes can be built without a document. Their names are heap copies because vxxmlFreeNode frees
  // them.
  VXXMLNODE *root = vxxmlNewNode(nullptr, VXXML_BEGIN, vxxmlSTRDUP("k"), nullptr);
  VXXMLNODE *end = vxxmlNewNode(nullptr, VXXML_END, vxxmlSTRDUP("k"), nullptr);
  ASSERT_TRUE(root && end);
  EXPECT_EQ(root->lineno, 0);
  EXPECT_EQ(root->usertag, nullptr);
  // An element whose only child is its end node is printed as an empty tag.
  root->child = end;
  FILE *fp = tmpfile();
  ASSERT_NE(fp, nullptr);
  int32_t len = vxxmlPrintXML(fp, nullptr, 0, root);
  rewind(fp);
  // Zero-filled and read one byte short of its size, so the result is a terminated string.
  char got[128] = {};
  size_t n = fread(got, 1, sizeof got - 1, fp);
  fclose(fp);
  EXPECT_EQ(static_cast<int32_t>(n), len);
  EXPECT_STREQ(got, "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<k/>\n");
  // No document owns these nodes, so they are freed directly; the end node goes with its parent.
  vxxmlFreeNode(root);
}

TEST(VxXmlFile, ResultsOfTheFileReader) {
  VXXML *x = nullptr;
  // The reader returns 2 for a file it cannot open and 3 for an empty one. Both still hand out a
  // document with the message, which must be freed before x is used again.
  EXPECT_EQ(vxxmlFileParser(&x, "/nonexistent/dir/f.xml"), 2);
  ASSERT_NE(x, nullptr);
  EXPECT_STREQ(x->errmsg, "Can't open file /nonexistent/dir/f.xml");
  vxxmlFree(x);

  // A writable array, because mkstemp puts the real name in place of the X's.
  char name[] = "/tmp/vxxmlXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  FILE *fp = fdopen(fd, "wb");
  // Closing without writing leaves an empty file for the next check.
  fclose(fp);
  EXPECT_EQ(vxxmlFileParser(&x, name), 3);
  EXPECT_EQ(std::string(x->errmsg), std::string("file ") + name + " is empty or not valid");
  vxxmlFree(x);

  fp = fopen(name, "wb");
  fputs("<a>\n<b/></a>", fp);
  fclose(fp);
  EXPECT_EQ(vxxmlFileParser(&x, name), 0);
  // The file holds 3 + 1 + 4 + 4 bytes.
  EXPECT_EQ(x->size, 12);
  EXPECT_STREQ(x->tree->child->next->name, "b");
  vxxmlFree(x);
  remove(name);
}

}  // namespace
