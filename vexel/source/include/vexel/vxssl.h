/* The TLS client of the engine client's TCP sessions: the handshake over a
 * connected socket with the trusted server certificates, its debug log,
 * and the TLS state of one session. */
#ifndef VEXEL_VXSSL_H
#define VEXEL_VXSSL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One session's TLS state (the library's objects, opaque here). */
typedef struct ssldata_t {
  void *sbio; /* socket I/O object; the socket stays the session's */
  void *con;  /* TLS connection */
  void *ctx;  /* TLS context */
} ssldata_t;

/* Runs the client handshake (TLS 1.2 only, no compression) on a connected
 * socket. cert names the trusted certificates (PEM, one or more); null
 * takes the instance's setting (vxSSLgetsrvcertfile), an empty name turns
 * verification off. 0 with *ppssldata set (freed by vxSSL_client_dispose),
 * else the low 32 bits of the first TLS error queued, or 1104. */
int32_t vxSSL_client_open(int64_t theSocket, ssldata_t **ppssldata, const char *cert);
/* The same with the server's host name or address: with verification on,
 * the certificate must name it among its subject alternative names. */
int32_t vxSSL_client_open_host(int64_t theSocket, ssldata_t **ppssldata, const char *cert,
                               const char *host);
/* Shuts the connection down and frees its state; null accepted. */
void vxSSL_client_dispose(ssldata_t **ppssldata);
/* Writes the queued TLS errors to the debug log: the first error's code
 * (low 32 bits), 1104 when none was queued. */
int32_t vxSSL_log_errors(void);
/* The debug log's name (option 2 of vxSetCommProtocolOption, else
 * VXSSL_DEBUG_LOG); an empty string when there is none. 0; 516 without an
 * instance; 540 null buffer or zero length; 153 the name does not fit. */
int32_t vxSSLgetdbglog(char *logNameBuffer, int32_t logNameBufferLength);
/* The trusted certificates' file of the instance: its setting, else
 * "vxsrvr.pem". 0; 516 without an instance; 540 null argument. The text
 * is the instance's: not to be freed. */
int32_t vxSSLgetsrvcertfile(char **ppsrvcertfile);
/* When the instance's TLS availability flag is 0: sets it to -1 and hands
 * its TLS error text to the client log. The flag's former value. */
int32_t vxssl_showerror(void);

/* TLS reads and writes of a session: bytes moved, 0 the peer closed, -1
 * failure (errno EAGAIN when the call is to be repeated). */
int64_t vxSSL_read(ssldata_t *s, void *buf, size_t n);
int64_t vxSSL_write(ssldata_t *s, const void *buf, size_t n);
/* Bytes the TLS layer holds already decrypted. */
int32_t vxSSL_pending(ssldata_t *s);

#ifdef __cplusplus
}
#endif
#endif
