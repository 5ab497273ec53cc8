// Node trees as XML over a small kind table: the written form, the round
// trip through the reader, the text encoders and the reader's errors.
#include "qm/qxml.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "middleware/lib/internal/testutil.h"
#include "qm/qerr.h"
#include "qm/qfile.h"
#include "qm/qnode.h"
#include "qm/qtext.h"
#include "qm/qval.h"

namespace {

using qmtest::Ctx;

// Types 0 CONST and 2 IDENT are built in; 1 PAIR (two integers), 3 CALL
// (one integer, one child list, one single child).
const char *const kNames[] = {"CONST", "PAIR", "IDENT", "CALL"};
const unsigned short kSizes[] = {8, 12, 34, 4};
const unsigned char kDesc[] = {0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 1};
// Names: the integers, the list counts, the list arrays, the children.
const char *const kAttrs[] = {"", "A  B  ", "", "N  ARGLAPFN "};

class QxmlTest : public testing::Test {
 protected:
  void SetUp() override {
    c_->ntnames = kNames;
    c_->ntsizes = kSizes;
    c_->ntdesc = kDesc;
    c_->ntattrs = kAttrs;
    c_->ntcount = 4;
  }
  void TearDown() override { QMBFREE(c_.get(), &chain_, nullptr); }
  std::string Write(void *tree) {
    FILE *f = std::tmpfile();
    jmp_buf env;
    if (setjmp(env) == 0) QNOPUTX(c_.get(), tree, 0, f, &env);
    std::rewind(f);
    std::string s;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
  }
  // CALL(5) with the integer 7, the text a<b, a number and an identifier as
  // its list, and PAIR(1, 0) as its child.
  void *Tree(QMBENV env) {
    void *call = QNOALOC(c_.get(), &chain_, 3, env);
    QNOATTR(call)[0] = 5;
    void **arr = static_cast<void **>(QMBALOC(c_.get(), &chain_, static_cast<int>(sizeof(void *)) * 4, env));
    const int seven = 7;
    arr[0] = QNOACON(c_.get(), &chain_, QDT_INT, 4, &seven, env);
    arr[1] = QNOACON(c_.get(), &chain_, QDT_CHAR, 3, "a<b", env);
    const auto num = qmtest::Num("-12.5");
    arr[2] = QNOACON(c_.get(), &chain_, QDT_NUM, static_cast<int>(num.size()), num.data(), env);
    arr[3] = QNOS2ID(c_.get(), &chain_, "COL", -1, env);
    QNOCNT(c_.get(), call)[0] = 4;
    QNOLISTS(c_.get(), call)[0] = arr;
    void *pair = QNOALOC(c_.get(), &chain_, 1, env);
    QNOATTR(pair)[0] = 1;
    QNOKIDS(c_.get(), call)[0] = pair;
    return call;
  }
  Ctx c_;
  QMEHEAP *chain_ = nullptr;
};

TEST_F(QxmlTest, WrittenFormAndRoundTrip) {
  void *tree = nullptr;
  ASSERT_EQ(c_.Trap([&](QMBENV env) { tree = Tree(env); }), 0);
  const std::string text = Write(tree);
  // An attribute of 0 is not written; a node with integers only is empty.
  EXPECT_EQ(text,
            "<CALL N='5' ARG='4' FN='Y'>\n"
            " <CONST DTY='0'>7</CONST>\n"
            " <CONST DTY='1'>a&lt;b</CONST>\n"
            " <CONST DTY='2'>-1.25E+001</CONST>\n"
            " <IDENT>COL</IDENT>\n"
            " <PAIR A='1'/>\n"
            "</CALL>\n");
  void *back = nullptr;
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    back = QNOGETX(c_.get(), &chain_, nullptr, text.data(), static_cast<int>(text.size()), env);
  }), 0) << c_.Message();
  EXPECT_EQ(Write(back), text);
  auto *s = static_cast<QNOCONST *>(QNOLISTS(c_.get(), back)[0][1]);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(s->data), s->len), "a<b");
}

TEST_F(QxmlTest, ReaderSkipsCommentsAndReadsEitherQuote) {
  const char kText[] = "<!-- a <nested> comment -->\n<CALL N=\"3\" ARG='1' FN='Y'><DEAD/><PAIR B=\"9\"/></CALL>";
  void *t = nullptr;
  ASSERT_EQ(c_.Trap([&](QMBENV env) { t = QNOGETX(c_.get(), &chain_, nullptr, kText, static_cast<int>(sizeof kText - 1), env); }), 0)
      << c_.Message();
  EXPECT_EQ(QNOATTR(t)[0], 3);
  EXPECT_EQ(QNOCNT(c_.get(), t)[0], 1);
  EXPECT_EQ(QNOLISTS(c_.get(), t)[0][0], nullptr);  // the DEAD element
  void *pair = QNOKIDS(c_.get(), t)[0];
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(QNOATTR(pair)[1], 9);
}

TEST_F(QxmlTest, ReaderErrors) {
  struct Case {
    const char *text, *message;
  };
  const Case kCases[] = {
      {"<NOPE/>", "INTERNAL: Unknown element 'NOPE'"},
      {"<CONST DTY='1'>a&nbsp;b</CONST>", "INTERNAL: Unexpected entity &nbsp"},
      {"<CONST DTY='1'>a&amp b</CONST>", "INTERNAL: Missing ';' for entity &amp "},
      {"<CALL N='x'/>", "INTERNAL: Invalid integer attribute"},
      {"<CALL N=5/>", "INTERNAL: Missing quotation character (\" or ')"},
      {"<CALL FN='Y'><PAIR/></PAIR>", "INTERNAL: Expected end element 'CALL'"},
      {"<CALL FN='Y'>", "INTERNAL: Premature end-of-data"},
      {"<CONST DTY='2'>12x</CONST>", "INTERNAL: Invalid number"},
      {"<CONST>1</CONST>", "INTERNAL: Required attribute 'DTY' missing in 'CONST'"},
      {"<CALL N ARG='1'/>", "INTERNAL: Missing '='"},
      {"<CALL N='1/>", "INTERNAL: Premature end-of-data"},
      /* A list count the rest of the input cannot hold. */
      {"<CALL ARG='1000000000'><PAIR/></CALL>", "INTERNAL: Bad format in tree"},
      {"<CALL ARG='-1'><PAIR/></CALL>", "INTERNAL: Bad format in tree"},
      {"<CALL FN='Y'>x</CALL>", "INTERNAL: Unexpected 'text'"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    const int err = c_.Trap([&](QMBENV env) {
      QNOGETX(c_.get(), &chain_, nullptr, c.text, static_cast<int>(std::strlen(c.text)), env);
    });
    EXPECT_EQ(err, QER_INTERNAL);
    EXPECT_EQ(c_.Message(), c.message);
  }
}

// A tree read from a file in blocks of QXM_BUFSIZE bytes is the one read
// from memory; text content in UTF-8 comes back through the byte map.
TEST_F(QxmlTest, ReaderTakesAFileAcrossBlocks) {
  std::string text = "<CALL ARG='3000'>\n";
  for (int i = 1; i <= 3000; ++i) text += " <PAIR A='" + std::to_string(i) + "'/>\n";
  text += "</CALL>\n";
  ASSERT_GT(text.size(), 3u * QXM_BUFSIZE);
  char path[] = "/tmp/qxml_test_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  QFIHANDLE h;
  void *t = nullptr;
  ASSERT_EQ(c_.Trap([&](QMBENV env) {
    QFIOPEN(c_.get(), path, QFI_READ, 0, 1, &h, env);
    t = QNOGETX(c_.get(), &chain_, &h, nullptr, 0, env);
    QFICLOS(c_.get(), &h, env);
  }), 0) << c_.Message();
  unlink(path);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(QNOCNT(c_.get(), t)[0], 3000);
  EXPECT_EQ(QNOATTR(QNOLISTS(c_.get(), t)[0][2999])[0], 3000);
  EXPECT_TRUE(Write(t) == text);

  const char kUtf8[] = "<CONST DTY='1'>caf\xC3\xA9 \xE2\x82\xAC</CONST>";
  void *c = nullptr;
  ASSERT_EQ(c_.Trap([&](QMBENV env) { c = QNOGETX(c_.get(), &chain_, nullptr, kUtf8, sizeof kUtf8 - 1, env); }), 0);
  auto *k = static_cast<QNOCONST *>(c);
  // Each sequence is the byte the map gives its code point.
  const std::string want = std::string("caf") + static_cast<char>(QXMU2A(0xE9)) + " " + static_cast<char>(QXMU2A(0x20AC));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(k->data), k->len), want);
}

// The scanner and the attribute reader answer 0 with their message and
// never raise.
TEST_F(QxmlTest, ScannerAndAttributes) {
  static QXMSTATE st;
  auto start = [&](const char *text) {
    std::memset(&st, 0, sizeof st);
    st.names = kNames;
    st.nnames = 4;
    st.text = text;
    st.len = static_cast<int>(std::strlen(text));
    st.back = -1;
  };
  start("<PAIR A='1' B=\"x&amp;y\" C='it&apos;s'/>");
  ASSERT_EQ(QXMLEXI(c_.get(), &st, QXM_START, nullptr, nullptr), 1);
  EXPECT_EQ(st.type, 1 + 10000);
  ASSERT_EQ(QXMATTR(&st, "a", 0, 1), 1);  // names without regard to case
  EXPECT_EQ(st.ival, 1);
  ASSERT_EQ(QXMATTR(&st, "B", 1, 1), 1);
  EXPECT_EQ(std::string(st.data + st.vpos, static_cast<size_t>(st.vlen)), "x&y");
  ASSERT_EQ(QXMATTR(&st, "C", 1, 1), 1);
  EXPECT_EQ(std::string(st.data + st.vpos, static_cast<size_t>(st.vlen)), "it's");
  EXPECT_EQ(QXMATTR(&st, "D", 0, 0), 0);
  EXPECT_STREQ(st.msg, "");
  EXPECT_EQ(QXMATTR(&st, "D", 0, 1), 0);
  EXPECT_STREQ(st.msg, "Missing 'D' attribute");
  start("<CALL>");
  EXPECT_EQ(QXMLEXI(c_.get(), &st, QXM_START, "PAIR", nullptr), 0);
  EXPECT_STREQ(st.msg, "Expected element 'PAIR'");
  start("</CALL >");
  EXPECT_EQ(QXMLEXI(c_.get(), &st, QXM_END, "CALL", nullptr), 1);
  start("text>");
  EXPECT_EQ(QXMLEXI(c_.get(), &st, QXM_TEXT, nullptr, nullptr), 0);
  EXPECT_STREQ(st.msg, "Unexpected '>'");
}

TEST(QxmlText, EncodeAndDecode) {
  char out[64];
  EXPECT_EQ(QXMS2X(0, "a\"&'<>b\x01\n", sizeof out, out), 29);
  EXPECT_STREQ(out, "a&quot;&amp;&apos;&lt;&gt;b?\n");
  char back[64];
  const int n = QXMX2S(0, "&lt;x&gt; &amp; &zz;", sizeof back, back);
  EXPECT_EQ(std::string(back, static_cast<size_t>(n)), "<x> & &zz;");
  EXPECT_EQ(QXMS2X(0, "abcdef", 8, out), -1);  // fewer than 7 bytes of room left
}

}  // namespace
