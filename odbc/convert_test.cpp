// The SQL type classes on their own: announcements, input conversions and
// output deliveries of each family, with the worked examples of the
// driver's conversion rules, and the type metadata and handle lists.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "odbc/internal/convert.h"
#include "odbc/internal/handle_list.h"
#include "odbc/internal/typemeta.h"
#include "vxsql/sqlvalues.h"

namespace vxodbc {
namespace {

// Drives the SQL type objects without opening a connection. A type code becomes an object through
// make_type_object; describe_c_param then announces a parameter, cnv_c_to_sql or its numeric form
// turns an application value into server bytes, and cnv_sql_to_c goes the other way. Server values
// are built from text or read back as text with the client's tpe_conv_data, so expected results
// can be written as strings. Successive deliveries are chained by deliver, which feeds the next
// offset of one call into the following one. The last two tests cover type metadata lookups and
// the linked lists, which need no type object.
std::unique_ptr<odbc_data_t> object(int sql_type) { return std::unique_ptr<odbc_data_t>(make_type_object(sql_type)); }

// Two ways of marking a parameter as NULL are tried: no value and no length pointer for the
// announcement, an indicator of SQL_NULL_DATA for the conversion. Both must return 1 and set the
// server indicator to -1.
TEST(Convert, NullInputsAreReportedByEveryClass) {
  // Code -4, SQL_LONGVARBINARY, is left out because its announcement returns 0 for a NULL; it has
  // its own check after the loops.
  const int kTypes[] = {-8, -9, 1, 12, 3, 2, 5, 4, 7, 6, 8, 91, 92, 93, -1, -10, -7, -6, -5, -2, -3};
  const int kCTypes[] = {SQL_C_CHAR, SQL_C_LONG, SQL_C_DOUBLE, SQL_C_TYPE_DATE, SQL_C_BINARY};
  const SQLLEN null_data = SQL_NULL_DATA;
  int32_t v = 7;
  for (int t : kTypes) {
    for (int c : kCTypes) {
      SCOPED_TRACE(std::to_string(t) + " " + std::to_string(c));
      auto o = object(t);
      ASSERT_NE(o, nullptr);
      int st = 0, conv = 0, size = 0, end = 0;
      SQLLEN ind = 0;
      EXPECT_EQ(o->describe_c_param(c, nullptr, nullptr, &st, &conv, &size, &ind), 1);
      EXPECT_EQ(ind, -1);
      // Reset so that the -1 expected below has to come from the conversion and not from the
      // announcement.
      ind = 0;
      char target[64];
      // SQL_NUMERIC needs the column's precision and scale, here 10 and 2, which the common call
      // has no room for. The cast holds only because code 2 yields a sql_num_t.
      int rc = t == SQL_NUMERIC ? static_cast<sql_num_t *>(o.get())->cnv_c_to_sql_num(c, &v, &null_data, 10, 2, 64, 0,
                                                                                       target, &end, &ind)
                                : o->cnv_c_to_sql(c, &v, &null_data, 64, 0, target, &end, &ind);
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(ind, -1);
    }
  }
  // The long binary class announces a NULL with size -1 and result 0.
  auto lvb = object(SQL_LONGVARBINARY);
  int st = 0, conv = 0, size = 0;
  SQLLEN ind = 0;
  EXPECT_EQ(lvb->describe_c_param(SQL_C_BINARY, nullptr, nullptr, &st, &conv, &size, &ind), 0);
  EXPECT_EQ(size, -1);
}

// A row announces one value and checks the server type, the convert flag and the size. Ten
// characters need 11 bytes as text and 14 as binary, where a 4-byte count goes in front; a 64-bit
// integer bound to a character column takes 21.
TEST(Convert, Announcements) {
  struct Case {
    int sql_type, c_type;
    SQLLEN length;  // of the text value, SQL_NTS for the fixed types
    // The server type and the convert flag are compared only when rc is 0; the size is also
    // compared for kErrTruncated.
    int rc, server_type, convert, size;
  };
  // From the worked examples of the character, numeric and binary rules.
  const Case kCases[] = {
      {SQL_CHAR, SQL_C_CHAR, 10, 0, 1, 0, 11},
      {SQL_WCHAR, SQL_C_CHAR, 10, 0, 17, 1, 11},
      {SQL_VARCHAR, SQL_C_SBIGINT, SQL_NTS, 0, 1, 1, 21},
      {SQL_CHAR, SQL_C_SBIGINT, SQL_NTS, 0, 1, 1, 21},
      {SQL_VARCHAR, SQL_C_CHAR, 65501, kErrTruncated, 1, 0, 65501},
      {SQL_LONGVARCHAR, SQL_C_CHAR, 65501, 0, 1, 0, 65501},
      {SQL_INTEGER, SQL_C_LONG, SQL_NTS, 0, 4, 0, 4},
      {SQL_SMALLINT, SQL_C_LONG, SQL_NTS, 0, 3, 1, 2},
      {SQL_SMALLINT, SQL_C_ULONG, SQL_NTS, kErrInconsistentTypes, 0, 0, 0},
      {SQL_INTEGER, SQL_C_DATE, SQL_NTS, kErrRestrictedType, 0, 0, 0},
      {SQL_DOUBLE, SQL_C_TYPE_DATE, SQL_NTS, kErrRestrictedType, 0, 0, 0},
      {SQL_TINYINT, SQL_C_SBIGINT, SQL_NTS, 0, 11, 1, 1},
      {SQL_VARBINARY, SQL_C_BINARY, 10, 0, 12, 1, 14},
      {SQL_BINARY, SQL_C_LONG, SQL_NTS, kErrRestrictedType, 0, 0, 0},
      {SQL_TYPE_DATE, SQL_C_CHAR, 10, 0, 7, 1, 4},
      {SQL_TYPE_TIME, SQL_C_TYPE_DATE, SQL_NTS, kErrRestrictedType, 0, 0, 0},
      {SQL_TYPE_TIMESTAMP, SQL_C_SBIGINT, SQL_NTS, kErrInconsistentTypes, 0, 0, 0},
  };
  // Longer than the largest announced length, 65501, so a class may read that many characters
  // without leaving the string.
  const std::string text(70000, 'x');
  // Eight bytes, enough for the widest fixed C type in the table, SQL_C_SBIGINT.
  int64_t number = 5;
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.sql_type) + " " + std::to_string(c.c_type));
    auto o = object(c.sql_type);
    // conv starts at -1 so that an expected 0 proves the call wrote it.
    int st = 0, conv = -1, size = 0;
    SQLLEN ind = 0;
    const void *value = c.length == SQL_NTS ? static_cast<const void *>(&number) : text.data();
    // Fixed types pass no length pointer, so SQL_NTS in the table is only a marker and does not
    // reach the class.
    const SQLLEN *li = c.length == SQL_NTS ? nullptr : &c.length;
    EXPECT_EQ(o->describe_c_param(c.c_type, value, li, &st, &conv, &size, &ind), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(st, c.server_type);
      EXPECT_EQ(conv, c.convert);
    }
    // 65501 characters are too many for SQL_VARCHAR but accepted for SQL_LONGVARCHAR; the size
    // comes back as 65501 in both cases.
    if (c.rc == 0 || c.rc == kErrTruncated) {
      EXPECT_EQ(size, c.size);
    }
  }
}

// What the server receives for a parameter value.
TEST(Convert, InputConversions) {
  char target[80];
  int end = 0;
  SQLLEN ind = 0;
  // SQL_C_LONG bound to SQL_INTEGER travels as its 4 bytes.
  {
    auto o = object(SQL_INTEGER);
    int32_t v = -77;
    ASSERT_EQ(o->cnv_c_to_sql(SQL_C_LONG, &v, nullptr, 4, 0, target, &end, &ind), 0);
    int32_t got;
    // target is a plain char array, so the value is copied out instead of being read through an
    // int32_t pointer.
    memcpy(&got, target, 4);
    EXPECT_EQ(got, -77);
    // Numbers are never sent in pieces.
    EXPECT_EQ(o->cnv_c_to_sql(SQL_C_LONG, &v, nullptr, 4, 4, target, &end, &ind), kErrOutOfRange);
  }
  // An SQL_NUMERIC_STRUCT of 12345 with sign 0 and scale 2 is -123.45.
  {
    auto o = object(SQL_NUMERIC);
    SQL_NUMERIC_STRUCT ns{};
    // The magnitude is little-endian: 0x39 + 0x30 * 256 = 57 + 12288 = 12345. The 9 in ns.scale
    // must be ignored; the scale of 2 passed to the call places the point.
    ns.val[0] = 0x39, ns.val[1] = 0x30, ns.sign = 0, ns.scale = 9;
    ASSERT_EQ(static_cast<sql_num_t *>(o.get())->cnv_c_to_sql_num(SQL_C_NUMERIC, &ns, nullptr, 10, 2, 20, 0, target,
                                                                   &end, &ind),
              0);
    char text[40] = {};
    // Server type 2 in its 20-byte form is turned back into text, type 1, to compare it as a
    // string.
    ASSERT_EQ(tpe_conv_data(2, 20, target, "", 1, sizeof text, text), 0);
    EXPECT_STREQ(text, "-123.45");
  }
  // A TIMESTAMP_STRUCT's fraction arrives as milliseconds; the escape form
  // gives each class its part.
  {
    // The fraction counts billionths of a second: 123456789 / 1000000 leaves 123 milliseconds.
    TIMESTAMP_STRUCT ts{2024, 2, 29, 13, 45, 7, 123456789};
    tpe_timestamp_t out{};
    ASSERT_EQ(object(SQL_TYPE_TIMESTAMP)->cnv_c_to_sql(SQL_C_TYPE_TIMESTAMP, &ts, nullptr, 10, 0, &out, &end, &ind), 0);
    EXPECT_EQ(out.millisecond, 123);
    // 999999999 must be cut to 999; rounding up would give 1000 milliseconds, a full second that
    // the field cannot express.
    ts.fraction = 999999999;
    tpe_time_t t{};
    ASSERT_EQ(object(SQL_TYPE_TIME)->cnv_c_to_sql(SQL_C_TYPE_TIMESTAMP, &ts, nullptr, 6, 0, &t, &end, &ind), 0);
    EXPECT_EQ(t.millisecond, 999);
    EXPECT_EQ(t.hour, 13);
  }
  struct Text {
    int sql_type;
    const char *text;
    int rc;
    const char *shown;  // the server value as text
  };
  // kTexts keeps a pointer into this string, so it has to outlive the loop.
  static const std::string kLongNumber(400, '1');
  const Text kTexts[] = {
      {SQL_TYPE_DATE, "{ts '2024-02-29 13:45:07'}", 0, "2024-02-29"},
      {SQL_TYPE_TIME, "{ts '2024-02-29 13:45:07'}", 0, "13:45:07.000"},
      {SQL_TYPE_TIMESTAMP, "{ts '2024-02-29 13:45:07'}", 0, "2024-02-29 13:45:07.000"},
      {SQL_TYPE_DATE, "2024-02-29", 0, "2024-02-29"},
      {SQL_TYPE_DATE, "2024-02-30", -20229, nullptr},
      {SQL_INTEGER, "abc", -20232, nullptr},
      // Text longer than the work buffers is refused, never copied past.
      {SQL_INTEGER, "1234567890123456789012345678901234567890", kErrOutOfRange, nullptr},
      {SQL_DOUBLE, kLongNumber.c_str(), kErrOutOfRange, nullptr},
      {SQL_TYPE_DATE, "2024-02-29                                  ", kErrOutOfRange, nullptr},
  };
  for (const Text &c : kTexts) {
    SCOPED_TRACE(c.text);
    auto o = object(c.sql_type);
    // Clears what the previous row left, so that stale bytes cannot pass for this row's result.
    memset(target, 0, sizeof target);
    ASSERT_EQ(o->cnv_c_to_sql(SQL_C_CHAR, c.text, nullptr, sizeof target, 0, target, &end, &ind), c.rc);
    // Rows expected to fail have no server value to read back.
    if (!c.shown) continue;
    char text[40] = {};
    // The server codes are 7 for a date, 9 for a time and 10 for a timestamp, taking 4, 6 and 10
    // bytes in that order.
    const int st = c.sql_type == SQL_TYPE_DATE ? 7 : c.sql_type == SQL_TYPE_TIME ? 9 : 10;
    // MLS prints the milliseconds, so a value given without a fraction reads back with .000.
    const char *pic = st == 7 ? "yyyy-mm-dd" : st == 9 ? "HH24:MI:SS.MLS" : "YYYY-MM-DD HH24:MI:SS.MLS";
    ASSERT_EQ(tpe_conv_data(st, st == 7 ? 4 : st == 9 ? 6 : 10, target, pic, 1, sizeof text, text), 0);
    EXPECT_STREQ(text, c.shown);
  }
  // Binary: a count and the bytes; hexadecimal text is decoded.
  {
    auto o = object(SQL_VARBINARY);
    const SQLLEN ten = 10;
    // The limit of 4 lets only the first 4 of the 10 bytes through; the count in front says 4 and
    // the result is still 0.
    ASSERT_EQ(o->cnv_c_to_sql(SQL_C_BINARY, "0123456789", &ten, 4, 0, target, &end, &ind), 0);
    uint32_t n;
    memcpy(&n, target, 4);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(memcmp(target + 4, "0123", 4), 0);
    // Two digits of either case make one byte, so six digits give a count of 3.
    ASSERT_EQ(o->cnv_c_to_sql(SQL_C_CHAR, "0a1BfF", nullptr, 16, 0, target, &end, &ind), 0);
    memcpy(&n, target, 4);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(memcmp(target + 4, "\x0a\x1b\xff", 3), 0);
    EXPECT_EQ(o->cnv_c_to_sql(SQL_C_CHAR, "0g", nullptr, 16, 0, target, &end, &ind), kErrBadNumberText);
  }
  // A character value into a send buffer that cannot hold it.
  EXPECT_EQ(object(SQL_VARCHAR)->cnv_c_to_sql(SQL_C_CHAR, "abcdef", nullptr, 6, 0, target, &end, &ind), kErrTruncated);
}

// One value delivered into an application buffer in successive calls.
struct Piece {
  SQLLEN buffer;
  // 0 when the value is complete, kErrTruncated when more is left, 100 when nothing was left to
  // deliver.
  int rc;
  const char *out;  // text, or bytes compared over `bytes`
  // What is left before the call, not what the call delivers: 6 and then 3 for six characters
  // through a 4-byte buffer.
  SQLLEN length;
  // 0 compares out as a terminated string instead.
  int bytes;
};

// Replays the calls an application makes for one long value. The offset returned through next goes
// into the following call, so a piece can only be right if the one before it left the correct
// position.
void deliver(odbc_data_t *o, int st, int c, int sl, const void *sv, const std::vector<Piece> &pieces) {
  SQLLEN offset = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    const Piece &p = pieces[i];
    char buf[64];
    memset(buf, '#', sizeof buf);
    // A length no call should return, so an output left unwritten shows up in the comparison.
    SQLLEN li = -77, next = -77;
    int status = 0;
    ASSERT_EQ(o->cnv_sql_to_c(nullptr, 1, st, c, sl, 0, sv, p.buffer, offset, buf, &li, &next, &status), p.rc);
    if (p.rc == 100) {
      EXPECT_EQ(buf[0], '#');  // untouched
      continue;
    }
    // Other errors deliver nothing to compare, and the offset stays where it was.
    if (p.rc != 0 && p.rc != kErrTruncated) continue;
    EXPECT_EQ(li, p.length);
    if (p.bytes) {
      EXPECT_EQ(memcmp(buf, p.out, p.bytes), 0);
    } else if (p.out) {
      EXPECT_STREQ(buf, p.out);
    }
    if (p.rc == 0 || p.rc == kErrTruncated) offset = next;
  }
}

// A text buffer includes the terminator, so 4 bytes carry three characters; binary has none, so 2
// bytes carry two. Once a value is complete, a further call returns 100.
TEST(Convert, PiecesOfTextAndBinary) {
  // "abcdef" into a 4-byte SQL_C_CHAR buffer.
  deliver(object(SQL_VARCHAR).get(), 21, SQL_C_CHAR, 21, "abcdef",
          {{4, kErrTruncated, "abc", 6, 0}, {4, 0, "def", 3, 0}, {4, 100, nullptr, 0, 0}});
  // 0A 1B FF as hexadecimal text, resuming exactly after an odd cut.
  const unsigned char value[] = {3, 0, 0, 0, 0x0a, 0x1b, 0xff};
  // value starts with its 4-byte count, 3, so the server length is 7. As text it is six digits and
  // a terminator, which just fill the 7-byte buffer.
  deliver(object(SQL_BINARY).get(), 12, SQL_C_CHAR, 7, value, {{7, 0, "0a1bff", 6, 0}});
  deliver(object(SQL_BINARY).get(), 12, SQL_C_CHAR, 7, value, {{5, kErrTruncated, "0a1b", 6, 0}, {5, 0, "ff", 2, 0}});
  // Three digits fit, which cuts the byte 1B in half. The next piece starts with its second digit,
  // so the position has to be kept in digits and not in bytes.
  deliver(object(SQL_BINARY).get(), 12, SQL_C_CHAR, 7, value,
          {{4, kErrTruncated, "0a1", 6, 0}, {4, 0, "bff", 3, 0}, {4, 100, nullptr, 0, 0}});
  deliver(object(SQL_BINARY).get(), 12, SQL_C_BINARY, 7, value,
          {{2, kErrTruncated, "\x0a\x1b", 3, 2}, {2, 0, "\xff", 1, 1}, {2, 100, nullptr, 0, 0}});
}

TEST(Convert, WideTextBothWays) {
  // UTF-16 (two-byte units, little-endian) and the server's UTF-8: ASCII,
  // Latin letters, a character beyond the basic plane (a surrogate pair);
  // a server byte that is not UTF-8 reads as its Latin-1 character.
  struct Case {
    std::string text;   // the server's bytes
    std::u16string wide;
    // False where the bytes cannot come back the same, although the characters do.
    bool round_trip;
  };
  const Case kCases[] = {
      {"abc", u"abc", true},
      {"f\xc3\xbcnf", u"f\u00fcnf", true},
      {"\xf0\x9f\x98\x80!", u"\U0001F600!", true},
      {"caf\xe9", u"caf\u00e9", false},  // Latin-1, comes back as UTF-8
      {"", u"", true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string w = wide_of_text(c.text.data(), static_cast<SQLLEN>(c.text.size()));
    ASSERT_EQ(w.size(), c.wide.size() * 2);
    // The two bytes of a unit are compared apart, low byte first, so the check does not depend on
    // the machine's own byte order.
    for (size_t i = 0; i < c.wide.size(); i++) {
      EXPECT_EQ(static_cast<unsigned char>(w[2 * i]), c.wide[i] & 0xFF);
      EXPECT_EQ(static_cast<unsigned char>(w[2 * i + 1]), c.wide[i] >> 8);
    }
    const std::string back = text_of_wide(w.data(), static_cast<SQLLEN>(w.size()));
    // The lone byte E9 returns as the two bytes C3 A9, so that row is not compared.
    if (c.round_trip) {
      EXPECT_EQ(back, c.text);
    }
    // The end mark is a whole zero unit, two bytes; wide_nts_bytes answers in bytes and does not
    // count it.
    std::string nts = w + std::string(2, '\0');
    EXPECT_EQ(wide_nts_bytes(nts.data()), static_cast<SQLLEN>(w.size()));
  }
  // "fünf" in pieces through a 6-byte buffer: two units and the
  // terminator each time, the length the bytes still to come.
  const std::string w = wide_of_text("f\xc3\xbcnf", 5);
  char buf[6];
  SQLLEN li = 0, next = 0;
  // The text is four units, 8 bytes. Two units and their terminator fill the buffer, so the next
  // offset is 4 and the second call reports the 4 bytes left.
  EXPECT_EQ(deliver_wide(w, 0, sizeof buf, buf, &li, &next), kErrTruncated);
  EXPECT_EQ(li, 8);
  EXPECT_EQ(next, 4);
  EXPECT_EQ(memcmp(buf, "f\0\xfc\0\0\0", 6), 0);
  EXPECT_EQ(deliver_wide(w, next, sizeof buf, buf, &li, &next), 0);
  EXPECT_EQ(li, 4);
  // kDelivered takes the place of an offset once the last unit is out.
  EXPECT_EQ(next, kDelivered);
  EXPECT_EQ(memcmp(buf, "n\0f\0\0\0", 6), 0);
  // Through the classes: a wide value into a VARCHAR column is its UTF-8
  // text, and the column's text comes back wide.
  auto v = object(SQL_VARCHAR);
  char out[32] = {};
  int end = 0;
  // The length of a wide value is given in bytes, 8 here, not in units.
  SQLLEN ind = 0, wlen = static_cast<SQLLEN>(w.size());
  ASSERT_EQ(v->cnv_c_to_sql(SQL_C_WCHAR, w.data(), &wlen, sizeof out, 0, out, &end, &ind), 0);
  EXPECT_STREQ(out, "f\xc3\xbcnf");
  char16_t wide_out[8] = {};
  ASSERT_EQ(v->cnv_sql_to_c(nullptr, 1, 21, SQL_C_WCHAR, 6, 0, "f\xc3\xbcnf", sizeof wide_out, 0, wide_out, &li, &next,
                            nullptr),
            0);
  EXPECT_EQ(li, 8);
  // Building the string from the bare pointer also relies on a zero unit ending the text.
  EXPECT_EQ(std::u16string(wide_out), u"f\u00fcnf");
}

// Numbers as text are delivered whole or not at all: -12345 has six characters and needs 7 bytes,
// so a 6-byte buffer is an error and not a truncation.
TEST(Convert, FixedTargetsAndTheirLimits) {
  const int32_t neg = -12345;
  deliver(object(SQL_INTEGER).get(), 4, SQL_C_CHAR, 4, &neg, {{6, kErrOutOfRange, nullptr, 0, 0}});
  deliver(object(SQL_INTEGER).get(), 4, SQL_C_CHAR, 4, &neg, {{7, 0, "-12345", 6, 0}});
  tpe_num_t n{};
  // Builds the server's 20-byte numeric from text; n is read again by the checks further down.
  ASSERT_EQ(tpe_conv_data(1, 6, "123.45", "", 2, 20, &n), 0);
  auto num = object(SQL_NUMERIC);
  // num owns the object; numeric points at the same one for the calls that take precision and
  // scale.
  auto *numeric = static_cast<sql_num_t *>(num.get());
  char buf[32] = {};
  SQLLEN li = 0, next = 0;
  ASSERT_EQ(object(SQL_DECIMAL)->cnv_sql_to_c(nullptr, 1, 2, SQL_C_CHAR, 20, 0, &n, 32, 0, buf, &li, &next, nullptr), 0);
  EXPECT_STREQ(buf, "123.45");
  double d = 0;
  ASSERT_EQ(numeric->cnv_sql_to_c_num(nullptr, 1, 2, SQL_C_DOUBLE, 20, 0, &n, 10, 2, 8, 0, &d, &li, &next), 0);
  EXPECT_DOUBLE_EQ(d, 123.45);
  EXPECT_EQ(li, 8);
  // SQL_C_NUMERIC with the column's scale.
  struct NumCase {
    const char *value;
    int scale;
    int sign;
    uint64_t magnitude;
  };
  // The value is brought to the column's scale and the point dropped: 123.4 at scale 3 gives
  // 123400, while scale 0 loses the .4. A sign of 0 means negative.
  const NumCase kNums[] = {{"123.4", 3, 1, 123400}, {"123.4", 0, 1, 123}, {"-0.5", 2, 0, 50}};
  for (const NumCase &c : kNums) {
    SCOPED_TRACE(c.value);
    tpe_num_t v{};
    ASSERT_EQ(tpe_conv_data(1, static_cast<int>(strlen(c.value)), c.value, "", 2, 20, &v), 0);
    SQL_NUMERIC_STRUCT ns{};
    ASSERT_EQ(numeric->cnv_sql_to_c_num(nullptr, 1, 2, SQL_C_NUMERIC, 20, 0, &v, 10, c.scale, 19, 0, &ns, &li, &next), 0);
    // 19 is the size of the structure: precision, scale and sign at one byte each, plus 16 bytes
    // of magnitude.
    EXPECT_EQ(li, 19);
    EXPECT_EQ(ns.sign, c.sign);
    EXPECT_EQ(ns.scale, c.scale);
    uint64_t m = 0;
    // val holds the lowest byte first, so the loop runs down from the highest of the eight bytes
    // these values can need.
    for (int i = 7; i >= 0; --i) m = m << 8 | ns.val[i];
    EXPECT_EQ(m, c.magnitude);
  }
  // Exact numerics as bytes need the whole 20-byte form.
  EXPECT_EQ(numeric->cnv_sql_to_c_num(nullptr, 1, 2, SQL_C_BINARY, 20, 0, &n, 10, 2, 19, 0, buf, &li, &next), kErrOutOfRange);
  EXPECT_EQ(numeric->cnv_sql_to_c_num(nullptr, 1, 2, SQL_C_BINARY, 20, 0, &n, 10, 2, 20, 0, buf, &li, &next), 0);
  // Bits from text.
  auto ch = object(SQL_CHAR);
  // Starts at 9 so that the 1 below must have been written.
  unsigned char bit = 9;
  ASSERT_EQ(ch->cnv_sql_to_c(nullptr, 1, 1, SQL_C_BIT, 2, 0, "1", 1, 0, &bit, &li, &next, nullptr), 0);
  EXPECT_EQ(bit, 1);
  EXPECT_EQ(ch->cnv_sql_to_c(nullptr, 1, 1, SQL_C_BIT, 2, 0, "2", 1, 0, &bit, &li, &next, nullptr), kErrOutOfRange);
  // A NULL fixed CHAR gives an empty string; a NULL VARCHAR leaves the buffer.
  strcpy(buf, "zz");
  // The -1 after the length is the server's NULL indicator.
  ASSERT_EQ(ch->cnv_sql_to_c(nullptr, 1, 1, SQL_C_CHAR, 2, -1, "", 8, 0, buf, &li, &next, nullptr), 0);
  EXPECT_EQ(li, -1);
  EXPECT_STREQ(buf, "");
  strcpy(buf, "zz");
  ASSERT_EQ(object(SQL_VARCHAR)->cnv_sql_to_c(nullptr, 1, 21, SQL_C_CHAR, 2, -1, "", 8, 0, buf, &li, &next, nullptr), 0);
  EXPECT_STREQ(buf, "zz");
}

TEST(Convert, DatesAndTimesOut) {
  const tpe_date_t date{2024, 2, 29};
  const tpe_time_t time{13, 45, 7, 0, 250};
  // The last field is milliseconds, so 45 must come out as a fraction of 45000000 billionths.
  const tpe_timestamp_t stamp{2024, 2, 29, 13, 45, 7, 0, 45};
  auto d = object(SQL_TYPE_DATE), t = object(SQL_TYPE_TIME), s = object(SQL_TYPE_TIMESTAMP);
  DATE_STRUCT ds{};
  SQLLEN li = 0, next = 0;
  ASSERT_EQ(d->cnv_sql_to_c(nullptr, 1, 7, SQL_C_TYPE_DATE, 4, 0, &date, 6, 0, &ds, &li, &next, nullptr), 0);
  EXPECT_EQ(ds.year, 2024);
  EXPECT_EQ(ds.month, 2);
  EXPECT_EQ(ds.day, 29);
  EXPECT_EQ(li, 6);
  TIMESTAMP_STRUCT ts{};
  ASSERT_EQ(s->cnv_sql_to_c(nullptr, 1, 10, SQL_C_TYPE_TIMESTAMP, 10, 0, &stamp, 16, 0, &ts, &li, &next, nullptr), 0);
  EXPECT_EQ(ts.fraction, 45000000u);
  // Dropping the time of day counts as truncation, yet the length of the date, 6 bytes, is still
  // reported.
  EXPECT_EQ(s->cnv_sql_to_c(nullptr, 1, 10, SQL_C_TYPE_DATE, 10, 0, &stamp, 6, 0, &ds, &li, &next, nullptr), kErrTruncated);
  EXPECT_EQ(li, 6);
  struct Case {
    // Borrowed from d, t and s, which stay alive to the end of the test.
    odbc_data_t *o;
    int st;
    const void *value;
    SQLLEN buffer;
    int rc;
    const char *text;
  };
  const Case kCases[] = {
      {t.get(), 9, &time, 9, kErrTruncated, "13:45:07"},
      {t.get(), 9, &time, 8, kErrOutOfRange, nullptr},
      {t.get(), 9, &time, 13, 0, "13:45:07.250"},
      {d.get(), 7, &date, 10, kErrOutOfRange, nullptr},
      {d.get(), 7, &date, 11, 0, "2024-02-29"},
      {s.get(), 10, &stamp, 20, kErrTruncated, "2024-02-29 13:45:07"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.buffer);
    char buf[40] = {};
    // A time may lose its milliseconds with kErrTruncated but not its seconds: 13:45:07 and the
    // terminator need 9 bytes, so 8 are refused. A date has no part to give up and needs all 11.
    EXPECT_EQ(c.o->cnv_sql_to_c(nullptr, 1, c.st, SQL_C_CHAR, 10, 0, c.value, c.buffer, 0, buf, &li, &next, nullptr), c.rc);
    if (c.text) {
      EXPECT_STREQ(buf, c.text);
    }
  }
  // A time as a timestamp carries today's local date.
  ASSERT_EQ(t->cnv_sql_to_c(nullptr, 1, 9, SQL_C_TYPE_TIMESTAMP, 6, 0, &time, 16, 0, &ts, &li, &next, nullptr), 0);
  // The date depends on the day of the run, so only a lower bound can be checked.
  EXPECT_GT(ts.year, 2000);
  EXPECT_EQ(ts.hour, 13);
}

// The driver's own numeric text against the client's, over values of
// every sign, exponent and length.
TEST(Convert, NumericTextMatchesTheClient) {
  std::vector<std::string> values = {"0", "-0", "0.5", "-0.5", "123.45", "-123.45", "100", "1000000", "0.001",
                                     "-99.99", "12345678901234567890.12", "0.000000001", "99999999999999999999999999999999",
                                     "-1", "10.10", "1e-30", "-7.0001"};
  // A step adds three texts; -1993 gives -1993.93, -1993005979 and 0.01993.
  for (int i = -2000; i <= 2000; i += 7) {
    values.push_back(std::to_string(i) + "." + std::to_string(std::abs(i) % 100));
    values.push_back(std::to_string(i * 1000003LL));
    values.push_back("0.0" + std::to_string(std::abs(i)));
  }
  size_t compared = 0;
  for (const std::string &t : values) {
    SCOPED_TRACE(t);
    tpe_num_t n{};
    // A text the client itself refuses offers nothing to compare.
    if (tpe_conv_data(1, static_cast<int>(t.size()), t.c_str(), "", 2, 20, &n) != 0) continue;
    ++compared;
    char mine[300], theirs[300] = {};
    ASSERT_GE(num_text(n, mine, sizeof mine), 0);
    ASSERT_EQ(tpe_convnumtohost(&n, "", 1, sizeof theirs, theirs), 0);
    EXPECT_STREQ(mine, theirs);
  }
  // Keeps the test from passing by skipping its work: no more than two values may be left out.
  EXPECT_GT(compared, values.size() - 3);  // all but the ones out of range
}

TEST(TypeMeta, NamesSizesChecksAndMaps) {
  char name[8];
  int16_t len = 0;
  // Four bytes hold three letters and the terminator; the result 1 reports the cut, and len gives
  // the full length of 5.
  EXPECT_EQ(get_sql_type_name(1, 4, name, &len, 0), 1);
  EXPECT_STREQ(name, "NCH");
  EXPECT_EQ(len, 5);
  EXPECT_EQ(get_sql_type_name(-4, 8, name, &len, 22), 0);
  EXPECT_STREQ(name, "BLOB");
  // With 15 as the last argument the same type has another name, ten characters long, which 8
  // bytes cannot hold.
  EXPECT_EQ(get_sql_type_name(-4, 8, name, &len, 15), 1);
  EXPECT_EQ(len, 10);
  int32_t size = 0;
  EXPECT_EQ(get_display_size(2, 20, 10, 0, &size), 0);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(get_display_size(12, 20, 16, 0, &size), 0);
  // Two hexadecimal digits for each of the 16 bytes.
  EXPECT_EQ(size, 32);
  EXPECT_EQ(get_display_size(19, 0, 0, 0, &size), kErrInconsistentTypes);
  EXPECT_EQ(check_c_sql_compat(SQL_C_LONG, SQL_TYPE_DATE), kErrRestricted);
  EXPECT_EQ(check_c_sql_compat(SQL_C_SBIGINT, SQL_TYPE_DATE), kErrInconsistentTypes);
  EXPECT_EQ(check_sql_precision(SQL_TYPE_TIMESTAMP, 15), kErrBadPrecision);
  EXPECT_EQ(check_sql_scale(SQL_TYPE_TIMESTAMP, -1), kErrBadScale);
  EXPECT_EQ(check_c_type(1234), kErrBadCType);
  int out = 0;
  server_to_sql_type(9, 1, &out, 3, 0);
  EXPECT_EQ(out, 92);
  // The second argument picks the numbering: for server code 9, a 1 gives 92 and a 0 gives 9 back.
  server_to_sql_type(9, 0, &out, 3, 0);
  EXPECT_EQ(out, 9);
  // 55 shows that a server code without a mapping leaves the output untouched.
  out = 55;
  server_to_sql_type(19, 1, &out, 3, 0);
  EXPECT_EQ(out, 55);
  int16_t c = 0;
  EXPECT_EQ(get_default_c_type(-5, &c), 0);
  EXPECT_EQ(c, SQL_C_SBIGINT);
  // 0 means equal, with case ignored, so the result must not be used as a truth value.
  EXPECT_EQ(keyword_equal("Dsn", "DSN"), 0);
  EXPECT_EQ(keyword_equal("DS", "DSN"), 0xffff);
  EXPECT_STREQ(get_driver_version(), "3.0.2.954(Build-230625)");
}

TEST(HandleList, AppendRemoveAndIterate) {
  // These nodes carry their own link; the items further down are plain ints, which have none.
  struct Node {
    Node *next;
    int id;
  } a{nullptr, 1}, b{nullptr, 2}, c{nullptr, 3}, stray{nullptr, 9};
  handle_list_t l{};
  ASSERT_EQ(list_append_node(&l, &a), 0);
  ASSERT_EQ(list_append_node(&l, &b), 0);
  ASSERT_EQ(list_append_node(&l, &c), 0);
  EXPECT_EQ(list_count(&l), 3);
  // -2 reports something that is not in the list, and the count stays as it was.
  EXPECT_EQ(list_remove_node(&l, &stray), -2);
  EXPECT_EQ(list_count(&l), 3);
  ASSERT_EQ(list_remove_node(&l, &c), 0);  // the tail: its predecessor becomes the tail
  EXPECT_EQ(l.tail, &b);
  ASSERT_EQ(list_remove_node(&l, &a), 0);
  ASSERT_EQ(list_remove_node(&l, &b), 0);
  // Taking out the last node must clear head, tail and cursor together, or a later call could
  // follow a pointer to a node no longer in the list.
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.cursor, nullptr);
  EXPECT_EQ(l.tail, nullptr);
  handle_list_t items{};
  int x = 1, y = 2;
  ASSERT_EQ(list_append_item(&items, &x), 0);
  ASSERT_EQ(list_append_item(&items, &y), 0);
  // 0 means found.
  EXPECT_EQ(list_has_item(&items, &x), 0);
  // With no cursor the iteration starts again at the head, and a further call moves on by one.
  items.cursor = nullptr;
  EXPECT_EQ(list_next_item(&items), &x);
  EXPECT_EQ(list_next_item(&items), &y);
  EXPECT_EQ(list_remove_item(&items, &x), 0);
  EXPECT_EQ(list_remove_item(&items, &x), -2);
  EXPECT_EQ(list_remove_item(&items, &y), 0);
  EXPECT_EQ(list_count(&items), 0);
}

}  // namespace
}  // namespace vxodbc
