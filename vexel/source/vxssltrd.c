/* The TLS library's process-wide start and end, its locking and thread-id
 * callbacks, and the per-instance table of its entry points that the
 * logon's key exchange uses. */
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <stdlib.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxsnta.h"

#ifndef CRYPTO_LOCK
#define CRYPTO_LOCK 1
#endif

static vxMUTEX *ssl_locks;
static int ssl_lock_count;

VX_API void vxsslLockingFunction(int mode, int n, const char *file, int line) {
  (void)file, (void)line;
  if (!ssl_locks || n < 0 || n >= ssl_lock_count) return;
  if (mode & CRYPTO_LOCK) vxThrdMutexGet(&ssl_locks[n]);
  else vxThrdMutexRel(&ssl_locks[n]);
}

VX_API unsigned long vxsslIdFunction(void) { return (unsigned long)vxOWNER(); }

VX_API int32_t vxSSLthrdinit(void) {
  /* The library of this system locks for itself and reports one lock; the
   * list and callbacks serve one that asks for them. */
  int n = CRYPTO_num_locks();
  if (n < 1) n = 1;
  vxMUTEX *locks = calloc((size_t)n, sizeof *locks);
  if (!locks) return 82;
  for (int i = 0; i < n; i++) vxThrdMutexInit(&locks[i]);
  ssl_locks = locks;
  ssl_lock_count = n;
  CRYPTO_set_locking_callback(vxsslLockingFunction);
  CRYPTO_set_id_callback(vxsslIdFunction);
  signal(SIGPIPE, SIG_IGN);
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_LOAD_SSL_STRINGS |
                       OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                       OPENSSL_INIT_ADD_ALL_DIGESTS,
                   NULL);
  return 0;
}

VX_API int32_t vxSSLthrdterm(void) {
  CRYPTO_set_locking_callback(NULL);
  CRYPTO_set_id_callback(NULL);
  vxMUTEX *locks = ssl_locks;
  int n = ssl_lock_count;
  ssl_locks = NULL;
  ssl_lock_count = 0;
  for (int i = 0; locks && i < n; i++) vxThrdMutexCls(&locks[i]);
  free(locks);
  return 0;
}

VX_API int32_t vxinitsslsupport(vxssli *s) {
  if (!s) return 540;
  s->svxsslenabled = 1;
  s->sdllname = s->sdllhandle = NULL;
  s->spBIO_free = (void *)BIO_free;
  s->spBIO_new_file = (void *)BIO_new_file;
  s->spBN_bin2bn = (void *)BN_bin2bn;
  s->spBN_bn2bin = (void *)BN_bn2bin;
  s->spBN_dup = (void *)BN_dup;
  s->spBN_free = (void *)BN_free;
  s->spBN_num_bits = (void *)BN_num_bits;
  s->spDH_compute_key = (void *)DH_compute_key;
  s->spDH_free = (void *)DH_free;
  s->spDH_generate_key = (void *)DH_generate_key;
  s->spDH_new = (void *)DH_new;
  s->spERR_get_error = (void *)ERR_get_error;
  s->spPEM_read_bio_DHparams = (void *)PEM_read_bio_DHparams;
  return 0;
}

VX_API int32_t vxtermsslsupport(vxssli *s) {
  if (!s) return 540;
  s->svxsslenabled = 0;
  return 0;
}
