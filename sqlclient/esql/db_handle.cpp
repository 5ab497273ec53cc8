// The database handles: the base's panic slots and the remote handle's
// request kinds.
#include "sqlclient/internal/db_handle.h"

#include <string.h>

#include "sqlclient/internal/msg_log.h"

namespace {

// Implements two layers of database handle. In the base, nearly every operation raises a panic
// report, so a slot left without an implementation is noticed when called. The remote handle turns
// each operation into a request kind and sends it over its network handle rq_hdl: statement work
// goes through request, transaction work through tm_request. Results come back in the caller's
// sqlca, and some operations also copy the cost into the statement. The remote handle owns rq_hdl,
// and after detach it stays usable but answers without sending.
const int kComm = 22;

// Sets the code after the report, so a caller that carries on still sees a failure. A null ca gets
// the report alone.
void base_called(sqlca_t *ca) {
  vxsql::panic(kComm, "db_hdl_t", "base class function called");
  if (ca) ca->sqlcode = -20000;
}

// Operations that call this start from a cleared sqlca, so an earlier error is not mistaken for
// theirs.
void clear(sqlca_t *ca) {
  if (ca) tpe_sqlc_clear(ca);
}

// Must run after the request, since the cost is taken from the sqlca as the reply left it. Without
// a statement or an sqlca nothing is copied.
void copy_cost(sql_stmt_t *st, const sqlca_t *ca) {
  if (st && ca) st->cost = ca->cost;
}

}  // namespace

// ---- base: every slot reports its call

void db_hdl_t::execute(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::executebatch(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::zm_select(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::zm_open(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::getdata(tm_hdl_t *, sql_stmt_t *, int, void *, int, int, void *, int *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::fetch(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::fetchrid(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::prepare(tm_hdl_t *, sql_stmt_t *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::describe(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::describe_param(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::execdirect(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::zm_close(tm_hdl_t *, sql_stmt_t *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::getinfo(int, void *, int, int *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::getfunctions(int, int *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::detach(sqlca_t *ca) { base_called(ca); }
// The transaction slots give the failure both in the sqlca and as the return value, because their
// callers may look at either.
int db_hdl_t::tpe_sqbegin_trans(tm_hdl_t *, sqlca_t *ca) {
  base_called(ca);
  return -20000;
}
int db_hdl_t::tpe_sqcommit_trans(tm_hdl_t *, sqlca_t *ca) {
  base_called(ca);
  return -20000;
}
int db_hdl_t::tpe_sqabort_trans(tm_hdl_t *, sqlca_t *ca) {
  base_called(ca);
  return -20000;
}
int db_hdl_t::tpe_sqmark_abort(tm_hdl_t *, sqlca_t *ca) {
  base_called(ca);
  return -20000;
}
void db_hdl_t::px_poolcleanup(tm_hdl_t *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::px_dump_stp(tm_hdl_t *, void *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::px_deploy_stp(tm_hdl_t *, void *, sqlca_t *ca) { base_called(ca); }
int db_hdl_t::tpe_tmsync(const char *, int, sqlca_t *ca) {
  base_called(ca);
  return -20000;
}
int db_hdl_t::tpe_tmabortall(const char *, sqlca_t *ca) {
  base_called(ca);
  return -20000;
}
void db_hdl_t::sqltables(tm_hdl_t *, sql_stmt_t *, const char *, const char *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::sqlcolumns(tm_hdl_t *, sql_stmt_t *, const char *, const char *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::sqlstatistics(tm_hdl_t *, sql_stmt_t *, const char *, const char *, sqlca_t *ca) { base_called(ca); }
// Has no sqlca to fill, so the report is its only effect.
void db_hdl_t::set_caps() { vxsql::panic(kComm, "db_hdl_t", "base class function called"); }
void db_hdl_t::sqlprimarykeys(tm_hdl_t *, sql_stmt_t *, const char *, const char *, sqlca_t *ca) { base_called(ca); }
void db_hdl_t::sqlforeignkeys(tm_hdl_t *, sql_stmt_t *, const char *, const char *, const char *, const char *,
                              sqlca_t *ca) {
  base_called(ca);
}
// Unlike the other slots this one makes no report and returns 0, the same answer the remote handle
// gives once it has no network handle.
int db_hdl_t::cancel(void *) { return 0; }

// ---- the remote handle

db_zm_hdl_t::db_zm_hdl_t(const char *connect_text, const char *user, const char *password, char *options,
                         sqlca_t *ca, int *rc, rds_env_t **, int tls_default, const void *user_info,
                         int user_info_length, int login_timeout) {
  // This object owns the network handle and frees it in the destructor or in detach. The
  // constructor of that handle receives ca and rc directly.
  rq_hdl = new cm_rq_nethdl_t(connect_text, user, password, options, ca, rc, tls_default, user_info,
                              user_info_length, login_timeout);
  if (!rq_hdl) *rc = -20001;
  // During construction this call reaches the version of this class, so info is filled before the
  // first getinfo.
  set_caps();
}

// Also correct after detach, which leaves a null pointer, and deleting null does nothing.
db_zm_hdl_t::~db_zm_hdl_t() { delete rq_hdl; }

// The common path of all statement operations. Without a network handle it returns -20221 at once,
// before ca or status is touched. A null statement is allowed and is sent with a null id, a null
// cursor name and flags 0.
int db_zm_hdl_t::request(int16_t kind, tm_hdl_t *tm, sql_stmt_t *st, const char *text, sqlda *in, sqlda *out,
                         void *extra, sqlca_t *ca, int32_t *status, bool set_id) {
  if (!rq_hdl) return -20221;
  // The network handle keeps the attach id it was last given, so it is set again before the
  // request. Operations that pass false leave whatever id is in place.
  if (set_id) rq_hdl->cm_set_attachid(attach_id);
  // Gives the call somewhere to write the status when the caller passes no place for it; of the
  // operations here only fetch does.
  int32_t dummy = 0;
  return rq_hdl->cm_rq_sqlexec(kind, rds_env, tm, st ? st->stmt_id : nullptr, st ? st->cursor_name : nullptr,
                               st ? st->flags : 0, text, in, out, extra, ca, status ? status : &dummy);
}

// The counterpart of request for transactions. It sets the attach id every time and returns the
// result of the call to the caller.
int db_zm_hdl_t::tm_request(int16_t kind, tm_hdl_t *tm, sqlca_t *ca) {
  if (!rq_hdl) return -20221;
  rq_hdl->cm_set_attachid(attach_id);
  return rq_hdl->cm_rq_tmexec(kind, rds_env, tm, ca);
}

void db_zm_hdl_t::prepare(tm_hdl_t *tm, sql_stmt_t *st, sqlca_t *ca) {
  request(SQLM_PREPARE, tm, st, st ? st->stmt_text : nullptr, nullptr, nullptr, nullptr, ca, nullptr);
}
void db_zm_hdl_t::execute(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  request(SQLM_EXECUTE, tm, st, st ? st->stmt_text : nullptr, in, nullptr, nullptr, ca, nullptr);
  // The cost of the execution arrives in ca, so the copy has to follow the request.
  copy_cost(st, ca);
}
void db_zm_hdl_t::executebatch(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  request(SQLM_EXECUTEBATCH, tm, st, st ? st->stmt_text : nullptr, in, nullptr, nullptr, ca, nullptr);
  copy_cost(st, ca);
}
void db_zm_hdl_t::execdirect(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  request(SQLM_EXECDIRECT, tm, st, st ? st->stmt_text : nullptr, in, nullptr, nullptr, ca, nullptr);
  copy_cost(st, ca);
}
void db_zm_hdl_t::zm_open(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  // Falls back on the input description stored in the statement, but only when the caller gave
  // none and the low bit of flags is clear.
  if (st && !(st->flags & 1) && !in) in = st->in_sqlda;
  request(SQLM_OPEN, tm, st, st ? st->stmt_text : nullptr, in, nullptr, nullptr, ca, nullptr);
}
void db_zm_hdl_t::zm_select(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca) {
  // With the low bit of flags set the statement goes without its text, and the server gets the id
  // and cursor name alone.
  request(SQLM_SELECT, tm, st, st && !(st->flags & 1) ? st->stmt_text : nullptr, in, out, nullptr, ca, nullptr);
  // Looks at the sqlca once the reply has filled it.
  tpe_check_error(ca);
}
// Picks one of four request kinds from the protocol level and the fetch variant. A null statement
// returns at once and leaves ca as it was.
void db_zm_hdl_t::fetch(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca) {
  if (!st) return;
  const char *pos = nullptr;
  // When the open was deferred, the first fetch carries the statement text in its place. Clearing
  // the mark makes later fetches send a null text, so the open is not asked for again.
  if (st->open_deferred == 1) {
    pos = st->stmt_text;
    st->open_deferred = 0;
  }
  // Without a connection to ask, 1401 stands in, which lies above the limit of 1399 and so chooses
  // the newer kinds.
  int level = rq_hdl && rq_hdl->nethdl() ? rq_hdl->nethdl()->protocol_level() : 1401;
  int16_t kind;
  // A copy, so that masking the flags for an older protocol does not change the caller's
  // statement.
  sql_stmt_t s = *st;
  if (level > 1399) {
    kind = st->fetch_variant == 0 ? SQLM_FETCH4 : SQLM_FETCH3;
  } else {
    kind = st->fetch_variant == 0 ? SQLM_FETCH2 : SQLM_FETCH;
    // At level 1399 and below only the low bit of flags is sent: flags 5 would go out as 1.
    s.flags = st->flags & 1;
  }
  // The request reads from the copy, but the status is written to the caller's own statement,
  // where the next call can find it.
  request(kind, tm, &s, pos, nullptr, out, nullptr, ca, &st->fetch_status);
  copy_cost(st, ca);
}
void db_zm_hdl_t::fetchrid(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca) {
  clear(ca);
  request(SQLM_FETCHRID, tm, st, st ? st->stmt_text : nullptr, in, out, nullptr, ca, nullptr);
}
void db_zm_hdl_t::describe(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca) {
  request(SQLM_DESCRIBE, tm, st, st ? st->stmt_text : nullptr, nullptr, out, nullptr, ca, nullptr);
}
void db_zm_hdl_t::describe_param(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca) {
  clear(ca);
  // Keeps the attach id already set on the network handle, unlike describe.
  request(SQLM_DESCRIBE_PARAM, tm, st, st ? st->stmt_text : nullptr, nullptr, out, nullptr, ca, nullptr, false);
}
void db_zm_hdl_t::zm_close(tm_hdl_t *tm, sql_stmt_t *st, sqlca_t *ca) {
  clear(ca);
  // Sends no text: the statement is identified by its id and cursor name.
  request(SQLM_CLOSE, tm, st, nullptr, nullptr, nullptr, nullptr, ca, nullptr);
}
// One piece of a long value: after the reply the item's offset holds
// the bytes delivered (negative for a null value).
void db_zm_hdl_t::getdata(tm_hdl_t *tm, sql_stmt_t *st, int kind, void *source, int length, int offset, void *dest,
                          int *delivered, sqlca_t *ca) {
  clear(ca);
  // The offset has two uses: it goes out as the starting point of the piece and comes back as the
  // result. The kind is narrowed to 16 bits.
  sn_dataitem_t item{offset, dest, length, static_cast<char *>(source), static_cast<int16_t>(kind)};
  int rc = request(SQLM_GETDATA, tm, st, st && !(st->flags & 1) ? st->stmt_text : nullptr, nullptr, nullptr, &item,
                   ca, nullptr, false);
  // After a failure the caller's count keeps its old value, so the item's unchanged starting
  // offset is not taken for a number of bytes.
  if (rc == 0 && delivered) *delivered = item.offset;
  copy_cost(st, ca);
}
void db_zm_hdl_t::px_poolcleanup(tm_hdl_t *tm, sqlca_t *ca) {
  clear(ca);
  // There is no statement behind this request, so a zeroed one is made up to carry flags 1.
  sql_stmt_t s{};
  s.flags = 1;
  request(SQLM_POOLCLOSE, tm, &s, nullptr, nullptr, nullptr, nullptr, ca, nullptr, false);
}
void db_zm_hdl_t::px_dump_stp(tm_hdl_t *tm, void *rec, sqlca_t *ca) {
  clear(ca);
  sql_stmt_t s{};
  s.flags = 1;
  // The record travels as the extra pointer, the same argument that carries the item in getdata.
  request(SQLM_STPDUMP, tm, &s, nullptr, nullptr, nullptr, rec, ca, nullptr, false);
}
void db_zm_hdl_t::px_deploy_stp(tm_hdl_t *tm, void *rec, sqlca_t *ca) {
  clear(ca);
  sql_stmt_t s{};
  s.flags = 1;
  request(SQLM_STPDEPLOY, tm, &s, nullptr, nullptr, nullptr, rec, ca, nullptr, false);
}

int db_zm_hdl_t::tpe_sqbegin_trans(tm_hdl_t *tm, sqlca_t *ca) { return tm_request(SQLM_TM_BEGIN, tm, ca); }
int db_zm_hdl_t::tpe_sqcommit_trans(tm_hdl_t *tm, sqlca_t *ca) { return tm_request(SQLM_TM_COMMIT, tm, ca); }
int db_zm_hdl_t::tpe_sqabort_trans(tm_hdl_t *tm, sqlca_t *ca) { return tm_request(SQLM_TM_ABORT, tm, ca); }
int db_zm_hdl_t::tpe_sqmark_abort(tm_hdl_t *tm, sqlca_t *ca) { return tm_request(SQLM_TM_MARK_ABORT, tm, ca); }
int db_zm_hdl_t::tpe_tmsync(const char *, int flag, sqlca_t *ca) {
  tm_hdl_t rec{};
  // The first argument is ignored and only the flag picks the request kind: 1 takes the flagged
  // form, any other value the plain one. A zeroed record takes the place of a transaction.
  return tm_request(flag == 1 ? SQLM_TM_SYNC_FLAG : SQLM_TM_SYNC, &rec, ca);
}
int db_zm_hdl_t::tpe_tmabortall(const char *, sqlca_t *ca) {
  tm_hdl_t rec{};
  // Works on no particular transaction, so it sends a zeroed record as tpe_tmsync does.
  return tm_request(SQLM_TM_ABORTALL, &rec, ca);
}

// The catalog goes through SQL texts of the environment.
void db_zm_hdl_t::sqltables(tm_hdl_t *, sql_stmt_t *, const char *, const char *, sqlca_t *ca) {
  // Answers at once without sending a request, as do the four catalog operations after it.
  if (ca) ca->sqlcode = -20024;
}
void db_zm_hdl_t::sqlcolumns(tm_hdl_t *, sql_stmt_t *, const char *, const char *, sqlca_t *ca) {
  if (ca) ca->sqlcode = -20024;
}
void db_zm_hdl_t::sqlstatistics(tm_hdl_t *, sql_stmt_t *, const char *, const char *, sqlca_t *ca) {
  if (ca) ca->sqlcode = -20024;
}
void db_zm_hdl_t::sqlprimarykeys(tm_hdl_t *, sql_stmt_t *, const char *, const char *, sqlca_t *ca) {
  if (ca) ca->sqlcode = -20024;
}
void db_zm_hdl_t::sqlforeignkeys(tm_hdl_t *, sql_stmt_t *, const char *, const char *, const char *, const char *,
                                 sqlca_t *ca) {
  if (ca) ca->sqlcode = -20024;
}

void db_zm_hdl_t::set_caps() {
  // An entry that nothing has filled since is reported by getinfo as -1.
  for (int32_t &v : info) v = -1;
}

// Answers from info without a request. Each known id writes four bytes through out, whose length
// argument is not looked at, so out needs room for them.
void db_zm_hdl_t::getinfo(int id, void *out, int, int *returned, sqlca_t *ca) {
  if (ca) ca->sqlcode = 0;
  if (!out) return;
  // Ids 0 to 4 map to the same slot and 10 to 12 to slots 5 to 7, so id 11 reads info[6]. The
  // array must therefore hold at least eight entries.
  int slot = id >= 0 && id <= 4 ? id : id >= 10 && id <= 12 ? id - 5 : -1;
  int32_t v;
  if (slot >= 0) v = info[slot];
  else if (id == 13) v = -1;
  else return;
  // Copied by bytes, so out need not be aligned for an integer.
  memcpy(out, &v, 4);
  if (returned) *returned = 4;
}

void db_zm_hdl_t::getfunctions(int, int *, sqlca_t *) { vxsql::panic(kComm, "db_zm_hdl_t", "base class function called"); }

void db_zm_hdl_t::detach(sqlca_t *) {
  // The id has to be set while the network handle still exists.
  if (rq_hdl) rq_hdl->cm_set_attachid(attach_id);
  delete rq_hdl;
  // Keeps the destructor from freeing the handle twice and makes later requests return -20221.
  // Calling detach again then does nothing.
  rq_hdl = nullptr;
}

// Without a network handle there is nothing to cancel, and that counts as success.
int db_zm_hdl_t::cancel(void *) { return rq_hdl ? rq_hdl->cm_rq_cancel() : 0; }
