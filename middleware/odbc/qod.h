// The ODBC 2 driver's handle records, its shared diagnostic and the helpers
// its units share. Every entry point checks its handle's tag and kind first.
#ifndef QOD_QOD_H
#define QOD_QOD_H

// The ODBC headers' prototypes carry default visibility: they are this
// library's exports, the rest of it is hidden.
#pragma GCC visibility push(default)
#include <sql.h>
#include <sqlext.h>
#pragma GCC visibility pop

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "middleware/client/include/qmc/qdbclnt.h"
#include "middleware/client/include/qmc/qdbconv.h"

#define QOD_EXPORT extern "C" __attribute__((visibility("default")))

namespace qod {

constexpr uint16_t kTag = 0x0A1E;
enum Kind : uint16_t { kEnvKind = 0, kDbcKind = 1, kStmtKind = 2 };
constexpr int kConnSlots = 1024;
constexpr int kMsgRoom = 384;
constexpr int kEngineDriver = 4;  // the SQL engine's number in the client's driver table

// The texts of QECQOD by number.
enum Err {
  UNKNOWN, BADCONV, BADDID, BADINI, CANCEL, CANFREE, CURDUP, DATATRUNC, DIALOG, FUNCSEQ, GENONLY, INVARG,
  INVAUTH, INVBUFLEN, INVCOLNUM, INVCURNAM, INVCURSTA, INVDATA, MANYCONN, MANYSTMT, MISSENV, MISSINDV, NOCONN,
  NOCURNAM, NODRV, NODSN, NOMEM, NOTCAP, NOTIMP, NOWHDL, OPTCHG, PARMCNT, PARMDTY, PARMNUM, SYNLEV, TIDUSED,
  UNDESTYP, UNFETTYP, UNINTYP, UNOPT, UNUNOPT, UNXACOPR, kNumErrs
};

struct Head {
  uint16_t tag;
  uint16_t kind;
};

struct Stmt;

struct Env {
  Head h{kTag, kEnvKind};
  char msg[kMsgRoom] = {};
  char state[6] = "00000";
  bool has_diag = false;
  struct Dbc *slots[kConnSlots] = {};
  int count = 0;
};

// Connection flags.
enum : unsigned { kAutocommit = 1, kReadWrite = 2 };

struct Dbc {
  Head h{kTag, kDbcKind};
  Env *env = nullptr;
  int slot = 0;
  unsigned flags = kAutocommit | kReadWrite;
  int login_timeout = 60;
  int fetch_size = 4096;
  int stmt_limit = 0;
  int max_cols = 0;
  int qtimeout = 0;
  char qtimeout_text[12] = "0";
  QDB *q = nullptr;
  std::string dsn, dbq, user;
  std::vector<Stmt *> stmts;  // one slot per logical cursor
  QDBPBUF pbuf{0, 0, nullptr};
  int total_sort_pages = 0, memory_sort_pages = 0;
};

// Statement flags.
enum : unsigned {
  kQuery = 1, kCatalog = 2, kBuilt = 4, kExecuted = 8, kColsBound = 16, kCompanion = 32, kParamsBound = 64,
  kForUpdate = 128, kUsedFetch = 256, kUsedExtFetch = 512,
  // Closed softly: the engine keeps the query prepared for the next
  // execution of the same text.
  kKept = 1024
};

// free_stmt's option of the application's SQL_CLOSE: a query the
// application prepared stays prepared at the engine.
constexpr int kSoftClose = -1;

// The kept queries of every connection of c's environment closed at the
// engine (before a statement that may change the catalog or the files).
void close_kept(Dbc *c);

// Param::kind of a wide-text (SQL_C_WCHAR) parameter.
constexpr int kWideText = 2;

struct Param {
  int code = -1;  // middleware code; -1 unbound
  int ctype = 0;
  int kind = 0;   // 1 text, kWideText, -1 fixed, 9/10/11 dates
  SQLULEN colsize = 0;
  SQLLEN *ind = nullptr;
  SQLLEN own_ind = SQL_NTS;
  void *value = nullptr;
  SQLLEN buflen = 0;
  bool use_own = false;  // the indicator is the driver's own
  std::string own;       // a value supplied by SQLPutData
};

struct ColDesc {
  QDBCOLD d{};
  std::string name;
};

struct Stmt;
using LenFn = int (*)(Stmt *s, int col);

struct ColItem {
  int dty = 0;
  int otype = 0;
  int len = -1;
  const unsigned char *val = nullptr;
  LenFn fn = nullptr;
  std::string own;  // a value the driver rewrote
};

struct ColBind {
  bool recorded = false;
  int ctype = 0;
  void *value = nullptr;
  SQLLEN size = 0;
  SQLLEN *ind = nullptr;
  bool ready = false;
  int code = 0;
  int bytelen = 0;
};

struct Stmt {
  Head h{kTag, kStmtKind};
  Dbc *dbc = nullptr;
  int slot = 0;
  unsigned flags = 0;
  volatile bool busy = false;
  std::string text;
  bool prepared = false;
  int nmarkers = 0;
  std::vector<Param> params;  // empty: no binding array
  SQLULEN prows = 1;
  SQLULEN cur_row = 1;
  SQLULEN *row_counter = nullptr;
  int waiting = -1;
  std::string cursor;
  SQLULEN maxlen = 0;
  SQLULEN concurrency = 1;
  SQLULEN bind_type = 0;
  SQLULEN rowset = 1;
  SQLULEN retrieve = 1;
  bool pdesc_done = false;
  std::vector<QDBCOLD> pdesc;
  // Result state.
  int ncols = -1;  // -1: not described
  std::vector<ColDesc> cols;
  std::vector<ColItem> items;
  std::vector<ColBind> binds;
  int rowlen = 0;
  int rows_per_fetch = 1;
  int max_rows = 0;
  std::vector<unsigned char> fbuf;
  int rows_in_buf = 0;  // -1 after the end
  int consumed = 0;
  int pos = 0;
  int rbl = 0;
  bool fetched_any = false;
  bool last_full = false;
  bool have_row = false;
  bool row_converted = false;  // the catalog's value functions ran on this row
  int gd_col = -1;             // SQLGetData: column in progress
  size_t gd_off = 0;
  std::vector<bool> delivered;
  Stmt *companion = nullptr;
  bool companion_pending = false;
  // The parameters of the last OPEN of a query. Executed again without a
  // close, the query is reopened by the client at its first FETCH (sent as
  // OPENFETCH), which must carry them.
  std::vector<unsigned char> open_pdesc, open_pbuf;
};

// The handle casts: null when the tag or kind is wrong.
Env *env_of(void *h);
Dbc *dbc_of(void *h);
Stmt *stmt_of(void *h);

// The shared diagnostic.
const char *QECQOD_text(int n);
void set_diag(Env *e, const char *text, const char *state);
void set_err(Env *e, int err, const char *arg = nullptr, const char *state = nullptr);
void set_err_num(Env *e, int err, unsigned num);
// The engine's message from the block, S1000 (or CANCEL when cancelled).
void set_engine_err(Env *e, QDB *q, const char *state = "S1000");
inline Env *env_of(Dbc *c) { return c->env; }
inline Env *env_of(Stmt *s) { return s->dbc->env; }

// A text copied into an out buffer of size bytes with a zero byte: true
// when it was cut.
bool copy_out(const char *text, size_t len, void *out, SQLLEN size);
// The same for a call's out text: a cut sets DATATRUNC and answers
// SQL_SUCCESS_WITH_INFO.
SQLRETURN text_out(Env *e, const char *text, size_t len, void *out, SQLLEN size);

// The requests.
void send(QDB *q, int fnc, int cur, const char *text, int len, unsigned opt = 0);
void command(QDB *q, int cmd, const char *text);

// Connections and statements.
SQLRETURN disconnect(Dbc *c);
SQLRETURN free_stmt(Stmt *s, int option);
SQLRETURN prepare(Stmt *s, const char *text, SQLLEN len);
SQLRETURN execute(Stmt *s);
SQLRETURN bind_param(Stmt *s, int number, int ptype, int ctype, int sqltype, SQLULEN colsize, void *value,
                     SQLLEN buflen, SQLLEN *ind);
SQLRETURN set_stmt_option(Stmt *s, int option, SQLULEN value);
SQLRETURN alloc_stmt(Dbc *c, int slot_from, Stmt **out);

// Results.
struct OdbcType {
  int type, prec, scale, len, display;
};
OdbcType qdt2odbc(const QDBCOLD &d);
bool odbc2qdt(int ctype, int sqltype, SQLLEN buflen, int *code, int *bytelen, int *resolved_ctype);
const char *name_dty(int type);
void setup_result(Stmt *s, const unsigned char *desc, int ncols, int len);
void set_columns(Stmt *s, const unsigned char *desc, int ncols, int len);
SQLRETURN fetch_row(Stmt *s);
void reset_result(Stmt *s);
// Catalog value functions.
int QOD_CPT_4(Stmt *s, int col);
int QOD_CPY_4(Stmt *s, int col);

// The driver's one lock: every ODBC entry point but SQLCancel runs under
// it, since the client interface and the engine behind it keep
// process-wide state and take one request at a time. Recursive: an entry
// point may call another.
std::recursive_mutex &serial_lock();
#define QOD_SERIAL() std::lock_guard<std::recursive_mutex> qod_serial_guard_(qod::serial_lock())

// Build target: qod32kel when true.
bool keldra_build();
extern const char *const kDriverNames[];
int read_int(const ColItem &it);

}  // namespace qod

#endif
