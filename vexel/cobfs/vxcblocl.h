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

// The common part of the record requests filled from the open-file record,
// and the reply's state taken back into it. context -1: the file's active
// one. mode and mode2 are the operation's mode words (0x200 internal I/O,
// 0x400 relative to the last record read or written).
void VX_COMM_PRE(VX_INIT *conn, VX_COMM_INPUT *in, VX_FILE *file, int16_t context);
void VX_COMM_POST(VX_INIT *conn, const VX_COMM_OUTPUT *out, VX_FILE *file);
void VX_WRITE_PRE(VX_INIT *conn, VX_COMM_INPUT *in, VX_FILE *file, int32_t mode);
void VX_WRITE_POST(VX_INIT *conn, const VX_COMM_OUTPUT *out, VX_FILE *file, int32_t mode);
void VX_READ_PRE(VX_INIT *conn, VX_COMM_INPUT *in, VX_FILE *file, int32_t mode, int32_t mode2);
void VX_READ_POST(VX_INIT *conn, const VX_COMM_OUTPUT *out, VX_FILE *file, int32_t mode);
void VX_WRITE_POST_OFFSETS(VX_FILE *file, int32_t pos, int32_t posh, int32_t mode, int32_t recnum);
// rec: the reply's record, or null.
void VX_READ_POST_OFFSETS(VX_FILE *file, int32_t pos, int32_t posh, int32_t mode, int32_t recnum,
                          const unsigned char *rec);

// The request area of an open file's record operations (behind its key
// descriptions, vxl_reqarea_size bytes): the request block with room for
// the longest key (*room its bytes), and the reply block with room for one
// record with its header or the longest key.
VX_COMM_INPUT *vxl_reqblock(VX_FILE *file, int32_t *room);
VX_COMM_OUTPUT *vxl_replyblock(VX_FILE *file, int32_t *room);
