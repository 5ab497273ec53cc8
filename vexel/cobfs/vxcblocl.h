// The call routines of the interface layer: a request block handed to the
// dispatcher in this process (vxl_local) or sent to the database server as
// one remote-procedure request (vxl_server, RPC_CALL), with the request head
// filled from the connection's current instance and the file rule.
#pragma once

#include <cstdint>

#include "vexel/vxcbapi.h"
#include "vexel/vxcbblk.h"

// Runs request (l_request bytes, at least its 64-byte head) for function
// and builds its reply in reply (l_reply bytes, at least 32). rule may be
// null (the call then goes to the server); logctx is the VX_FILE of a file
// operation (codes 1 to 10) or the VX_INSTANCE, null for the current one.
// *status = the operation's result (non-zero success); conn->err = the
// reply's err.
void VX_CALL(uint8_t function, int32_t *status, VX_INIT *conn, void *request, int32_t l_request,
             void *reply, int32_t l_reply, CONFFILE *rule, void *logctx);
// As VX_CALL, always on the server, with the log fields and the checksum
// choice of an instance's option record; the version request (11) carries
// the client's own structure version.
void VXS_CALL(uint8_t function, int32_t *status, VX_INIT *conn, void *request, int32_t l_request,
              void *reply, int32_t l_reply, const CONFOPTS *opts, void *logctx);
// As VX_CALL, always in the process, with the client's own structure version.
void VXL_CALL(uint8_t function, int32_t *status, VX_INIT *conn, void *request, int32_t l_request,
              void *reply, int32_t l_reply, CONFFILE *rule, void *logctx);

// The two ways of execution over a filled head; the result of the operation
// (non-zero success), failures in the reply's err.
int32_t vxl_server(void *request, int32_t l_request, void *reply, int32_t l_reply, void *logctx,
                   const char *whofmt);
int32_t vxl_local(void *request, int32_t l_request, void *reply, int32_t l_reply, void *logctx,
                  const char *whofmt);
// One remote-procedure request over the engine client's function 8390 to
// the current instance's server: the 32-byte header is filled here. The
// server's result; 0 when the exchange failed (the engine's codes then in
// the instance's thread state).
int32_t RPC_CALL(void *request, int32_t l_request, void *reply, int32_t l_reply);

// word with bit set or cleared by a rule's setting byte: a setting with its
// top bit set is a default that the program's mode word (when given)
// decides; otherwise the setting's low 7 bits do.
int32_t GetBitSetting(int32_t word, int8_t setting, const int32_t *mode, int32_t bit);
