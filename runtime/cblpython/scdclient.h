// The client of the portal's local service: one JSON command per
// connection to a port on the loopback address, one JSON answer with a code
// and a message.
//
// The scrambling (exclusive or with the installation identifier, then
// Base64) is what the service expects, not a protection: anyone who can read
// the installation file can undo it. That is why commands only ever go to
// the loopback address.
#ifndef RUNTIME_CBLPYTHON_SCDCLIENT_H
#define RUNTIME_CBLPYTHON_SCDCLIENT_H

#include <stdint.h>

#include "cobexec/export.h"

extern "C" {

// The answer, owned by the caller. msg is the service's message or the
// client's error text (malloc'ed; free it with scdclient__finalize).
struct ScdReply {
  int32_t code;
  char *msg;
};

struct ScdConnection {
  char host[512];     // dotted IPv4 address: always the loopback address
  int32_t count;      // kept, read by no step
  int32_t scrambled;  // nonzero: scramble the payload and the answer
};

// Client results besides 0 (an answer with both keys; the service's own
// code is then in reply->code).
enum {
  SCD_ERR_XML = 4000,
  SCD_ERR_SEND = 4001,
  SCD_ERR_RECEIVE = 5002,
  SCD_ERR_EMPTY = 6000,
  SCD_ERR_PARSE = 6001,
  SCD_ERR_CONTENT = 6002,
  SCD_ERR_NOMEM_JSON = 6003,
  SCD_ERR_NOMEM = 6004,
};

COBEXEC_API void scdclient__init(ScdReply *reply, ScdConnection *connection, int count, int scrambled);
// Sends the payload (its bytes 0x80 and above become spaces, in place) to
// the port named in conf_dir's "scd.xml"; 0 or one of the codes above.
COBEXEC_API int scdclient__send_cmd(char *payload, int length, ScdConnection *connection, ScdReply *reply,
                                    const char *conf_dir);
// Sets reply->code to code and reply->msg to a copy of its text; the code.
COBEXEC_API int scdclient__err_handling(int code, ScdReply *reply);
COBEXEC_API void scdclient__finalize(ScdReply *reply);
// A new block (malloc) of length + 1 bytes: input combined with the
// identifier byte by byte, then a NUL; null when memory runs out.
COBEXEC_API char *XOR_crypt_s(const char *input, const char *identifier, int length, int identifier_length);
}

#endif
