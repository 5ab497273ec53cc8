// The SQL callback set without a server: the message texts handed to the
// SQL engine, the hex dump, meta types, the SQL types chosen for columns
// and the conversions of stored COBOL values.
#include "vexel/vxsqlcbk.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vexel/recapi/vxdbhndl.h"

namespace {

// The engine's message table: entries from -21109 on, ended by code 0.
std::vector<VXSQLMSGENTRY> table_of(int first, int count) {
  // Codes count down from first. The text "old" marks an entry as untouched, so the tests can tell
  // a stored message from one that was skipped.
  std::vector<VXSQLMSGENTRY> t;
  for (int i = 0; i < count; i++) t.push_back({first - i, 0, "S", "C", "old"});
  // The closing entry carries null texts as well as code 0. The test expects its message to be
  // still null after loading, which shows that the callback stopped before it.
  t.push_back({0, 0, nullptr, nullptr, nullptr});
  return t;
}

TEST(SqlCallbackTexts, StoredFromTheEntryOnAndNeverPastTheEnd) {
  struct Case {
    const char *what;
    int first, count;   // codes first, first - 1, ...
    int texts_at;       // index of -21109, or -1
    int stored;         // texts expected
  };
  // The second row starts at -21100, so -21109 sits at index 9 and 28 - 9 = 19 entries are left
  // for the texts. The third row has room for five texts and must end there without touching the
  // closing entry.
  const Case kCases[] = {
      {"whole range", -21109, 19, 0, 19},
      {"entries before it", -21100, 28, 9, 19},
      {"ends five after it", -21109, 5, 0, 5},
      {"without the entry", -20000, 10, -1, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    auto t = table_of(c.first, c.count);
    ASSERT_EQ(vxsqlCallbackLoaded(1, t.data()), VXDBRET_OK);
    int seen = 0;
    for (size_t i = 0; i < t.size(); i++) {
      if (c.texts_at >= 0 && static_cast<int>(i) >= c.texts_at && seen < c.stored && t[i].code != 0) {
        // Texts follow the table order, not the index: the entry -21109 takes the text of
        // VXDBRET_CALLBACK_1, -21110 the next one, and so on, wherever the table itself starts.
        EXPECT_STREQ(t[i].message, vxsqlCallbackText(VXDBRET_CALLBACK_1 + seen)) << i;
        seen++;
      } else if (t[i].code != 0) {
        EXPECT_STREQ(t[i].message, "old") << i;
      } else {
        EXPECT_EQ(t[i].message, nullptr);
      }
    }
    // The count depends on the table alone, so a row whose texts_at and stored do not fit its
    // length fails here instead of passing with fewer comparisons.
    EXPECT_EQ(seen, c.stored);
  }
  auto t = table_of(-21109, 19);
  ASSERT_EQ(vxsqlCallbackLoaded(1, t.data()), VXDBRET_OK);
  // The loop above compares the table with vxsqlCallbackText only. These two literals pin the
  // first and the last text, so a shift of the whole list would show.
  EXPECT_STREQ(t[0].message, "Could not find schema in XDD");
  EXPECT_STREQ(t[18].message, "Internal error (unexpected field type)");
  // Another type stores nothing.
  auto u = table_of(-21109, 3);
  ASSERT_EQ(vxsqlCallbackLoaded(2, u.data()), VXDBRET_OK);
  EXPECT_STREQ(u[0].message, "old");
}

#ifdef VXSQLCBK_LIBRARY
// The separate library loads with immediate binding: everything it needs
// beyond its own sources is exported by libvxlink (the exports test checks
// that it shows its three entries only).
TEST(SqlCallbackLibrary, LoadsAndExportsItsEntries) {
  // RTLD_NOW resolves the function references during the load, so a missing export gives a null
  // handle here and not a failure at a later call. RTLD_LOCAL keeps the library's names out of the
  // rest of the test program.
  void *lib = dlopen(VXSQLCBK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // dlsym looks for these exact names, so the three entries must keep C linkage; a mangled C++
  // name would not be found.
  for (const char *name : {"vxsqlCallbackLoaded", "vxsqlSetCallback", "vxsqlEndCallback"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}
#endif

TEST(SqlCallbackLog, HexDumpIsBoundedByTheDestination) {
  const unsigned char bytes[] = {0x00, 0xAB, 0x7f, 0xff};
  // A byte takes two digits and the text one terminator: two bytes need 5 characters, three would
  // need 7. With 6 the dump must stop after "00ab" and not write half a byte.
  char out[6];
  HexDump(bytes, 4, out, sizeof out);  // room for two bytes
  EXPECT_STREQ(out, "00ab");
  char all[16];
  HexDump(bytes, 4, all, sizeof all);
  EXPECT_STREQ(all, "00ab7fff");
  // The buffer still holds "00ab7fff" from the call before, so an empty result shows that a null
  // source clears the text even with a count of 4.
  HexDump(nullptr, 4, all, sizeof all);
  EXPECT_STREQ(all, "");
  // No session, no allocator.
  EXPECT_EQ(MemAlloc(nullptr, 16), nullptr);
  // The pointer is a stack array, which no heap could take back. With a null session the call has
  // to leave it alone.
  MemFree(nullptr, all);
}

TEST(SqlViewTypes, MetaTypes) {
  struct Case {
    VXDBTYPE type;
    VXDB_FIELD_METATYPE meta;
    int32_t size;  // -2: left unchanged
  };
  // VX_ARRAY has no metatype and reports size -1, which differs from the -2 of types whose size is
  // left to the caller. The bare code 185 is expected to map like VX_UNICODE.
  const Case kCases[] = {
      {VX_BOOL, t_bool, 4},         {VX_INT2, t_signed, 4},        {VX_MONEY, t_signed, 4},
      {VX_DATE, t_unsigned, 4},     {VX_TIME_MS, t_unsigned, 4},   {VX_TIMES_MS, t_float, 8},
      {VX_NUMBER, t_number, 20},    {VX_CURRENCY, t_currency, 8},  {VX_FSTRING, t_string, -2},
      {VX_4STRING, t_blob, -2},     {VX_UNICODE, t_UTF16, -2},     {185, t_UTF16, -2},
      {VX_INT8, t_bigint, 8},       {VX_INT8U, t_ubigint, 8},      {VX_ARRAY, t_invalid, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    // The start value is one that no row expects as a written size, so an untouched size can be
    // told from the -1 of an invalid type.
    int32_t size = -2;
    EXPECT_EQ(getMetaType(c.type, &size), c.meta);
    EXPECT_EQ(size, c.size);
  }
}

TEST(SqlViewTypes, DateAndTimeTypesFromTheFormat) {
  struct Case {
    const char *format;
    int32_t result;
    uint16_t type, len;
  };
  // The parts in the format decide: a full date gives 4 bytes, a time alone 4, both together 8.
  // Case does not matter, as the lower-case row shows. A year and month without a day is refused,
  // just like unknown letters.
  const Case kCases[] = {
      {"YYYYMMDD", 0, VX_DATE, 4},       {"ddmmyyyy", 0, VX_DATE, 4},   {"JJJJJ", 0, VX_DATE, 4},
      {"YYYYEEE", 0, VX_DATE, 4},        {"HHNNSS", 0, VX_TIME_MS, 4},  {"YYYYMMDDHHNNSSTT", 0, VX_TIMES_MS, 8},
      {"YYYYMM", -1, 0, 0},              {"XX", -1, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.format);
    // A fresh zeroed FIELDINFO for each row lets the refused formats prove that type and length
    // were not filled in: both must still read 0.
    FIELDINFO fi{};
    // The format field takes a pointer to writable characters, so the literal is copied into a
    // string that outlives the call.
    std::string f = c.format;
    fi.format = f.data();
    EXPECT_EQ(DATETIMEINFO2DODA(&fi), c.result);
    EXPECT_EQ(fi.doda_ftype, c.type);
    EXPECT_EQ(fi.doda_flen, c.len);
  }
  EXPECT_EQ(DATETIMEINFO2DODA(nullptr), -1);
}

// One column through FIELDINFO2DODA.
struct Column {
  // The entry e points at the fi of the same object. A copied Column would still point at the fi
  // of its source, so the tests build each one in place.
  FIELDINFO fi{};
  DATOBJ e{};
  // Holds the characters that fi.format points to. Set the string first and take data()
  // afterwards, as a later assignment may move the text and leave the pointer dangling.
  std::string format;
  explicit Column(uint16_t type, uint16_t size, uint16_t digits = 0, uint16_t scale = 0) {
    // The defaults matter to the expectations below: on_error starts at 2, so a 3 in a result was
    // set by the mapping, and size_fld_idx -1 means that no length field is known.
    fi.type = type, fi.size = size, fi.digits = digits, fi.scale = scale, fi.on_error = 2, fi.size_fld_idx = -1;
    e.ftype = VX_ARRAY, e.flen = size, e.fusrp = &fi;
    // Static, because the entry keeps the pointer after the constructor has returned.
    static char name[] = "col";
    e.fsymb = name;
  }
  // Results come back in place: the SQL type, length, index class and error action in fi, the
  // physical type in e.ftype.
  VXDBRET map(unsigned char tmap_ver = 0) { return FIELDINFO2DODA(&e, 1, tmap_ver, nullptr); }
};

TEST(SqlViewTypes, ColumnTypesByKind) {
  struct Case {
    const char *what;
    uint16_t kind, size, digits, scale, strenc;
    unsigned char tmap_ver;
    unsigned char idx;
    uint16_t sqltype, sqllen, phys;
    int32_t on_error;  // 3: strict
  };
  // Type-map version 1 turns unscaled decimals into integers by digit count: 4 digits fit VX_INT2,
  // 12 need VX_INT8, while a scale of 2 keeps VX_NUMBER. Odd binary sizes go up to the next
  // integer, 3 bytes to VX_INT4. UTF-8 text doubles its length, 10 bytes to 20, as a byte can
  // become one two-byte unit; UTF-16 keeps its 10.
  const Case kCases[] = {
      {"unsigned display, version 0", NumUnsigned, 4, 4, 0, 0, 0, 'B', VX_NUMBER, 20, VX_ARRAY, 2},
      {"signed display, version 1, 4 digits", NumSigned, 4, 4, 0, 0, 1, 'C', VX_INT2, 2, VX_ARRAY, 2},
      {"packed, version 1, 12 digits", SignedComp3, 7, 12, 0, 0, 1, 'C', VX_INT8, 8, VX_ARRAY, 2},
      {"packed, version 1, scaled", SignedComp3, 4, 7, 2, 0, 1, 'C', VX_NUMBER, 20, VX_ARRAY, 2},
      {"binary signed 2", BinarySigned, 2, 4, 0, 0, 0, 'C', VX_INT2, 2, VX_ARRAY, 3},
      {"binary signed 3", BinarySigned, 3, 6, 0, 0, 0, 'C', VX_INT4, 4, VX_ARRAY, 3},
      {"binary signed 16", BinarySigned, 16, 30, 0, 0, 0, 'B', VX_ARRAY, 16, VX_ARRAY, 3},
      {"binary unsigned 8", BinaryUnsigned, 8, 18, 0, 0, 0, 'B', VX_INT8U, 8, VX_ARRAY, 3},
      {"native unsigned scaled", NativeUnsigned, 4, 9, 2, 0, 0, 'C', VX_NUMBER, 20, VX_ARRAY, 2},
      {"alphanum ascii", Alphanum, 10, 10, 0, 1, 0, 'B', VX_FSTRING, 10, VX_FSTRING, 3},
      {"alphanum raw", Alphanum, 10, 10, 0, 0, 0, 0, VX_ARRAY, 10, VX_ARRAY, 3},
      {"alphanum utf-8", Alphanum, 10, 10, 0, 2, 0, 0, VX_UNICODE, 20, VX_ARRAY, 2},
      {"alphanum utf-16be", Alphanum, 10, 10, 0, 4, 0, 0, VX_UNICODE, 10, VX_ARRAY, 3},
      {"justified", JustAN, 8, 8, 0, 1, 0, 0, VX_STRING, 8, VX_ARRAY, 3},
      {"float 8", Float, 8, 0, 0, 0, 0, 'C', VX_DFLOAT, 8, VX_ARRAY, 3},
      {"float 6", Float, 6, 0, 0, 0, 0, 'B', VX_ARRAY, 6, VX_ARRAY, 3},
      {"binary buffer above 8192", BinaryBuffer, 9000, 0, 0, 0, 0, 0, VX_4STRING, 9000, VX_ARRAY, 3},
      {"date kind", BT_Date, 4, 0, 0, 0, 0, 'C', VX_DATE, 4, VX_ARRAY, 2},
      {"zero-ended string", BT_ZString, 12, 0, 0, 0, 0, 0, VX_STRING, 12, VX_STRING, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Column col(c.kind, c.size, c.digits, c.scale);
    col.fi.strenc = c.strenc;
    // A failed ASSERT leaves the whole test, so the rows after it do not run; the EXPECT lines
    // below let the loop go on.
    ASSERT_EQ(col.map(c.tmap_ver), VXDBRET_OK);
    EXPECT_EQ(col.fi.idx_type, c.idx);
    EXPECT_EQ(col.fi.doda_ftype, c.sqltype);
    EXPECT_EQ(col.fi.doda_flen, c.sqllen);
    // The entry went in as VX_ARRAY. Only the ASCII text row and the zero-ended string row expect
    // another physical type.
    EXPECT_EQ(col.e.ftype, c.phys);
    EXPECT_EQ(col.fi.on_error, c.on_error);
  }
}

TEST(SqlViewTypes, DateColumnsValueActionsAndHiddenFields) {
  // A year-month-day format sorts: indexable by kind, typed as a date,
  // stored bytes left as they are.
  Column ymd(NumUnsigned, 8, 8);
  // With dbtype 1 the column is a date and its format is required; the same setting without a
  // format fails further down.
  ymd.fi.dbtype = 1;
  ymd.format = "YYYYMMDD";
  ymd.fi.format = ymd.format.data();
  ASSERT_EQ(ymd.map(), VXDBRET_OK);
  EXPECT_EQ(ymd.fi.idx_type, 'B');
  EXPECT_EQ(ymd.fi.doda_ftype, VX_DATE);
  EXPECT_EQ(ymd.e.ftype, VX_ARRAY);
  // Day first does not sort.
  Column dmy(NumUnsigned, 8, 8);
  dmy.fi.dbtype = 1;
  dmy.format = "DDMMYYYY";
  dmy.fi.format = dmy.format.data();
  ASSERT_EQ(dmy.map(), VXDBRET_OK);
  // Stored day first, 31 January 2024 is 31012024 and sorts after 1 February, 01022024, although
  // it is earlier. The column still reads as a date, but OnFieldFixSegMode refuses class 'D' for
  // an index segment.
  EXPECT_EQ(dmy.fi.idx_type, 'D');
  EXPECT_EQ(dmy.fi.doda_ftype, VX_DATE);
  // A format longer than the digits, and no format at all.
  Column bad(NumUnsigned, 6, 6);
  bad.fi.dbtype = 1;
  bad.format = "YYYYMMDD";
  bad.fi.format = bad.format.data();
  EXPECT_EQ(bad.map(), VXDBRET_CALLBACK_13);
  Column none(NumUnsigned, 6, 6);
  none.fi.dbtype = 1;
  EXPECT_EQ(none.map(), VXDBRET_CALLBACK_13);
  // A boolean needs its values; a LOB its length field.
  Column flag(Alphanum, 1, 1);
  flag.fi.dbtype = 3;
  // The zeroed FIELDINFO has neither truebuf nor falsebuf, so there is nothing to compare the
  // stored byte with.
  EXPECT_EQ(flag.map(), VXDBRET_CALLBACK_13);
  Column lob(Alphanum, 100, 100);
  lob.fi.dbtype = 4;
  // size_fld_idx is still the -1 set by the constructor, which is what makes this LOB incomplete.
  EXPECT_EQ(lob.map(), VXDBRET_CALLBACK_11);
  // A value action or a sign action makes a column unindexable.
  Column valued(NumSigned, 4, 4);
  // With a value action a bad stored value reads as the substitute, so the order of the stored
  // bytes no longer gives the order of the values that SQL sees.
  valued.fi.on_error = 4;
  ASSERT_EQ(valued.map(), VXDBRET_OK);
  EXPECT_EQ(valued.fi.idx_type, 0);
  Column signed_act(NumSigned, 4, 4);
  signed_act.fi.on_sign = 16;
  ASSERT_EQ(signed_act.map(), VXDBRET_OK);
  EXPECT_EQ(signed_act.fi.idx_type, 0);
  Column hidden(NumSigned, 4, 4);
  hidden.fi.hidden = 1;
  ASSERT_EQ(hidden.map(), VXDBRET_OK);
  // A hidden field keeps its raw bytes whatever its kind, and the strict action 3 replaces the 2
  // it came with.
  EXPECT_EQ(hidden.fi.doda_ftype, VX_ARRAY);
  EXPECT_EQ(hidden.fi.on_error, 3);
}

// sqlize of one stored value.
struct Value {
  FIELDINFO fi{};
  // Only the stored side is described here. FIELDINFO2DODA is not run; the wanted result is passed
  // to sqlize as a metatype with its buffer size.
  explicit Value(uint16_t kind, uint16_t size, uint16_t digits = 0) {
    fi.type = kind, fi.size = size, fi.digits = digits, fi.forced_conv = 15;
  }
};

TEST(SqlConversion, IntegersStringsAndNumbers) {
  char msg[256];
  int32_t len = 0;
  {
    // Binary kinds are stored high byte first: FF FE is 0xFFFE, which as a signed 16-bit number is
    // -2. The sign has to be carried into the four bytes of the result; the unsigned kind below
    // reads the same bytes as 65534.
    Value v(BinarySigned, 2, 4);
    const unsigned char src[] = {0xFF, 0xFE};
    int32_t out = 0;
    ASSERT_EQ(sqlize(&v.fi, src, &out, 4, &len, t_signed, 0, msg, 0), XDD_CONV_NOERR);
    EXPECT_EQ(out, -2);
  }
  {
    Value v(BinaryUnsigned, 2, 4);
    const unsigned char src[] = {0xFF, 0xFE};
    int32_t out = 0;
    ASSERT_EQ(sqlize(&v.fi, src, &out, 4, &len, t_unsigned, 0, msg, 0), XDD_CONV_NOERR);
    EXPECT_EQ(out, 0xFFFE);
  }
  {
    // Native kinds are in the byte order of the machine. The bytes FE FF give -2 on a
    // little-endian host, which this test expects.
    Value v(NativeSigned, 2, 4);
    const unsigned char src[] = {0xFE, 0xFF};
    int64_t out = 0;
    ASSERT_EQ(sqlize(&v.fi, src, &out, 8, &len, t_bigint, 0, msg, 0), XDD_CONV_NOERR);
    EXPECT_EQ(out, -2);
  }
  {
    // Wider than the result: not supported (the record API's 4054).
    Value v(BinarySigned, 16, 30);
    // The value is zero and would fit in 8 bytes, so the refusal comes from the stored size of 16
    // and not from an overflow.
    unsigned char src[16] = {};
    int64_t out = 0;
    EXPECT_EQ(sqlize(&v.fi, src, &out, 8, &len, t_bigint, 0, msg, 0), XDD_CONV_NOTSUPPORTED);
    EXPECT_EQ(MapError(XDD_CONV_NOTSUPPORTED), VXDBRET_NOTSUPPORTED);
  }
  {
    // Display kinds become integers only with type-map version 1.
    Value v(NumUnsigned, 4, 4);
    const unsigned char src[] = {'1', '2', '3', '4'};
    int32_t out = 0;
    // The last argument is the type-map version. The same bytes are refused with 0 and accepted
    // with 1, while the number metatype below takes them with 0 too.
    EXPECT_EQ(sqlize(&v.fi, src, &out, 4, &len, t_signed, 0, msg, 0), XDD_CONV_INVTYPE);
    ASSERT_EQ(sqlize(&v.fi, src, &out, 4, &len, t_signed, 0, msg, 1), XDD_CONV_NOERR);
    EXPECT_EQ(out, 1234);
    VXNUMBER n{};
    ASSERT_EQ(sqlize(&v.fi, src, &n, sizeof n, &len, t_number, 0, msg, 0), XDD_CONV_NOERR);
    char text[32];
    ASSERT_EQ(vxdbNumberToString(&n, text, sizeof text), VXDBRET_OK);
    EXPECT_STREQ(text, "1234");
  }
  {
    Value v(JustAN, 6, 6);
    // Leading blanks are dropped and trailing ones kept, so "  ab  " becomes "ab  " and a blank
    // field an empty string. The literals end in a zero byte that lies beyond the field's size of
    // 6.
    const unsigned char blank[] = "      ", some[] = "  ab  ";
    char out[16];
    ASSERT_EQ(sqlize(&v.fi, blank, out, sizeof out, &len, t_string, 0, msg, 0), XDD_CONV_NOERR);
    EXPECT_STREQ(out, "");
    ASSERT_EQ(sqlize(&v.fi, some, out, sizeof out, &len, t_string, 0, msg, 0), XDD_CONV_NOERR);
    EXPECT_STREQ(out, "ab  ");
  }
  {
    // A string is cut to the caller's buffer, terminator included.
    Value v(Alphanum, 8, 8);
    const unsigned char src[] = "abcdefgh";
    // The call is told of 4 bytes only. The fifth is a guard: it must still be 'x' after three
    // characters and the terminator were written.
    char out[5] = {'x', 'x', 'x', 'x', 'x'};
    ASSERT_EQ(sqlize(&v.fi, src, out, 4, &len, t_string, 0, msg, 0), XDD_CONV_NOERR);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], 'x');
  }
  {
    Value v(Float, 6, 0);
    unsigned char src[6] = {};
    double out = 0;
    EXPECT_EQ(sqlize(&v.fi, src, &out, 8, &len, t_float, 0, msg, 0), XDD_CONV_INVTYPE);
    // The text is compared in full, and the second call has to replace it in the same buffer, so
    // callers can rely on msg after each failure here.
    EXPECT_STREQ(msg, "{OnFieldGetAS} invalid field type 23 for t_float metatype");
    EXPECT_EQ(sqlize(&v.fi, src, &out, 8, &len, t_blob, 0, msg, 0), XDD_CONV_INVTYPE);
    EXPECT_STREQ(msg, "{OnFieldGetAS} unexpected metatype");
  }
}

TEST(SqlConversion, ErrorActions) {
  Value v(Alphanum, 1, 1);
  // The stored byte is compared with these two: 'Y' is true, 'N' is false, and the '?' below
  // matches neither, which starts the error path.
  char t = 'Y', f = 'N';
  v.fi.truebuf = &t;
  v.fi.falsebuf = &f;
  const unsigned char bad[] = {'?'};
  // Filled with 9 so that the 1 read back later can only come from a write.
  unsigned char out[4] = {9, 9, 9, 9};
  char msg[256];
  ASSERT_EQ(sqlize(&v.fi, bad, out, 4, nullptr, t_bool, 0, msg, 0), XDD_CONV_INVBOOL);
  EXPECT_STREQ(msg, "{OnFieldGetAS} invalid field type 16 for t_bool metatype");
  // With on_error 4 and the value "YES" the column reads as true.
  std::string yes = "YES";
  v.fi.on_error = 4;
  v.fi.errorSQLValue = yes.data();
  // The repair is a second step: sqlize reports the error, and the caller hands that code with the
  // same field, source and target to sqlFixError. No error comes back when a value was supplied,
  // otherwise the code that went in.
  EXPECT_EQ(sqlFixError(XDD_CONV_INVBOOL, &v.fi, t_bool, bad, out, 0), XDD_CONV_NOERR);
  EXPECT_EQ(out[0], 1);
  std::string other = "maybe";
  v.fi.errorSQLValue = other.data();
  // "maybe" does not read as a boolean, so there is nothing to put in place and the first error
  // stands.
  EXPECT_EQ(sqlFixError(XDD_CONV_INVBOOL, &v.fi, t_bool, bad, out, 0), XDD_CONV_INVBOOL);
  // Null and error actions repair only in the XDD check (nulls 1).
  v.fi.on_error = 1;
  EXPECT_EQ(sqlFixError(XDD_CONV_INVBOOL, &v.fi, t_bool, bad, out, 0), XDD_CONV_INVBOOL);
  EXPECT_EQ(sqlFixError(XDD_CONV_INVBOOL, &v.fi, t_bool, bad, out, 1), XDD_CONV_NOERR);
  unsigned char def = '?';
  v.fi.on_error = 2;
  v.fi.defaul = &def;
  v.fi.deflen = 1;
  // Action 2 accepts the bad value because the stored byte equals the one-byte default '?'. The
  // '!' tried next differs from it and stays an error.
  EXPECT_EQ(sqlFixError(XDD_CONV_INVBOOL, &v.fi, t_bool, bad, out, 1), XDD_CONV_NOERR);
  const unsigned char other_bytes[] = {'!'};
  EXPECT_EQ(sqlFixError(XDD_CONV_INVBOOL, &v.fi, t_bool, other_bytes, out, 1), XDD_CONV_INVBOOL);
}

}  // namespace

namespace {

// GetXDDinfo over one XDD text; the blocks come from the C heap.
struct View {
  VXXML *doc = nullptr;
  TABLEINFO ti{};
  // Starts as a failure code so that a result of VXDBRET_OK must have come from GetXDDinfo.
  VXDBRET result = -1;
  explicit View(const std::string &xdd, int32_t vtablenum = 0) {
    EXPECT_EQ(vxxmlParser(&doc, xdd.data(), static_cast<int32_t>(xdd.size())), 0);
    // The lambda captures nothing and so converts to a plain function pointer. calloc hands out
    // zeroed blocks, and the destructor gives them back with free, so the two must stay a pair.
    result = GetXDDinfo(doc, &ti, 'A', vtablenum, [](int32_t n) { return std::calloc(1, static_cast<size_t>(n)); },
                        nullptr);
  }
  ~View() {
    // The TABLEINFO starts zeroed, so a view that failed before its blocks were made frees null
    // pointers, which does nothing.
    std::free(ti.fltrptr);
    std::free(ti.dusrptr);
    std::free(ti.dodaptr);
    std::free(ti.vdusrptr);
    std::free(ti.vdodaptr);
    vxxmlFree(doc);
  }
  // A copy would free the same blocks and document a second time.
  View(const View &) = delete;
  View &operator=(const View &) = delete;
  // There is no bounds check: i must be below ti.dodacount.
  const DATOBJ &entry(int i) const { return static_cast<const DATOBJ *>(ti.dodaptr)[i]; }
  const FIELDINFO &field(int i) const { return ti.dusrptr[i]; }
};

// The size is used for both record lengths and for the schema, giving a fixed-length record. The
// default of 10 matches the K, V and AFTER fields below: 1 + 4 + 5.
std::string schema_of(const std::string &fields, int size = 10) {
  return "<table minRecLen=\"" + std::to_string(size) + "\" maxRecLen=\"" + std::to_string(size) +
         "\"><schema name=\"S\" size=\"" + std::to_string(size) + "\">" + fields + "</schema></table>";
}

TEST(SqlViewXdd, FieldsOfTheView) {
  struct Case {
    const char *what;
    std::string fields;
    VXDBRET result;
  };
  // Condition 1 holds when the first byte of the record is "A". It stands ahead of the schema's
  // own fields, and V refers to it by number.
  const std::string cond =
      "<conditions><field name=\"K\" offset=\"0\" size=\"1\" type=\"Alphanum\"/>"
      "<condition number=\"1\"><eq><field>K</field><value>\"A\"</value></eq></condition></conditions>";
  const Case kCases[] = {
      {"currency of 4 bytes", "<field name=\"C\" size=\"4\" type=\"BT_Currency\"/>", VXDBRET_CALLBACK_5},
      {"currency of 8 bytes", "<field name=\"C\" size=\"8\" type=\"BT_Currency\"/>", VXDBRET_OK},
      {"bit of 2 bytes", "<field name=\"B\" size=\"2\" type=\"BT_Bit\"/>", VXDBRET_CALLBACK_5},
      {"an ordinary field after a conditional one",
       cond + "<field name=\"K\" size=\"1\" type=\"Alphanum\"/>"
              "<field name=\"V\" offset=\"1\" size=\"4\" type=\"Alphanum\" condition=\"1\"/>"
              "<field name=\"AFTER\" size=\"5\" type=\"Alphanum\"/>",
       VXDBRET_CALLBACK_15},
      {"conditional fields last",
       cond + "<field name=\"K\" size=\"1\" type=\"Alphanum\"/>"
              "<field name=\"V\" offset=\"1\" size=\"4\" type=\"Alphanum\" condition=\"1\"/>",
       VXDBRET_OK},
      {"a LOB without its length field", "<field name=\"L\" size=\"10\" type=\"Alphanum\" dbtype=\"clob\"/>",
       VXDBRET_CALLBACK_11},
      {"no fields", "", VXDBRET_CALLBACK_6},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    View v(schema_of(c.fields));
    EXPECT_EQ(v.result, c.result) << (v.doc ? vxxmlGetError(v.doc) ? vxxmlGetError(v.doc) : "" : "");
  }
  View cur(schema_of("<field name=\"C\" size=\"8\" type=\"BT_Currency\"/><field size=\"2\" type=\"Alphanum\"/>"));
  ASSERT_EQ(cur.result, VXDBRET_OK);
  EXPECT_EQ(cur.field(0).type, NativeSigned);
  // The stored 8-byte integer counts ten-thousandths: 12345 reads as 1.2345.
  EXPECT_EQ(cur.field(0).scale, 4);
  EXPECT_EQ(cur.field(0).digits, 20);
  EXPECT_STREQ(cur.entry(1).fsymb, "$000001$");  // a field without a name
  // The second field gives no offset and so starts where the 8 bytes of the currency end.
  EXPECT_EQ(cur.field(1).offset, 8);
  View bit(schema_of("<field name=\"B\" size=\"1\" type=\"BT_Bit\"/>", 1));
  ASSERT_EQ(bit.result, VXDBRET_OK);
  EXPECT_EQ(bit.field(0).type, BinaryUnsigned);
  // A bit turns into a boolean that brings its own true and false bytes, 1 and 0, so it passes the
  // check that refuses a boolean without values.
  EXPECT_EQ(bit.field(0).dbtype, 3);
  ASSERT_TRUE(bit.field(0).truebuf && bit.field(0).falsebuf);
  EXPECT_EQ(bit.field(0).truebuf[0], 1);
  EXPECT_EQ(bit.field(0).falsebuf[0], 0);
}

TEST(SqlViewXdd, AtMost2499VisibleColumnsAndAFiller) {
  struct Case {
    int visible;
    int32_t columns;  // of the layout
    bool filler;
  };
  // Up to 2500 columns are kept as they are. With 2501 the first 2499 stay and one filler takes
  // the rest: 2499 + 1 = 2500 columns.
  const Case kCases[] = {{2500, 2500, false}, {2501, 2500, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.visible);
    std::string fields;
    for (int i = 0; i < c.visible; i++)
      fields += "<field name=\"F" + std::to_string(i) + "\" size=\"1\" type=\"Alphanum\"/>";
    View v(schema_of(fields, c.visible));
    ASSERT_EQ(v.result, VXDBRET_OK);
    ASSERT_EQ(v.ti.dodacount, c.columns);
    const DATOBJ &last = v.entry(c.columns - 1);
    if (c.filler) {
      EXPECT_STREQ(last.fsymb, "VXSQL_FOOTER_FILLER");
      // The fields are one byte wide, so the filler's length equals the number of fields it
      // covers: 2501 - 2499 = 2.
      EXPECT_EQ(last.flen, 2);  // the last two fields folded
      EXPECT_EQ(static_cast<const FIELDINFO *>(last.fusrp)->dbtype, 2);
    } else {
      EXPECT_EQ(std::string(last.fsymb), "F" + std::to_string(c.visible - 1));
    }
  }
}

TEST(SqlIndexes, SegmentModesOfConvertedColumns) {
  struct Case {
    const char *what;
    uint16_t kind, size;
    unsigned char idx;
    int32_t mode_in;
    VXDBRET result;
    int32_t mode_out;
  };
  // Class 'C' picks the mode by the stored kind, and 'B' compares plain bytes. The descending bit
  // must survive the change, and in the refused rows the mode stays as it was passed in.
  const Case kCases[] = {
      {"8-byte float", Float, 8, 'C', VXSEG_REGSEG, VXDBRET_OK, VXSEG_FLTSEG},
      {"16-byte native signed", NativeSigned, 16, 'C', VXSEG_REGSEG, VXDBRET_CALLBACK_5, VXSEG_REGSEG},
      {"native signed, descending", NativeSigned, 4, 'C', VXSEG_REGSEG | VXSEG_DESCENDING, VXDBRET_OK,
       VXSEG_SGNSEG | VXSEG_DESCENDING},
      {"packed signed", SignedComp3, 4, 'C', VXSEG_REGSEG, VXDBRET_OK, VXSEG_GNXSEG},
      {"text keeps case folding apart", Alphanum, 4, 'B', VXSEG_USCHSEG, VXDBRET_OK, VXSEG_UREGSEG},
      {"bytes that sort", NumUnsigned, 4, 'B', VXSEG_INTSEG, VXDBRET_OK, VXSEG_REGSEG},
      {"a date that does not sort", NumUnsigned, 8, 'D', VXSEG_REGSEG, VXDBRET_CALLBACK_12, VXSEG_REGSEG},
      {"not indexable", Alphanum, 4, 0, VXSEG_REGSEG, VXDBRET_CALLBACK_12, VXSEG_REGSEG},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    FIELDINFO fi{};
    fi.type = c.kind, fi.size = c.size, fi.idx_type = c.idx, fi.forced_conv = 15;
    DATOBJ e{};
    e.fusrp = &fi;
    // The smallest field handle the call accepts here: it carries the handle kind and the entry,
    // through which the call reaches the FIELDINFO.
    VXDBFIELD f{};
    f.handle_id = VXDB_FIELD_HANDLE;
    f.dodaptr = &e;
    int32_t mode = c.mode_in;
    EXPECT_EQ(OnFieldFixSegMode(&f, &mode, nullptr, t_signed), c.result);
    EXPECT_EQ(mode, c.mode_out);
  }
}

}  // namespace
