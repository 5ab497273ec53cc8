// XDD generation: the stored text line by line, layouts with fillers,
// filters, the failures and their messages, and type names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/vxcbstdr.h"
#include "vexel/vxcbxfd.h"
#include "vexel/vxdbxml.h"

namespace {

// Joins the four sections under their headings. Each argument must end with its own line feed, or
// the next heading would run into its last line.
std::string xfd_text(const std::string &id, const std::string &keys, const std::string &conds,
                     const std::string &fields) {
  return "# [Identification Section]\n" + id + "# [Key Section]\n" + keys + "# [Condition Section]\n" + conds +
         "# [Field Section]\n" + fields;
}

// Parses a text and generates its XDD; the record stays for inspection.
struct Gen {
  VXXFD *x = XFDInit();
  int parsed = -1;
  // The result of the parse is kept, not checked here, so that a test can assert it and print the
  // message of the record.
  explicit Gen(const std::string &t) { parsed = XFDParse(x, t.data(), static_cast<int32_t>(t.size())); }
  ~Gen() { XFDFree(x); }
  // The destructor frees the record, so a copy would free it a second time.
  Gen(const Gen &) = delete;
  Gen &operator=(const Gen &) = delete;
  // The XDD text, or "" when generation failed.
  std::string xdd() {
    // The first call measures. Zero stands for a failure here, since a document that was generated
    // needs at least its terminator.
    const size_t need = XFDGetXMLText(x, nullptr, 0);
    if (need == 0) return "";
    // The fill character is not zero, so the length check below notices a terminator that was not
    // written. The last byte is dropped afterwards because need counts the terminator.
    std::string s(need, 'x');
    EXPECT_EQ(XFDGetXMLText(x, s.data(), need), 0u);
    EXPECT_EQ(strlen(s.c_str()) + 1, need);
    s.resize(need - 1);
    return s;
  }
};

// The document that both sources must give. CUST_NO ends at 4 and CUST_NAME starts at 10, hence
// FILLER4 of 6 bytes; CUST_NAME ends at 16 and the record has 20, hence FILLER16 of 4. The
// generator writes names as they stand in the record, so the underscores are already there after
// parsing.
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

// A field line holds offset, size, type, digits, scale, user flags, condition and name. The cases
// further down vary these numbers.
const char kCustText[] =
    "# [Identification Section]\nXFD,05,CUST-FILE,custfile,12\n20,20,1\n"
    "# [Key Section]\n1,0,4,0\n1\nCUST-NO\n"
    "# [Condition Section]\n0\n"
    "# [Field Section]\n2,20,20\n0,4,1,4,0,0,0,CUST-NO\n10,6,16,6,0,0,0,CUST-NAME\n";

// The same record as kCustText in the XML form, with equal offsets, sizes and types, so that any
// difference in the result comes from the parsing of the two forms.
const char kCustXml[] =
    "<?xml version=\"1.0\"?>\n<xfd:xfdfile>\n"
    " <xfd:identification xfd:version=\"5\">\n"
    "  <xfd:select-name>CUST-FILE</xfd:select-name>\n  <xfd:table-name>custfile</xfd:table-name>\n"
    "  <xfd:file-organization>Indexed</xfd:file-organization>\n"
    "  <xfd:minimum-record-size>20</xfd:minimum-record-size>\n"
    "  <xfd:maximum-record-size>20</xfd:maximum-record-size>\n"
    " </xfd:identification>\n"
    " <xfd:conditions xfd:condition-count=\"0\"></xfd:conditions>\n"
    " <xfd:keys>\n  <xfd:number-of-keys>1</xfd:number-of-keys>\n"
    "  <xfd:key xfd:duplicates-allowed=\"false\" xfd:segment-count=\"1\">\n"
    "   <xfd:segments><xfd:segment xfd:segment-size=\"4\" xfd:segment-offset=\"0\"/></xfd:segments>\n"
    "   <xfd:key-columns xfd:key-column-count=\"1\"><xfd:key-column xfd:key-column-name=\"CUST-NO\"/>"
    "</xfd:key-columns>\n  </xfd:key>\n </xfd:keys>\n"
    " <xfd:fields>\n"
    "  <xfd:field xfd:field-offset=\"0\" xfd:field-bytes=\"4\" xfd:field-type=\"1\" xfd:field-length=\"4\""
    " xfd:field-scale=\"0\" xfd:field-user-flags=\"0\" xfd:field-condition=\"0\" xfd:field-name=\"CUST-NO\"/>\n"
    "  <xfd:field xfd:field-offset=\"10\" xfd:field-bytes=\"6\" xfd:field-type=\"16\" xfd:field-length=\"6\""
    " xfd:field-scale=\"0\" xfd:field-user-flags=\"0\" xfd:field-condition=\"0\" xfd:field-name=\"CUST-NAME\"/>\n"
    " </xfd:fields>\n</xfd:xfdfile>\n";

// The second request finds the pieces already in cout, so it also shows that copying does not use
// them up.
TEST(XddGen, CustFileFromTextAndXml) {
  for (const char *src : {kCustText, kCustXml}) {
    SCOPED_TRACE(src);
    Gen g(src);
    ASSERT_EQ(g.parsed, 0) << g.x->errmsg;
    EXPECT_EQ(g.xdd(), kCustXdd);
    // A second request copies the same document again.
    EXPECT_EQ(g.xdd(), kCustXdd);
  }
}

TEST(XddGen, MeasureThenCopy) {
  Gen g(kCustText);
  const size_t need = XFDGetXMLText(g.x, nullptr, 0);
  EXPECT_EQ(need, strlen(kCustXdd) + 1);
  // One byte short: the text would fit but its terminator would not. The call must return the
  // needed size again and leave the fill characters alone.
  std::string small(need - 1, 'x');
  EXPECT_EQ(XFDGetXMLText(g.x, small.data(), need - 1), need);
  EXPECT_EQ(small, std::string(need - 1, 'x'));
  // A record that was never parsed has size 0. The result is 0 as after a good copy, so the
  // message and the flag are what tell the two apart.
  VXXFD *empty = XFDInit();
  EXPECT_EQ(XFDGetXMLText(empty, nullptr, 0), 0u);
  EXPECT_STREQ(empty->errmsg, "No XFD parsed");
  EXPECT_EQ(empty->errflag, 1);
  XFDFree(empty);
}

// Schema bodies (the lines between the schema's opening and closing) and
// the failures of generation.
TEST(XddGen, Cases) {
  // Version 5 selects the first type map, where 16 is Alphanum and 1 is NumUnsigned. The record
  // length of 20 explains the trailing fillers in the expected lines.
  const std::string id = "XFD,05,F,f,12\n20,20,1\n";
  // One key on the first four bytes whose single part is K, so a case that uses it needs an
  // unconditional field K.
  const std::string key = "1,0,4,0\n1\nK\n";
  // In the first case B replaces A at offset 4 and ends at 8, so FILLER8 covers the remaining 12
  // bytes. In the second A would cover 4 to 13, but B starts at 8: A gives way to FILLER4, B ends
  // at 10 and FILLER10 takes the last 10. In the case of the and that names itself, two conditions
  // allow nesting down to depth 2; depth 3 is refused, which ends as 204.
  struct Case {
    const char *what;
    std::string text;
    const char *contains;  // a run of lines the XDD must hold; null: fails
    const char *msg;       // the message when it fails
  } const kCases[] = {
      {"REDEFINES at one offset keeps the later",
       xfd_text(id, key, "0\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,10,16,10,0,0,0,A\n4,4,16,4,0,0,0,B\n"),
       "    <field name=\"K\" indexed=\"true\" size=\"4\" type=\"Alphanum\" digits=\"4\" scale=\"0\" />\n"
       "    <field name=\"B\" size=\"4\" type=\"Alphanum\" digits=\"4\" scale=\"0\" />\n"
       "    <field name=\"FILLER8\" hidden=\"true\" size=\"12\" type=\"Alphanum\" digits=\"12\" scale=\"0\" />\n",
       nullptr},
      {"a field inside the previous leaves a filler",
       xfd_text(id, key, "0\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,10,16,10,0,0,0,A\n8,2,16,2,0,0,0,B\n"),
       "    <field name=\"FILLER4\" hidden=\"true\" size=\"4\" type=\"Alphanum\" digits=\"4\" scale=\"0\" />\n"
       "    <field name=\"B\" size=\"2\" type=\"Alphanum\" digits=\"2\" scale=\"0\" />\n"
       "    <field name=\"FILLER10\" hidden=\"true\" size=\"10\" type=\"Alphanum\" digits=\"10\" scale=\"0\" />\n",
       nullptr},
      {"a key field without a field", xfd_text(id, "1,0,4,0\n1\nNOPE\n", "0\n", "2,20,20\n0,4,16,4,0,0,0,K\n"),
       nullptr, "XDD Genning error: cannot find key field NOPE"},
      {"no condition used",
       xfd_text(id, key, "1\n1,1,K,\"A\"\n", "2,20,20\n0,4,16,4,0,0,0,K\n"), nullptr,
       "XDD Genning error: no filter condition actually used"},
      {"only the used condition",
       xfd_text(id, key, "2\n1,1,K,\"A\"\n2,1,K,\"B\",orders\n",
                "2,20,20\n0,4,16,4,0,0,0,K\n4,4,16,4,0,0,2,V\n"),
       "  <filters>\n"
       "    <field name=\"K\" indexed=\"true\" offset=\"0\" size=\"4\" type=\"Alphanum\" digits=\"4\" scale=\"0\" />\n"
       "    <filter number=\"2\" table=\"orders\">\n"
       "      <eq>\n        <field>K</field>\n        <value>\"B\"</value>\n      </eq>\n"
       "    </filter>\n  </filters>\n"
       "  <schema name=\"orders\" size=\"20\" filter=\"2\">\n",
       nullptr},
      {"date user flags without format",
       xfd_text(id, key, "0\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,8,1,8,0,1,0,D\n"),
       "    <field name=\"D\" size=\"8\" type=\"NumUnsigned\" digits=\"8\" scale=\"0\" dbtype=\"date\" />\n", nullptr},
      {"date user flags with format",
       xfd_text(id, key, "0\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,8,1,8,0,1,0,D,YYYYMMDD\n"),
       "dbtype=\"date\" format=\"YYYYMMDD\" />\n", nullptr},
      {"binary and hidden flags",
       xfd_text(id, key, "0\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,2,16,2,0,2,0,B\n6,2,16,2,0,32,0,H\n"),
       "dbtype=\"binary\" />\n    <field name=\"H\" size=\"2\" type=\"Alphanum\" digits=\"2\" scale=\"0\" "
       "hidden=\"true\" />\n",
       nullptr},
      {"unhandled user flags", xfd_text(id, key, "0\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,2,16,2,0,5,0,B\n"), nullptr,
       "XDD Genning error: unhandled field usertype 5"},
      {"and over two conditions",
       xfd_text(id, key, "3\n1,1,K,\"A\"\n2,4,K,3\n3,2,1,2\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,4,16,4,0,0,3,V\n"),
       "    <filter number=\"3\" table=\"F_3\">\n      <and>\n      <eq>\n        <field>K</field>\n"
       "        <value>\"A\"</value>\n      </eq>\n      <gt>\n        <field>K</field>\n"
       "        <value>\"3\"</value>\n      </gt>\n      </and>\n    </filter>\n",
       nullptr},
      {"an and that names itself",
       xfd_text(id, key, "2\n1,2,1,2\n2,2,2,1\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,4,16,4,0,0,1,V\n"), nullptr,
       "XDD Genning error: 204"},
      {"a field name holding &",
       xfd_text(id, key, "0\n", "2,20,20\n0,4,16,4,0,0,0,K\n4,4,16,4,0,0,0,A&B<C>\n"),
       "    <field name=\"A&amp;B&lt;C&gt;\" size=\"4\"", nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Gen g(c.text);
    // The parse must succeed even in the failing cases, so that the message compared below comes
    // from the generation.
    ASSERT_EQ(g.parsed, 0) << g.x->errmsg;
    const std::string x = g.xdd();
    // A case that expects text searches for a run of lines, not for the whole document, so the
    // other parts may change without touching it.
    if (c.contains) {
      EXPECT_NE(x.find(c.contains), std::string::npos) << x;
      // Whatever the names hold, the XDD reads back as XML.
      VXXML *doc = nullptr;
      EXPECT_EQ(vxxmlParser(&doc, x.data(), static_cast<int32_t>(x.size())), 0) << (doc ? doc->errmsg : "");
      vxxmlFree(doc);
    } else {
      // On failure no partial text may come out, although pieces were already stored when the
      // error was met.
      EXPECT_EQ(x, "");
      EXPECT_STREQ(g.x->errmsg, c.msg);
      EXPECT_EQ(g.x->errflag, 1);
    }
  }
}

// Goes one step further than the escaping case above: the parser must turn the entity back into
// the plain character, so the name survives the way out and back.
TEST(XddGen, NameWithAmpersandReadsBack) {
  Gen g(xfd_text("XFD,05,F,f,12\n20,20,1\n", "1,0,4,0\n1\nK\n", "0\n",
                 "2,20,20\n0,4,16,4,0,0,0,K\n4,4,16,4,0,0,0,A&B\n"));
  const std::string x = g.xdd();
  VXXML *doc = nullptr;
  ASSERT_EQ(vxxmlParser(&doc, x.data(), static_cast<int32_t>(x.size())), 0);
  // table > schema > fields: the third field element (after K and no
  // filler) is the one named A&B.
  bool found = false;
  // The loops visit the children of every element under the table and look at all their
  // attributes, so the test does not depend on the order in which the tree keeps its nodes.
  for (VXXMLNODE *s = doc->tree->child; s; s = s->next)
    for (VXXMLNODE *f = s->child; f; f = f->next)
      for (VXXMLNODE *a = f->attr; a; a = a->next)
        if (a->name && !strcmp(a->name, "name") && a->value && !strcmp(a->value, "A&B")) found = true;
  EXPECT_TRUE(found);
  vxxmlFree(doc);
}

// The rows stand at the edges of the maps. Type 9 is known at version 6, unknown at 7 and known
// again at 7 with the zak flag. Versions 9999 and 10000 lie on both sides of the last change, and
// 40 is past the end of the table of 32.
TEST(XddGen, TypeNames) {
  struct Case {
    int id, version, zak;
    const char *name;
  } const kCases[] = {
      {9, 6, 0, "PackedSigned"},       {9, 7, 0, "UNKNOWN -V7 Mapping-"}, {9, 7, 1, "PackedSigned"},
      {228, 5, 0, "Alphanum"},         {15, 5, 0, "fake_15"},             {40, 5, 0, "UNKNOWN -V6 Mapping-"},
      {144, 7, 0, "NumEdited"},        {228, 9999, 0, "Alphanum"},        {228, 10000, 0, "BT_Char"},
      {200, 10000, 0, "BT_BinaryBuffer"}, {12, 10000, 0, "UNKNOWN -BRVK Mapping-"},
      {227, 10000, 0, "NOT NULL INDICATOR-UNEXPECTED"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(fldtype(c.id, c.version, c.zak), c.name);
  }
}

}  // namespace
