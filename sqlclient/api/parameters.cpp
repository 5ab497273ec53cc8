// Direct API parameters: their descriptions, the setters of the current
// batch row (typed, as text, or through a conversion), long values in
// pieces, and the value operations the API exports.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "sqlclient/internal/sqlda_owner.h"
#include "sqlclient/internal/vxsql_api.h"
#include "vxsql/sqlvalues.h"

using namespace vxsql;

namespace {

// Items whose mode is input, input and output, or output.
int count_params(const sqlda *a) {
  int n = 0;
  for (int i = 0; i < a->sqld; ++i) {
    // Without a mode array every item counts as a parameter.
    const int m = a->sqlparammode ? a->sqlparammode[i] : 1;
    if (m == 1 || m == 2 || m == 4) ++n;
  }
  return n;
}

// The upper bound is the parameter count, not sqld, and the first call may compute it. Nothing is
// recorded on failure; the setters add their own message.
bool param_ok(tagVXSQLCMD *cmd, int i) {
  if (!cmd || !cmd->params) return false;
  return i >= 0 && i < vxsqlGetParameterCount(cmd);
}

// The same four types that vxsqlGetField treats as text columns.
bool is_text_type(int t) { return t == TPE_CHARACTER || t == TPE_VARCHAR || t == 17 || t == 18; }

// Batch rows lie sqllen bytes apart in the parameter's buffer: with sqllen 20, row 2 starts at
// byte 40. Take the address after any call of widen(), because both the buffer and the row
// distance may change there.
char *row_slot(tagVXSQLCMD *cmd, int i) {
  sqlda *a = cmd->params;
  return a->sqldata[i] + static_cast<size_t>(cmd->batch_index) * static_cast<size_t>(a->sqllen[i]);
}

// Returns a reference so that the same helper reads and writes the indicator. The caller must
// first make sure that the array exists and that batch_index is below batch_size.
int16_t &row_ind(tagVXSQLCMD *cmd, int i) { return cmd->params->sqlind[i][cmd->batch_index]; }

// The conversion path of a setter: the value as text, then stored by
// the parameter's described type.
int set_converted(tagVXSQLCMD *cmd, int i, int type, int length, const void *data) {
  char small[128];
  int rc = vxsqlConvert(type, data, length, "", TPE_VARCHAR, small, sizeof small);
  // vxsqlSetParameterAsString stores the text under the described type, for which checkType
  // returns 1, so the call back into vxsqlSetParameter does not convert again. An INTEGER 42 for a
  // VARCHAR parameter becomes "42", stored with its terminator as 3 bytes.
  if (rc == 0) return vxsqlSetParameterAsString(cmd, i, small);
  // Only a text that does not fit is worth a second try with the large buffer.
  if (rc != kApiNoFit) return record_error(cmd->conn, rc, "parameter type conversion error");
  std::unique_ptr<char[]> big(new (std::nothrow) char[65501]);
  if (!big) return record_error(cmd->conn, kApiNoMemory, "not enough memory to perform parameter type conversion");
  rc = vxsqlConvert(type, data, length, "", TPE_VARCHAR, big.get(), 65501);
  if (rc != 0) return record_error(cmd->conn, rc, "parameter type conversion error");
  return vxsqlSetParameterAsString(cmd, i, big.get());
}

// Enlarges the parameter's field for the whole batch, not just for the current row, and notes the
// new size in sqlbuflen, which changes only after the expansion has succeeded.
int widen(tagVXSQLCMD *cmd, int i, int n) {
  if (vxsqlExpandSqldaDataFieldSize(cmd->params, i, n) != 0)
    return record_error(cmd->conn, kApiNoFit, "Parameter length exceeds specified size");
  cmd->params->sqlbuflen[i] = n;
  return 0;
}

}  // namespace

extern "C" {

int vxsqlGetParameterCount(tagVXSQLCMD *cmd) {
  if (!cmd || !cmd->params) return 0;
  // A negative param_count means not counted yet. Code that gives the command another descriptor
  // must make it negative again, or the old count stays in use as the bound of param_ok.
  if (cmd->param_count < 0) cmd->param_count = count_params(cmd->params);
  return cmd->param_count;
}

// Returns -1 for an invalid parameter, whereas the length, precision, scale and null flag calls
// return 0, which may also be a real answer.
int vxsqlGetParameterType(tagVXSQLCMD *cmd, int i) { return param_ok(cmd, i) ? cmd->params->sqltype[i] : -1; }
long vxsqlGetParameterLength(tagVXSQLCMD *cmd, int i) { return param_ok(cmd, i) ? cmd->params->sqllen[i] : 0; }
int vxsqlGetParameterPrecision(tagVXSQLCMD *cmd, int i) {
  if (!param_ok(cmd, i)) return 0;
  const int32_t p = cmd->params->sqlprecision[i];
  // The cap matches the column call: 40000 is reported as 32767, and vxsqlGetParameterPrecisionX
  // gives the full number.
  return p > 32767 ? 32767 : p;
}
long vxsqlGetParameterPrecisionX(tagVXSQLCMD *cmd, int i) {
  return param_ok(cmd, i) ? cmd->params->sqlprecision[i] : 0;
}
int vxsqlGetParameterScale(tagVXSQLCMD *cmd, int i) { return param_ok(cmd, i) ? cmd->params->sqlscale[i] : 0; }
int vxsqlGetParameterNullFlag(tagVXSQLCMD *cmd, int i) {
  return param_ok(cmd, i) ? cmd->params->sqlnullable[i] : 0;
}
// The pointer leads into the command's descriptor and is good only as long as that is.
const char *vxsqlGetParameterName(tagVXSQLCMD *cmd, int i) {
  if (!param_ok(cmd, i) || !cmd->params->sqlname) return nullptr;
  return cmd->params->sqlname[i];
}

// The match is exact, including case, and the first of several equal names wins. The search covers
// the counted parameters, so an index found here passes param_ok.
int vxsqlGetParameterIndexByName(tagVXSQLCMD *cmd, const char *name) {
  if (!cmd || !cmd->params || !name || !cmd->params->sqlname) return -1;
  const int n = vxsqlGetParameterCount(cmd);
  for (int i = 0; i < n; ++i)
    if (strcmp(cmd->params->sqlname[i], name) == 0) return i;
  return -1;
}

int vxsqlIsParameterNull(tagVXSQLCMD *cmd, int i) {
  // Once the batch is full there is no current row, and the answer is 0 without touching the
  // indicators.
  if (!param_ok(cmd, i) || !cmd->params->sqlind[i] || cmd->batch_index >= cmd->batch_size) return 0;
  return row_ind(cmd, i) == -1 ? 1 : 0;
}

int vxsqlGetParameter(tagVXSQLCMD *cmd, int i, void *dest, int size) {
  if (!param_ok(cmd, i) || !dest || !cmd->params->sqldata[i]) return 0;
  const int32_t len = cmd->params->sqllen[i];
  // The full defined length is copied, whatever the value's own length, so `size` must cover it: a
  // parameter with sqllen 20 is refused when `size` is 10.
  if (size < len) return record_error(cmd->conn, kApiNoFit, "Parameter length exceeds specified size");
  memcpy(dest, cmd->params->sqldata[i], static_cast<size_t>(len));
  return 0;
}

int vxsqlGetNumericParameterAsString(tagVXSQLCMD *cmd, int i, char *dest, int size) {
  tpe_num_t n;
  if (!param_ok(cmd, i) || cmd->params->sqllen[i] > static_cast<int32_t>(sizeof n)) return 0;
  // A parameter may be shorter than the structure, and vxsqlGetParameter may return 0 without
  // copying; zeroing keeps the rest of `n` defined in both cases.
  memset(&n, 0, sizeof n);
  const int rc = vxsqlGetParameter(cmd, i, &n, sizeof n);
  if (rc != 0) return rc;
  return vxsqlNumericToString(&n, dest, size);
}

// Changes the description alone; values already stored in the batch are not rescaled.
int vxsqlSetParameterScale(tagVXSQLCMD *cmd, int i, int scale) {
  if (!cmd) return kApiBadArg;
  if (!param_ok(cmd, i)) return record_error(cmd->conn, kApiBadArg, "Invalid argument to vxsqlSetParameterScale");
  cmd->params->sqlscale[i] = static_cast<int16_t>(scale);
  return 0;
}
int vxsqlSetParameterPrecision(tagVXSQLCMD *cmd, int i, int precision) {
  if (!cmd) return kApiBadArg;
  if (!param_ok(cmd, i))
    return record_error(cmd->conn, kApiBadArg, "Invalid argument to vxsqlSetParameterPrecision");
  cmd->params->sqlprecision[i] = static_cast<int16_t>(precision);  // 16 bits, sign-extended
  return 0;
}
// Keeps 32 bits where vxsqlSetParameterPrecision keeps 16: 40000 stays 40000 here and becomes
// -25536 there.
int vxsqlSetParameterPrecisionX(tagVXSQLCMD *cmd, int i, long precision) {
  if (!cmd) return kApiBadArg;
  if (!param_ok(cmd, i))
    return record_error(cmd->conn, kApiBadArg, "Invalid argument to vxsqlSetParameterPrecision");
  cmd->params->sqlprecision[i] = static_cast<int32_t>(precision);
  return 0;
}

// The typed setters and the text path end here. The call checks the parameter, refuses or converts
// an unlike type, and stores the value in the current batch row. It does not advance batch_index.
int vxsqlSetParameter(tagVXSQLCMD *cmd, int i, int type, int length, int isnull, const void *data) {
  if (!cmd) return kApiBadArg;
  tagVXSQLCONN *conn = cmd->conn;
  if (!cmd->params) return record_error(conn, kApiBadArg, "Invalid SQL data area");
  if (!param_ok(cmd, i)) return record_error(conn, kApiBadArg, "Invalid parameter number");
  sqlda *a = cmd->params;
  // Only the low byte counts, so 256 means not null. vxsqlSetNumericParameterAsString applies the
  // same mask and must stay in step.
  const bool null = (isnull & 0xFF) != 0;
  type &= 0xFFFF;
  const int described = a->sqltype[i];
  // A null needs no type, data or length, so these checks are skipped for it. That also lets a
  // long parameter be set to null here, while its contents have to go through vxsqlSetBlob.
  if (!null) {
    if (type == 14 || type == 15 || type == 22 || type == 23 || described == 14 || described == 15 ||
        described == 22 || described == 23)
      return record_error(conn, kApiBadType, "Invalid parameter type");
    if (!data) return record_error(conn, kApiBadArg, "Invalid NULL parameter passed to vxsqlSetParameter");
    if (length <= 0) return record_error(conn, kApiBadArg, "Invalid length");
    if (conn) {
      const int kind = checkType(type, described, (conn->flags & kConnCheckTypes) ? 1 : 0);
      if (kind == 0) return record_error(conn, kApiBadType, "Invalid parameter type");
      if (kind == 2) {
        // Tested before the conversion, so that a full batch is refused without doing that work.
        if (cmd->batch_index >= cmd->batch_size) return record_error(conn, kApiBadArg, "End Of batch buffer reached");
        return set_converted(cmd, i, type, length, data);
      }
    }
  }
  if (cmd->batch_index >= cmd->batch_size) return record_error(conn, kApiBadArg, "End Of batch buffer reached");
  if (!a->sqldata[i] || !a->sqlind[i]) return record_error(conn, kApiBadArg, "Invalid SQL data area");
  if (null) {
    // Only the indicator changes; the slot keeps whatever bytes it had.
    row_ind(cmd, i) = -1;
    return 0;
  }
  row_ind(cmd, i) = 0;
  const char *src = static_cast<const char *>(data);
  if (is_text_type(type)) {
    // The length may or may not include a terminator. "abc" with length 3 needs 4 bytes and gets a
    // terminator added; with length 4 it already has one and also takes 4.
    const bool has_nul = memchr(src, 0, static_cast<size_t>(length)) != nullptr;
    const int n = has_nul ? length : length + 1;
    if (n > a->sqllen[i]) {
      const int rc = widen(cmd, i, n);
      if (rc != 0) return rc;
    }
    char *slot = row_slot(cmd, i);
    memcpy(slot, src, static_cast<size_t>(length));
    if (n > length) slot[length] = '\0';
    return 0;
  }
  if (type == TPE_BINARY || type == TPE_VARBINARY) {
    // The slot begins with a 4-byte length, the layout that vxsqlGetBinary reads. With sqllen 14
    // there is room for 10 bytes of data; a longer value is refused, not given a wider field as a
    // text would be.
    if (a->sqllen[i] - 4 < length) return record_error(conn, kApiNoFit, "Parameter length exceeds specified size");
    char *slot = row_slot(cmd, i);
    const uint32_t n = static_cast<uint32_t>(length);
    memcpy(slot, &n, 4);
    memcpy(slot + 4, src, static_cast<size_t>(length));
    return 0;
  }
  // The remaining types are copied byte for byte. The field grows if the value is longer, and the
  // slot address is taken afterwards.
  if (length > a->sqllen[i]) {
    const int rc = widen(cmd, i, length);
    if (rc != 0) return rc;
  }
  memcpy(row_slot(cmd, i), src, static_cast<size_t>(length));
  return 0;
}

// The value is first brought to the width of the type, because vxsqlSetParameter copies raw bytes.
// There is no range check: 70000 given as SMALLINT is stored as 4464, so the caller must keep to
// the type's range.
int vxsqlSetIntegerParameter(tagVXSQLCMD *cmd, int i, int type, int isnull, long value) {
  switch (type & 0xFFFF) {
    case TPE_SMALLINT: {
      const int16_t v = static_cast<int16_t>(value);
      return vxsqlSetParameter(cmd, i, TPE_SMALLINT, 2, isnull, &v);
    }
    case TPE_INTEGER: {
      const int32_t v = static_cast<int32_t>(value);
      return vxsqlSetParameter(cmd, i, TPE_INTEGER, 4, isnull, &v);
    }
    case TPE_TINYINT:
    case TPE_BIT: {
      const unsigned char v = static_cast<unsigned char>(value);
      return vxsqlSetParameter(cmd, i, type & 0xFFFF, 1, isnull, &v);
    }
  }
  return kApiBadArg;
}

// `value` may be null only when isnull is set; otherwise vxsqlSetParameter refuses it. The same
// holds for the other setters that take a pointer.
int vxsqlSetBigIntParameter(tagVXSQLCMD *cmd, int i, int isnull, const tpe_bigint_t *value) {
  return vxsqlSetParameter(cmd, i, TPE_BIGINT, 8, isnull, value);
}

int vxsqlSetNumericParameter(tagVXSQLCMD *cmd, int i, int type, int isnull, const tpe_num_t *value) {
  type &= 0xFFFF;
  if (type != TPE_NUMERIC && type != TPE_MONEY) return kApiBadArg;
  return vxsqlSetParameter(cmd, i, type, 20, isnull, value);
}

int vxsqlSetFloatParameter(tagVXSQLCMD *cmd, int i, int type, int isnull, double value) {
  switch (type & 0xFFFF) {
    case TPE_REAL: {
      // A real conversion to float is needed here: the first four bytes of a double are not the
      // same number as a float.
      const float v = static_cast<float>(value);
      return vxsqlSetParameter(cmd, i, TPE_REAL, 4, isnull, &v);
    }
    case TPE_FLOAT: return vxsqlSetParameter(cmd, i, TPE_FLOAT, 8, isnull, &value);
  }
  return kApiBadArg;
}

// The length is the stored size of a date; times take 6 bytes and timestamps 10.
// vxsqlSetParameterAsString repeats these sizes, so a change must cover both places.
int vxsqlSetDateParameter(tagVXSQLCMD *cmd, int i, int isnull, const tpe_date_t *value) {
  return vxsqlSetParameter(cmd, i, TPE_DATE, 4, isnull, value);
}
int vxsqlSetTimeParameter(tagVXSQLCMD *cmd, int i, int isnull, const tpe_time_t *value) {
  return vxsqlSetParameter(cmd, i, TPE_TIME, 6, isnull, value);
}
int vxsqlSetTimeStampParameter(tagVXSQLCMD *cmd, int i, int isnull, const tpe_timestamp_t *value) {
  return vxsqlSetParameter(cmd, i, TPE_TIMESTAMP, 10, isnull, value);
}

// A value that is not null needs a length above 0, so an empty text must be passed with its
// terminator counted, as length 1.
int vxsqlSetCharParameter(tagVXSQLCMD *cmd, int i, int type, int isnull, const char *data, int length) {
  type &= 0xFFFF;
  if (type != TPE_CHARACTER && type != TPE_VARCHAR) return kApiBadArg;
  return vxsqlSetParameter(cmd, i, type, length, isnull, data);
}

// Takes just types 17 and 18. The length counts bytes, since the data goes through the same copy
// as ordinary text.
int vxsqlSetNCharParameter(tagVXSQLCMD *cmd, int i, int type, int isnull, const char *data, int length) {
  type &= 0xFFFF;
  if (type != 17 && type != 18) return kApiBadArg;
  return vxsqlSetParameter(cmd, i, type, length, isnull, data);
}

// Serves VARBINARY parameters too, because checkType pairs the two types. `data` holds the bytes
// alone; the length prefix is added when they are stored.
int vxsqlSetBinaryParameter(tagVXSQLCMD *cmd, int i, int isnull, const void *data, int length) {
  return vxsqlSetParameter(cmd, i, TPE_BINARY, length, isnull, data);
}

int vxsqlSetNumericParameterAsString(tagVXSQLCMD *cmd, int i, int type, int isnull, const char *text) {
  type &= 0xFFFF;
  if (type != TPE_NUMERIC && type != TPE_MONEY) return kApiBadArg;
  tpe_num_t n;
  // The zeroed number is passed along even for a null, where vxsqlSetParameter does not read it.
  memset(&n, 0, sizeof n);
  if (!(isnull & 0xFF)) {
    // A null `text` is not taken as SQL null here: it goes to the conversion with length 0. Only
    // `isnull` makes the parameter null.
    const int rc = vxsqlStringToNumeric(text ? text : "", text ? static_cast<int>(strlen(text)) : 0, &n);
    if (rc != 0) return rc;
  }
  return vxsqlSetParameter(cmd, i, type, 20, isnull, &n);
}

int vxsqlSetParameterAsString(tagVXSQLCMD *cmd, int i, const char *text) {
  if (!cmd) return kApiBadArg;
  if (!cmd->params) return record_error(cmd->conn, kApiBadArg, "Invalid SQL data area");
  if (!param_ok(cmd, i)) return record_error(cmd->conn, kApiBadArg, "Invalid parameter number");
  const int t = cmd->params->sqltype[i];
  // Here a null pointer does mean SQL null, for any described type.
  if (!text) return vxsqlSetParameter(cmd, i, t, 0, 1, nullptr);
  const int len = static_cast<int>(strlen(text));
  switch (t) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case 17:
    // Counting the terminator spares the store from adding one, and gives an empty text length 1,
    // which passes the test for a positive length.
    case 18: return vxsqlSetParameter(cmd, i, t, len + 1, 0, text);
    case TPE_NUMERIC:
    case TPE_MONEY: return vxsqlSetNumericParameterAsString(cmd, i, t, 0, text);
    case TPE_SMALLINT:
    case TPE_INTEGER:
    case TPE_TINYINT:
    case TPE_BIT: {
      int32_t v = 0;
      // All four types are read as a 4-byte integer and then narrowed by vxsqlSetIntegerParameter.
      // BIGINT has its own path below because it would not fit.
      const int rc = vxsqlConvert(TPE_VARCHAR, text, len, "", TPE_INTEGER, &v, 4);
      if (rc != 0) return rc;
      return vxsqlSetIntegerParameter(cmd, i, t, 0, v);
    }
    case TPE_REAL:
    case TPE_FLOAT: {
      double v = 0;
      const int rc = vxsqlConvert(TPE_VARCHAR, text, len, "", TPE_FLOAT, &v, 8);
      if (rc != 0) return rc;
      return vxsqlSetFloatParameter(cmd, i, t, 0, v);
    }
    case TPE_DATE:
    case TPE_TIME:
    case TPE_TIMESTAMP:
    case TPE_BIGINT: {
      const int size = t == TPE_DATE ? 4 : t == TPE_TIME ? 6 : t == TPE_TIMESTAMP ? 10 : 8;
      // Large enough for the longest of these types, the timestamp with 10 bytes.
      unsigned char v[16] = {};
      const int rc = vxsqlConvert(TPE_VARCHAR, text, len, "", t, v, size);
      if (rc != 0) return rc;
      return vxsqlSetParameter(cmd, i, t, size, 0, v);
    }
  }
  // Types not listed, the long ones among them, cannot be set from text.
  return kApiBadArg;
}

int vxsqlSetBlob(tagVXSQLCMD *cmd, int i, const void *data, int length, int offset) {
  if (!cmd) return kApiBadArg;
  tagVXSQLCONN *conn = cmd->conn;
  const int t = param_ok(cmd, i) ? cmd->params->sqltype[i] : -1;
  int kind;
  if (t == 14 || t == 23) kind = TPE_CHARACTER;
  else if (t == 15 || t == 22) kind = TPE_LVARBINARY;
  else {
    const int rc = record_error(conn, kApiBadType, "Invalid parameter type");
    // The error is recorded before the abort and its code is kept in `rc`, so the caller gets the
    // cause and not the result of the abort.
    if (conn && (conn->flags & kConnAutocommit)) vxsqlAbort(conn);
    return rc;
  }
  int rc = 0;
  // With a length of 0 or less nothing is sent, but under autocommit the commit below still takes
  // place.
  if (length > 0) {
    sql_env_t *env = cmd->env;
    zm_sqlputdata(env, cur_tm(env), cur_db(env), cmd->stmt, kind, cmd->params->sqldata[i], length, offset,
                  const_cast<void *>(data), cmd->ca);
    rc = _vxsqlCheckError(conn);
  }
  // Under autocommit each call ends the transaction, so a value sent in several pieces is
  // committed piece by piece. After a success the caller gets the commit's result; after a failure
  // it gets the error of the piece, not that of the abort.
  if (conn && (conn->flags & kConnAutocommit)) {
    if (rc == 0) return vxsqlCommit(conn);
    vxsqlAbort(conn);
  }
  return rc;
}

// ---- value operations

int vxsqlConvert(int from_type, const void *source, int source_length, const char *format, int to_type,
                 void *destination, int destination_size) {
  // The order differs from this function's own: the length comes before the pointer, and the
  // destination's type and size before its address. Both type codes are cut to 16 bits.
  return zm_conv_data(static_cast<int16_t>(from_type), source_length, source, format, static_cast<int16_t>(to_type),
                      destination_size, destination);
}

// The outcome of the comparison goes to *result; the return value is the status from
// tpe_compare_data and must not be read as the order.
int vxsqlCompare(int type, const void *value1, int length1, const void *value2, int length2, int *result) {
  return tpe_compare_data(type, length1, value1, length2, value2, result);
}

int vxsqlAddNumeric(tpe_num_t *a, tpe_num_t *b, tpe_num_t *r) { return zm_num_add(a, b, r); }
int vxsqlSubNumeric(tpe_num_t *a, tpe_num_t *b, tpe_num_t *r) { return zm_num_sub(a, b, r); }
int vxsqlMulNumeric(tpe_num_t *a, tpe_num_t *b, tpe_num_t *r) { return zm_num_mul(a, b, r); }
int vxsqlDivNumeric(tpe_num_t *a, tpe_num_t *b, tpe_num_t *r) { return zm_num_div(a, b, r); }
int vxsqlRoundNumeric(tpe_num_t *value, int precision, int scale) { return tpe_round(value, precision, scale); }

// The source is always read as a 20-byte NUMERIC, so a MONEY value in the same structure is
// converted as NUMERIC too.
int vxsqlNumericToString(const tpe_num_t *value, char *destination, int size) {
  return vxsqlConvert(TPE_NUMERIC, value, 20, "", TPE_CHARACTER, destination, size);
}

// The destination must have room for 20 bytes, the size that the numeric setters pass on to
// vxsqlSetParameter.
int vxsqlStringToNumeric(const char *text, int length, tpe_num_t *destination) {
  return vxsqlConvert(TPE_CHARACTER, text, length, "", TPE_NUMERIC, destination, 20);
}

int vxsqlDayOfWeek(uint32_t date) { return zm_dayofweek(date); }

}  // extern "C"
