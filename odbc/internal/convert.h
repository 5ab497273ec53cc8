// Rules shared by the SQL type classes: input value lengths and NULLs,
// the server type and C size of each C type, the date and time
// structures moved field by field, piece delivery of texts and bytes, and
// the factories of the four families.
#pragma once

#include <stdint.h>

#include <string>

#include "odbc/internal/types.h"
#include "vxsql/sqltypes.h"

namespace vxodbc {

constexpr int32_t kErrOutOfRange = -53;      // 22003
constexpr int32_t kErrRestrictedType = -25;  // 07006
constexpr int32_t kErrBadNumberText = -35;   // 22018
constexpr int32_t kErrBadDatetime = -94;     // 22007
constexpr int32_t kErrCharsetInternal = -20000;
constexpr int32_t kErrOverflow = -20052;
constexpr int32_t kErrWideToMb = -20239;
constexpr SQLLEN kDelivered = -100;  // offset of a value delivered completely
constexpr int kLongLimit = 65500;    // a value's bytes in one send buffer

// Server type codes of values.
enum ServerType : int {
  kSvChar = 1, kSvNum = 2, kSvShort = 3, kSvInt = 4, kSvReal = 5, kSvDouble = 6, kSvDate = 7, kSvMoney = 8,
  kSvTime = 9, kSvTimestamp = 10, kSvTiny = 11, kSvBinary = 12, kSvBit = 13, kSvLongChar = 14, kSvLongBin = 15,
  kSvBig = 16, kSvNChar = 17, kSvNVarchar = 18, kSvVarchar = 21, kSvBlob = 22, kSvClob = 23, kSvNLong = 24,
  kSvNLong25 = 25, kSvVarbinary = 26,
};

// Families of C types.
bool c_is_int8(int c);
bool c_is_int16(int c);
bool c_is_int32(int c);
bool c_is_int64(int c);
bool c_is_integer(int c);  // 8 to 64 bits
bool c_is_date(int c);
bool c_is_time(int c);
bool c_is_ts(int c);
bool c_is_datetime(int c);
// The server type that stands for a C type in conversions, -1 for none.
int c_server_type(int c_type);
// The StrLen_or_Ind of a fixed-size C target, 0 for text and bytes.
int c_size(int c_type);

// Length of an input value: 1 after setting `indicator` to -1 for a NULL
// value, else 0 with `len`.
int input_length(int c_type, const void *value, const SQLLEN *len_ind, SQLLEN *len, SQLLEN *indicator);

// The C date and time structures as the server's values, field by field
// (milliseconds from the fraction on input). `c_type` must be a date,
// time or timestamp C type; the others leave the fields zero.
tpe_date_t date_of_c(int c_type, const void *value);
tpe_time_t time_of_c(int c_type, const void *value);
tpe_timestamp_t timestamp_of_c(int c_type, const void *value);
// A C value of a fixed type as the server form of its C type, for
// tpe_conv_data (dates and times as the server layouts). `work` holds at
// least 16 bytes; the answer points at the value to convert and its size.
const void *server_form_of_c(int c_type, const void *value, void *work, int *size);
// Writes a server date, time or timestamp into a C structure of `c_type`;
// its C size, or -25 for a structure the value cannot fill. `today` gives
// the date of a time written as a timestamp.
int put_c_datetime(int server_type, const void *server_value, int c_type, void *buffer);

// A fixed-size C target converted from a server value (rule 5 of the
// output conventions): tpe_conv_data into the buffer, the C size as the
// length, next_offset -100.
int deliver_fixed(int server_type, int server_length, const void *value, int c_type, void *buffer, SQLLEN *len_ind,
                  SQLLEN *next_offset);
// The next piece of a text of `total` bytes from `offset` into a buffer
// of `size` bytes with a terminator (rule 1 of the character family).
int deliver_text(const char *text, SQLLEN total, SQLLEN offset, SQLLEN size, void *buffer, SQLLEN *len_ind,
                 SQLLEN *next_offset);
// The same for bytes without a terminator.
int deliver_bytes(const void *bytes, SQLLEN total, SQLLEN offset, SQLLEN size, void *buffer, SQLLEN *len_ind,
                  SQLLEN *next_offset);

// Wide text (SQL_C_WCHAR, UTF-16 in two-byte units) and the server's text
// (UTF-8; a byte that is not part of a UTF-8 sequence reads as Latin-1).
// The byte length of a null-terminated wide text, without the terminator.
SQLLEN wide_nts_bytes(const void *value);
std::string wide_of_text(const char *text, SQLLEN bytes);
std::string text_of_wide(const void *wide, SQLLEN bytes);
// The next piece of a wide text from byte `offset` into a buffer of `size`
// bytes: whole units and a two-byte terminator; the length is in bytes.
int deliver_wide(const std::string &wide, SQLLEN offset, SQLLEN size, void *buffer, SQLLEN *len_ind,
                 SQLLEN *next_offset);

// The families' factories: null for a code of another family.
odbc_data_t *make_char_class(int code);
odbc_data_t *make_num_class(int code);
odbc_data_t *make_date_class(int code);
odbc_data_t *make_bin_class(int code);

// One piece of the long value that `source` (a fetched column's
// reference) names, through the SQL client's get-data request: the request status (0,
// 100, or an error), and `remaining` the bytes the value holds from
// `offset` on (negative for NULL).
int client_getdata(odbc_stmt_t *stmt, const void *source, int kind, int length, int offset, void *destination,
                   int *remaining);

// An exact numeric's text as the SQL client writes it, without
// allocating: its length, or -1 for a value the client must format.
int num_text(const tpe_num_t &num, char *out, size_t cap);

// The driver's SQLSTATE for a conversion failure of the SQL client: an
// overflow is 22003, a text that is not a number 22018, a date or time
// that does not read 22007; other codes stay as they are.
int32_t conversion_error(int32_t code);

}  // namespace vxodbc
