// The record layer of remote mode: record types, alerts, compression and
// encryption kinds, the wrapping of pending records into wire bytes, the
// decoder of received records, the run-length code and the negotiation.
#pragma once

#include "kelmo/handle.h"
#include "support/socks/internal/conn.h"
#include "support/socks/internal/runlength.h"

namespace kelmo::socks {

// Content types (first byte of every record).
enum : unsigned char {
  AGSCT_CHANGE_CIPHER_SPEC = 20,
  AGSCT_RESPOND_CIPHER_SPEC = 21,
  AGSCT_CHANGE_COMPRESSION_SPEC = 22,
  AGSCT_RESPOND_COMPRESSION_SPEC = 23,
  AGSCT_ALERT = 24,
  AGSCT_HANDSHAKE = 25,
  AGSCT_APPLICATION_DATA = 26,
  AGSCT_AGS_COMPRESSED_DATA = 27,
  AGSCT_AGS_ENCRYPTED_DATA = 28,
  AGSCT_NONE = 255,  // traces only
};

// Alert codes.
enum : unsigned char {
  AGSAT_NEGOTIATION_COMPLETE = 71,
  AGSAT_REMOVE_REMOTE = 72,
  AGSAT_RESPOND_NEGOTIATION_COMPLETE = 73,
  AGSAT_PROVIDE_PING_TIME = 74,
  AGSAT_NOTIFY_ALIVE = 75,
  AGSAT_NONE = 255,
};

constexpr int kCompressZlib = 31;
constexpr int kCompressRunLength = 32;
constexpr int kKindNone = 255;
constexpr int kEncryptRijndael = 51;

// One compressed or encrypted record wraps at most this much of its input.
constexpr unsigned int kWrapPiece = 64000;
// Room for one piece's compressed or decompressed bytes.
constexpr unsigned int kWorkBuffer = 65500;

// Wraps every byte of source into type-27 records of kind appended to
// destination, emptying source; 0, or -1 when a piece cannot be compressed
// (the bytes not yet wrapped stay in source). c (may be null) decides what
// the data trace may show.
int compress_data(const Connection *c, int kind, AHandle destination, AHandle source);
// Wraps every byte of source into type-28 records under the connection's
// write key; 0, or -1 (source untouched) when the connection has no key.
int encrypt_data(AHandle connection, AHandle destination, AHandle source);

// Decodes and consumes the complete records at the front of buffer: 0 when
// all complete records were consumed (or remote mode ended), -1 when a record
// is still incomplete, -2 when the stream is broken (a content type outside
// 20 to 28, or a record this side cannot take).
int decode_ags_incoming(AHandle connection, AHandle buffer);
// The complete application-data records at the front of n bytes just
// received, delivered to incoming without passing through the raw buffer:
// only while that buffer is empty and no data trace is written. The count
// of bytes taken; the rest goes through the raw buffer and the decoder.
unsigned int take_data_records(Connection *c, const unsigned char *p, unsigned int n);

// Sends until both output buffers are empty, the peer is gone or a send
// fails; false when the connection was released.
bool send_pending_now(AHandle connection);

// The negotiation records as the decoder meets them (0, -1 incomplete, -2
// broken). Types 20 and 21 carry a seed; 22 and 23 a compression kind (the
// record already removed from the buffer).
int decode_seed_record(AHandle connection, AHandle buffer, int type);
int take_compression_spec(AHandle connection, int type, int kind);
// Appends [type, L high, L low] and the seed in 16-byte blocks (zero-filled)
// under the exchange key to pending outgoing; false when it cannot.
bool append_seed_record(Connection *c, int type, AHandle seed);

// The writer's transformation: pending records become wire bytes; returns
// the buffer to send.
AHandle transform_outgoing(Connection *c);

// AGS_control option 9.
int remote_negotiate(AHandle connection, int flags);

// Registers AGS_EXCHANGE_KEY (secret) with the configuration store beside
// the layer's table, and removes it.
void define_remote_variables();
void remove_remote_variables();

// The exchange key (setting AGS_EXCHANGE_KEY, else the shared default) as 32
// hexadecimal digits. Never traced.
const char *exchange_key_text();

// Test seams: zlib's one-call functions; null entries make zlib unavailable,
// and null restores the library's.
struct ZlibCalls {
  int (*compress)(unsigned char *dest, unsigned long *dest_length, const unsigned char *source,
                  unsigned long source_length);
  int (*uncompress)(unsigned char *dest, unsigned long *dest_length,
                    const unsigned char *source, unsigned long source_length);
};
void set_zlib_calls(const ZlibCalls *calls);
bool zlib_available();

}  // namespace kelmo::socks
