// Numbered messages: loading from the message file or the built-in texts,
// substituting $1 ... $9, raising through the context's handler; the
// client-layer texts and the request-block error reply.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "middleware/lib/internal/format.h"
#include "qm/qerr.h"
#include "qm/qfile.h"

namespace {

// Turns a message number into text in the context's buffer, fills in its parameters and passes
// control to the context's handler. The QERR entry points reduce their arguments to arrays of
// texts and lengths and go through raise_error, which runs QERMSG, then QERSUB, then the handler.
// QERMSG prefers an open message file and falls back on the table here, indexed by message number.
// The context carries msg, msglen and the msgreentry flag from step to step. QECQDB and QDBERR
// stand apart: they write into a request block's own buffer and raise nothing.
const char *const kBuiltin[QER_NBUILTIN + 1] = {
    "",
    "Out of memory (Save all work then exit and restart)",
    "File error: $1 $2",
    "File $1 could not be opened",
    "DISPLAY: $1",
    "INTERNAL: $1",
    "Operands not compatible",
    "Illegal parameters for function $1",
    "Divide by ZERO",
    "Illegal DECODE format (from,val,code,val,code...[,default])",
    "Illegal data: '$1'. Expected format: '$2'",
    "Illegal format specification: '$1'",
    "Attempting to calculate the square root of a negative number",
    "VM error: $1",
    "DB error: $1",
    "$1 error: $2",
    "LIST error: $1 $2",
};

// Records have a fixed size, so message num starts at byte num * 64: message 10 is at 640. Record
// 0 takes the first 64 bytes although QERMSG does not look up number 0.
constexpr int kRecord = 64;
// The reentry flag's third state: a read of the message file failed, so
// the file is not used again for this context.
constexpr int kFileDisabled = -1;

// Counts the terminator too. The cut to QMB_MSGMAX is what keeps QERSUB's work array large enough
// for a context that states a bigger size.
int message_limit(const QMBCTX *ctx) {
  int n = ctx->msgsize > 0 ? ctx->msgsize : QMB_MSGMAX;
  if (n > QMB_MSGMAX) n = QMB_MSGMAX;
  return n;
}

// One place is kept for the terminator: a msgsize of 20 holds 19 characters, and longer text is
// cut without notice.
void set_message(QMBCTX *ctx, const char *text, int len) {
  const int limit = message_limit(ctx) - 1;
  if (len > limit) len = limit;
  if (len < 0) len = 0;
  std::memmove(ctx->msg, text, static_cast<size_t>(len));
  ctx->msg[len] = '\0';
  ctx->msglen = static_cast<short>(len);
}

// Needs num to be at least 0, because it indexes the table directly; QERMSG's range check ensures
// that.
void builtin(QMBCTX *ctx, int num) {
  if (num <= QER_NBUILTIN) {
    set_message(ctx, kBuiltin[num], static_cast<int>(std::strlen(kBuiltin[num])));
    return;
  }
  char text[80];
  // The fixed part is 41 characters and an int adds at most 11, so the result fits and n is the
  // true length.
  const int n = std::snprintf(text, sizeof text, "Error message file not available. ERRNO: %d", num);
  set_message(ctx, text, n);
}

// Reads record num of the message file: 1 with the text in rec, 0 on a
// failed or short read.
int read_record(QMBCTX *ctx, int num, char *rec) {
  const QFIHANDLE &h = ctx->msgfile;
  if (h.stream) {
    if (std::fseek(h.stream, static_cast<long>(num) * kRecord, SEEK_SET) != 0) return 0;
    return std::fread(rec, 1, kRecord, h.stream) == static_cast<size_t>(kRecord);
  }
  // pread takes an absolute offset and leaves the descriptor's position alone; on a pipe it fails,
  // which the caller treats like a short read.
  return pread(h.fd, rec, kRecord, static_cast<off_t>(num) * kRecord) == kRecord;
}

// The order matters: QERSUB edits the text QERMSG has just stored. errnum is set last because a
// failing file read inside QERMSG raises an error of its own, whose number would otherwise remain
// if that handler returned. A handler may jump away through env or return, so code after a raise
// must cope with both.
void raise_error(QMBCTX *ctx, int num, int count, const char *const *texts, const int *lens, QMBENV env) {
  QERMSG(ctx, num, env);
  QERSUB(ctx, count, texts, lens);
  ctx->errnum = num;
  (ctx->handler ? ctx->handler : QMBTRAP)(ctx, env);
}

int len_of(const char *t) { return t ? static_cast<int>(std::strlen(t)) : 0; }

}  // namespace

extern "C" int QERMSG(QMBCTX *ctx, int num, QMBENV env) {
  // Emptied before the range check, so an unknown number leaves no text of an earlier error
  // behind.
  set_message(ctx, "", 0);
  if (num < 1 || num > ctx->maxmsg) return 0;
  const bool have_file = ctx->msgfile.fd >= 0 || ctx->msgfile.stream;
  if (have_file && ctx->msgreentry == 1) {
    // A lookup raised while the file was being read: stop using the file.
    ctx->msgreentry = kFileDisabled;
  }
  if (have_file && ctx->msgreentry == 0) {
    // Set before the read so that a lookup nested in it can be recognised. If reading message 8
    // fails, QFICHEK raises error 2, the nested QERMSG finds 1 here, disables the file and uses
    // the built-in text. Without the flag it would read the same file again and recurse.
    ctx->msgreentry = 1;
    char rec[kRecord];
    if (!read_record(ctx, num, rec)) {
      QFICHEK(ctx, "QFIREAD", nullptr, env);
      // The handler returned: the failed read counts as no file.
      ctx->msgreentry = kFileDisabled;
      // The nested error has overwritten the buffer, so the text first asked for is composed
      // again.
      builtin(ctx, num);
      return ctx->msglen;
    }
    if (ctx->msgreentry == 1) ctx->msgreentry = 0;
    // Strips the padding of the record. rec has no terminator of its own, hence the explicit
    // length.
    int n = kRecord;
    while (n > 0 && (rec[n - 1] == ' ' || rec[n - 1] == '\0' || rec[n - 1] == '\n')) --n;
    set_message(ctx, rec, n);
    return ctx->msglen;
  }
  builtin(ctx, num);
  return ctx->msglen;
}

// Builds the result in a separate array because a parameter may be longer than its "$n". Inserted
// text is not scanned again, so a "$1" inside a parameter stays as it is.
extern "C" void QERSUB(QMBCTX *ctx, int count, const char *const *texts, const int *lens) {
  const int limit = message_limit(ctx) - 1;
  char work[QMB_MSGMAX + 1];
  int k = 0;
  const char *m = ctx->msg;
  const int mlen = ctx->msglen;
  for (int i = 0; i < mlen && k < limit; ++i) {
    if (m[i] != '$') {
      work[k++] = m[i];
      continue;
    }
    if (i + 1 >= mlen) break;  // a lone "$" at the end drops with it
    const char c = m[++i];
    if (c >= '1' && c <= '9' && c - '1' < count) {
      const int p = c - '1';
      const char *t = texts[p];
      // A null text counts as empty. A given length allows text without a terminator; a negative
      // length, or no lens array, means the text is measured.
      const int tl = t ? (lens && lens[p] >= 0 ? lens[p] : len_of(t)) : 0;
      for (int j = 0; j < tl && k < limit; ++j) work[k++] = t[j];
    }
    // "$" with any other character: both dropped.
  }
  work[k] = '\0';
  // k is at most limit, so the terminator still fits in the context's buffer.
  std::memcpy(ctx->msg, work, static_cast<size_t>(k) + 1);
  ctx->msglen = static_cast<short>(k);
}

extern "C" void QERR0(QMBCTX *ctx, int num, QMBENV env) { raise_error(ctx, num, 0, nullptr, nullptr, env); }

extern "C" void QERR1(QMBCTX *ctx, int num, const char *t1, QMBENV env) {
  const char *t[1] = {t1};
  const int l[1] = {len_of(t1)};
  raise_error(ctx, num, 1, t, l, env);
}

// Takes the length from the caller: length 3 with "abcdef" inserts "abc".
extern "C" void QERR1L(QMBCTX *ctx, int num, int l1, const char *t1, QMBENV env) {
  const char *t[1] = {t1};
  const int l[1] = {l1};
  raise_error(ctx, num, 1, t, l, env);
}

extern "C" void QERR2(QMBCTX *ctx, int num, const char *t1, const char *t2, QMBENV env) {
  const char *t[2] = {t1, t2};
  const int l[2] = {len_of(t1), len_of(t2)};
  raise_error(ctx, num, 2, t, l, env);
}

extern "C" void QERR2L(QMBCTX *ctx, int num, int l1, const char *t1, int l2, const char *t2, QMBENV env) {
  const char *t[2] = {t1, t2};
  const int l[2] = {l1, l2};
  raise_error(ctx, num, 2, t, l, env);
}

extern "C" void QERRI(QMBCTX *ctx, int num, int count, int i1, int i2, int i3, QMBENV env) {
  char b[3][16];
  const int v[3] = {i1, i2, i3};
  const char *t[3] = {b[0], b[1], b[2]};
  int l[3];
  if (count < 0) count = 0;
  if (count > 3) count = 3;
  // All three numbers are formatted whatever count says; count only decides which of them "$n" can
  // reach. 16 bytes hold the longest int, "-2147483648".
  for (int i = 0; i < 3; ++i) l[i] = std::snprintf(b[i], sizeof b[i], "%d", v[i]);
  raise_error(ctx, num, count, t, l, env);
}

extern "C" void QERRIS(QMBCTX *ctx, int num, int i1, const char *t2, QMBENV env) {
  char b[16];
  const int l1 = std::snprintf(b, sizeof b, "%d", i1);
  const char *t[2] = {b, t2};
  const int l[2] = {l1, len_of(t2)};
  raise_error(ctx, num, 2, t, l, env);
}

// The position in this table is the number given to QECQDB, so inserting an entry in the middle
// renumbers those after it. Entry 0 doubles as the answer for numbers out of range. The
// printf-like fields are filled by QDBERR, not by QERSUB.
extern "C" const char *const QECQDBDA[QEC_NTEXTS] = {
    "UNKNOWN: @(Q)QECQDB Tue Aug 23 11:31:30 PDT 2005",
    "BADCONV: Data conversion failed (hostvar : %d)",
    "BADSQLDA: SQLDA is invalid",
    "BLOBCOL: Invalid BLOB column ID",
    "BLOBFILE: BLOB file operation (%s) failed",
    "BLOBLEN: BLOB length mismatch",
    "BLOBPROC: Cannot return BLOB data via a stored procedure",
    "DLLENTRY: Could not find DB driver entry point %s (handle: %p)",
    "DLLLOAD: %s",
    "DLLSAFE: Loaded DLL is not thread safe",
    "DRVCMDI: Expected an integer parameter",
    "DRVCMDP: Invalid parameter",
    "DRVCONF: Driver not configured",
    "DRVNOTF: Driver '%s' not found",
    "FETCHOVER: Fetch buffer overflow",
    "FETCURCLO: Attempting a FETCH from a closed cursor (%s%d)",
    "FLIPOVER: Flip buffer overflow",
    "INVCUR: Invalid cursor",
    "INVCUROUT: No cursors available",
    "INVCURPOS: Invalid cursor for positioned EXEC",
    "INVDATE: Invalid date/time",
    "INVDRVVER: DB version mismatch (expected: %s, found %d)",
    "INVNUM: Invalid (internal) number",
    "INVPREVER: Invalid precompiler version",
    "INVUPD: Invalid UPDATE statement",
    "MANYBIND: Too many bind(host) variables",
    "MANYCCUR: Too many concurrently open cursors (%s: %d)",
    "MANYCOLS: Too many columns (%s%d) returned by query",
    "MANYCONN: Too many connections",
    "MANYLCUR: Too many logical cursors",
    "MANYROWS: Too many rows returned by query",
    "NOCONN: Not connected",
    "NODRV: No DB driver linked",
    "NOMEM: Out of memory",
    "ORAOOPT: oopt() requires two integer parameters",
    "PIGFILE: 'Piggy-back': %s (errno: %d)",
    "POSBROW: Position EXEC requires a 'for browse' cursor",
    "POSEXEC: Position EXEC requires an open cursor",
    "REGSQLCA: SQLCA not registered",
    "UNDESDTY: Unknown DESCRIBEd datatype (%s%d)",
    "UNSUPFNC: Unsupported function (%s: %d)",
    "ZEROCOLS: ZERO columns returned by query",
};

extern "C" const char *QECQDB(int num) {
  if (num < 0 || num >= QEC_NTEXTS) num = 0;
  return QECQDBDA[num];
}

// Without a message buffer the length is 0, yet RET and DEC still mark the block as failed.
extern "C" int QDBERR(QDB *q, const char *format, const char *text, int num) {
  int n = 0;
  if (q->MBP && q->MBL > 0) n = qm::format_one(q->MBP, q->MBL, format, text, num, nullptr);
  q->MSL = static_cast<short>(n);
  q->RET = 2;
  q->DEC = -1;
  return n;
}
