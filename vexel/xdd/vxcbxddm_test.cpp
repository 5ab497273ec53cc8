// Creation requests from an XDD (results, joined parts, the request's
// bounds) and the Brevik DDF conversion over unit files that a test-only
// writer makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vexel/vxcbxdd.h"

namespace {

// Runs one request through the generator and keeps both outcomes. The document is freed inside the
// constructor, so the tests read only what was copied into req. The key array of the same request
// is passed as the place for the keys, which lets one object hold the sizes, the key count and the
// segments.
struct Make {
  VX_OPEN2 req{};
  int32_t result = -1;
  explicit Make(const std::string &xdd) {
    VXXML *d = nullptr;
    EXPECT_EQ(vxxmlParser(&d, xdd.data(), static_cast<int32_t>(xdd.size())), 0);
    memset(&req, 0xEE, sizeof req);  // what is not written stays as it was
    result = GenVXMAKEfromXDD(d, &req, req.key);
    vxxmlFree(d);
  }
};

// The limits 10 and 30 are the ones that PartsJoinAndTypes expects back as minlen and maxlen, so a
// change here must be made there too.
std::string table(const std::string &keys) { return "<table minRecLen=\"10\" maxRecLen=\"30\">" + keys + "</table>"; }

// Each case is valid up to the point it tests, so the code shows which check stopped it. The sizes
// are asked for before the keys: a table with a good key but no sizes gives 3. 65536 is the first
// value that no longer fits in 16 bits.
TEST(GenVxMake, Results) {
  struct Case {
    const char *what;
    std::string xdd;
    int result;
  } const kCases[] = {
      {"root not table", "<schema></schema>", 2},
      {"no sizes", "<table><key duplicate=\"false\"><part offset=\"0\" size=\"1\"/></key></table>", 3},
      {"no key", table(""), 3},
      {"key without duplicate", table("<key><part offset=\"0\" size=\"1\"/></key>"), 4},
      {"key without segments or parts", table("<key duplicate=\"true\"></key>"), 5},
      {"part without size", table("<key duplicate=\"true\"><part offset=\"0\"/></key>"), 6},
      {"offset past 16 bits", table("<key duplicate=\"true\"><segment offset=\"65536\" size=\"1\"/></key>"), 7},
      {"size past 16 bits", table("<key duplicate=\"true\"><segment offset=\"0\" size=\"70000\"/></key>"), 7},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Make(c.xdd).result, c.result);
  }
}

TEST(GenVxMake, PartsJoinAndTypes) {
  // A part is joined when it starts where the previous one ends. In the first key 0+4 meets the
  // part at 4, giving one segment of length 6, while the part at 10 leaves a gap after 6 and opens
  // a second. In the second key 4 is not 5, so both parts stay.
  Make m(table("<key duplicate=\"false\" primary=\"true\"><part offset=\"0\" size=\"4\"/><part offset=\"4\" size=\"2\"/>"
               "<part offset=\"10\" size=\"3\"/></key>"
               "<key duplicate=\"no\"><part offset=\"0\" size=\"4\"/><part offset=\"5\" size=\"2\"/></key>"
               "<key duplicate=\"true\"><segment offset=\"1\" size=\"2\"/><segment offset=\"3\" size=\"2\"/></key>"));
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(m.req.minlen, 10u);
  EXPECT_EQ(m.req.maxlen, 30u);
  EXPECT_EQ(m.req.nkeys, 3);
  EXPECT_EQ(m.req.key[0].type, 0);
  ASSERT_EQ(m.req.key[0].nsegs, 2);
  EXPECT_EQ(m.req.key[0].seg[0].off, 0);
  EXPECT_EQ(m.req.key[0].seg[0].len, 6);
  EXPECT_EQ(m.req.key[0].seg[1].off, 10);
  EXPECT_EQ(m.req.key[0].seg[1].len, 3);
  EXPECT_EQ(m.req.key[1].type, 1);  // only "false" means no duplicates
  EXPECT_EQ(m.req.key[1].nsegs, 2);
  // Segments are taken as they are, adjacent or not.
  EXPECT_EQ(m.req.key[2].nsegs, 2);
  EXPECT_EQ(m.req.key[2].seg[1].off, 3);
  EXPECT_EQ(m.req.key[2].seg[0].typ, 0xEE);  // typ and mod are not written
}

TEST(GenVxMake, RequestBounds) {
  std::string keys;
  // 129 keys are refused before the key count is stored: both bytes of nkeys still hold the 0xEE
  // fill from Make.
  for (int i = 0; i < 129; ++i) keys += "<key duplicate=\"true\"><part offset=\"0\" size=\"1\"/></key>";
  Make many(table(keys));
  EXPECT_EQ(many.result, 7);
  EXPECT_EQ(many.req.nkeys, 0xEEEE);  // nothing of the keys was written
  std::string segs;
  // Offsets 0, 2, 4 up to 32 with size 1 leave a gap after each segment, so seventeen of them stay
  // separate and pass the bound.
  for (int i = 0; i < 17; ++i) segs += "<segment offset=\"" + std::to_string(2 * i) + "\" size=\"1\"/>";
  EXPECT_EQ(Make(table("<key duplicate=\"true\">" + segs + "</key>")).result, 7);
  // Seventeen adjacent parts join into one segment and fit.
  std::string parts;
  for (int i = 0; i < 17; ++i) parts += "<part offset=\"" + std::to_string(i) + "\" size=\"1\"/>";
  Make joined(table("<key duplicate=\"true\">" + parts + "</key>"));
  EXPECT_EQ(joined.result, 0);
  EXPECT_EQ(joined.req.key[0].nsegs, 1);
  EXPECT_EQ(joined.req.key[0].seg[0].len, 17);
}

// ---- DDF ----

// Writes DDF unit files into a fresh directory (test-only writer).
struct DdfDir {
  std::string dir;
  // mkdtemp replaces the X characters in place, so the template has to be a writable array and dir
  // is taken from it afterwards.
  DdfDir() {
    char t[] = "/tmp/vxddfXXXXXX";
    EXPECT_NE(mkdtemp(t), nullptr);
    dir = t;
  }
  // The two files go first because rmdir removes only an empty directory. A test that writes a
  // file under another name would leave the directory behind.
  ~DdfDir() {
    unlink((dir + "/field.sav").c_str());
    unlink((dir + "/index.sav").c_str());
    rmdir(dir.c_str());
  }
  // A copy would delete the files and the directory while the other object still uses them.
  DdfDir(const DdfDir &) = delete;
  DdfDir &operator=(const DdfDir &) = delete;
  static void le16(std::string *s, int v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  // Builds one unit: the text "32,", then 2+2+20+1+2+2+1+2 = 32 bytes, then CR LF, 37 bytes
  // together. The name is padded with spaces to 20 and a longer one is cut. The case with 36 bytes
  // in Refusals drops just the last byte of this.
  static std::string field(int id, int fileid, const char *name, int type, int offset, int size, int dec = 0,
                           int flags = 0) {
    std::string u = "32,";
    le16(&u, id);
    le16(&u, fileid);
    std::string n(name);
    n.resize(20, ' ');
    u += n;
    u.push_back(static_cast<char>(type));
    le16(&u, offset);
    le16(&u, size);
    u.push_back(static_cast<char>(dec));
    le16(&u, flags);
    return u + "\r\n";
  }
  // Five 16-bit values make the 10 bytes that the leading text announces; with the text and CR LF
  // the unit is 15 bytes long.
  static std::string index(int fileid, int fieldid, int idx, int seg, int flags) {
    std::string u = "10,";
    le16(&u, fileid);
    le16(&u, fieldid);
    le16(&u, idx);
    le16(&u, seg);
    le16(&u, flags);
    return u + "\r\n";
  }
  // The binary mode keeps CR LF and the raw numbers as they are. A failed open ends this helper
  // but not the calling test, since ASSERT_NE returns from the function it stands in.
  void write(const char *file, const std::string &bytes) {
    FILE *fp = fopen((dir + "/" + file).c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
  }
};

// The record is filled with spaces and the name is copied without a terminator, so the reader must
// find its end by the padding. The id is stored low byte first with a zero high byte, which limits
// it to 255.
DDF_file file_rec(int id, const char *name) {
  DDF_file f;
  memset(&f, ' ', sizeof f);
  memcpy(f.len, "97,", 3);
  f.id[0] = static_cast<unsigned char>(id);
  f.id[1] = 0;
  memcpy(f.filename, name, strlen(name));
  return f;
}

// Frees the result also when an ASSERT leaves the test early. It must not be copied, since both
// copies would free the same pointer.
struct XfdPtr {
  VXXFD *x;
  ~XfdPtr() { XFDFree(x); }
};

VXXFDFIELD *field(VXXFD *x, int i) { return static_cast<VXXFDFIELD *>(_vxdbListItem(x->fields, i)); }

TEST(Ddf2Xfd, NullableKeyGetsItsIndicator) {
  // Field 3 and its index unit belong to file 9 and must not appear in the result for file 7.
  // NN_CODE is no column of its own: it marks CODE as not nullable. That leaves CODE, AMOUNT and
  // NOTE, plus the indicator added for the nullable key field, which makes the four fields counted
  // below.
  DdfDir d;
  d.write("field.sav", DdfDir::field(1, 7, "CODE", 0, 0, 4) + DdfDir::field(2, 7, "NN_CODE", 227, 0, 0) +
                           DdfDir::field(3, 9, "OTHER", 1, 0, 4) + DdfDir::field(4, 7, "AMOUNT", 5, 10, 4, 2) +
                           DdfDir::field(5, 7, "NOTE", 0, 14, 6));
  d.write("index.sav", DdfDir::index(7, 4, 0, 0, 1) + DdfDir::index(9, 3, 0, 0, 0) + DdfDir::index(7, 1, 1, 0, 0));
  const DDF_file f = file_rec(7, "ORDERS");
  XfdPtr p{DDF2XFD(&f, d.dir.c_str())};
  ASSERT_NE(p.x, nullptr);
  EXPECT_STREQ(p.x->selectname, "ORDERS");
  EXPECT_STREQ(p.x->basename, "ORDERS.xdd");
  EXPECT_EQ(p.x->xfdversion, 10000);
  // The last field, NOTE, starts at 14 and has 6 bytes, so the record ends at 20.
  EXPECT_EQ(p.x->maxlen, 20);
  EXPECT_EQ(p.x->minlen, 20);
  ASSERT_EQ(p.x->nbrofkeys, 2);
  auto *k0 = static_cast<VXXFDKEY *>(_vxdbListItem(p.x->keys, 0));
  EXPECT_EQ(k0->dupl, 1);
  ASSERT_EQ(_vxdbListCount(k0->fieldnames), 2);
  EXPECT_STREQ(static_cast<char *>(_vxdbListItem(k0->fieldnames, 0)), "NI_AMOUNT");
  EXPECT_STREQ(static_cast<char *>(_vxdbListItem(k0->fieldnames, 1)), "AMOUNT");
  auto *k1 = static_cast<VXXFDKEY *>(_vxdbListItem(p.x->keys, 1));
  ASSERT_EQ(_vxdbListCount(k1->fieldnames), 1);  // CODE is not nullable
  ASSERT_EQ(_vxdbListCount(p.x->fields), 4);
  VXXFDFIELD *ni = field(p.x, 1);
  EXPECT_STREQ(ni->fld_name, "NI_AMOUNT");
  // The indicator is the byte just before its field: AMOUNT is at 10, so 9. By the same rule NOTE
  // at 14 has its indicator at 13, which the XDD text below calls FILLER13 because NOTE is in no
  // key.
  EXPECT_EQ(ni->offset, 9);
  EXPECT_EQ(ni->size, 1);
  EXPECT_EQ(ni->hidden, 1);
  EXPECT_EQ(ni->usertype, 2);
  EXPECT_EQ(field(p.x, 0)->deftype, 0);
  EXPECT_EQ(field(p.x, 2)->digits, 7);
  EXPECT_EQ(field(p.x, 2)->level, 0);
  // The XDD names the nullable field's indicator filler.
  const size_t need = XFDGetXMLText(p.x, nullptr, 0);
  ASSERT_GT(need, 0u) << p.x->errmsg;
  std::string s(need, 0);
  // The first call with no buffer returned the size needed; this one fills the buffer and returns
  // 0 for success.
  ASSERT_EQ(XFDGetXMLText(p.x, s.data(), need), 0u);
  EXPECT_NE(s.find("<field name=\"NOTE\" size=\"6\" type=\"BT_Char\" nullindicator=\"FILLER13\" />"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("<part name=\"NI_AMOUNT\" offset=\"9\" size=\"1\" />"), std::string::npos) << s;
}

TEST(Ddf2Xfd, Refusals) {
  struct Case {
    const char *what;
    std::string fields;
    std::string index;
    const char *msg;
  } const kCases[] = {
      {"a 36-byte field unit", DdfDir::field(1, 7, "A", 0, 0, 4).substr(0, 36), "", "\tunexpected read length in FIELD\n"},
      {"a bad length text", "31," + DdfDir::field(1, 7, "A", 0, 0, 4).substr(3), "",
       "\tunexpected len specification in FIELD\n"},
      {"a nullable key field at offset 0", DdfDir::field(1, 7, "A", 0, 0, 4), DdfDir::index(7, 1, 0, 0, 0),
       "\tfield information not found while building key\n"},
      {"a key on an unknown field", DdfDir::field(1, 7, "A", 0, 2, 4), DdfDir::index(7, 5, 0, 0, 0),
       "\tfield information not found while building key\n"},
      {"an unknown type", DdfDir::field(1, 7, "A", 99, 0, 4), "", "\tError unknon field type 99 on field A in file F\n"},
      {"two bit fields", DdfDir::field(1, 7, "A", 16, 0, 1) + DdfDir::field(2, 7, "B", 16, 1, 1), "",
       "\tTwo (or more) Bit fields in sequence not yet supported: B\n"},
      {"an indicator without field", DdfDir::field(1, 7, "NN_X", 227, 0, 0), "",
       "\tUnexpected NN_X without matching field\n"},
      {"an indicator with a size", DdfDir::field(1, 7, "A", 0, 0, 4) + DdfDir::field(2, 7, "NN_A", 227, 0, 2), "",
       "\tUnexpected field size 2 for NOT NUll indicator NN_A\n"},
  };
  // A new directory for each case keeps the files of one from reaching the next. The whole stderr
  // text is compared, so a second message would fail the case as well.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    DdfDir d;
    d.write("field.sav", c.fields);
    d.write("index.sav", c.index);
    const DDF_file f = file_rec(7, "F");
    testing::internal::CaptureStderr();
    VXXFD *x = DDF2XFD(&f, d.dir.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.msg);
    EXPECT_EQ(x, nullptr);
    XFDFree(x);
  }
  const DDF_file f = file_rec(7, "F");
  testing::internal::CaptureStderr();
  EXPECT_EQ(DDF2XFD(&f, "/nonexistent-ddf-dir"), nullptr);
  // The message names field.sav, which shows that it is opened before index.sav.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\tError opening file /nonexistent-ddf-dir/field.sav\n");
}

}  // namespace
