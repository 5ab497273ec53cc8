// Trace dumps: the QDB block under its field mnemonics, text buffers and
// the three-line hexadecimal form.
#include <cstdio>
#include <cstring>

#include "qm/qerr.h"

namespace {

// Plain ASCII whatever the locale; tabs and newlines count as unprintable.
bool printable(unsigned char c) { return c >= 32 && c < 127; }

}  // namespace

// Each byte is read downwards: its character or a dot, then the high and the low hex digit, so 'A'
// shows as A, 4, 1.
extern "C" void print_hex(const void *bytes, int len, FILE *out) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto *b = static_cast<const unsigned char *>(bytes);
  if (!b || len <= 0) return;
  // Fifteen rows of 72 bytes; the rest is dropped without a mark.
  if (len > 1080) len = 1080;
  for (int off = 0; off < len; off += 72) {
    const int n = len - off < 72 ? len - off : 72;
    char line[3][74];
    for (int i = 0; i < n; ++i) {
      const unsigned char c = b[off + i];
      line[0][i] = printable(c) ? static_cast<char>(c) : '.';
      line[1][i] = kHex[c >> 4];
      line[2][i] = kHex[c & 15];
    }
    for (auto &l : line) {
      l[n] = '\0';
      std::fprintf(out, "%s\n", l);
    }
  }
}

extern "C" void QDBDUMT(const void *text, int len, FILE *out) {
  const auto *b = static_cast<const unsigned char *>(text);
  if (!b || len <= 0) return;
  if (len > 8192) len = 8192;
  // One unprintable byte within the limit turns the whole dump to hex, where the shorter limit of
  // print_hex applies.
  for (int i = 0; i < len; ++i) {
    if (!printable(b[i])) {
      print_hex(b, len, out);
      return;
    }
  }
  for (int off = 0; off < len; off += 72) {
    const int n = len - off < 72 ? len - off : 72;
    // The precision bounds the read, as the text need not end in a null byte.
    std::fprintf(out, "%.*s\n", n, reinterpret_cast<const char *>(b + off));
  }
}

// parts is a bit set: 1 for the send fields, 2 for the receive fields, 4 for the rest. Exactly 7
// adds the title. The result is that of fflush, 0 or EOF.
extern "C" int QDBDUMP(const QDB *q, FILE *out, int parts) {
  if (parts == 7) {
    std::fprintf(out, "Database request block. (QDB)\n");
    if (!q) {
      std::fprintf(out, "Not allocated yet!\n");
      return std::fflush(out);
    }
  }
  if (!q) return std::fflush(out);
  if (parts & 1) {
    std::fprintf(out, "----------------------------- Send @%p\n", static_cast<const void *>(q));
    std::fprintf(out, "FNC: %s\n", q->FNC < QDB_NFNC ? QDB_FNCS[q->FNC] : "?");
    std::fprintf(out, "OPT: %-4X RBS: %d CUR: %d NRE: %d AUX: %d CMD: %d\n", q->OPT, q->RBS, q->CUR, q->NRE,
                 q->AUX, q->CMD);
    std::fprintf(out, "PDL: %-4d PDP: %p\n", q->PDL, static_cast<const void *>(q->PDP));
    if (q->PDL != 0 && q->PDP && q->PDL >= 4) {
      QDBPHDR h;
      // Copied out rather than cast, so the buffer needs no particular alignment.
      std::memcpy(&h, q->PDP, sizeof h);
      std::fprintf(out, "Number of parameters: %d, dimensions: %d\n", h.n, h.dims);
      int n = h.n;
      // The count in the header is held to the descriptors that PDL has room for: after the 4-byte
      // header, a PDL of 20 holds two of 8 bytes, even if the header says five.
      const int fit = (q->PDL - 4) / 8;
      if (n > fit) n = fit;
      for (int i = 0; i < (n < 4 ? n : 4); ++i) std::fprintf(out, " Col Dt Mlen Cnt |");
      std::fprintf(out, "\n");
      for (int i = 0; i < n; ++i) {
        QDBPDESC d;
        std::memcpy(&d, q->PDP + 4 + 8 * i, sizeof d);
        std::fprintf(out, " %3d %2d %4d %3u |", i, d.dty, d.maxlen, d.count);
        // Four descriptors share a line, and the last one ends its line even when it is short.
        if (i % 4 == 3 || i == n - 1) std::fprintf(out, "\n");
      }
    }
    std::fprintf(out, "PBL: %-4d PBP: %p\n", q->PBL, static_cast<const void *>(q->PBP));
    print_hex(q->PBP, q->PBL, out);
    std::fprintf(out, "SBL: %-4d SBP: %p\n", q->SBL, static_cast<const void *>(q->SBP));
    QDBDUMT(q->SBP, q->SBL, out);
  }
  if (parts & 2) {
    std::fprintf(out, "----------------------------- Receive @%p\n", static_cast<const void *>(q));
    std::fprintf(out, "RET: %-4d ARS: %d NCO: %d DEC: %d NRA: %d\n", q->RET, q->ARS, q->NCO, q->DEC, q->NRA);
    std::fprintf(out, "RBL: %-4d RBP: %p\n", q->RBL, static_cast<const void *>(q->RBP));
    // Without a received length, the size of the buffer is the limit.
    const int avail = q->RBL > 0 ? q->RBL : q->RBS;
    if (q->NCO > 0 && q->RBP && avail >= q->NCO * 10) {
      // Names follow the 10-byte entries back to back: for A, BB and CCC the entries take 30 bytes
      // and the names start at 30, 31 and 33.
      int names = q->NCO * 10;
      for (int i = 0; i < q->NCO; ++i) {
        QDBCOLD c;
        std::memcpy(&c, q->RBP + 10 * i, sizeof c);
        std::fprintf(out, "%3d: dty: %2d,%2d,%2d len: %4d pre,sca: %2d,%2d flg: %2X Name: ", i, c.dty, c.sdty,
                     c.subtype, c.len, c.prec, c.scale, c.flags);
        // A name that runs over the end is cut: with 35 bytes available, CCC at 33 prints as CC.
        // Advancing by the cut length keeps names within avail.
        const int n = names + c.namelen <= avail ? c.namelen : (avail > names ? avail - names : 0);
        std::fprintf(out, "%.*s\n", n, reinterpret_cast<const char *>(q->RBP + names));
        names += n;
      }
    } else {
      print_hex(q->RBP, q->RBL, out);
    }
    std::fprintf(out, "MSL: %-4d MBP:\n", q->MSL);
    QDBDUMT(q->MBP, q->MSL, out);
  }
  if (parts & 4) {
    std::fprintf(out, "----------------------------- Misc @%p\n", static_cast<const void *>(q));
    std::fprintf(out, "DID: %d DBI: %d DBC: %d MBL: %d MNC: %d NAC: %d NLC: %d CIO: %d\n", q->DID, q->DBI, q->DBC,
                 q->MBL, q->MNC, q->NAC, q->NLC, q->CIO);
  }
  return std::fflush(out);
}
