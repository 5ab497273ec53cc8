// The spooler file system's open, write and close: a sequential file whose
// records become a printer job on the display host, with ADVANCING by
// lines, pages and the channels of COBLPFORM.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "ui/internal/standin.h"
#include "ui/thin/internal/spooler.h"
#include "zakterm/standin.h"

namespace {

constexpr short kPrintFailed = 1;
constexpr short kNoMemory = 14;
constexpr int kChannels = 12;
constexpr int kPage = 10000;
constexpr int kNoAdvancing = 32767;

// One open spooler file. The file layer owns the leading word.
struct SpoolFile {
  void *owner;
  int32_t direct;
  int32_t status;
  int32_t job;
  int16_t channel[kChannels];
  int32_t line;
};

// The job a close with the keep flag left open for the next open.
struct KeptJob {
  bool kept = false;
  int32_t job = 0, direct = 0, status = 0;
} s_kept;

void set_error(short e) { *Astdlib_f_errno() = e; }

// COBLPFORM: up to twelve ':'-separated decimal fields; an empty or zero
// field, and a channel without a field, is line 1.
void channel_lines(int16_t *lines) {
  for (int i = 0; i < kChannels; ++i) lines[i] = 1;
  const char *form = ACGetValueString("COBLPFORM", 0);
  if (!form || !*form) return;
  const char *p = form;
  for (int i = 0; i < kChannels; ++i) {
    long v = 0;
    while (*p >= '0' && *p <= '9') {
      if (v < 32767) v = v * 10 + (*p - '0');
      ++p;
    }
    lines[i] = static_cast<int16_t>(v > 0 ? (v > 32767 ? 32767 : v) : 1);
    while (*p && *p != ':') ++p;
    if (*p != ':') break;
    ++p;
  }
}

bool advance(const SpoolFile *f, int32_t by) {
  return Awin_spooler(thin::kSpoolAdvance, f->job, by, nullptr) >= 0;
}

}  // namespace

void *Wspl_open(const char *name, int32_t, int32_t, int32_t, int32_t, int32_t, int64_t, int32_t mode) {
  set_error(0);
  int32_t job, direct, status = 0;
  const bool reuse = (mode & 1) && s_kept.kept;
  if (reuse) {
    job = s_kept.job;
    direct = s_kept.direct;
    status = s_kept.status;
  } else {
    direct = name && strcasecmp(name, "SPOOLER-DIRECT") == 0;
    job = Awin_spooler(thin::kSpoolOpen, direct, 0, nullptr);
    if (job < 1) {
      // No job: the display host refused, or there is none.
      set_error(kPrintFailed);
      return nullptr;
    }
  }
  SpoolFile *f = static_cast<SpoolFile *>(
      Amalloc(sizeof(SpoolFile), A_MEM_CLASS_FILES, __FILE__, __LINE__, "win spool file info", nullptr));
  if (!f) {
    set_error(kNoMemory);
    return nullptr;
  }
  memset(f, 0, sizeof *f);
  f->job = job;
  f->direct = direct;
  f->status = reuse ? status : 0;
  f->line = 1;
  channel_lines(f->channel);
  s_kept = KeptJob{};
  return f;
}

int Wspl_write(void *handle, char *record, int length, int advancing) {
  set_error(0);
  SpoolFile *f = static_cast<SpoolFile *>(handle);
  if (!f) return 0;
  f->status = 0;
  const int magnitude = advancing < 0 ? -advancing : advancing;
  int32_t by;
  if (advancing >= -9999 && advancing <= 9999) {
    f->line += magnitude;
    by = advancing;
  } else if (magnitude == kPage) {
    f->line = 1;
    by = advancing;
  } else if (advancing == kNoAdvancing) {
    by = kNoAdvancing;
  } else if (magnitude >= 10001 && magnitude <= 10000 + kChannels) {
    int32_t target = f->channel[magnitude - 10001];
    if (target < 1) target = 1;
    if (f->line < target) {
      by = f->line - target;
    } else if (f->line > target) {
      if (!advance(f, kPage)) {
        set_error(kPrintFailed);
        return 0;
      }
      by = 1 - target;
    } else {
      by = 0;
    }
    f->line = target;
  } else {
    f->line = 1;
    by = -kPage;
  }
  if (!advance(f, by)) {
    set_error(kPrintFailed);
    return 0;
  }
  if (length > 0) {
    const int written = Awin_spooler(thin::kSpoolWrite, f->job, length, record);
    if (written < length) {
      set_error(kPrintFailed);
      return 0;
    }
  }
  return 1;
}

int Wspl_close(void *handle, int keep) {
  set_error(0);
  SpoolFile *f = static_cast<SpoolFile *>(handle);
  if (!f) return 0;
  const int32_t job = f->job;
  if (keep) {
    s_kept.kept = true;
    s_kept.job = job;
    s_kept.direct = f->direct;
    s_kept.status = f->status;
    Afree(f, __FILE__, __LINE__, nullptr);
    return 1;
  }
  Afree(f, __FILE__, __LINE__, nullptr);
  return Awin_spooler(thin::kSpoolClose, job, 0, nullptr);
}

namespace thin {
void forget_kept_job() { s_kept = KeptJob{}; }
}  // namespace thin
