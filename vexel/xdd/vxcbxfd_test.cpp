// The XFD readers: the text form's tokens, grammar and messages, the XML
// form's elements and checks, OCCURS expansion and its bounds, and the
// record's helpers.
#include "vexel/vxcbxfd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/vxcbstdr.h"

namespace {

// Owns one XFD record for the length of a test: the constructor allocates it and the destructor
// frees it, also when an ASSERT leaves the test early. Copying is deleted because two owners would
// free the same record twice. The list accessors cast an untyped list item to the type that list
// holds, so a test checks the list's count before it relies on an index.
struct Xfd {
  VXXFD *x = XFDInit();
  Xfd() { EXPECT_NE(x, nullptr); }
  ~Xfd() { XFDFree(x); }
  Xfd(const Xfd &) = delete;
  Xfd &operator=(const Xfd &) = delete;
  // The length is passed beside the pointer, so an empty string reaches the reader as a text of
  // length 0. The reader's result code comes back unchanged.
  int parse(const std::string &t) { return XFDParse(x, t.data(), static_cast<int32_t>(t.size())); }
  VXXFDFIELD *field(int i) { return static_cast<VXXFDFIELD *>(_vxdbListItem(x->fields, i)); }
  VXXFDCONDDET *cond(int i) { return static_cast<VXXFDCONDDET *>(_vxdbListItem(x->conditions, i)); }
  VXXFDKEY *key(int i) { return static_cast<VXXFDKEY *>(_vxdbListItem(x->keys, i)); }
};

// The text form of a small dictionary, assembled from its sections.
std::string xfd_text(const std::string &id, const std::string &keys, const std::string &conds,
                     const std::string &fields) {
  // The four headers stand in the only order the grammar accepts. Each section passed in has to
  // end with a line end, since the next header must start on a line of its own.
  return "# [Identification Section]\n" + id + "# [Key Section]\n" + keys + "# [Condition Section]\n" + conds +
         "# [Field Section]\n" + fields;
}

// Version 5, organization 12, then maximum size 20, minimum size 20 and one key. The last number
// has to equal the number of key definitions in the key section.
const char kCustId[] = "XFD,05,CUST-FILE,custfile,12\n20,20,1\n";
// One segment, duplicates 0, then the pair size 4 and offset 0; below it the count of names and
// the name itself. Both counts are checked against what follows them.
const char kCustKeys[] = "1,0,4,0\n1\nCUST-NO\n";
// The three numbers of the first line are read and dropped. A field line holds offset, size, type,
// digits, scale, user type, condition and name, so the second field lies at offset 10 with 6 bytes
// and type 16.
const char kCustFields[] = "2,20,20\n0,4,1,4,0,0,0,CUST-NO\n10,6,16,6,0,0,0,CUST-NAME\n";

TEST(XfdText, CustFileIsRead) {
  Xfd d;
  ASSERT_EQ(d.parse(xfd_text(kCustId, kCustKeys, "0\n", kCustFields)), 0) << d.x->errmsg;
  // Names are stored with underscores for hyphens, so CUST-FILE in the text is compared as
  // CUST_FILE.
  EXPECT_STREQ(d.x->selectname, "CUST_FILE");
  EXPECT_STREQ(d.x->basename, "custfile");
  EXPECT_EQ(d.x->xfdversion, 5);
  EXPECT_EQ(d.x->filetype, 12);
  EXPECT_EQ(d.x->maxlen, 20);
  EXPECT_EQ(d.x->minlen, 20);
  ASSERT_EQ(_vxdbListCount(d.x->keys), 1);
  EXPECT_EQ(d.key(0)->dupl, 0);
  auto *seg = static_cast<VXXFDKEYSEG *>(_vxdbListItem(d.key(0)->segments, 0));
  EXPECT_EQ(seg->size, 4);
  EXPECT_EQ(seg->offset, 0);
  EXPECT_STREQ(static_cast<char *>(_vxdbListItem(d.key(0)->fieldnames, 0)), "CUST_NO");
  ASSERT_EQ(_vxdbListCount(d.x->fields), 2);
  EXPECT_STREQ(d.field(1)->fld_name, "CUST_NAME");
  EXPECT_EQ(d.field(1)->offset, 10);
  EXPECT_EQ(d.field(1)->type, 16);
  // Only OCCURS groups use this stack. A text without groups has to leave it as empty as it was.
  EXPECT_TRUE(VXXFDIsStackEmpty(d.x));
}

TEST(XfdText, FieldLines) {
  Xfd d;
  // The lines cover the optional parts of a field: a negative scale, an extra number before the
  // name, which is the level, and a string after the name, which is the date format. The last name
  // contains a blank.
  ASSERT_EQ(d.parse(xfd_text(kCustId, kCustKeys, "0\n",
                             "2,20,20\n0,4,1,4,0,0,0,CUST-NO\n0,4,2,5,-2,0,0,AMOUNT\n"
                             "10,8,0,8,0,0,0,2,DATE-OF-BIRTH,YYYYMMDD\n10,6,16,6,0,0,0,CUST-NAME X\n")),
            0)
      << d.x->errmsg;
  VXXFDFIELD *a = d.field(1);
  EXPECT_EQ(a->offset, 0);
  EXPECT_EQ(a->size, 4);
  EXPECT_EQ(a->type, 2);
  EXPECT_EQ(a->digits, 5);
  // The text carries -2 and the record holds 2, because the grammar negates the scale when it
  // stores it.
  EXPECT_EQ(a->scale, 2);
  EXPECT_EQ(a->level, 0);
  // A line without a date format leaves the pointer null rather than pointing to an empty string.
  EXPECT_EQ(a->datefmt, nullptr);
  VXXFDFIELD *b = d.field(2);
  EXPECT_EQ(b->level, 2);
  EXPECT_STREQ(b->fld_name, "DATE_OF_BIRTH");
  EXPECT_STREQ(b->datefmt, "YYYYMMDD");
  // The name is kept only up to the blank, so the X does not become part of it.
  EXPECT_STREQ(d.field(3)->fld_name, "CUST_NAME");
}

TEST(XfdText, OccursExpandsOuterIndexFirst) {
  Xfd d;
  // The record size of 100 leaves room for each copy made here, so the bounds check stays out of
  // the way. The first group repeats one field; the second nests a group of 3 in a group of 2.
  ASSERT_EQ(d.parse(xfd_text("XFD,05,F,f,12\n100,100,1\n", "1,0,4,0\n1\nK\n", "0\n",
                             "2,100,100\n0,4,16,4,0,0,0,K\n0,3,10,START-OCCURS\n20,10,16,10,0,0,0,ITEM\n"
                             "90002,END-OCCURS\n50,2,6,START-OCCURS\n50,3,1,START-OCCURS\n50,1,16,1,0,0,0,C\n"
                             "90002,END-OCCURS\n90002,END-OCCURS\n")),
            0)
      << d.x->errmsg;
  // ITEM starts at 20 and moves by 10 per copy: 20, 30, 40. For C the inner group is expanded
  // first, giving 50, 51, 52; the outer group then copies those three and adds 6, giving 56, 57,
  // 58. In the extension the outer index comes first, so offset 57 is _2_2.
  struct Want {
    const char *ext;
    int offset;
  } const kWant[] = {{"_1", 20}, {"_2", 30}, {"_3", 40}, {"_1_1", 50}, {"_1_2", 51},
                     {"_1_3", 52}, {"_2_1", 56}, {"_2_2", 57}, {"_2_3", 58}};
  // One plain field K, three copies of ITEM and 2 x 3 copies of C.
  ASSERT_EQ(_vxdbListCount(d.x->fields), 1 + 9);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(kWant[i].ext);
    EXPECT_STREQ(d.field(i + 1)->fld_name_ext, kWant[i].ext);
    EXPECT_EQ(d.field(i + 1)->offset, kWant[i].offset);
  }
  // Each group was pushed at its START-OCCURS and has to be popped by the matching END-OCCURS,
  // nested ones included.
  EXPECT_TRUE(VXXFDIsStackEmpty(d.x));
}

TEST(XfdText, Conditions) {
  Xfd d;
  // The four items take different paths through the grammar: a quoted value without a table name,
  // a number with a plain table name, two numbers in place of a field name, and a type 3 item
  // whose quoted string is a table name.
  ASSERT_EQ(d.parse(xfd_text("XFD,05,CUST,c,12\n20,20,1\n", kCustKeys,
                             "4\n1,1,REC-TYPE,\"A\"\n2,1,REC-TYPE,7,orders\n3,2,1,2\n4,3,REC-TYPE,\"T4\"\n",
                             "2,20,20\n0,4,1,4,0,0,0,CUST-NO\n")),
            0)
      << d.x->errmsg;
  ASSERT_EQ(_vxdbListCount(d.x->conditions), 4);
  EXPECT_STREQ(d.cond(0)->field, "REC_TYPE");
  EXPECT_STREQ(d.cond(0)->value, "\"A\"");
  // Without a table name in the text, one is built from the select name and the condition number,
  // quotes included.
  EXPECT_STREQ(d.cond(0)->tblname, "\"CUST_1\"");
  // A numeric value is stored as quoted text, in the same form as a string value.
  EXPECT_STREQ(d.cond(1)->value, "\"7\"");
  EXPECT_STREQ(d.cond(1)->tblname, "\"orders\"");
  // The item 3,2,1,2 is number 3 of type 2; as its third token is a number, the rest becomes the
  // pair 1 and 2 and no field name is set.
  EXPECT_EQ(d.cond(2)->lcond, 1);
  EXPECT_EQ(d.cond(2)->rcond, 2);
  EXPECT_STREQ(d.cond(2)->tblname, "\"CUST_3\"");
  // For type 3 the quoted string goes to the table name, so the value has to stay null.
  EXPECT_EQ(d.cond(3)->value, nullptr);
  EXPECT_STREQ(d.cond(3)->tblname, "\"T4\"");
}

// Texts that are refused or handed on, with the result and message.
TEST(XfdText, EdgeCases) {
  const std::string fields = kCustFields;
  // Each case alters one thing in a text that is otherwise accepted. In the segment mismatch the
  // key announces 2 segments but lists the single pair 4,0. In the last OCCURS case three copies
  // of 10 bytes end at 30, past the record size of 20. The count of 2,000,000,000 times 4 bytes
  // does not even fit a 32-bit integer, so it has to be refused without being expanded.
  struct Case {
    const char *what;
    std::string text;
    int result;
    const char *msg;  // null: not checked
  } const kCases[] = {
      {"version 6 without compile options",
       xfd_text("XFD,06,CUST-FILE,custfile,12\n20,20,1\n", kCustKeys, "0\n", fields), 1,
       "XFD 6 format without compile option"},
      {"version 6 with compile options",
       xfd_text("XFD,06,CUST-FILE,custfile,12\n20,20,1\n1,2,3,4,5\n", kCustKeys, "0\n", fields), 0, ""},
      {"version 3", xfd_text("XFD,03,CUST-FILE,custfile,12\n20,20,1\n", kCustKeys, "0\n", fields), 1,
       "XFD ASCII 3 format not supported"},
      {"organization 8", xfd_text("XFD,05,CUST-FILE,custfile,8\n20,20,1\n", kCustKeys, "0\n", fields), 1,
       "XFD unsupported file organization"},
      {"not an XFD", xfd_text("XFE,05,CUST-FILE,custfile,12\n20,20,1\n", kCustKeys, "0\n", fields), 1,
       "File does not seem in XFD format"},
      {"segment mismatch", xfd_text(kCustId, "2,0,4,0\n1\nCUST-NO\n", "0\n", fields), 1,
       "segment number mistmach\n# of segs 2\nlist count 1\n"},
      {"key field mismatch", xfd_text(kCustId, "1,0,4,0\n2\nCUST-NO\n", "0\n", fields), 1,
       "Key fields mistmach\n# of fields 2\nlist count 1\n"},
      {"key number mismatch", xfd_text("XFD,05,CUST-FILE,custfile,12\n20,20,2\n", kCustKeys, "0\n", fields), 1,
       "Key number mistmach\nnbrofkeys 2\nlist count 1\n"},
      {"comment in the first column", xfd_text(kCustId, kCustKeys, "0\n", "2,20,20\n# note\n0,4,1,4,0,0,0,CUST-NO\n"),
       0, ""},
      {"indented comment after a data line",
       xfd_text(kCustId, kCustKeys, "0\n", "2,20,20\n0,4,1,4,0,0,0,CUST-NO\n   # note\n"), 1, "syntax error"},
      {"comment line before the first section", "  # heading\n" + xfd_text(kCustId, kCustKeys, "0\n", fields), 0,
       ""},
      {"section line with trailing text is a comment",
       "# [Identification Section] x\n" + xfd_text(kCustId, kCustKeys, "0\n", fields), 0, ""},
      {"empty text", "", 1, "syntax error"},
      {"other with a second table name",
       xfd_text(kCustId, kCustKeys, "1\n1,3,REC,\"T\",\"U\"\n", fields), 1, ""},
      {"OCCURS count of 2,000,000,000",
       xfd_text(kCustId, kCustKeys, "0\n", "2,20,20\n0,2000000000,4,START-OCCURS\n0,4,1,4,0,0,0,X\n90002,END-OCCURS\n"),
       1, "OCCURS expansion beyond the maximum record size"},
      {"OCCURS past the record", xfd_text(kCustId, kCustKeys, "0\n",
                                          "2,20,20\n0,3,10,START-OCCURS\n0,10,16,10,0,0,0,X\n90002,END-OCCURS\n"),
       1, "OCCURS expansion beyond the maximum record size"},
      {"XML of another kind", "<other>\n<a/>\n</other>\n", 4, nullptr},
      {"XFD XML that is not well-formed", "<?xml version=\"1.0\"?>\n<a><b></a>\n</xfd:xfdfile>\n", 2,
       "Error Parsing XDD in XML format"},
  };
  // A new record per case keeps the error count and message of one text from showing up in the
  // next.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Xfd d;
    EXPECT_EQ(d.parse(c.text), c.result);
    if (c.msg) {
      EXPECT_STREQ(d.x->errmsg, c.msg);
    }
    if (c.result) {
      // The text grammar marks XML input with a negative flag. A positive value for the XML cases
      // therefore shows that the mark has been replaced by a real error count.
      EXPECT_GT(d.x->errflag, 0);
    }
  }
}

// The 1100 groups exceed the 1024 levels named in the grammar's message. Each group has one
// occurrence of one byte at offset 0, so the expansion bound cannot be what fails, and 1100
// pending items are far below the limit of 10000 list entries.
TEST(XfdText, DeepOccursNestingFails) {
  std::string fields = "2,20,20\n";
  for (int i = 0; i < 1100; ++i) fields += "0,1,1,START-OCCURS\n";
  fields += "0,1,16,1,0,0,0,X\n";
  for (int i = 0; i < 1100; ++i) fields += "90002,END-OCCURS\n";
  Xfd d;
  EXPECT_EQ(d.parse(xfd_text(kCustId, kCustKeys, "0\n", fields)), 1);
  EXPECT_GT(d.x->errflag, 0);
}

// Ten list entries are reserved, so 9990 fields fit and the 9991st ends the read; 10000 lines are
// enough to get there. The text reader is called directly to see its own result, 2, which tells
// this limit from a syntax error, 1.
TEST(XfdText, OversizedSectionExhaustsTheStack) {
  std::string fields = "2,20,20\n";
  for (int i = 0; i < 10000; ++i) fields += "0,1,16,1,0,0,0,X\n";
  Xfd d;
  const std::string t = xfd_text(kCustId, kCustKeys, "0\n", fields);
  EXPECT_EQ(XFDParseASCII(d.x, t.data(), static_cast<int32_t>(t.size())), 2);
  EXPECT_STREQ(d.x->errmsg, "memory exhausted");
  EXPECT_GT(d.x->errflag, 0);
}

TEST(XfdText, LineCountAndTrace) {
  Xfd d;
  // The bad token stands on the twelfth line: eleven line ends before it.
  EXPECT_EQ(d.parse(xfd_text(kCustId, kCustKeys, "0\n", "2,20,20\n0,4,x\n")), 1);
  // Four headers, two identification lines, three key lines, the condition count and the field
  // header line make ten lines; 2,20,20 is the eleventh, and the x stands where the third number
  // of the twelfth is expected.
  EXPECT_EQ(d.x->lineno, 12);
  Xfd t;
  // The value 3 sets bit 2, which the grammar tests before it prints its RULE lines, together with
  // bit 1.
  t.x->debug = 3;
  // The trace goes to standard output, so the capture has to start before the parse and end before
  // the text is searched.
  testing::internal::CaptureStdout();
  EXPECT_EQ(t.parse(xfd_text(kCustId, kCustKeys, "0\n", kCustFields)), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("line 1 ID(IS): # [Identification Section]\n"), std::string::npos);
  EXPECT_NE(out.find("line 2 STRING: XFD\n"), std::string::npos);
  // A version 5 text may leave out the compile options, and the grammar reports that as a rule of
  // its own.
  EXPECT_NE(out.find("RULE: compileoptions -empty-\n"), std::string::npos);
  // This rule is printed only after the end of the text has been matched, so it stands for a
  // complete read.
  EXPECT_NE(out.find("RULE: xfd\n"), std::string::npos);
}

TEST(XfdHelpers, NamesAndStack) {
  char buf[64];
  // Both effects in one call: hyphens turn into underscores and the copy ends at the blank.
  EXPECT_STREQ(fldstrcpy(buf, "CUST-NAME X"), "CUST_NAME");
  // The result is a new heap string that belongs to the caller, who releases it with kobFREE.
  char *d = fldstrdup("A-B-C");
  EXPECT_STREQ(d, "A_B_C");
  kobFREE(d);
  Xfd s;
  // Only its address is used, as a recognisable stack entry; the value is not read.
  int dummy;
  // Fills the stack to its exact capacity, so that the next push meets a full stack.
  for (int i = 0; i < VXXFD_STACKSIZE; ++i) ASSERT_EQ(VXXFDPushStack(s.x, &dummy), 0);
  EXPECT_EQ(VXXFDPushStack(s.x, &dummy), 1);
  // A null record is refused with the same result as a full stack.
  EXPECT_EQ(VXXFDPushStack(nullptr, &dummy), 1);
  // Exactly as many entries come off as went on, which shows that the refused push left nothing
  // behind.
  for (int i = 0; i < VXXFD_STACKSIZE; ++i) ASSERT_EQ(VXXFDPopStack(s.x), &dummy);
  EXPECT_EQ(VXXFDPopStack(s.x), nullptr);
  EXPECT_TRUE(VXXFDIsStackEmpty(s.x));

  VXXFDFIELD *f = XFDAllocField();
  f->offset = 3;
  f->size = 2;
  f->deftype = 3;
  f->hidden = 1;
  // The field owns its strings and frees them, so they have to be heap copies and not literals.
  f->fld_name = kobSTRDUP("N");
  f->def = kobSTRDUP("D");
  // The copy takes over position, size and name but not the default or the hidden mark. Both
  // fields are freed separately below, so the copy needs a name string of its own.
  VXXFDFIELD *c = XFDFieldDup(f);
  EXPECT_EQ(c->offset, 3);
  EXPECT_STREQ(c->fld_name, "N");
  EXPECT_EQ(c->deftype, 0);
  EXPECT_EQ(c->hidden, 0);
  EXPECT_EQ(c->def, nullptr);
  // The free function returns null, which lets a caller clear its pointer in the same statement.
  EXPECT_EQ(XFDFreeField(c), nullptr);
  XFDFreeField(f);
}

// The XML form of the CUST-FILE dictionary.
std::string cust_xml(const std::string &extra_fields = "", const std::string &conds = "") {
  // The condition count is 1 for any text in conds, so the caller has to pass exactly one
  // condition element or the count check fails. The extra fields come after the two fixed ones and
  // therefore start at index 2 of the field list. RefusedContent looks for parts of this text
  // literally, so a changed spelling here has to be changed there too.
  return "<?xml version=\"1.0\"?>\n"
         "<!-- generated by ZAKCOBOL-NX -->\n"
         "<xfd:xfdfile>\n"
         " <xfd:identification xfd:version=\"5\">\n"
         "  <xfd:select-name>CUST-FILE</xfd:select-name>\n"
         "  <xfd:table-name>custfile</xfd:table-name>\n"
         "  <xfd:file-organization>Indexed</xfd:file-organization>\n"
         "  <xfd:minimum-record-size>20</xfd:minimum-record-size>\n"
         "  <xfd:maximum-record-size>20</xfd:maximum-record-size>\n"
         " </xfd:identification>\n"
         " <xfd:conditions xfd:condition-count=\"" +
         std::string(conds.empty() ? "0" : "1") + "\">" + conds +
         "</xfd:conditions>\n"
         " <xfd:keys>\n"
         "  <xfd:number-of-keys>1</xfd:number-of-keys>\n"
         "  <xfd:key xfd:duplicates-allowed=\"false\" xfd:segment-count=\"1\">\n"
         "   <xfd:segments><xfd:segment xfd:segment-size=\"4\" xfd:segment-offset=\"0\"/></xfd:segments>\n"
         "   <xfd:key-columns xfd:key-column-count=\"1\">\n"
         "    <xfd:key-column xfd:key-column-name=\"CUST-NO\"/>\n"
         "   </xfd:key-columns>\n"
         "  </xfd:key>\n"
         " </xfd:keys>\n"
         " <xfd:fields>\n"
         "  <xfd:field xfd:field-offset=\"0\" xfd:field-bytes=\"4\" xfd:field-type=\"1\" xfd:field-length=\"4\""
         " xfd:field-scale=\"0\" xfd:field-user-flags=\"0\" xfd:field-condition=\"0\" xfd:field-level=\"5\""
         " xfd:field-name=\"CUST-NO\"/>\n"
         "  <xfd:field xfd:field-offset=\"10\" xfd:field-bytes=\"6\" xfd:field-type=\"16\" xfd:field-length=\"6\""
         " xfd:field-scale=\"0\" xfd:field-user-flags=\"0\" xfd:field-condition=\"0\" xfd:field-name=\"CUST-NAME\"/>\n" +
         extra_fields +
         " </xfd:fields>\n"
         "</xfd:xfdfile>\n";
}

TEST(XfdXml, CustFileIsRead) {
  Xfd d;
  ASSERT_EQ(d.parse(cust_xml()), 0) << d.x->errmsg;
  EXPECT_STREQ(d.x->selectname, "CUST_FILE");
  EXPECT_STREQ(d.x->basename, "custfile");
  EXPECT_EQ(d.x->xfdversion, 5);
  EXPECT_EQ(d.x->xfd_fromzak, 1);
  EXPECT_EQ(d.x->minlen, 20);
  ASSERT_EQ(_vxdbListCount(d.x->fields), 2);
  // Only the first field carries a level attribute. The second is accepted without one, unlike a
  // field without an offset or a name.
  EXPECT_EQ(d.field(0)->level, 5);
  EXPECT_STREQ(d.field(1)->fld_name, "CUST_NAME");
  EXPECT_STREQ(static_cast<char *>(_vxdbListItem(d.key(0)->fieldnames, 0)), "CUST_NO");
}

TEST(XfdXml, OccursAndConditions) {
  Xfd d;
  // A group of 2 occurrences, 3 bytes apart, with A at offset 4 and B at offset 5.
  const std::string occ =
      "<xfd:field-occurs xfd:occurs-count=\"2\" xfd:occurs-size=\"3\">"
      "<xfd:field xfd:field-offset=\"4\" xfd:field-bytes=\"1\" xfd:field-type=\"16\" xfd:field-length=\"1\""
      " xfd:field-scale=\"0\" xfd:field-user-flags=\"0\" xfd:field-condition=\"0\" xfd:field-name=\"A\"/>"
      "<xfd:field xfd:field-offset=\"5\" xfd:field-bytes=\"2\" xfd:field-type=\"16\" xfd:field-length=\"2\""
      " xfd:field-scale=\"0\" xfd:field-user-flags=\"0\" xfd:field-condition=\"0\" xfd:field-name=\"B\"/>"
      "</xfd:field-occurs>\n";
  // The value comes without quotes and no table name is given, so both stored strings depend on
  // what the reader adds.
  const std::string cond =
      "<xfd:condition xfd:condition-number=\"4\"><xfd:condition-variable>REC-T</xfd:condition-variable>"
      "<xfd:condition-value>A</xfd:condition-value><xfd:condition-comparison>eq</xfd:condition-comparison>"
      "</xfd:condition>";
  ASSERT_EQ(d.parse(cust_xml(occ, cond)), 0) << d.x->errmsg;
  // The group is copied as a whole: A and B of the first occurrence, then both again 3 bytes
  // further on, at 7 and 8, not all copies of A before those of B.
  struct Want {
    int offset;
    const char *ext;
  } const kWant[] = {{4, "_1"}, {5, "_1"}, {7, "_2"}, {8, "_2"}};
  ASSERT_EQ(_vxdbListCount(d.x->fields), 6);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.field(2 + i)->offset, kWant[i].offset);
    EXPECT_STREQ(d.field(2 + i)->fld_name_ext, kWant[i].ext);
  }
  ASSERT_EQ(_vxdbListCount(d.x->conditions), 1);
  EXPECT_STREQ(d.cond(0)->field, "REC_T");
  EXPECT_STREQ(d.cond(0)->value, "\"A\"");
  // The default name is built as in the text form, from the select name with underscores and the
  // condition number 4.
  EXPECT_STREQ(d.cond(0)->tblname, "\"CUST_FILE_4\"");
  EXPECT_EQ(d.cond(0)->type, 1);

  Xfd n;
  // This time the value already has its quotes and a table name is present. The quotes must not be
  // doubled, the hyphen in the table name becomes an underscore, and the comparison ne is stored
  // as type 8 where eq gave 1.
  const std::string named =
      "<xfd:condition xfd:condition-number=\"4\"><xfd:condition-variable>REC-T</xfd:condition-variable>"
      "<xfd:condition-value>\"A\"</xfd:condition-value><xfd:condition-comparison>ne</xfd:condition-comparison>"
      "<xfd:condition-tablename>order-lines</xfd:condition-tablename></xfd:condition>";
  ASSERT_EQ(n.parse(cust_xml("", named)), 0) << n.x->errmsg;
  EXPECT_STREQ(n.cond(0)->value, "\"A\"");
  EXPECT_STREQ(n.cond(0)->tblname, "\"order_lines\"");
  EXPECT_EQ(n.cond(0)->type, 8);
}

TEST(XfdXml, RefusedContent) {
  // Works on its own copy, so the base text stays intact for the next case, and changes the first
  // match only. A pattern that is not found is reported, as the case would otherwise run on an
  // unchanged text. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  auto replace = [](std::string s, const std::string &from, const std::string &to) {
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  const std::string base = cust_xml();
  // A missing version gives result 4; the other refusals give 3. The count cases change only the
  // announced number, for example 3 segments where one element follows. The pattern for the field
  // offset includes its trailing blank, so the remaining attributes stay properly separated.
  struct Case {
    const char *what;
    std::string text;
    int result;
    const char *msg;
  } const kCases[] = {
      {"no version", replace(base, " xfd:version=\"5\"", ""), 4, "missing xfd:version information in XFD"},
      {"relative organization", replace(base, ">Indexed<", ">Relative<"), 3, "missing or unsupported file organization"},
      {"no select name", replace(base, "<xfd:select-name>CUST-FILE</xfd:select-name>", ""), 3,
       "missing content or none or multiple \"xfd:select-name\" nodes in XFD"},
      {"no maximum size", replace(base, "<xfd:maximum-record-size>20</xfd:maximum-record-size>", ""), 3,
       "missing content or none or multiple \"xfd:maximum-record-size\" nodes in XFD"},
      {"condition count", replace(base, "condition-count=\"0\"", "condition-count=\"2\""), 3,
       "inconsistent condition information in XFD"},
      {"segment count", replace(base, "xfd:segment-count=\"1\"", "xfd:segment-count=\"3\""), 3,
       "inconsistent segment information in XFD for key # 1"},
      {"key column count", replace(base, "xfd:key-column-count=\"1\"", "xfd:key-column-count=\"0\""), 3,
       "inconsistent key-column information in XFD for key # 1"},
      {"missing field offset", replace(base, "xfd:field-offset=\"10\" ", ""), 3,
       "inconsistent field information in XFD"},
      {"missing field name", replace(base, " xfd:field-name=\"CUST-NAME\"", ""), 3,
       "inconsistent field information in XFD"},
      {"hostile OCCURS count",
       cust_xml("<xfd:field-occurs xfd:occurs-count=\"2000000000\" xfd:occurs-size=\"1\">"
                "<xfd:field xfd:field-offset=\"4\" xfd:field-bytes=\"1\" xfd:field-type=\"16\" xfd:field-length=\"1\""
                " xfd:field-scale=\"0\" xfd:field-user-flags=\"0\" xfd:field-condition=\"0\" xfd:field-name=\"A\"/>"
                "</xfd:field-occurs>\n"),
       3, "inconsistent field information in XFD"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Xfd d;
    EXPECT_EQ(d.parse(c.text), c.result);
    EXPECT_STREQ(d.x->errmsg, c.msg);
    // Each refusal is counted exactly once, so the flag is compared with 1 and not merely tested
    // for being positive.
    EXPECT_EQ(d.x->errflag, 1);
  }
}

// Calls the field list reader without a VXXFD record: it gets only the target list and the XML
// node. It still has to refuse 2,000,000,000 copies from offset 4, and reports that as 1, where
// the full read of such a text ends with 3.
TEST(XfdXml, FieldListKeepsCopiesInsideTheRecord) {
  const std::string occ =
      "<xfd:field-occurs xfd:occurs-count=\"2000000000\" xfd:occurs-size=\"1\">"
      "<xfd:field xfd:field-offset=\"4\" xfd:field-bytes=\"1\" xfd:field-type=\"16\" xfd:field-length=\"1\""
      " xfd:field-scale=\"0\" xfd:field-user-flags=\"0\" xfd:field-condition=\"0\" xfd:field-name=\"A\"/>"
      "</xfd:field-occurs>\n";
  const std::string t = cust_xml(occ);
  VXXML *doc = nullptr;
  ASSERT_EQ(vxxmlParser(&doc, t.data(), static_cast<int32_t>(t.size())), 0);
  // Working list for the tag search. It is separate from the list that receives the fields and is
  // freed on its own.
  pVXDBLIST work = _vxdbListAlloc();
  VXXMLNODE *fields = ExtractTag(work, doc->tree, "xfd:fields", 1);
  ASSERT_NE(fields, nullptr);
  pVXDBLIST list = _vxdbListAlloc();
  EXPECT_EQ(XFD_XMLGetFieldList(list, fields), 1);
  // The list belongs to the test even after the failed call, together with whatever fields were
  // added before the refusal.
  XFDFreeFIELDList(list);
  _vxdbListFree(work);
  // The document goes last, after the work with the node taken from its tree is over.
  vxxmlFree(doc);
}

TEST(XfdXml, SecondKeyCountedFromTheLast) {
  std::string t = cust_xml();
  // The key announces 3 segments and holds 2. Its column count of 0 matches its empty column
  // element, so the segment count is the one that disagrees.
  const std::string key =
      "  <xfd:key xfd:duplicates-allowed=\"true\" xfd:segment-count=\"3\">\n"
      "   <xfd:segments><xfd:segment xfd:segment-size=\"1\" xfd:segment-offset=\"0\"/>"
      "<xfd:segment xfd:segment-size=\"1\" xfd:segment-offset=\"1\"/></xfd:segments>\n"
      "   <xfd:key-columns xfd:key-column-count=\"0\"></xfd:key-columns>\n"
      "  </xfd:key>\n";
  // Replacing zero characters inserts the key in front of the closing tag, which makes it the
  // second of two.
  t.replace(t.find(" </xfd:keys>"), 0, key);
  // The number of keys is raised along with the added element, so that the two agree.
  t.replace(t.find("<xfd:number-of-keys>1"), strlen("<xfd:number-of-keys>1"), "<xfd:number-of-keys>2");
  Xfd d;
  EXPECT_EQ(d.parse(t), 3);
  // The faulty key is the second in the text but is reported as number 1, since the message counts
  // from the last key.
  EXPECT_STREQ(d.x->errmsg, "inconsistent segment information in XFD for key # 1");
}

}  // namespace
