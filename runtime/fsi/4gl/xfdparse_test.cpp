// The XFD reader on dictionaries written to a scratch directory: the text
// and XML forms of one dictionary, OCCURS expansion and copying, composite
// names, name case, key and condition binding, the search along XFD_PREFIX
// and through XFD_MAP, and damaged dictionaries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "cobexec/xfd.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/libfile.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/4gl/a4support.h"
#include "runtime/fsi/config/fsicfg.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::TempDir;
using cobexec::testing::write_file;

// Two keys (CUST-ID; CUST-NAME with duplicates), a numeric "eq" condition on
// CUST-TYPE, an OCCURS 3 group of AMOUNT and a date field.
const char kText[] =
    "# Customer file\n"
    "XFD,6,CUST-FILE,CUST,12\n"
    "60,20,2\n"
    "0,18,46,44,0\n"
    "1,0,6,0\n"
    "1\n"
    "CUST-ID\n"
    "1,1,10,6\n"
    "1\n"
    "CUST-NAME\n"
    "1\n"
    "1,1,CUST-TYPE,5,CUST\n"
    "5,7,6,8\n"
    "  # the customer's number\n"
    "0,6,1,6,0,0,0,5,CUST-ID,\n"
    "6,10,16,10,0,0,0,5,CUST-NAME,\n"
    "16,2,1,2,0,0,0,5,CUST-TYPE,\n"
    "18,12,22,12,0,0,999,5,AMOUNTS,\n"
    "90001,3,4,START OCCURS,\n"
    "18,4,1,4,0,0,0,10,AMOUNT,\n"
    "90002,END OCCURS\n"
    "30,8,1,8,0,1,0,5,BIRTH,YYYYMMDD\n";

// The dictionary of kText in the XML form, without its comment line, so that expect_same() can
// compare the two records. Here the keys and conditions stand before the identification, while the
// text form begins with it. Tests swap the word ORGANIZATION for an organisation name through
// replaced(); it occurs once in capitals, so the first match is the right one.
const char kXml[] = R"(<?xml version="1.0"?>
<xfd:xfdfile>
  <xfd:fields xfd:elementary-items="5" xfd:elementary-items-with-occurs="7" xfd:total-items="6"
              xfd:total-items-with-occurs="8">
    <xfd:field xfd:field-offset="0" xfd:field-bytes="6" xfd:field-type="1" xfd:field-length="6"
               xfd:field-scale="0" xfd:field-user-flags="0" xfd:field-condition="0" xfd:field-level="5"
               xfd:field-name="CUST-ID"/>
    <xfd:field xfd:field-offset="6" xfd:field-bytes="10" xfd:field-type="16" xfd:field-length="10"
               xfd:field-scale="0" xfd:field-user-flags="0" xfd:field-condition="0" xfd:field-level="5"
               xfd:field-name="CUST-NAME"/>
    <xfd:field xfd:field-offset="16" xfd:field-bytes="2" xfd:field-type="1" xfd:field-length="2"
               xfd:field-scale="0" xfd:field-user-flags="0" xfd:field-condition="0" xfd:field-level="5"
               xfd:field-name="CUST-TYPE"/>
    <xfd:field xfd:field-offset="18" xfd:field-bytes="12" xfd:field-type="22" xfd:field-length="12"
               xfd:field-scale="0" xfd:field-user-flags="0" xfd:field-condition="999" xfd:field-level="5"
               xfd:field-name="AMOUNTS"/>
    <xfd:field-occurs xfd:occurs-count="3" xfd:occurs-size="4">
      <xfd:field xfd:field-offset="18" xfd:field-bytes="4" xfd:field-type="1" xfd:field-length="4"
                 xfd:field-scale="0" xfd:field-user-flags="0" xfd:field-condition="0" xfd:field-level="10"
                 xfd:field-name="AMOUNT"/>
    </xfd:field-occurs>
    <xfd:field xfd:field-offset="30" xfd:field-bytes="8" xfd:field-type="1" xfd:field-length="8"
               xfd:field-scale="0" xfd:field-user-flags="1" xfd:field-condition="0" xfd:field-level="5"
               xfd:field-name="BIRTH" xfd:field-date-format="YYYYMMDD"/>
  </xfd:fields>
  <xfd:conditions xfd:condition-count="1">
    <xfd:condition xfd:condition-number="1">
      <xfd:condition-comparison>eq</xfd:condition-comparison>
      <xfd:condition-variable>CUST-TYPE</xfd:condition-variable>
      <xfd:condition-value>"5"</xfd:condition-value>
      <xfd:condition-tablename>CUST</xfd:condition-tablename>
    </xfd:condition>
  </xfd:conditions>
  <xfd:keys>
    <xfd:key xfd:segment-count="1" xfd:duplicates-allowed="false">
      <xfd:segments><xfd:segment xfd:segment-size="6" xfd:segment-offset="0"/></xfd:segments>
      <xfd:key-columns xfd:key-column-count="1"><xfd:key-column xfd:key-column-name="CUST-ID"/></xfd:key-columns>
    </xfd:key>
    <xfd:key xfd:segment-count="1" xfd:duplicates-allowed="true">
      <xfd:segments><xfd:segment xfd:segment-size="10" xfd:segment-offset="6"/></xfd:segments>
      <xfd:key-columns xfd:key-column-count="1"><xfd:key-column xfd:key-column-name="CUST-NAME"/></xfd:key-columns>
    </xfd:key>
  </xfd:keys>
  <xfd:identification xfd:version="6">
    <xfd:select-name>CUST-FILE</xfd:select-name>
    <xfd:table-name>CUST</xfd:table-name>
    <xfd:file-organization>ORGANIZATION</xfd:file-organization>
    <xfd:maximum-record-size>60</xfd:maximum-record-size>
    <xfd:minimum-record-size>20</xfd:minimum-record-size>
    <xfd:number-of-keys>2</xfd:number-of-keys>
    <xfd:sign-compatibility>0</xfd:sign-compatibility>
    <xfd:maximum-numeric-digits>18</xfd:maximum-numeric-digits>
    <xfd:period-character>.</xfd:period-character>
    <xfd:comma-character>,</xfd:comma-character>
    <xfd:alphabet>ASCII</xfd:alphabet>
  </xfd:identification>
</xfd:xfdfile>
)";

// Swaps the first occurrence of from and leaves later ones alone. If from does not occur, s comes
// back unchanged and nothing is reported, so a pattern that no longer matches kText or kXml would
// feed an undamaged dictionary to a test. Change the patterns together with the two constants.
std::string replaced(std::string s, const std::string &from, const std::string &to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Lets a unique_ptr hand the record to A4XFDFree(), since the tables and comment handles come from
// the runtime's allocators and a plain delete would not release them. A failed parse gives an
// empty Record, for which this is not called.
struct Freed {
  void operator()(XfdRecord *r) const { A4XFDFree(r); }
};
using Record = std::unique_ptr<XfdRecord, Freed>;

class Xfd : public ::testing::Test {
 protected:
  // The configuration store comes first, as the later steps put variables into it, and A4Init()
  // defines the 4GL variables before a test changes one through setting(). Each test has a scratch
  // directory of its own as XFD_DIRECTORY, so parse("cust") finds the cust.xfd that the same test
  // has put there.
  void SetUp() override {
    ACInit();
    Adefine_runtime_variables();
    fsi::reset_settings_for_tests();
    fsi_init_cfg();
    A4Init();
    ACSetValueString("XFD_DIRECTORY", 0, dir_.path().c_str());
  }
  // The configuration store outlives the test: its values go back.
  void TearDown() override {
    // An empty prefix and map bring the next test back to a plain search in XFD_DIRECTORY. The
    // column case goes back before A4Exit(), which takes the 4GL variables out of the store.
    ACSetValueRaw("XFD_PREFIX", 0, "");
    ACSetValueRaw("XFD_MAP", 0, "");
    setting("4GL_COLUMN_CASE", "LOWER");
    A4Exit();
    fsi::reset_settings_for_tests();
  }
  static void setting(const char *name, const char *value) {
    ACPutEnvironment(name, static_cast<int>(strlen(name)), value, static_cast<int>(strlen(value)), 0);
  }
  void put(const std::string &name, const std::string &text) { write_file(dir_ / name, text); }
  Record parse(const char *name, int flags = 0, int max = 30) { return Record(A4ParseXFD(name, flags, max)); }
  // Parses with no flags and a name limit of 30 and expects no record. The main status word is
  // cleared first, so that a value left by an earlier failure cannot pass for this one. An empty
  // message means that the text is not compared, not that it has to be empty.
  void expect_failure(const char *name, short ferr, long ierr, const std::string &message) {
    *Astdlib_f_errno() = 0;
    Record r = parse(name);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(*Astdlib_f_errno(), ferr);
    EXPECT_EQ(*Astdlib_f_int_errno(), ierr);
    if (!message.empty()) {
      ASSERT_NE(*Astdlib_f_errmsg(), nullptr);
      EXPECT_EQ(std::string(*Astdlib_f_errmsg()), message);
    }
  }
  TempDir dir_;
};

std::vector<std::string> names(const XfdRecord *r) {
  std::vector<std::string> out;
  for (int i = 0; i < r->x_n_fields; ++i) out.push_back(r->x_fdesc[i].f_name);
  return out;
}

TEST_F(Xfd, TextDictionaryExpandsOccursAndBindsKeysAndConditions) {
  put("cust.xfd", kText);
  Record r = parse("cust", 1);
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  EXPECT_EQ(r->x_version, 6);
  EXPECT_STREQ(r->x_select_name, "CUST-FILE");
  EXPECT_STREQ(r->x_table_name, "CUST");
  EXPECT_EQ(std::string(r->x_xfd_name), dir_ / "cust.xfd");
  EXPECT_EQ(r->x_organization, XFD_INDEXED);
  EXPECT_EQ(r->x_max_rec_size, 60);
  EXPECT_EQ(r->x_min_rec_size, 20);
  ASSERT_EQ(r->x_n_keys, 2);
  EXPECT_EQ(r->x_key_desc[1].k_duplicates, 1);
  EXPECT_EQ(r->x_key_desc[1].k_seg_size[0], 10);
  EXPECT_EQ(r->x_key_desc[1].k_seg_offset[0], 6);
  EXPECT_EQ(r->x_key_desc[0].k_reserved, -1);
  EXPECT_STREQ(r->x_key_desc[0].k_field[0].kc_name, "cust_id");
  EXPECT_EQ(r->x_key_desc[0].k_field[0].kc_field, 0);
  EXPECT_EQ(r->x_key_desc[1].k_field[0].kc_field, 1);

  const std::vector<std::string> want = {"cust_id", "cust_name", "cust_type", "amount_1",
                                         "amount_2", "amount_3", "birth"};
  EXPECT_EQ(names(r.get()), want);
  for (int i = 0; i < 3; ++i) {
    const XfdField &a = r->x_fdesc[3 + i];
    // AMOUNT starts at 18 and one occurrence takes 4 bytes, which puts the entries at 18, 22 and
    // 26. The low bits of f_flags hold the nesting depth, here 1.
    EXPECT_EQ(a.f_offset, 18 + 4 * i);
    EXPECT_EQ(a.f_occurs[0], 3);
    EXPECT_EQ(a.f_occurrence[0], i + 1);
    EXPECT_EQ(a.f_flags & XFD_FIELD_DEPTH, 1);
  }
  EXPECT_EQ(r->x_fdesc[0].f_flags & XFD_FIELD_KEY, XFD_FIELD_KEY);
  EXPECT_EQ(r->x_fdesc[1].f_flags & XFD_FIELD_KEY, XFD_FIELD_KEY);
  EXPECT_EQ(r->x_fdesc[2].f_flags & XFD_FIELD_KEY, 0);
  EXPECT_EQ(r->x_fdesc[6].f_user_type, 1);
  EXPECT_STREQ(r->x_fdesc[6].f_date_format, "YYYYMMDD");
  EXPECT_EQ(r->x_fdesc[0].f_column, -1);
  // The comment belongs to the field record that follows it.
  ASSERT_NE(r->x_fdesc[0].f_comment, 0);
  EXPECT_STREQ(AStringGet(r->x_fdesc[0].f_comment), "# the customer's number");
  EXPECT_EQ(r->x_fdesc[1].f_comment, 0);

  ASSERT_EQ(r->x_n_conditions, 1);
  EXPECT_EQ(r->x_condition[0].c_type, XFD_COND_EQ);
  EXPECT_STREQ(r->x_condition[0].c_variable, "cust_type");
  EXPECT_EQ(r->x_condition[0].c_field, 2);
  EXPECT_STREQ(r->x_condition[0].c_value, "+05");  // sign and the field's two digits
  EXPECT_EQ(r->x_condition[0].c_operand1, -1);

  // Offset 16 is CUST-TYPE. Conditions are numbered from 1, as in the dictionary: "05" meets
  // condition 1 and "07" does not. Number 0 means no condition and holds even for the record that
  // fails condition 1, while number 2, one past the single condition, gives 0.
  char record[60];
  memset(record, ' ', sizeof record);
  memcpy(record + 16, "05", 2);
  EXPECT_EQ(A4TestCOBOLCond(r.get(), 1, record), 1);
  EXPECT_EQ(r->x_condition[0].c_result & 1, 1);
  memcpy(record + 16, "07", 2);
  EXPECT_EQ(A4TestCOBOLCond(r.get(), 1, record), 0);
  EXPECT_EQ(A4TestCOBOLCond(r.get(), 0, record), 1);
  EXPECT_EQ(A4TestCOBOLCond(r.get(), 2, record), 0);
}

TEST_F(Xfd, CopyingOccursKeepsOneNameWithOccurrenceNumbers) {
  put("cust.xfd", kText);
  // AMOUNT is stored once while its group is open and copied at END OCCURS. The first entry sits
  // at index 3 with offset 18 and occurrence 1; the copies follow with 22 and 2, then 26 and 3.
  // The count stays 7, as with suffixes.
  Record r = parse("cust", XFD_COPY_OCCURS);
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  ASSERT_EQ(r->x_n_fields, 7);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const XfdField &a = r->x_fdesc[3 + i];
    EXPECT_STREQ(a.f_name, "amount");
    EXPECT_EQ(a.f_offset, 18 + 4 * i);
    EXPECT_EQ(a.f_occurs[0], 3);
    EXPECT_EQ(a.f_occurrence[0], i + 1);
  }
  EXPECT_STREQ(r->x_fdesc[6].f_name, "birth");
  EXPECT_EQ(r->x_fdesc[0].f_comment, 0);  // no comments without flag 1
}

TEST_F(Xfd, GroupItemsAreKeptWithFlagTwo) {
  put("cust.xfd", kText);
  // The group entry makes eight, the last number of the counts line. AMOUNTS stands before START
  // OCCURS in the dictionary, so it is stored once, ahead of the three AMOUNT entries.
  Record r = parse("cust", XFD_GROUP_ITEMS);
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  ASSERT_EQ(r->x_n_fields, 8);
  EXPECT_STREQ(r->x_fdesc[3].f_name, "amounts");
  EXPECT_EQ(r->x_fdesc[3].f_condition, XFD_GROUP_CONDITION);
}

TEST_F(Xfd, UpperCaseNamesStillBindKeys) {
  put("cust.xfd", kText);
  // The stored field names follow this setting, while key columns and condition variables stay in
  // lower case. The reader compares those with a lowered copy of the field name; without that copy
  // no key would bind here.
  setting("4GL_COLUMN_CASE", "UPPER");
  Record r = parse("cust");
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  EXPECT_STREQ(r->x_fdesc[0].f_name, "CUST_ID");
  EXPECT_STREQ(r->x_fdesc[3].f_name, "AMOUNT_1");
  EXPECT_EQ(r->x_key_desc[0].k_field[0].kc_field, 0);
  EXPECT_EQ(r->x_key_desc[1].k_field[0].kc_field, 1);
  EXPECT_EQ(r->x_condition[0].c_field, 2);
  setting("4GL_COLUMN_CASE", "UNCHANGED");
  Record u = parse("cust");
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->x_fdesc[1].f_name, "CUST_NAME");
  setting("4GL_COLUMN_CASE", "LOWER");
  EXPECT_EQ(A4SetCaseUpper(), 1);
  Record l = parse("cust");  // the reader reads the setting again
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->x_fdesc[1].f_name, "cust_name");
}

// Everything the XML form carries, compared member by member.
void expect_same(const XfdRecord *a, const XfdRecord *b) {
  EXPECT_EQ(a->x_version, b->x_version);
  EXPECT_STREQ(a->x_select_name, b->x_select_name);
  EXPECT_STREQ(a->x_table_name, b->x_table_name);
  EXPECT_EQ(a->x_max_rec_size, b->x_max_rec_size);
  EXPECT_EQ(a->x_min_rec_size, b->x_min_rec_size);
  EXPECT_EQ(a->x_organization, b->x_organization);
  EXPECT_EQ(a->x_n_elementary, b->x_n_elementary);
  EXPECT_EQ(a->x_n_elementary_occurs, b->x_n_elementary_occurs);
  EXPECT_EQ(a->x_n_total, b->x_n_total);
  EXPECT_EQ(a->x_n_total_occurs, b->x_n_total_occurs);
  EXPECT_EQ(a->x_flags, b->x_flags);
  // Both records start from a copy of the running conversion settings, so the byte comparison also
  // covers members that neither dictionary sets.
  EXPECT_EQ(memcmp(a->x_cvt_info, b->x_cvt_info, sizeof(CvtInfo)), 0);
  // The counts are asserted, not just expected, because the loops index both tables up to the
  // count of the first; with a difference they could read past the end of the shorter one.
  ASSERT_EQ(a->x_n_keys, b->x_n_keys);
  for (int k = 0; k < a->x_n_keys; ++k) {
    const XfdKeyDesc &x = a->x_key_desc[k], &y = b->x_key_desc[k];
    EXPECT_EQ(x.k_n_segments, y.k_n_segments);
    EXPECT_EQ(x.k_duplicates, y.k_duplicates);
    EXPECT_EQ(memcmp(x.k_seg_size, y.k_seg_size, sizeof x.k_seg_size), 0);
    EXPECT_EQ(memcmp(x.k_seg_offset, y.k_seg_offset, sizeof x.k_seg_offset), 0);
    ASSERT_EQ(x.k_n_columns, y.k_n_columns);
    for (int c = 0; c < x.k_n_columns; ++c) {
      EXPECT_STREQ(x.k_field[c].kc_name, y.k_field[c].kc_name);
      EXPECT_EQ(x.k_field[c].kc_field, y.k_field[c].kc_field);
    }
  }
  ASSERT_EQ(a->x_n_conditions, b->x_n_conditions);
  for (int i = 0; i < a->x_n_conditions; ++i) {
    const XfdCondition &x = a->x_condition[i], &y = b->x_condition[i];
    EXPECT_EQ(x.c_type, y.c_type);
    EXPECT_STREQ(x.c_variable, y.c_variable);
    EXPECT_STREQ(x.c_value, y.c_value);
    EXPECT_STREQ(x.c_table_name, y.c_table_name);
    EXPECT_EQ(x.c_field, y.c_field);
    EXPECT_EQ(x.c_operand1, y.c_operand1);
  }
  ASSERT_EQ(a->x_n_fields, b->x_n_fields);
  for (int i = 0; i < a->x_n_fields; ++i) {
    SCOPED_TRACE(i);
    const XfdField &x = a->x_fdesc[i], &y = b->x_fdesc[i];
    EXPECT_STREQ(x.f_name, y.f_name);
    EXPECT_EQ(x.f_offset, y.f_offset);
    EXPECT_EQ(x.f_item.a_size, y.f_item.a_size);
    EXPECT_EQ(x.f_item.a_type, y.f_item.a_type);
    EXPECT_EQ(x.f_item.a_digits, y.f_item.a_digits);
    EXPECT_EQ(x.f_item.a_scale, y.f_item.a_scale);
    EXPECT_EQ(x.f_user_type, y.f_user_type);
    EXPECT_EQ(x.f_condition, y.f_condition);
    EXPECT_EQ(x.f_level, y.f_level);
    EXPECT_EQ(memcmp(x.f_occurs, y.f_occurs, sizeof x.f_occurs), 0);
    EXPECT_EQ(memcmp(x.f_occurrence, y.f_occurrence, sizeof x.f_occurrence), 0);
    EXPECT_EQ(x.f_flags, y.f_flags);
    EXPECT_STREQ(x.f_date_format, y.f_date_format);
    EXPECT_EQ(x.f_column, y.f_column);
    EXPECT_STREQ(x.f_subtable, y.f_subtable);
  }
}

TEST_F(Xfd, XmlTwinGivesTheSameRecord) {
  put("cust.xfd", kText);
  put("twin.xfd", replaced(kXml, "ORGANIZATION", "Indexed"));
  // The three flag sets cover expansion with suffixes, copying at END OCCURS and stored group
  // items, so both forms have to agree on each way of filling the field table.
  for (int flags : {0, XFD_COPY_OCCURS, XFD_GROUP_ITEMS}) {
    SCOPED_TRACE(flags);
    Record t = parse("cust", flags), x = parse("twin", flags);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(x, nullptr) << *Astdlib_f_errmsg();
    expect_same(t.get(), x.get());
    EXPECT_EQ(x->x_cobol_trigger, nullptr);
  }
}

TEST_F(Xfd, XmlOrganisationIsExactCase) {
  struct Case {
    const char *text;
    int organisation;
    int keys;
  };
  // In lower case, relative gives an indexed file with its two keys: a name in the wrong case
  // falls back to indexed and is not taken for a near match. For that reason INDEXED gives the
  // expected result too.
  const Case kCases[] = {{"relative", XFD_INDEXED, 2}, {"Relative", XFD_RELATIVE, 0},
                         {"Sequential", XFD_SEQUENTIAL, 2}, {"INDEXED", XFD_INDEXED, 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    std::string doc = replaced(kXml, "ORGANIZATION", c.text);
    // The case of a relative file drops the whole xfd:keys element; 11 is the length of its
    // closing tag, which is erased as well. The number-of-keys element still says 2, and the
    // record must report 0 all the same.
    if (c.organisation == XFD_RELATIVE) {
      const size_t a = doc.find("<xfd:keys>"), b = doc.find("</xfd:keys>");
      doc.erase(a, b + 11 - a);
    }
    put("org.xfd", doc);
    Record r = parse("org");
    ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
    EXPECT_EQ(r->x_organization, c.organisation);
    EXPECT_EQ(r->x_n_keys, c.keys);
  }
}

TEST_F(Xfd, XmlTriggerIsKeptWhole) {
  put("trig.xfd", replaced(replaced(kXml, "ORGANIZATION", "Indexed"), "<xfd:select-name>",
                           "<xfd:cobol-trigger>TRIG-PROGRAM</xfd:cobol-trigger><xfd:select-name>"));
  Record r = parse("trig");
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  ASSERT_NE(r->x_cobol_trigger, nullptr);
  EXPECT_STREQ(r->x_cobol_trigger, "TRIG-PROGRAM");
}

TEST_F(Xfd, CompositeNamesKeepTheSuffix) {
  // 28 characters in an OCCURS 10 group: "_1" to "_9" fit, "_10" takes one
  // character off the name.
  put("long.xfd",
      "XFD,6,L,L,12\n40,40,0\n0,18,46,44,0\n0\n10,10,10,10\n"
      "90001,10,4,start-occurs,\n0,4,16,4,0,0,0,5,ABCDEFGHIJKLMNOPQRSTUVWXYZAB,\n90002,end occurs\n");
  Record r = parse("long");
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  ASSERT_EQ(r->x_n_fields, 10);
  EXPECT_STREQ(r->x_fdesc[0].f_name, "abcdefghijklmnopqrstuvwxyzab_1");
  EXPECT_STREQ(r->x_fdesc[9].f_name, "abcdefghijklmnopqrstuvwxyza_10");
  // The tenth occurrence lies nine steps of 4 bytes from offset 0, and 36 + 4 just reaches the
  // record size of 40.
  EXPECT_EQ(r->x_fdesc[9].f_offset, 36);
  // A suffix that leaves no room for the name fails the field.
  *Astdlib_f_errno() = 0;
  // With a limit of 3, "_10" takes up the whole name. The text form reports internal code 2 for
  // this, the XML form 6, as XmlContentErrors shows.
  EXPECT_EQ(parse("long", 0, 3), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 2);
}

TEST_F(Xfd, SubtableNamesDropTheSuffix) {
  put("sub.xfd",
      "XFD,6,S,S,12\n20,20,0\n0,18,46,44,0\n0\n2,2,2,2\n"
      "90001,2,4,START OCCURS,lines\n0,4,16,4,0,0,0,5,ITEM,\n90002,END OCCURS\n");
  // The text after START OCCURS names a subtable. Both entries are then called item, without "_1"
  // and "_2", and are told apart by their offsets 0 and 4 and their occurrence numbers. The
  // subtable name is stored in capitals.
  Record r = parse("sub");
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  ASSERT_EQ(r->x_n_fields, 2);
  EXPECT_STREQ(r->x_fdesc[1].f_name, "item");
  EXPECT_STREQ(r->x_fdesc[1].f_subtable, "LINES");
  EXPECT_EQ(r->x_fdesc[1].f_offset, 4);
}

TEST_F(Xfd, HiddenGroupsMarkTheirFirstField) {
  put("hid.xfd",
      "XFD,6,H,H,12\n20,20,0\n0,18,46,44,0\n0\n2,2,2,2\n"
      "# zakodbc hidden group\n90001,2,4,START OCCURS,\n0,4,16,4,0,0,0,5,ITEM,\n90002,END OCCURS\n");
  // The comment in front of START OCCURS marks the group as hidden. Its own wording is not kept:
  // the first entry gets the reader's fixed text, trailing blank included, and the second
  // occurrence gets no comment.
  Record r = parse("hid", XFD_KEEP_COMMENTS);
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  ASSERT_NE(r->x_fdesc[0].f_comment, 0);
  EXPECT_STREQ(AStringGet(r->x_fdesc[0].f_comment), "# ZAKODBC HIDDEN ");
  EXPECT_EQ(r->x_fdesc[1].f_comment, 0);
}

TEST_F(Xfd, FailuresSetTheStatusWords) {
  put("v7.xfd", replaced(kText, "XFD,6", "XFD,7"));
  expect_failure("v7", 19, 2, "XFD file '" + dir_ / "v7.xfd" + "' is a later version than 6");
  // No cust.xfd is written in this test, so the search ends with error 2, which is ENOENT.
  // Internal code 3 goes with a dictionary that could not be opened, 2 with one whose content is
  // refused.
  expect_failure("cust", 19, 3, "Unable to open XFD file for 'cust', error = 2");
  put("date.xfd", replaced(kText, "30,8,1,8,0,1,0,5,BIRTH", "30,6,1,6,0,1,0,5,BIRTH"));
  // The altered BIRTH has six digits but keeps the eight-character format. It still lies inside
  // the 60-byte record, so the date check is what refuses it.
  expect_failure("date", 19, 2, "6 != 8 or 'YYYYMMDD' is invalid");
  put("org0.xfd", replaced(kText, "CUST,12", "CUST,0"));
  expect_failure("org0", 19, 2, "XFD file '" + dir_ / "org0.xfd" + "' missing file type");
  put("type.xfd", replaced(kText, "1,1,CUST-TYPE", "1,12,CUST-TYPE"));
  expect_failure("type", 19, 2, "Unknown condition type: 12");
  // The file ends after the record sizes. Running out of lines has an internal code of its own, 1.
  put("short.xfd", "XFD,6,S,S,12\n60,20,0\n");
  expect_failure("short", 19, 1, "");
}

TEST_F(Xfd, DeclaredBoundsAreEnforced) {
  std::string seventeen = "17";
  for (int i = 0; i < 17; ++i) seventeen += ",1," + std::to_string(i);
  std::string deep = "XFD,6,D,D,12\n60,60,0\n0,18,46,44,0\n0\n1,1,1,1\n";
  // Sixteen groups open inside one another. Each has a count of 1, so the expansion would need
  // just the one declared entry, and the entry count is not what stops it.
  for (int i = 0; i < 16; ++i) deep += "90001,1,1,START OCCURS,\n";
  deep += "0,1,16,1,0,0,0,5,X,\n";
  std::string many = "XFD,6,M,M,12\n60,60,0\n0,18,46,44,0\n0\n1,1,1,1\n"
                     "0,1,16,1,0,0,0,5,X,\n";  // fits
  struct Case {
    const char *what;
    std::string text;
  };
  // With 5,5,6,8 the field table has room for five entries: three single fields and two AMOUNTs
  // fill it, and the third finds no place. In a record of 30 bytes the last AMOUNT ends exactly at
  // 30 and is accepted, while BIRTH would end at 38 and is refused. Without its START line, the
  // group is closed though it was never opened.
  const Case kCases[] = {
      {"condition 9 of 2", replaced(replaced(kText, "\n1\n1,1,CUST-TYPE", "\n2\n9,1,CUST-TYPE"), "5,7,6,8",
                                    "2,1,CUST-TYPE,6,CUST\n5,7,6,8")},
      {"condition 0", replaced(kText, "1,1,CUST-TYPE", "0,1,CUST-TYPE")},
      {"17 segments", replaced(kText, "1,0,6,0\n", seventeen + "\n")},
      {"16 OCCURS levels", deep},
      {"an OCCURS group beyond the declared entries", replaced(kText, "5,7,6,8", "5,5,6,8")},
      {"a field outside the record", replaced(kText, "60,20,2", "30,20,2")},
      {"END OCCURS without START", replaced(kText, "90001,3,4,START OCCURS,\n", "")},
      {"a negative key count", replaced(kText, "60,20,2", "60,20,-1")},
      // A record size sizes the buffers of the dictionary's users.
      {"a negative maximum record size", "XFD,6,N,N,12\n-1,0,0\n0,18,46,44,0\n0\n0,0,0,0\n"},
      {"a negative minimum record size", replaced(kText, "60,20,2", "60,-20,2")},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    put("bad.xfd", c.text);
    expect_failure("bad", 19, 2, "");
  }
  // One declared entry and one field: a table filled exactly to its limit still has to parse.
  put("many.xfd", many);
  EXPECT_NE(parse("many"), nullptr);
}

TEST_F(Xfd, XmlContentErrors) {
  const std::string good = replaced(kXml, "ORGANIZATION", "Indexed");
  struct Case {
    const char *what;
    std::string text;
    long internal;
  };
  // Declared numbers and elements found have to agree. The document declares two keys, one segment
  // and one column for each, and seven expanded fields, and several cases go past or fall short of
  // one of these. The entity case expects the ordinary status for bad content, not a table name
  // filled from the named file.
  const Case kCases[] = {
      {"a third xfd:key",
       replaced(good, "</xfd:keys>", "<xfd:key xfd:segment-count=\"1\"></xfd:key></xfd:keys>"), 2},
      {"more key columns than declared",
       replaced(good, "<xfd:key-column xfd:key-column-name=\"CUST-ID\"/>",
                "<xfd:key-column xfd:key-column-name=\"CUST-ID\"/><xfd:key-column xfd:key-column-name=\"X\"/>"),
       2},
      {"segment count mismatch", replaced(good, "xfd:segment-count=\"1\" xfd:duplicates-allowed=\"false\"",
                                          "xfd:segment-count=\"2\" xfd:duplicates-allowed=\"false\""), 2},
      {"17 segments", replaced(good, "xfd:segment-count=\"1\"", "xfd:segment-count=\"17\""), 2},
      {"a bad comparison", replaced(good, ">eq<", ">eqq<"), 2},
      {"no field count", replaced(replaced(good, "xfd:elementary-items=\"5\"", "xfd:elementary-items=\"0\""),
                                  "xfd:elementary-items-with-occurs=\"7\"", "xfd:elementary-items-with-occurs=\"0\""),
       2},
      {"more fields than declared", replaced(good, "xfd:elementary-items-with-occurs=\"7\"",
                                             "xfd:elementary-items-with-occurs=\"6\""), 2},
      {"not well-formed", good.substr(0, good.size() / 2), 2},
      {"a negative minimum record size",
       replaced(good, ">20</xfd:minimum-record-size>", ">-20</xfd:minimum-record-size>"), 2},
      {"an external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE xfd:xfdfile [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
       "<xfd:xfdfile><xfd:identification><xfd:table-name>&e;</xfd:table-name></xfd:identification></xfd:xfdfile>",
       2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    put("bad.xfd", c.text);
    expect_failure("bad", 19, c.internal, "");
  }
  put("good.xfd", good);
  *Astdlib_f_errno() = 0;
  // A limit of 2 leaves no letter of AMOUNT beside "_1". The XML form passes on the message of the
  // name builder with internal code 6, where the text form gives 2 and an empty message.
  EXPECT_EQ(Record(A4ParseXFD("good", 0, 2)), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 6);
  EXPECT_STREQ(*Astdlib_f_errmsg(), "Composite field name too long");
}

TEST_F(Xfd, SearchWalksThePrefixAndGivesTheDirectoryBack) {
  TempDir a, b;
  // The file lies in the second directory and its name is in capitals, so the search has to go
  // past the empty first directory and also try the upper-case form of cust. XFD_DIRECTORY points
  // nowhere, which shows that the hit came from the prefix.
  write_file(b / "CUST.xfd", kText);
  ACSetValueString("XFD_DIRECTORY", 0, "/nowhere");
  ACSetValueRaw("XFD_PREFIX", 0, (a.path() + ":" + b.path()).c_str());
  Record r = parse("cust");
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  EXPECT_EQ(std::string(r->x_xfd_name), b / "CUST.xfd");
  EXPECT_STREQ(ACGetValueString("XFD_DIRECTORY", 0), "/nowhere");
  // Only the last component of a path names the dictionary.
  ACSetValueRaw("XFD_PREFIX", 0, "");
  ACSetValueString("XFD_DIRECTORY", 0, b.path().c_str());
  Record p = parse("/some/where/Cust");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p->x_xfd_name), b / "CUST.xfd");
}

TEST_F(Xfd, SearchGoesThroughTheXfdMap) {
  put("customer.xfd", kText);
  // The name cust01 matches the pattern cust* and is looked up as customer. There is no
  // cust01.xfd, so the parse can succeed through the map alone.
  ACSetValueRaw("XFD_MAP", 0, "cust*=customer");
  Record r = parse("cust01");
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  EXPECT_EQ(std::string(r->x_xfd_name), dir_ / "customer.xfd");
}

TEST_F(Xfd, ALongPathIsNoCandidate) {
  // A directory that fills the path buffer: the name is never cut to fit.
  const std::string deep = dir_.path() + "/" + std::string(240, 'd');
  ACSetValueString("XFD_DIRECTORY", 0, deep.c_str());
  // Error 36 is ENAMETOOLONG on Linux. An open would give 2 here, since a component of 240
  // characters is within the system's limit of 255 and the directory does not exist; the 36
  // therefore comes from a length check on the path.
  expect_failure("cust", 19, 3, "Unable to open XFD file for 'cust', error = 36");
}

TEST_F(Xfd, EachAttemptIsTracedAtLevelNine) {
  put("CUST.xfd", kText);
  cobexec::testing::CapturedErrors errors;
  f_trace = 9;
  Record r = parse("cust");
  // The trace level is a global, so it goes back before the first assertion, which could leave the
  // test early.
  f_trace = 0;
  ASSERT_NE(r, nullptr);
  const std::string base = dir_.path() + "/";
  // These are the names tried, and the last one is the hit. The search stops there, so CUST.XFD
  // must not appear in the trace. The test needs a file system that tells upper from lower case.
  for (const char *name : {"cust.xfd", "cust.XFD", "CUST.xfd"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(errors.str().find("Attempting to open XFD file '" + base + name + "'"), std::string::npos)
        << errors.str();
  }
  EXPECT_EQ(errors.str().find("CUST.XFD"), std::string::npos);
}

TEST_F(Xfd, AnUnboundConditionNeverHolds) {
  put("nobody.xfd", replaced(kText, "1,1,CUST-TYPE,5,CUST", "1,1,NOBODY,5,CUST"));
  Record r = parse("nobody");
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  // The value -1 means that no field carries the name. The parse succeeds all the same, so an
  // unbound condition shows when it is tested, not when the dictionary is read.
  EXPECT_EQ(r->x_condition[0].c_field, -1);
  EXPECT_STREQ(r->x_condition[0].c_value, "5");  // no numeric field: the text stays
  char record[60];
  memset(record, 'x', sizeof record);
  memcpy(record, "5", 1);  // field 0 holds the value: still no match
  EXPECT_EQ(A4TestCOBOLCond(r.get(), 1, record), 0);
}

TEST_F(Xfd, RelativeFilesHaveNoKeyGroups) {
  // Organisation 8 is a relative file. The erased part runs from the first key line to the end of
  // the CUST-NAME column line, ten characters with its newline; the field line of that name goes
  // on with a comma and does not match. The header still says two keys, but none may be reported.
  std::string text = replaced(kText, "CUST,12", "CUST,8");
  const size_t a = text.find("1,0,6,0\n"), b = text.find("CUST-NAME\n");
  text.erase(a, b + 10 - a);
  put("rel.xfd", text);
  Record r = parse("rel");
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  EXPECT_EQ(r->x_organization, XFD_RELATIVE);
  EXPECT_EQ(r->x_n_keys, 0);
  EXPECT_EQ(r->x_key_desc, nullptr);
  EXPECT_EQ(r->x_fdesc[0].f_flags & XFD_FIELD_KEY, 0);
}

TEST_F(Xfd, OlderVersionsHaveFewerValues) {
  // Version 3: no organisation (indexed), no conversion record, no level
  // and no total counts; group items stay out even with flag 2.
  put("old.xfd",
      "XFD,3,OLD,OLD\n10,10,1\n1,0,4,0\n1\nID\n0\n2,2\n"
      "0,4,1,4,0,0,0,ID,\n0,10,22,10,0,0,999,GRP,\n4,6,16,6,0,0,0,NAME,\n");
  // The field lines go from the condition straight to the name, as in 0,4,1,4,0,0,0,ID, so there
  // is no level to store and f_level stays 0. The organisation is the default that the Reader
  // constructor sets.
  Record r = parse("old", XFD_GROUP_ITEMS);
  ASSERT_NE(r, nullptr) << *Astdlib_f_errmsg();
  EXPECT_EQ(r->x_version, 3);
  EXPECT_EQ(r->x_organization, XFD_INDEXED);
  EXPECT_EQ(names(r.get()), (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(r->x_fdesc[1].f_level, 0);
  EXPECT_EQ(r->x_key_desc[0].k_field[0].kc_field, 0);
}

// A caller may release the result of a failed parse without testing it first.
TEST_F(Xfd, ReleaseTakesNull) { A4XFDFree(nullptr); }

TEST(A4Variables, InitDefinesTheTwentyAndExitRemovesThem) {
  cobexec::testing::isolated([] {
    ACInit();
    EXPECT_EQ(A4Init(), 0);
    EXPECT_EQ(ACGetValueLong("4GL_MAX_DATE", 0), 20991231);
    EXPECT_EQ(ACGetValueShort("4GL_2000_CUTOFF", 0), 20);
    EXPECT_EQ(ACGetValueTinyint("4GL_CONVERT_DATES", 0), 1);
    EXPECT_EQ(ACGetValueBool("4GL_USE_VIEWS", 0), 1);
    EXPECT_STREQ(ACGetValueString("4GL_IGNORED_SUFFIX_LIST", 0), "dat");
    // A text value is turned into its number: KEY_MOD reads back as 2. The lengths 16 and 7 count
    // the characters of the two strings without the ending zero.
    ACPutEnvironment("4GL_ILLEGAL_DATA", 16, "KEY_MOD", 7, 0);
    EXPECT_EQ(ACGetValueTinyint("4GL_ILLEGAL_DATA", 0), 2);
    // The variable is tied to a4::full_data_test: a change in the store shows in the C++ variable
    // at once, in both directions.
    ACSetValueBool("4GL_FULL_DATA_TEST", 0, 1);
    EXPECT_EQ(a4::full_data_test, 1);
    ACSetValueBool("4GL_FULL_DATA_TEST", 0, 0);
    EXPECT_EQ(a4::full_data_test, 0);
    A4Exit();
    EXPECT_EQ(ACGetDefVar("4GL_MAX_DATE", 0), nullptr);
  });
}

// A name that only the runtime's file layer can open: its replacement
// operations serve "virtual:" names from a real file.
std::string g_real;
// A name with the eight-character prefix opens the file in g_real whatever follows the prefix, so
// virtual:cust.xfd needs no file of that name. Other names go to the system as they are, because
// the file layer uses this function for them too once it is installed.
int virtual_open(const char *name, int flags, int mode) {
  if (strncmp(name, "virtual:", 8) == 0) return open(g_real.c_str(), O_RDONLY);
  return open(name, flags, mode);
}
int virtual_close(int fd) { return close(fd); }
int virtual_read(int fd, void *buffer, unsigned int count) { return static_cast<int>(read(fd, buffer, count)); }
long virtual_seek(int fd, long offset, int whence) { return lseek(fd, offset, whence); }

TEST(XfdXml, ANameOnlyTheFileLayerOpensIsCopiedFirst) {
  // The replacement operations are installed once per process: a test
  // program that ran the archive's tests before has its own.
  constexpr int kTaken = 77;
  // The child process keeps the replacement operations and the changed TMPDIR away from the other
  // tests. Its exit status tells the outcomes apart: 1 for a failed parse, 2 for a wrong
  // organisation or name, 3 for a copy left behind, 77 for operations that were already taken.
  const int status = cobexec::testing::in_child([] {
    if (Alib_register(virtual_open, virtual_close, virtual_read, virtual_seek) != 0) return kTaken;
    TempDir dir, temp;
    ACInit();
    Adefine_runtime_variables();
    fsi_init_cfg();
    A4Init();
    g_real = dir / "real.xfd";
    write_file(g_real, replaced(kXml, "ORGANIZATION", "Relative"));
    // The copy goes to TMPDIR, so an empty directory of its own lets the test see whether anything
    // is left there.
    setenv("TMPDIR", temp.path().c_str(), 1);
    ACSetValueString("XFD_DIRECTORY", 0, "virtual:");
    Record r(A4ParseXFD("cust", 0, 30));
    if (!r) return 1;
    // The record has to carry the name that was searched for, not the path of the temporary copy.
    if (r->x_organization != XFD_RELATIVE || std::string(r->x_xfd_name) != "virtual:cust.xfd") return 2;
    // The copy is gone again.
    if (rmdir(temp.path().c_str()) != 0) return 3;
    // The directory is made again because temp still owns it until the end of the block.
    mkdir(temp.path().c_str(), 0700);
    return 0;
  });
  if (status == kTaken) GTEST_SKIP() << "the file layer's replacement operations are taken";
  EXPECT_EQ(status, 0);
}

}  // namespace
