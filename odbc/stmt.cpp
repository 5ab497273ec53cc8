// Statement handles: SQLAllocStmt, SQLFreeStmt, the cursor names, the
// statement state table, and the connection's lists of statements and
// descriptors.
#include "odbc/internal/stmt.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "odbc/internal/connstr.h"
#include "odbc/internal/desc.h"
#include "odbc/internal/exec.h"
#include "odbc/internal/txn.h"
#include "odbc/internal/types.h"

namespace vxodbc {

namespace {

// The longest name SQLSetCursorName accepts. The terminator comes on top, so the statement's
// cursor_name field needs at least 32 bytes.
constexpr int kCursorNameMax = 31;
// close_cursor takes this client code as success: a cursor the client reports as not open needs no
// closing.
constexpr int32_t kClientCursorNotOpen = -20040;
// The code that makes connection_after_exec mark the whole connection dead, not just fail the one
// statement.
constexpr int32_t kClientNetworkError = -20217;

// The entry checks, one text per function, one letter per state S1..S12:
//   .  go on                        E  HY010 (-17)
//   C  24000 (-13)                  D  07005 (-90)
//   N  HY015 (-28) unless named     Q  SQL_NO_DATA at once
//   B  24000 (-100)                 H  HY011 (-117)
//   h  HY011 (-62)
//   c  24000 unless the field is SQL_DESC_COUNT
//   x  cursor attributes only: HY011 after SQLExecute, else HY010
//   y  HY010 unless executed by SQLExecute
//   z  24000 after SQLExecute, HY010 after SQLExecDirect, else SQL_ERROR
//      with nothing posted
struct EntryRow {
  // The key of the row. stmt_check_entry scans the table for it, so the order of the rows does not
  // matter.
  StmtFn fn;
  // Twelve letters and the terminator. The letter for state S is at index S - 1, so a row must
  // have exactly twelve letters.
  char states[13];
};

// Example: SQLFetch has "EEEC.E.EEEEE". In S4 index 3 gives C, so 24000 is posted; in S5 index 4
// gives a dot and the fetch goes on; in S6 index 5 gives E, so HY010 is posted. A function without
// a row here is let through in S1 to S12.
const EntryRow kEntry[] = {
    {StmtFn::kBind, ".......EEEEE"},
    {StmtFn::kColAttribute, "Ec.C...EEEEE"},
    {StmtFn::kDescribeCol, "ED.C...EEEEE"},
    {StmtFn::kDescribeParam, "E..EEEEEEEEE"},
    {StmtFn::kNumResults, "E......EEEEE"},
    {StmtFn::kRowCount, "EEE....EEEEE"},
    {StmtFn::kGetCursorName, "NNNN...EEEEE"},
    {StmtFn::kSetCursorName, "...CCCCEEEEE"},
    {StmtFn::kSetScrollOptions, ".EEEEEEEEEEE"},
    {StmtFn::kGetBookmark, "BBBBEh.EEEEE"},
    {StmtFn::kSetStmtAttr, ".HHCCCCxxxxx"},
    {StmtFn::kPrepare, "....CCCEEEEE"},
    {StmtFn::kFetch, "EEEC.E.EEEEE"},
    {StmtFn::kGetData, "EEECC..EEEEE"},
    {StmtFn::kMoreResults, "QQQ....EEEEE"},
    {StmtFn::kFreeStmt, ".......EEEEE"},
    {StmtFn::kExecDirect, "....CCCEEEEE"},
    {StmtFn::kExecute, "E..yzzzEEEEE"},
    {StmtFn::kParamData, "EEEEEEE.E.EE"},
    {StmtFn::kPutData, "EEEEEEEE..EE"},
    {StmtFn::kCancel, "............"},
    {StmtFn::kCatalog, "....CCCEEEEE"},
    {StmtFn::kDiag, "............"},
};

// Selects the attributes that go by the kSetStmtAttr row of the table. The other attributes skip
// the row and follow the simpler rule in stmt_check_entry.
bool is_cursor_attr(int32_t attr) {
  switch (attr) {
    case SQL_ATTR_CURSOR_SENSITIVITY:
    case SQL_ATTR_CURSOR_SCROLLABLE:
    case SQL_ATTR_CURSOR_TYPE:
    case SQL_ATTR_CONCURRENCY:
    case SQL_ATTR_SIMULATE_CURSOR:
    case SQL_ATTR_USE_BOOKMARKS:
      return true;
    default:
      return false;
  }
}

// Posts the code on the statement and returns -1, the value that callers of stmt_check_entry turn
// into SQL_ERROR. The statement's state is left alone.
int refuse(odbc_stmt_t *stmt, int32_t code) {
  stmt->error = code;
  return -1;
}

// SQL_NO_DATA and SQL_NEED_DATA do not count as success here, so stmt_exit tests for them
// separately where they move the state.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The state a statement returns to when its execution ends without a
// cursor: S1 after SQLExecDirect, S3 or S2 (by whether it is a query)
// after SQLExecute.
int32_t back_to_prepared(const odbc_stmt_t *stmt, bool query, int32_t direct) {
  // Only a statement run by SQLExecute still has a prepared form to return to. Any other one gets
  // the state the caller passes as `direct`.
  if (stmt->exec_function == SQL_API_SQLEXECUTE) return query ? kS3 : kS2;
  return direct;
}

void connection_after_exec(odbc_stmt_t *stmt) {
  odbc_dbc_t *dbc = stmt->dbc;
  // This runs after failed executions as well, because stmt_exit calls it whatever the return code
  // was.
  if (dbc->ca.sqlcode == kClientNetworkError) dbc->dead = 1;
  // State 6 means a transaction is open. It is entered only from state 5 and only in manual
  // commit, so in auto-commit mode an execution leaves the connection in 5.
  if (dbc->state == 5 && !dbc->autocommit && dbc->autocommit_off) dbc->state = 6;
}

// An explicit descriptor forgets a statement that stops using it.
void detach_from(odbc_desc_t *d, odbc_stmt_t *stmt) {
  // Null and any descriptor whose state is not 2 are ignored, so the caller may pass the
  // statement's current descriptor without looking at its kind.
  if (!d || d->state != 2) return;
  for (int i = 0; i < d->users_n; ++i) {
    if (d->users[i] != stmt) continue;
    // The last user fills the gap, so the order of users is not kept: removing A from A, B, C
    // leaves C, B with a count of 2.
    d->users[i] = d->users[--d->users_n];
    return;
  }
}

// Also cleans up after a half-finished stmt_alloc_descs: slots still null are skipped, and freed
// slots are set to null. The statement is first taken off the user lists of its current
// descriptors, and each implicit descriptor leaves the connection's list before it is destroyed,
// so the list never holds a freed record.
void stmt_free_descs(odbc_stmt_t *stmt) {
  detach_from(stmt->cur_ard, stmt);
  detach_from(stmt->cur_apd, stmt);
  for (odbc_desc_t **d : {&stmt->ard, &stmt->apd, &stmt->ird, &stmt->ipd}) {
    if (!*d) continue;
    dbc_remove_desc(stmt->dbc, *d);
    desc_destroy(*d);
    *d = nullptr;
  }
  stmt->cur_ard = stmt->cur_apd = nullptr;
}

// The implicit ARD, APD, IRD and IPD, in that order.
SQLRETURN stmt_alloc_descs(odbc_stmt_t *stmt) {
  // The slots are filled in this order. A failure at any of the four frees the ones already made,
  // so the statement ends with all its descriptors or with none.
  odbc_desc_t **slots[] = {&stmt->ard, &stmt->apd, &stmt->ird, &stmt->ipd};
  for (int i = 0; i < 4; ++i) {
    odbc_desc_t *d = desc_create(stmt->dbc, stmt, 1);
    if (!d) {
      stmt->dbc->error = kErrNoMemory;
      stmt_free_descs(stmt);
      return SQL_ERROR;
    }
    *slots[i] = d;
    // The descriptor is already in its slot at this point, so stmt_free_descs finds and frees it
    // if this step fails.
    if (dbc_add_desc(stmt->dbc, d) != 0) {
      stmt_free_descs(stmt);
      return SQL_ERROR;
    }
  }
  // The current row and parameter descriptors start out as the implicit ones. They are separate
  // pointers because they can later name another descriptor, while ard and apd keep what the
  // statement owns.
  stmt->cur_ard = stmt->ard;
  stmt->cur_apd = stmt->apd;
  return SQL_SUCCESS;
}

// Reads a connection attribute kept as decimal text. `unset` is returned when the slot has no
// attribute or its state is 0; text that does not start with a number reads as 0.
uint32_t attr_number(odbc_dbc_t *dbc, int slot, uint32_t unset) {
  odbc_attr_t *a = dbc_attr(dbc, slot);
  return a && a->state ? static_cast<uint32_t>(strtoul(a->value, nullptr, 10)) : unset;
}

// Expects a record zeroed by calloc: fields not named here, such as cursor_open, name_set and the
// descriptor pointers, must start as 0.
void stmt_init(odbc_stmt_t *stmt, odbc_dbc_t *dbc, const char *cursor_name) {
  stmt->tag = kStmtTag;
  stmt->dbc = dbc;
  stmt->state = kS1;
  stmt->last_function = SQL_API_SQLALLOCHANDLE;
  // -1 matches no ODBC function number, so the tests for SQLExecute and SQLExecDirect both fail
  // until the first execution.
  stmt->exec_function = -1;
  // Only an environment set to exactly 2 gives ODBC 2 behaviour; any other value, including one
  // never set, counts as 3.
  stmt->odbc_version = dbc->env->odbc_version == 2 ? 2 : 3;
  stmt->rows_per_block = 1;
  stmt->block_row = -1;
  stmt->last_orientation = SQL_FETCH_NEXT;
  stmt->param_row = 1;
  stmt->data_at_exec_param = -1;
  // Matches the single counter that stmt_make allocates for row_counts.
  stmt->row_count_size = 1;
  stmt->query_timeout = attr_number(dbc, kQueryTimeout, 65535);
  stmt->max_rows = attr_number(dbc, kMaxrows, 0);
  stmt->concurrency = 1;
  stmt->rowset_size = 1;
  stmt->cursor_sensitivity = 1;
  snprintf(stmt->cursor_name, sizeof stmt->cursor_name, "%s", cursor_name);
}

// Makes a statement with its descriptors; null after posting on the
// connection.
odbc_stmt_t *stmt_make(odbc_dbc_t *dbc, const char *cursor_name) {
  odbc_stmt_t *stmt = static_cast<odbc_stmt_t *>(calloc(1, sizeof(odbc_stmt_t)));
  int32_t *counts = static_cast<int32_t *>(calloc(1, sizeof(int32_t)));
  // Both allocations are checked together. free accepts null, so whichever one succeeded is
  // released without a separate branch.
  if (!stmt || !counts) {
    free(stmt);
    free(counts);
    dbc->error = kErrNoMemory;
    return nullptr;
  }
  stmt_init(stmt, dbc, cursor_name);
  stmt->row_counts = counts;
  // stmt_alloc_descs has already freed its descriptors and posted any error on the connection, so
  // only the two blocks made here remain to be released.
  if (stmt_alloc_descs(stmt) != SQL_SUCCESS) {
    free(counts);
    stmt->tag = 0;
    free(stmt);
    return nullptr;
  }
  return stmt;
}

// Frees the record and what it owns but does not take it off the connection. The caller must first
// unlink it from the statement list or clear its catalog slot, as the SQL_DROP branch of stmt_free
// does.
void stmt_destroy(odbc_stmt_t *stmt) {
  stmt_exec_free(stmt);
  stmt_free_descs(stmt);
  free(stmt->row_counts);
  free(stmt->text);
  free_type_info_sqlda(stmt->result);
  stmt->tag = 0;
  stmt->state = kS0;
  free(stmt);
}

void stmt_unbind_cols(odbc_stmt_t *stmt) {
  if (!stmt->ard) return;
  stmt->ard->count = 0;
  // A column bound later must not bring the earlier bindings back.
  if (stmt->ard->bound) memset(stmt->ard->bound, 0, kDescMaxRecords + 1);
}

// Empties both parameter descriptors and sets the data-at-execution progress back to its starting
// values. param_row goes back to 1 and data_at_exec_param to -1, the same values that stmt_init
// gives them.
void stmt_reset_params(odbc_stmt_t *stmt) {
  if (stmt->apd) stmt->apd->count = 0;
  if (stmt->ipd) stmt->ipd->count = 0;
  stmt->data_at_exec_param = -1;
  stmt->data_at_exec_next = 0;
  stmt->data_at_exec_pending[0] = stmt->data_at_exec_pending[1] = 0;
  stmt->param_row = 1;
}

// Returns 0 to 2 for one of the connection's internal catalog statements and -1 for any other. A
// drop needs the difference, because internal statements are held in these slots and not in the
// statement list.
int catalog_slot_of(const odbc_dbc_t *dbc, const odbc_stmt_t *stmt) {
  for (int i = 0; i < 3; ++i)
    if (dbc->catalog_stmt[i] == stmt) return i;
  return -1;
}

// Closes the server cursor; in auto-commit mode the last open cursor of
// the connection ends the transaction instead (closing the cursor first
// only where cursors outlive a commit).
SQLRETURN close_cursor(odbc_stmt_t *stmt) {
  odbc_dbc_t *dbc = stmt->dbc;
  // The connection must be the client's current one before any cursor call. If that fails nothing
  // has been closed, and cursor_open stays set.
  client_set_current(dbc, &stmt->ca);
  if (stmt->ca.sqlcode != 0) {
    stmt->error = stmt->ca.sqlcode;
    return SQL_ERROR;
  }
  client_forget_ahead(dbc, stmt);
  // Example: with two open cursors the first close counts 2 and takes the else branch; the second
  // close counts 1 and commits. The count includes this statement, so cursor_open must not be
  // cleared before this point.
  if (dbc->autocommit && dbc_count_open_cursors(dbc) == 1) {
    if (dbc->preserve_cursor) client_close(dbc, stmt->cursor, &stmt->ca);
    if (dbc->preserve_cursor && stmt->ca.sqlcode != 0 && stmt->ca.sqlcode != kClientCursorNotOpen) {
      stmt->error = stmt->ca.sqlcode;
      return SQL_ERROR;
    }
    // The commit posts its error on the connection. It is copied to the statement, because that is
    // the handle the application called with.
    if (end_tran_dbc(dbc, SQL_COMMIT, 0) == SQL_ERROR) {
      stmt->error = dbc->error;
      return SQL_ERROR;
    }
  } else {
    client_close(dbc, stmt->cursor, &stmt->ca);
    if (stmt->ca.sqlcode != 0 && stmt->ca.sqlcode != kClientCursorNotOpen) {
      stmt->error = stmt->ca.sqlcode;
      return SQL_ERROR;
    }
  }
  // Reached only when the close or the commit succeeded. After a failure the flag stays 1, and
  // stmt_free decides whether to clear it.
  stmt->cursor_open = 0;
  return SQL_SUCCESS;
}

}  // namespace

// Looks up whether `fn` may run in the statement's present state. Returns 0 to go on, -1 for a
// refusal (usually with a code in stmt->error), SQL_NO_DATA, or SQL_INVALID_HANDLE for a state
// outside S1 to S12. It never changes the state; stmt_exit does that after the call.
int stmt_check_entry(odbc_stmt_t *stmt, StmtFn fn, int32_t arg) {
  const int32_t s = stmt->state;
  // This range check also keeps the index s - 1 below inside the twelve letters.
  if (s <= kS0 || s > kS12) return SQL_INVALID_HANDLE;
  char rule = '.';
  for (const EntryRow &row : kEntry)
    if (row.fn == fn) rule = row.states[s - 1];
  // Attributes that do not concern the cursor replace the table's letter: they may be set in S1 to
  // S7 and give HY010 from S8 on.
  if (fn == StmtFn::kSetStmtAttr && !is_cursor_attr(arg)) rule = s >= kS8 ? 'E' : '.';
  switch (rule) {
    case 'E':
      return refuse(stmt, kErrSequence);
    case 'C':
      return refuse(stmt, kErrCursorState);
    case 'D':
      return refuse(stmt, kErrNoPrepare);
    case 'N':
      return stmt->name_set ? 0 : refuse(stmt, kErrNoCursorName);
    case 'Q':
      return SQL_NO_DATA;
    case 'B':
      return refuse(stmt, kErrFetchBookmark);
    case 'H':
      return refuse(stmt, kErrAttrCantSet);
    case 'h':
      return refuse(stmt, kErrAttrCantSetExit);
    case 'c':
      // The column count can be asked for even when the prepared statement has no result columns;
      // every other field needs a result.
      return arg == SQL_DESC_COUNT ? 0 : refuse(stmt, kErrCursorState);
    case 'x':
      return refuse(stmt, stmt->exec_function == SQL_API_SQLEXECUTE ? kErrAttrCantSet : kErrSequence);
    case 'y':
      return stmt->exec_function == SQL_API_SQLEXECUTE ? 0 : refuse(stmt, kErrSequence);
    case 'z':
      if (stmt->exec_function == SQL_API_SQLEXECUTE) return refuse(stmt, kErrCursorState);
      if (stmt->exec_function == SQL_API_SQLEXECDIRECT) return refuse(stmt, kErrSequence);
      // Reached when the statement was run by neither of the two functions, for example while
      // exec_function is still -1.
      return -1;
    default:
      return 0;
  }
}

// Moves the state after a call, starting from the state held on entry (`s`) and the outcome. The
// return value is out.rc, except in two SQLGetData cases that answer SQL_ERROR. Where no branch
// matches, the state stays as it is.
SQLRETURN stmt_exit(odbc_stmt_t *stmt, StmtFn fn, const StmtOutcome &out) {
  const int32_t s = stmt->state;
  const bool success = ok(out.rc);
  const bool need_data = out.rc == SQL_NEED_DATA;
  switch (fn) {
    case StmtFn::kPrepare: {
      const int32_t prepared = out.query ? kS3 : kS2;
      if (s == kS1 || s == kS4) {
        stmt->state = success ? prepared : kS1;
      } else if (s == kS2 || s == kS3) {
        // A bad argument is found before the earlier prepared text is given up, so the statement
        // stays prepared: S3 for kind 1 or 2 with a query, else S2. Any other failure loses it and
        // leads to S1.
        if (success || out.error == kErrBadValue || out.error == kErrBadLength)
          stmt->state = (stmt->stmt_kind == 1 || stmt->stmt_kind == 2) && out.query ? kS3 : kS2;
        else
          stmt->state = kS1;
      }
      odbc_dbc_t *dbc = stmt->dbc;
      if (dbc->txn_has_work && dbc->state == 5) dbc->state = 6;
      break;
    }
    case StmtFn::kFetch:
      // Only the first row moves the state. In S7 later fetches change nothing, and a fetch
      // without a row leaves S5.
      if (s == kS5 && success && !out.no_row) stmt->state = kS7;
      break;
    case StmtFn::kGetData:
      // When a row was there, the entry check is repeated and a refusal becomes SQL_ERROR. The
      // code below handles only the case without a row.
      if (!out.no_row) {
        const int rc = stmt_check_entry(stmt, fn);
        if (rc == -1) return SQL_ERROR;
        break;
      }
      if (s == kS6) {
        odbc_attr_t *caller = dbc_attr(stmt->dbc, kCaller);
        if (caller && caller->state && strcmp(caller->value, "ADMIN") == 0) stmt->state = kS3;
      } else if (s == kS7) {
        // In S7 a row should be current, so finding none is reported as a sequence error instead
        // of out.rc.
        stmt->error = kErrSequence;
        return SQL_ERROR;
      }
      break;
    case StmtFn::kMoreResults:
      // No further result ends the execution. A statement run by SQLExecute goes back to its
      // prepared state, S2 from the states without a cursor and S3 from S5 to S7; any other goes
      // to S1.
      if (out.rc == SQL_NO_DATA) {
        const bool by_execute = stmt->exec_function == SQL_API_SQLEXECUTE;
        if (s >= kS1 && s <= kS4) stmt->state = by_execute ? kS2 : kS1;
        if (s >= kS5 && s <= kS7) stmt->state = by_execute ? kS3 : kS1;
      }
      break;
    case StmtFn::kExecDirect:
      // An execution that fails without asking for data leaves the state as it was.
      if (s >= kS1 && s <= kS4) {
        if (success) stmt->state = out.query ? kS5 : kS4;
        if (need_data) stmt->state = kS8;
      }
      connection_after_exec(stmt);
      break;
    case StmtFn::kExecute:
      if (s == kS2) {
        if (success) stmt->state = kS4;
      } else if (s == kS3) {
        if (success) stmt->state = kS5;
      } else if (s == kS4) {
        stmt->state = success ? (out.query ? kS5 : kS4) : kS2;
      }
      // Must follow the branches above: SQL_NEED_DATA is not success, so from S4 they have just
      // set S2, and this line replaces it with S8. It tests the entry state `s` for that reason.
      if ((s == kS2 || s == kS3 || s == kS4) && need_data) stmt->state = kS8;
      connection_after_exec(stmt);
      break;
    case StmtFn::kParamData:
    case StmtFn::kPutData: {
      const bool put = fn == StmtFn::kPutData;
      // The data-at-execution round: SQLParamData asks for a value (S8 or S10 to S9), SQLPutData
      // delivers it (S9 to S10), and SQLParamData either asks for the next one or finishes the
      // execution in S5 or S4. A failure on the way returns to the prepared state or to S1.
      if (need_data && !put && (s == kS8 || s == kS10)) {
        stmt->state = kS9;
      } else if (success && put && s == kS9) {
        stmt->state = kS10;
      } else if (success && !put && s == kS10) {
        stmt->state = out.query ? kS5 : kS4;
      } else if (!success && !need_data && (put ? (s == kS9 || s == kS10) : (s == kS8 || s == kS10))) {
        stmt->state = back_to_prepared(stmt, out.query, kS1);
      }
      break;
    }
    case StmtFn::kCancel:
      if (s >= kS8 && s <= kS10) {
        // Data asked for by SQLSetPos belongs to a cursor that is still on a row, so cancelling it
        // goes back to S7. Otherwise the execution is given up.
        stmt->state = stmt->exec_function == SQL_API_SQLSETPOS ? kS7 : back_to_prepared(stmt, out.query, kS1);
      } else if (s == kS11 || s == kS12) {
        stmt->state = kS12;
      }
      break;
    case StmtFn::kCatalog:
      // A catalog function that succeeds leaves an open result, whatever out.query says. A failure
      // gives up anything prepared before, hence S1.
      if (s >= kS1 && s <= kS4) stmt->state = success ? kS5 : kS1;
      connection_after_exec(stmt);
      break;
    default:
      break;
  }
  return out.rc;
}

SQLRETURN stmt_alloc(odbc_dbc_t *dbc, SQLHANDLE *out) {
  dbc->error = 0;
  const int rc = odbc_dbc_check_connected(dbc);
  if (rc != 0) return static_cast<SQLRETURN>(rc == -1 ? SQL_ERROR : rc);
  if (!out) {
    dbc->error = kErrNullPointer;
    return SQL_ERROR;
  }
  char name[32];
  snprintf(name, sizeof name, "SQL_CUR%d", static_cast<int>(dbc->stmt_counter));
  odbc_stmt_t *stmt = stmt_make(dbc, name);
  if (!stmt) {
    *out = nullptr;
    return SQL_ERROR;
  }
  // Counted only after the statement was made, so a failed allocation uses up no number. The
  // counter never goes down, so the name of a dropped statement is not given out again.
  ++dbc->stmt_counter;
  // Appends at the end of the list. Walking the links instead of the records makes the empty list
  // an ordinary case.
  odbc_stmt_t **link = &dbc->stmt_first;
  while (*link) link = &(*link)->next;
  *link = stmt;
  if (dbc->state >= 4) dbc->state = 5;
  *out = stmt;
  return SQL_SUCCESS;
}

// With `check` 0, used for internal calls, the entry check and the final state move of SQL_CLOSE
// are both skipped. After a successful SQL_DROP the statement's memory is gone.
SQLRETURN stmt_free(odbc_stmt_t *stmt, SQLUSMALLINT option, int check) {
  stmt->error = 0;
  if (stmt->state <= kS0) return SQL_INVALID_HANDLE;
  if (check && option <= SQL_RESET_PARAMS) {
    const int rc = stmt_check_entry(stmt, StmtFn::kFreeStmt);
    if (rc != 0) return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc);
  }
  if (option > SQL_RESET_PARAMS) {
    stmt->error = kErrBadAttr;
    return SQL_ERROR;
  }
  odbc_dbc_t *dbc = stmt->dbc;
  SQLRETURN lost = SQL_SUCCESS;
  // A statement whose result is held by an internal one passes the request on: unbinding and
  // resetting act on the inner statement alone, while closing and dropping close the inner one and
  // give its slot back.
  if (stmt->delegate) {
    odbc_stmt_t *inner = stmt->delegate;
    if (option == SQL_UNBIND || option == SQL_RESET_PARAMS) return stmt_free(inner, option, check);
    stmt_free(inner, SQL_CLOSE, 0);
    // The internal statement fetched into the application's bindings.
    inner->cur_ard = inner->ard;
    if (option == SQL_DROP) {
      stmt_free(inner, SQL_UNBIND, 0);
      stmt_free(inner, SQL_RESET_PARAMS, 0);
    }
    if (stmt->delegate_slot >= 0 && stmt->delegate_slot < 3) dbc->catalog_in_use[stmt->delegate_slot] = 0;
    stmt->delegate = nullptr;
    stmt->state = kS1;
    // A close ends here, since the inner statement held the cursor. A drop goes on to free the
    // outer statement itself.
    if (option == SQL_CLOSE) return SQL_SUCCESS;
  }
  if (option == SQL_CLOSE || option == SQL_DROP) {
    stmt->local_result = 0;
    stmt->block_row = -1;
    if (stmt->cursor_open && close_cursor(stmt) != SQL_SUCCESS) {
      // A server that is gone took the cursor with it: the statement is
      // closed (or freed) here all the same, the failure a warning.
      if (!odbc_link_lost(stmt->error)) return SQL_ERROR;
      dbc->link_lost = 1;
      stmt->cursor_open = 0;
      if (option == SQL_CLOSE) lost = SQL_SUCCESS_WITH_INFO;
    }
    // A statement run by SQLExecute keeps its block size over a close, since it can be executed
    // again without a new prepare.
    if (option == SQL_DROP || stmt->exec_function != SQL_API_SQLEXECUTE) stmt->rows_per_block = 1;
  }
  switch (option) {
    case SQL_DROP: {
      // The record's address may come back as another statement's.
      if (dbc->state >= 4) client_forget_ahead(dbc, stmt);
      stmt_unbind_cols(stmt);
      stmt_reset_params(stmt);
      client_release_cursor(dbc, &stmt->cursor);
      const int slot = catalog_slot_of(dbc, stmt);
      if (slot >= 0) {
        dbc->catalog_stmt[slot] = nullptr;
        dbc->catalog_prepared[slot] = dbc->catalog_in_use[slot] = 0;
      } else if (dbc_unlink_stmt(dbc, stmt) != 0) {
        stmt->error = kErrGeneral;
        return SQL_ERROR;
      }
      if (!dbc->autocommit && !dbc->txn_begun) dbc->txn_begun = 1;
      stmt_destroy(stmt);
      return SQL_SUCCESS;
    }
    case SQL_UNBIND:
      stmt_unbind_cols(stmt);
      break;
    case SQL_RESET_PARAMS:
      stmt_reset_params(stmt);
      break;
    default:
      break;
  }
  // S4 goes to S2 or S1 and S5 to S7 go to S3 or S1. A state such as S3 is left alone, so closing
  // a statement that is merely prepared changes nothing.
  if (check && option == SQL_CLOSE) {
    const bool by_execute = stmt->exec_function == SQL_API_SQLEXECUTE;
    if (stmt->state == kS4) stmt->state = by_execute ? kS2 : kS1;
    if (stmt->state >= kS5 && stmt->state <= kS7) stmt->state = by_execute ? kS3 : kS1;
  }
  return lost;
}

// Kind 1 is a query and every kind but 1 and 2 is not. For kind 2, a procedure call, the built-in
// names in the table decide, and for the other procedures has_columns does.
bool stmt_is_query(const odbc_stmt_t *stmt) {
  if (stmt->stmt_kind == 1) return true;
  if (stmt->stmt_kind != 2) return false;
  struct Proc {
    const char *name;
    bool query;
  };
  // Ordered by name: searched by halving, each name compared over its
  // own length.
  static const Proc kProcs[] = {
      {"odbci_continue_copy", true},   {"odbci_create_copy", false},
      {"odbci_drop_copy", false},      {"odbci_end_copy", true},
      {"odbci_link_data_source", false}, {"odbci_link_table", false},
      {"odbci_start_copy", false},     {"odbci_unlink_data_source", false},
      {"odbci_unlink_table", false},
  };
  // The text is taken to begin with "call " and the name to start after these five characters. A
  // shorter text has no name to look up.
  if (!stmt->text || strlen(stmt->text) < 5) return stmt->has_columns;
  const char *name = stmt->text + 5;
  int lo = 0, hi = static_cast<int>(sizeof kProcs / sizeof kProcs[0]) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    // Comparing over the table name's length lets "odbci_end_copy(1)" match. Its search goes
    // through index 4 (too high), 1 and 2 (too low) to 3, which says query. A new name must keep
    // the table sorted.
    const int c = strncmp(name, kProcs[mid].name, strlen(kProcs[mid].name));
    if (c == 0) return kProcs[mid].query;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return stmt->has_columns;
}

// Returns 1 when no listed statement has the name, else 0. `length` excludes a terminator, and
// `name` needs none, since lengths are compared before the bytes.
int cursor_name_unique(const odbc_dbc_t *dbc, const char *name, int length) {
  for (const odbc_stmt_t *s = dbc->stmt_first; s; s = s->next)
    if (static_cast<int>(strlen(s->cursor_name)) == length && memcmp(s->cursor_name, name, length) == 0) return 0;
  return 1;
}

// ---- connection bookkeeping -----------------------------------------------------

int dbc_alloc_catalog_stmts(odbc_dbc_t *dbc) {
  for (int i = 0; i < 3; ++i) {
    char name[32];
    // Outside the range of the generated names, so no application
    // statement's name collides with them.
    snprintf(name, sizeof name, "SQL_CUR_CATALOG%d", i);
    odbc_stmt_t *stmt = stmt_make(dbc, name);
    // The statements made so far stay in their slots, where dbc_free_catalog_stmts can release
    // them; null slots are skipped there.
    if (!stmt) return -1;
    dbc->catalog_stmt[i] = stmt;
    dbc->catalog_prepared[i] = dbc->catalog_in_use[i] = 0;
  }
  return 0;
}

void dbc_free_catalog_stmts(odbc_dbc_t *dbc) {
  for (int i = 0; i < 3; ++i) {
    if (dbc->catalog_stmt[i]) stmt_free(dbc->catalog_stmt[i], SQL_DROP, 0);
    dbc->catalog_stmt[i] = nullptr;
    dbc->catalog_prepared[i] = dbc->catalog_in_use[i] = 0;
  }
}

// Returns 0 when removed, -1 when the statement is not on the list, and SQL_INVALID_HANDLE for
// null or for a connection in states 0 to 4.
int dbc_unlink_stmt(odbc_dbc_t *dbc, odbc_stmt_t *stmt) {
  if (!stmt) return SQL_INVALID_HANDLE;
  if (dbc->state >= 0 && dbc->state < 5) return SQL_INVALID_HANDLE;
  odbc_stmt_t **link = &dbc->stmt_first;
  while (*link && *link != stmt) link = &(*link)->next;
  if (!*link) return -1;
  *link = stmt->next;
  stmt->next = nullptr;
  // Undoes the move to state 5 made by stmt_alloc once the last statement is gone.
  if (!dbc->stmt_first && (dbc->state == 5 || dbc->state == 6)) dbc->state = 4;
  return 0;
}

int dbc_add_desc(odbc_dbc_t *dbc, odbc_desc_t *desc) {
  if (!desc) {
    dbc->error = kErrBadValue;
    return -1;
  }
  // New descriptors go to the front, so the list runs from newest to oldest.
  desc->next = dbc->desc_first;
  dbc->desc_first = desc;
  return 0;
}

int dbc_remove_desc(odbc_dbc_t *dbc, odbc_desc_t *desc) {
  odbc_desc_t **link = &dbc->desc_first;
  while (*link && *link != desc) link = &(*link)->next;
  if (!*link) {
    dbc->error = kErrBadValue;
    return -1;
  }
  *link = desc->next;
  desc->next = nullptr;
  return 0;
}

// Walks the statement list only, so the internal catalog statements are not counted.
int dbc_count_open_cursors(const odbc_dbc_t *dbc) {
  int n = 0;
  for (const odbc_stmt_t *s = dbc->stmt_first; s; s = s->next)
    if (s->cursor_open) ++n;
  return n;
}

int dbc_attr_is_set(const odbc_dbc_t *dbc, int32_t attr) {
  switch (attr) {
    case SQL_ATTR_ACCESS_MODE:
      return dbc->access_mode != 0;
    case SQL_ATTR_AUTOCOMMIT:
      return dbc->autocommit != 0;
    case SQL_ATTR_LOGIN_TIMEOUT:
      // 15 is the default, so setting the timeout to 15 explicitly still reads as not set.
      return dbc->login_timeout != 15;
    case SQL_ATTR_TXN_ISOLATION:
      return dbc->txn_isolation != 0;
    case SQL_ATTR_ODBC_CURSORS:
      return dbc->odbc_cursors != 0;
    case SQL_ATTR_PACKET_SIZE:
      return dbc->packet_size != 0;
    case SQL_ATTR_CONNECTION_TIMEOUT:
      return dbc->connection_timeout != 0;
    default:
      // Trace, trace file, translation, catalog and quiet mode are not
      // kept: never set.
      return 0;
  }
}

namespace {

SQLRETURN get_cursor_name(odbc_stmt_t *stmt, SQLCHAR *buf, SQLSMALLINT size, SQLSMALLINT *out_len) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kGetCursorName);
  if (rc != 0) return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc);
  if (size < 0) {
    stmt->error = kErrBadLength;
    return SQL_ERROR;
  }
  const int len = static_cast<int>(strlen(stmt->cursor_name));
  if (len == 0) {
    stmt->error = kErrNoCursorName;
    return SQL_ERROR;
  }
  // The full length is given before anything is copied, so the caller also learns it when the name
  // is cut or no buffer was passed.
  if (out_len) *out_len = static_cast<SQLSMALLINT>(len);
  SQLRETURN result = SQL_SUCCESS;
  if (buf) {
    // The terminator must fit too: "mycur" needs size 6. With size 4 the caller gets "myc" and a
    // warning; with size 0 nothing is written, but the warning still comes.
    if (len < size) {
      memcpy(buf, stmt->cursor_name, len + 1);
    } else {
      if (size > 0) {
        memcpy(buf, stmt->cursor_name, size - 1);
        buf[size - 1] = '\0';
      }
      stmt->error = kErrTruncated;
      result = SQL_SUCCESS_WITH_INFO;
    }
  }
  stmt->last_function = SQL_API_SQLGETCURSORNAME;
  return result;
}

SQLRETURN set_cursor_name(odbc_stmt_t *stmt, const SQLCHAR *name, SQLSMALLINT length) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kSetCursorName);
  if (rc != 0) return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc);
  // SQL_NTS is the only negative length accepted; 0 is refused here and not taken as an empty
  // name.
  if (length < 1 && length != SQL_NTS) {
    stmt->error = kErrBadLength;
    return SQL_ERROR;
  }
  if (!name) {
    stmt->error = kErrCursorName;
    return SQL_ERROR;
  }
  const char *text = reinterpret_cast<const char *>(name);
  // An explicit length counts only the characters before a terminator.
  const int n = length == SQL_NTS ? static_cast<int>(strlen(text)) : static_cast<int>(strnlen(text, length));
  // These prefixes cover the generated names, so an application cannot take a name that stmt_alloc
  // will make later. "SQLCU" is too short to match and is allowed. The comparison is
  // case-sensitive.
  const bool reserved = (n >= 6 && strncmp(text, "SQLCUR", 6) == 0) || (n >= 7 && strncmp(text, "SQL_CUR", 7) == 0);
  if (n > kCursorNameMax || n == 0 || reserved) {
    stmt->error = kErrCursorName;
    return SQL_ERROR;
  }
  // The whole name is compared, so "AB" and "ABC" are different names.
  for (const odbc_stmt_t *s = stmt->dbc->stmt_first; s; s = s->next) {
    // Skipping the statement itself lets it set the name it already has.
    if (s == stmt) continue;
    if (static_cast<int>(strlen(s->cursor_name)) == n && memcmp(s->cursor_name, text, n) == 0) {
      stmt->error = kErrDupCursor;
      return SQL_ERROR;
    }
  }
  memcpy(stmt->cursor_name, text, n);
  stmt->cursor_name[n] = '\0';
  // From now on the N rule lets SQLGetCursorName through in S1 to S4.
  stmt->name_set = 1;
  stmt->last_function = SQL_API_SQLSETCURSORNAME;
  return SQL_SUCCESS;
}

}  // namespace
}  // namespace vxodbc

using namespace vxodbc;

VXODBC_API SQLRETURN SQL_API SQLAllocStmt(SQLHDBC h, SQLHSTMT *out) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error, [&] { return stmt_alloc(dbc, out); });
}

VXODBC_API SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  // The lock is the connection's, which outlives the statement.
  pthread_mutex_t *lock = stmt->dbc->lock;
  // A local variable takes the lock helper's error, because a drop may have freed the statement,
  // and its error field with it, by the time the helper returns.
  int32_t error = 0;
  SQLRETURN rc = with_lock(lock, &error, [&] { return stmt_free(stmt, option, 1); });
  if (error != 0) stmt->error = error;
  return rc;
}

VXODBC_API SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT h, SQLCHAR *buf, SQLSMALLINT size, SQLSMALLINT *out_len) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return get_cursor_name(stmt, buf, size, out_len); });
}

VXODBC_API SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT h, SQLCHAR *name, SQLSMALLINT length) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return set_cursor_name(stmt, name, length); });
}
