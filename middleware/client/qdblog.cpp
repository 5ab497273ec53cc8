// The call log between a block and its driver: a trace file (brief lines,
// full dumps or errors only, times and a summary), an SQL script of the
// statements, and the record file that RECORD writes and PLAY replays.
#include <strings.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <utility>

#include "middleware/client/include/qmc/qdbclnt.h"
#include "middleware/client/include/qmc/qdblog.h"
#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qnum.h"
#include "qm/qsys.h"
#include "qm/qutil.h"

namespace {

enum : unsigned {
  kBrief = 1, kFull = 2, kError = 4, kTime = 8, kRecord = 16, kPlay = 32, kFlip = 64, kMulti = 128,
  kAppend = 256, kSql = 512
};

constexpr int kFns = 24;
constexpr int kDrivers = 18;
constexpr int kReply = 20;  // RET, ARS, NCO, MSL, DEC, NRA, RBL

struct LogCtx {
  unsigned flags = 0;
  bool text_after = true;
  bool recording = false;
  bool playing = false;
  unsigned calls[kFns] = {};
  unsigned errors[kFns] = {};
  unsigned secs[kFns] = {};
  unsigned usecs[kFns] = {};
  unsigned total_s = 0, total_us = 0;
  QDBDISPATCH fns[kDrivers] = {};
  QDBDISPATCH setup = nullptr;
  FILE *trace = nullptr;
  FILE *sql = nullptr;
  FILE *rec = nullptr;
};

LogCtx *g_shared = nullptr;

LogCtx *ctx_of(QDB *q) { return static_cast<LogCtx *>(*QDBCLOGP(q)); }

const char *fname(int fnc) { return fnc >= 0 && fnc < QDB_NFNC ? QDB_FNCS[fnc] : "?"; }

// The statement text as it may be written: the passwords of IDENTIFIED BY
// and SET PASSWORD as asterisks.
std::string masked_text(const QDB *q) {
  if (!q->SBP || q->SBL <= 0) return "";
  std::string s(q->SBP, static_cast<size_t>(q->SBL));
  auto hide_word = [&s](size_t p) -> size_t {
    while (p < s.size() && s[p] == ' ') ++p;
    if (p < s.size() && (s[p] == '\'' || s[p] == '"')) {
      const char quote = s[p];
      size_t e = p + 1;
      while (e < s.size()) {
        if (s[e] == quote) {
          if (e + 1 < s.size() && s[e + 1] == quote) {
            e += 2;
            continue;
          }
          break;
        }
        ++e;
      }
      for (size_t i = p + 1; i < e && i < s.size(); ++i) s[i] = '*';
      return e < s.size() ? e + 1 : e;
    }
    while (p < s.size() && s[p] != ' ' && s[p] != ';') s[p++] = '*';
    return p;
  };
  for (size_t p = 0; p < s.size(); ++p) {
    if (s.size() - p >= 13 && strncasecmp(s.c_str() + p, "IDENTIFIED BY", 13) == 0) {
      p = hide_word(p + 13);
    } else if (s.size() - p >= 12 && strncasecmp(s.c_str() + p, "SET PASSWORD", 12) == 0) {
      p = hide_word(hide_word(p + 12));
    }
    if (p >= s.size()) break;
  }
  return s;
}

void now_text(char *out, size_t room) {
  const time_t t = time(nullptr);
  char *c = ctime(&t);
  std::snprintf(out, room, "%.24s", c ? c : "");
}

void swap16(unsigned char *p) { std::swap(p[0], p[1]); }
void swap32(unsigned char *p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

bool play(LogCtx *c, QDB *q) {
  unsigned char r[kReply];
  if (!c->rec || std::fread(r, 1, kReply, c->rec) != kReply) return false;
  if (c->flags & kFlip) {
    for (int i = 0; i < 8; i += 2) swap16(r + i);
    for (int i = 8; i < 20; i += 4) swap32(r + i);
  }
  short ret, ars, nco, msl;
  int dec, nra, rbl;
  std::memcpy(&ret, r, 2);
  std::memcpy(&ars, r + 2, 2);
  std::memcpy(&nco, r + 4, 2);
  std::memcpy(&msl, r + 6, 2);
  std::memcpy(&dec, r + 8, 4);
  std::memcpy(&nra, r + 12, 4);
  std::memcpy(&rbl, r + 16, 4);
  // What does not fit the block's buffers is refused, never cut.
  if (msl < 0 || msl > q->MBL || rbl < 0 || (rbl > 0 && (!q->RBP || rbl > q->RBS))) return false;
  if (msl > 0 && std::fread(q->MBP, 1, static_cast<size_t>(msl), c->rec) != static_cast<size_t>(msl)) return false;
  if (rbl > 0 && std::fread(q->RBP, 1, static_cast<size_t>(rbl), c->rec) != static_cast<size_t>(rbl)) return false;
  if ((c->flags & kFlip) && nco > 0 && rbl >= nco * 10)
    for (int i = 0; i < nco; ++i) {
      swap16(q->RBP + 10 * i + 2);
      swap16(q->RBP + 10 * i + 4);
    }
  q->RET = ret;
  q->ARS = ars;
  q->NCO = nco;
  q->MSL = msl;
  q->DEC = dec;
  q->NRA = nra;
  q->RBL = rbl;
  // CONFIG's reply names the driver context; a played-back one has none.
  return true;
}

void record(LogCtx *c, const QDB *q) {
  unsigned char r[kReply];
  std::memcpy(r, &q->RET, 2);
  std::memcpy(r + 2, &q->ARS, 2);
  std::memcpy(r + 4, &q->NCO, 2);
  std::memcpy(r + 6, &q->MSL, 2);
  std::memcpy(r + 8, &q->DEC, 4);
  std::memcpy(r + 12, &q->NRA, 4);
  std::memcpy(r + 16, &q->RBL, 4);
  std::fwrite(r, 1, kReply, c->rec);
  if (q->MSL > 0 && q->MBP) std::fwrite(q->MBP, 1, static_cast<size_t>(q->MSL), c->rec);
  if (q->RBL > 0 && q->RBP) std::fwrite(q->RBP, 1, static_cast<size_t>(q->RBL), c->rec);
  std::fflush(c->rec);
}

void summary(LogCtx *c) {
  FILE *f = c->trace;
  std::fprintf(f, "\n----------------------------------- Summary\n");
  std::fprintf(f, "Function   Calls Errors  Total time\n");
  std::fprintf(f, "---------- ----- ------ -----------\n");
  for (int i = 0; i < kFns; ++i) {
    std::fprintf(f, "%-10s %5u %6u", fname(i), c->calls[i], c->errors[i]);
    if (c->flags & kTime) std::fprintf(f, " %4u.%06u", c->secs[i], c->usecs[i]);
    std::fprintf(f, "\n");
  }
  if (c->rec) {
    std::fclose(c->rec);
    c->rec = nullptr;
  }
  c->recording = false;
  c->playing = false;
}

// One logged request through fn.
void logged_call(QDB *q, QDBDISPATCH fn) {
  LogCtx *c = ctx_of(q);
  const int fnc = q->FNC;
  const int slot = fnc < kFns ? fnc : kFns - 1;
  ++c->calls[slot];
  FILE *f = c->trace;
  const bool connect = fnc == QDB_CONNECT;
  const std::string text = connect ? std::string() : masked_text(q);
  if (c->flags & kBrief) {
    if (fnc == QDB_CANCEL) std::fprintf(f, "\n");
    std::fprintf(f, "%-10s cur:%3d, opt: %2X, sbl:%4lu, pdl:%3d, pbl:%5lu", fname(fnc), q->CUR, q->OPT,
                 static_cast<unsigned long>(q->SBL), q->PDL, static_cast<unsigned long>(q->PBL));
  }
  if (c->flags & kFull) {
    std::fprintf(f, "\n***** Calling DB *****\n\n");
    QDB copy = *q;
    copy.SBP = const_cast<char *>(text.c_str());
    copy.SBL = static_cast<int>(text.size());
    QDBDUMP(&copy, f, 1);
  }
  if (c->sql) {
    std::fprintf(c->sql, "# %s\n", fname(fnc));
    switch (fnc) {
      case QDB_COMMIT:
        std::fprintf(c->sql, "/x%s\n", (q->OPT & 3) ? "cu" : "c");
        break;
      case QDB_ROLLBACK:
        std::fprintf(c->sql, "/x%s\n", (q->OPT & 3) ? "ru" : "r");
        break;
      case QDB_OPEN:
      case QDB_EXEC:
        db_parms(q, c->sql);
        std::fprintf(c->sql, "%s;\n", text.c_str());
        break;
      case QDB_OPENFETCH:
      case QDB_EXEC2:
        db_parms(q, c->sql);
        break;
      case QDB_COMMAND:
        std::fprintf(c->sql, "/o%d %s\n", q->CMD, text.c_str());
        break;
      default:
        break;
    }
    std::fflush(c->sql);
  }
  // The request as sent, for the ERROR report after the call.
  const int cur = q->CUR, opt = q->OPT, pdl = q->PDL, pbl = q->PBL, sbl = q->SBL, did = q->DID;
  unsigned call_s = 0, call_us = 0;
  if (c->playing) {
    if (!play(c, q)) QDBERR(q, "%s", "Cannot read RECORDed file", 0);
  } else {
    timeval t0{}, t1{};
    if (c->flags & kTime) gettimeofday(&t0, nullptr);
    fn(q);
    if (c->flags & kTime) {
      gettimeofday(&t1, nullptr);
      long long us = (t1.tv_sec - t0.tv_sec) * 1000000LL + (t1.tv_usec - t0.tv_usec);
      if (us < 0) us = 0;
      call_s = static_cast<unsigned>(us / 1000000);
      call_us = static_cast<unsigned>(us % 1000000);
      auto add = [&](unsigned &s, unsigned &u) {
        u += call_us;
        s += call_s + u / 1000000;
        u %= 1000000;
      };
      add(c->total_s, c->total_us);
      add(c->secs[slot], c->usecs[slot]);
    }
    if (c->recording) record(c, q);
  }
  bool line_done = false;
  if (c->flags & kBrief) {
    std::fprintf(f, ", ret: %d", q->RET);
    if (q->RET != 0)
      std::fprintf(f, "(%d)\n", q->DEC);
    else
      std::fprintf(f, ", tbl:%5lu\n", static_cast<unsigned long>(q->RBL));
  }
  if (c->flags & kFull) {
    std::fprintf(f, "\n***** Returning from DB *****\n\n");
    QDBDUMP(q, f, 6);
  }
  if (c->flags & kError) {
    if (q->RET == 0) {
      line_done = true;
    } else {
      std::fprintf(f, "fnc: %s, cur: %d, opt: %X, pdl: %d, pbl: %d, sbl: %d\n", fname(fnc), cur, opt, pdl, pbl, sbl);
      if (!connect) QDBDUMT(text.c_str(), static_cast<int>(text.size()), f);
      std::fprintf(f, "ret: %d, dec: %d, nra: %d, msl: %d\n", q->RET, q->DEC, q->NRA, q->MSL);
      std::fprintf(f, "%.*s\n", q->MSL > 0 ? q->MSL : 0, q->MBP ? q->MBP : "");
    }
  }
  if (!line_done) {
    if ((c->flags & kTime) && !(c->flags & (kBrief | kFull | kError))) {
      std::fprintf(f, "%-10s cur:%3d, ", fname(fnc), cur);
      if (q->RET != 0)
        std::fprintf(f, "ret/dec: %d/%d, ", q->RET, q->DEC);
      else
        std::fprintf(f, "nra:%5d, ", q->NRA);
    }
    if (c->flags & kTime)
      std::fprintf(f, "time: %u.%06u, total: %u.%06u\n", call_s, call_us, c->total_s, c->total_us);
    if ((c->flags & (kBrief | kTime)) && c->text_after && !connect && sbl > 0) std::fprintf(f, "%s\n", text.c_str());
  }
  if (q->RET != 0) ++c->errors[slot];
  // The first request (CONFIG) goes before the block has a driver number.
  if (fnc == QDB_RELEASE || (did >= 0 && q->DID < 0)) summary(c);
  std::fflush(f);
}

unsigned parse_opts(const char *opts) {
  static const struct {
    const char *word;
    unsigned flag;
  } kWords[] = {{"FULL", kFull},   {"ERROR", kError}, {"TIME", kTime},     {"RECORD", kRecord}, {"PLAY", kPlay},
                {"FLIP", kFlip},   {"MULTI", kMulti}, {"APPEND", kAppend}, {"SQL", kSql}};
  unsigned flags = 0;
  const char *p = opts ? opts : "";
  for (int n = 0; n < 6 && *p; ++n) {
    const char *e = std::strchr(p, '+');
    const size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
    for (const auto &w : kWords)
      if (len > 0 && len <= std::strlen(w.word) && strncasecmp(p, w.word, len) == 0) {
        flags |= w.flag;
        break;
      }
    if (!e) break;
    p = e + 1;
  }
  if (!(flags & (kFull | kError | kTime))) flags |= kBrief;
  return flags;
}

}  // namespace

extern "C" {

void db_parms(const QDB *q, FILE *f) {
  std::fprintf(f, "/p\n");
  if (!q->PDP || q->PDL < 4) return;
  QDBPHDR h;
  std::memcpy(&h, q->PDP, sizeof h);
  const int n = h.n < (q->PDL - 4) / 8 ? h.n : (q->PDL - 4) / 8;
  int pos = 0;
  for (int i = 0; i < n; ++i) {
    QDBPDESC d;
    std::memcpy(&d, q->PDP + 4 + 8 * i, sizeof d);
    const unsigned char *data = nullptr;
    int len = 0;
    if (!QDBPVAL(q->PBP, q->PBL, &pos, d.maxlen, &data, &len)) break;
    std::fprintf(f, "/p%d ", i);
    switch (d.dty) {
      case 0: {
        std::fprintf(f, "i");
        if (data) {
          long long v = 0;
          if (len == 2) { short s; std::memcpy(&s, data, 2); v = s; }
          else if (len >= 4) { int x; std::memcpy(&x, data, 4); v = x; }
          std::fprintf(f, " %lld", v);
        }
        break;
      }
      case 1:
        std::fprintf(f, "c");
        if (data) std::fprintf(f, " %.*s", len, reinterpret_cast<const char *>(data));
        break;
      case 2: {
        std::fprintf(f, "n");
        if (data) {
          char t[150];
          const int w = QCVN2S(data, len, t, 100, 0);
          std::fprintf(f, " %.*s", w > 0 ? w : 0, t);
        }
        break;
      }
      case 12: {
        std::fprintf(f, "d");
        if (data) {
          char t[64];
          const int w = QCVD2S(data, len, "YYYYMMDDHHMISS", 14, t);
          std::fprintf(f, " %.*s", w > 0 ? w : 0, t);
        }
        break;
      }
      case 99:
        std::fprintf(f, "b");
        if (data) {
          std::fprintf(f, " ");
          for (int k = 0; k < len; ++k) std::fprintf(f, "%02X", data[k]);
        }
        break;
      default:
        if (data) std::fwrite(data, 1, static_cast<size_t>(len), f);
        break;
    }
    std::fprintf(f, "\n");
  }
}

void QDBLOGFREE(QDB *q) {
  LogCtx *c = ctx_of(q);
  *QDBCLOGP(q) = nullptr;
  // The shared context lives for the process; a block's own one goes with
  // the block.
  if (!c || c == g_shared) return;
  if (c->trace) std::fclose(c->trace);
  if (c->sql) std::fclose(c->sql);
  if (c->rec) std::fclose(c->rec);
  delete c;
}

int QDBLOG3(QDB *q) {
  LogCtx *c = ctx_of(q);
  if (!c || q->DID < 0 || q->DID >= kDrivers || !c->fns[q->DID]) return 0;
  logged_call(q, c->fns[q->DID]);
  return 0;
}

int QDBLOG2(QDB *q) {
  LogCtx *c = ctx_of(q);
  if (!c || !c->setup) return 0;
  logged_call(q, c->setup);
  if (q->RET == 0) {
    const int drv = q->ARS & 0xff;
    if (drv < kDrivers) c->fns[drv] = c->setup;
    q->DID = drv;
    QDBCSETDISP(q, QDBLOG3);
  }
  return 0;
}

QDBDISPATCH QDBLOG(QDB *q, int app) {
  const char *base = getenv(app ? "ZELTRA_API_LOGFILE" : "ZELTRA_HOST_LOGFILE");
  if (!base || !*base) return nullptr;
  const char *opts = getenv(app ? "ZELTRA_API_LOGOPTS" : "ZELTRA_HOST_LOGOPTS");
  unsigned flags = parse_opts(opts);
  if (!app) flags |= kMulti;
  LogCtx *c = (flags & kMulti) ? nullptr : g_shared;
  if (!c) {
    std::string b = base;
    char suffix[64];
    if (!app) {
      std::snprintf(suffix, sizeof suffix, "_%d", static_cast<int>(getpid()));
      b += suffix;
    } else if (flags & kMulti) {
      std::snprintf(suffix, sizeof suffix, "_%p", static_cast<void *>(q));
      b += suffix;
    }
    c = new (std::nothrow) LogCtx;
    if (!c) return nullptr;
    c->flags = flags;
    c->text_after = !(flags & (kFull | kError));
    c->trace = std::fopen((b + ".log").c_str(), (flags & kAppend) ? "a" : "w");
    if (!c->trace) {
      delete c;
      return nullptr;
    }
    char when[64];
    now_text(when, sizeof when);
    std::fprintf(c->trace, "\nCreated: %s\n", when);
    if (flags & kSql) {
      c->sql = std::fopen((b + ".sql").c_str(), "w");
      if (!c->sql) {
        std::fclose(c->trace);
        delete c;
        return nullptr;
      }
      unsigned char d[10];
      char stamp[32] = "";
      QOSTIME(1, d);
      const int w = QCVD2S(d, 7, "YYYYMMDDHHMISS", 14, stamp);
      std::fprintf(c->sql, "#\n# Created: %s\n/m%.*s\n#\n", when, w > 0 ? w : 0, stamp);
    }
    if (!(flags & kMulti)) g_shared = c;
  }
  // Recording and playing start again at every set-up, up to the summary.
  if (c->flags & (kRecord | kPlay)) {
    std::string path = base;
    char suffix[64];
    if (!app) {
      std::snprintf(suffix, sizeof suffix, "_%d", static_cast<int>(getpid()));
      path += suffix;
    }
    path += ".vdf";
    if (c->rec) std::fclose(c->rec);
    c->rec = std::fopen(path.c_str(), (c->flags & kRecord) ? "w" : "r");
    if (!c->rec) return nullptr;
    c->recording = (c->flags & kRecord) != 0;
    c->playing = !c->recording;
  }
  c->setup = QDBCDISP(q);
  *QDBCLOGP(q) = c;
  QDBCSETDISP(q, QDBLOG2);
  return QDBLOG2;
}

}  // extern "C"
