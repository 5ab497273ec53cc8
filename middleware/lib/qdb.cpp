// The request blocks' name tables, the parameter-buffer and result-row
// value forms, and the engine's built-in data source.
#include <cstdio>
#include <cstring>

#include "middleware/lib/internal/format.h"
#include "qm/qdb.h"

// Indexed directly by function code, so the order has to follow the QDB_ constants; QDBDUMP prints
// from it.
extern "C" const char *const QDB_FNCS[QDB_NFNC] = {
    "CONFIG", "CONNECT", "RELEASE", "COMMIT",   "ROLLBACK", "CANCEL", "OPEN",   "OPENFETCH",
    "FETCH",  "FETCHNEXT", "CLOSE", "EXEC",     "EXEC2",    "DESCRIBE", "POPEN", "PEXEC",
    "COMMAND", "FREE",    "EXIO",   "EXIO2",    "BLOB",     "IPC",    "FILE",   "DESCPARMS"};

// Codes here start at WDS_DESCRIBE, which must be subtracted before indexing.
extern "C" const char *const WDS_FNCS[WDS_NFNC - WDS_DESCRIBE] = {
    "DESCRIBE", "OPEN", "INSERT", "UPDATE", "DELETE", "CRETAB",
    "DROPTAB",  "CREIDX", "DROPIDX", "CRESYN", "DROPSYN"};

// Reads the value at *pos and moves *pos past it. On a return of 0 the position and outputs are
// unchanged. maxlen counts only for the binary form, which carries no length of its own.
extern "C" int QDBPVAL(const unsigned char *buf, int len, int *pos, int maxlen, const unsigned char **data,
                       int *dlen) {
  int p = *pos;
  if (p < 0 || p >= len) return 0;
  const int flag = buf[p];
  if (flag == QDBP_NULL) {
    *data = nullptr;
    *dlen = 0;
    *pos = p + 1;
    return 1;
  }
  if (flag == 0) {
    if (p + 1 >= len) return 0;
    int n = buf[p + 1];
    int start = p + 2;
    // 255 announces a two-byte length: 44, 1 is 44 + 256 = 300, with the data at p + 4.
    if (n == 255) {
      if (p + 3 >= len) return 0;
      n = buf[p + 2] | (buf[p + 3] << 8);  // low byte first
      start = p + 4;
    }
    if (n > len - start) return 0;
    *data = buf + start;
    *dlen = n;
    *pos = start + n;
    return 1;
  }
  // A binary value: at the next multiple of 4 above the flag byte.
  const int start = (p + 4) / 4 * 4;
  // Alignment is relative to the buffer's start: a flag at 310 puts the value at 312, one at 312
  // puts it at 316. Near the end, start may lie beyond len.
  if (maxlen < 0 || start > len || maxlen > len - start) return 0;
  *data = buf + start;
  *dlen = maxlen;
  *pos = start + maxlen;
  return 1;
}

extern "C" int QDBRPUT(unsigned char *buf, int room, int *pos, const void *data, int dlen) {
  const int p = *pos;
  // Null is stored as length 0, so a reader cannot tell it from an empty value.
  if (!data) dlen = 0;
  if (dlen < 0 || dlen > 65535) return 0;
  // A length of exactly 255 needs the long form, because that byte is the marker.
  const int head = dlen >= 255 ? 3 : 1;
  if (p < 0 || head + dlen > room - p) return 0;
  if (dlen >= 255) {
    buf[p] = 255;
    buf[p + 1] = static_cast<unsigned char>(dlen & 0xFF);
    buf[p + 2] = static_cast<unsigned char>(dlen >> 8);
  } else {
    buf[p] = static_cast<unsigned char>(dlen);
  }
  if (dlen) std::memcpy(buf + p + head, data, static_cast<size_t>(dlen));
  *pos = p + head + dlen;
  return 1;
}

extern "C" int QDBRGET(const unsigned char *buf, int len, int *pos, const unsigned char **data, int *dlen) {
  const int p = *pos;
  if (p < 0 || p >= len) return 0;
  int n = buf[p];
  int start = p + 1;
  if (n == 255) {
    if (p + 2 >= len) return 0;
    n = buf[p + 1] | (buf[p + 2] << 8);
    start = p + 3;
  }
  // Subtracting from len keeps a large length from overflowing the sum.
  if (n > len - start) return 0;
  *data = buf + start;
  *dlen = n;
  *pos = start + n;
  return 1;
}

extern "C" int WDSS2(WDS *w, const char *format, const char *text) {
  int n = 0;
  // The text is cut to leave room for its terminator: a 5-byte buffer keeps 4 characters, and MSL
  // gets that count.
  if (w->MBP && w->MBL > 0) n = qm::format_one(w->MBP, w->MBL, format, text, 0, nullptr);
  w->RET = 2;
  w->ARS = 14;
  w->DEC = -1;
  w->MSL = n;
  return n;
}

extern "C" void WDSS(WDS *w) {
  // Freeing succeeds so that cleanup can finish; it sets RET alone and leaves the message fields
  // as they were.
  if (w->FNC == QDB_FREE) {
    w->RET = 0;
    return;
  }
  WDSS2(w, "%s", "No DS driver linked");
}
