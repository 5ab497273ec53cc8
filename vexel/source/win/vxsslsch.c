/* The TLS client of the Windows build, over Schannel (SSPI), in place of
 * the Linux unit's TLS library: the client handshake (TLS 1.2) on a
 * connected socket, reads and writes of records, and the same checks as on
 * Linux. An empty certificate name checks nothing ("BASIC"); otherwise the
 * file's PEM certificates are the trusted set that the server's chain must
 * lead to, and the server's certificate must name the host among its
 * subject alternative names (an address as an IP entry, else a DNS name).
 * Schannel's own validation is switched off: the checks are ours. The
 * thread support has nothing to set up. */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincrypt.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxssl.h"

enum { TLS_FAILED = 1104, IO_ROOM = 16384 + 2048, MAX_DEPTH = 8 };

/* One session: the credentials and context, the record sizes, the bytes
 * received and not yet decrypted, and plain text decrypted and not yet
 * read. */
typedef struct sch_t {
  SOCKET sock;
  CredHandle cred;
  CtxtHandle ctx;
  int have_cred, have_ctx;
  SecPkgContext_StreamSizes sizes;
  unsigned char in[IO_ROOM];
  size_t in_len;
  unsigned char *plain; /* points into in[] */
  size_t plain_len;
  size_t consumed; /* bytes of in[] that the current plain text came from */
} sch_t;

/* Waits until a non-blocking socket (the transport makes its sockets so
 * under a process-wide time-out) can be read or written. */
static int wait_socket(SOCKET s, int for_write) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  return select(0, for_write ? NULL : &set, for_write ? &set : NULL, NULL, NULL) == 1;
}

static int send_all(SOCKET s, const void *p, size_t n) {
  const char *b = (const char *)p;
  while (n > 0) {
    int k = send(s, b, (int)n, 0);
    if (k == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK && wait_socket(s, 1)) continue;
    if (k <= 0) return 0;
    b += k;
    n -= (size_t)k;
  }
  return 1;
}

/* More bytes from the socket into in[]; 0 when the peer closed or failed
 * or the buffer is full. */
static int read_more(sch_t *t) {
  if (t->in_len >= sizeof t->in) return 0;
  int k;
  do k = recv(t->sock, (char *)t->in + t->in_len, (int)(sizeof t->in - t->in_len), 0);
  while (k == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK && wait_socket(t->sock, 0));
  if (k <= 0) return 0;
  t->in_len += (size_t)k;
  return 1;
}

static void drop_front(sch_t *t, size_t n) {
  memmove(t->in, t->in + n, t->in_len - n);
  t->in_len -= n;
}

static int handshake(sch_t *t, const char *host) {
  SCHANNEL_CRED cred;
  memset(&cred, 0, sizeof cred);
  cred.dwVersion = SCHANNEL_CRED_VERSION;
  cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  TimeStamp expiry;
  if (AcquireCredentialsHandleA(NULL, (LPSTR)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, NULL, &cred, NULL, NULL,
                                &t->cred, &expiry) != SEC_E_OK)
    return 0;
  t->have_cred = 1;
  const DWORD want = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                     ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
  int first = 1;
  for (int round = 0; round < 64; round++) {
    SecBuffer inb[2] = {{(unsigned long)t->in_len, SECBUFFER_TOKEN, t->in}, {0, SECBUFFER_EMPTY, NULL}};
    SecBufferDesc ind = {SECBUFFER_VERSION, 2, inb};
    SecBuffer outb[1] = {{0, SECBUFFER_TOKEN, NULL}};
    SecBufferDesc outd = {SECBUFFER_VERSION, 1, outb};
    DWORD got = 0;
    SECURITY_STATUS st = InitializeSecurityContextA(&t->cred, first ? NULL : &t->ctx, (SEC_CHAR *)host, want, 0, 0,
                                                    first ? NULL : &ind, 0, &t->ctx, &outd, &got, &expiry);
    if (first) t->have_ctx = 1;
    first = 0;
    if (outb[0].cbBuffer && outb[0].pvBuffer) {
      int sent = send_all(t->sock, outb[0].pvBuffer, outb[0].cbBuffer);
      FreeContextBuffer(outb[0].pvBuffer);
      if (!sent) return 0;
    }
    if (st == SEC_E_INCOMPLETE_MESSAGE) {
      if (!read_more(t)) return 0;
      continue;
    }
    if (st != SEC_E_OK && st != SEC_I_CONTINUE_NEEDED) return 0;
    /* What the token step did not use stays for the next step (or is
     * the first application record). */
    if (inb[1].BufferType == SECBUFFER_EXTRA && inb[1].cbBuffer <= t->in_len)
      drop_front(t, t->in_len - inb[1].cbBuffer);
    else if (t->in_len)
      t->in_len = 0;
    if (st == SEC_E_OK) return QueryContextAttributesA(&t->ctx, SECPKG_ATTR_STREAM_SIZES, &t->sizes) == SEC_E_OK;
    if (t->in_len == 0 && !read_more(t)) return 0;
  }
  return 0;
}

/* The PEM certificates of a file, in a memory store; null when the file
 * cannot be read or holds none. */
static HCERTSTORE load_trusted(const char *file) {
  FILE *f = fopen(file, "rb");
  if (!f) return NULL;
  char *text = NULL;
  size_t len = 0, cap = 0;
  for (;;) {
    if (len + 4096 + 1 > cap) {
      if (cap > (4u << 20)) break; /* a certificate file of 4 MB is enough */
      size_t ncap = cap ? cap * 2 : 8192;
      char *n = realloc(text, ncap);
      if (!n) break;
      text = n, cap = ncap;
    }
    size_t k = fread(text + len, 1, 4096, f);
    if (k == 0) break;
    len += k;
  }
  fclose(f);
  if (!text) return NULL;
  text[len] = 0;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, NULL);
  int count = 0;
  const char *begin = "-----BEGIN CERTIFICATE-----", *end = "-----END CERTIFICATE-----";
  for (char *p = strstr(text, begin); store && p; p = strstr(p, begin)) {
    char *e = strstr(p, end);
    if (!e) break;
    e += strlen(end);
    DWORD der_len = 0;
    if (CryptStringToBinaryA(p, (DWORD)(e - p), CRYPT_STRING_BASE64HEADER, NULL, &der_len, NULL, NULL) &&
        der_len) {
      BYTE *der = malloc(der_len);
      if (der && CryptStringToBinaryA(p, (DWORD)(e - p), CRYPT_STRING_BASE64HEADER, der, &der_len, NULL, NULL) &&
          CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, der_len, CERT_STORE_ADD_ALWAYS, NULL))
        count++;
      free(der);
    }
    p = e;
  }
  free(text);
  if (store && count == 0) {
    CertCloseStore(store, 0);
    store = NULL;
  }
  return store;
}

static int same_cert(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return a->cbCertEncoded == b->cbCertEncoded && memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

/* The issuer of a certificate among a store's, whose signature checks. */
static PCCERT_CONTEXT issuer_in(HCERTSTORE store, PCCERT_CONTEXT cert) {
  PCCERT_CONTEXT c = NULL;
  while (store && (c = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME,
                                                  &cert->pCertInfo->Issuer, c)) != NULL) {
    if (CryptVerifyCertificateSignatureEx(0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT, (void *)cert,
                                          CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT, (void *)c, 0, NULL))
      return c;
  }
  return NULL;
}

/* The server's chain (its certificate and those it sent) leads, with
 * valid dates and signatures, to a certificate of the trusted set. */
static int chain_trusted(PCCERT_CONTEXT server, HCERTSTORE trusted) {
  PCCERT_CONTEXT cur = CertDuplicateCertificateContext(server);
  int ok = 0;
  for (int depth = 0; cur && depth < MAX_DEPTH; depth++) {
    if (CertVerifyTimeValidity(NULL, cur->pCertInfo) != 0) break;
    PCCERT_CONTEXT t = NULL;
    int is_trusted = 0;
    while ((t = CertEnumCertificatesInStore(trusted, t)) != NULL)
      if (same_cert(t, cur)) {
        is_trusted = 1;
        CertFreeCertificateContext(t);
        break;
      }
    if (is_trusted) {
      ok = 1;
      break;
    }
    PCCERT_CONTEXT up = issuer_in(trusted, cur);
    if (up) {
      ok = CertVerifyTimeValidity(NULL, up->pCertInfo) == 0;
      CertFreeCertificateContext(up);
      break;
    }
    up = issuer_in(server->hCertStore, cur);
    if (up && same_cert(up, cur)) { /* self-signed and not trusted */
      CertFreeCertificateContext(up);
      break;
    }
    CertFreeCertificateContext(cur);
    cur = up;
  }
  if (cur) CertFreeCertificateContext(cur);
  return ok;
}

/* The certificate names the host: an address among its IP entries, a name
 * among its DNS names (without regard to case). */
static int names_host(PCCERT_CONTEXT cert, const char *host) {
  PCERT_EXTENSION ext = CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension,
                                          cert->pCertInfo->rgExtension);
  if (!ext) return 0;
  CERT_ALT_NAME_INFO *info = NULL;
  DWORD n = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData, ext->Value.cbData,
                           CRYPT_DECODE_ALLOC_FLAG, NULL, &info, &n))
    return 0;
  unsigned char addr[16];
  int alen = 0;
  if (inet_pton(AF_INET, host, addr) == 1) alen = 4;
  else if (inet_pton(AF_INET6, host, addr) == 1) alen = 16;
  wchar_t whost[256];
  if (!MultiByteToWideChar(CP_UTF8, 0, host, -1, whost, 256)) whost[0] = 0;
  int found = 0;
  for (DWORD i = 0; i < info->cAltEntry && !found; i++) {
    CERT_ALT_NAME_ENTRY *e = &info->rgAltEntry[i];
    if (alen && e->dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS)
      found = e->IPAddress.cbData == (DWORD)alen && memcmp(e->IPAddress.pbData, addr, (size_t)alen) == 0;
    else if (!alen && e->dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && whost[0])
      found = _wcsicmp(e->pwszDNSName, whost) == 0;
  }
  LocalFree(info);
  return found;
}

static int verify(sch_t *t, const char *cert, const char *host) {
  PCCERT_CONTEXT server = NULL;
  if (QueryContextAttributesA(&t->ctx, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) != SEC_E_OK || !server) return 0;
  HCERTSTORE trusted = load_trusted(cert);
  int ok = trusted && chain_trusted(server, trusted) && names_host(server, host && *host ? host : "localhost");
  if (trusted) CertCloseStore(trusted, 0);
  CertFreeCertificateContext(server);
  return ok;
}

static void free_session(sch_t *t) {
  if (t->have_ctx) DeleteSecurityContext(&t->ctx);
  if (t->have_cred) FreeCredentialsHandle(&t->cred);
  free(t);
}

int32_t vxSSL_client_open_host(int64_t theSocket, ssldata_t **ppssldata, const char *cert, const char *host) {
  if (!ppssldata) return TLS_FAILED;
  *ppssldata = NULL;
  sch_t *t = calloc(1, sizeof *t);
  ssldata_t *d = calloc(1, sizeof *d);
  if (!t || !d) {
    free(t);
    free(d);
    return TLS_FAILED;
  }
  t->sock = (SOCKET)theSocket;
  const char *name = host && *host ? host : "localhost";
  if (!handshake(t, name) || (cert && *cert && !verify(t, cert, name))) {
    free_session(t);
    free(d);
    return TLS_FAILED;
  }
  d->con = t;
  *ppssldata = d;
  return 0;
}

int32_t vxSSL_client_open(int64_t theSocket, ssldata_t **ppssldata, const char *cert) {
  return vxSSL_client_open_host(theSocket, ppssldata, cert, NULL);
}

void vxSSL_client_dispose(ssldata_t **ppssldata) {
  if (!ppssldata || !*ppssldata) return;
  sch_t *t = (*ppssldata)->con;
  if (t) {
    /* The close notification, sent when it can be made. */
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer b = {sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc bd = {SECBUFFER_VERSION, 1, &b};
    if (ApplyControlToken(&t->ctx, &bd) == SEC_E_OK) {
      SecBuffer outb = {0, SECBUFFER_TOKEN, NULL};
      SecBufferDesc outd = {SECBUFFER_VERSION, 1, &outb};
      DWORD got = 0;
      TimeStamp expiry;
      if (InitializeSecurityContextA(&t->cred, &t->ctx, NULL,
                                     ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM, 0, 0, NULL, 0,
                                     &t->ctx, &outd, &got, &expiry) == SEC_E_OK &&
          outb.pvBuffer) {
        send_all(t->sock, outb.pvBuffer, outb.cbBuffer);
        FreeContextBuffer(outb.pvBuffer);
      }
    }
    free_session(t);
  }
  free(*ppssldata);
  *ppssldata = NULL;
}

int64_t vxSSL_read(ssldata_t *s, void *buf, size_t n) {
  sch_t *t = s ? s->con : NULL;
  if (!t) return -1;
  while (t->plain_len == 0) {
    if (t->consumed) {
      drop_front(t, t->consumed);
      t->consumed = 0;
    }
    if (t->in_len == 0 && !read_more(t)) return 0;
    SecBuffer b[4] = {{(unsigned long)t->in_len, SECBUFFER_DATA, t->in},
                      {0, SECBUFFER_EMPTY, NULL},
                      {0, SECBUFFER_EMPTY, NULL},
                      {0, SECBUFFER_EMPTY, NULL}};
    SecBufferDesc bd = {SECBUFFER_VERSION, 4, b};
    SECURITY_STATUS st = DecryptMessage(&t->ctx, &bd, 0, NULL);
    if (st == SEC_E_INCOMPLETE_MESSAGE) {
      if (!read_more(t)) return t->in_len ? -1 : 0;
      continue;
    }
    if (st == SEC_I_CONTEXT_EXPIRED) return 0;
    if (st != SEC_E_OK) return -1;
    size_t extra = 0;
    for (int i = 0; i < 4; i++) {
      if (b[i].BufferType == SECBUFFER_DATA) {
        t->plain = b[i].pvBuffer;
        t->plain_len = b[i].cbBuffer;
      } else if (b[i].BufferType == SECBUFFER_EXTRA) {
        extra = b[i].cbBuffer;
      }
    }
    /* The record decrypted in place; what follows it is the next one. */
    t->consumed = t->in_len - extra;
  }
  size_t k = n < t->plain_len ? n : t->plain_len;
  memcpy(buf, t->plain, k);
  t->plain += k;
  t->plain_len -= k;
  return (int64_t)k;
}

int64_t vxSSL_write(ssldata_t *s, const void *buf, size_t n) {
  sch_t *t = s ? s->con : NULL;
  if (!t) return -1;
  size_t piece = n < t->sizes.cbMaximumMessage ? n : t->sizes.cbMaximumMessage;
  size_t total = t->sizes.cbHeader + piece + t->sizes.cbTrailer;
  unsigned char *msg = malloc(total);
  if (!msg) return -1;
  memcpy(msg + t->sizes.cbHeader, buf, piece);
  SecBuffer b[4] = {{t->sizes.cbHeader, SECBUFFER_STREAM_HEADER, msg},
                    {(unsigned long)piece, SECBUFFER_DATA, msg + t->sizes.cbHeader},
                    {t->sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, msg + t->sizes.cbHeader + piece},
                    {0, SECBUFFER_EMPTY, NULL}};
  SecBufferDesc bd = {SECBUFFER_VERSION, 4, b};
  int ok = EncryptMessage(&t->ctx, 0, &bd, 0) == SEC_E_OK &&
           send_all(t->sock, msg, b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer);
  free(msg);
  return ok ? (int64_t)piece : -1;
}

int32_t vxSSL_pending(ssldata_t *s) {
  sch_t *t = s ? s->con : NULL;
  return t ? (int32_t)t->plain_len : 0;
}

int32_t vxSSLthrdinit(void) { return 0; }
int32_t vxSSLthrdterm(void) { return 0; }
