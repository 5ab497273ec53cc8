// The layouts of the Windows shared-memory session, shared by the client
// (shm_session.cpp) and the test server's pipe bridge: the section header,
// the 40-byte pipe request and response, and their little-endian fields.
#ifndef VXSQL_WIN_SHM_WIRE_H
#define VXSQL_WIN_SHM_WIRE_H
#include <stdint.h>
#include <string.h>

#include "sqlclient/win/win_compat.h"

enum : int {
  SHM_HDR = 24,  // section header
  SHM_HDR_SECTION = 0,
  SHM_HDR_CAPACITY = 8,
  SHM_HDR_LENGTH = 12,
  SHM_HDR_STATE = 16,
  SHM_PIPE_MSG = 40,  // a pipe request or response
  SHM_REQ_SEM = 0,    // second exchange: the client's semaphore, in the server
  SHM_REQ_SECTION = 8,
  SHM_REQ_PROCESS = 16,
  SHM_REQ_ONE = 24,
  SHM_REQ_PID = 28,
  SHM_REQ_VERSION = 34,
  SHM_RSP_SEM = 8,  // the server's semaphore, in the client
  SHM_RSP_PROCESS = 16,
  SHM_RSP_REPLY_SIZE = 24,
  SHM_RSP_SESSION = 28,
  SHM_RSP_STATUS = 32,
  SHM_RSP_FLAGS = 34,
  SHM_STATUS_NEED_ACCESS = 978,
  SHM_FLAG_ACCOUNT = 2,
  SHM_MAX_ACCOUNT_REPLY = 1024,
};
enum : unsigned char { SHM_OPEN = 0, SHM_REPLACED = 1, SHM_CLOSED = 2 };

inline uint16_t shm_get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t shm_get32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t shm_get64(const unsigned char *p) {
  return static_cast<uint64_t>(shm_get32(p)) | static_cast<uint64_t>(shm_get32(p + 4)) << 32;
}
inline void shm_put16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void shm_put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void shm_put64(unsigned char *p, uint64_t v) {
  shm_put32(p, static_cast<uint32_t>(v));
  shm_put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The account's security identifier (freed with free); 0, or a failure
// code with its message in `msg` (capacity in characters).
HRESULT GetSid(const wchar_t *account, PSID *sid, wchar_t *msg, int capacity);
// Adds an access-allowed entry for the account with `mask` to the current
// process's access list: 1, or 0 with a message.
int AddAccessRights(const wchar_t *account, DWORD mask, wchar_t *msg, int capacity);

#endif
