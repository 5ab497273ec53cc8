/* Logon and logoff of a connection: the server name and the transport, the
 * two logon blocks, the password exchange, the server's version word and
 * attributes; the dispatcher's logon step that sizes the file tables. */
#include <arpa/inet.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "internal/vxappx.h"
#include "internal/vxcluster.h"
#include "internal/vxfile.h"
#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcluster.h"
#include "vexel/vxdigest.h"
#include "vexel/vxnlib.h"
#include "vexel/vxopt.h"
#include "vexel/vxcrt.h"
#include "vexel/vxrandom.h"
#include "vexel/vxcipher.h"
#include "vexel/vxssl.h"
#include "vexel/vxsess.h"
#include <stdio.h>

#include <openssl/bn.h>

#define CLIENT_API_VERSION 236
#define LOGON_BLOCK 128
#define CHALLENGE 68
#define ANSWER 72
#define NOT_941 942
#define KA_MIN_PRIME 128  /* bytes of the key-agreement prime a server may use */
#define KA_MAX_PRIME 1024

static void sha512(const unsigned char *a, unsigned na, const unsigned char *b, unsigned nb,
                   unsigned char out[64]) {
  SHA2CTX c;
  SHA2Init(&c, 64);
  SHA2Update(&c, a, na);
  SHA2Update(&c, b, nb);
  SHA2Final(out, &c);
  vx_wipe(&c, sizeof c);
}

static int32_t np_read(SrvrGbls *G, lqmsg *q, void *b, int32_t n, int32_t *got) {
  return q->lcommcmds->NpREAD(G, q->lhdl, b, n, NULL, n, got);
}

static int32_t np_write(SrvrGbls *G, lqmsg *q, void *b, int32_t n) {
  int32_t sent = 0;
  int32_t rc = q->lcommcmds->NpWRITE(G, q->lhdl, b, n, NULL, n, &sent);
  return rc ? rc : sent < n ? 127 : 0;
}

/* The hashed answer: SHA-512(SHA-512(salt || password) || nonce), then
 * 0x01000774 and the bytes 12, 0, 2, 0. */
static void hashed_answer(const unsigned char *ch, const char *pw, size_t pwlen,
                          unsigned char H[64], unsigned char *answer) {
  sha512(ch + 4, 32, (const unsigned char *)pw, (unsigned)pwlen, H);
  sha512(H, 64, ch + 36, 32, answer);
  vx_put_le32(answer + 64, 0x01000774u);
  answer[68] = 12, answer[69] = 0, answer[70] = 2, answer[71] = 0;
}

static int random_bytes(unsigned char *b, int n) {
  RNGCTX r;
  if (!RNGInit(&r)) return 0;
  RNGRead(&r, b, n);
  RNGFinal(&r);
  return 1;
}

static uint32_t word_in(const unsigned char *b, int big) {
  return big ? (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3] : vx_le32(b);
}

/* Key agreement: the server's group and value, our value, and the password
 * (with the answer's words and the identification block) encrypted under
 * SHA-256 of the shared secret with AES-256-GCM. H receives
 * SHA-512(secret || password) for the session secret. Every copy of the
 * password and of the secret is wiped on the way out. */
static int16_t key_agreement(SrvrGbls *G, lqmsg *q, const unsigned char *ch, const char *pw,
                             size_t pwlen, vxgvars *g, unsigned char H[64]) {
  if (!g->svxsslinf.svxsslenabled) {
    int32_t e = vxinitsslsupport(&g->svxsslinf);
    if (e) {
      vxssl_showerror();
      return (int16_t)e;
    }
  }
  int big = ch[4] && ch[4] != 2;
  uint32_t N = word_in(ch + 6, big);
  /* The server's length decides an allocation: a prime outside the sizes
   * a server may choose, or a length not made of it, ends the exchange. */
  uint32_t L = (N - 1) / 2;
  if (N < 1 + 2 * KA_MIN_PRIME || N > 1 + 2 * KA_MAX_PRIME || N != 1 + 2 * L) return 959;
  int32_t cid = (ch[1] & 0x80) && g->spcidblk && g->scidblklen > 0 ? g->scidblklen : 0;
  int32_t S = (ch[1] & 0x80) ? ANSWER + cid : 144;
  int32_t E = (S + 15) & ~15;
  size_t M = (size_t)L + (size_t)E + 77;
  int16_t err = 0;
  unsigned char sw[4], *params = NULL, *msg = NULL, *secret = NULL;
  unsigned char key[32], iv[12], priv[KA_MAX_PRIME];
  BN_CTX *bc = NULL;
  BIGNUM *gen = NULL, *p = NULL, *y = NULL, *x = NULL, *pub = NULL, *sec = NULL, *lim = NULL;
  PXDCTX cx;
  int cx_made = 0;
  memset(&cx, 0, sizeof cx);
  if (big) sw[0] = (unsigned char)(S >> 24), sw[1] = (unsigned char)(S >> 16), sw[2] = (unsigned char)(S >> 8), sw[3] = (unsigned char)S;
  else vx_put_le32(sw, (uint32_t)S);
  if (np_write(G, q, sw, 4)) return 127;
  params = malloc(N);
  msg = calloc(1, M);
  secret = calloc(1, L);
  bc = BN_CTX_new();
  gen = BN_new(), x = BN_new(), pub = BN_new(), sec = BN_new(), lim = BN_new();
  if (!params || !msg || !secret || !bc || !gen || !x || !pub || !sec || !lim) {
    err = 82;
    goto done;
  }
  int32_t got = 0;
  int32_t rc = np_read(G, q, params, (int32_t)N, &got);
  if (rc) {
    err = (int16_t)rc;
    goto done;
  }
  if ((uint32_t)got != N) {
    err = 128;
    goto done;
  }
  p = BN_bin2bn(params + 1, (int)L, NULL);
  y = BN_bin2bn(params + 1 + L, (int)L, NULL);
  if (!p || !y || !BN_set_word(gen, params[0])) {
    err = 82;
    goto done;
  }
  /* The server's value must lie in 2 .. p - 2: 0, 1 and p - 1 (and
   * anything past the prime) would force the shared secret. */
  if (!BN_sub(lim, p, BN_value_one()) || BN_cmp(y, BN_value_one()) <= 0 || BN_cmp(y, lim) >= 0) {
    err = 980;
    goto done;
  }
  if (!random_bytes(priv, (int)L - 1)) {
    err = 82;
    goto done;
  }
  priv[L - 2] &= 0x7F;
  priv[L - 1] = 0;
  if (!BN_bin2bn(priv, (int)L, x) || !BN_mod_exp(pub, gen, x, p, bc) || !BN_mod_exp(sec, y, x, p, bc) ||
      BN_bn2binpad(pub, msg, (int)L) < 0 || BN_bn2binpad(sec, secret, (int)L) < 0) {
    err = 980;
    goto done;
  }
  {
    SHA2CTX d;
    SHA2Init(&d, 32);
    SHA2Update(&d, secret, L);
    SHA2Final(key, &d);
  }
  if (!random_bytes(iv, sizeof iv)) {
    err = 82;
    goto done;
  }
  if (PXDInit(&cx, CIPHER_AES, CIPHER_OPENSSL | CIPHER_GCM, key, 32, iv, 12) != CIPHER_OK) {
    err = 606;
    goto done;
  }
  cx_made = 1;
  unsigned char *plain = msg + L;
  memcpy(plain, pw, pwlen);
  vx_put_le32(plain + 64, 0x01000774u);
  plain[68] = 12, plain[69] = 0, plain[70] = 2, plain[71] = 0;
  if (cid) memcpy(plain + ANSWER, g->spcidblk, (size_t)cid);
  sha512(plain, (unsigned)E, NULL, 0, plain + E);
  if (PXDEncrypt(&cx, plain, E) != CIPHER_OK || PXDEncrypt(&cx, plain + E, 64) != CIPHER_OK) {
    err = 606;
    goto done;
  }
  msg[L + E + 64] = 2;
  memcpy(msg + L + E + 65, iv, 12);
  if (np_write(G, q, msg, (int32_t)M)) {
    err = 127;
    goto done;
  }
  sha512(secret, L, (const unsigned char *)pw, (unsigned)pwlen, H);
done:
  if (cx_made) PXDFinal(&cx);
  vx_wipe(&cx, sizeof cx);
  if (msg) vx_wipe(msg, M);
  if (secret) vx_wipe(secret, L);
  vx_wipe(priv, sizeof priv), vx_wipe(key, sizeof key);
  free(msg), free(secret), free(params);
  BN_clear_free(x), BN_clear_free(sec);
  BN_free(gen), BN_free(p), BN_free(y), BN_free(pub), BN_free(lim);
  BN_CTX_free(bc);
  return err;
}

VX_API int16_t logonhash(void *pGlobals, lqmsg *q, void *logon, vxgvars *state) {
  SrvrGbls *G = pGlobals;
  unsigned char *lb = logon;
  char pw[65] = {0};
  unsigned char H[64], answer[ANSWER];
  int16_t err = 0;
  if (state == (vxgvars *)1) {
    /* Compute mode: the challenge is in the parameters, the user and
     * password in the header; the answer goes right after the challenge. */
    if (!(lb[1] & 0x08)) return 959;
    size_t n = q->lusid[0] && strncasecmp(q->lusid, "anonymous", 32) ? strnlen(q->luswd, 10) : 0;
    memcpy(pw, q->luswd, n);
    hashed_answer(lb, pw, n, H, lb + CHALLENGE);
    vx_wipe(pw, sizeof pw), vx_wipe(H, sizeof H);
    return 0;
  }
  const char *user = (const char *)lb + 16;
  size_t n = strnlen(user, 32) && strncasecmp(user, "anonymous", 32) ? strnlen((const char *)lb + 48, 64) : 0;
  memcpy(pw, lb + 48, n);
  unsigned char ch[CHALLENGE];
  int32_t got = 0, rc;
  if (G && G->ntpProtocol == 100) {
    unsigned char w[2];
    rc = np_read(G, q, w, 2, &got);
    if (rc || got != 2) {
      err = 128;
      goto done;
    }
    if ((int16_t)vx_le16(w) != -941) {
      err = NOT_941;
      goto done;
    }
  }
  rc = np_read(G, q, ch, CHALLENGE, &got);
  if (rc) {
    err = got ? 959 : (int16_t)rc;
    goto done;
  }
  if (got == 0) goto done; /* no password step */
  if (got == 2) {
    int16_t v = (int16_t)vx_le16(ch);
    err = v > 0 ? v : NOT_941;
    goto done;
  }
  if (got != CHALLENGE || ch[0] != 2) {
    err = 959;
    goto done;
  }
  if ((ch[1] & 0x80) && state && state->scidblklen < 0) {
    err = 749;
    goto done;
  }
  vxlogoncb cb = state ? (vxlogoncb)state->svxlshfnc : NULL;
  if (cb) {
    /* The instance's own answer: the callback sees exactly the 72-byte
     * area, so that it cannot write into what follows it. */
    unsigned char area[ANSWER];
    memset(area, 0, sizeof area);
    char uid[33] = {0};
    memcpy(uid, user, strnlen(user, 32));
    int32_t r = cb(ch, area, uid, pw);
    memcpy(answer, area, ANSWER);
    vx_wipe(area, sizeof area);
    if (r) {
      err = (int16_t)r;
      goto done;
    }
    sha512(ch + 4, 32, (const unsigned char *)pw, (unsigned)n, H); /* the session secret's base */
  } else if (ch[1] & 0x08) {
    hashed_answer(ch, pw, n, H, answer);
  } else if (ch[1] & 0x10) {
    err = 1160;
    goto done;
  } else if (!(ch[1] & 0x20)) {
    err = 959;
    goto done;
  } else if (ch[5] != 3) {
    err = 1179;
    goto done;
  } else if (!state) {
    err = 516;
    goto done;
  } else {
    err = key_agreement(G, q, ch, pw, n, state, H);
    if (err) goto done;
  }
  if (!cb && !(ch[1] & 0x08)) {
    /* the encrypted message was the answer */
  } else {
    /* the identification block goes behind the answer when the challenge
     * asks for it and the block has a size */
    int32_t cid = (ch[1] & 0x80) && state && state->spcidblk && state->scidblklen > 0 ? state->scidblklen : 0;
    unsigned char *msg = malloc((size_t)ANSWER + (size_t)cid);
    if (!msg) {
      err = 82;
      goto done;
    }
    memcpy(msg, answer, ANSWER);
    if (cid) memcpy(msg + ANSWER, state->spcidblk, (size_t)cid);
    rc = np_write(G, q, msg, ANSWER + cid);
    free(msg);
    if (rc) {
      err = 127;
      goto done;
    }
  }
  {
    RNGCTX r;
    unsigned char R[32];
    if (!RNGInit(&r)) {
      err = 82;
      goto done;
    }
    RNGRead(&r, R, 32);
    RNGFinal(&r);
    memcpy(state->svxurn, R, 32);
    sha512(R, 32, H, 64, state->svxuhp);
    vx_wipe(R, sizeof R);
  }
done:
  vx_wipe(pw, sizeof pw), vx_wipe(H, sizeof H), vx_wipe(answer, sizeof answer);
  return err;
}

/* Loads the transport named into the slot: a transport record with its
 * pipe table and service callbacks; 0 when none can be made. */
static void svc_defer(int32_t ms) { usleep((useconds_t)ms * 1000); }
static void *svc_alloc(uint32_t count, uint32_t size) { return calloc(count, size); }
static void *svc_getmem(uint32_t size) { return calloc(1, size); }
static void svc_revobj(void *p, int32_t len) {
  vxgvars *g = vxThrdGet();
  if (g && vx_order_differs(g)) revobj(p, len);
}

/* Protocol names, matched whole and case-sensitively in this order: the
 * protocol number, the text recorded (null: the name itself) and whether
 * the pipe table's init runs at once. Any other name is protocol 0. */
static const struct {
  const char *name;
  int32_t protocol;
  const char *text;
  int init;
} kProtocols[] = {
    {"F_TCPIP", 100, NULL, 0},          {"FSTCPIP", 100, NULL, 0},
    {"FSHAREMM", 400, NULL, 0},         {"FUNXMSGS", 500, NULL, 0},
    {"SHARED_MEMORY", 4, "SHARED_MEMORY", 1}, {"SHARED", 4, "SHARED_MEMORY", 1},
    {"SHM", 4, "SHARED_MEMORY", 1},     {"SM", 4, "SHARED_MEMORY", 1},
    {"NETBIOS", 3, "NETBIOS", 1},       {"NB", 3, "NETBIOS", 1},
    {"TCPIP", 1, "TCPIP", 1},           {"TCP/IP", 1, "TCPIP", 1},
    {"TCP", 1, "TCPIP", 1},             {"SPX", 2, "SPX", 1},
    {"FNVEXELP", 1, "TCPIP", 1},
};

VX_API SrvrGbls *vxCommLoad(void **slot, const char *name) {
  vxgvars *g = vxThrdGet();
  if (g) g->suerr_cod = 0;
  if (!name) name = "";
  SrvrGbls *G = calloc(1, sizeof *G);
  if (!G) return NULL;
  *slot = G;
  SrvrFuncStruct *cb = calloc(1, sizeof *cb);
  G->srv_callBackCmds = cb;
  if (!cb) return NULL;
  cb->SvDEFER = svc_defer, cb->SvMBALLC = svc_alloc, cb->SvMBFREE = free;
  cb->SvGETMEM = svc_getmem, cb->SvPUTMEM = free, cb->SvREVOBJ = svc_revobj;
  int32_t protocol = 0;
  const char *text = name;
  int init = 0;
  for (size_t i = 0; i < sizeof kProtocols / sizeof kProtocols[0]; i++)
    if (!strcmp(name, kProtocols[i].name)) {
      protocol = kProtocols[i].protocol, init = kProtocols[i].init;
      if (kProtocols[i].text) text = kProtocols[i].text;
      break;
    }
  G->ntpProtocol = protocol;
  strncpy(G->ProtocolText, text, sizeof G->ProtocolText - 1);
  if (!vxNpGlobals(G)) return NULL;
  if (init && G->com_cmds->NpINIT) G->com_cmds->NpINIT(G);
  return G;
}

VX_API void vxCommUnload(void **slot) {
  SrvrGbls *G = slot ? *slot : NULL;
  if (!G) return;
  if (G->com_cmds) {
    if (G->com_cmds->NpSTOP) G->com_cmds->NpSTOP(G);
    free(G->com_cmds);
  }
  free(G->srv_callBackCmds);
  free(G);
  *slot = NULL;
}

VX_API int32_t ntlogoff(void **slot, lqmsg *msg, vxgvars *state) {
  (void)state;
  SrvrGbls *G = slot ? *slot : NULL;
  if (msg && msg->lhdl && msg->lcommcmds && msg->lcommcmds->NpCLOSE) msg->lcommcmds->NpCLOSE(G, msg->lhdl);
  if (msg) msg->lhdl = 0, msg->lcommcmds = NULL; /* the table goes with the transport */
  vxCommUnload(slot);
  return 0;
}

/* One connect attempt over the protocol given; the pipe code. */
static int32_t connect_once(vxgvars *g, void **slot, const char *transport, char *name, lqmsg *q) {
  vxsetcommfnptrs(&g->svxcommfns, 0);
  memset(&g->svxcommfns, 0, sizeof g->svxcommfns);
  SrvrGbls *G = vxCommLoad(slot, transport);
  if (!G) return 143;
  vxsetcommfnptrs(&g->svxcommfns, G->ntpProtocol);
  q->lcommcmds = G->com_cmds;
  if (G->com_cmds->NpSTART(G, name, NULL)) return 143;
  uint16_t h = 0;
  int32_t action = 0;
  int32_t rc = G->com_cmds->NpOPEN(G, name, &h, &action, 0, G->ntpProtocol, 0, 0, &q->lctusrbuf);
  if (rc == 0 && action == 1) {
    q->lhdl = h;
    return 0;
  }
  return rc ? rc : 132;
}

VX_API int32_t ntlogon(void **slot, char *servname, lqmsg *q, void *logon, vxgvars *g) {
  char name[260], full[260];
  const char *proto = "";
  if (!servname || !*servname) {
    strcpy(name, "PLEXIDORS");
    proto = "F_TCPIP";
  } else {
    /* The caller's text loses its protocol part: the separator becomes the
     * terminator. */
    char *sep = strchr(servname, '^');
    if (!sep) sep = strchr(servname, ':');
    if (sep) {
      *sep = 0;
      proto = sep + 1;
    }
    strncpy(name, servname, 255);
    name[255] = 0;
  }
  int tls = 0, tcp_only = 0, shm_only = 0;
  if (!strcasecmp(proto, "F_TCPIP")) tcp_only = 1;
  else if (!strcasecmp(proto, "FSSLTCP")) tcp_only = 1, tls = 1;
  else if (!strcasecmp(proto, "FSHAREMM")) shm_only = 1;
  else if (*proto) return g->suerr_cod = 143;
  char *at = strchr(name, '@');
  const char *host = at ? at + 1 : "";
  if (name[0] == '@' || !name[0]) {
    memmove(name + 9, name, strlen(name) + 1);
    memcpy(name, "PLEXIDORS", 9);
    at = strchr(name, '@');
    host = at ? at + 1 : "";
  }
  strcpy(full, name);
  int32_t err, shm_err = 0;
  if (!tcp_only && chkloclconn(host)) {
    char local[260];
    strcpy(local, name);
    char *a = strchr(local, '@');
    if (a) *a = 0;
    err = connect_once(g, slot, "FSHAREMM", local, q);
    if (!err) goto connected;
    ntlogoff(slot, q, g);
    if (shm_only || (err != 841 && err != 132)) return g->suerr_cod = (int16_t)err;
    shm_err = err;
  } else if (shm_only) {
    return g->suerr_cod = 132;
  }
  err = connect_once(g, slot, "F_TCPIP", full, q);
  if (err) {
    if (err == 132 && shm_err) err = shm_err;
    if (err == 132) err = 133;
    return g->suerr_cod = (int16_t)err;
  }
connected:;
  SrvrGbls *G = *slot;
  q->ltask = (int16_t)(g->svxspclogon | CLIENT_API_VERSION);
  int32_t size = 0;
  if (!G->com_cmds->NpPACKSIZ(G, 0, &size) || size <= 0) return g->suerr_cod = 132;
  q->lsize = size;
  if (q->lctusrbuf) {
    g->svxusrbuf = q->lctusrbuf;
    q->lrsvd++;
  } else {
    g->svxusrbuf = q->lctusrbuf = calloc(1, (size_t)size + 1);
    if (!g->svxusrbuf) return g->suerr_cod = 132;
  }
  g->svx_uflvr = 2, g->svx_ualgn = 8, g->svx_upntr = 8;
  q->lflvr = 2, q->lalgn = 8;
  unsigned char b[LOGON_BLOCK];
  memset(b, 0, sizeof b);
  vx_put_le32(b + 48, 1);
  vx_put_le32(b + 52, g->spcidblk && g->scidblklen > 0 ? (uint32_t)g->scidblklen : 0);
  vx_put_le32(b + 56, tls ? 3 : 1);
  vx_put_le32(b + 60, q->lmode == 2 ? (uint32_t)q->lrsv1 : 0);
  vx_put_le32(b + 68, (uint32_t)q->lsize);
  vx_put_le16(b + 72, q->lmode == 2 ? (uint16_t)q->lerrc : 0);
  vx_put_le16(b + 74, (uint16_t)q->lmode);
  vx_put_le16(b + 82, (uint16_t)(g->svxspclogon | CLIENT_API_VERSION | 0x0C00));
  b[84] = 2, b[85] = 8;
  if (!tls) memcpy(b + 86, q->lusid, 32); /* under TLS the user id waits for the handshake */
  int32_t sent = 0;
  if (G->com_cmds->NpWRITE(G, q->lhdl, b, LOGON_BLOCK, NULL, LOGON_BLOCK, &sent)) return g->suerr_cod = 162;
  if (sent < LOGON_BLOCK) return g->suerr_cod = 127;
  if (tls && !q->lrsvd) {
    sessblk *s = g->svxcommfns.CmVALID ? g->svxcommfns.CmVALID(G, q->lhdl) : NULL;
    if (at_SessionSSLOpen(G, s)) return g->suerr_cod = 1104;
    memcpy(b + 86, q->lusid, 32);
    if (G->com_cmds->NpWRITE(G, q->lhdl, b, LOGON_BLOCK, NULL, LOGON_BLOCK, &sent) || sent < LOGON_BLOCK)
      return g->suerr_cod = 162;
  }
  err = logonhash(G, q, logon, g);
  if (err) return g->suerr_cod = (int16_t)err;
  unsigned char vw[2];
  int32_t got = 0;
  if (np_read(G, q, vw, 2, &got) || got != 2) return g->suerr_cod = 128;
  int16_t ver = (int16_t)vx_le16(vw);
  g->svxsrvver = ver;
  if (ver == 0) return 0;
  if (ver > 0) return g->suerr_cod = ver;
  int32_t v = -ver;
  g->svxsrvopt = v;
  g->svxsrvver = (int16_t)-(v & 0x1F);
  int huge = (v & 0x40) != 0;
  g->svxhugflg = huge;
  g->svxreqsiz = huge ? 48 : 24, g->svxrspsiz = huge ? 56 : 32;
  g->svxinpoff = huge ? 64 : 40, g->svxoutoff = huge ? 72 : 48;
  memset(b, 0, sizeof b);
  memcpy(b, g->svxnodnam, 32);
  b[33] = 8, b[34] = 8;
  uint32_t cap = 0x34578;
  if (g->sreploptions & 0x2) cap |= 0x80;
  if (g->sreploptions & 0x8) cap |= 0x800;
  if (g->sreploptions & 0x10) cap |= 0x2000;
  if (g->sreploptions & 0x20) cap |= 0x80000;
  if (g->sconnoptions & 0x2) cap |= 0x40000;
  if (g->sconnoptions & 0x1) cap |= 0x8000;
  vx_put_le32(b + 56, cap);
  b[60] = 2;
  b[61] = g->skobdrvflavor;
  vx_put_le32(b + 64, 255);
  if (np_write(G, q, b, LOGON_BLOCK)) return g->suerr_cod = 128;
  if (np_read(G, q, b, LOGON_BLOCK, &got) || got == 0) return g->suerr_cod = 128;
  g->svxnusers = (int32_t)vx_le32(b + 4);
  memcpy(g->svxsflvr, b + 8, 8);
  if (vx_order_differs(g)) {
    revlng(b + 20, 1);
    revlng(b + 24, 1);
  }
  g->svxsrbytatr = vx_le32(b + 20);
  if (G->ntpProtocol == 400 && (g->svxsrbytatr & 0x1)) {
    sessblk *s = g->svxcommfns.CmVALID ? g->svxcommfns.CmVALID(G, q->lhdl) : NULL;
    if (s) s->lsttick |= 0x26; /* spin-waits, suspended until the server allows them */
  }
  int32_t status = (int32_t)vx_le32(b + 24);
  if (status != 0 && status != 255) return g->suerr_cod = 1165;
  if (!(g->svxsrbytatr & 0x1000000)) return g->suerr_cod = 1139;
  if (!(g->svxsrbytatr & 0x40)) g->svxstat4 |= 0x80000;
  if (g->svxsrvopt & 0x800) {
    sessblk *s = g->svxcommfns.CmVALID ? g->svxcommfns.CmVALID(G, q->lhdl) : NULL;
    if (s) s->deadClient = 2;
  }
  return 0;
}

/* The older logon: the transport is whatever the protocol text names, in
 * the slot given; the flavour comes from the header; a logon block without
 * the identification length, TLS word and stop value, and without 0x0C00
 * in the task word; the version word read after the password exchange is
 * the end of it. */
VX_API int32_t ntlogon0(void **slots, int32_t index, char *servname, lqmsg *q, void *logon, vxgvars *g) {
  if (!slots || !q || !g || index < 0) return 540;
  void **slot = slots + index;
  char name[260];
  const char *transport = "F_TCPIP";
  if (!servname || !*servname) {
    strcpy(name, "PLEXIDORS");
    transport = "TCPIP";
  } else {
    char *sep = strchr(servname, '^');
    if (!sep) sep = strchr(servname, ':');
    if (sep) {
      *sep = 0;
      if (sep[1]) transport = sep + 1;
    }
    if (!servname[0] || servname[0] == '@') {
      snprintf(name, sizeof name, "PLEXIDORS%.250s", servname);
    } else {
      strncpy(name, servname, 255);
      name[255] = 0;
    }
  }
  int32_t err = connect_once(g, slot, transport, name, q);
  if (err) {
    if (err == 132) err = 133;
    return g->suerr_cod = (int16_t)err;
  }
  SrvrGbls *G = *slot;
  q->ltask = (int16_t)(g->svxspclogon | CLIENT_API_VERSION);
  int32_t size = 0;
  if (!G->com_cmds->NpPACKSIZ(G, 0, &size) || size <= 0) return g->suerr_cod = 132;
  q->lsize = size;
  if (q->lctusrbuf) {
    g->svxusrbuf = q->lctusrbuf;
    q->lrsvd++;
  } else {
    g->svxusrbuf = q->lctusrbuf = calloc(1, (size_t)size + 1);
    if (!g->svxusrbuf) return g->suerr_cod = 132;
  }
  g->svx_uflvr = q->lflvr, g->svx_ualgn = q->lalgn, g->svx_upntr = 8;
  unsigned char b[LOGON_BLOCK];
  memset(b, 0, sizeof b);
  vx_put_le32(b + 48, 1);
  vx_put_le32(b + 68, (uint32_t)q->lsize);
  vx_put_le16(b + 72, q->lmode == 2 ? (uint16_t)q->lerrc : 0);
  vx_put_le16(b + 74, (uint16_t)q->lmode);
  vx_put_le16(b + 82, (uint16_t)(g->svxspclogon | CLIENT_API_VERSION));
  b[84] = (unsigned char)q->lflvr, b[85] = (unsigned char)q->lalgn;
  memcpy(b + 86, q->lusid, 32);
  int32_t sent = 0;
  if (G->com_cmds->NpWRITE(G, q->lhdl, b, LOGON_BLOCK, NULL, LOGON_BLOCK, &sent)) return g->suerr_cod = 162;
  if (sent < LOGON_BLOCK) return g->suerr_cod = 127;
  err = logonhash(G, q, logon, g);
  if (err) return g->suerr_cod = (int16_t)err;
  unsigned char vw[2];
  int32_t got = 0;
  if (np_read(G, q, vw, 2, &got) || got != 2) return g->suerr_cod = 128;
  int16_t ver = (int16_t)vx_le16(vw);
  if (ver > 0) return g->suerr_cod = ver;
  return 0;
}

/* The close of an inherited connection: the socket stays as it is for the
 * other process (no shut-down at close) and the close-all is answered
 * here (the lost-connection state keeps it from being sent), so the
 * server sees nothing from this process. */
VX_API int16_t CLCONN(void) {
  vxgvars *g = vxThrdGet();
  if (!g || !g->scommGbls[0]) return 0;
  SrvrGbls *G = g->scommGbls[0];
  lqmsg *q = g->svxlqmsg;
  if (q && q->lcommcmds && q->lcommcmds->NpSETATTR) {
    int32_t one = 1;
    q->lcommcmds->NpSETATTR(G, q->lhdl, 3, &one);
  }
  const int32_t lost = 0x4000000;
  int32_t had = g->svxstat4 & lost;
  g->svxstat4 |= lost;
  int16_t err = CLISAM();
  g->svxstat4 = (g->svxstat4 & ~lost) | had;
  if (err == 127) {
    err = 0;
    g->suerr_cod = 0;
  }
  return err;
}

void (*vx_logon_connected_hook)(void);

/* The dispatcher's logon step: the server chosen (cluster list, next
 * server), header, connection, password out of the caller's block. 0: the
 * logon call's own request follows. */
int16_t vx_logon_call(vxgvars *g, int16_t fn, int32_t filno, void *ptr1, int32_t *pl, void *ptr2,
                      int32_t *ps, int16_t mode) {
  unsigned char *lb = ptr1;
  if (!lb) return 540;
  vxi_apvr |= 0x3000;
  if (fn & 0x100) g->svxisam_flg = 1;
  int32_t (*init_cb)(void *) = (int32_t (*)(void *))g->intcalbak;
  if (!init_cb || init_cb(lb) < 0) vxsysint(lb);
  g->svxops = 0;
  vxClusterState *cs = &g->clusterState;
  char *servname = (char *)lb + 112;
  if (!vx_logon_redirected()) {
    if (cs->serverConnectionAttempted)
      memset(cs->serverConnectionAttempted, 0, (size_t)cs->numberOfServers);
    if (!cs->currentDbEngine || !cs->serverListJsonObject) {
      vx_cluster_diag(g, CLIENT_CLUSTER_DIAG_CONNECT_TO_SPECIFIED_SERVER, servname);
    } else {
      char name[256];
      if (getFailoverServerName(g, 1, name) == 0) {
        memcpy(servname, name, strlen(name) + 1);
        vx_cluster_diag(g, CLIENT_CLUSTER_DIAG_CONNECT_TO_CURRENT_SERVER, servname);
      }
    }
  }
  /* the password stays for the logons this call may repeat */
  vx_logon_keep(fn, filno, ptr1, pl, ptr2, ps, mode, lb + 48);
  int16_t userprof = (int16_t)vx_le16(lb + 2);
  int first = 1, repeats = 0;
  int32_t err;
  for (;;) {
    lqmsg *q = calloc(1, sizeof *q);
    if (!q) {
      vx_wipe(lb + 48, 64);
      return 132;
    }
    q->lmode = (int16_t)(4 | (userprof & 0x1000 ? 0x10 : 0) | (g->sconnoptions & 0x2 ? 0x40 : 0));
    q->lalgn = 8;
    memcpy(q->lusid, lb + 16, 32);
    if (first) memcpy(q->luswd, lb + 48, 10);
    g->svxlqmsg = q;
    for (;;) {
      vxResetFailOverState(); /* the failover id as it stands when we connect */
      err = ntlogon((void **)&g->scommGbls[0], servname, q, lb, g);
      int32_t at = cs->currentServer;
      if (cs->serverConnectionAttempted && at >= 0 && at < cs->numberOfServers)
        cs->serverConnectionAttempted[at] = 1;
      if (err != 133 || !cs->useFailover || !cs->serverListJsonObject) break;
      char name[256];
      if (getFailoverServerName(g, 0, name) != 0) break;
      memcpy(servname, name, strlen(name) + 1);
      vx_cluster_diag(g, CLIENT_CLUSTER_DIAG_CONNECT_TO_NEXT_SERVER, servname);
      ntlogoff((void **)&g->scommGbls[0], q, g);
    }
    if (vx_logon_connected_hook) vx_logon_connected_hook();
    vx_wipe(lb + 48, 64); /* the password leaves the caller's block */
    if (err) {
      if (fn & 0x100) g->sisam_err = (int16_t)err;
      vx_release_session(g);
      return (int16_t)err;
    }
    if (!vxGetFailOverState()) break;
    /* a failover was announced while we logged on: once more, from the
     * header on; notices that keep coming (a cluster that cannot settle)
     * end the call as a server that cannot be reached */
    vx_release_session(g);
    if (++repeats > VX_FAILOVER_REPEATS_MAX) {
      if (fn & 0x100) g->sisam_err = 133;
      return 133;
    }
    vx_logon_restore_password(lb + 48);
    first = 0;
  }
  lqmsg *q = g->svxlqmsg;
  g->svxusrprf = userprof;
  g->svxusrlen = g->svxsrvlen = q->lsize;
  return 0;
}

/* After the logon call's reply: the file tables. */
int16_t vx_logon_done(vxgvars *g, int16_t fn, unsigned char *lb, const rsppb *rb, const void *out,
                      int32_t got) {
  g->svxmaxdatkey = rb->qbr3;
  int param = fn == 12634 || fn == 12635;
  int32_t n;
  if (param) {
    /* a parameter-file session: the server tells the file count in the
     * last 4 bytes of its data (none there: no file numbers) */
    const unsigned char *p = out;
    n = p && got >= 4 ? (int32_t)vx_le32(p + got - 4) : 0;
    if (p && got >= 4 && vx_order_differs(g)) revlng(&n, 1);
  } else {
    n = (int32_t)vx_le32(lb + 12);
  }
  if (n < 0 || n > 1048573) n = 0;
  if ((fn & 0xff) == 110) g->svx_mxfil = n;
  else g->stmpdat = n, g->ssrtdat = n + 1, g->ssrtknm = n + 2, g->svx_mxfil = n + 3;
  g->shlocl = calloc((size_t)g->svx_mxfil ? (size_t)g->svx_mxfil : 1, 32);
  g->shauxl = calloc((size_t)g->svx_mxfil ? (size_t)g->svx_mxfil : 1, 64);
  if (!g->shlocl || !g->shauxl) {
    vx_release_session(g);
    return 10;
  }
  vx_init_slots(g->shlocl, g->shauxl, 0, g->svx_mxfil);
  if (param) build(g->shlocl, g->shauxl, fn, lb, out, got - 4 > 0 ? got - 4 : 0, g);
  if (rb->qber) return 0;
  return vx_cluster_after_logon(g, lb);
}
