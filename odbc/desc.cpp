// Descriptors: SQLGetDescField, SQLSetDescField, SQLGetDescRec,
// SQLSetDescRec, SQLCopyDesc, explicit allocation and freeing, the record
// block and the consistency check.
#include "odbc/internal/desc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "odbc/internal/connstr.h"
#include "odbc/internal/stmt.h"
#include "vxsql/sqldesc.h"

namespace vxodbc {

namespace {

// Implements ODBC descriptors, the records that describe columns, parameters and the buffers bound
// to them. An exported call resolves its handle, takes the connection's lock and passes on to a
// worker such as get_field or set_rec. The worker runs entry_check and record_check, then asks
// desc_kind what role the descriptor plays, because that decides which fields may be read or
// written. Record n lives in recs[n - 1] but its flag in bound[n], and desc_cover must have made
// room before a record is written. Failures leave their code in the error field of the descriptor
// or connection and return SQL_ERROR.
constexpr int32_t kErrBadRecord = -31;
constexpr int32_t kErrRecordZero = -26;
constexpr int32_t kErrFieldForKind = -68;
constexpr int32_t kErrUnknownField = -32;
constexpr int32_t kErrIrdWrite = -69;
constexpr int32_t kErrInconsistent = -70;
constexpr int32_t kErrImplicitFree = -71;
constexpr int32_t kErrValueChanged = -64;
constexpr int32_t kErrNotPrepared = -115;
constexpr int32_t kErrOver32Bits = -305;

// Header fields belong to the descriptor as a whole, so record_check lets them through with a
// record number of 0. Both get_field and set_field must answer them before indexing recs; a field
// added here needs a case that returns in their first switch.
bool is_header_field(SQLSMALLINT f) {
  switch (f) {
    case SQL_DESC_ARRAY_SIZE:
    case SQL_DESC_ARRAY_STATUS_PTR:
    case SQL_DESC_BIND_OFFSET_PTR:
    case SQL_DESC_BIND_TYPE:
    case SQL_DESC_ROWS_PROCESSED_PTR:
    case SQL_DESC_COUNT:
    case SQL_DESC_ALLOC_TYPE:
      return true;
    default:
      return false;
  }
}

// An implicit descriptor, state 1, belongs to one statement. An explicit one may serve several,
// and only the first in the list is consulted for its state and role; with no users the result is
// null.
odbc_stmt_t *first_user(const odbc_desc_t *d) {
  if (d->state == 1) return d->stmt;
  return d->users_n > 0 ? d->users[0] : nullptr;
}

// The -1 lets a check post and return in one statement; rc_of later turns it into SQL_ERROR.
int post(odbc_desc_t *d, int32_t code) {
  d->error = code;
  return -1;
}

// Writes a text answer: the full length out, cut with 01004.
SQLRETURN put_text(odbc_desc_t *d, const char *text, SQLPOINTER value, SQLINTEGER size, SQLINTEGER *len) {
  const SQLINTEGER n = static_cast<SQLINTEGER>(strlen(text));
  // Set before any check, so the caller learns the full length even when the text is cut or the
  // size refused.
  if (len) *len = n;
  if (size < 0) {
    d->error = kErrBadLength;
    return SQL_ERROR;
  }
  // Strictly less, because the terminator needs a byte too: three characters fit a size of 4,
  // while a size of 3 keeps two of them.
  if (n < size) {
    if (value) memcpy(value, text, n + 1);
    return SQL_SUCCESS;
  }
  // A size of 0 has no room even for the terminator, and size - 1 would turn negative.
  if (value && size > 0) {
    memcpy(value, text, size - 1);
    static_cast<char *>(value)[size - 1] = '\0';
  }
  d->error = kErrTruncated;
  return SQL_SUCCESS_WITH_INFO;
}

// The caller names T because it fixes how many bytes are written to the application's buffer and
// reported in len. Changing T in a call changes what applications receive. memcpy is used since
// the buffer's alignment is unknown.
template <typename T>
SQLRETURN put_num(T v, SQLPOINTER value, SQLINTEGER *len) {
  if (value) memcpy(value, &v, sizeof v);
  if (len) *len = sizeof v;
  return SQL_SUCCESS;
}

// The checks every field and record call runs first: 0, -1 after posting,
// SQL_INVALID_HANDLE or SQL_NO_DATA.
int entry_check(odbc_desc_t *d, bool write, SQLSMALLINT field) {
  // Drops the code of the previous call, so that a code found afterwards belongs to this one.
  d->error = 0;
  const int cs = d->dbc->state;
  // Below connection state 4 no descriptor is usable; at 4 only explicitly allocated ones are,
  // state 2.
  if (cs < 4 || (cs == 4 && d->state != 2)) return SQL_INVALID_HANDLE;
  odbc_stmt_t *stmt = first_user(d);
  // An explicit descriptor no statement uses has no statement state to respect.
  if (!stmt) return 0;
  if (stmt->state <= kS0) return SQL_INVALID_HANDLE;
  if (stmt->state >= kS8) return post(d, kErrSequence);
  // The remaining rules concern only the IRD, which describes the result and depends on how far
  // the statement has come.
  if (desc_kind(d) != kDescIrd) return 0;
  if (write) {
    // These two pointers are the only fields an application may set on an IRD. set_rec passes
    // field 0, which is neither, so it is refused for an IRD here.
    if (field != SQL_DESC_ARRAY_STATUS_PTR && field != SQL_DESC_ROWS_PROCESSED_PTR) return post(d, kErrIrdWrite);
    return 0;
  }
  if (stmt->state == kS1) return post(d, kErrNotPrepared);
  if (stmt->state == kS2 || stmt->state == kS3) return SQL_NO_DATA;
  if (stmt->state == kS4) return post(d, kErrCursorState);
  return 0;
}

// Refuses a record number past the limit for any field. Below 1 it passes only a header field from
// a field call; get_rec and set_rec pass record_call as true, so they can index recs[record - 1]
// afterwards.
int record_check(odbc_desc_t *d, SQLSMALLINT record, SQLSMALLINT field, bool record_call) {
  if (record > kDescMaxRecords) return post(d, kErrBadRecord);
  if ((record_call || !is_header_field(field)) && record < 1) return post(d, kErrRecordZero);
  return 0;
}

// Checks return either -1 or a ready ODBC code such as SQL_NO_DATA, which passes through
// unchanged.
SQLRETURN rc_of(int check) { return check == -1 ? SQL_ERROR : static_cast<SQLRETURN>(check); }

// Gives the statements that use this descriptor a zeroed row_counts array to match the new array
// size.
void set_rows_array(odbc_desc_t *d, SQLULEN n) {
  // A list of one lets an implicit descriptor go through the same loop as the user list of an
  // explicit one.
  odbc_stmt_t *users[1] = {d->stmt};
  odbc_stmt_t **list = d->state == 1 ? users : d->users;
  const int count = d->state == 1 ? (d->stmt ? 1 : 0) : d->users_n;
  for (int i = 0; i < count; ++i) {
    odbc_stmt_t *s = list[i];
    // At least one element is asked for, since calloc of zero may return null and look like a
    // failure.
    int32_t *a = static_cast<int32_t *>(calloc(n ? n : 1, sizeof(int32_t)));
    // Without memory the statement keeps its old array and the matching old size.
    if (!a) continue;
    free(s->row_counts);
    s->row_counts = a;
    s->row_count_size = static_cast<int32_t>(n);
  }
}

// The record must lie between 1 and the count; the callers test this first. Note the two index
// bases: recs starts at 0, bound at 1.
void unbind(odbc_desc_t *d, int record) {
  d->recs[record - 1].data = nullptr;
  d->bound[record] = 0;
  if (record == d->count) --d->count;
}

// SQLSetDescField's type fields.
void set_concise(DescRec &r, int v) {
  // The date and time types keep a shared verbose type and tell themselves apart by the interval
  // code: 93 is stored as SQL_DATETIME with code 3.
  if (v >= 91 && v <= 93) {
    r.concise_type = static_cast<int16_t>(v);
    r.verbose_type = SQL_DATETIME;
    r.interval_code = static_cast<int16_t>(v - 90);
  } else {
    r.concise_type = r.verbose_type = static_cast<int16_t>(v);
    r.interval_code = 0;
  }
}

}  // namespace

// alloc_type becomes the state, 1 for implicit and 2 for explicit. calloc leaves the count at 0
// and recs, bound and users null, so the records come later from desc_cover. Returns null without
// memory; the caller then owns nothing.
odbc_desc_t *desc_create(odbc_dbc_t *dbc, odbc_stmt_t *stmt, int32_t alloc_type) {
  odbc_desc_t *d = static_cast<odbc_desc_t *>(calloc(1, sizeof(odbc_desc_t)));
  if (!d) return nullptr;
  d->tag = kDescTag;
  d->dbc = dbc;
  d->state = alloc_type;
  d->stmt = stmt;
  // One row is the array size until an application asks for more.
  d->array_size = 1;
  return d;
}

void desc_destroy(odbc_desc_t *d) {
  if (!d) return;
  // recs and the client's named block are set up together in desc_cover, so recs being present
  // also means block_name is valid and must be released.
  if (d->recs) {
    // Runs over the allocated records, not the count, because a copied record beyond the count can
    // own buffers as well.
    for (int i = 0; i < d->rec_alloc; ++i) {
      free(d->recs[i].own_data);
      free(d->recs[i].own_indicator);
    }
    struct sqlca ca = {};
    zm_sqldeallocdesc(d->dbc->sql_env, d->block_name, &ca);
  }
  free(d->recs);
  free(d->bound);
  free(d->users);
  d->tag = 0;
  d->state = 0;
  free(d);
}

// The role is not stored but worked out from the statement at each call. An explicit descriptor
// therefore changes from unassociated to application once a statement uses it.
DescKind desc_kind(const odbc_desc_t *d) {
  const odbc_stmt_t *s = first_user(d);
  if (!s) return kDescUnassociated;
  if (d == s->ird) return kDescIrd;
  if (d == s->ipd) return kDescIpd;
  return kDescApp;
}

// Makes sure the record exists in memory, growing the block if needed; returns 0, or -1 after
// posting. Growing replaces recs, so a DescRec reference taken before the call is no longer valid;
// take it afterwards.
int desc_cover(odbc_desc_t *d, int record) {
  if (d->recs && record <= d->rec_alloc) return 0;
  // Sizes go up in tens and end above the record: 7 gives 10, 10 gives 20 and 23 gives 30.
  const int n = (record / 10) * 10 + 10;
  if (n > kDescMaxRecords + 10) return post(d, kErrBadRecord);
  odbc_env_t *env = d->dbc->env;
  char name[24];
  // The counter belongs to the environment, so descriptors of its different connections do not
  // pick the same block name.
  snprintf(name, sizeof name, "ZM_DESC_%d", static_cast<int>(env->desc_counter));
  struct sqlca ca = {};
  zm_sqlallocdesc(d->dbc->sql_env, name, n, nullptr, &ca);
  // A null address with no error code is treated as missing memory.
  if (ca.sqlcode == 0 && !zm_sqlgetsqldaptr(d->dbc->sql_env, name, &ca) && ca.sqlcode == 0) ca.sqlcode = kErrNoMemory;
  if (ca.sqlcode != 0) {
    d->ca = ca;
    return post(d, ca.sqlcode);
  }
  // Moved on only once the block exists, so the next block gets a different name.
  ++env->desc_counter;
  DescRec *recs = static_cast<DescRec *>(calloc(n, sizeof(DescRec)));
  // Allocated once at full size and kept when recs grows. It is indexed by record number, hence
  // the extra slot for the unused 0.
  uint8_t *bound = d->bound ? d->bound : static_cast<uint8_t *>(calloc(kDescMaxRecords + 1, 1));
  if (!recs || !bound) {
    free(recs);
    // bound is freed only if it was allocated just now; the descriptor still holds an existing
    // one.
    if (!d->bound) free(bound);
    zm_sqldeallocdesc(d->dbc->sql_env, name, &ca);
    return post(d, kErrNoMemory);
  }
  const DescKind kind = desc_kind(d);
  // Starting values for the new records: application records begin as SQL_C_DEFAULT and parameter
  // records as input. Other fields stay zero.
  for (int i = 0; i < n; ++i) {
    if (kind == kDescApp || kind == kDescUnassociated) recs[i].concise_type = recs[i].verbose_type = SQL_C_DEFAULT;
    if (kind == kDescIpd) recs[i].param_type = SQL_PARAM_INPUT;
  }
  // The old records go over the defaults just written, so this must follow the loop. Their owned
  // buffers move along with the pointers, which is why only the array itself is freed.
  if (d->recs) {
    memcpy(recs, d->recs, d->rec_alloc * sizeof(DescRec));
    free(d->recs);
    // The old client block is released under its old name, so block_name may be overwritten only
    // after this.
    zm_sqldeallocdesc(d->dbc->sql_env, d->block_name, &ca);
  }
  d->recs = recs;
  d->bound = bound;
  d->rec_alloc = n;
  snprintf(d->block_name, sizeof d->block_name, "%s", name);
  return 0;
}

// The record must already be covered. Date, time and timestamp are accepted under two numbers, 9
// or 91, 10 or 92, 11 or 93; both store verbose type 9 with interval code 1, 2 or 3 and keep the
// number given as the concise type.
void odbc_desc_set_type(odbc_desc_t *d, int record, int type) {
  DescRec &r = d->recs[record - 1];
  switch (type) {
    case 9:
    case 91:
      r.concise_type = static_cast<int16_t>(type);
      r.verbose_type = 9;
      r.interval_code = 1;
      break;
    case 10:
    case 92:
      r.concise_type = static_cast<int16_t>(type);
      r.verbose_type = 9;
      r.interval_code = 2;
      break;
    case 11:
    case 93:
      r.concise_type = static_cast<int16_t>(type);
      r.verbose_type = 9;
      r.interval_code = 3;
      break;
    default:
      r.concise_type = r.verbose_type = static_cast<int16_t>(type);
      r.interval_code = 0;
  }
  // Default precisions for the type. Types not named keep the precision they had, and the scale is
  // reset only for 2 and 3. set_rec writes the caller's own values afterwards.
  switch (type) {
    case 1: case 9: case 10: case 91: case 92: case -8:
      r.precision = 0;
      break;
    case 2: case 3:
      r.precision = 32;
      r.scale = 0;
      break;
    case 7:
      r.precision = 15;
      break;
    case 11: case 93:
      r.precision = 6;
      break;
    default:
      break;
  }
}

// Tests that the types and the interval code of a record agree, and posts kErrInconsistent if not.
// It runs when a data pointer is set and at the end of set_rec, since single fields may be set in
// an order that disagrees for a while.
int desc_check_consistency(odbc_desc_t *d, int record) {
  const DescKind kind = desc_kind(d);
  if (kind == kDescIrd) return post(d, kErrIrdWrite);
  const DescRec &r = d->recs[record - 1];
  const int v = r.verbose_type;
  bool allowed;
  if (kind == kDescIpd) {
    // Parameter records hold SQL types, application records C types, so each role has its own
    // list. A verbose type of 0 is in neither.
    allowed = (v >= -10 && v <= -1) || (v >= 1 && v <= 9) || v == 12;
  } else {
    static const int kApp[] = {1, 2, 4, 5, 7, 8, 9, 99, -28, -26, -18, -17, -16, -15, -8, -7, -6, -2};
    allowed = false;
    for (int t : kApp) allowed = allowed || v == t;
  }
  if (allowed) {
    const int c = r.concise_type;
    // The code follows from the concise type: 92 needs 2, and a type that is no date or time needs
    // 0. An interval code of 5 stored on type 4 is caught here.
    const int want = (c == 9 || c == 91) ? 1 : (c == 10 || c == 92) ? 2 : (c == 11 || c == 93) ? 3 : 0;
    allowed = r.interval_code == want;
  }
  return allowed ? 0 : post(d, kErrInconsistent);
}

SQLRETURN desc_alloc(odbc_dbc_t *dbc, SQLHANDLE *out) {
  dbc->error = 0;
  const int rc = odbc_dbc_check_connected(dbc);
  if (rc != 0) return rc_of(rc);
  if (!out) {
    dbc->error = kErrNullPointer;
    return SQL_ERROR;
  }
  // Explicit and without a statement; it counts as unassociated until one uses it.
  odbc_desc_t *d = desc_create(dbc, nullptr, 2);
  if (!d) {
    dbc->error = kErrNoMemory;
    *out = nullptr;
    return SQL_ERROR;
  }
  if (dbc_add_desc(dbc, d) != 0) {
    // The connection did not take the descriptor, so it is destroyed directly; desc_free would
    // first try to remove it from the connection.
    desc_destroy(d);
    *out = nullptr;
    return SQL_ERROR;
  }
  *out = d;
  return SQL_SUCCESS;
}

// Frees an explicit descriptor only. An implicit one is the statement's own and is refused with
// kErrImplicitFree.
SQLRETURN desc_free(odbc_desc_t *d) {
  d->error = 0;
  if (d->state == 0) return SQL_INVALID_HANDLE;
  if (d->state == 1) {
    d->error = kErrImplicitFree;
    return SQL_ERROR;
  }
  // Statements using this descriptor fall back to their own ones first, or they would keep a
  // pointer to freed memory. Both roles are tested because one statement may use it for rows and
  // parameters at once.
  for (int i = 0; i < d->users_n; ++i) {
    odbc_stmt_t *s = d->users[i];
    if (s->cur_ard == d) s->cur_ard = s->ard;
    if (s->cur_apd == d) s->cur_apd = s->apd;
  }
  // Taken off the connection's list while the descriptor is still intact.
  dbc_remove_desc(d->dbc, d);
  desc_destroy(d);
  return SQL_SUCCESS;
}

void dbc_free_explicit_descs(odbc_dbc_t *dbc) {
  odbc_desc_t *d = dbc->desc_first;
  while (d) {
    // Read before desc_free, which releases d and its link.
    odbc_desc_t *next = d->next;
    if (d->state == 2) desc_free(d);
    d = next;
  }
}

namespace {

SQLRETURN get_field(odbc_desc_t *d, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER size,
                    SQLINTEGER *len) {
  int rc = entry_check(d, false, field);
  if (rc != 0) return rc_of(rc);
  if (record_check(d, record, field, false) != 0) return SQL_ERROR;
  const DescKind kind = desc_kind(d);
  // An explicit descriptor without a statement answers as an application descriptor.
  const bool app = kind == kDescApp || kind == kDescUnassociated;
  const bool impl = kind == kDescIrd || kind == kDescIpd;
  // Header fields.
  switch (field) {
    case SQL_DESC_COUNT:
      // Zero until the first record has been set up.
      return put_num<SQLINTEGER>(d->recs ? d->count : 0, value, len);
    case SQL_DESC_ALLOC_TYPE:
      return put_num<SQLSMALLINT>(static_cast<SQLSMALLINT>(d->state), value, len);
    case SQL_DESC_ARRAY_SIZE:
      if (!app) return rc_of(post(d, kErrFieldForKind));
      return put_num<SQLULEN>(d->array_size, value, len);
    case SQL_DESC_ARRAY_STATUS_PTR:
      return put_num<SQLPOINTER>(d->array_status_ptr, value, len);
    case SQL_DESC_BIND_OFFSET_PTR:
      if (!app) return rc_of(post(d, kErrFieldForKind));
      return put_num<SQLPOINTER>(d->bind_offset_ptr, value, len);
    case SQL_DESC_BIND_TYPE:
      if (!app) return rc_of(post(d, kErrFieldForKind));
      return put_num<SQLINTEGER>(static_cast<SQLINTEGER>(d->bind_type), value, len);
    case SQL_DESC_ROWS_PROCESSED_PTR:
      if (!impl) return rc_of(post(d, kErrFieldForKind));
      return put_num<SQLPOINTER>(d->rows_processed_ptr, value, len);
    default:
      break;
  }
  // Header fields have returned by now, so record is at least 1. A record past the count is the
  // end of the data and not an error, so nothing is posted.
  if (record > d->count || !d->recs) return SQL_NO_DATA;
  const DescRec &r = d->recs[record - 1];
  const bool ird = kind == kDescIrd, ipd = kind == kDescIpd;
  switch (field) {
    case SQL_DESC_CONCISE_TYPE:
      // The IRD answers in four bytes, the other kinds in two; the reported length follows.
      if (ird) return put_num<SQLINTEGER>(r.concise_type, value, len);
      return put_num<SQLSMALLINT>(r.concise_type, value, len);
    case SQL_DESC_TYPE:
      return put_num<SQLSMALLINT>(ird ? r.concise_type : r.verbose_type, value, len);
    case SQL_DESC_UNSIGNED: {
      // A break in this switch leads to the end of the function, where the field is refused for
      // this kind of descriptor.
      if (!impl) break;
      const int t = r.concise_type;
      return put_num<SQLSMALLINT>((t >= 2 && t <= 8) || t == -6 || t == -5 ? 0 : 1, value, len);
    }
    case SQL_DESC_FIXED_PREC_SCALE:
      if (!impl) break;
      return put_num<SQLSMALLINT>(0, value, len);
    case SQL_DESC_AUTO_UNIQUE_VALUE:
      if (!ird) break;
      return put_num<SQLINTEGER>(0, value, len);
    case SQL_DESC_CASE_SENSITIVE:
      if (!impl) break;
      return put_num<SQLINTEGER>(r.concise_type == 1 || r.concise_type == -8 ? 1 : 0, value, len);
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
      if (!ird) break;
      return put_text(d, "", value, size, len);
    case SQL_DESC_CATALOG_NAME:
      if (!impl) break;
      return put_text(d, "", value, size, len);
    case SQL_DESC_LOCAL_TYPE_NAME:
      if (kind == kDescApp) break;
      return put_text(d, "", value, size, len);
    case SQL_DESC_LABEL:
    case SQL_DESC_NAME:
      if (!impl) break;
      return put_text(d, r.name, value, size, len);
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
      return put_num<SQLINTEGER>(r.interval_precision, value, len);
    case SQL_DESC_NUM_PREC_RADIX: {
      const int t = r.verbose_type;
      if (t == 0) return SQL_ERROR;
      // Decimal types report radix 10, the floating types 6 to 8 report 2, and types without a
      // numeric precision report 0.
      const int radix = (t >= 2 && t <= 5) || t == -6 || t == -5 ? 10 : (t >= 6 && t <= 8) ? 2 : 0;
      return put_num<SQLINTEGER>(radix, value, len);
    }
    case SQL_DESC_PARAMETER_TYPE:
      if (!ipd) break;
      return put_num<SQLSMALLINT>(r.param_type, value, len);
    case SQL_DESC_LENGTH: {
      const int c = r.concise_type;
      const SQLULEN n = c == 7 ? 10 : c == 9 ? 12 : c == 10 ? 23 : static_cast<SQLULEN>(r.length);
      return put_num<SQLULEN>(n, value, len);
    }
    case SQL_DESC_OCTET_LENGTH_PTR:
      if (!app) break;
      return put_num<SQLPOINTER>(r.octet_length_ptr, value, len);
    case SQL_DESC_INDICATOR_PTR:
      if (!app) break;
      return put_num<SQLPOINTER>(r.indicator_ptr, value, len);
    case SQL_DESC_DATA_PTR:
      if (!app) break;
      return put_num<SQLPOINTER>(r.data, value, len);
    case SQL_DESC_PRECISION:
      // The answer is a 16-bit integer while the stored precision is wider; 65000 is reported as
      // 32767 instead of wrapping to a negative number.
      return put_num<SQLSMALLINT>(static_cast<SQLSMALLINT>(r.precision > 32767 ? 32767 : r.precision), value, len);
    case SQL_DESC_SCALE:
      return put_num<SQLSMALLINT>(r.scale, value, len);
    case SQL_DESC_DATETIME_INTERVAL_CODE: {
      if (!ird) return put_num<SQLSMALLINT>(r.interval_code, value, len);
      const int c = r.concise_type;
      // An IRD carries the server's numbers 7, 9 and 10 for date, time and timestamp, so its code
      // is worked out here; the other kinds store one.
      return put_num<SQLSMALLINT>(c == 7 ? 1 : c == 9 ? 2 : c == 10 ? 3 : 0, value, len);
    }
    case SQL_DESC_NULLABLE:
      if (!impl) break;
      return put_num<SQLSMALLINT>(ipd ? 1 : r.nullable, value, len);
    case SQL_DESC_UNNAMED:
      if (!impl) break;
      return put_num<SQLSMALLINT>(ipd ? 1 : 0, value, len);
    case SQL_DESC_OCTET_LENGTH:
      return put_num<SQLLEN>(r.concise_type == 12 || r.concise_type == 26 ? r.precision : r.length, value, len);
    default: {
      // Fields this driver does not answer, SQL_DESC_UPDATABLE among them.
      put_num<SQLINTEGER>(0, value, nullptr);
      // The application's value has been zeroed by now, as four bytes, and the call still fails.
      return rc_of(post(d, kErrUnknownField));
    }
  }
  // Reached by the breaks above: the field is known but does not apply to this kind.
  return rc_of(post(d, kErrFieldForKind));
}

SQLRETURN set_field(odbc_desc_t *d, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER size) {
  const int fetch_max = odbc_fetch_buffer_size(d->dbc);
  int rc = entry_check(d, true, field);
  if (rc != 0) return rc_of(rc);
  if (record_check(d, record, field, false) != 0) return SQL_ERROR;
  const DescKind kind = desc_kind(d);
  const bool app = kind == kDescApp || kind == kDescUnassociated;
  const bool ird = kind == kDescIrd, ipd = kind == kDescIpd;
  // ODBC passes integers inside the pointer argument, so value is a number for some fields and an
  // address for others.
  const intptr_t iv = reinterpret_cast<intptr_t>(value);
  switch (field) {
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_CASE_SENSITIVE:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NAME:
    case SQL_DESC_ALLOC_TYPE:
      return rc_of(post(d, kErrFieldForKind));
    case SQL_DESC_DISPLAY_SIZE:
    case SQL_DESC_UNSIGNED:
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_UPDATABLE:
    case SQL_DESC_SEARCHABLE:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_NULLABLE:
      return ird ? SQL_SUCCESS : rc_of(post(d, kErrFieldForKind));
    case SQL_DESC_ARRAY_SIZE: {
      if (!app) return rc_of(post(d, kErrFieldForKind));
      const SQLULEN n = static_cast<SQLULEN>(iv);
      if (n > 0xffffffffULL) return rc_of(post(d, kErrOver32Bits));
      // Too large a row array is lowered and reported: with a limit of 100, asking for 500 stores
      // 100 and returns SQL_SUCCESS_WITH_INFO.
      if (n > static_cast<SQLULEN>(fetch_max)) {
        d->array_size = static_cast<SQLULEN>(fetch_max);
        d->error = kErrValueChanged;
        return SQL_SUCCESS_WITH_INFO;
      }
      d->array_size = n;
      set_rows_array(d, n);
      return SQL_SUCCESS;
    }
    case SQL_DESC_ARRAY_STATUS_PTR:
      if (app) return rc_of(post(d, kErrFieldForKind));
      if (value) d->array_status_ptr = static_cast<SQLUSMALLINT *>(value);
      return SQL_SUCCESS;
    case SQL_DESC_ROWS_PROCESSED_PTR:
      if (app) return rc_of(post(d, kErrFieldForKind));
      if (value) d->rows_processed_ptr = static_cast<SQLULEN *>(value);
      return size == SQL_IS_POINTER ? SQL_SUCCESS : SQL_ERROR;
    case SQL_DESC_BIND_OFFSET_PTR:
      if (!app) return rc_of(post(d, kErrFieldForKind));
      d->bind_offset_ptr = static_cast<SQLLEN *>(value);
      return SQL_SUCCESS;
    case SQL_DESC_BIND_TYPE:
      if (!app) return rc_of(post(d, kErrFieldForKind));
      if (static_cast<SQLINTEGER>(iv) < 0) return rc_of(post(d, kErrBadValue));
      d->bind_type = static_cast<SQLULEN>(iv);
      return SQL_SUCCESS;
    case SQL_DESC_COUNT: {
      const int n = static_cast<int>(iv);
      // The count can only be lowered here; a higher or negative number is ignored and the call
      // succeeds. Setting record fields raises it. The records past the new count keep their
      // contents.
      if (n >= 0 && n < d->count) d->count = n;
      return SQL_SUCCESS;
    }
    default:
      break;
  }
  // Record fields: the block covers the record first.
  switch (field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_TYPE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_PARAMETER_TYPE:
    case SQL_DESC_NUM_PREC_RADIX:
    case SQL_DESC_UNNAMED:
    case SQL_DESC_OCTET_LENGTH_PTR:
    case SQL_DESC_INDICATOR_PTR:
    case SQL_DESC_DATA_PTR:
      break;
    default:
      // Unknown fields are turned away before desc_cover, so that a mistaken call does not
      // allocate a block.
      return rc_of(post(d, kErrUnknownField));
  }
  if (desc_cover(d, record) != 0) return SQL_ERROR;
  // Taken after desc_cover, which may have replaced the array.
  DescRec &r = d->recs[record - 1];
  const int v = static_cast<int>(iv);
  switch (field) {
    case SQL_DESC_CONCISE_TYPE:
      if (!ird) set_concise(r, v);
      break;
    case SQL_DESC_TYPE:
      if (ird) break;
      // Lets the interval code be set before the type: code 2 followed by SQL_DATETIME gives
      // concise type 92. In the other order the interval code case below completes the type.
      if (v == SQL_DATETIME && r.interval_code >= 1 && r.interval_code <= 3) {
        r.concise_type = static_cast<int16_t>(90 + r.interval_code);
        r.verbose_type = SQL_DATETIME;
      } else {
        r.concise_type = r.verbose_type = static_cast<int16_t>(v);
        r.interval_code = 0;
      }
      break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
      if (ird) break;
      if (v >= 1 && v <= 3)
        set_concise(r, 90 + v);
      else
        r.interval_code = static_cast<int16_t>(v);
      break;
    case SQL_DESC_LENGTH:
      if (!ird) r.length = static_cast<SQLLEN>(iv);
      break;
    case SQL_DESC_OCTET_LENGTH:
      if (!ird) r.octet_length = static_cast<SQLLEN>(iv);
      break;
    case SQL_DESC_PRECISION:
      if (!ird) r.precision = v;
      break;
    case SQL_DESC_SCALE:
      if (!ird) r.scale = static_cast<int16_t>(v);
      break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
      if (!ird) r.interval_precision = v;
      break;
    case SQL_DESC_PARAMETER_TYPE:
      if (!ipd) return rc_of(post(d, kErrFieldForKind));
      r.param_type = static_cast<int16_t>(v);
      break;
    case SQL_DESC_NUM_PREC_RADIX:
      break;
    case SQL_DESC_UNNAMED:
      if (!ipd) return rc_of(post(d, kErrFieldForKind));
      if (v != SQL_UNNAMED) return rc_of(post(d, kErrBadAttr));
      break;
    case SQL_DESC_OCTET_LENGTH_PTR:
      if (!app) return rc_of(post(d, kErrFieldForKind));
      if (value) r.octet_length_ptr = static_cast<SQLLEN *>(value);
      break;
    case SQL_DESC_INDICATOR_PTR:
      if (!app) return rc_of(post(d, kErrFieldForKind));
      if (value) r.indicator_ptr = static_cast<SQLLEN *>(value);
      break;
    case SQL_DESC_DATA_PTR:
      if (ird) return rc_of(post(d, kErrFieldForKind));
      // A parameter record stores no address; setting one only asks for the consistency check.
      if (ipd) {
        if (desc_check_consistency(d, record) != 0) return SQL_ERROR;
        break;
      }
      // A null address unbinds the record. The early return keeps the last step of the function
      // from raising the count for it.
      if (!value) {
        if (record <= d->count) unbind(d, record);
        return SQL_SUCCESS;
      }
      r.data = value;
      d->bound[record] = 1;
      // The type fields must be in place before the data pointer, because this is the point where
      // they are checked. A failure returns before the count is raised.
      if (desc_check_consistency(d, record) != 0) return SQL_ERROR;
      break;
    default:
      break;
  }
  // The count follows the highest record set, so setting record 5 first makes it 5 and the records
  // below exist with their defaults.
  if (record > d->count) d->count = record;
  return SQL_SUCCESS;
}

SQLRETURN get_rec(odbc_desc_t *d, SQLSMALLINT record, SQLCHAR *name, SQLSMALLINT size, SQLSMALLINT *name_len,
                  SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length, SQLSMALLINT *precision,
                  SQLSMALLINT *scale, SQLSMALLINT *nullable) {
  int rc = entry_check(d, false, 0);
  if (rc != 0) return rc_of(rc);
  if (record_check(d, record, 0, true) != 0) return SQL_ERROR;
  if (!d->recs || record > d->count) return SQL_NO_DATA;
  const DescKind kind = desc_kind(d);
  const DescRec &r = d->recs[record - 1];
  const bool ird = kind == kDescIrd;
  // The IRD reports its concise type here as get_field does for SQL_DESC_TYPE, so both calls
  // agree.
  if (type) *type = ird ? r.concise_type : r.verbose_type;
  if (subtype) {
    const int c = r.concise_type;
    *subtype = ird ? static_cast<SQLSMALLINT>(c == 7 ? 1 : c == 9 ? 2 : c == 10 ? 3 : 0) : r.interval_code;
  }
  if (length) *length = r.length;
  if (precision) *precision = static_cast<SQLSMALLINT>(r.precision > 32767 ? 32767 : r.precision);
  if (scale) *scale = r.scale;
  if (nullable) *nullable = kind == kDescIpd ? 1 : r.nullable;
  // Checked after the other outputs are filled, so a negative size loses only the name.
  if (size < 0) return rc_of(post(d, kErrBadLength));
  // Application records have no column name and answer with an empty one.
  const char *text = kind == kDescApp || kind == kDescUnassociated ? "" : r.name;
  SQLINTEGER n = 0;
  const SQLRETURN t = put_text(d, text, name, size, &n);
  if (name_len) *name_len = static_cast<SQLSMALLINT>(n);
  return t;
}

SQLRETURN set_rec(odbc_desc_t *d, SQLSMALLINT record, SQLSMALLINT type, SQLSMALLINT subtype, SQLLEN length,
                  SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN *string_length,
                  SQLLEN *indicator) {
  int rc = entry_check(d, true, 0);
  if (rc != 0) return rc_of(rc);
  if (record_check(d, record, 0, true) != 0) return SQL_ERROR;
  if (desc_cover(d, record) != 0) return SQL_ERROR;
  const DescKind kind = desc_kind(d);
  DescRec &r = d->recs[record - 1];
  if (kind == kDescApp || kind == kDescIpd) {
    // A subtype other than 1, 2 or 3 gives type 0, which the consistency check below refuses.
    int t = type;
    // SQL_DATETIME with its subtype; SQL_CODE_TIMESTAMP gives a timestamp.
    if (type == SQL_DATETIME) t = subtype == 1 ? 91 : subtype == 2 ? 92 : subtype == 3 ? 93 : 0;
    // Must come before the precision and scale, because it writes defaults for some types that the
    // caller's values then replace.
    odbc_desc_set_type(d, record, t);
    r.length = length;
    r.precision = precision;
    r.scale = scale;
    if (string_length) r.octet_length_ptr = string_length;
    if (indicator) r.indicator_ptr = indicator;
  }
  // data is not used for a parameter record; only the consistency of its types matters.
  if (kind == kDescIpd) {
    if (desc_check_consistency(d, record) != 0) return SQL_ERROR;
  } else if (!data) {
    // The type, length and scale given above stay stored although the record is unbound, and the
    // count is not raised.
    if (record <= d->count) unbind(d, record);
    return SQL_SUCCESS;
  } else {
    r.data = data;
    d->bound[record] = 1;
    if (desc_check_consistency(d, record) != 0) return SQL_ERROR;
  }
  if (record > d->count) d->count = record;
  return SQL_SUCCESS;
}

// Walks the list of the descriptor's own connection, which holds explicit and implicit descriptors
// alike.
bool is_known_desc(const odbc_desc_t *d) {
  for (const odbc_desc_t *e = d->dbc->desc_first; e; e = e->next)
    if (e == d) return true;
  return false;
}

// Copies records and header from src to dst. Errors about the source's statement are posted on
// dst, since that is the handle the call reports on; a descriptor missing from its connection's
// list is reported on the connection.
SQLRETURN copy_desc(odbc_desc_t *src, odbc_desc_t *dst) {
  dst->error = 0;
  if (!is_known_desc(src)) {
    src->dbc->error = kErrBadValue;
    return SQL_ERROR;
  }
  if (!is_known_desc(dst)) {
    dst->dbc->error = kErrBadValue;
    return SQL_ERROR;
  }
  for (const odbc_desc_t *d : {src, dst}) {
    const int cs = d->dbc->state;
    if (cs < 4 || (cs == 4 && d->state != 2)) return SQL_SUCCESS_WITH_INFO;
  }
  const DescKind sk = desc_kind(src), tk = desc_kind(dst);
  if (tk == kDescIrd) return rc_of(post(dst, kErrIrdWrite));
  if (odbc_stmt_t *s = first_user(src)) {
    if (s->state >= kS8) return rc_of(post(dst, kErrSequence));
    if (sk == kDescIrd && s->state == kS1) return rc_of(post(dst, kErrSequence));
    if (sk == kDescIrd && (s->state == kS2 || s->state == kS4)) return rc_of(post(dst, kErrCursorState));
  }
  const bool src_app = sk == kDescApp || sk == kDescUnassociated;
  const bool dst_app = tk == kDescApp || tk == kDescUnassociated;
  // Application to application shares the buffers; every other pair
  // left (an IRD target was refused) gives the target its own.
  const bool share = src_app && dst_app;
  // A source that has no records leaves the target as it is, header included.
  if (!src->recs) return SQL_SUCCESS;
  // One less than the size, because desc_cover rounds up past its argument: 19 gives a block of
  // 20, where 20 would give 30.
  if (desc_cover(dst, src->rec_alloc - 1) != 0) return SQL_ERROR;
  dst->count = src->count;
  dst->bind_type = src->bind_type;
  dst->array_size = src->array_size;
  // Both arrays have this fixed size whatever the number of records.
  memcpy(dst->bound, src->bound, kDescMaxRecords + 1);
  for (int i = 0; i < src->rec_alloc; ++i) {
    const DescRec &s = src->recs[i];
    DescRec &t = dst->recs[i];
    // The target's own buffers go first; the assignment below overwrites the only pointers to
    // them.
    free(t.own_data);
    free(t.own_indicator);
    t = s;
    // The assignment also copied the source's ownership. Clearing it keeps the two descriptors
    // from freeing the same buffers.
    t.own_data = nullptr;
    t.own_indicator = nullptr;
    if (share) continue;
    // The copied addresses still point at the source's buffers, so they are dropped until the
    // target has its own.
    t.data = t.indicator_ptr = nullptr;
    t.octet_length_ptr = nullptr;
    // An array size of 0 still means one row.
    const SQLULEN rows = src->array_size ? src->array_size : 1;
    if (s.indicator_ptr) {
      t.own_indicator = static_cast<SQLLEN *>(calloc(rows, sizeof(SQLLEN)));
      if (!t.own_indicator) return rc_of(post(dst, kErrNoMemory));
      memcpy(t.own_indicator, s.indicator_ptr, rows * sizeof(SQLLEN));
      t.indicator_ptr = t.own_indicator;
    }
    if (s.data && s.octet_length > 0) {
      // One element per row: an octet length of 8 with 10 rows copies 80 bytes. A record without a
      // positive octet length gets no data buffer.
      const size_t bytes = static_cast<size_t>(s.octet_length) * rows;
      t.own_data = malloc(bytes);
      if (!t.own_data) return rc_of(post(dst, kErrNoMemory));
      memcpy(t.own_data, s.data, bytes);
      t.data = t.own_data;
    }
  }
  if (share) {
    dst->array_status_ptr = src->array_status_ptr;
    dst->rows_processed_ptr = nullptr;
  }
  return SQL_SUCCESS;
}

}  // namespace
}  // namespace vxodbc

using namespace vxodbc;

// The handle is checked before the lock, since the lock is reached through the descriptor. The
// other exported calls here follow the same pattern.
VXODBC_API SQLRETURN SQL_API SQLGetDescField(SQLHDESC h, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                             SQLINTEGER size, SQLINTEGER *len) {
  odbc_desc_t *d = as_desc(h);
  if (!d) return SQL_INVALID_HANDLE;
  return with_lock(d->dbc->lock, &d->error, [&] { return get_field(d, record, field, value, size, len); });
}

VXODBC_API SQLRETURN SQL_API SQLSetDescField(SQLHDESC h, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                             SQLINTEGER size) {
  odbc_desc_t *d = as_desc(h);
  if (!d) return SQL_INVALID_HANDLE;
  return with_lock(d->dbc->lock, &d->error, [&] { return set_field(d, record, field, value, size); });
}

VXODBC_API SQLRETURN SQL_API SQLGetDescRec(SQLHDESC h, SQLSMALLINT record, SQLCHAR *name, SQLSMALLINT size,
                                           SQLSMALLINT *name_len, SQLSMALLINT *type, SQLSMALLINT *subtype,
                                           SQLLEN *length, SQLSMALLINT *precision, SQLSMALLINT *scale,
                                           SQLSMALLINT *nullable) {
  odbc_desc_t *d = as_desc(h);
  if (!d) return SQL_INVALID_HANDLE;
  return with_lock(d->dbc->lock, &d->error, [&] {
    return get_rec(d, record, name, size, name_len, type, subtype, length, precision, scale, nullable);
  });
}

VXODBC_API SQLRETURN SQL_API SQLSetDescRec(SQLHDESC h, SQLSMALLINT record, SQLSMALLINT type, SQLSMALLINT subtype,
                                           SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale,
                                           SQLPOINTER data, SQLLEN *string_length, SQLLEN *indicator) {
  odbc_desc_t *d = as_desc(h);
  if (!d) return SQL_INVALID_HANDLE;
  // A length over 31 bits is refused before the lock is taken and before any record is touched.
  if (length > 0x7fffffff) {
    d->error = kErrOver32Bits;
    return SQL_ERROR;
  }
  return with_lock(d->dbc->lock, &d->error, [&] {
    return set_rec(d, record, type, subtype, length, precision, scale, data, string_length, indicator);
  });
}

VXODBC_API SQLRETURN SQL_API SQLCopyDesc(SQLHDESC source, SQLHDESC target) {
  odbc_desc_t *s = as_desc(source), *t = as_desc(target);
  if (!s || !t) return SQL_INVALID_HANDLE;
  // The lock and the error field used are those of the target's side.
  return with_lock(t->dbc->lock, &t->error, [&] { return copy_desc(s, t); });
}
