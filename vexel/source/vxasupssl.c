/* The TLS client of a TCP session: the handshake with the trusted server
 * certificates, the server's name checked against its certificate, the
 * verification and handshake reports and the error log in the debug log. */
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxssl.h"

/* Opens a TLS 1.2 session over the caller's socket, then carries its reads and writes. An open
   loads the trust file, sets the verification rules, runs the handshake and writes a report; a
   step that fails after the context is requested goes through the error log, which also supplies
   the return code. The trust file name and the log name come from the calling thread's block,
   found through vxThrdGet. Logging is optional: with no log name the work goes on unrecorded. */
#define TLS_FAILED 1104
#define NAME_ROOM 256

static const char kDefaultCertFile[] = "vxsrvr.pem";

/* The pointer handed out belongs to the thread's block or is the constant default, so the caller
   must neither free nor change it. 516 means that the thread has no block, 540 that pp is null. */
VX_API int32_t vxSSLgetsrvcertfile(char **pp) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  if (!pp) return 540;
  *pp = g->ssslsrvcertfile ? g->ssslsrvcertfile : (char *)kDefaultCertFile;
  return 0;
}

/* The thread's own setting wins over the environment. An empty setting counts as none and falls
   through to VXSSL_DEBUG_LOG; if that is empty too, the result is null and logging is off. */
static const char *debug_log_name(void) {
  vxgvars *g = vxThrdGet();
  if (g && g->sssldbglog && *g->sssldbglog) return g->sssldbglog;
  const char *e = getenv("VXSSL_DEBUG_LOG");
  return e && *e ? e : NULL;
}

/* The size must cover the terminator: a name of 5 characters needs len 6, and len 5 returns 153
   with buf left empty. Having no log name is not an error: buf is empty and the result is 0. */
VX_API int32_t vxSSLgetdbglog(char *buf, int32_t len) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  if (!buf || len <= 0) return 540;
  const char *n = debug_log_name();
  size_t l = n ? strlen(n) : 0;
  buf[0] = 0;
  if (l + 1 > (size_t)len) return 153;
  if (l) memcpy(buf, n, l + 1);
  return 0;
}

/* The debug log opened for appending; null when there is none. */
static FILE *open_log(void) {
  const char *n = debug_log_name();
  return n ? fopen(n, "a") : NULL;
}

/* A long name is cut to the room given. The first byte is cleared beforehand so that a null name
   still yields a terminated, empty string. */
static void one_line(X509_NAME *nm, char out[NAME_ROOM]) {
  out[0] = 0;
  if (nm) X509_NAME_oneline(nm, out, NAME_ROOM);
  out[NAME_ROOM - 1] = 0;
}

/* OpenSSL calls this during the handshake with its verdict in ok. Both paths return that verdict
   unchanged, so logging never decides whether a certificate is accepted. */
int my_verify_callback(int ok, X509_STORE_CTX *ctx) {
  FILE *f = open_log();
  if (!f) return ok;
  X509 *cert = X509_STORE_CTX_get_current_cert(ctx);
  int err = X509_STORE_CTX_get_error(ctx);
  int depth = X509_STORE_CTX_get_error_depth(ctx);
  char subj[NAME_ROOM], iss[NAME_ROOM];
  one_line(cert ? X509_get_subject_name(cert) : NULL, subj);
  one_line(cert ? X509_get_issuer_name(cert) : NULL, iss);
  fprintf(f, "depth=%d %s\n", depth, subj);
  fprintf(f, "subject=[%s]\n", subj);
  fprintf(f, "issuer=[%s]\n", iss);
  if (!ok) fprintf(f, "verify error:num=%d:%s\n", err, X509_verify_cert_error_string(err));
  /* The BIO writes through f itself, so its output and the fprintf lines stay in order.
     BIO_NOCLOSE leaves the closing to fclose below. If b is null, only the dates are left out. */
  BIO *b = BIO_new_fp(f, BIO_NOCLOSE);
  switch (err) {
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    fprintf(f, "issuer= %s\n", iss);
    break;
  case X509_V_ERR_CERT_NOT_YET_VALID: case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    fprintf(f, "notBefore=");
    if (b && cert) ASN1_TIME_print(b, X509_get0_notBefore(cert)), (void)BIO_flush(b);
    fprintf(f, "\n");
    break;
  case X509_V_ERR_CERT_HAS_EXPIRED: case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
    fprintf(f, "notAfter=");
    if (b && cert) ASN1_TIME_print(b, X509_get0_notAfter(cert)), (void)BIO_flush(b);
    fprintf(f, "\n");
    break;
  default:
    break;
  }
  BIO_free(b);
  fprintf(f, "verify return:%d\n", ok);
  fclose(f);
  return ok;
}

/* Moves the thread's OpenSSL error queue to the log and turns its oldest entry into the return
   code; an empty queue gives 1104. The queue is cleared even without a log, since a stale entry
   would mislead a later SSL_get_error. */
VX_API int32_t vxSSL_log_errors(void) {
  /* Peeked before printing, because ERR_print_errors removes the entries it prints. */
  unsigned long first = ERR_peek_error();
  FILE *f = open_log();
  if (f) {
    time_t now = time(NULL);
    char when[64];
    fprintf(f, "=====\n%s\n", vxdate_r(&now, when));
    BIO *b = BIO_new_fp(f, BIO_NOCLOSE);
    if (b) ERR_print_errors(b), BIO_free(b);
    fclose(f);
  }
  ERR_clear_error();
  return first ? (int32_t)(uint32_t)(first & 0xFFFFFFFFu) : TLS_FAILED;
}

/* The handshake report: chain, server certificate, CA names, ciphers,
 * byte counts and the session (never its master key). */
static void report(SSL *con) {
  FILE *f = open_log();
  if (!f) return;
  BIO *b = BIO_new_fp(f, BIO_NOCLOSE);
  if (!b) {
    fclose(f);
    return;
  }
  char s[NAME_ROOM], i[NAME_ROOM];
  /* The chain is borrowed from con and must not be freed. The peer certificate further down comes
     with a reference of its own, which X509_free gives back at the end. */
  STACK_OF(X509) *chain = SSL_get_peer_cert_chain(con);
  BIO_printf(b, "---\nCertificate chain\n");
  for (int k = 0; chain && k < sk_X509_num(chain); k++) {
    X509 *c = sk_X509_value(chain, k);
    one_line(X509_get_subject_name(c), s);
    one_line(X509_get_issuer_name(c), i);
    BIO_printf(b, "%2d s:%s\n   i:%s\n", k, s, i);
  }
  BIO_printf(b, "---\n");
  X509 *peer = SSL_get1_peer_certificate(con);
  if (peer) {
    BIO_printf(b, "Server certificate\n");
    PEM_write_bio_X509(b, peer);
    one_line(X509_get_subject_name(peer), s);
    one_line(X509_get_issuer_name(peer), i);
    BIO_printf(b, "subject=%s\nissuer=%s\n", s, i);
  } else {
    BIO_printf(b, "no peer certificate available\n");
  }
  STACK_OF(X509_NAME) *cas = SSL_get_client_CA_list(con);
  if (cas && sk_X509_NAME_num(cas) > 0) {
    BIO_printf(b, "---\nAcceptable client certificate CA names\n");
    for (int k = 0; k < sk_X509_NAME_num(cas); k++) {
      one_line(sk_X509_NAME_value(cas, k), s);
      BIO_printf(b, "%s\n", s);
    }
  } else {
    BIO_printf(b, "---\nNo client certificate CA names sent\n");
  }
  char shared[4096];
  if (SSL_get_shared_ciphers(con, shared, sizeof shared) && shared[0]) {
    BIO_printf(b, "---\nCiphers common between both SSL endpoints:\n");
    int k = 0;
    for (char *p = shared; p && *p; k++) {
      char *colon = strchr(p, ':');
      size_t len = colon ? (size_t)(colon - p) : strlen(p);
      BIO_printf(b, "%.*s", (int)len, p);
      p = colon ? colon + 1 : NULL;
      if (p && *p) {
        int pad = 15 - (int)(len % 25);
        for (int q = 0; q < pad; q++) BIO_printf(b, " ");
        BIO_printf(b, (k % 3 == 2) ? "\n" : " ");
      }
    }
    BIO_printf(b, "\n");
  }
  BIO_printf(b, "---\nSSL handshake has read %lu bytes and written %lu bytes\n",
             (unsigned long)BIO_number_read(SSL_get_rbio(con)),
             (unsigned long)BIO_number_written(SSL_get_wbio(con)));
  const SSL_CIPHER *c = SSL_get_current_cipher(con);
  BIO_printf(b, "---\n%s, %s, Cipher is %s\n", SSL_session_reused(con) ? "Reused" : "New",
             SSL_get_version(con), c ? SSL_CIPHER_get_name(c) : "(NONE)");
  if (peer) {
    EVP_PKEY *k = X509_get0_pubkey(peer);
    if (k) BIO_printf(b, "Server public key is %d bit\n", EVP_PKEY_get_bits(k));
  }
  SSL_SESSION *sess = SSL_get_session(con);
  if (sess) {
    unsigned int idlen = 0;
    const unsigned char *id = SSL_SESSION_get_id(sess, &idlen);
    BIO_printf(b, "SSL-Session:\n    Protocol  : %s\n    Cipher    : %s\n    Session-ID: ",
               SSL_get_version(con), c ? SSL_CIPHER_get_name(c) : "(NONE)");
    for (unsigned int k = 0; k < idlen; k++) BIO_printf(b, "%02X", id[k]);
    BIO_printf(b, "\n    Start Time: %ld\n    Timeout   : %ld (sec)\n", (long)SSL_SESSION_get_time(sess),
               (long)SSL_SESSION_get_timeout(sess));
  }
  BIO_printf(b, "---\n");
  X509_free(peer);
  BIO_free(b);
  fclose(f);
}

/* Reads every PEM certificate of the file into the context's trust store:
 * 1 when at least one was read and all were added. */
static int load_trust(SSL_CTX *ctx, const char *file) {
  BIO *in = BIO_new_file(file, "r");
  if (!in) {
    ERR_raise(ERR_LIB_X509, ERR_R_SYS_LIB);
    return 0;
  }
  X509_STORE *st = SSL_CTX_get_cert_store(ctx);
  int count = 0, ok = 1;
  /* The end of the file shows up as a failed read with the reason PEM_R_NO_START_LINE. With two
     certificates the third read fails this way at count 2, the error is dropped and the result is
     1. At count 0 the same reason means a file without certificates, which fails. */
  for (;;) {
    X509 *x = PEM_read_bio_X509(in, NULL, NULL, NULL);
    if (!x) {
      unsigned long e = ERR_peek_last_error();
      if (count > 0 && ERR_GET_REASON(e) == PEM_R_NO_START_LINE) ERR_clear_error();
      else ok = 0, ERR_raise(ERR_LIB_X509, ERR_R_PEM_LIB);
      break;
    }
    /* The store takes its own reference, so x is released whether or not the add worked. */
    int added = X509_STORE_add_cert(st, x);
    X509_free(x);
    if (!added) {
      ok = 0;
      break;
    }
    count++;
  }
  BIO_free(in);
  return ok && count > 0;
}

/* Accepts a null pp and a session already disposed of, since the caller's pointer is nulled after
   the free. The socket was wrapped with BIO_NOCLOSE and stays open for the caller to close. */
VX_API void vxSSL_client_dispose(ssldata_t **pp) {
  ssldata_t *s = pp ? *pp : NULL;
  if (s) {
    if (s->con) {
      SSL_shutdown(s->con);
      SSL_free(s->con); /* frees the socket I/O object with it */
    }
    SSL_CTX_free(s->ctx);
    free(s);
    *pp = NULL;
  }
  ERR_clear_error();
}

/* On success the caller owns the session and ends it with vxSSL_client_dispose; on failure the
   pointer stays null. A null cert takes the thread's setting or the default file. An empty cert
   loads no trust file and turns off verification, the name check included. */
VX_API int32_t vxSSL_client_open_host(int64_t sock, ssldata_t **pp, const char *cert, const char *host) {
  if (!pp) return 540;
  *pp = NULL;
  if (!cert) {
    char *setting = NULL;
    int32_t e = vxSSLgetsrvcertfile(&setting);
    if (e) return e;
    cert = setting;
  }
  ssldata_t *s = calloc(1, sizeof *s);
  if (!s) return 82;
  ERR_clear_error();
  SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
  SSL *con = NULL;
  if (!ctx) goto fail;
  s->ctx = ctx;
  /* Minimum and maximum are equal, so a server that cannot speak TLS 1.2 fails the handshake. */
  if (!SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) ||
      !SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION))
    goto fail;
  SSL_CTX_set_options(ctx, SSL_OP_ALL | SSL_OP_NO_SSLv3 | SSL_OP_NO_COMPRESSION);
  int verify = cert && *cert;
  if (verify) {
    if (!load_trust(ctx, cert)) goto fail;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, my_verify_callback);
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, NULL);
  }
  con = SSL_new(ctx);
  if (!con) goto fail;
  s->con = con;
  if (verify && host && *host) {
    /* A certificate of a trusted issuer is not enough: it must name the
     * server the caller asked for (an address literal as an IP entry). */
    X509_VERIFY_PARAM *vp = SSL_get0_param(con);
    unsigned char a[16];
    /* The parsed bytes are not used; whether the text parses decides between the IP check and the
       name check. */
    int is_ip = inet_pton(AF_INET, host, a) == 1 || inet_pton(AF_INET6, host, a) == 1;
    /* Only the alternative names in the certificate count, never the subject's common name. A
       wildcard must fill a whole label: a pattern like db* matches nothing. */
    X509_VERIFY_PARAM_set_hostflags(vp, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS |
                                            X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    if (!(is_ip ? X509_VERIFY_PARAM_set1_ip_asc(vp, host) : X509_VERIFY_PARAM_set1_host(vp, host, 0)))
      goto fail;
  }
  BIO *sbio = BIO_new_socket((int)sock, BIO_NOCLOSE);
  if (!sbio) goto fail;
  s->sbio = sbio;
  /* From here con owns sbio, which serves both directions, and SSL_free releases it. */
  SSL_set_bio(con, sbio, sbio);
  /* Called once without a retry, so the socket must be blocking: a would-block result counts as a
     failure. */
  if (SSL_connect(con) != 1) goto fail;
  report(con);
  *pp = s;
  return 0;
fail:;
  /* The code is taken from the queue before the frees below can touch it. */
  int32_t r = vxSSL_log_errors();
  if (con) SSL_free(con);
  if (ctx) SSL_CTX_free(ctx);
  free(s);
  return r;
}

/* With a null host the name comparison is skipped and only the issuer chain is verified. */
VX_API int32_t vxSSL_client_open(int64_t sock, ssldata_t **pp, const char *cert) {
  return vxSSL_client_open_host(sock, pp, cert, NULL);
}

/* Follows the read() convention: a positive count, 0 once the server has sent its close notice, or
   -1 with errno set. EAGAIN asks for a repeat, EIO means that the session failed. */
VX_API int64_t vxSSL_read(ssldata_t *s, void *buf, size_t n) {
  /* SSL_read takes an int, so a larger request is clipped and the caller gets a short count. */
  int r = SSL_read(s->con, buf, (int)(n > 0x7fffffff ? 0x7fffffff : n));
  if (r > 0) return r;
  int e = SSL_get_error(s->con, r);
  if (e == SSL_ERROR_ZERO_RETURN) return 0;
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    errno = EAGAIN;
    return -1;
  }
  if (e == SSL_ERROR_SSL) vxSSL_log_errors();
  /* Set after the logging, whose file calls may change errno. */
  errno = EIO;
  return -1;
}

/* After EAGAIN the caller must repeat the call with the same data and length, because OpenSSL may
   already have encrypted the record. */
VX_API int64_t vxSSL_write(ssldata_t *s, const void *buf, size_t n) {
  int r = SSL_write(s->con, buf, (int)(n > 0x7fffffff ? 0x7fffffff : n));
  if (r > 0) return r;
  int e = SSL_get_error(s->con, r);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    errno = EAGAIN;
    return -1;
  }
  if (e == SSL_ERROR_SSL) vxSSL_log_errors();
  errno = EIO;
  return -1;
}

/* Counts bytes already decrypted inside con. Polling the socket does not show them, so a caller
   should ask here before it waits. */
VX_API int32_t vxSSL_pending(ssldata_t *s) { return s && s->con ? SSL_pending(s->con) : 0; }

/* Returns the state found on entry and logs the message only when that was 0: the first call gives
   0, later ones -1. vxThrdClr does not carry the state over, so a cleared block starts again at 0. */
VX_API int32_t vxssl_showerror(void) {
  vxgvars *g = vxThrdGet();
  if (!g) return 0;
  int32_t was = g->svxssl_avail;
  if (was == 0) {
    g->svxssl_avail = -1;
    if (g->svxssl_errmsg[0]) vxrcvlog(g->svxssl_errmsg, 0);
  }
  return was;
}
