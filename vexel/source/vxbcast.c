/* Failover broadcasts: the one background thread of the client, which
 * waits for the servers' UDP multicast datagrams, opens them with the
 * server's RSA public key and the AES key, and makes the identifier of a
 * failover event the process-wide failover id; and the wait for one
 * datagram that programs use to find servers. */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "internal/vxcluster.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcluster.h"
#include "vexel/vxcrt.h"
#include "vexel/vxopt.h"
#include "vexel/vxsnta.h"

#define GROUP "234.5.6.7"
#define DEFAULT_PORT 5595
#define DATAGRAM 512
#define READER_WAIT 20
#define DEFAULT_WAIT 90
#define ID_MAX 36

static vxMUTEX reader_mutex;
static char reader_running, reader_stop;
static vxMUTEX params_mutex;
static GET_SERVER_INFO_XTD_PARAMS params = {-1, &params_mutex, 0};

static char flag(const char *f) { return __atomic_load_n(f, __ATOMIC_ACQUIRE); }
static void set_flag(char *f, char v) { __atomic_store_n(f, v, __ATOMIC_RELEASE); }
static int debug_on(void) { return (vxGetCliOptionsValue() & 0x2) != 0; }

static void debug_crypto_error(void) {
  if (!debug_on()) return;
  char text[256];
  unsigned long e = ERR_get_error();
  ERR_error_string_n(e, text, sizeof text);
  vxrt_printf("BROADCAST DEBUG: %s", e ? text : "no key");
  ERR_clear_error();
}

/* ---- waiting for a datagram ---------------------------------------------------- */

/* One datagram into buffer; *got its length. */
static int32_t wait_datagram(char *buffer, int32_t size, int32_t port, int32_t seconds,
                             int32_t mode, GET_SERVER_INFO_XTD_PARAMS *p, int32_t *got) {
  *got = 0;
  if (!buffer || size <= 0) return 540;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  vxMUTEX *m = p ? (vxMUTEX *)p->mutex : NULL;
  int32_t result = 0, joined = 0;
  struct ip_mreq mr;
  memset(&mr, 0, sizeof mr);
  if (p) {
    if (m) vxThrdMutexGet(m);
    p->socket = fd;
    int down = p->shutdown;
    if (m) vxThrdMutexRel(m);
    if (down) {
      result = -1;
      goto done;
    }
  }
  int on = 1;
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons((uint16_t)(port ? port : DEFAULT_PORT));
  mr.imr_multiaddr.s_addr = inet_addr(GROUP);
  mr.imr_interface.s_addr = htonl(INADDR_ANY);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, (struct sockaddr *)&a, sizeof a) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mr, sizeof mr) != 0) {
    result = errno;
    goto done;
  }
  joined = 1;
  struct pollfd pf = {fd, POLLIN, 0};
  int r = poll(&pf, 1, (seconds > 0 ? seconds : DEFAULT_WAIT) * 1000);
  int down = 0;
  if (p) {
    if (m) vxThrdMutexGet(m);
    down = p->shutdown;
    if (m) vxThrdMutexRel(m);
  }
  if (down) {
    result = -1; /* stopped while waiting */
  } else if (r == 0) {
    buffer[0] = 0;
  } else if (r > 0 && (pf.revents & POLLIN)) {
    ssize_t n = recv(fd, buffer, (size_t)size, 0);
    if (n < 0) {
      result = errno;
    } else {
      *got = (int32_t)n;
      if (mode == 1 && !memchr(buffer, 0, (size_t)n)) {
        memset(buffer, 0, (size_t)size);
        *got = 0;
        result = -1;
      }
    }
  } else {
    result = -1;
  }
done:
  if (joined) setsockopt(fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &mr, sizeof mr);
  if (p) {
    if (m) vxThrdMutexGet(m);
    if (p->socket == fd) p->socket = -1;
    if (m) vxThrdMutexRel(m);
  }
  close(fd);
  return result;
}

VX_API int32_t iGetServerInfoXtd(char *buffer, int32_t size, int32_t port, int32_t seconds,
                                 int32_t mode, GET_SERVER_INFO_XTD_PARAMS *parameters) {
  int32_t got;
  return wait_datagram(buffer, size, port, seconds, mode, parameters, &got);
}

VX_API int32_t GetServerInfoXtd(char *buffer, int32_t size, int32_t port, int32_t seconds) {
  return iGetServerInfoXtd(buffer, size, port, seconds, 1, NULL);
}

VX_API int32_t GetServerInfo(char *buffer, int32_t size) {
  return GetServerInfoXtd(buffer, size, 0, 0);
}

/* ---- opening a datagram ---------------------------------------------------------- */

int vx_bcast_open(unsigned char *buf, int32_t got, void *pkey, const unsigned char *aeskey,
                  char *name, char *id) {
  name[0] = id[0] = 0;
  EVP_PKEY *key = pkey;
  if (!key || got < 2 || got > DATAGRAM) return 0;
  int32_t len = buf[0] | buf[1] << 8;
  /* the RSA block lies inside what came and is one key long */
  if (len > got - 2 || len != EVP_PKEY_get_size(key)) return 0;
  memmove(buf, buf + 2, (size_t)len);
  unsigned char plain[DATAGRAM];
  size_t d = sizeof plain;
  EVP_PKEY_CTX *pc = EVP_PKEY_CTX_new(key, NULL);
  int ok = pc && EVP_PKEY_verify_recover_init(pc) > 0 &&
           EVP_PKEY_CTX_set_rsa_padding(pc, RSA_PKCS1_PADDING) > 0 &&
           EVP_PKEY_verify_recover(pc, plain, &d, buf, (size_t)len) > 0;
  EVP_PKEY_CTX_free(pc);
  if (!ok) {
    debug_crypto_error();
    return 0;
  }
  memset(plain + d, 0, sizeof plain - d);
  size_t blocks = (d + 15) / 16;
  unsigned char text[DATAGRAM + 16];
  int outl = 0;
  EVP_CIPHER_CTX *cc = EVP_CIPHER_CTX_new();
  ok = cc && EVP_DecryptInit_ex(cc, EVP_aes_256_ecb(), NULL, aeskey, NULL) > 0 &&
       EVP_CIPHER_CTX_set_padding(cc, 0) > 0 &&
       EVP_DecryptUpdate(cc, text, &outl, plain, (int)(blocks * 16)) > 0;
  EVP_CIPHER_CTX_free(cc);
  vx_wipe(plain, sizeof plain);
  if (!ok) {
    vx_wipe(text, sizeof text);
    return 0;
  }
  memset(text + d, 0, sizeof text - d);
  int n1 = d >= 2 ? (signed char)text[0] : 0, n2 = d >= 2 ? (signed char)text[1] : 0;
  /* both lengths inside the opened bytes; a name with a zero in it is no
   * event name */
  ok = n1 > 0 && n2 >= n1 && (size_t)n2 + 2 <= d && !memchr(text + 2, 0, (size_t)n1);
  if (ok) {
    memcpy(name, text + 2, (size_t)n1);
    name[n1] = 0;
    int il = n2 - n1 > ID_MAX ? ID_MAX : n2 - n1;
    memcpy(id, text + 2 + n1, (size_t)il);
    id[il] = 0;
  }
  vx_wipe(text, sizeof text);
  return ok;
}

/* ---- the keys ---------------------------------------------------------------------- */

/* The whole of a small file named by an environment variable; null when
 * there is none. */
static char *read_named_file(const char *var, size_t *len) {
  const char *path = getenv(var);
  FILE *f = path && *path ? fopen(path, "rb") : NULL;
  if (!f) return NULL;
  char *b = calloc(1, 16384 + 1);
  size_t n = b ? fread(b, 1, 16384, f) : 0;
  fclose(f);
  if (len) *len = n;
  return b;
}

static EVP_PKEY *read_public_key(void) {
  size_t n = 0;
  char *pem = read_named_file(VXCLIENT_BROADCAST_KEY_ENV, &n);
  BIO *bio = pem ? BIO_new_mem_buf(pem, (int)n) : NULL;
  EVP_PKEY *key = bio ? PEM_read_bio_PUBKEY(bio, NULL, NULL, NULL) : NULL;
  BIO_free(bio);
  free(pem);
  if (!key) debug_crypto_error();
  return key;
}

/* The first 32 characters of the AES key text; 0 when there are fewer. */
static int read_aes_key(unsigned char *key) {
  size_t n = 0;
  char *t = read_named_file(VXCLIENT_BROADCAST_AES_ENV, &n);
  int ok = t && n >= 32;
  if (ok) memcpy(key, t, 32);
  if (t) vx_wipe(t, n);
  free(t);
  return ok;
}

/* ---- the reader -------------------------------------------------------------------------- */

static void read_once(EVP_PKEY *key, const unsigned char *aes) {
  unsigned char buf[DATAGRAM];
  memset(buf, 0, sizeof buf);
  if (debug_on()) vxrt_printf("BROADCAST DEBUG: Checking for Broadcast Information .........\n");
  int32_t got = 0;
  errno = 0;
  int32_t rc = wait_datagram((char *)buf, sizeof buf, vxGetCliBrodCastPort(), READER_WAIT, 0,
                             &params, &got);
  if (debug_on())
    vxrt_printf("BROADCAST DEBUG: GetServerInfoXtd results.. [%d] [%d] \n", rc, errno);
  if (rc) {
    if (debug_on()) vxrt_printf("BROADCAST DEBUG: GetServerInfoXtd Failed!");
    return;
  }
  char name[128], id[ID_MAX + 1];
  if (!vx_bcast_open(buf, got, key, aes, name, id)) {
    if (debug_on()) vxrt_printf("BROADCAST DEBUG: No Broadcasting Information Available \n");
    return;
  }
  if (debug_on()) vxrt_printf("BROADCAST DEBUG: Received broadcast message [%s]\n", name);
  if (!strcmp(name, VX_FAILOVER_EVENT_NAME)) setCurrentFailoverUniqueID(id);
}

static long reader_thread(void *arg) {
  (void)arg;
  vxThrdMutexGet(&params_mutex);
  params.socket = -1;
  params.mutex = &params_mutex;
  vxThrdMutexRel(&params_mutex);
  set_flag(&reader_running, 1);
  while (!flag(&reader_stop)) {
    EVP_PKEY *key = read_public_key();
    unsigned char aes[32];
    if (key && read_aes_key(aes)) read_once(key, aes);
    vx_wipe(aes, sizeof aes);
    EVP_PKEY_free(key);
    if (!flag(&reader_stop)) vxThrdSleep(100);
  }
  /* the slot goes before the flag: a thread layer shut down after the
   * stop must not find this thread's block still in its tables */
  vxThrdPut();
  set_flag(&reader_running, 0);
  return 0;
}

VX_API int32_t Client_BroadcastRead(void) {
  vxThrdInit(2, 0, NULL); /* a layer already set up is fine */
  int32_t rc = vxThrdCreate(reader_thread, NULL, NULL, 0);
  if (debug_on()) vxrt_printf("\nBROADCAST DEBUG: vxThrdCreate %d.\n", rc);
  return rc;
}

VX_API int32_t startClient_BroadcastRead(void) {
  int32_t rc = vxThrdMutexGet(&reader_mutex);
  if (rc) return rc;
  if (!flag(&reader_running)) {
    vxSetCliOptionsValueBit(0x1);
    /* marked at once, so that a second start (or the layer's own start
     * while Client_BroadcastRead sets the layer up) makes no second
     * reader */
    set_flag(&reader_running, 1);
    rc = Client_BroadcastRead();
    if (rc) set_flag(&reader_running, 0);
  }
  vxThrdMutexRel(&reader_mutex);
  return rc;
}

VX_API int32_t stopClient_BroadcastRead(void) {
  int32_t rc = vxThrdMutexGet(&reader_mutex);
  if (rc) return rc;
  vxClearCliOptionsValueBit(0x1);
  set_flag(&reader_stop, 1);
  vxThrdMutexGet(&params_mutex);
  /* the wait ends at once; the reader closes its own socket, so that the
   * number is not reused while it still polls on it */
  if (params.socket >= 0) shutdown((int)params.socket, SHUT_RDWR);
  params.shutdown = 1;
  vxThrdMutexRel(&params_mutex);
  while (flag(&reader_running)) vxThrdSleep(100);
  vxThrdMutexGet(&params_mutex);
  params.shutdown = 0;
  vxThrdMutexRel(&params_mutex);
  set_flag(&reader_stop, 0);
  vxThrdMutexRel(&reader_mutex);
  return 0;
}

void vx_bcast_layer_init(void) {
  if (flag(&reader_running)) return; /* a start in progress sets the layer up */
  setCurrentFailoverUniqueID("");
  set_flag(&reader_stop, 0);
  if (vxGetCliOptionsValue() & 0x1) startClient_BroadcastRead();
}

void vx_bcast_layer_term(void) {
  stopClient_BroadcastRead();
  vxThrdMutexCls(&reader_mutex);
  vxThrdMutexCls(&params_mutex);
}
