// Option records: the keyword table, the defaults with their marks, the
// setter with its conversions and special cases, and option elements.
#include "vexel/vxcbconf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Each field test starts from this record. The bytes are first filled with 0x5A, which is non-zero
// and has bit 7 clear, so a field that vxcbConfSettingDefaults fails to write shows up as an
// unmarked 90 in a byte or 0x5A5A5A5A in an int32_t instead of passing as 0 or as a marked
// default. The defaults depend on the host kind and on an optional log path, and null means that
// no path was given.
CONFOPTS fresh(int32_t intf = INTF_ZAKCOBOL, const char *log = nullptr) {
  CONFOPTS o;
  memset(&o, 0x5A, sizeof o);
  vxcbConfSettingDefaults(&o, intf, log);
  return o;
}

// Strict ascending order under strcmp also rules out the same keyword appearing twice. Synonyms
// are separate rows that share an id, so the ids go through a set and the number of distinct ids
// is checked, not the number of rows.
TEST(VxcbConfTable, SortedWithEveryIdAndSynonyms) {
  std::set<int> ids;
  for (int i = 0; i < CONFSETTINGS_COUNT; ++i) {
    SCOPED_TRACE(confsettings[i].keyword);
    if (i) {
      EXPECT_LT(strcmp(confsettings[i - 1].keyword, confsettings[i].keyword), 0);
    }
    ids.insert(confsettings[i].id);
  }
  // Every id but the three that have no keyword.
  EXPECT_EQ(ids.size(), 129u);
  // The sum is 0 only if none of the three ids was found. The next check ties the highest id in
  // the table to Writethru, so an id added after it has to be reflected here.
  EXPECT_EQ(ids.count(InMissingpool) + ids.count(MissingPool) + ids.count(MissingPoolSize), 0u);
  EXPECT_EQ(*ids.rbegin(), Writethru);
  // A null setting compares greater than any real one, on whichever side it stands.
  CONFSETTING a{"a", Allowcorrupt, Bool};
  EXPECT_LT(vxcbConfCompareSetting(&a, nullptr), 0);
  EXPECT_GT(vxcbConfCompareSetting(nullptr, &a), 0);
}

// The lookup ignores case, as "YES" and "Off" show, and gives -1 for a word that is not in the
// table. A null text or a null table also gives -1, so -1 can't serve as the number of a real
// mode.
TEST(VxcbConfTable, ValueTables) {
  struct Case {
    const VXCONFMODE *table;
    const char *text;
    int32_t mode;
  };
  const Case kCases[] = {
      {boolTYPES, "YES", 1}, {boolTYPES, "Off", 0}, {boolTYPES, "maybe", -1},
      {publicTYPES, "RO", 2}, {lockTYPES, "1", 1}, {datacompressTYPES, "zlib", 1},
      {fileTYPES, "r", 1}, {fileTYPES, "*", 4}, {numformatTYPES, "QuenVik", 'M'},
      {numformatTYPES, "realiacobol", 'R'}, {encryptTYPES, "blowfish56", 58},
      {boolTYPES, nullptr, -1}, {nullptr, "yes", -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(_doMODE(c.text, c.table), c.mode);
  }
}

// A default is stored with its top bit set: bit 7 in a byte field, the sign bit in an int32_t. The
// checks therefore mask with 0x7F or 0x7FFFFFFF to read the value, and test the sign or bit 7 to
// read the mark.
TEST(VxcbConfDefaults, FreshRecordIsAllDefaults) {
  CONFOPTS o = fresh();
  EXPECT_EQ(o._filematch, DefaultFileMatch);
  EXPECT_STREQ(o.datafilesuffix, ".dat");
  EXPECT_STREQ(o.indexfilesuffix, ".idx");
  EXPECT_STREQ(o.logfile, "-");
  EXPECT_STREQ(o.logwhofmt, "%08Xt> ");
  EXPECT_STREQ(o.sqldb, "vexelSQL");
  EXPECT_EQ(o.sqlpw[0], 0);
  // The cast matters: an int8_t holding 0x80 promotes to -128, which would not equal the int
  // literal 128. The expected byte is the mark with value 0, so logging is off by default.
  EXPECT_EQ(o.log, static_cast<int8_t>(0x80));
  EXPECT_EQ(o.rowidsize & 0x7F, 8);
  EXPECT_EQ(o.sqlnumfmt & 0x7F, 'A');
  EXPECT_EQ(o.forcedelete & 0x7F, 0);
  EXPECT_EQ(o.permission & 0x7FFFFFFF, 0x7BDE);
  EXPECT_LT(o.permission, 0);
  EXPECT_LT(o.locktimeout, 0);
  // This field is an int32_t but holds a sign-extended byte: 0x81 becomes -127, that is
  // 0xFFFFFF81. Bit 7 is still the mark and the low bits the value 1, so code reading it has to
  // narrow it to int8_t first.
  EXPECT_EQ(o.keycompressvlennod, static_cast<int32_t>(static_cast<int8_t>(0x81)));
  EXPECT_EQ(o.keycompresstype & 0x7FFFFFFF, CONF_KEYCOMP_RLE);
  EXPECT_EQ(o.logevents & 0x7F, CONF_LOG_ERROR | CONF_LOG_WARNING | CONF_LOG_INFO);
  EXPECT_EQ(o.logerrorevents & 0x7F, 0x71);
  EXPECT_EQ(o.logdebugevents & 0x7FFFFFFF, CONF_LOGDBG_GENERIC);
  EXPECT_EQ(o.prefetchlock & 0x7F, 1);
  // Text fields have no spare bit for a mark, so it sits in a companion byte with the suffix _d.
  for (int8_t mark : {o.datafilesuffix_d, o.logfile_d, o.sqldb_d, o.sqlpw_d, o.mapname_d})
    EXPECT_EQ(mark & 0x80, 0x80);
  // Fields no keyword sets stay 0 without a mark.
  EXPECT_EQ(o.ccc | o.cccsystem | o.copy_noreaders | o.inmissingpool | o.missingpool, 0);
  EXPECT_EQ(o.missingpoolsize, 0);
}

// The host kind changes single defaults, which stay marked: forcedelete becomes 0x81, mark plus 1,
// for INTF_ZFHND. A log path switches logging on and replaces the "-" file name, and both still
// count as defaults. An empty path behaves like none.
TEST(VxcbConfDefaults, HostKindsAndTheLogVariable) {
  CONFOPTS z = fresh(INTF_ZFHND);
  EXPECT_EQ(z.forcedelete, static_cast<int8_t>(0x81));
  EXPECT_EQ(z.sqlnumfmt & 0x7F, 'M');
  EXPECT_EQ(fresh(INTF_BRVK).rowidsize & 0x7F, 4);
  CONFOPTS l = fresh(INTF_ZAKCOBOL, "/var/log/x.log");
  EXPECT_EQ(l.log, static_cast<int8_t>(0x81));
  EXPECT_STREQ(l.logfile, "/var/log/x.log");
  EXPECT_EQ(l.logfile_d & 0x80, 0x80);
  EXPECT_EQ(fresh(INTF_ZAKCOBOL, "").log & 0x7F, 0);
}

// The default for this option is 10, so a rejected text must leave 10 with its mark, while an
// accepted one stores the number without it. Blanks around the digits and a leading plus are
// allowed, but a blank before the plus is not. A lone "+" reads as 0, and a negative or too large
// number is refused.
TEST(VxcbConfSet, IntegerTexts) {
  struct Case {
    const char *text;
    int32_t rc;
    int32_t value;
  };
  const Case kCases[] = {{"20", 0, 20}, {" 20 ", 0, 20}, {"+20", 0, 20}, {"-1", 1, 10},
                         {"20x", 1, 10}, {"", 1, 10},    {" +20", 1, 10}, {"+", 0, 0},
                         {"99999999999", 1, 10}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    CONFOPTS o = fresh();
    EXPECT_EQ(vxcbConfSettingSet(&o, "prefetch?records", c.text, 1, 1), c.rc);
    EXPECT_EQ(o.prefetchrecs & 0x7FFFFFFF, c.value);
    EXPECT_EQ(o.prefetchrecs < 0, c.rc != 0);  // a stored value carries no mark
  }
  int32_t err = 0;
  EXPECT_EQ(_doINT("  7", &err), 7);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(_doINT("-", &err), 0);
  // A value and an error can come back together: the result here is -1 with err set, so a caller
  // has to look at err and not only at the number.
  EXPECT_EQ(_doINT("- 1", &err), -1);
  EXPECT_EQ(err, 1);
}

// The result codes seen here are 0 for a stored value, 1 for a rejected value or a null argument,
// 2 for a keyword that is unknown or not accepted at this level, and -1 for the two ccc keywords.
// The fourth argument is the level: filepool gives 2 with global 0 and 0 with global 1.
TEST(VxcbConfSet, KeywordsResultsAndLimits) {
  struct Case {
    const char *kw;
    const char *value;
    int32_t global;
    int32_t rc;
  };
  // The limits are tested from both sides. A suffix of 15 characters is taken and one of 16
  // refused, a drive may have 3 characters but not 4, and the compression level runs from 1 to 9
  // while the strategy runs from 0 to 4.
  const Case kCases[] = {
      {"ccc", "yes", 1, -1},
      {"ccc?system", "yes", 1, -1},
      {"nosuchoption", "yes", 1, 2},
      {"filepool", "yes", 0, 2},
      {"filepool", "yes", 1, 0},
      {"normalize.sep", "/", 0, 2},
      {"trx_holds_locks", "on", 1, 0},
      {"datacompress?level", "1", 1, 0},
      {"datacompress?level", "9", 1, 0},
      {"datacompress?level", "0", 1, 1},
      {"datacompress?level", "10", 1, 1},
      {"datacompress?strategy", "0", 1, 0},
      {"datacompress?strategy", "4", 1, 0},
      {"datacompress?strategy", "5", 1, 1},
      {"rowid?size", "4", 1, 0},
      {"rowid?size", "8", 1, 0},
      {"rowid?size", "6", 1, 1},
      {"filepool?size", "1", 1, 1},
      {"filepool?size", "2", 1, 0},
      {"datafilesuffix", "0123456789abcdef", 1, 1},
      {"datafilesuffix", "0123456789abcde", 1, 0},
      {"normalize/drive", "C:\\", 1, 0},
      {"normalize/drive", "C:\\x", 1, 1},
      {"map", "x", 1, 1},
      {"encrypt?type", "aes32", 1, 0},
      {"encrypt?type", "aes64", 1, 1},
      {"prefetch", "perhaps", 1, 1},
      {"sqlize?public", "readonly", 1, 0},
      {"prefetch", nullptr, 1, 1},
      {nullptr, "yes", 1, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.kw ? c.kw : "(null)") + "=" + (c.value ? c.value : "(null)"));
    // A new record for each case keeps an accepted value from influencing the cases after it.
    CONFOPTS o = fresh();
    EXPECT_EQ(vxcbConfSettingSet(&o, c.kw, c.value, c.global, 1), c.rc);
  }
}

TEST(VxcbConfSet, StoredValuesAndMarks) {
  CONFOPTS o = fresh();
  // Dotted forms: '.' becomes '/', then the last '/' a '?'.
  EXPECT_EQ(vxcbConfSettingSet(&o, "log.debug.file", "yes", 1, 1), 0);
  // Naming one debug kind adds its bit to the default GENERIC and drops the mark, so the default
  // kind stays on.
  EXPECT_EQ(o.logdebugevents, CONF_LOGDBG_GENERIC | CONF_LOGDBG_FILE);
  EXPECT_EQ(vxcbConfSettingSet(&o, "prefetch.records", "5", 1, 1), 0);
  EXPECT_EQ(o.prefetchrecs, 5);
  EXPECT_EQ(vxcbConfSettingSet(&o, "sqlize?conv", "QV", 1, 1), 0);
  // 77 is the letter 'M', stored without the mark. The refused text that follows must leave it as
  // it is.
  EXPECT_EQ(o.sqlnumfmt, 77);
  EXPECT_EQ(vxcbConfSettingSet(&o, "sqlize?conv", "cobol", 1, 1), 1);
  EXPECT_EQ(o.sqlnumfmt, 77);
  EXPECT_EQ(vxcbConfSettingSet(&o, "prefetch?writers", "yes", 1, 1), 0);
  // The keyword has the opposite sense of the field: allowing writers stores 0 in prefetchlock,
  // whose default is 1.
  EXPECT_EQ(o.prefetchlock, 0);
  EXPECT_EQ(vxcbConfSettingSet(&o, "datafilesuffix", "   ", 1, 1), 0);
  // Blanks are trimmed, which leaves an empty suffix. The cleared mark is what tells this
  // deliberate empty text from a setting nobody touched.
  EXPECT_STREQ(o.datafilesuffix, "");
  EXPECT_EQ(o.datafilesuffix_d, 0);
  EXPECT_EQ(vxcbConfSettingSet(&o, "map/name", "m", 1, 1), 0);
  EXPECT_EQ(o.mapname_d, 0);
  // These four keep their default mark when set.
  const char *kept[] = {"log?file", "log?whoformat", "sqlize?db", "sqlize?pw"};
  for (const char *kw : kept) EXPECT_EQ(vxcbConfSettingSet(&o, kw, "v", 1, 1), 0) << kw;
  EXPECT_STREQ(o.logfile, "v");
  EXPECT_STREQ(o.sqlpw, "v");
  for (int8_t mark : {o.logfile_d, o.logwhofmt_d, o.sqldb_d, o.sqlpw_d}) EXPECT_EQ(mark & 0x80, 0x80);
  // Without an explicit value: yes, 0, or the empty text; a custom setting
  // still needs a value.
  EXPECT_EQ(vxcbConfSettingSet(&o, "rpc", "", 1, 0), 0);
  EXPECT_EQ(o.rpc, 1);
  EXPECT_EQ(vxcbConfSettingSet(&o, "fileversion", "", 1, 0), 0);
  EXPECT_EQ(o.fileversion, 0);
  EXPECT_EQ(vxcbConfSettingSet(&o, "locktype", "", 1, 0), 1);
  EXPECT_EQ(vxcbConfSettingSet(&o, "permission", "", 1, 0), 0);
}

// Version 2 or lower changes the defaults of other settings, and these keep their mark. The row id
// size goes from 8 to 4, giving 0x84, and vlennod goes from 0x81 to 0x80, that is from 1 to 0.
// Version 3 leaves the RLE default alone.
TEST(VxcbConfSet, FileVersionsTwoAndBelow) {
  CONFOPTS o = fresh();
  EXPECT_EQ(vxcbConfSettingSet(&o, "fileversion", "2", 1, 1), 0);
  EXPECT_EQ(o.fileversion, 2);
  EXPECT_EQ(o.keycompresstype, 0x30 | CONF_DFLT32);
  EXPECT_EQ(o.keycompressvlennod, static_cast<int32_t>(static_cast<int8_t>(0x80)));
  EXPECT_EQ(o.rowidsize, static_cast<int8_t>(0x84));
  // Values set before are left alone.
  CONFOPTS p = fresh();
  EXPECT_EQ(vxcbConfSettingSet(&p, "rowid?size", "8", 1, 1), 0);
  EXPECT_EQ(vxcbConfSettingSet(&p, "fileversion", "1", 1, 1), 0);
  // The size was set before the version and carries no mark, so the lower version must not replace
  // it. Without the mark the two cases could not be told apart.
  EXPECT_EQ(p.rowidsize, 8);
  CONFOPTS q = fresh();
  EXPECT_EQ(vxcbConfSettingSet(&q, "fileversion", "3", 1, 1), 0);
  EXPECT_EQ(q.keycompresstype, CONF_KEYCOMP_RLE | CONF_DFLT32);
}

// RLE excludes the leading and padding kinds, in either direction, and a conflict returns 2
// without changing the field. The steps share one record, so their order matters: each result
// depends on what the earlier calls left behind.
TEST(VxcbConfSet, KeyCompressionKinds) {
  CONFOPTS o = fresh();
  // The conflict arises even though RLE is only the marked default, so it has to be switched off
  // explicitly before another kind is accepted.
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress/leading", "yes", 1, 1), 2);
  EXPECT_EQ(o.keycompresstype, CONF_KEYCOMP_RLE | CONF_DFLT32);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompression/rle", "yes", 1, 1), 0);
  EXPECT_EQ(o.keycompresstype, CONF_KEYCOMP_RLE);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress/padding", "yes", 1, 1), 2);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress/rle", "no", 1, 1), 0);
  EXPECT_EQ(o.keycompresstype, 0);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress/padding", "yes", 1, 1), 0);
  EXPECT_EQ(o.keycompresstype, CONF_KEYCOMP_PADDING_VLENNOD);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress/rle", "yes", 1, 1), 2);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress?vlennod", "no", 1, 1), 0);
  EXPECT_EQ(o.keycompressvlennod, 0);
  // Switching vlennod off puts the kinds back to a marked default, dropping the padding chosen
  // before. The next call then replaces that default instead of adding to it, which is why only
  // LEADING remains.
  EXPECT_EQ(o.keycompresstype, 0x30 | CONF_DFLT32);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress/leading", "yes", 1, 1), 0);
  EXPECT_EQ(o.keycompresstype, CONF_KEYCOMP_LEADING);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress/padding", "yes", 1, 1), 0);
  // With vlennod off, padding is stored as CONF_KEYCOMP_PADDING, not as the
  // CONF_KEYCOMP_PADDING_VLENNOD seen above.
  EXPECT_EQ(o.keycompresstype, CONF_KEYCOMP_LEADING | CONF_KEYCOMP_PADDING);
  EXPECT_EQ(vxcbConfSettingSet(&o, "keycompress/rle", "yes", 1, 1), 2);
}

// Each class has five bits: none, read, write, def and delete, at shifts 0, 5 and 10. The first
// explicit right discards the default 0x7BDE and starts from 0x421, the none bit in all three
// classes. Group write then clears 0x20 and adds 0x4 << 5 = 0x80, giving 0x481. Refusing a right
// from the default leaves 0x421 itself.
TEST(VxcbConfSet, Permissions) {
  struct Case {
    const char *kw;
    const char *value;
    int32_t want;
  };
  const Case kCases[] = {
      {"permission/group/write", "yes", 0x481},
      {"permission/owner/read", "no", 0x421},
      {"permission/world/delete", "on", 0x4021},
      {"permission/owner/def", "1", 0x428},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kw);
    CONFOPTS o = fresh();
    EXPECT_EQ(vxcbConfSettingSet(&o, c.kw, c.value, 1, 1), 0);
    EXPECT_EQ(o.permission, c.want);
  }
  // Withdrawing the last right of a class sets its none bit again.
  CONFOPTS o = fresh();
  EXPECT_EQ(vxcbConfSettingSet(&o, "permission/owner/read", "yes", 1, 1), 0);
  EXPECT_EQ(vxcbConfSettingSet(&o, "permission/owner/write", "yes", 1, 1), 0);
  EXPECT_EQ(o.permission, 0x426);
  EXPECT_EQ(vxcbConfSettingSet(&o, "permission/owner/read", "no", 1, 1), 0);
  EXPECT_EQ(o.permission, 0x424);
  EXPECT_EQ(vxcbConfSettingSet(&o, "permission/owner/write", "no", 1, 1), 0);
  EXPECT_EQ(o.permission, 0x421);
}

// The error event has a bit in logevents and a separate set of kinds in logerrorevents. Turning
// errors off clears both, but turning them on by presence restores only the event bit, so the
// kinds stay 0 until one is named.
TEST(VxcbConfSet, LogEventsAndKinds) {
  CONFOPTS o = fresh();
  EXPECT_EQ(vxcbConfSettingSet(&o, "log/error", "no", 1, 1), 0);
  EXPECT_EQ(o.logevents, CONF_LOG_WARNING | CONF_LOG_INFO);
  EXPECT_EQ(o.logerrorevents, 0);
  EXPECT_EQ(vxcbConfSettingSet(&o, "log/error", "", 1, 0), 0);  // by presence
  EXPECT_EQ(o.logevents, CONF_LOG_ERROR | CONF_LOG_WARNING | CONF_LOG_INFO);
  EXPECT_EQ(o.logerrorevents, 0);
  EXPECT_EQ(vxcbConfSettingSet(&o, "log/error/locked", "yes", 1, 1), 0);
  EXPECT_EQ(o.logerrorevents, CONF_LOGERR_LOCKED);
  EXPECT_EQ(vxcbConfSettingSet(&o, "log/debug", "yes", 1, 1), 0);
  // A plain yes for debug sets all 31 bits below the mark, and a single kind can then be taken out
  // again.
  EXPECT_EQ(o.logdebugevents, 0x7FFFFFFF);
  EXPECT_EQ(o.logevents & CONF_LOG_DEBUG, CONF_LOG_DEBUG);
  EXPECT_EQ(vxcbConfSettingSet(&o, "log/debug/tran", "no", 1, 1), 0);
  EXPECT_EQ(o.logdebugevents, 0x7FFFFFFF & ~CONF_LOGDBG_TRANSACTION);
  CONFOPTS p = fresh();
  EXPECT_EQ(vxcbConfSettingSet(&p, "log/profile", "yes", 1, 1), 0);
  EXPECT_EQ(p.logevents, CONF_LOG_ERROR | CONF_LOG_WARNING | CONF_LOG_INFO | CONF_LOG_PROFILE);
  EXPECT_LT(p.logerrorevents, 0);  // untouched, still marked
}

// Option elements: the document is parsed, and its first element below the
// root applied to a fresh global record.
struct ElementCase {
  const char *xml;
  const char *msg;  // empty: no error
};

// Returns the error text, or an empty string when none was raised. The message is copied before
// vxxmlFree, since it is read through x, and text lives until the function returns, so it outlasts
// the tree.
std::string apply(const char *xml, CONFOPTS *o) {
  VXXML *x = nullptr;
  std::string text = std::string("<config>") + xml + "</config>";
  EXPECT_EQ(vxxmlParser(&x, text.data(), static_cast<int32_t>(text.size())), 0);
  VXXMLNODE *first = nullptr;
  // There is no break: the loop must run to the end of the chain, because nodes are linked in
  // reverse document order.
  for (VXXMLNODE *n = x->tree->child; n; n = n->next)
    if (n->type == VXXML_BEGIN) first = n;  // the last in the chain is the first in the document
  vxcbConfSettingParse(x, first, o);
  std::string msg = x->errflag ? x->errmsg : "";
  vxxmlFree(x);
  return msg;
}

TEST(VxcbConfElement, PresenceTextAttributesAndMessages) {
  const ElementCase kCases[] = {
      {"<prefetch records=\"20\"/>", ""},
      {"<prefetch>no</prefetch>", ""},
      {"<prefetch\nrecords=\"x\"/>", "Invalid <prefetch records> attribute value 'x' near line 2"},
      {"<prefetch size=\"1\"/>", "Invalid <prefetch> attribute 'size' near line 1"},
      {"<ccc/>", "Option <ccc> near line 1 is deprecated"},
      {"<locktype/>", "Invalid element <locktype> near line 1"},
      {"<rpc>maybe</rpc>", "Invalid <rpc> content 'maybe' near line 1"},
      {"<log><error>x</error></log>", "Invalid <log><error> content 'x' near line 1"},
      {"<log><error><atend kind=\"1\"/></error></log>",
       "Invalid <log><error><atend> attribute 'kind' near line 1"},
      {"<log><debug><config full=\"x\"/></debug></log>",
       "Invalid <log><debug><config full> attribute value 'x' near line 1"},
      {"<log><error><atend>x</atend></error></log>",
       "Invalid <log><error><atend> content 'x' near line 1"},
      {"<log><bogus/></log>", "Invalid element <bogus> near line 1"},
      {"<filepool/>", ""},
  };
  for (const ElementCase &c : kCases) {
    SCOPED_TRACE(c.xml);
    CONFOPTS o = fresh();
    EXPECT_EQ(apply(c.xml, &o), c.msg);
  }
}

TEST(VxcbConfElement, ChainOrderDecidesRepeats) {
  CONFOPTS o = fresh();
  ASSERT_EQ(apply("<prefetch records=\"20\"/>", &o), "");
  EXPECT_EQ(o.prefetch, 1);
  EXPECT_EQ(o.prefetchrecs, 20);
  // Presence first turns prefetch on, then the text turns it off.
  o = fresh();
  ASSERT_EQ(apply("<prefetch>no</prefetch>", &o), "");
  EXPECT_EQ(o.prefetch, 0);
  // The occurrence first in the document is applied last and wins.
  o = fresh();
  // recs is a synonym of records, so both attributes write the same field. The chain runs
  // backwards: 9 is stored first and 7 overwrites it.
  ASSERT_EQ(apply("<prefetch records=\"7\" recs=\"9\"/>", &o), "");
  EXPECT_EQ(o.prefetchrecs, 7);
  // An empty error element turns error logging on and keeps the kinds.
  o = fresh();
  ASSERT_EQ(apply("<log><error/><debug><file/><config full=\"yes\"/></debug></log>", &o), "");
  EXPECT_EQ(o.logerrorevents & 0x7FFFFFFF, 0x7FFFFFF1);
  EXPECT_EQ(o.logdebugevents, CONF_LOGDBG_GENERIC | CONF_LOGDBG_FILE | CONF_LOGDBG_CONFIG);
  EXPECT_EQ(o.logdebugconfigfull, 1);
  EXPECT_EQ(o.logevents & 0x7F, 0x17);
}

}  // namespace
