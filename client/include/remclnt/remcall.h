/* Remote COBOL program calls: a CALL, CANCEL or asynchronous run of a
 * program that lives on a remote call server, run there by a runtime the
 * server starts for this client (one connection per server, kept between
 * calls). The runtime binds these by name. One thread only. */
#ifndef REMCLNT_REMCALL_H
#define REMCLNT_REMCALL_H

#include <stdint.h>

#include "remclnt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One parameter as the runtime hands it over (the layout of its argument
 * descriptors). Passing mode 0 is by reference: its data comes back. */
typedef struct ZakConnectParam {
  unsigned char *address;
  int64_t length;
  uint16_t type;
  uint8_t digits;
  int8_t scale;
  unsigned char reserved[4];
  uint64_t passing; /* low 16 bits */
} ZakConnectParam;

/* The active program list and the four settings. Returns 0. */
REMCLNT_API int ZakConnectStartup(void);
/* Ends the connections no asynchronous run holds; frees everything. */
REMCLNT_API void ZakConnectShutdown(void);
/* Calls the program named in the "*host:path" or "zakrccp://" form:
 * 0 ran (return-code word set, by-reference data back), -2 the remote
 * runtime ended (its message shown), the remote call error, 4, 23, 25,
 * 29, -1 (busy, no or another answer), or the parse error. */
REMCLNT_API int ZakConnectCallRemote(const char *name, int count,
                                     ZakConnectParam *params);
/* Cancels one program (null: all): 0, -1 unknown or no answer, 23 no
 * connection for it. */
REMCLNT_API int ZakConnectCancelRemote(const char *name);
/* "C$ASYNCRUN" and "C$ASYNCPOLL"; 1 for any other name. The handle a run
 * stores in its first parameter (8 bytes) is a number, never an address. */
REMCLNT_API int ZakConnectCallASync(const char *name, int count, ZakConnectParam *params);

#ifdef __cplusplus
}
#endif
#endif
