// Full-text index handles of a table on a session that needs no server:
// names, fields and options, and the dictionary and index parameter texts
// in both directions, texts cut short or malformed included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/recapi/vxdbdefs_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"

namespace {

using vxdb_test::TableTest;
using FullTextTest = TableTest;

// The cast does no type check, so the handle must be a full-text index. Tests use it to read and
// set members directly, such as flags, to put an index into a state without a stored table.
pVXDBFTI fti(VXHANDLE h) { return static_cast<pVXDBFTI>(h); }

// A parameter text released with the test.
struct Text {
  // Starts null so that the destructor has a defined value to release when no call has filled it
  // in.
  char *p = nullptr;
  ~Text() { _vxdb_free(p); }
  // A std::string must not be built from a null pointer, so a missing text becomes a visible
  // marker that fails the comparison instead.
  std::string str() const { return p ? p : "(null)"; }
};

TEST_F(FullTextTest, NamesOfAFreeTablesIndexes) {
  // An ordinary index added first shows that full-text names share one name space with it:
  // "BYNAME" below collides with "byname", so the comparison ignores case.
  ASSERT_NE(vxdbAddIndex(table(), "byname", VXINDEX_FIXED, 0, 0), nullptr);
  struct Case {
    const char *name;
    VXDBRET err;
  };
  const Case kCases[] = {
      {"BYNAME", VXDBRET_INDEXEXIST}, {"", VXDBRET_NOINDEXNAME},
      {nullptr, VXDBRET_NOINDEXNAME}, {"$nulfld$", VXDBRET_RESERVEDNAME},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(vxdbAddFTI(table(), c.name), nullptr);
    EXPECT_EQ(error(), c.err);
  }
  VXHANDLE f = vxdbAddFTI(table(), "words");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vxdbAddFTI(table(), "Words"), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXEXIST);
  // Status 1 is a new index. It gets a dictionary at once, with token size 45 and tokenizer 1, and
  // that dictionary carries its own new flag.
  EXPECT_EQ(vxdbGetFTIStatus(f), 1u);
  EXPECT_EQ(fti(f)->options, 0);
  ASSERT_NE(fti(f)->dictionary, nullptr);
  EXPECT_EQ(fti(f)->dictionary->tokensize, 45);
  EXPECT_EQ(fti(f)->dictionary->tokenizer, 1);
  EXPECT_EQ(fti(f)->dictionary->flags, 1u);
  EXPECT_EQ(vxdbGetTableFTICount(table()), 1);
  EXPECT_EQ(vxdbGetFTIByName(table(), "WORDS"), f);
  EXPECT_EQ(vxdbGetFTINbrByName(table(), "none"), -1);
  EXPECT_EQ(error(), VXDBRET_NOSUCHFTI);
  EXPECT_STREQ(vxdbGetFTIName(f), "words");
  // Starts at -1 so that the 0 checked below can only have been written by the call.
  int32_t n = -1;
  ASSERT_EQ(vxdbGetFTINbr(f, &n), VXDBRET_OK);
  EXPECT_EQ(n, 0);
}

TEST_F(FullTextTest, DeletingNewAndStoredIndexes) {
  VXHANDLE a = vxdbAddFTI(table(), "a");
  VXHANDLE b = vxdbAddFTI(table(), "b");
  fti(a)->flags = 0;  // from the stored table
  // An index with flags 0 counts as stored: deleting it sets status 2 but leaves it in the list,
  // so "b" is still at position 1 for the next delete.
  ASSERT_EQ(vxdbDelFTI(table(), 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFTIStatus(a), 2u);
  // "b" is still new, so deleting it takes it out of the list. The count drops from 2 to 1 and
  // position 1 is out of range from then on.
  ASSERT_EQ(vxdbDelFTI(table(), 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFTICount(table()), 1);
  EXPECT_EQ(vxdbGetFTI(table(), 0), a);
  EXPECT_EQ(vxdbDelFTI(table(), 1), VXDBRET_INDEXRANGE);
  (void)b;
}

TEST_F(FullTextTest, OneFieldWithAMode) {
  VXHANDLE text = vxdbAddField(table(), "text", VX_STRING, 200);
  VXHANDLE more = vxdbAddField(table(), "more", VX_STRING, 200);
  VXHANDLE f = vxdbAddFTI(table(), "words");
  EXPECT_EQ(vxdbAddFTIField(table(), text, 1), VXDBRET_NOTFTI);
  // Mode 3 is refused although 2 and 4 are accepted in these tests, so the mode is not checked as
  // a plain range.
  EXPECT_EQ(vxdbAddFTIField(f, text, 3), VXDBRET_INVARG);
  // The handle still points to an existing structure, but a field marked deleted is treated as if
  // the table did not have it.
  static_cast<pVXDBFIELD>(more)->flags = VXDBFIELD_DELETED;
  EXPECT_EQ(vxdbAddFTIField(f, more, 1), VXDBRET_NOSUCHFIELD);
  // The mark is cleared so that the later refusal of this field comes from the index already
  // having one, not from the deletion.
  static_cast<pVXDBFIELD>(more)->flags = 0;
  ASSERT_EQ(vxdbAddFTIField(f, text, 4), VXDBRET_OK);
  EXPECT_EQ(vxdbAddFTIField(f, more, 1), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(error(), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbAddFTIFieldByName(table(), 0, "nope", 1), VXDBRET_NOSUCHFIELD);
  // An index position beyond the list reports NOTFTI here, not INDEXRANGE as vxdbDelFTI does.
  EXPECT_EQ(vxdbAddFTIFieldByName(table(), 1, "more", 1), VXDBRET_NOTFTI);
  EXPECT_EQ(vxdbGetFTIFieldCount(f), 1);
  EXPECT_EQ(vxdbGetFTIField(f, 0), text);
  EXPECT_EQ(vxdbGetFTIFieldMode(f, 0), 4);
  EXPECT_EQ(vxdbGetFTIField(f, 1), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXRANGE);
  EXPECT_EQ(vxdbGetFTIFieldCount(table()), -1);
}

TEST_F(FullTextTest, Options) {
  VXHANDLE f = vxdbAddFTI(table(), "words");
  VXHANDLE d = fti(f)->dictionary;
  // The second parameter is refused under the default tokenizer 1 and accepted once tokenizer 3 is
  // set, so the tokenizer has to be chosen first.
  EXPECT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_TOKENPARAM2, nullptr, 255), VXDBRET_INVARG);
  EXPECT_EQ(error(), VXDBRET_INVARG);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_TOKENIZER, nullptr, 3), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_TOKENPARAM2, nullptr, 255), VXDBRET_OK);
  // The number is stored as text of eight hexadecimal digits: 255 becomes "000000ff".
  EXPECT_STREQ(fti(f)->dictionary->tokenparam2, "000000ff");
  EXPECT_EQ(fti(f)->dictionary->flags, 2u);  // new became changed
  // 512 characters are too long for a parameter. The refusal leaves the dictionary usable, as the
  // short text set next shows.
  std::string longtext(512, 'p');
  EXPECT_EQ(vxdbSetFTIDictOption(d, VXFTI_OPT_TOKENPARAM, longtext.c_str(), 0), VXDBRET_INVARG);
  EXPECT_EQ(vxdbSetFTIDictOption(d, VXFTI_OPT_TOKENPARAM, "ngram=3", 0), VXDBRET_OK);
  EXPECT_EQ(vxdbSetFTIDictOption(d, VXFTI_OPT_TOKENLIB, "lib.so", 0), VXDBRET_INVARG);
  EXPECT_EQ(vxdbSetFTIDictOption(d, VXFTI_OPT_TOKENSIZE, nullptr, 0), VXDBRET_INVARG);
  EXPECT_EQ(vxdbSetFTIDictOption(d, 8, nullptr, 1), VXDBRET_INVARG);
  // The dictionary call does not accept an index handle in place of its dictionary and has its own
  // error for it.
  EXPECT_EQ(vxdbSetFTIDictOption(f, VXFTI_OPT_TOKENSIZE, nullptr, 8), VXDBRET_NOTFTID);
  // The index's dictionary, found from the index, takes the options.
  ASSERT_EQ(vxdbGetFTIDictHandle(f), d);
  EXPECT_EQ(vxdbSetFTIDictOption(vxdbGetFTIDictHandle(f), VXFTI_OPT_TOKENSIZE, nullptr, 8), VXDBRET_OK);
  EXPECT_EQ(fti(f)->dictionary->tokensize, 8);
  EXPECT_EQ(vxdbGetFTIDictHandle(table()), nullptr);
  EXPECT_EQ(vxdbSetFTIDictOption(d, VXFTI_OPT_STOPLIST, "the a", 0), VXDBRET_OK);
  EXPECT_STREQ(fti(f)->dictionary->stoplist, "the a");
  // The mode replaces the low byte, or adds flags without one.
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_MODE, nullptr, 2), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_MODE, nullptr, 0x200), VXDBRET_OK);
  // 0x200 has a zero low byte, so it is added to the mode already there: 2 with 0x200 gives 0x202.
  EXPECT_EQ(fti(f)->options, 0x202);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_MODE, nullptr, 1), VXDBRET_OK);
  // A value with a low byte replaces just that byte: 0x202 becomes 0x201, and the 0x200 flag
  // stays.
  EXPECT_EQ(fti(f)->options, 0x201);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_BACKGROUND, nullptr, 1), VXDBRET_OK);
  // The background option is bit 0x100 of the same word. Setting it gives 0x301, and clearing it
  // gives back 0x201 with mode and other flags unchanged.
  EXPECT_EQ(fti(f)->options, 0x301);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_BACKGROUND, nullptr, 0), VXDBRET_OK);
  EXPECT_EQ(fti(f)->options, 0x201);
  EXPECT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_SUPERFILE, nullptr, 3), VXDBRET_INVARG);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_SUPERFILE, nullptr, 2), VXDBRET_OK);
  // One option call sets both places: the index keeps the value 2, while its dictionary holds 1.
  EXPECT_EQ(fti(f)->sfile, 2);
  EXPECT_EQ(fti(f)->dictionary->superfile, 1);
  ASSERT_EQ(vxdbSetFTICndxExpr(f, "len > 0"), VXDBRET_OK);
  EXPECT_STREQ(fti(f)->cndxExpr, "len > 0");
  EXPECT_EQ(vxdbGetFTIStatus(f), 1u);  // a new index stays new
  // A stored index becomes changed; a fixed dictionary refuses changes,
  // which the superfile option accepts.
  fti(f)->flags = 0;
  // Flags 0 on the dictionary make it fixed, which is what turns the token size change below into
  // CANNOTSET. The index flags alone decide the status 4 that follows.
  fti(f)->dictionary->flags = 0;
  EXPECT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_TOKENSIZE, nullptr, 8), VXDBRET_CANNOTSET);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_SUPERFILE, nullptr, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFTIStatus(f), 4u);
  // Value 3 cannot be set through the option, so it is written directly. An index in that state
  // refuses the superfile option even for values that are otherwise valid.
  fti(f)->sfile = 3;
  EXPECT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_SUPERFILE, nullptr, 1), VXDBRET_INVARG);
  EXPECT_EQ(vxdbSetFTIOption(table(), VXFTI_OPT_MODE, nullptr, 1), VXDBRET_NOTFTI);
}

TEST_F(FullTextTest, BackgroundLoadNameBound) {
  // "$LDR$" and the name fill a 280-byte area with its terminator.
  std::string name(275, 'w');
  VXHANDLE f = vxdbAddFTI(table(), name.c_str());
  ASSERT_NE(f, nullptr);
  BGLDINF st{};
  EXPECT_EQ(vxdbCheckFTIBackgroundLoad(f, &st), VXDBRET_TOOBIG);
  EXPECT_EQ(vxdbFTICheckBackgroundLoad(f, &st), VXDBRET_TOOBIG);
  EXPECT_EQ(error(), VXDBRET_TOOBIG);
  // The name is still too long here, so NULARG shows that the missing status area is detected
  // before the length.
  EXPECT_EQ(vxdbCheckFTIBackgroundLoad(f, nullptr), VXDBRET_NULARG);
  EXPECT_EQ(vxdbCheckFTIBackgroundLoad(table(), &st), VXDBRET_NOTFTI);
}

TEST_F(FullTextTest, DictionaryTextBothWays) {
  VXHANDLE d = vxdbAllocFTIDict(table());
  ASSERT_NE(d, nullptr);
  auto *dict = static_cast<pVXDBFTIDICT>(d);
  EXPECT_EQ(dict->pSession, session());
  ASSERT_EQ(vxdbSetFTIDictOption(d, VXFTI_OPT_TOKENSIZE, nullptr, 8), VXDBRET_OK);
  dict->dictpath = _vxdb_strdup("ftd");
  dict->dictname = _vxdb_strdup("dict");
  Text t;
  ASSERT_EQ(_vxdbCreateFTIDictResourceParam(dict, &t.p), VXDBRET_OK);
  // The parts are the version, token size and tokenizer in four hexadecimal digits each, two empty
  // parameters, path, name, the stop list's length in eight digits, and the empty stop list.
  EXPECT_EQ(t.str(), "0002|0008,0001|||ftd|dict|00000000|");
  pVXDBFTIDICT back = nullptr;
  int32_t fwd = -1;
  ASSERT_EQ(_vxdbParseFTIDictResourceParam(t.p, &back, &fwd), VXDBRET_OK);
  // The forward count is the number of characters used. An index text carries a dictionary text in
  // its middle, so a reader has to know where to go on.
  EXPECT_EQ(fwd, static_cast<int32_t>(std::strlen(t.p)));
  EXPECT_EQ(back->tokensize, 8);
  EXPECT_EQ(back->tokenizer, 1);
  EXPECT_STREQ(back->dictpath, "ftd");
  EXPECT_STREQ(back->dictname, "dict");
  EXPECT_EQ(back->superfile, 0);
  // An empty parameter or stop list comes back as null, not as an empty string.
  EXPECT_EQ(back->tokenparam, nullptr);
  EXPECT_EQ(back->stoplist, nullptr);
  EXPECT_EQ(vxdbFreeFTIDict(back), VXDBRET_OK);
  // Parameters and a stop list with "|" in them travel by their lengths.
  dict->tokenizer = 3;
  dict->tokenparam = _vxdb_strdup("a|b");
  dict->tokenparam2 = _vxdb_strdup("000000ff");
  dict->stoplist = _vxdb_strdup("x|y");
  dict->superfile = 1;
  ASSERT_EQ(_vxdbCreateFTIDictResourceParam(dict, &t.p), VXDBRET_OK);
  // "0003,a|b" gives the length before the text, so the "|" inside is not taken for a separator.
  // The "!" before the name carries superfile 1 and is removed again on parsing.
  EXPECT_EQ(t.str(), "0002|0008,0003|0003,a|b|0008,000000ff|ftd|!dict|00000003|x|y");
  ASSERT_EQ(_vxdbParseFTIDictResourceParam(t.p, &back, &fwd), VXDBRET_OK);
  EXPECT_STREQ(back->tokenparam, "a|b");
  EXPECT_STREQ(back->stoplist, "x|y");
  EXPECT_EQ(back->superfile, 1);
  EXPECT_STREQ(back->dictname, "dict");
  EXPECT_EQ(vxdbFreeFTIDict(back), VXDBRET_OK);
  // A null output pointer is accepted, while a null dictionary is an error that also sets the
  // output to null, so the Text has nothing to release.
  EXPECT_EQ(_vxdbCreateFTIDictResourceParam(dict, nullptr), VXDBRET_OK);
  EXPECT_EQ(_vxdbCreateFTIDictResourceParam(nullptr, &t.p), VXDBRET_INTERNAL);
  EXPECT_EQ(t.p, nullptr);
  EXPECT_EQ(vxdbFreeFTIDict(d), VXDBRET_OK);
}

TEST(VxdbFTIParams, DictionaryTextsThatDoNotParse) {
  struct Case {
    const char *text;
    VXDBRET err;
  };
  // Every cut of a good text, and texts whose lengths claim more than
  // they hold, are refused with nothing left behind.
  const Case kCases[] = {
      {"0003|0008,0001|||p|n|00000000|", VXDBRET_NOTSUPPORTED},
      {"x|0008,0001|||p|n|00000000|", VXDBRET_INTERNAL},
      {"0002|0000,0001|||p|n|00000000|", VXDBRET_INTERNAL},  // token size 0
      {"0002|0008,0001|0009,abc|||p|n|00000000|", VXDBRET_INTERNAL},
      {"0002|0008,0001|||p|n|ffffffff|abc", VXDBRET_INTERNAL},
      {"0002|0008,0001|||p|n|0000000g|", VXDBRET_INTERNAL},
      {"0002|0008,0001|ffff,|||p|n|00000000|", VXDBRET_INTERNAL},
      {"0001|0008,0001|a|b|p|n|00000002|xy", VXDBRET_OK},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    pVXDBFTIDICT d = nullptr;
    // The forward count may be null. In the "0009,abc" row the nine characters run on through
    // "abc|||p|n", so the parts after them no longer fit.
    EXPECT_EQ(_vxdbParseFTIDictResourceParam(c.text, &d, nullptr), c.err);
    if (c.err) {
      EXPECT_EQ(d, nullptr);
    }
    if (d) {
      // Only the version 0001 row gets here. Its parameters have no length prefix, so "a" and "b"
      // are read up to the next "|"; the stop list still has its length, 2 for "xy".
      EXPECT_STREQ(d->tokenparam, "a");
      EXPECT_STREQ(d->tokenparam2, "b");
      EXPECT_STREQ(d->stoplist, "xy");
      vxdbFreeFTIDict(d);
    }
  }
  const std::string good = "0002|0008,0003|0003,a|b|0002,cd|ftd|!dict|00000003|x|y";
  // Stops one short of the full length, since the whole text is valid. The longest cut leaves "x|"
  // where three characters are announced.
  for (size_t n = 0; n < good.size(); n++) {
    SCOPED_TRACE(n);
    pVXDBFTIDICT d = nullptr;
    std::string cut = good.substr(0, n);
    EXPECT_EQ(_vxdbParseFTIDictResourceParam(cut.c_str(), &d, nullptr), VXDBRET_INTERNAL);
    EXPECT_EQ(d, nullptr);
  }
}

TEST_F(FullTextTest, IndexTextBothWays) {
  VXHANDLE text = vxdbAddField(table(), "text", VX_STRING, 200);
  VXHANDLE f = vxdbAddFTI(table(), "words");
  Text t;
  // An index without a field cannot be written as a text, so the field has to be added first.
  EXPECT_EQ(_vxdbCreateFTIResourceParam(fti(f), &t.p), VXDBRET_FTI_NOFIELD);
  ASSERT_EQ(vxdbAddFTIField(f, text, 2), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_MODE, nullptr, 2), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFTICndxExpr(f, "a|b"), VXDBRET_OK);
  fti(f)->sfile = 3;
  fti(f)->resname = _vxdb_strdup("?_ix");
  ASSERT_EQ(_vxdbCreateFTIResourceParam(fti(f), &t.p), VXDBRET_OK);
  // The dictionary text, from its own "0002" to the "|" after "00000000", sits between the options
  // and the fields. Its 002d is the default token size 45. "001;text,0002" is one field with mode
  // 2, and "0003,a|b" is the condition with its length.
  EXPECT_EQ(t.str(), "0004|+?_ix|0002|0002|002d,0001|||||00000000||001;text,0002|0003,a|b||");
  // Back on the data file "cust": the name takes the file's name.
  pVXDBFTI back = nullptr;
  // No table is given, so the file name has to be; it replaces the "?" in "?_ix", while resname
  // keeps the pattern.
  ASSERT_EQ(_vxdbParseFTIResourceParam(nullptr, "cust", t.p, 0, &back), VXDBRET_OK);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->name, "cust_ix");
  EXPECT_STREQ(back->resname, "?_ix");
  EXPECT_EQ(back->sfile, 3);
  EXPECT_EQ(back->options, 2);
  EXPECT_STREQ(back->cndxExpr, "a|b");
  // A parsed index and its dictionary have flags 0, as stored ones do, unlike the 1 that
  // vxdbAddFTI sets.
  EXPECT_EQ(back->flags, 0u);
  EXPECT_EQ(back->dictionary->flags, 0u);
  ASSERT_EQ(_vxdbListCount(back->FTIfields), 1);
  EXPECT_STREQ(static_cast<pVXDBFTIFLD>(_vxdbListItem(back->FTIfields, 0))->fldname, "text");
  EXPECT_EQ(vxdbFreeFTI(back), VXDBRET_OK);
  // On the table: appended to its indexes, named after its file.
  ASSERT_EQ(_vxdbParseFTIResourceParam(block(), nullptr, t.p, 0, nullptr), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFTICount(table()), 2);
  EXPECT_STREQ(vxdbGetFTIName(vxdbGetFTI(table(), 1)), "table_ix");
  // A field the table does not have.
  std::string other = t.str();
  // Searching with the ";" hits the field entry after the count. The replacement has the same
  // length, and field names carry no length, so the rest of the text stays valid.
  other.replace(other.find(";text"), 5, ";none");
  EXPECT_EQ(_vxdbParseFTIResourceParam(block(), nullptr, other.c_str(), 0, nullptr),
            VXDBRET_NOSUCHFIELD);
  EXPECT_EQ(error(), VXDBRET_NOSUCHFIELD);
  // The count is unchanged: a text that fails to parse adds nothing to the table.
  EXPECT_EQ(vxdbGetTableFTICount(table()), 2);
}

TEST(VxdbFTIParams, IndexTextsOfEveryVersion) {
  const char *dict = "0002|0008,0001|||p|n|00000000|";
  struct Case {
    std::string text;
    // Versions 0001 and 0002 have no options part, so this argument supplies them: 1 gives 1, 2
    // gives 2, 3 gives 0, and 4 is refused. The 0003 row passes 5 and still takes 0x102 from its
    // text.
    int32_t calltm;
    VXDBRET err;
    const char *name;
    // Comes from the character before the name: "!" is 1, "*" is 2, "?" is 3 and none is 0. The
    // character is not part of the name.
    char sfile;
    uint16_t options;
  };
  // Version 0001 has the name near its end; the later versions have it right after the version
  // number.
  const Case kCases[] = {
      {std::string("0001|") + dict + "|001;f,0001|?ix1|", 1, 0, "ix1", 3, 1},
      {std::string("0002|*ix2|") + dict + "|001;f,0001|||", 2, 0, "ix2", 2, 2},
      {std::string("0002|?ix2|") + dict + "|001;f,0001|||", 3, 0, "ix2", 3, 0},
      {std::string("0003|!ix3|0102|") + dict + "|001;f,0001|||", 5, 0, "ix3", 1, 0x102},
      {std::string("0004|ix4|0000|") + dict + "|000|||", 0, 0, "ix4", 0, 0},
      {std::string("0002|ix2|") + dict + "|001;f,0001|||", 4, VXDBRET_INTERNAL, "", 0, 0},
      {std::string("0005|ix|0000|") + dict + "|000|||", 0, VXDBRET_NOTSUPPORTED, "", 0, 0},
      {std::string("|ix|0000|") + dict + "|000|||", 0, VXDBRET_INTERNAL, "", 0, 0},
      {std::string("0004|ix4|0000|") + dict + "|000||attr||", 0, VXDBRET_NOTYET, "", 0, 0},
      {std::string("0004|ix4|0000|") + dict + "|000|||x", 0, VXDBRET_INTERNAL, "", 0, 0},
      {std::string("0004|ix4|0000|") + dict + "|000||", 0, VXDBRET_INTERNAL, "", 0, 0},
      // Counts and lengths beyond the text: refused, not read past.
      {std::string("0004|ix4|0000|") + dict + "|999;f,0001|||", 0, VXDBRET_INTERNAL, "", 0, 0},
      {std::string("0004|ix4|0000|") + dict + "|002;f,0001|||", 0, VXDBRET_INTERNAL, "", 0, 0},
      {std::string("0004|ix4|0000|") + dict + "|000|ffff,x||", 0, VXDBRET_INTERNAL, "", 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    pVXDBFTI f = nullptr;
    EXPECT_EQ(_vxdbParseFTIResourceParam(nullptr, "dat", c.text.c_str(), c.calltm, &f), c.err);
    if (c.err) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, c.name);
    EXPECT_EQ(f->sfile, c.sfile);
    EXPECT_EQ(f->options, c.options);
    vxdbFreeFTI(f);
  }
  // With neither a table nor a file name there is nothing to resolve names against, so the call is
  // refused.
  EXPECT_EQ(_vxdbParseFTIResourceParam(nullptr, nullptr, kCases[0].text.c_str(), 0, nullptr),
            VXDBRET_NULARG);
  // Every cut of a good text inside its parts fails cleanly.
  const std::string good = std::string("0004|+?_ix|0002|") + dict + "|001;text,0002|0003,a|b||";
  // Even the cut that loses just the final "|" must fail, because the empty attribute part needs
  // its closing separator.
  for (size_t n = 0; n < good.size(); n++) {
    SCOPED_TRACE(n);
    pVXDBFTI f = nullptr;
    std::string cut = good.substr(0, n);
    EXPECT_EQ(_vxdbParseFTIResourceParam(nullptr, "cust", cut.c_str(), 0, &f), VXDBRET_INTERNAL);
    EXPECT_EQ(f, nullptr);
  }
  // The attribute part must end with "|". Empty is accepted, any content is reported as not yet
  // supported, and a missing separator is an error.
  EXPECT_EQ(_vxdbParseFTIAttribParam("|", nullptr), VXDBRET_OK);
  EXPECT_EQ(_vxdbParseFTIAttribParam("a|", nullptr), VXDBRET_NOTYET);
  EXPECT_EQ(_vxdbParseFTIAttribParam("", nullptr), VXDBRET_INTERNAL);
}

TEST(VxdbFTIParams, ReplacingTheName) {
  struct Case {
    const char *text, *name, *want;
  };
  // The version decides which part is replaced: the second one, or the last one for 0001. The
  // prefix goes with the old name, the version is rewritten with four digits ("4" becomes "0004"),
  // and the other parts are copied without being parsed, so "d" can stand for a dictionary.
  const Case kCases[] = {
      {"0004|+?_ix|0002|d|000|||", "!new", "0004|!new|0002|d|000|||"},
      {"4|old|rest|", "n", "0004|n|rest|"},
      {"0001|d|001;f,0001|?old|", "*new", "0001|d|001;f,0001|*new|"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char *out = nullptr;
    ASSERT_EQ(_vxdbUpdateNameInFTIParam(c.text, c.name, &out), VXDBRET_OK);
    EXPECT_STREQ(out, c.want);
    _vxdb_free(out);
  }
  char *out = nullptr;
  // Both texts end before the "|" that would close the version or the name, so there is no
  // complete part to replace.
  EXPECT_EQ(_vxdbUpdateNameInFTIParam("0004", "n", &out), VXDBRET_INTERNAL);
  EXPECT_EQ(_vxdbUpdateNameInFTIParam("0004|x", "n", &out), VXDBRET_INTERNAL);
  EXPECT_EQ(_vxdbUpdateNameInFTIParam(nullptr, "n", &out), VXDBRET_NULARG);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
