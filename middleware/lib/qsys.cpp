// Library loading, the current time, the process's alarm timer, the user
// name, shared-memory detach, and the two request-block routines over
// loading and parsing.
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <pwd.h>
#include <strings.h>
#include <sys/shm.h>
#include <unistd.h>

#include "middleware/lib/internal/format.h"
#include "middleware/lib/internal/hooks.h"
#include "qm/qerr.h"
#include "qm/qnum.h"
#include "qm/qsys.h"

namespace qm {

// Fills seven bytes: century and year of the century each plus 100, month and day as they read,
// then hour, minute and second each plus one. For 2004-09-01 13:05:07 tm_year is 104, so y is 2004
// and the bytes are 120, 104, 9, 1, 14, 6, 8.
void tm_to_qdate(const std::tm &t, unsigned char *out) {
  const int y = t.tm_year + 1900;
  out[0] = static_cast<unsigned char>(y / 100 + 100);
  out[1] = static_cast<unsigned char>(y % 100 + 100);
  out[2] = static_cast<unsigned char>(t.tm_mon + 1);
  out[3] = static_cast<unsigned char>(t.tm_mday);
  out[4] = static_cast<unsigned char>(t.tm_hour + 1);
  out[5] = static_cast<unsigned char>(t.tm_min + 1);
  out[6] = static_cast<unsigned char>(t.tm_sec + 1);
}

}  // namespace qm

extern "C" void *QDLOPEN(const char *name, char *msg) {
  char path[4096];
  // snprintf returns the length it wanted to write, so 4096 or more means the path was cut; the
  // load is then refused instead of tried under a shortened name.
  if (std::snprintf(path, sizeof path, "%s.so", name) >= static_cast<int>(sizeof path)) {
    std::snprintf(msg, 320, "%.*s, %s", 12, name, "name too long");
    return nullptr;
  }
  void *h = dlopen(path, RTLD_NOW);
  if (!h) {
    // Reading dlerror also clears it, so the text is fetched once and kept.
    const char *e = dlerror();
    if (e) {
      std::snprintf(msg, 320, "%s, %.299s", name, e);
    } else {
      std::snprintf(msg, 320, "no dlerror message");
    }
  }
  return h;
}

extern "C" void *QDLSYM(void *handle, const char *symbol) { return handle ? dlsym(handle, symbol) : nullptr; }

// Works on the caller's own variable: it is emptied whatever dlclose answers, so a second call
// returns 0 and does not close twice.
extern "C" int QDLCLOSE(void **handle) {
  if (!handle || !*handle) return 0;
  const int rc = dlclose(*handle);
  *handle = nullptr;
  return rc;
}

// On failure the result is null, msg (at least 400 bytes) holds the text and *handle keeps its old
// value. A caller that wants to close the library later has to pass handle.
extern "C" void *QDLLOAD(const char *name, const char *symbol, void **handle, char *msg) {
  char load[320];
  void *h = QDLOPEN(name, load);
  if (!h) {
    qm::format_one(msg, 400, QECQDB(8), load, 0, nullptr);
    return nullptr;
  }
  void *sym = QDLSYM(h, symbol);
  if (!sym) {
    // The library stays loaded.
    qm::format_one(msg, 400, QECQDB(7), symbol, 0, h);
    return nullptr;
  }
  if (handle) *handle = h;
  return sym;
}

// The slot caches the entry, so the library is looked up only while slot->entry is null; after a
// failed load the slot is unchanged and the next call tries again.
extern "C" int QDBIPC(QDB *q, QDBIPCSLOT *slot) {
  if (!slot->entry) {
    char msg[400];
    void *h = nullptr;
    void *sym = QDLLOAD("ZLRIPC", "QIPMAIN", &h, msg);
    if (!sym) {
      QDBERR(q, "%s", msg, 0);
      return -1;
    }
    slot->handle = h;
    slot->entry = reinterpret_cast<QIPMAINFN>(sym);
  }
  const int r = slot->entry(q->SBP, q->SBL, q->RBP, q->RBS);
  // A result above the receive size is the entry's way to report an error: with RBS 16 and a
  // result of 26, RBL becomes 0 and the caller still gets 26.
  if (r > q->RBS) {
    q->RBL = 0;
    // The entry's own text is in the receive buffer.
    char text[512];
    int n = q->RBS < static_cast<int>(sizeof text) - 1 ? q->RBS : static_cast<int>(sizeof text) - 1;
    if (n < 0) n = 0;
    if (q->RBP) std::memcpy(text, q->RBP, static_cast<size_t>(n));
    text[n] = '\0';
    // The text goes in as an argument of "%s", so percent signs in it are not taken as format
    // items.
    QDBERR(q, "%s", text, 0);
    return r;
  }
  q->RBL = r;
  return r;
}

extern "C" int QDBPARO(QDB *q, int yesno, int *value) {
  const char *t = q->SBP ? q->SBP : "";
  const int n = q->SBP ? q->SBL : 0;
  if (yesno) {
    // Only a prefix is compared, in either case, so longer words that begin with it match too. The
    // length test comes first to keep the comparison within SBL bytes.
    if (n >= 3 && strncasecmp(t, "YES", 3) == 0) {
      *value = 1;
      return 1;
    }
    if (n >= 3 && strncasecmp(t, "OFF", 3) == 0) {
      *value = 0;
      return 1;
    }
    if (n >= 2 && strncasecmp(t, "NO", 2) == 0) {
      *value = 0;
      return 1;
    }
    if (n >= 2 && strncasecmp(t, "ON", 2) == 0) {
      *value = 1;
      return 1;
    }
  } else if (n > 0 && QCVS2IB(t, n, value) > 0) {
    return 1;
  }
  QDBERR(q, QECQDB(11), nullptr, 0);
  return 0;
}

extern "C" char *QOSTIME(int mode, void *buf) {
  auto *b = static_cast<unsigned char *>(buf);
  if (mode == 1) {
    std::tm t;
    if (qm::g_fake_now) {
      t = *qm::g_fake_now;
    } else {
      const std::time_t now = std::time(nullptr);
      localtime_r(&now, &t);
    }
    qm::tm_to_qdate(t, b);
    return static_cast<char *>(buf);
  }
  if (mode == 2) {
    // ctime answers with static storage that later time calls may overwrite; buf is not touched
    // and may be null.
    const std::time_t now = std::time(nullptr);
    return std::ctime(&now);
  }
  // 4 and 8 are bits: mode 12 stores the current time at the start of buf and then writes its text
  // behind it. Mode 8 alone formats the time already stored there. The text takes 26 bytes after
  // the long.
  if (mode & 4) {
    const long now = static_cast<long>(std::time(nullptr));
    std::memcpy(b, &now, sizeof now);
  }
  if (mode & 8) {
    long v;
    std::memcpy(&v, b, sizeof v);
    const std::time_t t = static_cast<std::time_t>(v);
    char text[32];
    if (ctime_r(&t, text)) std::memcpy(b + sizeof v, text, std::strlen(text) + 1);
    return reinterpret_cast<char *>(b + sizeof v);
  }
  return static_cast<char *>(buf);
}

namespace {

// The single timer slot of the process.
sigjmp_buf g_timer_jump;

}  // namespace

extern "C" void QOSTMER_TRAP(int) {
  std::signal(SIGALRM, SIG_IGN);
  siglongjmp(g_timer_jump, 1);
}

// Returns the seconds that were left on the previous alarm, 0 if there was none. The function that
// called sigsetjmp on the buffer must still be running when the alarm fires, because the handler
// jumps into it.
extern "C" int QOSTMER(int seconds, sigjmp_buf *jump) {
  if (seconds > 0 && jump) {
    // The jump target and the handler are in place before the alarm is armed, so even an early
    // signal finds both.
    std::memcpy(&g_timer_jump, jump, sizeof g_timer_jump);
    std::signal(SIGALRM, QOSTMER_TRAP);
    return static_cast<int>(alarm(static_cast<unsigned>(seconds)));
  }
  // Ignoring the signal first means an alarm that expires just before alarm(0) is dropped.
  std::signal(SIGALRM, SIG_IGN);
  return static_cast<int>(alarm(0));
}

extern "C" char *QOSUSER(char *buf) {
  // Stays empty when the user has no entry or the entry does not fit the work area; otherwise buf
  // receives at most 63 characters and the terminator.
  buf[0] = '\0';
  struct passwd pw;
  struct passwd *res = nullptr;
  char work[1024];
  if (getpwuid_r(getuid(), &pw, work, sizeof work, &res) == 0 && res && res->pw_name) {
    std::snprintf(buf, 64, "%s", res->pw_name);
  }
  return buf;
}

extern "C" QOSSHMTAB *QOSSHMDT(QOSSHMTAB *table) {
  if (!table) return table;
  for (long i = 0; i < table->count; ++i)
    if (table->ent[i].addr) shmdt(table->ent[i].addr);
  // With the count at zero a second call detaches nothing, although the addresses remain in the
  // entries.
  table->count = 0;
  return table;
}
