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
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/scratch.h"
#include "fuzz/unsound.h"
#include "keldra/k5.h"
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

void write_file(const std::string &path, const std::string &text) {
  if (FILE *f = std::fopen(path.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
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
    const std::string home = fuzz::scratch_dir() + "/sqlhome";
    mkdir(home.c_str(), 0755);
    mkdir((home + "/data").c_str(), 0755);
    const std::string cat = "cd '" + home + "' && OSTRIVA_HOME='" COBENV_MW_BUILD "' '" COBENV_XFDCAT "' -z ";
    const std::string made = cat + "-c -d cat >/dev/null && " + cat + "-d cat -x '" COBENV_MW_SOURCE
                             "/engine/testdata' -a customer orders kcust >/dev/null && " + cat +
                             "-d cat -x '" COBENV_MW_SOURCE "/tools/testdata' -a multi pair rel >/dev/null";
    if (std::system(made.c_str()) != 0) std::fprintf(stderr, "fuzz_sql: xfdcat failed, no catalog\n");
    // The tables' files, empty: a plan reads no rows.
    static const char *const kFiles[][3] = {{"customer", "53,53,1", "1,0,6,0"},
                                            {"orders", "15,15,1", "1,0,4,0"},
                                            {"kcust", "38,38,3", "1,0,6,0,1,1,12,26,1,1,20,6"},
                                            {"multi", "20,20,1", "1,0,5,0"},
                                            {"pair", "10,10,1", "2,0,3,0,3,3"}};
    for (const auto &f : kFiles) (void)k5_make((home + "/data/" + f[0]).c_str(), nullptr, nullptr, f[1], f[2], nullptr);
    write_file(home + "/custds", "file_prefix :" + home + "/data\ndictsource " + home + "/cat\nread_only yes\n");
    unsetenv("ZELTRA_HOME");
    unsetenv("VELM_HOME");
    unsetenv("OSTRIVA_INITSQL");
    setenv("OSTRIVA_HOME", home.c_str(), 1);
    setenv("OSTRIVA_MSG_FILE", COBENV_MW_BUILD "/lib/sql.msg", 1);
    // The engine loads "ODS4.so" by name: loaded here from the build first,
    // it is found by that name (the sanitizers' loader hook hides the
    // target's run path).
    if (!dlopen(COBENV_ODS4, RTLD_NOW)) std::fprintf(stderr, "fuzz_sql: %s\n", dlerror());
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
    // The plan of any other statement, as EXEC makes it before running it.
    jmp_buf env;
    e->ctx->mb.errnum = 0;
    if (setjmp(env) == 0) ZPASQL(e->ctx, cu, text.data(), static_cast<int>(text.size()), ZPA_NOTSELECT, &env);
  }
  jmp_buf env;
  if (setjmp(env) == 0) ZEXCLOS(e->ctx, cu, &env);
  request(&q, QDB_CLOSE, 0, nullptr, 0);
  return 0;
}
