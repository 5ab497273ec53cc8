// vxsql-standin: the SQL requests. Statements are kept by their uuid from
// the prepare (or the first request that brings their text) to the end
// of the session; values move between the client's host layouts and
// SQLite's values here, exact numerics always as their decimal text.
#include "platform/peers/sqlsrv/statements.h"

#include "platform/peers/sqlsrv/catalog.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/peers/sqlsrv/sqltext.h"
#include "vxsql/sqlvalues.h"

namespace sqlsrv {

// The low byte of rc is SQLite's primary code, so extended codes land in the same cases. The CHECK
// branch needs the connection: callers that pass rc alone get -20101 for a refused value and keep
// their own message. msg may be null.
int32_t map_sqlite(int rc, sqlite3 *db, std::string *msg) {
  // A value the column's CHECK refused (sqlite_text): a date that is not
  // one, a text longer than its column.
  if (db && (rc & 0xFF) == SQLITE_CONSTRAINT && sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_CHECK) {
    const char *m = sqlite3_errmsg(db);
    const char *at = m ? strstr(m, "vxsql_valid('") : nullptr;
    if (at) {
      // The searched text "vxsql_valid('" is 13 characters long, so at[13] is the first character
      // of the check's first argument. D and T lead to the date error -20229, other kinds to the
      // truncation error -20129.
      const char kind = at[13];
      const bool date = kind == 'D' || kind == 'T';
      // The column's name is the check's third argument.
      std::string col;
      // Two commas are skipped to reach the third argument, so the first two must hold none. From
      // "vxsql_valid('D', x, birth)" this leaves " birth)", then "birth)" without the blank, then
      // "birth".
      const char *c = strchr(at, ',');
      c = c ? strchr(c + 1, ',') : nullptr;
      if (c) {
        col = c + 1;
        while (!col.empty() && col[0] == ' ') col.erase(0, 1);
        // The message quotes the check's call, which ends with the one
        // parenthesis after the column's name.
        const size_t close = col.rfind(')');
        if (close != std::string::npos) col.resize(close);
      }
      if (msg) *msg = std::string(date ? "Invalid date value" : "Data truncated") + " for column " + col;
      return date ? -20229 : -20129;
    }
  }
  // SQLITE_ROW and SQLITE_DONE count as success, so the result of sqlite3_step can be passed in as
  // it is.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return 0;
    case SQLITE_CONSTRAINT: return -20101;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return -11104;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return -20228;
    default: return -20003;
  }
}

namespace {

constexpr int kNotOpen = -20040;      // cursor not opened
constexpr int kNotClosed = -20038;    // cursor not closed
constexpr int kBadRequest = -20003;
// 32 << 20 is 33554432 bytes. fetch_block divides it by the estimated size of a row to limit the
// rows of one reply.
constexpr size_t kMaxBlockBytes = size_t{32} << 20;  // a fetch reply's rows at most

// A parameter value as it was bound, kept to run the statement again when
// its long values arrive.
struct Bound {
  // kind is one of SQLite's type codes and tells which of the other fields counts; s serves both
  // text and blob. The default is null, so a parameter the client sent no value for runs as null.
  int kind = SQLITE_NULL;
  int64_t i = 0;
  double d = 0;
  std::string s;
};

// A value of a row: SQLite's own, or a copy stepped ahead (its text or
// blob in the block's arena).
struct Val {
  // p is borrowed, never freed here. For a value straight from SQLite it holds until the statement
  // is stepped or reset; for a copy stepped ahead it holds until ahead_arena changes.
  int kind = SQLITE_NULL;
  int64_t i = 0;
  double d = 0;
  const char *p = nullptr;
  int n = 0;
};

// One kept statement together with its single cursor, its rows stepped ahead and its last
// execution. It owns st and finalizes it, so two copies would finalize it twice; the map holds it
// through a unique_ptr.
struct Stmt {
  std::string text;  // as the client sent it
  // What statement_kind made of the text. It goes back to the client in the SQLCA, and run_once
  // looks at its prefix to notice CREATE, DROP and ALTER.
  std::string kind;
  bool for_update = false;
  bool multi = false;  // several statements: run whole, without parameters
  sqlite3_stmt *st = nullptr;
  std::vector<SqlType> cols, params;
  std::vector<std::string> col_names, param_names;
  // done means that SQLite has reported the end of the rows. It must be looked at before a further
  // step, because sqlite3_step on a finished statement starts it over from the first row.
  bool open = false, done = false;
  // Rows handed out since the cursor was opened. Closing leaves it alone, so the reply that
  // reports the end still carries the total.
  int64_t fetched = 0;
  // Taken from g_serial and built into the long references, so two statements never hand out the
  // same one, even when one replaces the other under the same uuid.
  int serial = 0;
  std::vector<std::string> refs;  // long references handed out by fetches
  // Rows stepped ahead of the next fetch, once a reply has gone (copies
  // of their values), and the outcome of the step that ended them.
  std::vector<Val> ahead;     // rows × columns
  std::string ahead_arena;    // their texts and blobs
  // Rows from ahead_pos up to ahead_rows are still to be fetched; when the two are equal, nothing
  // is cached.
  size_t ahead_rows = 0, ahead_pos = 0;
  // The same rows already in the layout of the fetch that came before
  // (its item types and lengths), one buffer and indicator array an item.
  bool ahead_ready = false;
  // The layout the prepared buffers were built for. fetch_block compares it item by item with the
  // new request and uses the buffers only on a full match.
  std::vector<int16_t> ahead_types;
  std::vector<int32_t> ahead_lens;
  std::vector<std::vector<char>> ahead_data;
  std::vector<std::vector<int16_t>> ahead_ind;
  // The error that ended the stepping ahead, held back until the rows before it have been fetched.
  int32_t ahead_code = 0;
  std::string ahead_msg;
  // The last execution, which put-data pieces complete.
  std::vector<Bound> last;
  // Indexes, from 0, of the parameters of a long type. long_vals and long_columns run parallel to
  // it, and long_cur is the entry being filled, -1 before the first piece.
  std::vector<int> long_markers;
  std::vector<std::string> long_vals;
  int long_cur = -1;
  // The row the last INSERT made, noted so that put-data pieces can update that very row.
  int64_t rowid = 0;
  std::string insert_table;
  std::vector<std::string> long_columns;
  // A call of a catalog procedure: the query over "admin" that answers it
  // and the call's arguments as its bound values.
  bool catalog_call = false;
  std::string run_text;
  std::vector<CatalogValue> call_values;
  bool names_catalog = false;  // the catalog is refilled before it runs
  bool test_double = false;    // the test procedure vxsql_double(in, out)
  // The message and the prepared buffers stay behind, but nothing reads them while ahead_code is 0
  // and ahead_ready is false.
  void drop_ahead() {
    ahead.clear();
    ahead_arena.clear();
    ahead_rows = ahead_pos = 0;
    ahead_code = 0;
    ahead_ready = false;
  }
  ~Stmt() {
    drop_ahead();
    // Finalizing null does nothing, so a statement that never compiled needs no test here.
    sqlite3_finalize(st);
  }
};

// Shared by the whole process. The unique_ptr keeps a Stmt at one address while the map changes,
// but a new prepare under the same uuid destroys the old Stmt, and pointers to it end there.
std::map<std::string, std::unique_ptr<Stmt>> g_stmts;
int g_serial = 0;

// The key is 12 raw bytes of the uuid. The length is given outright, so zero bytes inside it do
// not cut the key short.
std::string key_of(const tpe_uuid__t &u) { return std::string(reinterpret_cast<const char *>(&u), 12); }

bool is_text_type(int t) { return t == 1 || (t >= 17 && t <= 21); }

// ---- request heads and replies

struct Head {
  // word is read for functions 14 and 15 alone and goes back unchanged in their replies. text is
  // the Head's own copy of the statement, empty when the request carried none.
  uint16_t type = 0;
  tm_hdl_t tm{};
  tpe_uuid__t uuid{};
  unsigned char flag = 0;
  int32_t word = 0;
  std::string text;
  sql_attachid_t aid = 0;
};

// A cursor over the body of a request. p and left move together, and a fully read body ends with
// left at 0 or with a last record as long as left.
struct Reader {
  dnw_nethdl_t *h;
  const char *p;
  int left;
  char flag;
  // Takes the result of an unmarshalling call: a negative one is an error, one beyond left means
  // the body was too short. In both cases nothing moves, and the && chain of read_head stops
  // there.
  bool took(int n) {
    if (n < 0 || n > left) return false;
    p += n, left -= n;
    return true;
  }
};

bool read_head(Reader &r, Head &hd, bool name, bool word, bool attach) {
  char nm[80];
  stmt_t text = nullptr;
  // The fields are read in their order on the wire, and the three switches say which optional ones
  // this request has. The name goes through its own call, which moves p and left itself, so it is
  // not wrapped in took; its value is not kept.
  bool ok = r.took(dsn_umsh_ushort(r.h, r.p, &hd.type, r.flag)) && r.took(dsn_umsh_tm_hdl_t(r.h, r.p, &hd.tm, r.flag)) &&
            r.took(dsn_umsh_tpe_uuid__t(r.h, r.p, &hd.uuid, r.flag)) &&
            (!name || dsn_umsh_charptr(nullptr, &r.p, nm, &r.left, 64, r.flag) == 0) &&
            r.took(dsn_umsh_uchar(r.h, r.p, &hd.flag, r.flag)) &&
            (!word || r.took(dsn_umsh_long(r.h, r.p, &hd.word, r.flag))) &&
            r.took(dsn_umsh_stmt_t(r.h, r.p, &text, r.flag)) &&
            (!attach || r.took(dsn_umsh_sql_attachid_t(r.h, r.p, &hd.aid, r.flag)));
  // The text is copied and given back to the handle before ok is returned, so it is released even
  // when a later field failed to read.
  if (text) {
    hd.text = text;
    r.h->dsn_free(text);
  }
  return ok;
}

void make_ca(sqlca_t &ca, int32_t code, const std::string &msg) {
  memset(&ca, 0, sizeof ca);
  tpe_sqlc_clear(&ca);
  ca.sqlcode = code;
  // Only negative codes get a state and a message. The 100 at the end of a cursor travels as a
  // bare sqlcode.
  if (code < 0) {
    char state[8] = {}, origin[130] = {}, text[520] = {};
    tpe_get_error_string(code, 511, state, origin, text);
    memcpy(ca.sqlstate, state, 5);
    // The specific message wins over the general text of the code. It is cut at 500 characters,
    // and the length in sqlerrml is taken from what was really stored.
    snprintf(ca.sqlerrmc, sizeof ca.sqlerrmc, "%.500s", !msg.empty() ? msg.c_str() : text);
    ca.sqlerrml = static_cast<int16_t>(strlen(ca.sqlerrmc));
  }
}

// The record between the transaction handle and the SQLCA.
struct Record {
  // Two function pointers and an untyped record let send_reply handle the different reply records
  // alike. The functions must fit the type that rec points to, since nothing checks it.
  int (*size)(const void *, char) = nullptr;
  int (*put)(dnw_hdl_t *, char *, const void *, char) = nullptr;
  const void *rec = nullptr;
};

int32_t send_reply(dnw_nethdl_t *h, snr_call_t *c, Head &hd, const Record *rec, const sqlca_t &ca, bool word) {
  // The status at the end of the reply repeats errors only; 100 becomes 0 here and is seen in the
  // SQLCA alone.
  int32_t status = ca.sqlcode < 0 ? ca.sqlcode : 0;
  int rsize = rec ? rec->size(rec->rec, c->flag) : 0;
  if (rsize < 0) return DSN_ERR_PROTOCOL;
  // The sum is an upper bound: the parts, 4 bytes for the word if there is one, 4 for the closing
  // status and 64 to spare. reserve must come before c->reply is read, since the marshalling
  // writes straight into that buffer.
  int total = get_size_tm_hdl_t(&hd.tm) + (word ? 4 : 0) + rsize + get_size_sqlca_t(&ca) + 4 + 64;
  if (!c->reserve(total)) return DSN_ERR_NOMEM;
  char *p = c->reply;
  p += dsn_msh_tm_hdl_t(h, p, &hd.tm, c->flag);
  if (word) p += dsn_msh_long(h, p, &hd.word, c->flag);
  if (rec) {
    int n = rec->put(h, p, rec->rec, c->flag);
    if (n < 0) return DSN_ERR_PROTOCOL;
    p += n;
  }
  p += dsn_msh_sqlca_t(h, p, &ca, c->flag);
  p += dsn_msh_long(h, p, &status, c->flag);
  // The length sent is what was written, not the larger amount reserved.
  c->reply_len = static_cast<int>(p - c->reply);
  return 0;
}

// ---- cancels while a request runs

// Waits the configured delay; true when a cancel packet came meanwhile
// (it is taken off the socket).
bool delayed_and_cancelled(SqlSession &s, dnw_nethdl_t *h) {
  // Without a configured delay the function returns at once and does not look for a cancel at all.
  if (s.o->delay_ms <= 0) return false;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.o->delay_ms);
  auto *xp = dynamic_cast<dxp_tcphdl_t *>(h->xp());
  // The socket is read directly, beneath the transport. On a TLS connection those bytes would be
  // encrypted and no header could be recognized, so there the delay is merely slept through.
  const bool watch = s.watch_cancel && xp && !xp->get_ssldata();
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
    if (!watch) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms < 20 ? ms : 20));
      continue;
    }
    int fd = static_cast<int>(xp->socid());
    pollfd pf{fd, POLLIN, 0};
    // Waits in slices of at most 20 ms, so the end of the delay is checked often; a timeout or an
    // interrupted poll just goes round again.
    if (poll(&pf, 1, ms < 20 ? ms : 20) <= 0) continue;
    char raw[DSN_HDRSZ];
    // MSG_PEEK leaves the bytes in place. Should the packet turn out not to be a cancel, the
    // ordinary reader still finds it whole.
    ssize_t n = recv(fd, raw, sizeof raw, MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0) return false;  // the peer left; the reply fails on its own
    // Part of a header has come. poll would now report the socket readable at once, so the short
    // sleep keeps the loop from spinning until the rest arrives.
    if (n < DSN_HDRSZ) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    snr_hdr_t hdr;
    // A cancel is a bare header with the status DSN_ERR_INTR. Anything else ends the wait early
    // with false, and only a cancel gets past this line to be read off the socket.
    if (snr_umsh_hdr(raw, &hdr) != 0 || hdr.status != DSN_ERR_INTR || hdr.totlen != DSN_HDRSZ) return false;
    (void)!recv(fd, raw, sizeof raw, 0);
    return true;
  }
}

// ---- types and values

// PRAGMA table_info: the declared types of a table's columns.
bool column_types(sqlite3 *db, const std::string &table, std::vector<std::pair<std::string, std::string>> &out) {
  out.clear();
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?)", -1, &st, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const char *n = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
    out.push_back({n ? n : "", t ? t : ""});
  }
  sqlite3_finalize(st);
  return true;
}

// Builds the column list from the compiled statement and the parameter list from the client's
// text. It relies on m.st, m.text, m.run_text and m.catalog_call being set, which is why compile
// calls it last.
void describe_statement(SqlSession &s, Stmt &m) {
  m.cols.clear(), m.col_names.clear(), m.params.clear(), m.param_names.clear();
  if (!m.st) return;
  const int nc = sqlite3_column_count(m.st);
  std::vector<std::string> casts = select_casts(m.run_text);
  for (int i = 0; i < nc; i++) {
    const char *decl = sqlite3_column_decltype(m.st, i);
    // SQLite knows a declared type only for results that come directly from a table column. For an
    // expression the type comes from its cast in the text, if select_casts found one, else
    // type_of_decl gets an empty string.
    std::string d = decl ? decl : (static_cast<size_t>(i) < casts.size() ? casts[static_cast<size_t>(i)] : "");
    m.cols.push_back(type_of_decl(d));
    const char *name = sqlite3_column_name(m.st, i);
    m.col_names.push_back(name ? name : "");
  }
  // A catalog call's markers are its own arguments, not the client's.
  const int np = m.catalog_call ? 0 : sqlite3_bind_parameter_count(m.st);
  std::vector<ParamTarget> targets = param_targets(m.text);
  // Keeps each table's columns while the markers are walked, so an INSERT with twenty markers
  // reads its table once.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> tables;
  for (int i = 0; i < np; i++) {
    SqlType t;
    std::string name;
    const char *pn = sqlite3_bind_parameter_name(m.st, i + 1);
    // SQLite returns the name with its leading sign, ":x" for instance, and null for a plain "?".
    // The sign is skipped; a nameless marker may take its column's name below.
    if (pn) name = pn + 1;
    if (static_cast<size_t>(i) < targets.size() && !targets[static_cast<size_t>(i)].table.empty()) {
      const ParamTarget &pt = targets[static_cast<size_t>(i)];
      auto it = tables.find(pt.table);
      if (it == tables.end()) {
        std::vector<std::pair<std::string, std::string>> cols;
        column_types(s.db, pt.table, cols);
        it = tables.emplace(pt.table, cols).first;
      }
      for (size_t k = 0; k < it->second.size(); k++) {
        // Without a column name the marker goes by its position, counted from 0: in "insert into t
        // values (?, ?)" the second marker has position 1 and takes the type of t's second column.
        bool hit = pt.column.empty() ? static_cast<int>(k) == pt.position
                                     : strcasecmp(it->second[k].first.c_str(), pt.column.c_str()) == 0;
        if (hit) {
          t = type_of_decl(it->second[k].second);
          if (name.empty()) name = it->second[k].first;
        }
      }
    }
    // A marker with no known target is still added, with the default SqlType, so that params stays
    // in step with SQLite's parameter numbers.
    m.params.push_back(t);
    m.param_names.push_back(name);
  }
}

// "call vxsql_double(?, ?)": the test procedure of --test-procedures.
bool is_test_double(const std::string &text) {
  std::string owner, proc;
  std::vector<CallArg> args;
  return parse_call(text, owner, proc, args) && owner.empty() && strcasecmp(proc.c_str(), "vxsql_double") == 0 &&
         args.size() == 2 && args[0].marker && args[1].marker;
}

// Its work on the parameter record: the second item becomes twice the
// first (an integer of 2 or 4 bytes or a decimal text), flagged as an
// output value; -20003 for items it cannot read or write.
int32_t run_test_double(sqlda *in, sn_iosqlda_t &out, std::string &msg) {
  if (!in || in->sqln < 2 || in->sqld < 2 || !in->sqldata[0] || !in->sqldata[1]) {
    msg = "vxsql_double needs two parameters";
    return kBadRequest;
  }
  auto read = [&](int i, int64_t &v) {
    const char *p = in->sqldata[i];
    const int t = in->sqltype[i];
    if (t == 4 && in->sqllen[i] >= 4) { int32_t x; memcpy(&x, p, 4); v = x; return true; }
    if (t == 3 && in->sqllen[i] >= 2) { int16_t x; memcpy(&x, p, 2); v = x; return true; }
    if (is_text_type(t) && in->sqllen[i] > 0) {
      // The text in the slot may fill it without a terminator, so strnlen bounds the copy, and the
      // copy gives strtoll the terminator it needs.
      std::string s(p, strnlen(p, static_cast<size_t>(in->sqllen[i])));
      char *end = nullptr;
      v = strtoll(s.c_str(), &end, 10);
      return end && end != s.c_str();
    }
    return false;
  };
  int64_t x = 0;
  // A null input makes a null output, as SQL arithmetic does, and the first item is then not read
  // at all.
  if (in->sqlind[0] && in->sqlind[0][0] == -1) {
    if (in->sqlind[1]) in->sqlind[1][0] = -1;
  } else if (!read(0, x)) {
    msg = "vxsql_double: the first parameter is not an integer";
    return kBadRequest;
  } else {
    const int64_t y = 2 * x;
    const int t = in->sqltype[1];
    // The doubling is done in 64 bits and checked before it is stored: 1073741824 doubles to
    // 2147483648, one more than an int32_t holds, and is refused with -20003 rather than wrapped.
    if (t == 4 && in->sqllen[1] >= 4 && y >= INT32_MIN && y <= INT32_MAX) {
      const int32_t v = static_cast<int32_t>(y);
      memcpy(in->sqldata[1], &v, 4);
    } else if (is_text_type(t) && in->sqllen[1] > 0) {
      snprintf(in->sqldata[1], static_cast<size_t>(in->sqllen[1]), "%lld", static_cast<long long>(y));
    } else {
      msg = "vxsql_double: the second parameter cannot hold the result";
      return kBadRequest;
    }
    if (in->sqlind[1]) in->sqlind[1][0] = 0;
  }
  // Two items are described, and only the second is marked as an output, so the client knows which
  // value to take back.
  out.noutflags = 2;
  out.outflags[0] = 0;
  out.outflags[1] = 1;
  return 0;
}

// Compiles a statement's text; 0 or the mapped code with SQLite's message.
int32_t compile(SqlSession &s, Stmt &m, const std::string &text, std::string &msg) {
  sqlite3_finalize(m.st);
  // Cleared at once, because several returns below leave before a new statement is prepared, and
  // the destructor would otherwise finalize the old pointer a second time.
  m.st = nullptr;
  m.text = text;
  m.kind = statement_kind(text);
  std::string run;
  m.call_values.clear();
  m.test_double = false;
  if (s.o && s.o->test_procedures && is_test_double(text)) {
    // Answered by the server itself: no SQLite statement.
    m.test_double = true;
    m.run_text.clear();
    m.names_catalog = false;
    m.open = m.done = false;
    m.cols.clear(), m.col_names.clear();
    // No SQLite statement exists to describe, so the two parameters are written down by hand for a
    // describe request.
    m.params.assign(2, type_of_decl("integer"));
    m.param_names = {"x", "doubled"};
    return 0;
  }
  // 1 means a catalog procedure, with its query in run and its arguments in call_values. 0 means
  // ordinary SQL, which sqlite_text then rewrites. A negative result is an error whose message is
  // in run.
  const int call = catalog_call(text, &run, &m.call_values);
  m.catalog_call = call == 1;
  if (call < 0) {
    msg = run;
    return kBadRequest;
  }
  if (call == 0) run = sqlite_text(text, &m.for_update);
  m.run_text = run;
  m.names_catalog = names_catalog(run);
  // The catalog is filled before the prepare, and again before each run, as tables may come and go
  // between the two.
  if (m.names_catalog) catalog_refresh(s.db);
  const char *tail = nullptr;
  int rc = sqlite3_prepare_v2(s.db, run.c_str(), -1, &m.st, &tail);
  if (rc != SQLITE_OK) {
    msg = sqlite3_errmsg(s.db);
    sqlite3_finalize(m.st);
    m.st = nullptr;
    return map_sqlite(rc);
  }
  // tail points behind the first statement. Blanks and semicolons are skipped: "select 1;" leaves
  // nothing and stays single, while "delete from a; delete from b" leaves text and becomes multi.
  m.multi = tail && tail[strspn(tail, " \t\r\n;")] != 0;
  // A WITH clause before an INSERT, UPDATE or DELETE returns no rows.
  if (m.kind == "SELECT" && m.st && sqlite3_column_count(m.st) == 0) m.kind = "";
  m.open = m.done = false;
  describe_statement(s, m);
  return 0;
}

std::string num_text(const tpe_num_t &n) {
  char buf[80] = {};
  if (zm_conv_data(2, 20, &n, "", 1, sizeof buf, buf) != 0) return "0";
  return buf;
}

std::string date_text(const tpe_date_t &d) {
  char b[32];
  // Zero padding gives fixed widths, so that dates with four-digit years compare as text in the
  // order of time.
  snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
  return b;
}
std::string time_text(int h, int m, int s, int ms) {
  char b[32];
  // Milliseconds are written only when there are some: 9:05 becomes "09:05:00", and with 250 ms
  // "09:05:00.250".
  if (ms) snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", h, m, s, ms);
  else snprintf(b, sizeof b, "%02d:%02d:%02d", h, m, s);
  return b;
}

// Binds item values of row `row` to the statement's parameters, keeping
// them in m.last. Long parameters bind null: their values come as
// put-data pieces.
int32_t bind_row(Stmt &m, const sqlda *in, int row, std::string &msg) {
  // The reset must come first, since SQLite refuses to bind to a statement that is in the middle
  // of running. Clearing the bindings matters too: null parameters are not bound below and would
  // otherwise keep the values of the previous row.
  sqlite3_reset(m.st);
  sqlite3_clear_bindings(m.st);
  const int np = sqlite3_bind_parameter_count(m.st);
  m.last.assign(static_cast<size_t>(np), Bound{});
  m.long_markers.clear();
  for (int j = 0; j < np; j++) {
    if (static_cast<size_t>(j) < m.params.size() && is_long_type(m.params[static_cast<size_t>(j)].type))
      m.long_markers.push_back(j);
    // Markers beyond the items the client sent stay null.
    if (!in || j >= in->sqln) continue;
    const int t = in->sqltype[j];
    const size_t len = static_cast<size_t>(in->sqllen[j] > 0 ? in->sqllen[j] : 0);
    // An item without an indicator array counts as present.
    const int16_t ind = in->sqlind && in->sqlind[j] ? in->sqlind[j][row] : 0;
    // The data is laid out by column: an item's values for all rows stand side by side, len bytes
    // apart. With a length of 4, row 3 begins at byte 12.
    const char *v = in->sqldata[j] ? in->sqldata[j] + len * static_cast<size_t>(row) : nullptr;
    Bound &b = m.last[static_cast<size_t>(j)];
    // Nulls and long values leave the Bound at its default, so both run as null.
    if (ind == -1 || !v || is_long_type(t)) continue;
    auto text = [&](std::string s) { b.kind = SQLITE_TEXT, b.s = std::move(s); };
    switch (t) {
      // Values are copied out with memcpy because a slot in the client's array need not be aligned
      // for its type.
      case 3: { int16_t x; memcpy(&x, v, 2); b.kind = SQLITE_INTEGER, b.i = x; break; }
      case 4: { int32_t x; memcpy(&x, v, 4); b.kind = SQLITE_INTEGER, b.i = x; break; }
      case 11: b.kind = SQLITE_INTEGER, b.i = static_cast<unsigned char>(*v); break;
      case 13: b.kind = SQLITE_INTEGER, b.i = *v ? 1 : 0; break;
      case 16: {
        tpe_bigint_t x;
        memcpy(&x, v, sizeof x);
        // The high half carries the sign. It is made unsigned before the shift and joined with the
        // low half: high -1 and low 0xFFFFFFFE give -2.
        b.kind = SQLITE_INTEGER, b.i = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(x.high)) << 32) | x.low);
        break;
      }
      case 5: { float x; memcpy(&x, v, 4); b.kind = SQLITE_FLOAT, b.d = x; break; }
      case 6: { double x; memcpy(&x, v, 8); b.kind = SQLITE_FLOAT, b.d = x; break; }
      case 2: case 8: { tpe_num_t x; memcpy(&x, v, sizeof x); text(num_text(x)); break; }
      case 7: { tpe_date_t x; memcpy(&x, v, sizeof x); text(date_text(x)); break; }
      case 9: { tpe_time_t x; memcpy(&x, v, sizeof x); text(time_text(x.hour, x.minute, x.second, x.millisecond)); break; }
      case 10: {
        tpe_timestamp_t x;
        memcpy(&x, v, sizeof x);
        tpe_date_t d{x.year, x.month, x.day};
        text(date_text(d) + " " + time_text(x.hour, x.minute, x.second, x.millisecond));
        break;
      }
      case 12: case 26: {
        uint32_t n;
        memcpy(&n, v, 4);
        if (n > len - 4) n = static_cast<uint32_t>(len >= 4 ? len - 4 : 0);
        b.kind = SQLITE_BLOB, b.s.assign(v + 4, n);
        break;
      }
      default:
        if (is_text_type(t)) text(std::string(v, strnlen(v, len)));
        else {
          msg = "parameter of an unknown type";
          return kBadRequest;
        }
    }
  }
  // The markers of a catalog query stand for the arguments written in the call, so these replace
  // whatever was taken from the client's items.
  if (m.catalog_call) {
    for (size_t j = 0; j < m.call_values.size() && j < m.last.size(); j++) {
      const CatalogValue &v = m.call_values[j];
      Bound &b = m.last[j];
      b.kind = v.is_text ? SQLITE_TEXT : SQLITE_INTEGER;
      b.s = v.text;
      b.i = v.number;
    }
  }
  // Binding is a second pass over m.last, so what SQLite gets is exactly what was kept for a later
  // run. SQLite numbers parameters from 1, hence j + 1, and SQLITE_TRANSIENT makes it copy the
  // bytes.
  for (int j = 0; j < np; j++) {
    const Bound &b = m.last[static_cast<size_t>(j)];
    switch (b.kind) {
      case SQLITE_INTEGER: sqlite3_bind_int64(m.st, j + 1, b.i); break;
      case SQLITE_FLOAT: sqlite3_bind_double(m.st, j + 1, b.d); break;
      case SQLITE_TEXT: sqlite3_bind_text(m.st, j + 1, b.s.data(), static_cast<int>(b.s.size()), SQLITE_TRANSIENT); break;
      case SQLITE_BLOB: sqlite3_bind_blob(m.st, j + 1, b.s.data(), static_cast<int>(b.s.size()), SQLITE_TRANSIENT); break;
      default: break;
    }
  }
  return 0;
}

// Removes the long values this statement handed out and returns their bytes to the session's
// limit. The size is read before the entry is erased. A reference that is already gone from the
// store is passed over.
void forget_refs(SqlSession &s, Stmt &m) {
  for (const auto &r : m.refs) {
    auto it = s.longs->find(r);
    if (it == s.longs->end()) continue;
    *s.long_bytes -= it->second.size();
    s.longs->erase(it);
  }
  m.refs.clear();
}

// The reset ends SQLite's read of the tables. The long references of the cursor end here as well,
// but the bindings and the values of the last execution stay.
void close_cursor(SqlSession &s, Stmt &m) {
  m.drop_ahead();
  if (m.st) sqlite3_reset(m.st);
  m.open = false;
  m.done = false;
  forget_refs(s, m);
}

// Moves p past the digits and stops at the first other character. No digits give 0 with p unmoved,
// which is how the callers notice a missing number.
int parse_int(const char *&p) {
  int v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  return v;
}

// "YYYY-MM-DD", "HH:MM:SS[.mmm]" and both with a blank between.
bool parse_date(const char *p, tpe_date_t &d, const char **rest) {
  const char *b = p;
  int y = parse_int(p);
  if (p == b || *p++ != '-') return false;
  int mo = parse_int(p);
  if (*p++ != '-') return false;
  int dd = parse_int(p);
  // d is filled in before the date is checked, so it means something only when the function
  // returns true.
  d.year = static_cast<short>(y), d.month = static_cast<unsigned char>(mo), d.day = static_cast<unsigned char>(dd);
  // Points just behind the day, where a timestamp goes on with its time.
  if (rest) *rest = p;
  return valid_date(y, mo, dd);
}
bool parse_time(const char *p, tpe_time_t &t) {
  const char *b = p;
  int h = parse_int(p);
  if (p == b || *p++ != ':') return false;
  int m = parse_int(p);
  int s = 0, ms = 0;
  // Seconds are optional, so "14:30" is a valid time, with zero seconds.
  if (*p == ':') {
    p++;
    s = parse_int(p);
  }
  if (*p == '.' || *p == ':') {
    p++;
    const char *f = p;
    ms = parse_int(p);
    // The digits are scaled to thousandths: ".5" is multiplied up to 500, ".05" to 50, and
    // ".123456" is cut back to 123.
    for (ptrdiff_t k = p - f; k < 3; k++) ms *= 10;
    while (ms >= 1000) ms /= 10;
  }
  t = tpe_time_t{static_cast<unsigned char>(h), static_cast<unsigned char>(m), static_cast<unsigned char>(s), 0,
                 static_cast<unsigned short>(ms)};
  // Seconds of 60 and 61 pass, which leaves room for leap seconds.
  return h < 24 && m < 60 && s < 62;
}

Val val_of(sqlite3_value *v) {
  Val x;
  x.kind = sqlite3_value_type(v);
  switch (x.kind) {
    case SQLITE_INTEGER: x.i = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: x.d = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
      // The text is fetched before its length: sqlite3_value_text may convert the value, and
      // sqlite3_value_bytes then counts the converted form.
      x.p = reinterpret_cast<const char *>(sqlite3_value_text(v));
      x.n = sqlite3_value_bytes(v);
      break;
    case SQLITE_BLOB:
      x.p = static_cast<const char *>(sqlite3_value_blob(v));
      x.n = sqlite3_value_bytes(v);
      break;
  }
  // SQLite returns null for an empty blob. The empty string in its place lets callers build a
  // string or copy from p without a test.
  if (!x.p) x.p = "";
  return x;
}

// The value as text (numbers printed into `buf`).
std::pair<const char *, size_t> text_of(const Val &v, char (&buf)[64]) {
  if (v.kind == SQLITE_INTEGER) {
    int k = snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.i));
    return {buf, static_cast<size_t>(k)};
  }
  if (v.kind == SQLITE_FLOAT) {
    // Fifteen digits keep the decimal a user would expect: 0.1 prints as "0.1", where seventeen
    // digits would show 0.10000000000000001.
    int k = snprintf(buf, sizeof buf, "%.15g", v.d);
    return {buf, static_cast<size_t>(k)};
  }
  // Text and blobs are not copied: the result points at the value's own bytes, and for numbers
  // into buf, so both must outlive it.
  return {v.p, static_cast<size_t>(v.n)};
}

// A float loses its fraction and text is read up to the first character that is no digit: "12.7"
// gives 12 and "abc" gives 0. The copy into a string supplies the terminator strtoll needs.
int64_t int_of(const Val &v) {
  if (v.kind == SQLITE_INTEGER) return v.i;
  if (v.kind == SQLITE_FLOAT) return static_cast<int64_t>(v.d);
  return strtoll(std::string(v.p, static_cast<size_t>(v.n)).c_str(), nullptr, 10);
}
double double_of(const Val &v) {
  if (v.kind == SQLITE_FLOAT) return v.d;
  if (v.kind == SQLITE_INTEGER) return static_cast<double>(v.i);
  return strtod(std::string(v.p, static_cast<size_t>(v.n)).c_str(), nullptr);
}

// One value of a row (column `col`) into the client's slot of type t and
// `len` bytes; false for a null value.
bool put_column(SqlSession &s, Stmt &m, int col, const Val &val, int t, char *slot, size_t len, std::string &msg,
                int32_t &code) {
  const int kind = val.kind;
  // A null leaves the slot untouched; the caller marks it in the indicator. An error also returns
  // false, so callers must look at code as well.
  if (kind == SQLITE_NULL) return false;
  // Clears what an earlier fetch left in the slot, including the bytes behind a short value.
  memset(slot, 0, len);
  char buf[64];
  auto conv_from_text = [&](int target, size_t size) {
    auto [p, n] = text_of(val, buf);
    int rc = zm_conv_data(21, static_cast<int>(n), p, "", target, static_cast<int>(size), slot);
    // Only the first failed conversion is recorded, so a later one cannot replace its code and
    // message.
    if (rc != 0 && code == 0) {
      code = rc;
      msg = "column " + m.col_names[static_cast<size_t>(col)] + ": value \"" + std::string(p, n < 64 ? n : 64) +
            "\" does not convert";
    }
  };
  // A long value is not put into the row. It goes into the session's store, and the slot gets a
  // reference by which it can be asked for.
  if (is_long_type(t)) {
    auto [p, n] = text_of(val, buf);
    // The limit covers all long values the session holds at once, so it is checked before anything
    // is stored. Closing cursors makes room again.
    if (*s.long_bytes + n > kLongMax) {
      code = kBadRequest;
      msg = "long values of the session exceed 16 MB";
      return false;
    }
    const bool chars = t == 14 || t == 23 || t == 24 || t == 25;
    // The references of a statement are numbered by refs.size() before the new one is added: the
    // first of serial 7 is "lvarchar:7:0", the next ends in ":1".
    std::string ref = std::string(chars ? "lvarchar:" : "lvarbinary:") + std::to_string(m.serial) + ":" +
                      std::to_string(m.refs.size());
    *s.long_bytes += n;
    (*s.longs)[ref] = std::string(p, n);
    m.refs.push_back(ref);
    snprintf(slot, len, "%s", ref.c_str());
    return true;
  }
  switch (t) {
    case 3: { int16_t x = static_cast<int16_t>(int_of(val)); if (len >= 2) memcpy(slot, &x, 2); break; }
    case 4: { int32_t x = static_cast<int32_t>(int_of(val)); if (len >= 4) memcpy(slot, &x, 4); break; }
    case 11: case 13: if (len >= 1) *slot = static_cast<char>(int_of(val)); break;
    case 16: {
      uint64_t x = static_cast<uint64_t>(int_of(val));
      // The low 32 bits go into the unsigned part and the rest, with the sign, into the high one,
      // the reverse of what bind_row does.
      tpe_bigint_t b{static_cast<unsigned int>(x), static_cast<int>(x >> 32)};
      if (len >= sizeof b) memcpy(slot, &b, sizeof b);
      break;
    }
    case 5: { float x = static_cast<float>(double_of(val)); if (len >= 4) memcpy(slot, &x, 4); break; }
    case 6: { double x = double_of(val); if (len >= 8) memcpy(slot, &x, 8); break; }
    case 2: case 8: {
      auto [p, n] = text_of(val, buf);
      // The decimal text is turned directly into the client's number; the general conversion is
      // the fallback and the one that reports an error.
      if (len < sizeof(tpe_num_t) || !decimal_to_num(p, n, slot)) conv_from_text(2, len);
      break;
    }
    case 7: case 9: case 10: {
      auto [p, n] = text_of(val, buf);
      std::string v(p, n);
      tpe_date_t d{};
      tpe_time_t tm{};
      const char *rest = nullptr;
      // Each type first tries this server's own text form, and conv_from_text takes over for
      // others. A timestamp may be a date alone, which leaves its time at zero, or have a blank or
      // a T before the time.
      if (t == 7 && parse_date(v.c_str(), d, nullptr)) {
        memcpy(slot, &d, sizeof d < len ? sizeof d : len);
      } else if (t == 9 && parse_time(v.c_str(), tm)) {
        memcpy(slot, &tm, sizeof tm < len ? sizeof tm : len);
      } else if (t == 10 && parse_date(v.c_str(), d, &rest) &&
                 (!*rest || ((*rest == ' ' || *rest == 'T') && parse_time(rest + 1, tm)))) {
        tpe_timestamp_t ts{d.year, d.month, d.day, tm.hour, tm.minute, tm.second, 0, tm.millisecond};
        memcpy(slot, &ts, sizeof ts < len ? sizeof ts : len);
      } else {
        conv_from_text(t, len);
      }
      break;
    }
    case 12: case 26: {
      auto [p, n] = text_of(val, buf);
      if (len < 4) break;
      // The slot starts with a 4-byte length, so len - 4 bytes remain for the data. A blob of 8
      // bytes in a slot of 10 is cut to 6, and the stored length says 6.
      if (n > len - 4) n = len - 4;
      uint32_t n32 = static_cast<uint32_t>(n);
      memcpy(slot, &n32, 4);
      if (n) memcpy(slot + 4, p, n);
      break;
    }
    default:
      if (is_text_type(t) && len) {
        auto [p, n] = text_of(val, buf);
        // One byte is kept for the terminator: "abcdef" in a slot of 5 becomes "abcd". The cut is
        // made without an error.
        if (n > len - 1) n = len - 1;
        memcpy(slot, p, n);
        slot[n] = 0;
      }
      break;
  }
  return true;
}

// ---- operations

Stmt *find(const Head &hd) {
  auto it = g_stmts.find(key_of(hd.uuid));
  return it == g_stmts.end() ? nullptr : it->second.get();
}

// The statement of a request: the one kept under its uuid, or one made
// from the text the request carries.
Stmt *statement(SqlSession &s, const Head &hd, int32_t &code, std::string &msg) {
  Stmt *m = find(hd);
  // A request that repeats the same text gets the kept statement with its cursor as it stands;
  // different text under the same uuid compiles anew.
  if (m && (hd.text.empty() || hd.text == m->text)) return m;
  if (hd.text.empty()) {
    code = kNotOpen;
    msg = "statement not prepared";
    return nullptr;
  }
  auto fresh = std::make_unique<Stmt>();
  fresh->serial = ++g_serial;
  code = compile(s, *fresh, hd.text, msg);
  // On failure the new statement is dropped and the one already kept under the uuid stays usable.
  if (code) return nullptr;
  // Must come before the replacement: destroying a Stmt does not touch the session's store, so its
  // long values would go on counting against the limit.
  if (m) forget_refs(s, *m);
  auto &slot = g_stmts[key_of(hd.uuid)];
  slot = std::move(fresh);
  return slot.get();
}

// A transaction begins with the first statement that writes; it ends
// with the client's commit or abort (or the session's end, which rolls
// it back).
void begin_if_needed(SqlSession &s, Stmt &m) {
  // Autocommit is off while a transaction is open, so a second BEGIN, which SQLite would refuse,
  // is never sent.
  if (!sqlite3_get_autocommit(s.db)) return;
  // SQLite can tell whether one compiled statement writes. For a text of several statements only
  // the first is compiled, so the kind decides and anything but SELECT counts as writing.
  bool writes = m.multi ? m.kind != "SELECT" : (m.st && !sqlite3_stmt_readonly(m.st));
  if (writes) sqlite3_exec(s.db, "BEGIN", nullptr, nullptr, nullptr);
}

// Runs a statement that returns no rows once with row `row` of `in`.
int32_t run_once(SqlSession &s, Stmt &m, const sqlda *in, int row, int64_t &changes, std::string &msg) {
  changes = 0;
  begin_if_needed(s, m);
  if (m.names_catalog) catalog_refresh(s.db);
  if (m.multi) {
    char *err = nullptr;
    int rc = sqlite3_exec(s.db, sqlite_text(m.text, nullptr).c_str(), nullptr, nullptr, &err);
    msg = err ? err : "";
    sqlite3_free(err);
    changes = sqlite3_changes(s.db);
    if (s.user) catalog_record_owners(s.db, *s.user);
    return map_sqlite(rc, s.db, &msg);
  }
  if (!m.st) return 0;  // an empty text
  int32_t code = bind_row(m, in, row, msg);
  if (code) return code;
  int rc;
  // Rows are stepped over and discarded, so that a statement which happens to return some still
  // runs to its end.
  while ((rc = sqlite3_step(m.st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    msg = sqlite3_errmsg(s.db);
    // The code and message are taken before the reset, while the connection still holds those of
    // the failed step.
    const int32_t code = map_sqlite(rc, s.db, &msg);
    sqlite3_reset(m.st);
    return code;
  }
  // A query does not change sqlite3_changes, which would still show the count of an earlier
  // statement. So a statement with result columns reports 0.
  changes = sqlite3_column_count(m.st) ? 0 : sqlite3_changes(s.db);
  sqlite3_reset(m.st);
  if (s.user && (m.kind.rfind("CREATE ", 0) == 0 || m.kind.rfind("DROP ", 0) == 0 || m.kind.rfind("ALTER ", 0) == 0))
    catalog_record_owners(s.db, *s.user);
  // What put-data pieces of this execution complete.
  m.long_vals.assign(m.long_markers.size(), std::string());
  m.long_cur = -1;
  m.insert_table = insert_table(m.text);
  // Read right away, because the next INSERT on this connection replaces it.
  m.rowid = m.insert_table.empty() ? 0 : sqlite3_last_insert_rowid(s.db);
  m.long_columns.clear();
  if (!m.long_markers.empty()) {
    std::vector<ParamTarget> targets = param_targets(m.text);
    std::vector<std::pair<std::string, std::string>> cols;
    if (!m.insert_table.empty()) column_types(s.db, m.insert_table, cols);
    for (int j : m.long_markers) {
      std::string c;
      if (static_cast<size_t>(j) < targets.size()) {
        const ParamTarget &t = targets[static_cast<size_t>(j)];
        c = t.column;
        // For an INSERT without a column list the name is looked up by position in the table's own
        // columns.
        if (c.empty() && t.position >= 0 && static_cast<size_t>(t.position) < cols.size())
          c = cols[static_cast<size_t>(t.position)].first;
      }
      // Added even when empty, so that the list keeps the numbering of long_markers. An empty name
      // sends put_statement_long to its second way, running the statement again.
      m.long_columns.push_back(c);
    }
  }
  return 0;
}

int32_t open_cursor(SqlSession &s, Stmt &m, const sqlda *in, std::string &msg) {
  if (m.open) {
    msg = "cursor not closed";
    return kNotClosed;
  }
  forget_refs(s, m);
  // An empty text is no error, but the cursor stays closed, so a fetch from it returns 100.
  if (!m.st) return 0;
  if (m.names_catalog) catalog_refresh(s.db);
  int32_t code = bind_row(m, in, 0, msg);
  if (code) return code;
  // Nothing has been stepped yet. Errors in running the query show up in the first fetch.
  m.open = true;
  m.done = false;
  m.fetched = 0;
  return 0;
}

// Fills up to the SQLDA's rows from the open cursor, the rows stepped
// ahead first; 100 at the end (which also ends the cursor).
int32_t fetch_block(SqlSession &s, Stmt &m, sqlda *out, int16_t &rows, std::string &msg) {
  rows = 0;
  if (!m.open || !m.st) return 100;
  const int n = out ? out->sqln : 0;
  const int want = out ? out->sqlarrsz : 0;
  size_t row_bytes = 16;
  // Estimates a row as 16 bytes plus each item's length and 8 more. Items of 4 and 100 bytes make
  // 16 + 12 + 108 = 136, which allows 246723 rows.
  for (int i = 0; i < n; i++) row_bytes += static_cast<size_t>(out->sqllen[i] > 0 ? out->sqllen[i] : 0) + 8;
  int cap = static_cast<int>(kMaxBlockBytes / row_bytes);
  // A row larger than the whole limit is still sent, one at a time; with a cap of 0 the cursor
  // would never move on.
  if (cap < 1) cap = 1;
  const int limit = want < cap ? want : cap;
  const int nc = static_cast<int>(m.cols.size());
  int32_t code = 0;
  // Rows stepped ahead in this very layout are copied as they are.
  if (m.ahead_ready && m.ahead_pos == 0 && m.ahead_rows <= static_cast<size_t>(limit) &&
      m.ahead_types.size() == static_cast<size_t>(n)) {
    bool same = true;
    for (int i = 0; i < n && same; i++)
      same = m.ahead_types[static_cast<size_t>(i)] == out->sqltype[i] && m.ahead_lens[static_cast<size_t>(i)] == out->sqllen[i] &&
             out->sqlind[i] && (out->sqldata[i] || out->sqllen[i] == 0);
    // The prepared buffers hold a whole block by column, so one memcpy an item does for all rows.
    // That is why they are used only when no row was taken yet and all of them fit.
    if (same) {
      const size_t k = m.ahead_rows;
      for (int i = 0; i < n; i++) {
        const size_t len = static_cast<size_t>(out->sqllen[i] > 0 ? out->sqllen[i] : 0);
        if (len && k) memcpy(out->sqldata[i], m.ahead_data[static_cast<size_t>(i)].data(), len * k);
        if (k) memcpy(out->sqlind[i], m.ahead_ind[static_cast<size_t>(i)].data(), 2 * k);
      }
      rows = static_cast<int16_t>(k);
      // Marks the cached rows as used. If the block has room left, the loop below goes on with the
      // next rows from SQLite.
      m.ahead_pos = k;
    }
  }
  while (rows < limit) {
    const bool cached = m.ahead_pos < m.ahead_rows;
    if (!cached) {
      // The rows before the error have been handed out by now, so it is reported at the place
      // where an ordinary fetch would have met it.
      if (m.ahead_code) {
        code = m.ahead_code;
        msg = m.ahead_msg;
        close_cursor(s, m);
        return code;
      }
      if (m.done) break;
      int rc = sqlite3_step(m.st);
      if (rc == SQLITE_DONE) {
        m.done = true;
        break;
      }
      if (rc != SQLITE_ROW) {
        msg = sqlite3_errmsg(s.db);
        close_cursor(s, m);
        return map_sqlite(rc);
      }
    }
    for (int i = 0; i < n; i++) {
      if (!out->sqlind[i]) continue;
      const size_t len = static_cast<size_t>(out->sqllen[i] > 0 ? out->sqllen[i] : 0);
      char *slot = out->sqldata[i] ? out->sqldata[i] + len * static_cast<size_t>(rows) : nullptr;
      Val v;
      // An item beyond the statement's columns keeps the default null value and so gets the
      // indicator -1.
      if (i < nc) v = cached ? m.ahead[m.ahead_pos * static_cast<size_t>(nc) + static_cast<size_t>(i)]
                             : val_of(sqlite3_column_value(m.st, i));
      bool present = slot && put_column(s, m, i, v, out->sqltype[i], slot, len, msg, code);
      out->sqlind[i][rows] = present ? 0 : -1;
      if (code) {
        close_cursor(s, m);
        return code;
      }
    }
    if (cached) m.ahead_pos++;
    rows++;
  }
  // The used rows are cleared so that step_ahead can fill the cache again; it does nothing while
  // ahead_rows is set. drop_ahead resets the pending error, so that is saved around the call.
  if (m.ahead_pos >= m.ahead_rows && m.ahead_rows) {
    const int32_t keep = m.ahead_code;
    const std::string keep_msg = m.ahead_msg;
    m.drop_ahead();
    m.ahead_code = keep;
    m.ahead_msg = keep_msg;
  }
  m.fetched += rows;
  // A short last block returns 0 and the end comes with the next fetch. 250 rows fetched 100 at a
  // time give blocks of 100, 100 and 50, then 100 as the code.
  if (rows == 0) {
    close_cursor(s, m);
    return 100;
  }
  return 0;
}

// Steps up to `rows` rows ahead of the next fetch, after the reply of this
// one has gone: the server's work overlaps the client's.
struct Ahead {
  // The session is copied because the caller's object may be gone when the reply has been sent.
  // The copy still reaches the same long values and byte count through its pointers.
  SqlSession s;
  Stmt *m = nullptr;
  int rows = 0;
  std::vector<int16_t> types;  // the layout of the fetch that came before
  std::vector<int32_t> lens;
};
Ahead g_ahead;

void step_ahead(dnw_nethdl_t *, void *) {
  Stmt *m = g_ahead.m;
  // Cleared first, so one fetch leads to one round of stepping and the raw pointer is not used
  // again later.
  g_ahead.m = nullptr;
  // Rows still cached must be fetched first; stepping more would put the new ones behind an
  // ahead_pos that no longer fits.
  if (!m || !m->open || m->done || !m->st || m->ahead_rows) return;
  const size_t nc = m->cols.size();
  m->ahead.reserve(nc * static_cast<size_t>(g_ahead.rows));
  // Texts go to the arena as offsets first: it grows while the block fills.
  std::vector<size_t> offsets;
  offsets.reserve(nc * static_cast<size_t>(g_ahead.rows));
  for (int r = 0; r < g_ahead.rows; r++) {
    int rc = sqlite3_step(m->st);
    if (rc == SQLITE_DONE) {
      m->done = true;
      break;
    }
    if (rc != SQLITE_ROW) {
      m->ahead_code = map_sqlite(rc);
      m->ahead_msg = sqlite3_errmsg(g_ahead.s.db);
      break;
    }
    for (size_t i = 0; i < nc; i++) {
      Val v = val_of(sqlite3_column_value(m->st, static_cast<int>(i)));
      // An offset is stored for each value, numbers included, so that offsets and ahead share the
      // same index.
      offsets.push_back(m->ahead_arena.size());
      if (v.kind == SQLITE_TEXT || v.kind == SQLITE_BLOB) m->ahead_arena.append(v.p, static_cast<size_t>(v.n));
      m->ahead.push_back(v);
    }
    m->ahead_rows++;
  }
  for (size_t k = 0; k < m->ahead.size(); k++) {
    Val &v = m->ahead[k];
    // Appending may move the arena, so the pointers are set only now that it has its final size.
    // They would dangle if anything were added afterwards.
    if (v.kind == SQLITE_TEXT || v.kind == SQLITE_BLOB) v.p = m->ahead_arena.data() + offsets[k];
  }
  // The rows in the layout the next fetch most likely asks for. A value
  // that does not convert leaves them to the fetch, which reports it in
  // its order.
  const size_t n = g_ahead.types.size(), rows = m->ahead_rows;
  m->ahead_types = g_ahead.types;
  m->ahead_lens = g_ahead.lens;
  m->ahead_data.resize(n);
  m->ahead_ind.resize(n);
  std::string msg;
  int32_t code = 0;
  for (size_t i = 0; i < n && code == 0; i++) {
    const size_t len = static_cast<size_t>(g_ahead.lens[i] > 0 ? g_ahead.lens[i] : 0);
    m->ahead_data[i].assign(len * rows, '\0');
    // The indicators start as null, which is what the items beyond the statement's columns keep.
    m->ahead_ind[i].assign(rows, -1);
    if (i >= nc) continue;
    for (size_t r = 0; r < rows && code == 0; r++) {
      const bool present =
          put_column(g_ahead.s, *m, static_cast<int>(i), m->ahead[r * nc + i], g_ahead.types[i],
                     m->ahead_data[i].data() + len * r, len, msg, code);
      m->ahead_ind[i][r] = present ? 0 : -1;
    }
  }
  // If a value did not convert, the copies in ahead remain and fetch_block converts them one by
  // one, so the rows before the bad value are still handled in order.
  m->ahead_ready = code == 0;
}

void fill_description(const Stmt &m, sqlda *a, bool params) {
  const auto &types = params ? m.params : m.cols;
  const auto &names = params ? m.param_names : m.col_names;
  const int count = static_cast<int>(types.size());
  const int room = a->sqln;
  // When the client's room is too small, the count is returned negative and as many items as fit
  // are filled: 5 columns with room for 3 give -5 and three descriptions. The client can then ask
  // again with enough room.
  a->sqld = static_cast<int16_t>(count <= room ? count : -count);
  const int d = count <= room ? count : room;
  for (int i = 0; i < d; i++) {
    const SqlType &t = types[static_cast<size_t>(i)];
    a->sqltype[i] = t.type;
    a->sqllen[i] = t.len;
    a->sqlbuflen[i] = t.len;
    a->sqlprecision[i] = t.precision;
    a->sqlscale[i] = t.scale;
    a->sqlnullable[i] = 1;
    a->sqlsearchable[i] = is_long_type(t.type) ? 0 : 1;
    a->sqlupdatable[i] = params ? 0 : 1;
    a->sqlparammode[i] = params ? 1 : 0;
    if (a->sqlname && a->sqlnamelen > 0)
      snprintf(a->sqlname[i], static_cast<size_t>(a->sqlnamelen), "%s", names[static_cast<size_t>(i)].c_str());
    if (!params && m.st) {
      snprintf(a->sqlbasecol[i], SQLDA_TEXTLEN, "%s", names[static_cast<size_t>(i)].c_str());
    }
  }
}

// Reads the room of a describe request: its item count and name length.
bool describe_room(Reader &r, int32_t &n, int32_t &namelen) {
  // Exactly four integers of 4 bytes must be left. The first is read but not used, and the low
  // half of the second must be 1. The limits of 4096 bound what sqld_alloc is asked for.
  if (r.left != 16) return false;
  int32_t status = 0, marker = 0;
  dsn_umsh_long(nullptr, r.p, &status, r.flag);
  dsn_umsh_long(nullptr, r.p + 4, &marker, r.flag);
  dsn_umsh_long(nullptr, r.p + 8, &n, r.flag);
  dsn_umsh_long(nullptr, r.p + 12, &namelen, r.flag);
  return (marker & 0xFFFF) == 1 && n >= 0 && n <= 4096 && namelen >= 0 && namelen <= 4096;
}

// These adapters give the marshalling calls the two signatures Record asks for. Some size calls
// take no flag, so their adapters ignore it.
int desc_size(const void *r, char f) { return get_size_sn_desc2_t(static_cast<const sn_desc2_t *>(r), f); }
int desc_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_desc2_t(h, o, static_cast<const sn_desc2_t *>(r), f); }
int desc1_size(const void *r, char) { return get_size_sn_desc_t(static_cast<const sn_desc_t *>(r)); }
int desc1_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_desc_t(h, o, static_cast<const sn_desc_t *>(r), f); }
int fst_size(const void *r, char f) { return get_size_sn_fst_t(static_cast<const sn_fst_t *>(r), f); }
int fst_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_fst_t(h, o, static_cast<const sn_fst_t *>(r), f); }
int fst2_size(const void *r, char f) { return get_size_sn_fst2_t(static_cast<const sn_fst2_t *>(r), f); }
int fst2_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_fst2_t(h, o, static_cast<const sn_fst2_t *>(r), f); }
int io_size(const void *r, char) { return get_size_sn_iosqlda_t(static_cast<const sn_iosqlda_t *>(r)); }
int io_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_iosqlda_t(h, o, static_cast<const sn_iosqlda_t *>(r), f); }

void set_kind(sqlca_t &ca, const Stmt *m) {
  if (!m) return;
  snprintf(ca.dynamic_function, sizeof ca.dynamic_function, "%s", m->kind.c_str());
  snprintf(ca.command_function, sizeof ca.command_function, "%s", m->kind.c_str());
}

// Describe (functions 6, 13) and describe parameters (7).
int32_t serve_describe(SqlSession &s, dnw_nethdl_t *h, snr_call_t *c, Reader &r, bool params, bool second) {
  Head hd;
  // A describe of parameters has neither a name nor an attach id in its head, so both switches
  // depend on params.
  if (!read_head(r, hd, !params, false, !params)) return DSN_ERR_PROTOCOL;
  int32_t n = 0, namelen = 0;
  if (!describe_room(r, n, namelen)) return DSN_ERR_PROTOCOL;
  int32_t code = 0;
  std::string msg;
  Stmt *m = statement(s, hd, code, msg);
  sqlda *a = nullptr;
  sqlca_t ca;
  make_ca(ca, code, msg);
  set_kind(ca, m);
  // When the statement failed to compile or the client gave no room, no descriptor is made, and
  // the reply carries the SQLCA with an empty record.
  if (m && n > 0) {
    a = sqld_alloc(n, namelen);
    if (!a) return DSN_ERR_NOMEM;
    fill_description(*m, a, params);
  }
  sn_desc2_t rec{code, 1, a};
  Record io{second ? desc_size : desc1_size, second ? desc_put : desc1_put, &rec};
  if (m && n == 0) rec.da = nullptr;
  int32_t rc = send_reply(h, c, hd, &io, ca, false);
  sqld_free(a);
  return rc;
}

// Fetch (5, 12, 14, 15) and select (3).
int32_t serve_fetch(SqlSession &s, dnw_nethdl_t *h, snr_call_t *c, Reader &r, int func) {
  const bool second = func != 5 && func != 3;
  const bool word = func == 14 || func == 15;
  Head hd;
  if (!read_head(r, hd, true, word, true)) return DSN_ERR_PROTOCOL;
  insqlda_t in = nullptr;
  // Select brings its parameter values in the same request, between the head and the fetch record.
  if (func == 3 && !r.took(dsn_umsh_insqlda_t(h, r.p, &in, r.flag))) return DSN_ERR_PROTOCOL;
  sn_fst_t rec{0, 0, 0, nullptr};
  int k = second ? dsn_umsh_sn_fst2_t(h, r.p, &rec, r.flag) : dsn_umsh_sn_fst_t(h, r.p, &rec, r.flag);
  // The record must use up the body exactly; leftover bytes mean that the two sides do not agree
  // on the layout.
  if (k < 0 || k != r.left || rec.direction != 1) {
    if (in) dsn_free_insqlda_t(h, &in);
    return DSN_ERR_PROTOCOL;
  }
  int32_t code = 0;
  std::string msg;
  Stmt *m = nullptr;
  int16_t rows = 0;
  if (func == 3) {
    m = statement(s, hd, code, msg);
    if (m) {
      // A cursor left open under this uuid would make open_cursor refuse with -20038, so it is
      // closed first.
      if (m->open) close_cursor(s, *m);
      if (delayed_and_cancelled(s, h)) {
        if (in) dsn_free_insqlda_t(h, &in);
        return DSN_ERR_INTR;
      }
      code = open_cursor(s, *m, in, msg);
      if (!code) code = fetch_block(s, *m, rec.da, rows, msg);
      // Select is open, one block and close in a single request; rows beyond that block are not
      // kept.
      if (m->open) close_cursor(s, *m);
    }
  } else {
    m = find(hd);
    // A fetch that carries the text opens a deferred cursor.
    if ((!m || !m->open) && !hd.text.empty()) {
      m = statement(s, hd, code, msg);
      if (m && !m->open) code = open_cursor(s, *m, nullptr, msg);
    } else if (!m) {
      code = kNotOpen;
      msg = "cursor not opened";
    }
    if (m && !code) code = fetch_block(s, *m, rec.da, rows, msg);
  }
  if (in) dsn_free_insqlda_t(h, &in);
  sqlca_t ca;
  make_ca(ca, code, msg);
  set_kind(ca, m);
  // The total since the open goes into element 2 and the rows of this block into element 3.
  ca.sqlerrd[2] = m ? static_cast<int32_t>(m->fetched) : 0;
  ca.sqlerrd[3] = rows;
  sn_fst_t reply{code < 0 ? code : 0, 1, rows, rec.da};
  Record io{second ? fst2_size : fst_size, second ? fst2_put : fst_put, &reply};
  int32_t rc = send_reply(h, c, hd, &io, ca, word);
  // Stepping ahead pays off only when another fetch is likely: the block came back full and the
  // cursor is not at its end. Select is left out, its cursor being closed already.
  if (rc == 0 && func != 3 && code == 0 && m && m->open && !m->done && rec.da && rows == rec.da->sqlarrsz) {
    g_ahead = Ahead{s, m, rec.da->sqlarrsz, {}, {}};
    // The layout is copied, since rec is freed below, before step_ahead runs.
    for (int i = 0; i < rec.da->sqln; i++) {
      g_ahead.types.push_back(rec.da->sqltype[i]);
      g_ahead.lens.push_back(rec.da->sqllen[i]);
    }
    c->after_reply = step_ahead;
  }
  dsn_free_sn_fst_t(h, &rec);
  return rc;
}

// Prepare, execute, batch, direct execution, open and close (functions 2
// and 10).
int32_t serve_exec(SqlSession &s, dnw_nethdl_t *h, snr_call_t *c, Reader &r, bool io_form) {
  Head hd;
  if (!read_head(r, hd, true, false, true)) return DSN_ERR_PROTOCOL;
  sn_iosqlda_t io{};
  insqlda_t in = nullptr;
  if (io_form) {
    int k = dsn_umsh_sn_iosqlda_t(h, r.p, &io, r.flag);
    if (k < 0 || k != r.left || io.direction != 1) {
      dsn_free_sn_iosqlda_t(h, &io);
      return DSN_ERR_PROTOCOL;
    }
    in = io.da;
  } else {
    int k = dsn_umsh_insqlda_t(h, r.p, &in, r.flag);
    if (k < 0 || k != r.left) {
      if (in) dsn_free_insqlda_t(h, &in);
      return DSN_ERR_PROTOCOL;
    }
  }
  // In the record form in is only another name for io.da, so freeing io frees it too; freeing both
  // would free it twice.
  auto release = [&]() {
    if (io_form) dsn_free_sn_iosqlda_t(h, &io);
    else if (in) dsn_free_insqlda_t(h, &in);
  };
  int32_t code = 0;
  std::string msg;
  int64_t changes = 0;
  Stmt *m = nullptr;
  sn_iosqlda_t out{};
  out.direction = 1;
  out.da = io_form ? io.da : nullptr;
  switch (hd.type) {
    case 0: {  // prepare: a fresh statement under the uuid
      auto fresh = std::make_unique<Stmt>();
      fresh->serial = ++g_serial;
      // A failed prepare changes nothing in the map, so an earlier statement under the uuid
      // survives it.
      code = compile(s, *fresh, hd.text, msg);
      if (!code) {
        Stmt *old = find(hd);
        if (old) forget_refs(s, *old);
        auto &slot = g_stmts[key_of(hd.uuid)];
        slot = std::move(fresh);
        m = slot.get();
      }
      break;
    }
    case 6:  // close
      // Closing a cursor that is not known is no error, and the statement stays prepared.
      m = find(hd);
      if (m) close_cursor(s, *m);
      break;
    case 26:  // open
      m = statement(s, hd, code, msg);
      if (m && delayed_and_cancelled(s, h)) {
        release();
        return DSN_ERR_INTR;
      }
      if (m) code = open_cursor(s, *m, in, msg);
      break;
    case 1:
    case 25:
    case 23: {
      m = statement(s, hd, code, msg);
      if (!m) break;
      if (delayed_and_cancelled(s, h)) {
        release();
        return DSN_ERR_INTR;
      }
      // Only type 23 is a batch and runs once for each row of the client's arrays; the others run
      // once.
      const int rows = hd.type == 23 && in ? (in->sqlarrsz > 0 ? in->sqlarrsz : 1) : 1;
      const int np = m->st ? sqlite3_bind_parameter_count(m->st) : 0;
      // A batch's extra INTEGER item takes each row's count, or the
      // row's negative code.
      const bool counts = hd.type == 23 && in && in->sqln > np && in->sqltype[np] == 4 && in->sqldata[np];
      if (m->test_double) {
        code = io_form ? run_test_double(in, out, msg) : kBadRequest;
        if (!io_form) msg = "vxsql_double needs the parameter record";
        break;
      }
      // A catalog procedure's rows are its result: the execution opens them.
      if (m->catalog_call) {
        // No rows are stepped here; the client collects them with later fetches.
        code = open_cursor(s, *m, nullptr, msg);
        break;
      }
      for (int row = 0; row < rows; row++) {
        int64_t n = 0;
        int32_t rc = run_once(s, *m, in, row, n, msg);
        if (counts) {
          int32_t v = rc ? rc : static_cast<int32_t>(n);
          memcpy(in->sqldata[np] + static_cast<size_t>(in->sqllen[np]) * static_cast<size_t>(row), &v, 4);
          if (in->sqlind[np]) in->sqlind[np][row] = 0;
        }
        if (rc) {
          code = rc;
          // The first error ends the batch, and rows not tried report 0. Four single-row inserts
          // with a duplicate key in the second give 1, -20101, 0, 0. The rows done before it are
          // not undone here.
          for (int rest = row + 1; counts && rest < rows; rest++) {
            int32_t zero = 0;
            memcpy(in->sqldata[np] + static_cast<size_t>(in->sqllen[np]) * static_cast<size_t>(rest), &zero, 4);
            if (in->sqlind[np]) in->sqlind[np][rest] = 0;
          }
          break;
        }
        changes += n;
      }
      if (counts && io_form) {
        // Marks the item with the counts as an output, so that the client takes it from the
        // returned record.
        out.noutflags = static_cast<int16_t>(np + 1);
        out.outflags[np] = 1;
      }
      break;
    }
    default:
      release();
      return DSN_ERR_NO_FUNC;
  }
  sqlca_t ca;
  make_ca(ca, code, msg);
  set_kind(ca, m);
  ca.sqlerrd[2] = static_cast<int32_t>(changes);
  // When output flags are set, the record itself reports success and the error is found in the
  // SQLCA, so the counts are still delivered.
  out.status = code < 0 && out.noutflags == 0 ? code : 0;
  Record rec{io_size, io_put, &out};
  int32_t rc = send_reply(h, c, hd, io_form ? &rec : nullptr, ca, false);
  // Must follow the reply, because out.da points into the request's own record.
  release();
  return rc;
}

// A name as an SQL identifier.
std::string quoted(const std::string &name) {
  std::string q = "\"";
  // Quotes inside the name are doubled: a"b becomes "a""b".
  for (char ch : name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return q + "\"";
}

}  // namespace

bool put_statement_long(SqlSession &s, const tpe_uuid__t &uuid, const sn_dataitem_t &it, int32_t *code) {
  auto found = g_stmts.find(key_of(uuid));
  // False means that no statement with long parameters is kept under this uuid; *code is then left
  // alone. In all other cases the result is true and the outcome is in *code.
  if (found == g_stmts.end() || found->second->long_markers.empty()) return false;
  Stmt &m = *found->second;
  *code = 0;
  if (it.offset < 0 || (it.kind != 15 && it.kind != 1)) {
    *code = kBadRequest;
    return true;
  }
  // Offset 0 starts the next long value, and a larger one continues the current. Pieces at 0, 1000
  // and 0 are two pieces of the first value and one of the second.
  if (it.offset == 0 || m.long_cur < 0) m.long_cur++;
  if (m.long_cur >= static_cast<int>(m.long_markers.size())) {
    *code = kBadRequest;
    // Stepped back so that long_cur remains a valid index for the pieces that follow.
    m.long_cur = static_cast<int>(m.long_markers.size()) - 1;
    return true;
  }
  std::string &v = m.long_vals[static_cast<size_t>(m.long_cur)];
  size_t len = it.length > 0 ? static_cast<size_t>(it.length) : 0;
  // Kind 1 is text and ends at its terminator, if there is one within the given length.
  if (it.kind == 1 && it.destination) len = strnlen(static_cast<const char *>(it.destination), len);
  const size_t end = static_cast<size_t>(it.offset) + len;
  if (end > kLongMax) {
    *code = kBadRequest;
    return true;
  }
  // The value only grows, and a gap between pieces is filled with zero bytes. A piece that
  // overlaps an earlier one overwrites it.
  if (v.size() < end) v.resize(end);
  if (len && it.destination) memcpy(&v[static_cast<size_t>(it.offset)], it.destination, len);
  // The row gets the value joined so far.
  const int marker = m.long_markers[static_cast<size_t>(m.long_cur)];
  const bool binary = static_cast<size_t>(marker) < m.params.size() &&
                      (m.params[static_cast<size_t>(marker)].type == 15 || m.params[static_cast<size_t>(marker)].type == 22);
  const std::string &column = m.long_columns[static_cast<size_t>(m.long_cur)];
  if (!m.insert_table.empty() && !column.empty()) {
    // Table and column names cannot be bound as parameters, so they are quoted into the text; the
    // value and the rowid are bound.
    std::string sql = "UPDATE " + quoted(m.insert_table) + " SET " + quoted(column) + " = ? WHERE rowid = ?";
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(s.db, sql.c_str(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      if (binary) sqlite3_bind_blob(st, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      else sqlite3_bind_text(st, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, m.rowid);
      // The whole value so far is written with each piece, so the row is up to date at any time
      // and no final piece needs to be recognized.
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    *code = map_sqlite(rc);
    return true;
  }
  // Other statements run again with the values of their last execution.
  if (!m.st) return true;
  sqlite3_reset(m.st);
  for (size_t j = 0; j < m.last.size(); j++) {
    const Bound &b = m.last[j];
    int idx = static_cast<int>(j) + 1;
    switch (b.kind) {
      case SQLITE_INTEGER: sqlite3_bind_int64(m.st, idx, b.i); break;
      case SQLITE_FLOAT: sqlite3_bind_double(m.st, idx, b.d); break;
      case SQLITE_TEXT: sqlite3_bind_text(m.st, idx, b.s.data(), static_cast<int>(b.s.size()), SQLITE_TRANSIENT); break;
      case SQLITE_BLOB: sqlite3_bind_blob(m.st, idx, b.s.data(), static_cast<int>(b.s.size()), SQLITE_TRANSIENT); break;
      // The bindings are not cleared on this way, so null has to be bound outright; otherwise a
      // long marker would keep the value of an earlier piece.
      default: sqlite3_bind_null(m.st, idx); break;
    }
  }
  // Fills in the long values received so far; markers whose pieces have not begun stay null.
  for (size_t k = 0; k <= static_cast<size_t>(m.long_cur); k++) {
    const std::string &lv = m.long_vals[k];
    int idx = m.long_markers[k] + 1;
    const int t = m.params[static_cast<size_t>(m.long_markers[k])].type;
    if (t == 15 || t == 22) sqlite3_bind_blob(m.st, idx, lv.data(), static_cast<int>(lv.size()), SQLITE_TRANSIENT);
    else sqlite3_bind_text(m.st, idx, lv.data(), static_cast<int>(lv.size()), SQLITE_TRANSIENT);
  }
  int rc;
  while ((rc = sqlite3_step(m.st)) == SQLITE_ROW) {
  }
  *code = map_sqlite(rc, s.db, nullptr);
  sqlite3_reset(m.st);
  return true;
}

int32_t serve_sql(SqlSession &s, dnw_nethdl_t *h, snr_call_t *c) {
  Reader r{h, c->body, c->body_len, c->flag};
  switch (c->func) {
    case 2: return serve_exec(s, h, c, r, false);
    case 10:
      // With this option the server answers as one that does not know function 10.
      if (s.o->no_fn10) return DSN_ERR_NO_FUNC;
      return serve_exec(s, h, c, r, true);
    case 3:
    case 5:
    case 12:
    case 14:
    case 15: return serve_fetch(s, h, c, r, c->func);
    case 6: return serve_describe(s, h, c, r, false, false);
    case 13: return serve_describe(s, h, c, r, false, true);
    case 7: return serve_describe(s, h, c, r, true, false);
  }
  return DSN_ERR_NO_FUNC;
}

// Finalizes the statements by destroying them. It has to run before the connection is closed, as
// sqlite3_close refuses while statements remain. The session's store of long values is not
// touched.
void drop_statements() { g_stmts.clear(); }

}  // namespace sqlsrv
