// ODS4's entry ODSDLL: the connection state check, the dispatch on the
// request's function code, CONFIG, CANCEL, CLOSE, COMMAND and FREE, and
// the error answer every failure goes through.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelmo/statusw.h"
#include "middleware/ods/odsint.h"
#include "qm/qdb.h"
#include "qm/qnum.h"

// Serves each driver request as one call on a WDS block: RET is cleared, the connection record is
// taken from DRV, the cursor slot is checked, the cursor's file is taken back, and serve hands the
// request to its routine. CONFIG creates the connection record and FREE destroys it, so DRV is the
// state that links one call to the next. Until CONFIG has filled DRV, other functions are refused.
// Failures found here are answered through WDS149, and keldra_detail can append the library's
// error to that text.
#define ODS_API extern "C" __attribute__((visibility("default")))

namespace ods {

int WDS149(WDS *w, const char *prefix, const char *format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  int len = 0;
  if (w->MBP != nullptr && w->MBL > 0) {
    int n = std::snprintf(w->MBP, static_cast<std::size_t>(w->MBL), "%s: %s", prefix, text);
    // snprintf returns the length the whole text would need, so a cut message is counted as what
    // fits before the NUL: "KELDRA: Not configured" needs 22, and with MBL 10 gives 9.
    len = n < 0 ? 0 : (n < w->MBL ? n : w->MBL - 1);
  }
  w->MSL = len;
  w->RET = 2;
  w->DEC = -1;
  return len;
}

const char *keldra_text(int code) {
  static const char *const kText[] = {
      nullptr, "System error", "Illegal parameter", "Too many open files", "Mode clash",
      "Record locked", "Index file corrupted", "Duplicate key", "Record not found",
      "Current key of reference is undefined", "Data disk full", "File locked",
      "Record size changed", "File type mismatch", "No memory", "File not found",
      "Permission error", "Host does not support operation", "No locks available",
      "File system interface error", nullptr, "Unknown error", nullptr};
  // Codes 20 and 22 are in range but have no text either, so callers must expect null.
  return code >= 1 && code <= 22 ? kText[code] : nullptr;
}

// Must follow WDS149 on the same WDS: MSL is the offset where the text is appended, and the DEC of
// -1 is replaced. Error 15 adds ",File not found" and sets DEC to -15.
void keldra_detail(WDS *w, Conn *c) {
  const int code = *Astdlib_f_errno();
  // Declared outside the if because text may still point to it when the log line is written.
  char num[16];
  const char *text = keldra_text(code);
  if (text == nullptr) {
    std::snprintf(num, sizeof num, "%d", code);
    text = num;
  }
  w->DEC = -code;
  if (w->MBP != nullptr && w->MBL > 0) {
    int n = std::snprintf(w->MBP + w->MSL, static_cast<std::size_t>(w->MBL - w->MSL), ",%s", text);
    if (n > 0) w->MSL = w->MSL + n < w->MBL ? w->MSL + n : w->MBL - 1;
  }
  w->RET = 2;
  if (c != nullptr && c->debug > 0 && c->log != nullptr) {
    std::fprintf(c->log, "Error: %s\n", text);
    std::fflush(c->log);
  }
}

}  // namespace ods

using ods::Conn;
using ods::WDS149;

namespace {

// The driver's identification, answered by CONFIG.
const char kIdent[] = "@(Q)odsdll.cpp 4.1.0 2026-12-30";
constexpr int kVersion = 221;
constexpr int kCapabilities = 260;  // 256 and 4
constexpr int kMaxCursors = 256;  // CUR is a slot from 0 to 255
using OdsCursor = ods::Cursor;
using OdsConn = ods::Conn;

void put_message(WDS *w, const char *text) {
  if (w->MBP == nullptr || w->MBL <= 0) {
    w->MSL = 0;
    return;
  }
  std::size_t n = std::strlen(text);
  if (n > static_cast<std::size_t>(w->MBL - 1)) n = static_cast<std::size_t>(w->MBL - 1);
  std::memcpy(w->MBP, text, n);
  w->MBP[n] = '\0';
  w->MSL = static_cast<int>(n);
}

// Also takes a half-built record from do_config: free accepts null members, and track_connection
// is then told to forget a connection it was never given.
void free_conn(OdsConn *c) {
  if (c == nullptr) return;
  ods::track_connection(c, false);
  std::free(c->cursors);
  std::free(c->work);
  std::free(c);
}

void do_config(WDS *w) {
  // A repeated CONFIG keeps the existing connection and its cursors, and just answers the
  // identification again.
  if (w->DRV == nullptr) {
    int n = w->C256;
    // C256 of 10 gives 10 slots; 0, a negative value or 300 gives 256.
    if (n <= 0 || n > kMaxCursors) n = kMaxCursors;
    // Zeroed memory matters: ODSDLL tests debug and log on requests that arrive before CONNECT has
    // set them.
    auto *c = static_cast<OdsConn *>(std::calloc(1, sizeof(OdsConn)));
    if (c != nullptr) {
      c->ncursors = n;
      c->cursors = static_cast<OdsCursor *>(std::calloc(static_cast<std::size_t>(n), sizeof(OdsCursor)));
      c->work = static_cast<char *>(std::malloc(ods::kWorkSize));
    }
    if (c == nullptr || c->cursors == nullptr || c->work == nullptr) {
      free_conn(c);
      WDS149(w, "KELDRA", "Out of memory");
      return;
    }
    c->maxcols = w->CMAX;
    ods::track_connection(c, true);
    w->DRV = c;
  }
  w->NRA = kVersion;
  w->ARS = kCapabilities;
  put_message(w, kIdent);
}


// COMMAND 0 sets the read time-out, 24 switches read-only; others succeed.
void do_command(WDS *w, OdsConn *c) {
  const char *text = reinterpret_cast<const char *>(w->WBP);
  const int len = text != nullptr && w->WBL > 0 ? w->WBL : 0;
  if (w->AX1 == 0) {
    int value = 0;
    const int start = len > 0 && text[0] == '-' ? 1 : 0;
    // At least one digit must follow the optional sign, so empty text, "-" and "abc" are refused
    // and the old time-out stays.
    if (start >= len || !std::isdigit(static_cast<unsigned char>(text[start]))) {
      WDS149(w, "KELDRA", "Invalid parameter");
      return;
    }
    QCVS2IB(text, len, &value);
    c->timeout = value;
  } else if (w->AX1 == 24) {
    // Answers success with nothing changed, since RET is already 0.
    if (c->readonly_fixed) return;
    if (len <= 1) {
      WDS149(w, "KELDRA", "Invalid parameter");
      return;
    }
    auto is = [&](const char *word, int n) {
      for (int i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
      return true;
    };
    // Two-letter words are handled apart so that the three-character comparisons below never read
    // past the text. A word that matches none leaves the setting as it was and still succeeds.
    if (len == 2) {
      if (is("NO", 2)) c->readonly = false;
      else if (is("ON", 2)) c->readonly = true;
    } else if (is("YES", 3)) {
      c->readonly = true;
    } else if (is("OFF", 3)) {
      c->readonly = false;
    }
  }
}

// One request, once the cursor's file is taken back.
void serve(WDS *w, OdsConn *c, OdsCursor *cur, int fnc);

}  // namespace

ODS_API void ODSDLL(WDS *w) {
  if (w == nullptr) return;
  auto *c = static_cast<OdsConn *>(w->DRV);
  const int fnc = w->FNC;
  // Success is the default; a routine that fails must set RET itself, as WDS149 does.
  w->RET = 0;
  if (c == nullptr && fnc != QDB_CONFIG) {
    WDS149(w, "KELDRA", "Not configured");
    return;
  }
  if (fnc == QDB_CONFIG) {
    do_config(w);
    return;
  }
  // Dumped before the cursor check, so a request refused for a bad CUR is in the log too.
  if (c->debug > 0 && c->log != nullptr) ods::WDSDUMP(w, c->log, 0);
  // Only the cursor's own requests look at CUR; DESCRIBE with a negative
  // cursor describes only.
  const bool uses_cursor = fnc == QDB_CLOSE || fnc == QDB_OPENFETCH || fnc == WDS_OPEN ||
                           fnc == QDB_FETCH || fnc == QDB_FETCHNEXT || fnc == WDS_INSERT ||
                           fnc == WDS_UPDATE || fnc == WDS_DELETE ||
                           (fnc == WDS_DESCRIBE && w->CUR >= 0);
  // The slot must be proved in range before its address is taken; with 10 cursors, CUR 10 is
  // refused.
  if (uses_cursor && (w->CUR < 0 || w->CUR >= c->ncursors)) {
    WDS149(w, "KELDRA", "Invalid cursor %d", w->CUR);
    return;
  }
  OdsCursor *cur = uses_cursor ? &c->cursors[w->CUR] : nullptr;
  c->cur_wds = w;
  // CLOSE skips this step, so it cannot be refused because its file could not be taken back.
  if (cur != nullptr && fnc != QDB_CLOSE && fnc != WDS_DESCRIBE &&
      !ods::unpark_file(w, c, cur, fnc == WDS_OPEN || fnc == QDB_OPENFETCH))
    return;
  serve(w, c, cur, fnc);
  // FREE gave the connection back.
  if (fnc != QDB_FREE) ods::park_idle_files(c);
}

namespace {

// cur is null for functions that use no cursor and for DESCRIBE with a negative CUR. The answer is
// left in w.
void serve(WDS *w, OdsConn *c, OdsCursor *cur, int fnc) {
  switch (fnc) {
    case QDB_CANCEL: return;
    case QDB_CLOSE: ods::close_cursor(c, cur); return;
    case QDB_COMMAND: do_command(w, c); return;
    case QDB_CONNECT: ods::do_connect(w, c); return;
    case WDS_DESCRIBE: ods::do_describe(w, c, cur); return;
    case WDS_OPEN: ods::do_open(w, c, cur, false); return;
    case QDB_OPENFETCH: ods::do_open(w, c, cur, true); return;
    case QDB_FETCH:
    case QDB_FETCHNEXT: ods::do_fetch(w, c, cur); return;
    case WDS_INSERT:
    case WDS_UPDATE:
    case WDS_DELETE: ods::do_write(w, c, cur); return;
    case QDB_COMMIT:
    case QDB_ROLLBACK: ods::do_transaction(w, c); return;
    case WDS_CRETAB: ods::do_cretab(w, c); return;
    case WDS_DROPTAB: ods::do_droptab(w, c); return;
    case WDS_CREIDX: ods::do_creidx(w, c); return;
    case WDS_DROPIDX: ods::do_dropidx(w, c); return;
    case WDS_CRESYN: ods::do_cresyn(w, c); return;
    case WDS_DROPSYN: ods::do_dropsyn(w, c); return;
    case QDB_RELEASE:
      // The open transaction is rolled back; the files and catalog go.
      ods::rollback_open_transaction(c);
      // The rollback comes first, while the cursors still hold their files, and release_connection
      // comes last. The record itself and DRV survive RELEASE.
      for (int i = 0; i < c->ncursors; ++i) ods::close_cursor(c, &c->cursors[i]);
      ods::release_connection(c);
      return;
    case QDB_FREE:
      ods::rollback_open_transaction(c);
      for (int i = 0; i < c->ncursors; ++i) ods::close_cursor(c, &c->cursors[i]);
      ods::release_connection(c);
      free_conn(c);
      // Cleared so that a later request gets "Not configured" instead of reaching freed memory,
      // and a new CONFIG builds a fresh connection.
      w->DRV = nullptr;
      return;
    default:
      // Every other function, and those whose work this build does not
      // have yet, is refused.
      WDS149(w, "KELDRA", "Unsupported function (%s: %d)", "FNC", fnc);
      return;
  }
}

}  // namespace
