// Field extras, default values and pad characters: padding and its
// removal, and the resources written at create and read at open against
// our server, short and old resources among them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxfile.h"
#include "vexel/vxres.h"

namespace {

using standin_test::StandIn;

TEST(VxdbPad, PadAndTrim) {
  struct Case {
    const char *what;
    const char *in;
    int32_t size, len;
    char pad, dlm;
    const char *padded;  // the field after padding, size bytes
    int32_t trimmed;     // the length the trim gives back, -1: left as it was
  };
  // A 10-byte field holding 4 characters: five pads and the delimiter.
  const Case kCases[] = {
      {"blank, zero delimiter", "abcd", 10, 4, ' ', '\0', "abcd     \0", 4},
      {"star, bar", "ab", 6, 2, '*', '|', "ab***|", 2},
      {"full field", "abcdef", 6, 6, ' ', '|', "abcdef", -1},
      {"one short", "abcde", 6, 5, ' ', '|', "abcde|", 5},
      {"negative length", "abc", 6, -1, ' ', '|', "abc\0\0\0", -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    char f[16] = {0};
    std::memcpy(f, c.in, std::strlen(c.in));
    ASSERT_EQ(_vxdbPadField(f, c.size, c.len, c.pad, c.dlm), VXDBRET_OK);
    EXPECT_EQ(std::string(f, static_cast<size_t>(c.size)), std::string(c.padded, static_cast<size_t>(c.size)));
    int32_t len = 77;
    ASSERT_EQ(_vxdbTrimField(f, c.size, &len, c.pad, c.dlm), VXDBRET_OK);
    if (c.trimmed < 0) {
      EXPECT_EQ(len, 77);
      EXPECT_EQ(std::string(f, static_cast<size_t>(c.size)), std::string(c.padded, static_cast<size_t>(c.size)));
    } else {
      EXPECT_EQ(len, c.trimmed);
      EXPECT_EQ(std::string(f), std::string(c.in, static_cast<size_t>(c.trimmed)));
    }
  }
  EXPECT_EQ(_vxdbPadField(nullptr, 4, 1, ' ', 0), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbTrimField(nullptr, 4, nullptr, ' ', 0), VXDBRET_NULARG);
}

TEST(VxdbPad, SchemaSegmentModes) {
  struct Case {
    int32_t mode;
    bool schema;
  };
  // The option bits 16 to 128 and everything above 256 are ignored.
  const Case kCases[] = {{12, true},  {13, true},        {14, true},  {15, true},  {12 + 16, true},
                         {15 + 128, true}, {257, true},  {257 + 64, true}, {256, false}, {0, false},
                         {11, false}, {12 + 512, true}, {4, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(_vxdbIsSCHSEG(c.mode) != 0, c.schema);
  }
}

class VxdbFldx : public vxdb_test::StandInSession {
 protected:
  // A table of three fields: code (10 bytes), qty and price.
  VXHANDLE three_fields(int mode, const char *name = "items") {
    VXHANDLE t = vxdbAllocTable(session_);
    if (!t) return nullptr;
    VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
    VXHANDLE qty = vxdbAddField(t, "qty", VX_INT4, 4);
    VXHANDLE price = vxdbAddField(t, "price", VX_NUMBER, 32);
    if (!code || !qty || !price) return nullptr;
    EXPECT_EQ(vxdbCreateTable(t, name, static_cast<VXCREATE_MODE>(mode)), VXDBRET_OK);
    return t;
  }
  // Replaces resource (1, number) of the closed table's data file by the
  // given bytes (none: only removed).
  void replace_resource(const char *file, uint32_t number, const std::vector<unsigned char> &bytes) {
    int32_t datno = OPNRFILX(-1, file, 0, "");
    ASSERT_GE(datno, 0);
    unsigned char key[20] = {0};
    uint32_t type = 1;
    std::memcpy(key, &type, 4);
    std::memcpy(key + 4, &number, 4);
    unsigned char buf[4096];
    if (GETRES(static_cast<FILNO>(datno), key, buf, sizeof buf, VX_RES_BYNUM) != 0) {
      ASSERT_EQ(DELRES(static_cast<FILNO>(datno), key), 0);
    }
    if (!bytes.empty()) {
      std::vector<unsigned char> b = bytes;
      ASSERT_EQ(ADDRES(static_cast<FILNO>(datno), b.data(), static_cast<VRLEN>(b.size())), 0);
    }
    ASSERT_EQ(CLRFIL(static_cast<FILNO>(datno)), 0);
  }
};

// A resource header: type 1, the number, the name, the version, all in
// this client's (the server's, here) order.
std::vector<unsigned char> head(uint32_t number, const char *name, int32_t version) {
  std::vector<unsigned char> b(20, 0);
  uint32_t type = 1;
  std::memcpy(b.data(), &type, 4);
  std::memcpy(b.data() + 4, &number, 4);
  std::memcpy(b.data() + 8, name, std::strlen(name));
  std::memcpy(b.data() + 16, &version, 4);
  return b;
}

void put_entry(std::vector<unsigned char> &b, int16_t nullflag, uint16_t prec, int16_t scale, int16_t bin,
               int32_t deflen = 0, int16_t deftype = 0) {
  unsigned char e[32] = {0};
  std::memcpy(e, &nullflag, 2);
  std::memcpy(e + 2, &prec, 2);
  std::memcpy(e + 4, &scale, 2);
  std::memcpy(e + 6, &bin, 2);
  std::memcpy(e + 8, &deflen, 4);
  std::memcpy(e + 12, &deftype, 2);
  b.insert(b.end(), e, e + 32);
}

// Properties, defaults and pad characters set before the create are
// found again after the open.
TEST_F(VxdbFldx, PropertiesDefaultsAndPadRoundTrip) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE qty = vxdbAddField(t, "qty", VX_INT4, 4);
  VXHANDLE price = vxdbAddField(t, "price", VX_NUMBER, 32);
  VXHANDLE made = vxdbAddField(t, "made", VX_INT4, 4);
  ASSERT_TRUE(code && qty && price && made);
  ASSERT_EQ(vxdbSetFieldNullFlag(code, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldBinaryFlag(code, VXDB_FIELDFLAG_USER10), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldPrecision(price, 12), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldScale(price, 3), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldDefaultValue(code, "ABC", 3), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldDefaultValue(price, "12.5", 4), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldDefaultValueType(made, VXDEF_SYSDATE), VXDBRET_OK);
  ASSERT_EQ(vxdbSetPadChar(t, '*', '|'), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "items", VXCREATE_NORMAL), VXDBRET_OK);
  char pc = 0, dc = 0;
  ASSERT_EQ(vxdbGetPadChar(t, &pc, &dc), VXDBRET_OK);
  EXPECT_EQ(pc, 0);  // the handle was reset by the create
  ASSERT_EQ(vxdbOpenTable(t, "items", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbGetTableFieldCount(t), 4);
  code = vxdbGetFieldByName(t, "code");
  price = vxdbGetFieldByName(t, "price");
  made = vxdbGetFieldByName(t, "made");
  qty = vxdbGetFieldByName(t, "qty");
  auto *fc = static_cast<pVXDBFIELD>(code);
  EXPECT_EQ(fc->nonull, 1);
  EXPECT_EQ(fc->binflag, VXDB_FIELDFLAG_USER10);
  EXPECT_EQ(vxdbGetFieldPrecision(price), 12);
  EXPECT_EQ(vxdbGetFieldScale(price), 3);
  int32_t len = 0;
  const char *v = vxdbGetFieldDefaultValue(code, &len);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v, static_cast<size_t>(len)), "ABC");
  v = vxdbGetFieldDefaultValue(price, &len);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v, static_cast<size_t>(len)), "12.5");
  EXPECT_EQ(vxdbGetFieldDefaultValueType(made), VXDEF_SYSDATE);
  EXPECT_EQ(vxdbGetFieldDefaultValueType(qty), VXDEF_NODFLT);
  EXPECT_EQ(static_cast<pVXDBFIELD>(made)->flags, 0u);
  ASSERT_EQ(vxdbGetPadChar(t, &pc, &dc), VXDBRET_OK);
  EXPECT_EQ(pc, '*');
  EXPECT_EQ(dc, '|');
  unsigned char pad[VXDB_PADRES_SIZE];
  ASSERT_EQ(_vxdbGetPadResource(t, pad, 0), VXDBRET_OK);
  EXPECT_EQ(std::memcmp(pad + 8, "PX!DPAD", 8), 0);
  int32_t version, low;
  std::memcpy(&version, pad + 16, 4);
  std::memcpy(&low, pad + 24, 4);
  EXPECT_EQ(version, 2);
  EXPECT_NE(low, 0);  // the resource's position
  // A new pair reaches the file; the handle keeps its own until reopened.
  ASSERT_EQ(vxdbUpdatePadChar(t, '#', '!', 0), VXDBRET_OK);
  ASSERT_EQ(vxdbGetPadChar(t, &pc, &dc), VXDBRET_OK);
  EXPECT_EQ(pc, '*');
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "items", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbGetPadChar(t, &pc, &dc), VXDBRET_OK);
  EXPECT_EQ(pc, '#');
  EXPECT_EQ(dc, '!');
  EXPECT_EQ(_vxdbGetPadResource(t, nullptr, 0), VXDBRET_NULARG);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// Without default values only the field-extras resource is written; a
// file without any of them opens with plain fields and no pad resource.
TEST_F(VxdbFldx, NoDefaultsNoDefaultValuesResource) {
  VXHANDLE t = three_fields(VXCREATE_NORMAL);
  ASSERT_NE(t, nullptr);
  int32_t datno = OPNRFILX(-1, "items.dat", 0, "");
  ASSERT_GE(datno, 0);
  unsigned char key[20] = {0}, buf[512];
  uint32_t type = 1, number = 4;
  std::memcpy(key, &type, 4);
  std::memcpy(key + 4, &number, 4);
  EXPECT_EQ(GETRES(static_cast<FILNO>(datno), key, buf, sizeof buf, VX_RES_BYNUM), 0);
  number = 1;
  std::memcpy(key + 4, &number, 4);
  EXPECT_NE(GETRES(static_cast<FILNO>(datno), key, buf, sizeof buf, VX_RES_BYNUM), 0);
  EXPECT_EQ(std::memcmp(buf + 8, "PX!DFLD", 8), 0);
  ASSERT_EQ(CLRFIL(static_cast<FILNO>(datno)), 0);
  // Both resources gone: the open still succeeds.
  replace_resource("items.dat", 1, {});
  replace_resource("items.dat", 2, {});
  ASSERT_EQ(vxdbOpenTable(t, "items", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFieldCount(t), 3);
  unsigned char pad[VXDB_PADRES_SIZE];
  EXPECT_EQ(_vxdbGetPadResource(t, pad, 0), 408);
  // The pad update adds the resource when there is none.
  ASSERT_EQ(vxdbUpdatePadChar(t, '-', '.', 0), VXDBRET_OK);
  ASSERT_EQ(_vxdbGetPadResource(t, pad, 0), VXDBRET_OK);
  int32_t pc;
  std::memcpy(&pc, pad + 28, 4);
  EXPECT_EQ(pc, '-');
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// Resources that do not hold what they claim make the open fail with
// VXDBRET_INTERNAL; nothing is read past them.
TEST_F(VxdbFldx, ShortResourcesRefused) {
  VXHANDLE t = three_fields(VXCREATE_NORMAL);
  ASSERT_NE(t, nullptr);
  struct Case {
    const char *what;
    std::vector<unsigned char> fldx, defaults;  // empty defaults: none
  };
  std::vector<unsigned char> two = head(1, "PX!DFLD", 6);
  put_entry(two, 0, 0, 0, 0);
  put_entry(two, 0, 0, 0, 0);
  std::vector<unsigned char> claims = head(1, "PX!DFLD", 6);
  put_entry(claims, 0, 0, 0, 0, 8, 1);  // eight bytes of default value
  put_entry(claims, 0, 0, 0, 0);
  put_entry(claims, 0, 0, 0, 0);
  std::vector<unsigned char> defaults = head(4, "PX!DFL2", 0);
  defaults.insert(defaults.end(), {'a', 'b', 'c'});
  std::vector<unsigned char> negative = head(1, "PX!DFLD", 6);
  put_entry(negative, 0, 0, 0, 0, -1, 1);
  put_entry(negative, 0, 0, 0, 0);
  put_entry(negative, 0, 0, 0, 0);
  std::vector<unsigned char> cut = head(1, "PX!DFLD", 6);
  put_entry(cut, 0, 0, 0, 0);
  put_entry(cut, 0, 0, 0, 0);
  put_entry(cut, 0, 0, 0, 0);
  cut.resize(cut.size() - 1);
  const Case kCases[] = {
      {"two entries for three fields", two, {}},
      {"a default longer than the values", claims, defaults},
      {"a default without any values", claims, {}},
      {"a negative default length", negative, defaults},
      {"the last entry cut short", cut, {}},
      {"shorter than its header", {1, 0, 0, 0, 1, 0, 0, 0, 'P', 'X', '!', 'D', 'F', 'L', 'D', 0}, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    replace_resource("items.dat", 1, c.fldx);
    replace_resource("items.dat", 4, c.defaults);
    EXPECT_EQ(vxdbOpenTable(t, "items", VXOPEN_NORMAL), VXDBRET_INTERNAL);
    EXPECT_FALSE(vxdbIsActiveTable(t));
  }
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// Older formats: version 2 kept one entry per schema entry (the hidden
// fields' entries are passed over, and no binary flag); version 5 had no
// default type (a value of non-zero length is a literal).
TEST_F(VxdbFldx, OlderVersionsRead) {
  VXHANDLE t = three_fields(VXCREATE_NOROWID);
  ASSERT_NE(t, nullptr);
  // The schema: $DELFLD$, $NULFLD$, code, qty, price.
  std::vector<unsigned char> v2 = head(1, "PX!DFLD", 2);
  put_entry(v2, 9, 9, 9, 0);  // $DELFLD$
  put_entry(v2, 9, 9, 9, 0);  // $NULFLD$
  put_entry(v2, 1, 10, 0, 5);
  put_entry(v2, 0, 4, 0, 5);
  put_entry(v2, 1, 15, 2, 5);
  replace_resource("items.dat", 1, v2);
  ASSERT_EQ(vxdbOpenTable(t, "items", VXOPEN_NORMAL), VXDBRET_OK);
  auto *code = static_cast<pVXDBFIELD>(vxdbGetFieldByName(t, "code"));
  VXHANDLE price = vxdbGetFieldByName(t, "price");
  EXPECT_EQ(code->nonull, 1);
  EXPECT_EQ(vxdbGetFieldPrecision(price), 15);
  EXPECT_EQ(vxdbGetFieldScale(price), 2);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  std::vector<unsigned char> v5 = head(1, "PX!DFLD", 5);
  put_entry(v5, 0, 0, 0, 0, 2, 0);
  put_entry(v5, 0, 0, 0, 0);
  put_entry(v5, 0, 0, 0, 0, 3, 0);
  std::vector<unsigned char> defaults = head(4, "PX!DFL2", 0);
  defaults.insert(defaults.end(), {'x', 'y', '1', '.', '5'});
  replace_resource("items.dat", 1, v5);
  replace_resource("items.dat", 4, defaults);
  ASSERT_EQ(vxdbOpenTable(t, "items", VXOPEN_NORMAL), VXDBRET_OK);
  int32_t len = 0;
  const char *v = vxdbGetFieldDefaultValue(vxdbGetFieldByName(t, "code"), &len);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v, static_cast<size_t>(len)), "xy");
  v = vxdbGetFieldDefaultValue(vxdbGetFieldByName(t, "price"), &len);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v, static_cast<size_t>(len)), "1.5");
  EXPECT_EQ(vxdbGetFieldDefaultValueType(vxdbGetFieldByName(t, "qty")), VXDEF_NODFLT);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// Resources kept by others that are too short for a name's zero, or
// whose name does not end inside them, are refused; the next one reads.
TEST_F(VxdbFldx, MalformedResourcesRefused) {
  VXHANDLE t = three_fields(VXCREATE_NORMAL);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "items", VXOPEN_NORMAL), VXDBRET_OK);
  FILNO datno = static_cast<FILNO>(vxdbGetDatno(t));
  struct Case {
    const char *what;
    uint32_t number;
    std::vector<unsigned char> tail;  // after type 0 and the number
  };
  const Case kCases[] = {
      {"type and number only", 1, {}},
      {"a name without its zero", 2, {'a', 'b', 'c', 'd'}},
  };
  for (const Case &c : kCases) {
    std::vector<unsigned char> b(8, 0);
    std::memcpy(b.data() + 4, &c.number, 4);
    b.insert(b.end(), c.tail.begin(), c.tail.end());
    ASSERT_EQ(ADDRES(datno, b.data(), static_cast<VRLEN>(b.size())), 0) << c.what;
  }
  VXHANDLE r = vxdbAllocResource(t, 0, 0, nullptr);
  ASSERT_NE(r, nullptr);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vxdbFindResource(r, 0, c.number, 0), VXDBRET_INTERNAL);
  }
  EXPECT_EQ(vxdbFirstResource(r, 0), VXDBRET_INTERNAL);
  // A sound one beside them reads whole.
  VXHANDLE ok = vxdbAllocResource(t, 0, 3, "fine");
  ASSERT_NE(ok, nullptr);
  ASSERT_EQ(vxdbAddResource(ok, "data", 4), VXDBRET_OK);
  ASSERT_EQ(vxdbFindResource(r, 0, 3, 0), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetResourceName(r), "fine");
  EXPECT_EQ(vxdbGetResourceDataLength(r), 4);
  EXPECT_EQ(vxdbFreeResource(ok), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeResource(r), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// String encodings travel in the "PX!TATT" document and come back at
// open; stored documents follow the key rule.
TEST_F(VxdbFldx, ExtendedInformation) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE name = vxdbAddField(t, "name", VX_FSTRING, 20);
  ASSERT_NE(vxdbAddField(t, "qty", VX_INT4, 4), nullptr);
  ASSERT_NE(vxdbAddField(t, "note", VX_FSTRING, 10), nullptr);
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(vxdbSetFieldStringEncoding(name, "UTF-8"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "enc", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "enc", VXOPEN_NORMAL), VXDBRET_OK);
  const char *e = vxdbGetFieldStringEncoding(vxdbGetFieldByName(t, "name"));
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "UTF-8");
  EXPECT_EQ(vxdbGetFieldStringEncoding(vxdbGetFieldByName(t, "qty")), nullptr);
  // The plain form, without spaces.
  unsigned char buf[512] = {0};
  unsigned char key[20] = {0};
  uint32_t type = 1, number = 5;
  std::memcpy(key, &type, 4);
  std::memcpy(key + 4, &number, 4);
  ASSERT_NE(GETRES(static_cast<FILNO>(vxdbGetDatno(t)), key, buf, sizeof buf, VX_RES_BYNUM), 0);
  EXPECT_EQ(std::memcmp(buf + 8, "PX!TATT", 8), 0);
  EXPECT_STREQ(reinterpret_cast<const char *>(buf + 20),
               "{\"Fields\":[{\"Fieldname\":\"name\",\"Encoding\":\"UTF-8\"}]}");
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  struct Case {
    const char *what;
    int32_t version;
    const char *doc;
    VXDBRET open;
  };
  const Case kCases[] = {
      {"a lower-case key is passed over", 1, "{\"Fields\":[],\"comment\":\"x\"}", VXDBRET_OK},
      {"inside a field too", 1, "{\"Fields\":[{\"Fieldname\":\"name\",\"note\":1}]}", VXDBRET_OK},
      {"an upper-case key is refused", 1, "{\"Fields\":[],\"Comment\":\"x\"}", VXDBRET_NOTSUPPORTED},
      {"inside a field too", 1, "{\"Fields\":[{\"Fieldname\":\"name\",\"Note\":1}]}", VXDBRET_NOTSUPPORTED},
      {"a field without its name", 1, "{\"Fields\":[{\"Encoding\":\"UTF-8\"}]}", VXDBRET_INTERNAL},
      {"an encoding that is no text", 1, "{\"Fields\":[{\"Fieldname\":\"name\",\"Encoding\":7}]}",
       VXDBRET_INTERNAL},
      {"a field the table lacks", 1, "{\"Fields\":[{\"Fieldname\":\"gone\",\"Encoding\":\"A\"}]}",
       VXDBRET_NOTFIELD},
      {"no JSON", 1, "{\"Fields\":[", VXDBRET_INTERNAL},
      {"another version", 2, "{\"Fields\":[]}", VXDBRET_NOTSUPPORTED},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> b = head(5, "PX!TATT", c.version);
    b.insert(b.end(), c.doc, c.doc + std::strlen(c.doc) + 1);
    replace_resource("enc.dat", 5, b);
    EXPECT_EQ(vxdbOpenTable(t, "enc", VXOPEN_NORMAL), c.open);
    if (c.open == VXDBRET_OK) {
      EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    }
  }
  // No document at all: the table opens as it is.
  replace_resource("enc.dat", 5, {});
  ASSERT_EQ(vxdbOpenTable(t, "enc", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldStringEncoding(vxdbGetFieldByName(t, "name")), nullptr);
  // Written again with update: added, as there was none.
  ASSERT_EQ(vxdbSetFieldStringEncoding(vxdbGetFieldByName(t, "note"), "ASCII"), VXDBRET_OK);
  ASSERT_EQ(_vxdbPutTblXtdInfo(t, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "enc", VXOPEN_NORMAL), VXDBRET_OK);
  e = vxdbGetFieldStringEncoding(vxdbGetFieldByName(t, "note"));
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "ASCII");
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A server working most significant byte first gets the version and the
// entries in its order; they read back the same.

TEST(VxdbFldxFlavour, ServerOrderOnTheWayOutAndBack) {
  StandIn srv({"--flavour", "1"});
  VXDBRET st = -1;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbLogon(s, srv.name().c_str(), "alice", "secret"), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(s);
  ASSERT_NE(t, nullptr);
  VXHANDLE price = vxdbAddField(t, "price", VX_NUMBER, 32);
  ASSERT_NE(price, nullptr);
  ASSERT_EQ(vxdbSetFieldPrecision(price, 0x0102), VXDBRET_OK);
  ASSERT_EQ(vxdbSetPadChar(t, '*', '|'), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "big", VXCREATE_NORMAL), VXDBRET_OK);
  std::string stored = standin_test::slurp(srv.dir() + "/big.dat");
  // "PX!DFLD", the version 6 most significant byte first, then the
  // entry's null flag 0 and precision 0x0102.
  std::string fldx("PX!DFLD\0\0\0\0\x06\0\0\x01\x02", 16);
  EXPECT_NE(stored.find(fldx), std::string::npos);
  ASSERT_EQ(vxdbOpenTable(t, "big", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldPrecision(vxdbGetFieldByName(t, "price")), 0x0102);
  char pc = 0, dc = 0;
  ASSERT_EQ(vxdbGetPadChar(t, &pc, &dc), VXDBRET_OK);
  EXPECT_EQ(pc, '*');
  EXPECT_EQ(dc, '|');
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
  vxThrdTerm();
}

}  // namespace
