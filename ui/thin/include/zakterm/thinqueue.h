/* The thin client's request queue: held requests, response ids, the waits
 * for answers, pooled answers and deferred requests. One connection per
 * process; one thread; waits nest (a dispatched request may queue and wait). */
#ifndef ZAKTERM_THINQUEUE_H
#define ZAKTERM_THINQUEUE_H

#include <stdint.h>
#include <time.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The connection (0: none) and the parameters the handshake set. hAppSocket
 * is the same handle for the file layer's lock waits. */
ZAKTERM_API extern AHandle g_hThinSocket;
ZAKTERM_API extern AHandle hAppSocket;
ZAKTERM_API extern int32_t g_nCurrentThinClientProtocol;
ZAKTERM_API extern int32_t g_nThinMaxMessageSize;
ZAKTERM_API extern int32_t g_nThinHeaderSize;
ZAKTERM_API extern int32_t g_nThinCompactHeaderSize;
ZAKTERM_API extern int32_t g_nFileCacheBlockSize;
ZAKTERM_API extern time_t g_lastSendTime;
ZAKTERM_API extern unsigned char g_freezeUI;
/* ORX_RESP_ID_WAIT: an answer to the awaited id that arrives while another
 * message is handled is pooled for the wait. */
ZAKTERM_API extern unsigned char ArespId_wait;

/* Stores the connection and the parameters of protocol 25 or 26. */
ZAKTERM_API void Athin_set_connection(AHandle connection, int protocol);
/* Seconds a wait for the display host may last (0 or less: no limit); also
 * the check-alive interval of the idle rule. */
ZAKTERM_API void Athin_set_check_alive_interval(int seconds);
ZAKTERM_API int Athin_get_check_alive_interval(void);
/* Called when a wait gave up on a silent or lost display host (null: none). */
ZAKTERM_API void Athin_set_lost_handler(void (*handler)(void));

/* 1 when queued or held, 0 without a connection, when a write failed or the
 * request cannot be framed. */
ZAKTERM_API int Athin_queue_request(int code, int method, const void *payload, int32_t length,
                                    int wantResponse);
ZAKTERM_API int Athin_queue_response(int code, int method, int responseId, const void *payload,
                                     int32_t length);
/* The new response id, or 0. A copy of responseData (responseLength bytes,
 * one byte when there is none) is filed under the id for the answer's
 * handler. */
ZAKTERM_API int Athin_queue_response_request(int code, int method, const void *payload, int32_t length,
                                             const void *responseData, int32_t responseLength);
/* 1 when data was filed under the id: at most min(length, filed size) bytes
 * copied, the entry removed; else 0. */
ZAKTERM_API int Athin_get_response_data(int responseId, void *destination, int32_t length);
/* 0 once the id's data was taken, -1 when the connection failed or the wait
 * gave up. The filed data is removed on every way out. */
ZAKTERM_API int Athin_wait_for_response(int responseId, int freeze);
/* The request code of the message handled, 0 when nothing was there, 9 when
 * the connection is closed, -1 on a short read or a refused header. */
ZAKTERM_API int Athin_check_one_socket_request(int wait, int quitOnly, int responseIdWanted);
ZAKTERM_API int Athin_process_all_socket_requests(void);
/* 1 when the answer arrived, 0 when it was refused by the length rules, -1
 * when the connection failed or the wait gave up. */
ZAKTERM_API int Athin_wait_response(int code, int method, void *buffer, int32_t expectedLength);
/* bufferLength > 0: a longer answer goes to *largeOut (the caller frees it
 * with Afree) when largeOut is given, else it is refused. */
ZAKTERM_API int Athin_wait_large_response(int code, int method, void *buffer, int32_t expectedLength,
                                          int32_t bufferLength, void **largeOut, int32_t *largeLengthOut);
ZAKTERM_API int Athin_read(int code, int method, void *buffer, int32_t expectedLength);

/* The last response id given out (tests and traces). */
ZAKTERM_API int Athin_last_response_id(void);
/* The payload length of the answer the last successful wait delivered. */
ZAKTERM_API int32_t Athin_last_response_length(void);
/* Sets the counter (the next id is value + 1, 1 after 32767). */
ZAKTERM_API void Athin_set_response_id(int value);
/* Nobody awaits the answer to the id: it is dropped when it arrives (and
 * one already pooled is dropped now). */
ZAKTERM_API void Athin_forget_response(int responseId);
/* Drops the held request, pooled answers, deferred messages and filed data. */
ZAKTERM_API void Athin_queue_reset(void);

ZAKTERM_END_DECLS

#endif
