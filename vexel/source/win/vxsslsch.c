/* The TLS client of the Windows build. The Linux unit is written over the
 * TLS library, which the Windows build does not have; until the Schannel
 * client is written, a handshake fails with 1104 and the connection ends
 * with -18104. The thread support has nothing to set up. */
#include <stddef.h>
#include <stdint.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxssl.h"

int32_t vxSSL_client_open_host(int64_t theSocket, ssldata_t **ppssldata, const char *cert, const char *host) {
  (void)theSocket;
  (void)cert;
  (void)host;
  if (ppssldata) *ppssldata = NULL;
  return 1104;
}

int32_t vxSSL_client_open(int64_t theSocket, ssldata_t **ppssldata, const char *cert) {
  return vxSSL_client_open_host(theSocket, ppssldata, cert, NULL);
}

void vxSSL_client_dispose(ssldata_t **ppssldata) {
  if (ppssldata) *ppssldata = NULL;
}

int64_t vxSSL_read(ssldata_t *s, void *buf, size_t n) {
  (void)s;
  (void)buf;
  (void)n;
  return -1;
}

int64_t vxSSL_write(ssldata_t *s, const void *buf, size_t n) {
  (void)s;
  (void)buf;
  (void)n;
  return -1;
}

int32_t vxSSL_pending(ssldata_t *s) {
  (void)s;
  return 0;
}

int32_t vxSSLthrdinit(void) { return 0; }
int32_t vxSSLthrdterm(void) { return 0; }
