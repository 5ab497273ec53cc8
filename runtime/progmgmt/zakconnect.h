// The remote-call service's message types and its senders (zakconnect.cpp).
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"

// Requests of the remote program-call client.
enum {
  ZAKCONNECT_CALL = 1,
  ZAKCONNECT_CANCEL = 2,
  ZAKCONNECT_CANCEL_ALL = 3,
  ZAKCONNECT_CALL_ACK = 4,  // CALL with an early acknowledgement
  ZAKCONNECT_PING = 10,
  ZAKCONNECT_SHUTDOWN = 11,
};
// Responses of the runtime.
enum {
  ZAKCONNECT_DONE = 21,
  ZAKCONNECT_UNKNOWN = 22,
  ZAKCONNECT_CALL_RESULT = 23,
  ZAKCONNECT_CALL_ERROR = 24,
  ZAKCONNECT_SHUTDOWN_MESSAGE = 25,
  ZAKCONNECT_SHUTTING_DOWN = 26,
};

// One piece of a response payload.
struct ZakConnectPiece {
  const void *address;
  uint32_t length;
};

// The client's connection while the service runs, else 0.
extern AHandle hZakRExecServerSocket;

// Writes the header with the pieces' total length, then each piece, and
// flushes; nothing when no client is served.
void ZakConnectSendResponse(int type, const ZakConnectPiece *pieces, int count);
// Response 26: the runtime is shutting down.
void ZakConnectServerShutdown(void);
// Response 25 with the text (no NUL), or empty for null.
void ZakConnectSendClientShutdownMessage(const char *text);
