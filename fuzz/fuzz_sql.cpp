// Fuzz target: the middleware engine's statements. An input is a statement
// text, in SQL or in the XML form of its tree, as an ODBC application
// sends it. It is parsed, normalised and bound with its parameters
// described (DESCPARMS), then planned: a query by DESCRIBE, any other
// statement by the prepare that EXEC runs before it executes, which is
// not run. Nothing is executed, so the catalog and the files stay as they
// were made.
//
// The engine runs in the process (its entry and units linked in), over
// the real data-source library ODS4 and a catalog xfdcat makes once from
// the engine tests' dictionaries, with the tests' customers, orders and
// keyed customers. SET OPTION changes are undone before each input; a
// statement naming LOGFILE is passed over, since that option opens the
// named file for writing wherever it is.
#include <stdlib.h>

#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/mwhome.h"
#include "fuzz/scratch.h"
#include "fuzz/unsound.h"
#include "middleware/engine/internal/zctx.h"
#include "middleware/engine/internal/zex.h"
#include "qm/qdb.h"

extern "C" int QDBDLL(QDB *q);

namespace {

using fuzz::unsound;

char g_msg[512];
unsigned char g_result[16384];

void request(QDB *q, int fnc, int cur, const char *text, int len) {
  q->FNC = static_cast<unsigned char>(fnc);
  q->CUR = static_cast<short>(cur);
  q->SBP = const_cast<char *>(text);
  q->SBL = len;
  q->MBP = g_msg;
  q->MBL = sizeof g_msg;
  q->RBP = g_result;
  q->RBS = sizeof g_result;
  q->RET = -1;
  q->MSL = -1;
  QDBDLL(q);
  if (q->MSL < 0 || q->MSL > static_cast<int>(sizeof g_msg)) unsound("a message length past the buffer");
  if (q->RBL < 0 || q->RBL > q->RBS) unsound("a result length past the buffer");
}

// What SET OPTION may change, as CONNECT left it.
struct Options {
  unsigned options;
  int sortpages, sortmempages, heapblock, sortpagesize, mergesize, maxoptloop, opstix;
  char masks[ZCTX_NMASKS][ZCTX_MASKMAX + 1];
};
Options save(const ZCTX *c) {
  Options o{c->options, c->sortpages, c->sortmempages, c->heapblock, c->sortpagesize, c->mergesize,
            c->maxoptloop, c->opstix, {}};
  std::memcpy(o.masks, c->masks, sizeof o.masks);
  return o;
}
void restore(ZCTX *c, const Options &o) {
  c->options = o.options;
  c->sortpages = o.sortpages;
  c->sortmempages = o.sortmempages;
  c->heapblock = o.heapblock;
  c->sortpagesize = o.sortpagesize;
  c->mergesize = o.mergesize;
  c->maxoptloop = o.maxoptloop;
  c->opstix = o.opstix;
  std::memcpy(c->masks, o.masks, sizeof o.masks);
}

struct Engine {
  QDB q{};
  ZCTX *ctx = nullptr;
  Options connected{};
};

// The catalog, the data source's settings and the connection, made once.
Engine *engine() {
  static Engine *e = [] {
    auto *en = new Engine;
    fuzz::middleware_home(fuzz::scratch_dir() + "/sqlhome");
    std::memcpy(en->q.tag, "DBDB", 4);
    en->q.AUX = 50;
    request(&en->q, QDB_CONFIG, 3, nullptr, 0);
    request(&en->q, QDB_CONNECT, 0, "bob/x/KELDRA:custds", 19);
    if (en->q.RET != 0) std::fprintf(stderr, "fuzz_sql: CONNECT: %.*s\n", en->q.MSL, g_msg);
    en->ctx = static_cast<ZCTX *>(en->q.DRV);
    // The traces of TREE, PLAN, TRACE and the rest go nowhere.
    if (en->ctx && !en->ctx->ownlog) {
      if (FILE *null = std::fopen("/dev/null", "w")) en->ctx->log = null;
    }
    if (en->ctx) en->connected = save(en->ctx);
    return en;
  }();
  return e;
}

bool names_logfile(const std::uint8_t *data, std::size_t size) {
  static const char kWord[] = "LOGFILE";
  for (std::size_t i = 0; i + 7 <= size; ++i) {
    std::size_t k = 0;
    while (k < 7 && std::toupper(data[i + k]) == kWord[k]) ++k;
    if (k == 7) return true;
  }
  return false;
}

// The engine's errors jump back into these two, so that no local of the
// caller lives across a setjmp.
void plan(ZCTX *ctx, ZCU *cu, const std::string &text) {
  // The plan of any other statement, as EXEC makes it before running it.
  jmp_buf env;
  ctx->mb.errnum = 0;
  if (setjmp(env) == 0) ZPASQL(ctx, cu, text.data(), static_cast<int>(text.size()), ZPA_NOTSELECT, &env);
}

void close_cursor(ZCTX *ctx, ZCU *cu) {
  jmp_buf env;
  if (setjmp(env) == 0) ZEXCLOS(ctx, cu, &env);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 16000 || names_logfile(data, size)) return 0;
  Engine *e = engine();
  if (!e->ctx) return 0;
  restore(e->ctx, e->connected);
  const std::string text(reinterpret_cast<const char *>(data), size);
  QDB &q = e->q;
  q.PDL = 0;
  q.PBL = 0;
  // Parse, normalisation and binding, parameters described.
  request(&q, QDB_DESCPARMS, 0, text.data(), static_cast<int>(text.size()));
  ZCU *cu = ZCURSOR(e->ctx, 0);
  const bool bound = q.RET == 0 && cu->state == ZCU_BOUND;
  const int kind = cu->kind;
  if (ZPAISSEL(kind)) {
    // A query planned and its columns described, not opened.
    request(&q, QDB_DESCRIBE, 0, text.data(), static_cast<int>(text.size()));
  } else if (bound) {
    plan(e->ctx, cu, text);
  }
  close_cursor(e->ctx, cu);
  request(&q, QDB_CLOSE, 0, nullptr, 0);
  return 0;
}
