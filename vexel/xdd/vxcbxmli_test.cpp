// The file-information record: its text, reading it back, and the texts
// that are refused.
#include "vexel/vxcbxmli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Owns one record for the length of a test. Copying is deleted because two owners would free the
// same record.
struct Info {
  RESINFO *r = RESINFOalloc(128, 16);
  Info() { EXPECT_NE(r, nullptr); }
  ~Info() { RESINFOfree(r); }
  Info(const Info &) = delete;
  Info &operator=(const Info &) = delete;
};

// Measures first, then writes into a buffer of exactly that size, and checks that both calls agree
// and that the terminating zero is the last byte counted.
std::string text(const RESINFO *in) {
  int32_t need = 0;
  vxRESINFO2Text(nullptr, &need, in);
  std::string s(static_cast<size_t>(need), 'x');
  // The measured size doubles as the room for the second call.
  int32_t len = need;
  vxRESINFO2Text(s.data(), &len, in);
  EXPECT_EQ(len, need);
  EXPECT_EQ(strlen(s.c_str()) + 1, static_cast<size_t>(need));
  s.resize(static_cast<size_t>(need - 1));
  return s;
}

// Reads a text into a cleared record; returns the result and the message.
int32_t read(const std::string &t, RESINFO *out, std::string *msg) {
  VXXML *x = nullptr;
  EXPECT_EQ(vxxmlParser(&x, t.data(), static_cast<int32_t>(t.size())), 0) << x->errmsg;
  // Attributes missing from the text leave their members alone, so old values would otherwise show
  // through.
  RESINFOzero(out);
  int32_t rc = vxxml2RESINFO(x, out);
  *msg = x->errmsg;
  // The message lives inside the document and has to be copied out before this call.
  vxxmlFree(x);
  return rc;
}

TEST(VxResInfo, EmptyRecord) {
  Info i;
  EXPECT_EQ(text(i.r), "<file version=\"0\"></file>");
  vxRESINFO2Text(nullptr, nullptr, i.r);
  int32_t len = 7;
  // With no record the length must keep its value, hence the arbitrary 7.
  vxRESINFO2Text(nullptr, &len, nullptr);
  EXPECT_EQ(len, 7);
  RESINFOfree(nullptr);
  RESINFOzero(nullptr);
}

TEST(VxResInfo, RoundTrip) {
  Info i;
  RESINFO *r = i.r;
  r->version = 3;
  r->_minlen = r->_maxlen = r->_blockfact = r->_prealloc = r->_extension = r->_compress = 1;
  r->minlen = 10;
  // Above the int32_t range, so a signed conversion on either way would show.
  r->maxlen = 4000000000u;
  r->blockfact = -2;
  r->prealloc = 5;
  r->extension = 6;
  r->compress = -1;
  r->_comment = 1;
  strcpy(r->comment, "a<b>&\"c\"");
  r->_convention = 1;
  r->convention = 'M';
  r->_rechdr = r->_srlidx = r->_dupscanwa = r->_srlsegsiz = r->_XDDrechdrmap = 1;
  // 200 does not fit a signed byte and must come back unsigned.
  r->rechdr = 200;
  r->srlidx = 2;
  r->dupscanwa = 1;
  r->srlsegsiz = 8;
  r->XDDrechdrmap = -1;
  r->nkeys = 2;
  r->key[0]._dup = 1;
  r->key[0].dup = 1;
  r->key[0].nsegs = 3;
  for (int s = 0; s < 3; ++s) {
    r->key[0].seg[s]._type = 1;
    r->key[0].seg[s].type = static_cast<uint8_t>(s + 1);
  }
  r->key[0].seg[2]._mode = 1;
  r->key[0].seg[2].mode = 9;
  // This segment has neither flag, so it is written as a bare seg element and must still be
  // counted when read.
  r->key[1].nsegs = 1;
  const std::string t = text(r);
  EXPECT_EQ(t,
            "<file version=\"3\" minreclen=\"10\" maxreclen=\"4000000000\" blockfact=\"-2\" "
            "prealloc=\"5\" extension=\"6\" compress=\"-1\" comment=\"a&lt;b&gt;&amp;&quot;c&quot;\" "
            "convention=\"M\" rechdr=\"200\" srlidx=\"2\" dupscan=\"1\" srlsegsiz=\"8\" "
            "XDDrechdrmap=\"-1\"><key dup=\"1\"><seg type=\"1\"/><seg type=\"2\"/>"
            "<seg type=\"3\" mode=\"9\"/></key><key><seg/></key></file>");
  Info back;
  std::string msg;
  ASSERT_EQ(read(t, back.r, &msg), 0) << msg;
  EXPECT_EQ(back.r->__kobi, RESINFO_KOBI_XLM);
  // The reader set this mark and the source record never had it; it has to go before the
  // comparison.
  back.r->__kobi = RESINFO_KOBI_NONE;
  // Compares every byte, including unused keys and the rest of the comment field, which works only
  // because both records started out zeroed.
  EXPECT_EQ(memcmp(back.r, r, sizeof(RESINFO)), 0);
  EXPECT_EQ(back.r->nkeys, 2);
  EXPECT_EQ(back.r->key[0].nsegs, 3);
  EXPECT_EQ(back.r->key[1].nsegs, 1);
  // A buffer one byte short keeps the pieces before the one that did not
  // fit, and no later piece.
  std::string shorter(t.size(), 'x');
  // One less than needed, as the terminating zero is missing from t.size(). The last piece, the
  // closing file tag, is the one that drops out.
  int32_t len = static_cast<int32_t>(t.size());
  vxRESINFO2Text(shorter.data(), &len, r);
  EXPECT_EQ(len, static_cast<int32_t>(t.size()) + 1);
  EXPECT_EQ(std::string(shorter.c_str()), t.substr(0, t.size() - strlen("</file>")));
}

TEST(VxResInfo, CommentIsCutTo30) {
  Info i;
  i.r->_comment = 1;
  memset(i.r->comment, 'c', 30);
  std::string t = text(i.r);
  // A text with 31 characters, as another writer could make.
  const size_t at = t.find("comment=\"") + 9;
  // Splits right behind the opening quote, 9 characters after the start of the match, so that the
  // d goes in front of the 30 c's.
  std::string longer = t.substr(0, at);
  longer += 'd';
  longer.append(t, at, std::string::npos);
  t = longer;
  Info back;
  std::string msg;
  ASSERT_EQ(read(t, back.r, &msg), 0) << msg;
  // The cut falls at the end: d and 29 c's make 30.
  EXPECT_EQ(std::string(back.r->comment), "d" + std::string(29, 'c'));
}

TEST(VxResInfo, RefusedTexts) {
  std::string many = "<file version=\"1\">";
  // The error names the column after the key that is one too many: 18 characters of file tag and
  // 129 times 6 make 792, so column 793.
  for (int k = 0; k < 129; ++k) many += "<key/>";
  many += "</file>";
  std::string fat = "<file><key>";
  // Likewise 11 characters and 17 times 6 make 113, so column 114.
  for (int s = 0; s < 17; ++s) fat += "<seg/>";
  fat += "</key></file>";
  struct Case {
    std::string xml;
    const char *msg;
  };
  const Case kCases[] = {
      {"<files></files>", "<file> is not the root element"},
      {many, "too many keys near line 1, column 793"},
      {fat, "too many segments near line 1, column 114"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.msg);
    Info i;
    std::string msg;
    // The result is the document's error count, which is 1 after the first refusal.
    EXPECT_EQ(read(c.xml, i.r, &msg), 1);
    EXPECT_EQ(msg, c.msg);
    EXPECT_NE(i.r->__kobi, RESINFO_KOBI_XLM);
  }
  // 128 keys of 16 segments fit.
  std::string full = "<file>";
  for (int k = 0; k < 128; ++k) {
    full += "<key>";
    for (int s = 0; s < 16; ++s) full += "<seg/>";
    full += "</key>";
  }
  full += "</file>";
  Info i;
  std::string msg;
  EXPECT_EQ(read(full, i.r, &msg), 0) << msg;
  EXPECT_EQ(i.r->nkeys, 128);
  EXPECT_EQ(i.r->key[127].nsegs, 16);
  EXPECT_EQ(vxxml2RESINFO(nullptr, i.r), 1);
}

TEST(VxResInfo, TextEndsTheChildrenAndMissingValues) {
  Info i;
  std::string msg;
  // An empty key element counts as closed because the parser gives it an end node. The x between
  // the keys stops the value pass but not the counting pass.
  ASSERT_EQ(read("<file><key dup=\"1\"/>x<key dup=\"2\"/></file>", i.r, &msg), 0) << msg;
  EXPECT_EQ(i.r->nkeys, 2);  // counted, but only the first is read
  EXPECT_EQ(i.r->key[0].dup, 1);
  EXPECT_EQ(i.r->key[1]._dup, 0);

  VXXML *x = nullptr;
  ASSERT_EQ(vxxmlParser(&x, "<file><key><seg/></key></file>", 30), 0);
  // Chains start with the newest node, so each child is an end node and its next is the last
  // element before it: first key, then seg.
  VXXMLNODE *seg = x->tree->child->next->child->next;
  ASSERT_STREQ(seg->name, "seg");
  // The parser refuses an attribute without a value, so one is attached by hand. Its name is a
  // heap copy because vxxmlFree releases it with the tree.
  seg->attr = vxxmlNewNode(x, VXXML_ATTRIBUTE, vxxmlSTRDUP("mode"), nullptr);
  // The record still holds the keys of the first text.
  RESINFOzero(i.r);
  EXPECT_EQ(vxxml2RESINFO(x, i.r), 1);
  EXPECT_STREQ(x->errmsg, "missing <seg mode> attribute value on key[0]/seg[0]");
  vxxmlFree(x);
}

}  // namespace
