// What the files of the shared-code client share among themselves.
#pragma once

#include <stdint.h>

#include "cobexec/share.h"

namespace cobexec::share {

// Connection retries (ZAKSHARE_CONNECT_RETRIES; -1: no attempt).
int retries();
// Trace with the time prefix when any of the bits is in the level.
bool tracing(int bits);
// The secret settings, never traced: 32 hexadecimal digits each, and the
// handshake seed.
const char *master_key();
const char *master_iv();
const char *handshake_seed();
// The IPC key base (ZAKSHARE_IPC_KEY, default the magic).
uint32_t ipc_key_base();

// Byte order helpers for the wire and the master block.
inline void put32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
inline void put16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline uint32_t get32(const unsigned char *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint16_t get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace cobexec::share
