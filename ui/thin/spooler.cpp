// The printers of the user's machine: the printer routine's operations sent
// to the display host as TC_SPOOLER and TC_SPOOLER2, and the spooler file
// system's open, write and close, which print a sequential file's records
// there as one job.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/standin.h"
#include "ui/thin/internal/form.h"
#include "ui/thin/internal/spooler.h"
#include "zakterm/context.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinnames.h"
#include "zakterm/uivars.h"

namespace {

// The printer routine's codes this side treats specially.
enum : int {
  kSetStdFont = 3,
  kGetPageLayout = 4,
  kSetFont = 8,
  kSetLinesPerPage = 9,
  kGetCapabilities = 10,
  kPrintBitmap = 11,
  kSetMargins = 12,
  kGetNoPrinters = 13,
  kGetPrinterInfo = 15,
  kSetDataColumns = 18,
  kSetPageColumn = 20,
  kGetPageColumn = 22,
  kGraphBrush = 23,
  kGraphPen = 24,
  kGraphDraw = 25,
  kSetCursor = 26,
  kGetPrinterInfoEx = 28,
  kSetPrinterEx = 29,
  kGetCurrentInfoEx = 30,
  kSetTextColor = 31,
  kGetPrinterStatus = 32,
  kGetPrinterMedia = 33,
  kGetJobStatus = 34,
  kSetJobStatus = 35,
  kGetMargins = 36,
  kUpdatePrinters = 37,
  kRequest42 = 42,
  kOpenPrinter = 101,
  kClosePrinter = 102,
  kAdvPrinter = 103,
  kWritePrinter = 104,
  kPreferredPrinter = 105,
};

// The printer record's layout: three 80-byte names, a 32-bit word, seven
// 16-bit words, then the extension of eight 16-bit words and a fourth name.
constexpr int kName = 80;
constexpr int kPrinterRecord = 258;
constexpr int kPrinterRecordEx = 354;
constexpr int kPrinterExWords = 274;  // the end of the extension's words

// The advance this process has not sent yet (0: none).
int32_t s_pendingAdvance = 0;

int32_t word32(const void *record, int offset) {
  int32_t v;
  memcpy(&v, static_cast<const unsigned char *>(record) + offset, sizeof v);
  return v;
}
int16_t word16(const void *record, int offset) {
  int16_t v;
  memcpy(&v, static_cast<const unsigned char *>(record) + offset, sizeof v);
  return v;
}
void set32(void *record, int offset, int32_t v) { memcpy(static_cast<unsigned char *>(record) + offset, &v, sizeof v); }
void set16(void *record, int offset, int16_t v) { memcpy(static_cast<unsigned char *>(record) + offset, &v, sizeof v); }
unsigned char *at(void *record, int offset) { return static_cast<unsigned char *>(record) + offset; }

// Does this code's answer carry the file error and the system error?
bool answers_errors(int code) {
  switch (code) {
    case 4: case 9: case 20: case 22: case 23: case 24: case 25: case 26: case 27: case 31: case 101:
      return true;
    default:
      return false;
  }
}

// The bytes of a name into an 80-byte field: cut to the field, ended by a
// zero when it is shorter.
bool take_name(thin::Unpack &u, void *record, int offset) {
  int32_t n = 0;
  const unsigned char *data = nullptr;
  if (!Athin_unpack_n_bytes(&u.position(), u.end(), &n, &data)) return false;
  const int32_t take = n < 0 ? 0 : n > kName ? kName : n;
  if (take) memcpy(at(record, offset), data, static_cast<size_t>(take));
  if (take < kName) *at(record, offset + take) = 0;
  return true;
}

int message_of(int code) { return code < 100 ? TC_SPOOLER : TC_SPOOLER2; }

// Sends a request that wants no answer: 1 when queued, -1 when not.
int send(int code, const thin::Pack &p) {
  return thin::request(message_of(code), code, p, false) ? 1 : -1;
}

}  // namespace

namespace thin {

int spooler_call(int code, int64_t number, int64_t count, void *record) {
  const int message = message_of(code);
  Pack p;
  const int64_t size = count > 0 ? count : number;
  auto has = [&](int64_t least) { return record && size >= least; };
  // Requests without an answer.
  switch (code) {
    case kSetStdFont:
      if (!record || static_cast<signed char>(*at(record, 0)) <= 0) return -1;
      return send(code, p.i8(static_cast<signed char>(*at(record, 0))));
    case kSetFont:
      if (!record || word32(record, 0) == 0) return -1;
      return send(code, p.u32(static_cast<uint32_t>(word32(record, 0))));
    case kSetMargins:
      if (!record) return -1;
      for (int i = 0; i < 4; ++i) p.i32(word32(record, 4 * i));
      return send(code, p.i16(word16(record, 16)));
    case 18: case 40:
      return send(code, p.i32(number));
    case 19: case 21: case 39: case 100:
      return send(code, p);
    case kClosePrinter: {
      p.i32(s_pendingAdvance).i32(number);
      s_pendingAdvance = 0;
      return send(code, p);
    }
    case kAdvPrinter: {
      // An advance waits for the next record; one already waiting goes now.
      int r = 1;
      if (s_pendingAdvance) r = send(code, p.i32(number).i32(s_pendingAdvance));
      s_pendingAdvance = static_cast<int32_t>(count);
      return r;
    }
    case kWritePrinter: {
      // The record carries the waiting advance: in the bytes form while it
      // fits the fixed buffer, else as a text value in a buffer of its own.
      if (count < 0 || (count > 0 && !record) || count > INT32_MAX - 64) return -1;
      const int32_t n = static_cast<int32_t>(count);
      // Both forms go from a buffer of their own: the three words and the
      // record pass the fixed buffer's size.
      Athinbuf b;
      if (!Athinbuf_create(&b)) return -1;
      const bool as_bytes = int64_t{n} + 8 <= kFixed;
      THIN_TEXT t{static_cast<const char *>(record), n};
      bool packed = Athinbuf_pack_int32_t(&b, as_bytes ? 0 : 1) && Athinbuf_pack_int32_t(&b, s_pendingAdvance) &&
                    Athinbuf_pack_int32_t(&b, static_cast<int32_t>(number));
      if (packed && as_bytes) {
        packed = Athinbuf_size_check(&b, int64_t{n} + 4) != 0;
        if (packed) {
          Athin_pack_bytes(&b.pCur, b.pStart + b.nSize, record, n);
        }
      } else if (packed) {
        packed = Athinbuf_pack_text_value(&b, &t) != 0;
      }
      const int r = packed && request_bytes(message, code, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), false)
                        ? 1
                        : -1;
      Athinbuf_destroy(&b);
      // Lines lost behind a success would go unnoticed: a failed queue is
      // reported, and the advance stays for the next try.
      if (r < 0) return -1;
      s_pendingAdvance = 0;
      return n;
    }
    default:
      break;
  }

  // Requests with an answer: build the payload.
  switch (code) {
    case 1: case 2: case 17: case 27: case 38: case 41:
      break;
    case kGetPageLayout: case kGetCapabilities:
      if (!record) return -1;
      break;
    case kSetLinesPerPage:
      if (!record || word16(record, 0) < 0) return -1;
      p.i16(word16(record, 0));
      break;
    case kPrintBitmap:
      if (!record) return -1;
      for (int i = 0; i < 5; ++i) p.i32(word32(record, 4 * i));
      p.i16(word16(record, 20));
      break;
    case 13: case 14: case 15: case 16: case kGetPrinterStatus:
    case kGetPrinterInfoEx: case kSetPrinterEx: case kGetCurrentInfoEx: {
      const bool ex = code >= kGetPrinterInfoEx && code <= kGetCurrentInfoEx;
      if (!has(ex ? kPrinterRecordEx : kPrinterRecord)) return -1;
      if (code == kGetNoPrinters) break;
      p.i16(word16(record, 244)).bytes(at(record, 0), kName);
      if (code == kGetPrinterInfo || code == kSetPrinterEx) {
        p.bytes(at(record, 80), kName).bytes(at(record, 160), kName).i32(word32(record, 240));
        for (int off = 246; off <= 256; off += 2) p.i16(word16(record, off));
      }
      if (code == kSetPrinterEx) {
        for (int off = 258; off <= 272; off += 2) p.i16(word16(record, off));
        p.bytes(at(record, 274), kName);
      }
      break;
    }
    case kSetPageColumn: case kGetPageColumn:
      if (!has(19)) return -1;
      if (code == kGetPageColumn) p.i32(number);
      for (int i = 0; i < 4; ++i) p.i32(word32(record, 4 * i));
      p.i8(static_cast<signed char>(*at(record, 16)))
          .i8(static_cast<signed char>(*at(record, 17)))
          .i8(static_cast<signed char>(*at(record, 18)));
      break;
    case kGraphBrush:
      if (!has(8)) return -1;
      p.i16(word16(record, 0)).i32(word32(record, 4));
      break;
    case kGraphPen:
      if (!has(8)) return -1;
      p.i16(word16(record, 0)).i16(word16(record, 2)).i32(word32(record, 4));
      break;
    case kGraphDraw: case kSetCursor:
      if (!has(20)) return -1;
      for (int i = 0; i < 4; ++i) p.i32(word32(record, 4 * i));
      p.i16(word16(record, 16)).i16(word16(record, 18));
      break;
    case kSetTextColor:
      if (!record) return -1;
      p.u32(static_cast<uint32_t>(word32(record, 0)));
      break;
    case kGetPrinterMedia:
      if (!has(164)) return -1;
      p.bytes(at(record, 0), kName).bytes(at(record, 80), kName);
      break;
    case kGetJobStatus: case kSetJobStatus:
      if (!has(100)) return -1;
      p.bytes(at(record, 0), kName).i32(word32(record, 80)).i32(word32(record, 84));
      break;
    case kGetMargins:
      if (!record) return -1;
      p.i32(word32(record, 0));
      break;
    case kUpdatePrinters:
      if (!record) return -1;
      break;
    case kRequest42:
      p.i32(number);
      if (record && number >= 2 && word32(record, 0) != 0) p.i32(word32(record, 0));
      break;
    case kOpenPrinter:
      p.i32(number);
      s_pendingAdvance = 0;
      break;
    case kPreferredPrinter: {
      if (!record) return -1;
      const char *text = static_cast<const char *>(record);
      const size_t length = size > 0 ? strnlen(text, static_cast<size_t>(size)) : strlen(text);
      p.bytes(text, static_cast<int32_t>(length));
      break;
    }
    default:
      return 0;  // 5, 6 and 7 (the printer settings) and unknown codes
  }

  unsigned char reply[kFixed];
  int32_t got = 0;
  if (!request(message, code, p, true, reply, 0, sizeof reply, &got)) return -1;
  Unpack u(reply, got);
  int32_t result = 0;
  if (!u.i32(&result)) return -1;
  if (answers_errors(code)) {
    int32_t ferr = 0, serr = 0;
    if (u.i32(&ferr) && u.i32(&serr)) {
      *Astdlib_f_errno() = static_cast<short>(ferr);
      *Astdlib_f_int_errno() = serr;
    }
  }
  // The answer's data, each field only when it came whole.
  switch (code) {
    case kGetPageLayout: {
      int16_t a, b;
      if (u.i16(&a) && u.i16(&b)) set16(record, 0, a), set16(record, 2, b);
      break;
    }
    case kGetCapabilities: {
      int8_t c;
      if (u.i8(&c)) *at(record, 0) = static_cast<unsigned char>(c);
      break;
    }
    case 13: case 14: case 15: case 16: case kGetPrinterStatus:
    case kGetPrinterInfoEx: case kSetPrinterEx: case kGetCurrentInfoEx: {
      if (!take_name(u, record, 0) || !take_name(u, record, 80) || !take_name(u, record, 160)) break;
      int32_t w;
      if (!u.i32(&w)) break;
      set32(record, 240, w);
      int16_t h;
      for (int off = 244; off <= 256 && u.i16(&h); off += 2) set16(record, off, h);
      // The extension's words only where the caller's record holds them.
      if ((code == kGetPrinterStatus || code >= kGetPrinterInfoEx) && size >= kPrinterExWords)
        for (int off = 258; off <= 272 && u.i16(&h); off += 2) set16(record, off, h);
      break;
    }
    case kGetPageColumn: {
      int32_t w[4];
      int8_t b[3];
      if (u.i32(&w[0]) && u.i32(&w[1]) && u.i32(&w[2]) && u.i32(&w[3]) && u.i8(&b[0]) && u.i8(&b[1]) &&
          u.i8(&b[2])) {
        for (int i = 0; i < 4; ++i) set32(record, 4 * i, w[i]);
        for (int i = 0; i < 3; ++i) *at(record, 16 + i) = static_cast<unsigned char>(b[i]);
      }
      break;
    }
    case kSetCursor: {
      int32_t w[4];
      int16_t a, b;
      if (u.i32(&w[0]) && u.i32(&w[1]) && u.i32(&w[2]) && u.i32(&w[3]) && u.i16(&a) && u.i16(&b)) {
        for (int i = 0; i < 4; ++i) set32(record, 4 * i, w[i]);
        set16(record, 16, a), set16(record, 18, b);
      }
      break;
    }
    case kGetPrinterMedia: {
      // Two lists of 16-bit words, each bounded by its place in the record:
      // the first ends where the second begins, the second at the record's
      // end.
      int16_t na = 0, nb = 0;
      if (!u.i16(&na) || !u.i16(&nb)) break;
      set16(record, 160, na);
      set16(record, 162, nb);
      const int room_a = (246 - 164) / 2;
      const int room_b = size > 246 ? static_cast<int>((size - 246) / 2) : 0;
      int16_t v;
      for (int i = 0; i < na && u.i16(&v); ++i)
        if (i < room_a) set16(record, 164 + 2 * i, v);
      for (int i = 0; i < nb && u.i16(&v); ++i)
        if (i < room_b) set16(record, 246 + 2 * i, v);
      break;
    }
    case kGetJobStatus: case kSetJobStatus: {
      int32_t w[5];
      if (!(u.i32(&w[0]) && u.i32(&w[1]) && u.i32(&w[2]) && u.i32(&w[3]) && u.i32(&w[4]))) break;
      for (int i = 0; i < 5; ++i) set32(record, 80 + 4 * i, w[i]);
      int32_t n = 0;
      const unsigned char *data = nullptr;
      if (!Athin_unpack_n_bytes(&u.position(), u.end(), &n, &data) || n <= 0) break;
      const int64_t room = size - 100;
      const int64_t take = room < n ? room : n;
      if (take > 0) memcpy(at(record, 100), data, static_cast<size_t>(take));
      break;
    }
    case kUpdatePrinters: {
      int32_t w[4];
      int16_t h;
      if (u.i32(&w[0]) && u.i32(&w[1]) && u.i32(&w[2]) && u.i32(&w[3]) && u.i16(&h)) {
        for (int i = 0; i < 4; ++i) set32(record, 4 * i, w[i]);
        set16(record, 16, h);
      }
      break;
    }
    case kOpenPrinter: {
      uint32_t dc = 0;
      if (u.u32(&dc)) *Aui_w_hZakSpoolerDC() = static_cast<int32_t>(dc);
      break;
    }
    case kPreferredPrinter: {
      // The new name replaces the caller's text inside its size (the text's
      // own length when the caller gave none).
      int32_t n = 0;
      if (!u.i32(&n) || n < 0) break;
      const unsigned char *data = nullptr;
      if (!Athin_unpack_bytes(&u.position(), u.end(), n, &data)) break;
      char *text = static_cast<char *>(record);
      const int64_t room = size > 0 ? size - 1 : static_cast<int64_t>(strlen(text));
      const int64_t take = n < room ? n : room;
      if (take > 0) memcpy(text, data, static_cast<size_t>(take));
      if (take >= 0) text[take] = '\0';
      break;
    }
    default:
      break;
  }
  return result;
}

int32_t pending_advance() { return s_pendingAdvance; }
void forget_spooler() { s_pendingAdvance = 0; }

}  // namespace thin

extern "C" int Athinapp_spooler(int code, int64_t number, int64_t count, void *record) {
  return thin::spooler_call(code, number, count, record);
}

extern "C" int Awin_spooler(int code, int64_t number, int64_t count, void *record) {
  if (!Whost().thin) return 0;
  // The display host lays data columns out with the decimal point it was
  // last told: tell it again.
  if (code == kSetDataColumns) w_decimal_point(w_decimal_point(0));
  typedef int (*Hook)(int, int64_t, int64_t, void *);
  Hook hook = Athinapp_spoolerFunc ? reinterpret_cast<Hook>(Athinapp_spoolerFunc) : Athinapp_spooler;
  return hook(code, number, count, record);
}
