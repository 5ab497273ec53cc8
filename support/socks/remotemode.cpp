// Framed records of remote mode: wrapping pending records into compressed
// (type 27) and encrypted (type 28) records before a send, and decoding what
// arrives back into application data, negotiation answers and alerts.
//
// Record layouts (all numbers big-endian):
//   20/21  seed length L (16), ceil(L/16) blocks of the seed under the
//          exchange key
//   22/23  compression kind (8)
//   24     alert code (8); code 74 adds the ping time (signed 16)
//   26     data length N (16), sequence (16), N bytes
//   27     kind (8), length before (16), compressed length C (16), C bytes
//   28     n blocks of 16 bytes; decrypted: length L (16), L bytes, filler
//
// The encryption of this format is AES-128 in ECB mode with no integrity
// check: equal plaintext blocks give equal ciphertext blocks, and a peer in
// the path can drop, repeat or reorder blocks without being noticed. It is
// kept because every deployed peer speaks it; it hides passwords from a
// passive observer and no more.
#include "support/socks/internal/remotemode.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kelmo/astring.h"
#include "kelmo/errout.h"
#include "kelmo/lstream.h"
#include "kelmo/rijndael.h"
#include "support/stdlib/internal/endian.h"

namespace kelmo::socks {
namespace {

int zlib_compress(unsigned char *d, unsigned long *dl, const unsigned char *s, unsigned long sl) {
  uLongf n = *dl;
  int r = ::compress(d, &n, s, sl);
  *dl = n;
  return r;
}

int zlib_uncompress(unsigned char *d, unsigned long *dl, const unsigned char *s,
                    unsigned long sl) {
  uLongf n = *dl;
  int r = ::uncompress(d, &n, s, sl);
  *dl = n;
  return r;
}

const ZlibCalls kZlib = {zlib_compress, zlib_uncompress};
ZlibCalls g_zlib = kZlib;

// The one work buffer of compression and decompression (the layer runs on
// one thread).
unsigned char g_work[kWorkBuffer];

// Decoder results inside this file; the outside sees 0, -1 and -2.
constexpr int kDone = 0, kIncomplete = -1, kBroken = -2;

const char *type_name(int type) {
  switch (type) {
    case AGSCT_CHANGE_CIPHER_SPEC: return "AGSCT_CHANGE_CIPHER_SPEC";
    case AGSCT_RESPOND_CIPHER_SPEC: return "AGSCT_RESPOND_CIPHER_SPEC";
    case AGSCT_CHANGE_COMPRESSION_SPEC: return "AGSCT_CHANGE_COMPRESSION_SPEC";
    case AGSCT_RESPOND_COMPRESSION_SPEC: return "AGSCT_RESPOND_COMPRESSION_SPEC";
    case AGSCT_ALERT: return "AGSCT_ALERT";
    case AGSCT_HANDSHAKE: return "AGSCT_HANDSHAKE";
    case AGSCT_APPLICATION_DATA: return "AGSCT_APPLICATION_DATA";
    case AGSCT_AGS_COMPRESSED_DATA: return "AGSCT_AGS_COMPRESSED_DATA";
    case AGSCT_AGS_ENCRYPTED_DATA: return "AGSCT_AGS_ENCRYPTED_DATA";
    case AGSCT_NONE: return "AGSCT_NONE";
    default: return "Unknown content type";
  }
}

const char *alert_name(int code) {
  switch (code) {
    case AGSAT_NEGOTIATION_COMPLETE: return "AGSAT_NEGOTIATION_COMPLETE";
    case AGSAT_REMOVE_REMOTE: return "AGSAT_REMOVE_REMOTE";
    case AGSAT_RESPOND_NEGOTIATION_COMPLETE: return "AGSAT_RESPOND_NEGOTIATION_COMPLETE";
    case AGSAT_PROVIDE_PING_TIME: return "AGSAT_PROVIDE_PING_TIME";
    case AGSAT_NOTIFY_ALIVE: return "AGSAT_NOTIFY_ALIVE";
    case AGSAT_NONE: return "AGSAT_NONE";
    default: return "Unknown alert type";
  }
}

// Data trace. On an encrypted connection the plaintext (what was or will be
// under the cipher: application data, passwords of remote access) is never
// dumped; only its length is shown. Wire bytes may be.
void dtrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void dtrace(const char *fmt, ...) {
  void *f = layer().data_trace;
  if (!f) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  os_fputs(line, f);
  os_fflush(f);
}

bool secret(const Connection *c) {
  return c && (c->encryption == kEncryptRijndael || c->read_key || c->write_key);
}

void dump_wire(const Connection *c, const void *data, unsigned int n) {
  void *f = layer().data_trace;
  if (!f) return;
  Afhexdump(f, c ? static_cast<int>(c->self) : 0, data, static_cast<int>(n));
  os_fflush(f);
}

void dump_plain(const Connection *c, const void *data, unsigned int n) {
  void *f = layer().data_trace;
  if (!f) return;
  if (secret(c)) {
    os_fprintf(f, "(%d) >>>  %u bytes not shown\n", c ? static_cast<int>(c->self) : 0, n);
    os_fflush(f);
    return;
  }
  dump_wire(c, data, n);
}

bool append(AHandle s, const void *data, unsigned int n) {
  return n == 0 || ASTRINGAppendN(s, data, n, __FILE__, __LINE__, nullptr);
}

const unsigned char *bytes_of(AHandle s) {
  return reinterpret_cast<const unsigned char *>(AStringGet(s));
}

// Compresses one piece of n bytes into g_work; the compressed length, or -1.
int compress_piece(int kind, const unsigned char *src, unsigned int n) {
  if (kind == kCompressZlib) {
    if (!g_zlib.compress) return -1;
    unsigned long out = kWorkBuffer;
    if (g_zlib.compress(g_work, &out, src, n) != Z_OK) return -1;
    return static_cast<int>(out);
  }
  if (kind == kCompressRunLength) return run_length_encode(src, n, g_work, kWorkBuffer);
  return -1;
}

}  // namespace

void set_zlib_calls(const ZlibCalls *calls) { g_zlib = calls ? *calls : kZlib; }

bool zlib_available() { return g_zlib.compress && g_zlib.uncompress; }

int compress_data(const Connection *c, int kind, AHandle destination, AHandle source) {
  dtrace("Compressing data: %x %x\n", AStringGetLength(source), static_cast<unsigned>(kind));
  while (unsigned int left = AStringGetLength(source)) {
    unsigned int n = left < kWrapPiece ? left : kWrapPiece;
    const unsigned char *src = bytes_of(source);
    dtrace(kind == kCompressZlib ? "Compressing data (zlib):\n" : "Compressing data (runlength):\n");
    dump_plain(c, src, n);
    int out = compress_piece(kind, src, n);
    // Run-length code can grow data up to twice (the bytes 250 to 254): a
    // piece that does not fit is offered again in halves, so that such data
    // still leaves instead of staying pending for ever.
    while (out < 0 && kind == kCompressRunLength && n > 1) {
      n /= 2;
      out = compress_piece(kind, src, n);
    }
    if (out < 0) {
      dtrace("compression error\n");
      return -1;
    }
    unsigned char head[6] = {AGSCT_AGS_COMPRESSED_DATA, static_cast<unsigned char>(kind)};
    store_be16(head + 2, static_cast<uint16_t>(n));
    store_be16(head + 4, static_cast<uint16_t>(out));
    if (!append(destination, head, 6) ||
        !append(destination, g_work, static_cast<unsigned int>(out))) {
      dtrace("compression error\n");
      return -1;
    }
    dtrace("Compressed data:\n");
    dump_plain(c, g_work, static_cast<unsigned int>(out));
    AStringDropHead(source, n);
  }
  dtrace("Done compressing data\n");
  return 0;
}

int encrypt_data(AHandle connection, AHandle destination, AHandle source) {
  Connection *c = get(connection);
  if (!c) return -1;
  dtrace("Encrypting data: %x %x\n", AStringGetLength(source), AStringGetLength(destination));
  dump_plain(c, AStringGet(source), AStringGetLength(source));
  if (AStringGetLength(source) && (!c->cipher || !c->write_key)) {
    // Never let plaintext out in place of a record that was to be encrypted.
    dtrace("encryption error\n");
    return -1;
  }
  while (unsigned int left = AStringGetLength(source)) {
    unsigned int n = left < kWrapPiece ? left : kWrapPiece;
    const unsigned char *src = bytes_of(source);
    const unsigned char type = AGSCT_AGS_ENCRYPTED_DATA;
    if (!append(destination, &type, 1)) return -1;
    // Block 0 holds the length and 14 bytes; each later block 16 bytes; the
    // last is filled with zero bytes.
    unsigned char block[16];
    unsigned int taken = 0;
    bool first = true;
    while (first || taken < n) {
      std::memset(block, 0, sizeof block);
      unsigned int at = 0;
      if (first) {
        store_be16(block, static_cast<uint16_t>(n));
        at = 2;
        first = false;
      }
      unsigned int k = n - taken < 16 - at ? n - taken : 16 - at;
      std::memcpy(block + at, src + taken, k);
      taken += k;
      if (ARijndaelBlockEncrypt(c->cipher, c->write_key, block, 128, block) != 128) {
        std::memset(block, 0, sizeof block);
        dtrace("encryption error\n");
        return -1;
      }
      dump_wire(c, block, 16);
      if (!append(destination, block, 16)) return -1;
    }
    std::memset(block, 0, sizeof block);
    AStringDropHead(source, n);
  }
  dtrace("Done encrypting data\n");
  return 0;
}

bool send_pending_now(AHandle h) {
  for (;;) {
    Connection *c = get(h);
    if (!c) return false;
    if (!pending_output(c) || (c->flags & (AGS_FLAG_PEER_CLOSED | AGS_FLAG_SHARED))) return true;
    if (write_outgoing_to_socket(h, true) <= 0) return get(h) != nullptr;
  }
}

namespace {

// Pending bytes that cannot be wrapped may never leave as they are: the
// connection fails instead of spinning on output that never drains.
void fail_connection(Connection *c) {
  c->flags |= AGS_FLAG_PEER_CLOSED;
  c->last_error = AGS_ECONNABORTED;
  layer().last_error = AGS_ECONNABORTED;
}

// Encrypts into outgoing; that fails when the keys were cleared while the
// kind stayed on.
void encrypt_or_fail(Connection *c, AHandle source) {
  if (encrypt_data(c->self, c->outgoing, source) != 0 && AStringGetLength(source))
    fail_connection(c);
}

void compress_or_fail(Connection *c, AHandle destination) {
  if (compress_data(c, c->compression, destination, c->pending_outgoing) != 0) fail_connection(c);
}

}  // namespace

AHandle transform_outgoing(Connection *c) {
  if (!(c->flags & AGS_FLAG_REMOTE) || !c->pending_outgoing) return c->outgoing;
  const bool compress = c->compression != kKindNone;
  const bool encrypt = c->encryption == kEncryptRijndael;
  if (compress && encrypt && c->temporary) {
    compress_or_fail(c, c->temporary);
    encrypt_or_fail(c, c->temporary);
    return c->outgoing;
  }
  if (compress) {
    compress_or_fail(c, c->outgoing);
    return c->outgoing;
  }
  if (encrypt) {
    encrypt_or_fail(c, c->pending_outgoing);
    return c->outgoing;
  }
  return c->pending_outgoing;
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Which buffer a pass works on decides what may be in it: wire bytes may
// hold any record; the decrypted buffer no type 28; the decompressed buffer
// neither 27 nor 28. A peer that nests them otherwise is broken (and could
// otherwise drive the recursion as deep as it likes).
enum class Level { Raw, Decrypted, Decompressed };

int decode(AHandle h, AHandle buffer, Level level);

int decode_alert(AHandle h, AHandle buffer) {
  Connection *c = get(h);
  const unsigned char *p = bytes_of(buffer);
  const unsigned int len = AStringGetLength(buffer);
  if (len < 2) return kIncomplete;
  const int code = p[1];
  dtrace("Alert type: %d (%s)\n", code, alert_name(code));
  switch (code) {
    case AGSAT_NEGOTIATION_COMPLETE:
      AStringDropHead(buffer, 2);
      c->flags |= AGS_FLAG_NEGOTIATED;
      send_alert(h, AGSAT_RESPOND_NEGOTIATION_COMPLETE);
      send_pending_now(h);
      return kDone;
    case AGSAT_RESPOND_NEGOTIATION_COMPLETE:
      AStringDropHead(buffer, 2);
      c->flags |= AGS_FLAG_NEGOTIATED;
      return kDone;
    case AGSAT_REMOVE_REMOTE:
      AStringDropHead(buffer, 2);
      c->flags &= static_cast<uint8_t>(~AGS_FLAG_REMOTE);
      return kDone;
    case AGSAT_PROVIDE_PING_TIME:
      if (len < 4) return kIncomplete;
      c->ping_time = static_cast<int16_t>(load_be16(p + 2));
      AStringDropHead(buffer, 4);
      return kDone;
    case AGSAT_NOTIFY_ALIVE:
      AStringDropHead(buffer, 2);
      return kDone;
    default:
      // Nothing can skip an alert of unknown length: the stream is lost.
      return kBroken;
  }
}

int decode_application_data(AHandle h, AHandle buffer) {
  Connection *c = get(h);
  const unsigned char *p = bytes_of(buffer);
  if (AStringGetLength(buffer) < 5) return kIncomplete;
  const unsigned int n = load_be16(p + 1);
  if (AStringGetLength(buffer) < 5 + n) return kIncomplete;
  ++c->records_received;  // 16 bits: counts modulo 65536
  dtrace("Application data:\n");
  dump_plain(c, p + 5, n);
  if (!append(c->incoming, p + 5, n)) return kIncomplete;
  AStringDropHead(buffer, 5 + n);
  return kDone;
}

int decode_compressed(AHandle h, AHandle buffer) {
  Connection *c = get(h);
  const unsigned char *p = bytes_of(buffer);
  const unsigned int len = AStringGetLength(buffer);
  if (len < 6) {
    dtrace("Insufficient data for decompress info\n");
    return kIncomplete;
  }
  const int kind = p[1];
  const unsigned int clen = load_be16(p + 4);
  if (len < 6 + clen) {
    dtrace("Insufficient data for decompress data\n");
    return kIncomplete;
  }
  dtrace("Decompressing data: %x %x\n", clen, static_cast<unsigned>(kind));
  int out = -1;
  if (kind == kCompressZlib) {
    dtrace("Compressed zlib data being uncompressed:\n");
    dump_plain(c, p + 6, clen);
    unsigned long n = kWorkBuffer;
    if (g_zlib.uncompress && g_zlib.uncompress(g_work, &n, p + 6, clen) == Z_OK)
      out = static_cast<int>(n);
  } else if (kind == kCompressRunLength) {
    dtrace("Compressed runlen data being uncompressed:\n");
    dump_plain(c, p + 6, clen);
    out = run_length_decode(p + 6, clen, g_work, kWorkBuffer);
  }
  if (out < 0) {
    // The rest of the stream cannot be found again: end it as broken rather
    // than offering the same record to every later receive.
    dtrace("decompression error\n");
    return kBroken;
  }
  dtrace("Decompressed data:\n");
  dump_plain(c, g_work, static_cast<unsigned int>(out));
  if (!append(c->decompressed, g_work, static_cast<unsigned int>(out))) return kIncomplete;
  AStringDropHead(buffer, 6 + clen);
  dtrace("Done decompressing data\n");
  int r = decode(h, get(h)->decompressed, Level::Decompressed);
  // A record cut across two compressed records waits for the next piece,
  // which may already be here: the outer pass goes on.
  return r == kIncomplete ? kDone : r;
}

int decode_encrypted(AHandle h, AHandle buffer) {
  Connection *c = get(h);
  // Encrypted records before the cipher is agreed cannot be read, and
  // cannot be skipped.
  if (c->encryption != kEncryptRijndael || !c->cipher || !c->read_key) return kBroken;
  const unsigned int len = AStringGetLength(buffer);
  if (len < 17) {
    dtrace("Insufficient data to decrypt\n");
    return kIncomplete;
  }
  const unsigned char *p = bytes_of(buffer);
  dtrace("decrypt_data: %x %x\n", len, AStringGetLength(c->decrypted));
  unsigned char first[16];
  if (c->flags & AGS_FLAG_SAVED_BLOCK) {
    dtrace("Using previously decrypted data\n");
    std::memcpy(first, c->saved_block, 16);
  } else {
    dtrace("Decrypting data:\n");
    dump_wire(c, p + 1, 16);
    if (ARijndaelBlockDecrypt(c->cipher, c->read_key, p + 1, 128, first) != 128) return kBroken;
  }
  const unsigned int n = load_be16(first);
  const unsigned int blocks = (n + 2 + 15) / 16;
  const unsigned int total = 1 + 16 * blocks;
  if (len < total) {
    dtrace("Insufficient data to decrypt everything - saving decrypted data\n");
    std::memcpy(c->saved_block, first, 16);
    c->flags |= AGS_FLAG_SAVED_BLOCK;
    std::memset(first, 0, sizeof first);
    return kIncomplete;
  }
  c->flags &= static_cast<uint8_t>(~AGS_FLAG_SAVED_BLOCK);
  std::memset(c->saved_block, 0, sizeof c->saved_block);
  unsigned int put = n < 14 ? n : 14;
  bool ok = append(c->decrypted, first + 2, put);
  for (unsigned int b = 1; ok && b < blocks && put < n; ++b) {
    unsigned char block[16];
    if (ARijndaelBlockDecrypt(c->cipher, c->read_key, p + 1 + 16 * b, 128, block) != 128) {
      ok = false;
      break;
    }
    unsigned int k = n - put < 16 ? n - put : 16;
    ok = append(c->decrypted, block, k);
    put += k;
    std::memset(block, 0, sizeof block);
  }
  std::memset(first, 0, sizeof first);
  if (!ok) return kBroken;
  AStringDropHead(buffer, total);
  dtrace("Decrypted data:\n");
  dump_plain(c, AStringGet(c->decrypted), AStringGetLength(c->decrypted));
  dtrace("Done decrypting data\n");
  int r = decode(h, get(h)->decrypted, Level::Decrypted);
  return r == kIncomplete ? kDone : r;
}

int decode(AHandle h, AHandle buffer, Level level) {
  Layer &L = layer();
  const int depth = ++L.data_depth;
  struct DepthGuard {
    Layer &l;
    ~DepthGuard() { --l.data_depth; }
  } guard{L};
  Connection *c = get(h);
  if (!c || !(c->flags & AGS_FLAG_REMOTE) || !buffer) {
    dtrace("leave decode_ags_incoming %d, not remote (0)\n", depth);
    return kDone;
  }
  dtrace("enter decode_ags_incoming %d, %x:\n", depth, AStringGetLength(buffer));
  if (level == Level::Raw)
    dump_wire(c, AStringGet(buffer), AStringGetLength(buffer));
  else
    dump_plain(c, AStringGet(buffer), AStringGetLength(buffer));
  for (;;) {
    c = get(h);
    if (!c || !(c->flags & AGS_FLAG_REMOTE)) {
      dtrace("leave decode_ags_incoming %d, 0\n", depth);
      return kDone;
    }
    const unsigned int len = AStringGetLength(buffer);
    if (len == 0) {
      dtrace("leave decode_ags_incoming %d, no data (0)\n", depth);
      return kDone;
    }
    const int type = bytes_of(buffer)[0];
    dtrace("content type is %d (%s), curlen = %d\n", type, type_name(type),
           static_cast<int>(len));
    int r;
    switch (type) {
      case AGSCT_CHANGE_CIPHER_SPEC:
      case AGSCT_RESPOND_CIPHER_SPEC:
        r = decode_seed_record(h, buffer, type);
        break;
      case AGSCT_CHANGE_COMPRESSION_SPEC:
      case AGSCT_RESPOND_COMPRESSION_SPEC:
        if (len < 2) {
          r = kIncomplete;
          break;
        }
        {
          const int kind = bytes_of(buffer)[1];
          AStringDropHead(buffer, 2);
          r = take_compression_spec(h, type, kind);
        }
        break;
      case AGSCT_ALERT:
        r = decode_alert(h, buffer);
        break;
      case AGSCT_APPLICATION_DATA:
        r = decode_application_data(h, buffer);
        break;
      case AGSCT_AGS_COMPRESSED_DATA:
        r = level == Level::Decompressed ? kBroken : decode_compressed(h, buffer);
        break;
      case AGSCT_AGS_ENCRYPTED_DATA:
        r = level != Level::Raw ? kBroken : decode_encrypted(h, buffer);
        break;
      default:
        // Types below 20 or above 28, and type 25, which is never sent.
        r = kBroken;
        break;
    }
    if (r != kDone) {
      dtrace("leave decode_ags_incoming %d, %d\n", depth, r);
      return r;
    }
  }
}

}  // namespace

int decode_ags_incoming(AHandle connection, AHandle buffer) {
  return decode(connection, buffer, Level::Raw);
}

unsigned int take_data_records(Connection *c, const unsigned char *p, unsigned int n) {
  if (!c || !(c->flags & AGS_FLAG_REMOTE) || !c->raw_incoming || layer().data_trace ||
      AStringGetLength(c->raw_incoming) != 0)
    return 0;
  unsigned int at = 0;
  while (n - at >= 5 && p[at] == AGSCT_APPLICATION_DATA) {
    const unsigned int length = load_be16(p + at + 1);
    if (n - at - 5 < length) break;  // cut short: the decoder waits for the rest
    if (!append(c->incoming, p + at + 5, length)) break;
    ++c->records_received;  // 16 bits: counts modulo 65536
    at += 5 + length;
  }
  return at;
}

}  // namespace kelmo::socks
