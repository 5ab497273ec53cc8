// The debug log's dump of a request block and the three-line hexadecimal
// form of its areas.
#include <cctype>
#include <cstring>

#include "middleware/ods/odsint.h"
#include "qm/qutil.h"

namespace ods {

namespace {

// Writes request blocks, data areas, conversions and key searches to the debug log. WDSDUMP prints
// a block's plain fields and hands its five areas to dump_area, which bounds the length, masks a
// password where told to and passes the bytes to print_hex. log_conversion and log_find_fnc write
// other events to a connection's log, depending on its debug level, and flush it after each entry.
const char *fnc_name(int code) {
  if (code >= 0 && code < QDB_NFNC) return QDB_FNCS[code];
  if (code >= WDS_DESCRIBE && code < WDS_NFNC) return WDS_FNCS[code - WDS_DESCRIBE];
  return "";
}

// CONNECT's text is "owner/password/source": the password never reaches
// the log, its characters are written as asterisks.
void dump_area(const char *title, const char *ptitle, long len, const void *p, FILE *out,
               bool mask_password, long room = 720) {
  // The title line gives the length as the block states it, before the cut to room, so a shortened
  // dump can be recognised; it is printed for a null pointer too.
  std::fprintf(out, "%s: %-4ld %s: %p\n", title, len, ptitle, p);
  if (p == nullptr || len <= 0) return;
  if (len > room) len = room;
  if (!mask_password) {
    print_hex(p, len, out);
    return;
  }
  char copy[720];
  const long n = len < 720 ? len : 720;
  std::memcpy(copy, p, static_cast<std::size_t>(n));
  char *first = static_cast<char *>(std::memchr(copy, '/', static_cast<std::size_t>(n)));
  if (first != nullptr) {
    for (char *q = first + 1; q < copy + n && *q != '/'; ++q) *q = '*';
  }
  print_hex(copy, n, out);
}

}  // namespace

void print_hex(const void *area, long len, FILE *out) {
  static const char kHex[] = "0123456789ABCDEF";
  if (area == nullptr || len <= 0) return;
  if (len > 720) len = 720;
  const auto *b = static_cast<const unsigned char *>(area);
  // Bytes are read downwards: 'A' (0x41) shows as A, 4 and 1 on three lines. A group holds 72
  // bytes, so 100 bytes give six lines.
  for (long at = 0; at < len; at += 72) {
    const long n = len - at < 72 ? len - at : 72;
    for (long i = 0; i < n; ++i) std::fputc(std::isprint(b[at + i]) ? b[at + i] : '.', out);
    std::fputc('\n', out);
    for (long i = 0; i < n; ++i) std::fputc(kHex[b[at + i] >> 4], out);
    std::fputc('\n', out);
    for (long i = 0; i < n; ++i) std::fputc(kHex[b[at + i] & 15], out);
    std::fputc('\n', out);
  }
}

void WDSDUMP(const WDS *w, FILE *out, int zero) {
  (void)zero;
  if (out == nullptr) return;
  if (w == nullptr) {
    std::fputs("Not allocated yet!\n", out);
    return;
  }
  std::fprintf(out, "\nDatasource request block. (WDS: %p)\n", static_cast<const void *>(w));
  std::fprintf(out, "------------------\nFNC: %s(%d)\n", fnc_name(w->FNC), w->FNC);
  std::fprintf(out, "OPT: %-4X CUR: %d AX1: %d AX2: %d NCO: %d VFN: %s(%d)\n",
               static_cast<unsigned>(w->OPT), w->CUR, w->AX1, w->AX2, w->NCO, fnc_name(w->VFN), w->VFN);
  dump_area("DOL", "DOB", w->DOL, w->DOB, out, false, sizeof w->DOB);
  dump_area("DDL", "DDB", w->DDL, w->DDB, out, false, sizeof w->DDB);
  // FNC decides the masking, so the block must still hold the request's own function code when it
  // is dumped.
  dump_area("WBL", "WBP", w->WBL, w->WBP, out, w->FNC == QDB_CONNECT);
  dump_area("W2L", "W2P", w->W2L, w->W2P, out, false);
  dump_area("OWL", "OWP", w->OWL, w->OWP, out, false);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace ods

namespace ods {

void log_conversion(Conn *c, const char *title, const QVAL *value, const ColDesc &d,
                    const unsigned char *field) {
  // Conversions are logged from level 2 up, while log_find_fnc starts at level 1.
  if (c->debug <= 1 || c->log == nullptr) return;
  std::fprintf(c->log, "%s\n", title);
  if (value != nullptr) {
    std::fprintf(c->log, "QDA dty: %d, len: %d, dat:", value->dty, value->len);
    QUTDUMP(c->log, reinterpret_cast<const unsigned char *>(value) + QVAL_HDR, value->len);
    std::fprintf(c->log, "DDP nam: %s, dty: %d, fln: %d, sca: %d, fmt: %s\n", d.name, d.type, d.rlength,
                 d.scale, d.format);
  } else {
    QUTDUMP(c->log, field, d.rlength);
  }
  std::fflush(c->log);
}

void log_find_fnc(Conn *c, const char *title, const unsigned char *key, int keylen, int keynum,
                  int mode, bool next) {
  if (c->debug <= 0 || c->log == nullptr) return;
  // Indexed by F_EQUALS to F_NOT_GREATER, so the order must follow that enum; the blank ending
  // each name is part of the logged text.
  static const char *const kModes[] = {"F_EQUALS ", "F_NOT_LESS ", "F_GREATER ", "F_LESS ",
                                       "F_NOT_GREATER "};
  std::fprintf(c->log, "%s\n", title);
  if (key != nullptr && keylen > 0) {
    std::fprintf(c->log, "KEY: krf: %d, len: %d, val: ", keynum, keylen);
    QUTDUMP(c->log, key, keylen);
  } else {
    std::fprintf(c->log, "KEY: krf: %d\n", keynum);
  }
  std::fprintf(c->log, "OPT: %s\nDIR: %s\n", mode >= 0 && mode < 5 ? kModes[mode] : "", next ? "NEXT" : "PREV");
  std::fflush(c->log);
}

}  // namespace ods
