// Fields of a table on a session that needs no server: the add checks in
// their order, find and move, deletion, the property setters with their
// status bits, string encodings, and default values in stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/recapi/vxdbdefs_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"

namespace {

using vxdb_test::TableTest;
using FieldTest = TableTest;

pVXDBFIELD fld(VXHANDLE h) { return static_cast<pVXDBFIELD>(h); }

TEST_F(FieldTest, AddChecksTheLengthAgainstTheType) {
  struct Case {
    VXDBTYPE type;
    int32_t len;
    VXDBRET err;     // 0: added
    int32_t stored;  // the stored length
  };
  // Limits and widths from the field-type table.
  const Case kCases[] = {
      {VX_FSTRING, 0, VXDBRET_ARGSMALL, 0}, {VX_FSTRING, 1, 0, 1},
      {VX_STRING, 0, 0, 0},                 {VX_PSTRING, 255, 0, 255},
      {VX_PSTRING, 256, VXDBRET_TOOBIG, 0}, {VX_FPSTRING, 0, VXDBRET_ARGSMALL, 0},
      {VX_F2STRING, 1, VXDBRET_ARGSMALL, 0}, {VX_F4STRING, 4, 0, 4},
      {VX_4STRING, 65536, VXDBRET_TOOBIG, 0}, {VX_INT4, 10, 0, 4},
      {VX_INT4, -1, VXDBRET_ARGSMALL, 0},   {VX_NUMBER, 0, 0, 20},
      {VX_INT8U, 3, 0, 8},                  {VX_DATE, 0, 0, 4},
      {VX_TIME_MS, 0, 0, 4},                {VX_EFLOAT, 12, 0, 12},
      {999, 65535, 0, 65535},               {999, 65536, VXDBRET_TOOBIG, 0},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.len));
    std::string name = "f";
    name += std::to_string(n++);
    VXHANDLE f = vxdbAddField(table(), name.c_str(), c.type, c.len);
    if (c.err) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(error(), c.err);
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(vxdbGetFieldLength(f), c.stored);
      EXPECT_EQ(vxdbGetFieldStatus(f), static_cast<uint32_t>(VXDBFIELD_NEW));
      EXPECT_EQ(fld(f)->fldno, -1);
    }
  }
}

TEST_F(FieldTest, NamesAreCheckedWhileNameCheckingIsOn) {
  ASSERT_NE(vxdbAddField(table(), "NAME", VX_STRING, 10), nullptr);
  struct Case {
    const char *name;
    VXDBRET err;
  };
  const Case kCases[] = {
      {"$rowid$", VXDBRET_RESERVEDNAME}, {"$DELFLD$", VXDBRET_RESERVEDNAME},
      {"$recbyt$", VXDBRET_RESERVEDNAME}, {"Name", VXDBRET_FIELDEXIST},
      {nullptr, VXDBRET_NULARG},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(vxdbAddField(table(), c.name, VX_STRING, 5), nullptr);
    EXPECT_EQ(error(), c.err);
  }
  // The name comes before the length: a hidden name with a bad length is
  // refused for its name.
  EXPECT_EQ(vxdbAddField(table(), "$NULFLD$", VX_FSTRING, 0), nullptr);
  EXPECT_EQ(error(), VXDBRET_RESERVEDNAME);
  block()->fldCheck = 0;
  EXPECT_NE(vxdbAddField(table(), "Name", VX_STRING, 5), nullptr);
  EXPECT_NE(vxdbAddField(table(), "$ROWID$", VX_STRING, 5), nullptr);
}

TEST_F(FieldTest, InsertFindAndNumbers) {
  VXHANDLE a = vxdbAddField(table(), "a", VX_INT4, 4);
  VXHANDLE c = vxdbAddField(table(), "c", VX_INT4, 4);
  VXHANDLE b = vxdbInsField(table(), 1, "b", VX_INT4, 4);
  VXHANDLE z = vxdbInsFieldByName(table(), "A", "z", VX_INT2, 2);
  ASSERT_TRUE(a && b && c && z);
  const char *order[] = {"z", "a", "b", "c"};
  for (int i = 0; i < 4; i++) EXPECT_STREQ(vxdbGetFieldName(vxdbGetField(table(), i)), order[i]);
  EXPECT_EQ(vxdbGetFieldNumber(table(), "C"), 3);
  EXPECT_EQ(vxdbGetFieldByName(table(), "B"), b);
  EXPECT_EQ(vxdbGetFieldNbr(b), 2);
  EXPECT_EQ(vxdbInsField(table(), 4, "x", VX_INT4, 4), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXRANGE);
  EXPECT_EQ(vxdbInsFieldByName(table(), "nope", "x", VX_INT4, 4), nullptr);
  EXPECT_EQ(error(), VXDBRET_NOSUCHFIELD);
  EXPECT_EQ(vxdbGetFieldNumber(table(), "nope"), -1);
  EXPECT_EQ(error(), VXDBRET_NOSUCHFIELD);
  EXPECT_EQ(vxdbGetField(table(), 4), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXRANGE);
  // Names of one character hash to their code plus one, so that a stored
  // hash is never 0.
  EXPECT_EQ(_vxdbFieldNameHash("a"), static_cast<uint32_t>('A' + 1));
  EXPECT_EQ(_vxdbFieldNameHash("ab"), static_cast<uint32_t>('B'));
  EXPECT_EQ(_vxdbFieldNameHash("Ab"), _vxdbFieldNameHash("aB"));
}

TEST_F(FieldTest, VirtualFieldsFollowTheRegularOnes) {
  static int cleared;
  cleared = 0;
  int info = 7;
  EXPECT_EQ(vxdbAddVirtualField(table(), "v", VX_INT4, 4, &info), nullptr);
  EXPECT_EQ(error(), VXDBRET_MISSINGVCLEAR);
  ASSERT_EQ(vxdbSetVirtualFieldClear(table(), [](VXHANDLE) { cleared++; }), VXDBRET_OK);
  ASSERT_NE(vxdbAddField(table(), "r", VX_INT4, 4), nullptr);
  VXHANDLE v = vxdbAddVirtualField(table(), "v", VX_INT4, 4, &info);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(fld(v)->virt_info, &info);
  EXPECT_EQ(vxdbGetTableFieldCount(table()), 2);
  EXPECT_EQ(vxdbGetTableIndexCount(table()), 0);
  EXPECT_EQ(vxdbGetField(table(), 1), v);
  EXPECT_EQ(vxdbGetFieldNbr(v), 1);
  EXPECT_EQ(vxdbAddField(table(), "V", VX_INT4, 4), nullptr);
  EXPECT_EQ(error(), VXDBRET_FIELDEXIST);
  EXPECT_EQ(vxdbSetVirtualFieldClear(table(), nullptr), VXDBRET_HASVFIELD);
  EXPECT_EQ(vxdbDelField(table(), 1), VXDBRET_INDEXRANGE);  // regular fields only
  _vxdbFreeFieldList(block());
  EXPECT_EQ(cleared, 1);
}

TEST_F(FieldTest, MoveAndDelete) {
  VXHANDLE a = vxdbAddField(table(), "a", VX_INT4, 4);
  VXHANDLE b = vxdbAddField(table(), "b", VX_INT4, 4);
  VXHANDLE c = vxdbAddField(table(), "c", VX_INT4, 4);
  ASSERT_EQ(vxdbMoveField(a, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldStatus(a), static_cast<uint32_t>(VXDBFIELD_NEW));
  ASSERT_EQ(vxdbMoveField(a, 2), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldStatus(a), static_cast<uint32_t>(VXDBFIELD_NEW | VXDBFIELD_MOVED));
  EXPECT_EQ(vxdbGetField(table(), 2), a);
  EXPECT_EQ(vxdbMoveField(table(), 0), VXDBRET_NOTFIELD);
  // A field of the stored table stays, marked; a new one goes at once, and
  // the segments on it go first.
  fld(b)->flags = 0;
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, c, VXSEG_SCHSEG), nullptr);
  ASSERT_NE(vxdbAddSegment(ix, b, VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 8);
  block()->identity_fld = _vxdb_strdup("c");
  block()->identity_seed = 5;
  ASSERT_EQ(vxdbDelFieldByName(table(), "B"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldStatus(b), static_cast<uint32_t>(VXDBFIELD_DELETED));
  EXPECT_EQ(vxdbGetTableFieldCount(table()), 3);
  ASSERT_EQ(vxdbDelField(table(), vxdbGetFieldNbr(c)), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFieldCount(table()), 2);
  EXPECT_EQ(vxdbGetIndexSegmentCount(ix), 0);
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 0);
  EXPECT_EQ(block()->identity_fld, nullptr);
  EXPECT_EQ(block()->identity_seed, 0);
}

TEST_F(FieldTest, PropertySettersSetTheirStatusBits) {
  VXHANDLE f = vxdbAddField(table(), "s", VX_STRING, 30);
  ASSERT_NE(vxdbAddField(table(), "other", VX_STRING, 30), nullptr);
  fld(f)->flags = 0;  // as if it came from the stored table
  ASSERT_EQ(vxdbSetFieldType(f, VX_INT4), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldLength(f), 4);
  EXPECT_EQ(vxdbGetFieldStatus(f), static_cast<uint32_t>(VXDBFIELD_RETYPED | VXDBFIELD_RESIZED));
  fld(f)->flags = 0;
  EXPECT_EQ(vxdbSetFieldName(f, "OTHER"), VXDBRET_FIELDEXIST);
  EXPECT_EQ(vxdbSetFieldName(f, "S"), VXDBRET_OK);  // the same name without case
  EXPECT_EQ(vxdbGetFieldStatus(f), 0u);
  EXPECT_EQ(vxdbSetFieldName(f, "t"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldByName(table(), "T"), f);
  EXPECT_EQ(vxdbSetFieldName(f, nullptr), VXDBRET_NULARG);
  // A type change stays when the length is refused.
  EXPECT_EQ(vxdbSetFieldProperties(f, nullptr, VX_PSTRING, 300), VXDBRET_TOOBIG);
  EXPECT_EQ(vxdbGetFieldType(f), VX_PSTRING);
  EXPECT_EQ(vxdbSetFieldLength(f, 200), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldLength(f), 200);
  EXPECT_EQ(vxdbSetFieldLength(f, 256), VXDBRET_TOOBIG);
  fld(f)->flags = 0;
  EXPECT_EQ(vxdbSetFieldPrecision(f, -1), VXDBRET_UNDERFLOW);
  EXPECT_EQ(vxdbSetFieldScale(f, -1), VXDBRET_UNDERFLOW);
  EXPECT_EQ(vxdbGetFieldStatus(f), 0u);
  EXPECT_EQ(vxdbSetFieldBinaryFlag(f, VXDB_BINARY_FIXED), VXDBRET_OK);  // unchanged
  EXPECT_EQ(vxdbGetFieldStatus(f), 0u);
  EXPECT_EQ(vxdbSetFieldBinaryFlag(f, VXDB_BINARY_MAX), VXDBRET_INVARG);
  EXPECT_EQ(vxdbSetBinaryFlag(table(), 0, VXDB_BINARY_BLOB), VXDBRET_OK);
  EXPECT_EQ(vxdbGetBinaryFlag(table(), 0), VXDB_BINARY_BLOB);
  EXPECT_EQ(vxdbGetFieldStatus(f), static_cast<uint32_t>(VXDBFIELD_PROPERTIES));
  fld(f)->flags = 0;
  ASSERT_EQ(vxdbSetFieldAutoSysTime(f, 0, 1), VXDBRET_OK);
  int32_t cr = -1, up = -1;
  ASSERT_EQ(vxdbGetFieldAutoSysTime(f, &cr, &up), VXDBRET_OK);
  EXPECT_EQ(cr, 0);
  EXPECT_EQ(up, 1);
  EXPECT_EQ(vxdbGetFieldStatus(f), static_cast<uint32_t>(VXDBFIELD_AUTOSYSTIME));
  fld(f)->flags = 0;
  block()->state = VXSTATE_ALTERTABLE;
  ASSERT_EQ(vxdbSetFieldAutoSysTime(f, 1, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldStatus(f), 0u);
  block()->state = VXSTATE_NONE;
  EXPECT_EQ(vxdbGetFieldStatus(table()), 0u);
  EXPECT_EQ(error(), VXDBRET_NOTFIELD);
}

TEST_F(FieldTest, PrecisionAndScaleByType) {
  struct Case {
    VXDBTYPE type;
    int32_t len, prec, scale;
  };
  const Case kCases[] = {
      {VX_NUMBER, 0, 32, 0}, {VX_CURRENCY, 0, 19, 4}, {VX_MONEY, 0, 10, 2},
      {VX_STRING, 12, 12, 0}, {VX_INT4, 4, 4, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    std::string name = "f";
    name += std::to_string(c.type);
    VXHANDLE f = vxdbAddField(table(), name.c_str(), c.type, c.len);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vxdbGetFieldPrecision(f), c.prec);
    EXPECT_EQ(vxdbGetFieldScale(f), c.scale);
    EXPECT_EQ(vxdbSetFieldPrecision(f, 5), VXDBRET_OK);
    EXPECT_EQ(vxdbSetFieldScale(f, 1), VXDBRET_OK);
    EXPECT_EQ(vxdbGetFieldPrecision(f), 5);
    EXPECT_EQ(vxdbGetFieldScale(f), 1);
  }
  VXHANDLE m = vxdbGetFieldByName(table(), "f67");
  EXPECT_TRUE(vxdbIsFieldNumeric(m));
  EXPECT_FALSE(vxdbIsFieldNumeric(vxdbGetFieldByName(table(), "f146")));
}

TEST_F(FieldTest, CallbacksAnswerTypeAndLength) {
  VXHANDLE f = vxdbAddField(table(), "c", VX_STRING, 10);
  EXPECT_EQ(vxdbSetFieldCallback(table(), VXDB_FIELD_GET_TYPE, nullptr), VXDBRET_INVHANDLE);
  EXPECT_EQ(vxdbSetFieldCallback(f, VXDB_FIELD_LAST_CALLBACK, nullptr), VXDBRET_INVCALLBACK);
  auto type = [](VXHANDLE, void *v, int32_t *, VXDB_FIELD_METATYPE) -> VXDBRET {
    *static_cast<int32_t *>(v) = VX_INT8;
    return 0;
  };
  auto len = [](VXHANDLE, void *v, int32_t *, VXDB_FIELD_METATYPE) -> VXDBRET {
    *static_cast<int32_t *>(v) = 99;
    return 0;
  };
  ASSERT_EQ(vxdbSetFieldCallback(f, VXDB_FIELD_GET_TYPE, type), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldCallback(f, VXDB_FIELD_GET_LENGTH, len), VXDBRET_OK);
  VXDBTYPE t = 0;
  int32_t l = 0;
  const char *name = nullptr;
  ASSERT_EQ(vxdbGetFieldProperties(f, &name, &t, &l), VXDBRET_OK);
  EXPECT_STREQ(name, "c");
  EXPECT_EQ(t, VX_INT8);
  EXPECT_EQ(l, 99);
  EXPECT_EQ(_vxdbGetPhysicalFieldLength(f), 10);
}

TEST_F(FieldTest, StringEncodingIsAnAttribute) {
  VXHANDLE n = vxdbAddField(table(), "n", VX_INT4, 4);
  VXHANDLE s = vxdbAddField(table(), "s", VX_F2STRING, 20);
  EXPECT_EQ(vxdbSetFieldStringEncoding(n, "UTF-8"), VXDBRET_INVTYPE);
  EXPECT_EQ(vxdbGetFieldStringEncoding(s), nullptr);
  EXPECT_EQ(error(), VXDBRET_FIELDATTRNOTSET);
  ASSERT_EQ(vxdbSetFieldStringEncoding(s, "UTF-8"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldStringEncoding(s, "latin1"), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetFieldStringEncoding(s), "latin1");
  EXPECT_EQ(_vxdbListCount(fld(s)->attributes), 1);
  ASSERT_EQ(vxdbSetFieldStringEncoding(s, nullptr), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldStringEncoding(s), nullptr);
  EXPECT_TRUE(vxdbGetFieldStatus(s) & VXDBFIELD_PROPERTIES);
}

TEST_F(FieldTest, DefaultValuesAndTheTablesCount) {
  VXHANDLE f = vxdbAddField(table(), "d", VX_INT2, 2);
  EXPECT_EQ(vxdbSetFieldDefaultValue(f, nullptr, 3), VXDBRET_NULARG);
  EXPECT_EQ(vxdbSetFieldDefaultValue(f, "12", 0), VXDBRET_INVARG);
  ASSERT_EQ(vxdbSetFieldDefaultValue(f, "12", 3), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldDefaultValue(f, "13", 3), VXDBRET_OK);
  EXPECT_EQ(block()->defcount, 1);
  int32_t len = 0;
  EXPECT_STREQ(vxdbGetFieldDefaultValue(f, &len), "13");
  EXPECT_EQ(len, 3);
  ASSERT_EQ(vxdbSetFieldDefaultValueType(f, VXDEF_USER), VXDBRET_OK);
  EXPECT_EQ(fld(f)->defvalue, nullptr);
  EXPECT_EQ(block()->defcount, 1);
  EXPECT_EQ(vxdbSetFieldDefaultValueType(f, VXDEF_NODFLT), VXDBRET_INVARG);
  ASSERT_EQ(vxdbSetFieldDefaultDateTimeType(f, VXDATE_DMY, VXTIME_HM), VXDBRET_OK);
  ASSERT_EQ(vxdbClearAllFieldDefaultValue(table()), VXDBRET_OK);
  EXPECT_EQ(block()->defcount, 0);
  EXPECT_FALSE(vxdbIsFieldDefaultValueSet(f));
  EXPECT_EQ(vxdbGetFieldDefaultDateType(f), VXDATE_MDCY);
  EXPECT_EQ(vxdbGetFieldDefaultTimeType(f), VXTIME_HMS);
  ASSERT_EQ(vxdbClearFieldDefaultValue(f), VXDBRET_OK);
  EXPECT_EQ(block()->defcount, 0);  // never below 0
  len = 5;
  EXPECT_EQ(vxdbGetFieldDefaultValue(f, &len), nullptr);
  EXPECT_EQ(len, 5);
}

// A literal default in a field's stored form.
struct Binary {
  VXDBTYPE type;
  int32_t flen;
  const char *value;  // stored with its terminator
  VXDBRET err;
  std::string bytes;  // the stored form
};

TEST_F(FieldTest, LiteralDefaultsInStoredForm) {
  int16_t twelve = 12;
  int32_t big = 70000;
  double half = 0.5;
  float quarter = 0.25f;
  const Binary kCases[] = {
      {VX_INT2, 2, "12", 0, std::string(reinterpret_cast<char *>(&twelve), 2)},
      {VX_INT4, 4, "70000", 0, std::string(reinterpret_cast<char *>(&big), 4)},
      {VX_CHAR, 1, "300", 0, std::string(1, static_cast<char>(300 & 0xFF))},
      {VX_2STRING, 10, "12", 0, std::string("\x02\x00" "12", 4)},
      {VX_PSTRING, 10, "abc", 0, std::string("\x03" "abc", 4)},
      {VX_FSTRING, 10, "ab", 0, "ab"},
      {VX_STRING, 10, "ab", 0, std::string("ab\0", 3)},
      {VX_BOOL, 1, "yes", 0, std::string(1, '\1')},
      {VX_BOOL, 1, "False", 0, std::string(1, '\0')},
      {VX_BOOL, 1, "maybe", VXDBRET_CANTCONVERT, ""},
      {VX_DFLOAT, 8, "0.5", 0, std::string(reinterpret_cast<char *>(&half), 8)},
      {VX_SFLOAT, 4, "0.25", 0, std::string(reinterpret_cast<char *>(&quarter), 4)},
      {VX_SFLOAT, 4, "1e300", VXDBRET_OVERFLOW, ""},
      {VX_EFLOAT, 10, "1", VXDBRET_NOTSUPPORTED, ""},
  };
  int n = 0;
  for (const Binary &c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.value);
    std::string name = "f";
    name += std::to_string(n++);
    VXHANDLE f = vxdbAddField(table(), name.c_str(), c.type, c.flen);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(vxdbSetFieldDefaultValue(f, c.value, static_cast<int32_t>(std::strlen(c.value)) + 1),
              VXDBRET_OK);
    char buf[64];
    std::memset(buf, 0x55, sizeof buf);
    int32_t len = sizeof buf;
    ASSERT_EQ(vxdbGetFieldDefaultValueAsBinary(f, buf, &len), c.err);
    if (c.err) continue;
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), c.bytes);
  }
}

TEST_F(FieldTest, DefaultSizesAndKinds) {
  VXHANDLE f = vxdbAddField(table(), "s", VX_2STRING, 10);
  ASSERT_EQ(vxdbSetFieldDefaultValue(f, "abc", 4), VXDBRET_OK);
  int32_t len = 0;
  EXPECT_EQ(vxdbGetFieldDefaultValueAsBinary(f, nullptr, &len), VXDBRET_ARGSMALL);
  EXPECT_EQ(len, 5);  // asked with no buffer: the size it needs
  char small[4];
  len = sizeof small;
  EXPECT_EQ(vxdbGetFieldDefaultValueAsBinary(f, small, &len), VXDBRET_ARGSMALL);
  EXPECT_EQ(len, 5);
  len = 3;
  EXPECT_EQ(vxdbGetFieldDefaultValueAsBinary(f, nullptr, &len), VXDBRET_ARGNUL);
  EXPECT_EQ(vxdbGetFieldDefaultValueAsBinary(f, small, nullptr), VXDBRET_ARGNUL);
  // The text of a prefixed default stays below 256 times the prefix width.
  VXHANDLE p = vxdbAddField(table(), "p", VX_PSTRING, 255);
  std::string text(256, 'x');
  ASSERT_EQ(vxdbSetFieldDefaultValue(p, text.c_str(), 257), VXDBRET_OK);
  char buf[600];
  len = sizeof buf;
  EXPECT_EQ(vxdbGetFieldDefaultValueAsBinary(p, buf, &len), VXDBRET_OVERFLOW);
  // Kinds without a literal.
  ASSERT_EQ(vxdbSetFieldDefaultValueType(f, VXDEF_NULL), VXDBRET_OK);
  len = sizeof buf;
  EXPECT_EQ(vxdbGetFieldDefaultValueAsBinary(f, buf, &len), VXDBRET_OK);
  EXPECT_EQ(len, 0);
  ASSERT_EQ(vxdbSetFieldDefaultValueType(f, VXDEF_UID), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldDefaultValueAsBinary(f, buf, &len), VXDBRET_NOTSUPPORTED);
  ASSERT_EQ(vxdbClearFieldDefaultValue(f), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldDefaultValueAsBinary(f, buf, &len), VXDBRET_NOTSUPPORTED);
  VXHANDLE when = vxdbAddField(table(), "when", VX_TIMES, 8);
  ASSERT_EQ(vxdbSetFieldDefaultValueType(when, VXDEF_SYSTIMESTAMP), VXDBRET_OK);
  len = sizeof buf;
  ASSERT_EQ(vxdbGetFieldDefaultValueAsBinary(when, buf, &len), VXDBRET_OK);
  EXPECT_EQ(len, 8);
  double stamp;
  std::memcpy(&stamp, buf, sizeof stamp);
  EXPECT_GT(stamp, 0.0);
}

}  // namespace
