// Connection and statement attributes: SQLGetConnectAttr,
// SQLSetConnectAttr, SQLGetStmtAttr, SQLSetStmtAttr and the four ODBC 2
// option functions, which reach the same bodies; explicit descriptors as
// a statement's ARD or APD.
#include <stdlib.h>
#include <string.h>

#include "odbc/internal/connstr.h"
#include "odbc/internal/desc.h"
#include "odbc/internal/exec.h"
#include "odbc/internal/stmt.h"
#include "odbc/internal/txn.h"
#include "sqlclient/internal/db_handle.h"
#include "sqlclient/internal/net.h"

namespace vxodbc {

namespace {

// Records the code in the connection and yields SQL_ERROR, so a caller can refuse in a single
// return statement. The bodies below clear the field on entry, so the code belongs to the latest
// call.
SQLRETURN fail_dbc(odbc_dbc_t *dbc, int32_t code) {
  dbc->error = code;
  return SQL_ERROR;
}

// The statement-level counterpart of fail_dbc: the code goes into the statement's own error field
// and the connection's stays as it was.
SQLRETURN fail(odbc_stmt_t *stmt, int32_t code) {
  stmt->error = code;
  return SQL_ERROR;
}

// Integer attributes arrive packed in the pointer argument. Only the low 32 bits survive, so
// 0x100000005 becomes 5; for the attributes over_32 lists, the entry points refuse such values
// before this runs.
uint32_t as32(SQLPOINTER v) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v)); }

bool changed_from_default(const odbc_dbc_t *dbc, SQLINTEGER attr) { return dbc_attr_is_set(dbc, attr) != 0; }

// Writes exactly 4 bytes through memcpy, so the caller's buffer needs no particular alignment. The
// null test is the caller's job.
SQLRETURN put32(SQLPOINTER value, uint32_t v) {
  memcpy(value, &v, 4);
  return SQL_SUCCESS;
}

// Checks run in a fixed order: handle state, then sequence, then the null buffer, then the
// attribute. A call that fails an earlier check therefore never reports a later one, and the
// buffer is written only once all of them have passed.
SQLRETURN get_connect_attr(odbc_dbc_t *dbc, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER *len) {
  dbc->error = 0;
  if (len) *len = 0;
  if (dbc->state <= 1) return SQL_INVALID_HANDLE;
  // In state 2 the access mode and auto-commit can be read at once, and other attributes only if
  // dbc_attr_is_set reports them. The rest return SQL_SUCCESS_WITH_INFO with kErrNoConnection and
  // leave the caller's buffer untouched.
  if (dbc->state == 2 && attr != SQL_ATTR_ACCESS_MODE && attr != SQL_ATTR_AUTOCOMMIT &&
      !changed_from_default(dbc, attr)) {
    dbc->error = kErrNoConnection;
    return SQL_SUCCESS_WITH_INFO;
  }
  if (dbc->state == 3) return fail_dbc(dbc, kErrSequence);
  if (!value) return fail_dbc(dbc, kErrNullPointer);
  switch (attr) {
    case SQL_ATTR_ACCESS_MODE: return put32(value, dbc->access_mode);
    case SQL_ATTR_AUTOCOMMIT: return put32(value, dbc->autocommit);
    case SQL_ATTR_LOGIN_TIMEOUT: return put32(value, dbc->login_timeout);
    case SQL_ATTR_ODBC_CURSORS: return put32(value, dbc->odbc_cursors);
    case SQL_ATTR_CONNECTION_TIMEOUT: return put32(value, dbc->connection_timeout);
    case SQL_ATTR_CONNECTION_DEAD: return put32(value, dbc->dead);
    case SQL_ATTR_AUTO_IPD: return put32(value, dbc->auto_ipd);
    case SQL_ATTR_TXN_ISOLATION:
      // Zero means that no isolation level has been stored; the setter accepts only 1, 2, 4 and 8,
      // so it can never store a zero itself.
      if (dbc->txn_isolation == 0) return SQL_NO_DATA;
      return put32(value, dbc->txn_isolation);
    case SQL_ATTR_QUIET_MODE:
      // The quiet mode value is a pointer, so its full width is copied instead of the 4 bytes
      // put32 writes.
      memcpy(value, &dbc->quiet_mode, sizeof dbc->quiet_mode);
      return SQL_SUCCESS;
    case SQL_ATTR_ASYNC_ENABLE: case SQL_ATTR_TRACE: case SQL_ATTR_TRACEFILE: case SQL_ATTR_TRANSLATE_LIB:
    case SQL_ATTR_TRANSLATE_OPTION: case SQL_ATTR_CURRENT_CATALOG: case SQL_ATTR_PACKET_SIZE:
      return fail_dbc(dbc, kErrNotImplemented);
    case SQL_ATTR_ENLIST_IN_DTC: case SQL_ATTR_ENLIST_IN_XA:
      return fail_dbc(dbc, -41);
    default:
      return fail_dbc(dbc, kErrBadAttr);
  }
}

}  // namespace

// Declared ahead because set_connect_attr forwards statement attributes to it. It stands between
// the two unnamed namespaces so that this declaration and the later definition name the same
// function.
SQLRETURN set_stmt_attr(odbc_stmt_t *stmt, SQLINTEGER attr, SQLPOINTER value);

namespace {

// State rules are tested before the value is looked at, so a refused call changes nothing but the
// error field. Attributes unknown to the switch are tried as statement attributes in its default
// case.
SQLRETURN set_connect_attr(odbc_dbc_t *dbc, SQLINTEGER attr, SQLPOINTER value) {
  dbc->error = 0;
  const int s = dbc->state;
  if (s <= 1) return SQL_INVALID_HANDLE;
  if (s == 2 && (attr == SQL_ATTR_TRANSLATE_LIB || attr == SQL_ATTR_TRANSLATE_OPTION || changed_from_default(dbc, attr))) {
    dbc->error = kErrNoConnection;
    return SQL_SUCCESS_WITH_INFO;
  }
  if (s == 3) return fail_dbc(dbc, kErrSequence);
  // From state 4 on, the login timeout and the cursor library choice are fixed, with one
  // exception: state 6 still takes a login timeout.
  if (s >= 4 && (attr == SQL_ATTR_LOGIN_TIMEOUT || attr == SQL_ATTR_ODBC_CURSORS) && !(s == 6 && attr == SQL_ATTR_LOGIN_TIMEOUT))
    return fail_dbc(dbc, kErrConnInUse);
  if ((s == 4 || s == 5) && attr == SQL_ATTR_PACKET_SIZE) return fail_dbc(dbc, kErrAttrCantSetExit);
  // With auto-commit off, state 6 refuses a new isolation level; with auto-commit on, the same
  // state lets it through.
  if (s == 6 && attr == SQL_ATTR_TXN_ISOLATION && !dbc->autocommit) return fail_dbc(dbc, kErrAttrCantSetExit);
  const uint32_t v = as32(value);
  switch (attr) {
    case SQL_ATTR_ACCESS_MODE:
      if (v > 1) return fail_dbc(dbc, kErrBadValue);
      dbc->access_mode = v;
      return SQL_SUCCESS;
    case SQL_ATTR_AUTOCOMMIT:
      if (v > 1) return fail_dbc(dbc, kErrBadValue);
      if (v == 1 && !dbc->autocommit && dbc->txn_has_work) {
        // Switching auto-commit on commits the pending work.
        const SQLRETURN rc = end_tran_dbc(dbc, SQL_COMMIT, 0);
        // Leaves before the new mode is stored, so auto-commit stays off when the commit returns
        // anything but SQL_SUCCESS.
        if (rc != SQL_SUCCESS) return rc;
      }
      // Set once auto-commit has been turned off, and not cleared here when it is turned on again;
      // the current mode is in autocommit.
      if (v == 0) dbc->autocommit_off = 1;
      dbc->autocommit = v;
      if (dbc->state == 6) dbc->state = 5;
      return SQL_SUCCESS;
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT:
      // The value is read as signed, so 0x80000000 and above are refused. This also keeps the
      // later conversion to int for dxp_set_io_timeout from turning negative. Zero is accepted.
      if (static_cast<int32_t>(v) < 0) return fail_dbc(dbc, kErrBadValue);
      if (attr == SQL_ATTR_LOGIN_TIMEOUT) {
        dbc->login_timeout = v;
      } else {
        dbc->connection_timeout = v;
        // The client's sockets of every connection of the process.
        dxp_set_io_timeout(static_cast<int>(v));
      }
      return SQL_SUCCESS;
    case SQL_ATTR_TXN_ISOLATION:
      // The levels are single bits, from SQL_TXN_READ_UNCOMMITTED (1) to SQL_TXN_SERIALIZABLE (8).
      // A combination such as 3 is refused, because only one level can be in force.
      if (v != 1 && v != 2 && v != 4 && v != 8) return fail_dbc(dbc, kErrBadValue);
      dbc->txn_isolation = v;
      return SQL_SUCCESS;
    case SQL_ATTR_ODBC_CURSORS:
      dbc->odbc_cursors = v;
      return SQL_SUCCESS;
    case SQL_ATTR_QUIET_MODE:
      // The pointer is stored in either case, so the getter returns it. A non-null one also
      // reports kErrNotCapable as a warning; null simply succeeds.
      dbc->quiet_mode = value;
      if (value) {
        dbc->error = kErrNotCapable;
        return SQL_SUCCESS_WITH_INFO;
      }
      return SQL_SUCCESS;
    case SQL_ATTR_PACKET_SIZE:
      // The requested size is not used: whatever the caller passes, 50000 is stored and the
      // warning kErrOptionChanged tells the caller that its value was replaced.
      dbc->packet_size = 50000;
      dbc->error = kErrOptionChanged;
      return SQL_SUCCESS_WITH_INFO;
    case SQL_ATTR_AUTO_IPD:
      dbc->auto_ipd = v;
      if (v == 1) return fail_dbc(dbc, kErrNotImplemented);
      return SQL_SUCCESS;
    case SQL_ATTR_ASYNC_ENABLE: case SQL_ATTR_TRACE:
      if (v > 1) return fail_dbc(dbc, kErrBadValue);
      return fail_dbc(dbc, kErrNotImplemented);
    case SQL_ATTR_TRACEFILE: case SQL_ATTR_TRANSLATE_LIB: case SQL_ATTR_TRANSLATE_OPTION: case SQL_ATTR_CURRENT_CATALOG:
      return fail_dbc(dbc, kErrNotImplemented);
    case SQL_ATTR_ENLIST_IN_DTC: case SQL_ATTR_ENLIST_IN_XA:
      return fail_dbc(dbc, -41);
    default: {
      // A statement attribute set on the connection goes to each of its
      // statements.
      if (!dbc->stmt_first) return fail_dbc(dbc, kErrBadAttr);
      SQLRETURN out = SQL_SUCCESS;
      for (odbc_stmt_t *st = dbc->stmt_first; st; st = st->next) {
        const SQLRETURN rc = set_stmt_attr(st, attr, value);
        // The first statement that fails ends the loop. Statements earlier in the list have
        // already taken the new value and keep it; later ones are not reached.
        if (rc == SQL_ERROR) {
          dbc->error = kErrBadAttr;
          return rc;
        }
        // A warning from one statement is kept, so a plain success from the next one does not hide
        // it.
        if (rc == SQL_SUCCESS_WITH_INFO) out = rc;
      }
      return out;
    }
  }
}

// Reads each attribute from where it is kept: the statement itself, its current ARD or APD, or its
// IRD or IPD. As the ARD and APD may be explicit descriptors, the answer for those attributes
// changes when another descriptor is assigned.
SQLRETURN get_stmt_attr(odbc_stmt_t *stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER *len) {
  stmt->error = 0;
  if (len) *len = 0;
  const int rc = stmt_check_entry(stmt, attr == SQL_GET_BOOKMARK ? StmtFn::kGetBookmark : StmtFn::kBind);
  // A result of -1 stands for SQL_ERROR; other nonzero results are already ODBC return codes and
  // are passed on unchanged.
  if (rc != 0) return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc);
  // A null buffer is accepted here: nothing is written and the call still succeeds, whereas the
  // connection getter reports kErrNullPointer.
  auto u32 = [&](uint32_t v) {
    if (value) memcpy(value, &v, 4);
    return SQL_SUCCESS;
  };
  auto ptr = [&](const void *p, bool four) {
    if (value) memcpy(value, &p, sizeof p);
    if (len && four) *len = 4;
    return SQL_SUCCESS;
  };
  // Array sizes are SQLULEN, which is 8 bytes on 64-bit platforms, so the caller must provide a
  // buffer of that width and not just 4 bytes.
  auto ulen = [&](SQLULEN v) {
    if (value) memcpy(value, &v, sizeof v);
    return SQL_SUCCESS;
  };
  SQLRETURN out;
  switch (attr) {
    // A stored 65535 is reported as 0, which in ODBC means no timeout; other values come back as
    // they were set.
    case SQL_ATTR_QUERY_TIMEOUT: out = u32(stmt->query_timeout == 65535 ? 0 : stmt->query_timeout); break;
    case SQL_ATTR_MAX_ROWS: out = u32(stmt->max_rows); break;
    case SQL_ATTR_NOSCAN: out = u32(stmt->noscan); break;
    case SQL_ATTR_CURSOR_TYPE: out = u32(stmt->cursor_type); break;
    case SQL_ATTR_CONCURRENCY: out = u32(stmt->concurrency); break;
    case SQL_ROWSET_SIZE: out = u32(stmt->rowset_size); break;
    case SQL_ATTR_METADATA_ID: out = u32(stmt->metadata_id); break;
    case SQL_ATTR_CURSOR_SENSITIVITY: out = u32(stmt->cursor_sensitivity); break;
    case SQL_ATTR_CURSOR_SCROLLABLE: out = u32(stmt->cursor_scrollable); break;
    case SQL_ATTR_ROW_BIND_TYPE: out = u32(stmt->row_bind_type ? 1 : 0); break;
    case SQL_ATTR_ROW_NUMBER: {
      // Without a cursor the row number is 0, and a negative count is also reported as 0, so it
      // never shows up as a huge unsigned number.
      const int32_t n = stmt->cursor ? stmt->cursor->rows : 0;
      out = u32(n < 0 ? 0 : static_cast<uint32_t>(n));
      break;
    }
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: out = ptr(stmt->cur_apd->bind_offset_ptr, true); break;
    case SQL_ATTR_PARAM_BIND_TYPE: out = u32(static_cast<uint32_t>(stmt->cur_apd->bind_type)); break;
    case SQL_ATTR_PARAM_OPERATION_PTR: out = ptr(stmt->cur_apd->array_status_ptr, false); break;
    case SQL_ATTR_PARAM_STATUS_PTR: out = ptr(stmt->ipd->array_status_ptr, true); break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR: out = ptr(stmt->ipd->rows_processed_ptr, true); break;
    case SQL_ATTR_PARAMSET_SIZE: out = ulen(stmt->cur_apd->array_size); break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR: out = ptr(stmt->cur_ard->bind_offset_ptr, true); break;
    case SQL_ATTR_ROW_OPERATION_PTR: out = ptr(stmt->cur_ard->array_status_ptr, true); break;
    case SQL_ATTR_ROW_STATUS_PTR: out = ptr(stmt->ird->array_status_ptr, true); break;
    case SQL_ATTR_ROWS_FETCHED_PTR: out = ptr(stmt->ird->rows_processed_ptr, true); break;
    case SQL_ATTR_ROW_ARRAY_SIZE: out = ulen(stmt->cur_ard->array_size); break;
    case SQL_ATTR_APP_ROW_DESC: out = ptr(stmt->cur_ard, false); break;
    case SQL_ATTR_APP_PARAM_DESC: out = ptr(stmt->cur_apd, true); break;
    case SQL_ATTR_IMP_ROW_DESC: out = ptr(stmt->ird, true); break;
    case SQL_ATTR_IMP_PARAM_DESC: out = ptr(stmt->ipd, true); break;
    case SQL_ATTR_MAX_LENGTH: case SQL_ATTR_ASYNC_ENABLE: case SQL_ATTR_KEYSET_SIZE: case SQL_ATTR_SIMULATE_CURSOR:
    case SQL_ATTR_RETRIEVE_DATA: case SQL_ATTR_USE_BOOKMARKS: case SQL_GET_BOOKMARK: case SQL_ATTR_ENABLE_AUTO_IPD:
      return fail(stmt, kErrNotImplemented);
    default:
      return fail(stmt, kErrBadAttr);
  }
  // Reached only when the attribute was answered; the refusals above return first and leave
  // last_function alone.
  stmt->last_function = SQL_API_SQLGETSTMTATTR;
  return out;
}

// An explicit descriptor as the statement's ARD or APD; null returns to
// the implicit one.
SQLRETURN set_app_desc(odbc_stmt_t *stmt, bool row, SQLPOINTER value) {
  // One body serves both sides: current is the slot to change, and implicit is the descriptor a
  // null value restores.
  odbc_desc_t **current = row ? &stmt->cur_ard : &stmt->cur_apd;
  odbc_desc_t *implicit = row ? stmt->ard : stmt->apd;
  odbc_desc_t *d = value ? as_desc(value) : implicit;
  if (!d) return SQL_INVALID_HANDLE;
  // Descriptors cannot be shared across connections, so the owner must match the statement's
  // connection.
  if (d->dbc != stmt->dbc) {
    stmt->dbc->error = kErrBadValue;
    return SQL_ERROR;
  }
  // The implementation descriptors can never serve as application descriptors, and the statement's
  // implicit ARD and APD cannot swap roles. The row side reports this as code -71, the parameter
  // side as an invalid handle.
  if (d == stmt->ird || d == stmt->ipd || (row && d == stmt->apd) || (!row && d == stmt->ard)) {
    if (row) return fail(stmt, -71);
    return SQL_INVALID_HANDLE;
  }
  // A descriptor in state 1 is accepted only if it is this statement's own implicit one for this
  // side.
  if (d->state == 1 && d != implicit) return SQL_INVALID_HANDLE;
  odbc_desc_t *old = *current;
  // A descriptor in state 2 lists the statements that use it, so this statement is taken off the
  // old one's list first. Assigning the same descriptor again thus removes one entry and adds one,
  // without a duplicate.
  if (old && old->state == 2) {
    for (int i = 0; i < old->users_n; ++i) {
      if (old->users[i] != stmt) continue;
      // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
      old->users[i] = old->users[--old->users_n];
      break;
    }
  }
  *current = d;
  if (d != implicit) {
    // Capacity goes 4, 8, 16 and so on. The result of realloc is held in a separate variable, so a
    // failure does not lose the existing list.
    if (d->users_n == d->users_cap) {
      const int cap = d->users_cap ? d->users_cap * 2 : 4;
      odbc_stmt_t **users = static_cast<odbc_stmt_t **>(realloc(d->users, cap * sizeof(odbc_stmt_t *)));
      if (!users) {
        d->error = kErrBadValue;
        return SQL_ERROR;
      }
      d->users = users;
      d->users_cap = cap;
    }
    d->users[d->users_n++] = stmt;
  }
  return SQL_SUCCESS;
}

}  // namespace

// Runs the entry check, applies the value, then runs the check again. Values the driver cannot
// honour are either refused or replaced by a supported one; the second case ends in
// SQL_SUCCESS_WITH_INFO. Attributes kept in an explicit descriptor change for every statement that
// shares it.
SQLRETURN set_stmt_attr(odbc_stmt_t *stmt, SQLINTEGER attr, SQLPOINTER value) {
  stmt->error = 0;
  const int fbs = odbc_fetch_buffer_size(stmt->dbc);
  const int rc = stmt_check_entry(stmt, StmtFn::kSetStmtAttr, attr);
  if (rc != 0) return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc);
  const uint32_t v = as32(value);
  SQLRETURN out = SQL_SUCCESS;
  // Used when something other than the requested value is stored: the call still succeeds, but
  // with the warning kErrOptionChanged.
  auto replaced = [&] {
    stmt->error = kErrOptionChanged;
    out = SQL_SUCCESS_WITH_INFO;
  };
  switch (attr) {
    case SQL_ATTR_QUERY_TIMEOUT: stmt->query_timeout = v; break;
    case SQL_ATTR_MAX_ROWS: stmt->max_rows = v; break;
    case SQL_ATTR_KEYSET_SIZE: stmt->keyset_size = v; break;
    case SQL_ATTR_METADATA_ID: stmt->metadata_id = v; break;
    case SQL_ATTR_NOSCAN:
      if (v > 1) return fail(stmt, kErrBadValue);
      stmt->noscan = v;
      break;
    case SQL_ATTR_ROW_BIND_TYPE:
      if (static_cast<int32_t>(v) < 0) return fail(stmt, kErrBadValue);
      // The statement keeps only whether binding is row-wise, while the ARD keeps the row size: 24
      // is stored as 1 here and as 24 there.
      stmt->row_bind_type = v ? 1 : 0;
      stmt->cur_ard->bind_type = v;
      break;
    case SQL_ATTR_CURSOR_TYPE:
      if (v == SQL_CURSOR_FORWARD_ONLY || v == SQL_CURSOR_STATIC) {
        stmt->cursor_type = v;
        // Type and scrollability describe the same choice, so a static cursor is marked scrollable
        // and a forward-only one is not. SQL_ATTR_CURSOR_SCROLLABLE below keeps the pair in step
        // from the other side.
        stmt->cursor_scrollable = v == SQL_CURSOR_STATIC ? 1 : 0;
      } else {
        stmt->cursor_type = SQL_CURSOR_FORWARD_ONLY;
        replaced();
      }
      break;
    case SQL_ATTR_CONCURRENCY:
      // Cursors are read-only, so any other concurrency is replaced with a warning instead of
      // being refused.
      if (v != SQL_CONCUR_READ_ONLY) replaced();
      stmt->concurrency = SQL_CONCUR_READ_ONLY;
      break;
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_ROW_ARRAY_SIZE: {
      uint32_t n = v;
      // The fetch buffer size caps the rowset, and a limit of 0 or less means no cap. With a limit
      // of 100, a request for 500 stores 100 and warns, while 50 is stored as it is.
      if (fbs > 0 && n > static_cast<uint32_t>(fbs)) {
        n = static_cast<uint32_t>(fbs);
        replaced();
      }
      // The two attributes share the cap but not the storage: SQL_ROWSET_SIZE sets a field of the
      // statement, the row array size one of the current ARD. Setting one leaves the other alone.
      if (attr == SQL_ROWSET_SIZE)
        stmt->rowset_size = n;
      else
        stmt->cur_ard->array_size = n;
      break;
    }
    case SQL_ATTR_PARAM_BIND_TYPE:
      // Column-wise (0) or the size of one row of a row-wise array: the
      // parameter stepping honours both (putting a row size back to 0 would
      // read every row but the first from the wrong place).
      stmt->cur_apd->bind_type = v;
      break;
    case SQL_ATTR_PARAMSET_SIZE:
      // The per-set row counts are replaced only when the size grows. Going from 1 to 10 allocates
      // ten zeroed counts; going back to 5 keeps the array of ten.
      if (v > stmt->cur_apd->array_size) {
        int32_t *a = static_cast<int32_t *>(calloc(v, sizeof(int32_t)));
        // The new array is obtained before the old one is freed, so running out of memory leaves
        // both the counts and the array size as they were.
        if (!a) return fail(stmt, kErrNoMemory);
        free(stmt->row_counts);
        stmt->row_counts = a;
        stmt->row_count_size = static_cast<int32_t>(v);
      }
      stmt->cur_apd->array_size = v;
      break;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: stmt->cur_apd->bind_offset_ptr = static_cast<SQLLEN *>(value); break;
    case SQL_ATTR_PARAM_OPERATION_PTR: stmt->cur_apd->array_status_ptr = static_cast<SQLUSMALLINT *>(value); break;
    case SQL_ATTR_PARAM_STATUS_PTR: stmt->ipd->array_status_ptr = static_cast<SQLUSMALLINT *>(value); break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR: stmt->ipd->rows_processed_ptr = static_cast<SQLULEN *>(value); break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR: stmt->cur_ard->bind_offset_ptr = static_cast<SQLLEN *>(value); break;
    case SQL_ATTR_ROW_OPERATION_PTR: stmt->cur_ard->array_status_ptr = static_cast<SQLUSMALLINT *>(value); break;
    case SQL_ATTR_ROW_STATUS_PTR: stmt->ird->array_status_ptr = static_cast<SQLUSMALLINT *>(value); break;
    case SQL_ATTR_ROWS_FETCHED_PTR: stmt->ird->rows_processed_ptr = static_cast<SQLULEN *>(value); break;
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC: {
      const SQLRETURN r = set_app_desc(stmt, attr == SQL_ATTR_APP_ROW_DESC, value);
      // A refused descriptor leaves at once, without updating last_function or running the second
      // entry check.
      if (r != SQL_SUCCESS) return r;
      break;
    }
    case SQL_ATTR_CURSOR_SENSITIVITY:
      // Values 0 to 2 are accepted, but all of them give a static, scrollable, read-only,
      // insensitive cursor. Only SQL_INSENSITIVE gets exactly what it asked for; the other two
      // succeed with a warning.
      if (v > 2) return fail(stmt, kErrBadValue);
      stmt->cursor_type = SQL_CURSOR_STATIC;
      stmt->cursor_scrollable = 1;
      stmt->concurrency = SQL_CONCUR_READ_ONLY;
      stmt->cursor_sensitivity = SQL_INSENSITIVE;
      if (v != SQL_INSENSITIVE) replaced();
      break;
    case SQL_ATTR_CURSOR_SCROLLABLE:
      if (v > 1) return fail(stmt, kErrBadValue);
      stmt->cursor_scrollable = v;
      stmt->cursor_type = v ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
      break;
    case SQL_ATTR_ASYNC_ENABLE:
      // An out-of-range value is told apart from a valid one, although neither is stored: 2 gives
      // kErrBadValue, 1 gives kErrNotImplemented.
      if (v > 1) return fail(stmt, kErrBadValue);
      return fail(stmt, kErrNotImplemented);
    case SQL_ATTR_MAX_LENGTH: case SQL_ATTR_SIMULATE_CURSOR: case SQL_ATTR_RETRIEVE_DATA: case SQL_ATTR_USE_BOOKMARKS:
      return fail(stmt, kErrNotImplemented);
    case SQL_ATTR_ENABLE_AUTO_IPD:
      return fail(stmt, -41);
    default:
      return fail(stmt, kErrBadAttr);
  }
  stmt->last_function = SQL_API_SQLSETSTMTATTR;
  // Holds the switch's code, such as kErrOptionChanged, across the second check, so that the
  // caller finds it whatever that check leaves in the field.
  const int32_t error = stmt->error;
  const int again = stmt_check_entry(stmt, StmtFn::kSetStmtAttr, attr);
  // A nonzero result here replaces the outcome of the switch, although the attribute has already
  // been stored by then.
  if (again != 0) return again == -1 ? SQL_ERROR : static_cast<SQLRETURN>(again);
  stmt->error = error;
  return out;
}

namespace {

// Looks at the full-width value before as32 cuts it: 4294967296 as a row limit would become 0,
// which means no limit. Only the listed numeric attributes are tested, since pointer attributes
// may exceed 32 bits on 64-bit platforms. The option flag selects the ODBC 2 names.
bool over_32(SQLINTEGER attr, SQLPOINTER value, bool option) {
  const uint64_t v = reinterpret_cast<uintptr_t>(value);
  if (v <= 4294967295ull) return false;
  if (option) return attr == SQL_MAX_ROWS || attr == SQL_MAX_LENGTH || attr == SQL_KEYSET_SIZE || attr == SQL_ROWSET_SIZE;
  return attr == SQL_ATTR_MAX_ROWS || attr == SQL_ATTR_KEYSET_SIZE || attr == SQL_ATTR_ROW_NUMBER ||
         attr == SQL_ATTR_PARAMSET_SIZE || attr == SQL_ATTR_ROW_ARRAY_SIZE;
}

}  // namespace

}  // namespace vxodbc

using namespace vxodbc;

// The buffer length argument is unnamed and unused, because the attributes answered here have a
// fixed size.
VXODBC_API SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER,
                                               SQLINTEGER *len) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error, [&] { return get_connect_attr(dbc, attr, value, len); });
}

VXODBC_API SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error, [&] { return set_connect_attr(dbc, attr, value); });
}

// The ODBC 2 form has no length argument, so a null one is passed on, which the shared body
// accepts.
VXODBC_API SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC h, SQLUSMALLINT option, SQLPOINTER value) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error, [&] { return get_connect_attr(dbc, option, value, nullptr); });
}

VXODBC_API SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC h, SQLUSMALLINT option, SQLULEN value) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  // Every option is held to 32 bits here, unlike the statement setters, which test only the
  // attributes over_32 lists.
  if (value > 4294967295ull) {
    dbc->error = kErr32Bits;
    return SQL_ERROR;
  }
  return with_lock(dbc->lock, &dbc->error,
                   [&] { return set_connect_attr(dbc, option, reinterpret_cast<SQLPOINTER>(value)); });
}

VXODBC_API SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER,
                                            SQLINTEGER *len) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  // A statement call takes the lock of its connection, so calls on different statements of one
  // connection use the same lock. Errors still go to the statement.
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return get_stmt_attr(stmt, attr, value, len); });
}

VXODBC_API SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  if (over_32(attr, value, false)) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return set_stmt_attr(stmt, attr, value); });
}

VXODBC_API SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT h, SQLUSMALLINT option, SQLPOINTER value) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return get_stmt_attr(stmt, option, value, nullptr); });
}

VXODBC_API SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT h, SQLUSMALLINT option, SQLULEN value) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  // The integer is carried in a pointer, the form the shared body expects; as32 or a pointer cast
  // there turns it back.
  SQLPOINTER v = reinterpret_cast<SQLPOINTER>(value);
  if (over_32(option, v, true)) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return set_stmt_attr(stmt, option, v); });
}
