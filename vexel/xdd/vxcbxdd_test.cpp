// XDD rules and reading XDD documents into lists: the generated CUST-FILE
// XDD, attributes and their refusals, record headers, filters and their
// expression text, keys, and the rules' verbs and messages.
#include "vexel/vxcbxdd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The tests feed small XDD and rules texts held in memory to the library and compare the lists,
// error strings and rewritten XML with fixed expectations. Doc owns the tree of one parsed
// document for the reading tests; Applied runs a rules text over an XDD and owns the resulting
// document and its text. A list comes from a vxxmlGet function and goes back through the matching
// vxxmlPut function, while an error is left in the document and read with vxxmlGetError. The field
// sizes below, 4, 6, 6 and 4, make up the record length 20.
const char kCustXdd[] =
    "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n"
    "<table name=\"CUST_FILE\" minRecLen=\"20\" maxRecLen=\"20\">\n"
    "  <key duplicate=\"false\" primary=\"true\">\n"
    "    <segment offset=\"0\" size=\"4\" />\n"
    "    <part name=\"CUST_NO\" offset=\"0\" size=\"4\" />\n"
    "  </key>\n"
    "  <schema name=\"CUST_FILE\" size=\"20\">\n"
    "    <field name=\"CUST_NO\" indexed=\"true\" size=\"4\" type=\"NumUnsigned\" digits=\"4\" scale=\"0\" />\n"
    "    <field name=\"FILLER4\" hidden=\"true\" size=\"6\" type=\"Alphanum\" digits=\"6\" scale=\"0\" />\n"
    "    <field name=\"CUST_NAME\" size=\"6\" type=\"Alphanum\" digits=\"6\" scale=\"0\" />\n"
    "    <field name=\"FILLER16\" hidden=\"true\" size=\"4\" type=\"Alphanum\" digits=\"4\" scale=\"0\" />\n"
    "  </schema>\n"
    "</table>\n";

// Owns one parsed document for the length of a test. A parse error is a non-fatal failure here, so
// the test body still runs. Copying is deleted because two destructors would free the same tree.
struct Doc {
  VXXML *d = nullptr;
  explicit Doc(const std::string &t) { EXPECT_EQ(vxxmlParser(&d, t.data(), static_cast<int32_t>(t.size())), 0); }
  ~Doc() { vxxmlFree(d); }
  Doc(const Doc &) = delete;
  Doc &operator=(const Doc &) = delete;
  // Looks at the direct children of the root only and does not stop at a hit, so with several
  // elements of one name the last one is returned; null if there is none. The type test leaves out
  // nodes that do not begin an element.
  VXXMLNODE *child(const char *name) {
    VXXMLNODE *found = nullptr;
    for (VXXMLNODE *c = d->tree->child; c; c = c->next)
      if (c->type == VXXML_BEGIN && c->name && !strcmp(c->name, name)) found = c;
    return found;
  }
};

// The cast holds only for lists of FIELDLISTITEM, such as those from vxxmlGetFIELDLIST; items
// count from 0.
FIELDLISTITEM *fld(pVXDBLIST l, int i) { return static_cast<FIELDLISTITEM *>(_vxdbListItem(l, i)); }

// Reads one document three ways: table, fields, keys. The field list needs the schema node that
// the table item carries, so the table list has to come first.
TEST(XddRead, CustFileLists) {
  Doc x(kCustXdd);
  pVXDBLIST t = vxxmlGetTABLELIST(x.d, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(_vxdbListCount(t), 1);
  auto *ti = static_cast<TABLELISTITEM *>(_vxdbListItem(t, 0));
  EXPECT_EQ(ti->minreclen, 20);
  EXPECT_EQ(ti->maxreclen, 20);
  ASSERT_NE(ti->schema, nullptr);
  pVXDBLIST f = vxxmlGetFIELDLIST(x.d, ti->schema, 0, nullptr);
  // The two hidden fillers are in the list as well; hidden is a mark on the item and does not
  // remove it.
  ASSERT_EQ(_vxdbListCount(f), 4);
  EXPECT_STREQ(fld(f, 0)->name, "CUST_NO");
  // The type names arrive as numbers: NumUnsigned is 1 here and Alphanum, two items further on, is
  // 16.
  EXPECT_EQ(fld(f, 0)->type, 1);
  EXPECT_EQ(fld(f, 0)->size, 4);
  EXPECT_EQ(fld(f, 0)->strenc, 1);
  EXPECT_EQ(fld(f, 1)->hidden, 1);
  EXPECT_EQ(fld(f, 2)->type, 16);
  EXPECT_EQ(x.d->errflag, 0);
  pVXDBLIST k = vxxmlGetIDXLIST(x.d, nullptr);
  ASSERT_EQ(_vxdbListCount(k), 1);
  auto *ki = static_cast<IDXLISTITEM *>(_vxdbListItem(k, 0));
  EXPECT_EQ(ki->primary, 1);
  EXPECT_EQ(ki->duplicate, 0);
  ASSERT_EQ(_vxdbListCount(ki->fields), 1);
  EXPECT_EQ(static_cast<IDXFIELDLISTITEM *>(_vxdbListItem(ki->fields, 0))->size, 4);
  // The Put functions return null, so a caller can assign the result back to its list pointer and
  // not keep a dangling one.
  EXPECT_EQ(vxxmlPutFIELDLIST(f), nullptr);
  EXPECT_EQ(vxxmlPutTABLELIST(t), nullptr);
  EXPECT_EQ(vxxmlPutIDXLIST(k), nullptr);
}

std::string schema_with(const std::string &field) {
  return "<table minRecLen=\"20\" maxRecLen=\"20\"><schema name=\"S\" size=\"20\">" + field + "</schema></table>";
}

// One row per attribute spelling. Blanks around a number are accepted, while a sign or a trailing
// letter is refused, and type names are case-sensitive. A default is counted after its escapes are
// resolved: \x[4]20 gives four blanks, and a\tb\x41\q gives the five bytes a, tab, b, A, q,
// although the field size is 4. The condition row fails because the document has no conditions
// element.
TEST(XddRead, FieldAttributes) {
  struct Case {
    const char *field;
    // When a message is given, the numbers that follow in the row are not compared.
    const char *msg;  // null: read
    int size, offset, type, deflen;
    const char *defbytes;
  } const kCases[] = {
      {"<field size=\"8\" type=\"NumSigned\"/>", nullptr, 8, 0, 3, 0, nullptr},
      {"<field size=\" 8 \" type=\"BT_Decimal\" offset=\"12\"/>", nullptr, 8, 12, 200, 0, nullptr},
      {"<field size=\"4\" bindefault=\"\\x[4]20\"/>", nullptr, 4, 0, 0, 4, "    "},
      {"<field size=\"4\" bindefault=\"a\\tb\\x41\\q\"/>", nullptr, 4, 0, 0, 5, "a\tbAq"},
      {"<field size=\"-1\"/>", "Invalid field attribute size='-1' near line 1", 0, 0, 0, 0, nullptr},
      {"<field size=\"12a\"/>", "Invalid field attribute size='12a' near line 1", 0, 0, 0, 0, nullptr},
      {"<field type=\"numsigned\"/>", "Invalid field attribute type='numsigned' near line 1", 0, 0, 0, 0, nullptr},
      {"<field hidden=\"maybe\"/>", "Invalid field attribute hidden='maybe' near line 1", 0, 0, 0, 0, nullptr},
      {"<field julianBase=\"2020133\"/>", "Field attribute julianBase='2020133' near line 1 is invalid", 0, 0, 0, 0,
       nullptr},
      {"<field size=\"2\" condition=\"3\"/>", "conditions tag not found", 0, 0, 0, 0, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.field);
    Doc x(schema_with(c.field));
    pVXDBLIST f = vxxmlGetFIELDLIST(x.d, x.child("schema"), 0, nullptr);
    // A list comes back for the refused fields too, so a caller has to ask vxxmlGetError and
    // cannot take a non-null list as success.
    ASSERT_NE(f, nullptr);
    if (c.msg) {
      EXPECT_STREQ(vxxmlGetError(x.d), c.msg);
    } else {
      EXPECT_EQ(vxxmlGetError(x.d), nullptr);
      ASSERT_EQ(_vxdbListCount(f), 1);
      EXPECT_EQ(fld(f, 0)->size, c.size);
      EXPECT_EQ(fld(f, 0)->offset, c.offset);
      EXPECT_EQ(fld(f, 0)->type, c.type);
      EXPECT_EQ(fld(f, 0)->deflen, c.deflen);
      if (c.defbytes) {
        // The default is compared by its counted length, since it is binary data and may hold any
        // byte.
        EXPECT_EQ(memcmp(fld(f, 0)->defaul, c.defbytes, static_cast<size_t>(c.deflen)), 0);
      }
    }
    // Runs for refused rows as well, because they also returned a list.
    vxxmlPutFIELDLIST(f);
  }
  // Values that are words and not plain data: low-value, value: followed by a text, and
  // integer-of-date.
  Doc m(schema_with("<field bindefault=\"low-value\"/><field onConvertError=\"value:0\" julianBase=\"integer-of-date\"/>"));
  pVXDBLIST f = vxxmlGetFIELDLIST(m.d, m.child("schema"), 0, nullptr);
  ASSERT_EQ(_vxdbListCount(f), 2);
  // The low-value default is a marker compared by address. Its deflen is 0, so code that uses
  // defaul has to test for the marker before it looks for bytes.
  EXPECT_EQ(fld(f, 0)->defaul, XDD_DEFAULT_LOW_VALUE);
  EXPECT_EQ(fld(f, 0)->deflen, 0);
  // The text value:0 is split in two: the kind goes to on_error as 4 and the part after the colon
  // is kept as the string 0.
  EXPECT_EQ(fld(f, 1)->on_error, 4);
  EXPECT_STREQ(fld(f, 1)->errorSQLValue, "0");
  EXPECT_EQ(fld(f, 1)->jbase, -1);
  vxxmlPutFIELDLIST(f);
}

// The length argument works both ways: on entry it is the room in the output, on return the number
// of bytes the text needs.
TEST(XddRead, Text2BinMeasures) {
  int32_t len = 0;
  // With a null output nothing is written and the call only measures: a repeat count of 1000 on
  // one hex byte needs 1000 bytes.
  EXPECT_EQ(Text2Bin("\\x[1000]41", nullptr, &len), nullptr);
  EXPECT_EQ(len, 1000);
  unsigned char out[4];
  len = 2;
  // Three bytes do not fit in a room of 2, so the result is null, and len tells the caller how
  // much to provide.
  EXPECT_EQ(Text2Bin("abc", out, &len), nullptr);
  EXPECT_EQ(len, 3);
  // The room must be set again before the next call, as the last one left the needed length 3 in
  // len.
  len = 4;
  // Three escapes give just two bytes, 0 and 10; the \x in the middle has no hex digits after it.
  EXPECT_EQ(Text2Bin("\\0\\x\\N", out, &len), out);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 10);
}

// A record header of 6 bytes in the resource info shifts what the XDD says: a generated field is
// put in front, the field at offset 12 moves to 18, and the minimum length 20 becomes 26.
TEST(XddRead, RecordHeader) {
  RESINFO *r = RESINFOalloc(128, 16);
  TABLEINFO ti{};
  ti.KOBinfo = r;
  // Each setting of r in this test is made in a pair, the value and the member of the same name
  // with a leading underscore.
  r->_rechdr = 1;
  r->rechdr = 6;
  Doc x(schema_with("<field name=\"A\" offset=\"12\" size=\"2\" type=\"Alphanum\"/>"));
  pVXDBLIST f = vxxmlGetFIELDLIST(x.d, x.child("schema"), 0, &ti);
  ASSERT_EQ(_vxdbListCount(f), 2);
  // This item has no element in the XDD. It is hidden and defaults to low values, and it moves the
  // document's own field to index 1.
  EXPECT_STREQ(fld(f, 0)->name, "$PXRECHDR$");
  EXPECT_EQ(fld(f, 0)->size, 6);
  EXPECT_EQ(fld(f, 0)->hidden, 1);
  EXPECT_EQ(fld(f, 0)->defaul, XDD_DEFAULT_LOW_VALUE);
  EXPECT_EQ(fld(f, 1)->offset, 18);
  vxxmlPutFIELDLIST(f);
  pVXDBLIST t = vxxmlGetTABLELIST(x.d, 0, &ti);
  EXPECT_EQ(static_cast<TABLELISTITEM *>(_vxdbListItem(t, 0))->minreclen, 26);
  vxxmlPutTABLELIST(t);
  // Mapped header with a serial index: deleted flag, then the row id.
  r->_XDDrechdrmap = 1;
  // Now two generated fields replace the single header field: a deleted flag of 2 bytes at offset
  // 0 and the row id right behind it at offset 2. The document's own field makes the count 3.
  r->XDDrechdrmap = 1;
  r->_srlidx = 1;
  r->srlidx = 1;
  f = vxxmlGetFIELDLIST(x.d, x.child("schema"), 0, &ti);
  ASSERT_EQ(_vxdbListCount(f), 3);
  EXPECT_STREQ(fld(f, 0)->name, "$DELFLD$");
  EXPECT_EQ(fld(f, 0)->size, 2);
  EXPECT_STREQ(fld(f, 1)->name, "$ROWID$");
  EXPECT_EQ(fld(f, 1)->offset, 2);
  EXPECT_EQ(fld(f, 1)->type, 14);
  vxxmlPutFIELDLIST(f);
  // Freed after the last read, since ti still points to it during the calls above.
  RESINFOfree(r);
}

// Covers refusals of the key reader: a duplicate value other than true or false, a root element
// that is not a table, and a null document.
TEST(XddRead, KeysAndTheirRefusals) {
  Doc bad("<table minRecLen=\"1\" maxRecLen=\"1\"><key duplicate=\"yes\" primary=\"true\"/></table>");
  pVXDBLIST k = vxxmlGetIDXLIST(bad.d, nullptr);
  EXPECT_STREQ(vxxmlGetError(bad.d), "Invalid key duplicate/primary attributes near line 1");
  vxxmlPutIDXLIST(k);
  Doc root("<schema></schema>");
  // The wrong root is no parse error. It is noticed, and the message set, when the key list is
  // asked for.
  EXPECT_EQ(vxxmlGetError(root.d), nullptr);
  EXPECT_EQ(vxxmlGetIDXLIST(root.d, nullptr), nullptr);
  EXPECT_STREQ(vxxmlGetError(root.d), "<table> element is not the root element of document");
  EXPECT_EQ(vxxmlGetIDXLIST(nullptr, nullptr), nullptr);
}

// Filters 1 to 5 cover a single comparison, an or, the catch-all other, a not, and always. The
// values are written in double quotes, bare and in single quotes, and all three must read alike.
// Schemas exist for filters 1 and 2 only.
const char kFilterXdd[] =
    "<table name=\"T\" minRecLen=\"10\" maxRecLen=\"10\">\n"
    " <filters>\n"
    "  <field name=\"RT\" offset=\"4\" size=\"1\" type=\"Alphanum\" digits=\"1\" scale=\"0\"/>\n"
    "  <filter number=\"1\" table=\"T_1\"><eq><field>RT</field><value>\"A\"</value></eq></filter>\n"
    "  <filter number=\"2\" table=\"T_2\"><or><eq><field>RT</field><value>B</value></eq>"
    "<neq><field>RT</field><value>'C'</value></neq></or></filter>\n"
    "  <filter number=\"3\" table=\"T_3\" keySearch=\"range\" keyValMin=\"\\x[2]00\"><other/></filter>\n"
    "  <filter number=\"4\" table=\"T_4\"><not><lte><field>RT</field><value>D</value></lte></not></filter>\n"
    "  <filter number=\"5\" table=\"T_5\"><always/></filter>\n"
    " </filters>\n"
    " <schema name=\"T_1\" size=\"10\" filter=\"1\"><field name=\"RT\" size=\"10\"/></schema>\n"
    " <schema name=\"T_2\" size=\"10\" filter=\"2\" typemap=\"1\"><field name=\"RT\" size=\"10\"/></schema>\n"
    "</table>\n";

// The expected text shows how a filter becomes an expression: RT turns into FIELD(4,1) from its
// offset and size, and the value A into \x41. The other filter is the negation of filters 1, 2 and
// 4 joined by or; filter 5, which is always, does not appear in it.
TEST(XddRead, Filters) {
  struct Case {
    int number;
    const char *content;
  } const kCases[] = {
      {1, "FIELD(4,1) == \"\\x41\""},
      {2, "( FIELD(4,1) == \"\\x42\" ) OR ( FIELD(4,1) != \"\\x43\" )"},
      {3, "not( (FIELD(4,1) == \"\\x41\")  or (( FIELD(4,1) == \"\\x42\" ) OR ( FIELD(4,1) != \"\\x43\" )) "
          " or (NOT ( FIELD(4,1) <= \"\\x44\" )) )"},
      {4, "NOT ( FIELD(4,1) <= \"\\x44\" )"},
      {5, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.number);
    Doc x(kFilterXdd);
    pVXDBLIST l = vxxmlGetFILTERLIST(x.d, c.number, 0, nullptr);
    // Asking for one number gives a list with that filter alone, so it is item 0 whatever its
    // place in the document.
    ASSERT_EQ(_vxdbListCount(l), 1) << vxxmlGetError(x.d);
    auto *it = static_cast<FILTERLISTITEM *>(_vxdbListItem(l, 0));
    EXPECT_EQ(it->number, c.number);
    EXPECT_STREQ(it->content, c.content);
    // A plain comparison of one field is also broken into its parts, offset 4, size 1, operator
    // and value, besides the expression text.
    if (c.number == 1) {
      EXPECT_EQ(it->discr_off, 4);
      EXPECT_EQ(it->discr_size, 1);
      EXPECT_EQ(it->discr_op, tag_eq);
      ASSERT_NE(it->discr_value, nullptr);
      EXPECT_EQ(it->discr_value[0], 'A');
    }
    if (c.number == 3) {
      EXPECT_EQ(it->keysearch, 1);
      // The minimum key \x[2]00 is a repeat count, so its length is 2 bytes.
      EXPECT_EQ(it->keylenmin, 2);
    }
    vxxmlPutFILTERLIST(l);
  }
  Doc all(kFilterXdd);
  // Number 0 asks for all filters. No expression is built then: content is null, unlike the empty
  // string that the always filter gives when asked for by number.
  pVXDBLIST l = vxxmlGetFILTERLIST(all.d, 0, 0, nullptr);
  ASSERT_EQ(_vxdbListCount(l), 5);
  EXPECT_EQ(static_cast<FILTERLISTITEM *>(_vxdbListItem(l, 1))->content, nullptr);
  vxxmlPutFILTERLIST(l);
  // Number 2 picks the schema whose filter attribute is 2, and tmap_ver comes from the typemap
  // attribute on that schema.
  pVXDBLIST t = vxxmlGetTABLELIST(all.d, 2, nullptr);
  auto *ti = static_cast<TABLELISTITEM *>(_vxdbListItem(t, 0));
  EXPECT_EQ(ti->tmap_ver, 1);
  // The name of the node is its element name; the name attribute, T_2, is something else.
  EXPECT_STREQ(ti->schema->name, "schema");
  vxxmlPutTABLELIST(t);
  // Without a filter number, a table that has filters gives the filters element as its schema, and
  // so the fields declared there.
  t = vxxmlGetTABLELIST(all.d, 0, nullptr);
  EXPECT_STREQ(static_cast<TABLELISTITEM *>(_vxdbListItem(t, 0))->schema->name, "filters");
  vxxmlPutTABLELIST(t);
}

// Adds a key to a parsed document, then checks its place in the written text and that the text can
// be read again. The new key must come after the existing one and before the schema.
TEST(XddRead, AddKeyAfterTheLast) {
  Doc x(kCustXdd);
  IDXLISTITEM item{};
  item.duplicate = 1;
  item.fields = _vxdbListAlloc();
  IDXFIELDLISTITEM a{4, 10, 0}, b{2, 20, 0};
  _vxdbListAdd(item.fields, &a);
  _vxdbListAdd(item.fields, &b);
  // The last argument is taken off each part offset: the part of 4 bytes at offset 10 is written
  // with offset 4, as 10 - 6 = 4.
  EXPECT_EQ(vxxmlAddIDX(x.d, &item, 6), 0);
  EXPECT_EQ(vxxmlAddIDX(nullptr, &item, 0), VXDBRET_ARGNUL);
  // The test made this list and frees it before the document is written, so the added key may not
  // depend on it.
  _vxdbListFree(item.fields);
  // A call with a null buffer returns the room needed; the second call fills the buffer and
  // returns 0.
  const int32_t need = vxxmlGetText(x.d, nullptr, 0);
  std::string s(static_cast<size_t>(need), 0);
  ASSERT_EQ(vxxmlGetText(x.d, s.data(), need), 0);
  const size_t k1 = s.find("</key>"), k2 = s.find("<key segcount=\"2\" duplicate=\"true\">");
  ASSERT_NE(k2, std::string::npos) << s;
  EXPECT_LT(k1, k2);
  EXPECT_LT(k2, s.find("<schema"));
  EXPECT_NE(s.find("<part name=\"FLD4\" offset=\"4\" size=\"4\"/>"), std::string::npos) << s;
  // A second parse shows that the written text is an XDD the key reader accepts, with both keys in
  // it.
  Doc again(s);
  pVXDBLIST k = vxxmlGetIDXLIST(again.d, nullptr);
  EXPECT_EQ(_vxdbListCount(k), 2);
  vxxmlPutIDXLIST(k);
}

// ---- rules ----

std::string rules(const std::string &body) { return "<XFDrules>" + body + "</XFDrules>"; }

// Holds the result of one ApplyXDDRules call. On success doc is set and text holds the XML; on
// refusal doc stays null, text stays empty, and msg and flag tell why. The rules come first in the
// constructor but second in the library call.
struct Applied {
  char msg[256] = "";
  int32_t flag = 0;
  VXXML *doc = nullptr;
  std::string text;
  explicit Applied(const std::string &r, const std::string &xdd = kCustXdd) {
    doc = ApplyXDDRules(xdd.data(), static_cast<int32_t>(xdd.size()), r.data(), static_cast<int32_t>(r.size()), msg,
                        &flag);
    if (doc) {
      const size_t need = XDDGetXMLText(doc, nullptr, 0);
      text.assign(need, 0);
      EXPECT_EQ(XDDGetXMLText(doc, text.data(), need), 0u);
      // The size reported counts the closing NUL, which must not stay in the string.
      text.resize(need - 1);
    }
  }
  // The refusal tests get here with a null doc.
  ~Applied() { vxxmlFree(doc); }
  Applied(const Applied &) = delete;
  Applied &operator=(const Applied &) = delete;
};

// The when pattern limits the action to CUST_NO, and the new attribute is written after the
// existing ones.
TEST(XddRules, SetDateOnOneField) {
  Applied a(rules("<rule sequence=\"1\"><when><field name=\"CUST_NO\"/></when>"
                  "<do><set><field dbtype=\"date\"/></set></do></rule>"));
  ASSERT_NE(a.doc, nullptr) << a.msg;
  EXPECT_NE(a.text.find("<field name=\"CUST_NO\" indexed=\"true\" size=\"4\" type=\"NumUnsigned\" digits=\"4\" "
                        "scale=\"0\" dbtype=\"date\"/>"),
            std::string::npos)
      << a.text;
  // The first and the last occurrence being the same proves that no other field got the attribute.
  EXPECT_EQ(a.text.find("dbtype"), a.text.rfind("dbtype"));
}

// The verbs differ in what they need: modify changes an attribute that exists, add creates one
// that does not, and delete goes by name, so hidden="x" removes hidden="true". A when pattern that
// matches no field stops the actions of its rule even if they aim at the table. Rules with equal
// sequence numbers run in document order, also when the next one sits in a group.
TEST(XddRules, Verbs) {
  struct Case {
    const char *what;
    std::string rules;
    // Either text may be null, and then that half of the check is skipped.
    const char *present;
    const char *absent;
  } const kCases[] = {
      {"modify of a missing attribute", rules("<rule sequence=\"1\"><do><modify><field dbtype=\"date\"/></modify></do></rule>"),
       nullptr, "dbtype"},
      {"add of an existing attribute", rules("<rule sequence=\"1\"><do><add><field size=\"9\"/></add></do></rule>"),
       nullptr, "size=\"9\""},
      {"delete hidden", rules("<rule sequence=\"1\"><do><delete><field hidden=\"x\"/></delete></do></rule>"), nullptr,
       "hidden"},
      {"modify on a schema", rules("<rule sequence=\"1\"><do><modify><schema size=\"21\"/></modify></do></rule>"),
       "<schema name=\"CUST_FILE\" size=\"21\">", nullptr},
      {"add on the table", rules("<rule sequence=\"1\"><do><add><table owner=\"me\"/></add></do></rule>"),
       "maxRecLen=\"20\" owner=\"me\">", nullptr},
      {"a field pattern that matches nothing",
       rules("<rule sequence=\"1\"><when><field name=\"NONE\"/></when><do><set><table x=\"1\"/></set></do></rule>"),
       nullptr, "x=\"1\""},
      {"sequences 1, 1, 2",
       rules("<rule sequence=\"1\"><do><set><table a=\"1\"/></set></do></rule>"
             "<rule sequence=\"1\"><do><set><table b=\"1\"/></set></do></rule>"
             "<group><rule sequence=\"2\"><do><set><table c=\"1\"/></set></do></rule></group>"),
       "a=\"1\" b=\"1\" c=\"1\"", nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Applied a(c.rules);
    ASSERT_NE(a.doc, nullptr) << a.msg;
    if (c.present) {
      EXPECT_NE(a.text.find(c.present), std::string::npos) << a.text;
    }
    if (c.absent) {
      EXPECT_EQ(a.text.find(c.absent), std::string::npos) << a.text;
    }
  }
}

// Each refusal must give no document, flag 1 and exactly this message. Sequence numbers may repeat
// but not fall, so 2 followed by 1 is refused with the number of the second rule.
TEST(XddRules, Refusals) {
  struct Case {
    const char *what;
    std::string rules;
    const char *msg;
  } const kCases[] = {
      {"out of sequence",
       rules("<rule sequence=\"2\"><do><set><table a=\"1\"/></set></do></rule>"
             "<rule sequence=\"1\"><do><set><table b=\"1\"/></set></do></rule>"),
       "rule out of sequence: 1"},
      {"root rules", "<rules><rule sequence=\"1\"/></rules>", "Unexpected rules XML format (root)"},
      {"verb replace", rules("<rule sequence=\"7\"><do><replace><field a=\"1\"/></replace></do></rule>"),
       "Unknown action <replace> in rule 7"},
      {"two field patterns",
       rules("<rule sequence=\"3\"><when><field/><field/></when><do><set><field a=\"1\"/></set></do></rule>"),
       "Unexpected multiple field tags in rule #3"},
      {"no sequence", rules("<rule><do/></rule>"), "found invalid rule without sequence attribute"},
      {"not XML", "<XFDrules><rule sequence=\"1\"></XFD>", "Error parsing rules file\n"},
      {"debug file that cannot be opened",
       rules("<rule sequence=\"1\" debug=\"/nonexistent-dir/x/trace.txt\"><do/></rule>"),
       "error opening rule debug file: /nonexistent-dir/x/trace.txt"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Applied a(c.rules);
    EXPECT_EQ(a.doc, nullptr);
    EXPECT_EQ(a.flag, 1);
    EXPECT_STREQ(a.msg, c.msg);
  }
  // Here the rules are valid and the XDD is cut off, which has a message of its own.
  Applied bad(rules(""), "<table");
  EXPECT_STREQ(bad.msg, "Unexpected internal XDD format error");
}

// Has one rule write its trace and checks the lines for matching fields and for executed and
// skipped attributes.
TEST(XddRules, DebugTrace) {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char dir[] = "/tmp/vxrulesXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/trace.txt";
  Applied a(rules("<rule sequence=\"1\" debug=\"" + path +
                  "\"><when><field name=\"CUST_NAME\"/></when><do><add><field size=\"1\" dbtype=\"x\"/></add></do>"
                  "</rule>"));
  ASSERT_NE(a.doc, nullptr) << a.msg;
  // The trace is read while the document is still alive, so it has to be complete when
  // ApplyXDDRules returns.
  FILE *fp = fopen(path.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  std::string t;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) t.append(buf, n);
  fclose(fp);
  // The file goes first, as rmdir removes only an empty directory.
  remove(path.c_str());
  rmdir(dir);
  EXPECT_NE(t.find("XDD before applying rule #1\n\n"), std::string::npos);
  EXPECT_NE(t.find("Checking when condition on fields\n"), std::string::npos);
  EXPECT_NE(t.find("\tCUST_NO - DOES NOT MATCH (no in name CUST_NAME != CUST_NO)\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\tCUST_NAME - MATCHES\n"), std::string::npos);
  EXPECT_NE(t.find("Running actions on field tag CUST_NAME\n"), std::string::npos);
  // An action is decided attribute by attribute: size exists on CUST_NAME and is left alone, while
  // dbtype in the same add is created.
  EXPECT_NE(t.find("\tadd - size=\"1\" - NOT  EXECUTED (attribute exists)\ndbtype=\"x\" - EXECUTED\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\nXDD after applying rule #1\n\n"), std::string::npos);
}

// Calls the library directly, because Applied passes a rules pointer that is not null. Null rules
// of length 0 are no error: the XDD comes back parsed and the flag stays 0.
TEST(XddRules, WithoutRulesTheXddIsReturned) {
  char msg[256] = "";
  int32_t flag = 0;
  VXXML *d = ApplyXDDRules(kCustXdd, static_cast<int32_t>(strlen(kCustXdd)), nullptr, 0, msg, &flag);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(d->tree->name, "table");
  vxxmlFree(d);
}

}  // namespace
