// The request stubs of the "netfns", "pxfns" and "netinit" interfaces and
// the attach with its secure logon (the SHA-512 proof, or the key
// exchange with the AES-256-GCM logon block).
#define OPENSSL_SUPPRESS_DEPRECATED
#ifndef _WIN32
#include <openssl/bn.h>
#include <openssl/dh.h>
#endif
#include <stdio.h>
#include <string.h>

#include <vector>

#include "sqlclient/internal/net.h"
#include "sqlclient/internal/record_pass.h"
#include "sqlclient/internal/stubs.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcipher.h"
#include "vexel/vxdigest.h"
#include "vexel/vxrandom.h"
#include "vexel/vxssl.h"
#ifdef _WIN32
#include "sqlclient/win/win_crypto.h"
#endif

namespace {

// Sends the client's requests to the server over a network handle and decodes the replies. The
// public functions check the handle, then drive an Exchange: start with the body's size, write the
// fields in order, rsvp, read the fields in order, finish. Lengths must match exactly both ways,
// and decoded results reach the caller's areas only after finish succeeds. Statement requests that
// carry a record share sql_request and a table of record functions. The attach runs up to three
// exchanges and works out its proof or key between them.
dnw_nethdl_t *net(dnw_hdl_t *h) { return dynamic_cast<dnw_nethdl_t *>(h); }

// One exchange of the common procedure: the packet, the reply and the
// decoding position. Every reader checks the bytes left before it reads
// (the handle's body end); the stub checks the lengths at both ends.
class Exchange {
 public:
  Exchange(dnw_nethdl_t *h, const char *name) : h_(h), name_(name) {}
  // Frees only the reply buffer that dsn_rsvp allocated; pkt_ belongs to the handle. Pointers from
  // reply(), body() and in() must not be used once the Exchange is gone.
  ~Exchange() {
    if (alloc_) h_->dsn_free(alloc_);
  }
  // A copy would make two destructors free the same alloc_.
  Exchange(const Exchange &) = delete;
  Exchange &operator=(const Exchange &) = delete;

  // Takes the packet buffer for a body of `body` bytes.
  bool start(int body) {
    flag_ = h_->dsn_get_mstat();
    hdr_ = h_->dsn_get_hdrsz();
    // Covers header and body together; rsvp later holds the writers to exactly this size.
    size_ = hdr_ + body;
    if (body < 0 || h_->dsn_alloc_pkt_buff(&pkt_, size_) != 0) {
      h_->set_error(DSN_ERR_NOMEM);
      return false;
    }
    out_ = pkt_ + hdr_;
    return true;
  }
  char flag() const { return flag_; }
  // Given out by reference: a stub writes at this position and moves it on by each writer's byte
  // count, and rsvp measures how far it got.
  char *&out() { return out_; }
  // Sends and waits; false with the error word set on failure.
  bool rsvp(const dsn_ciface_t *iface, int func, const char *rsvp_text = nullptr) {
    // The bytes written must equal the size promised to start. A size function and a writer that
    // disagree are caught here, before anything is sent. An error that a writer has already set is
    // kept.
    int built = static_cast<int>(out_ - pkt_);
    if (built != size_) {
      if (!h_->error()) h_->set_error(DSN_ERR_PACKET_SIZE);
      log(" send", pkt_, static_cast<unsigned>(size_), static_cast<unsigned>(built));
      return false;
    }
    // A second rsvp on the same Exchange would otherwise lose the buffer of the earlier reply.
    if (alloc_) {
      h_->dsn_free(alloc_);
      alloc_ = nullptr;
    }
    reply_size_ = h_->pkt_buff_size();
    // The packet buffer serves for the request and for the reply, so the request's bytes may not
    // survive this call. flag_ is passed by address, which is why readers ask flag() again after
    // rsvp instead of reusing the value they wrote with.
    int rc = h_->dsn_rsvp(iface, func, pkt_, size_, pkt_, &reply_size_, &alloc_, &alloc_len_, &flag_);
    if (rc != 0) {
      h_->set_error(rc);
      log(rsvp_text ? rsvp_text : " rsvp", pkt_, static_cast<unsigned>(size_), static_cast<unsigned>(size_));
      return false;
    }
    // The reply is in alloc_ if the call filled it, else in the packet buffer. The length must
    // follow the same choice, or finish would compare with the wrong size.
    reply_ = alloc_ ? alloc_ : pkt_;
    if (alloc_) reply_size_ = alloc_len_;
    in_ = reply_ + hdr_;
    return true;
  }
  const char *reply() const { return reply_; }
  // Negative for a reply shorter than a header, so it has to be tested before it is used as a
  // size.
  int body_len() const { return reply_size_ - hdr_; }
  const char *body() const { return reply_ + hdr_; }
  const char *&in() { return in_; }
  // A reader's result: advances, or fails the exchange.
  bool took(int n) {
    // Readers return the bytes they consumed, or a negative number. An error they set themselves
    // is kept; otherwise the packet-size error is set.
    if (n < 0) {
      if (!h_->error()) h_->set_error(DSN_ERR_PACKET_SIZE);
      return false;
    }
    in_ += n;
    return true;
  }
  // The decoded length must be the reply's.
  bool finish() {
    // Bytes left over fail just like bytes missing: a 12-byte body of which 8 were decoded ends
    // here with an error.
    int decoded = static_cast<int>(in_ - reply_);
    if (decoded != reply_size_) {
      if (!h_->error()) h_->set_error(DSN_ERR_PACKET_SIZE);
      log(" recv", reply_, static_cast<unsigned>(decoded), static_cast<unsigned>(reply_size_));
      return false;
    }
    // Clears the error word, so a stub that has a result of its own for it, as the
    // stored-procedure stubs do, must set it after finish.
    h_->set_error(0);
    return true;
  }
  void log(const char *what, const char *data, unsigned expected, unsigned actual) {
    char text[96];
    snprintf(text, sizeof text, "%s%s", name_, what);
    log_comm_error(h_, text, h_->error(), data, expected, actual);
  }

 private:
  dnw_nethdl_t *h_;
  const char *name_;
  char flag_ = 1;
  int hdr_ = DSN_HDRSZ;
  int size_ = 0;
  char *pkt_ = nullptr;
  char *out_ = nullptr;
  char *alloc_ = nullptr;
  int alloc_len_ = 0;
  int reply_size_ = 0;
  const char *reply_ = nullptr;
  const char *in_ = nullptr;
};

// A null string goes out as an empty one. Its size must be taken from an empty string too, or rsvp
// finds a mismatch.
int put_str(char *&out, const char *s, char flag) {
  int n = dsn_msh_charptr(nullptr, out, s ? s : "", flag);
  out += n;
  return n;
}
void put_i32(char *&out, int32_t v, char flag) { out += dsn_msh_long(nullptr, out, &v, flag); }
void put_raw(char *&out, const void *p, size_t n) {
  // For zero bytes the pointer may be null, as with absent attach data, and must not reach memcpy.
  if (n) memcpy(out, p, n);
  out += n;
}

// Refusals and failed logons: the code, its texts and the status.
void logon_failure(sqlca_t *ca, int32_t *status, int code, const char *message = nullptr) {
  ca->sqlcode = code;
  // Zeroed first, so that the copies below find terminated strings whatever the lookup fills in.
  char state[8] = {}, origin[130] = {}, text[520] = {};
  tpe_get_error_string(code, 511, state, origin, text);
  // A given message replaces the text that was looked up, but not the state or the origin.
  if (message) snprintf(text, 512, "%s", message);
  memcpy(ca->sqlstate, state, sizeof ca->sqlstate - 1);
  ca->sqlstate[sizeof ca->sqlstate - 1] = 0;
  memcpy(ca->class_origin, origin, sizeof ca->class_origin - 1);
  ca->class_origin[sizeof ca->class_origin - 1] = 0;
  memcpy(ca->sqlerrmc, text, sizeof ca->sqlerrmc - 1);
  ca->sqlerrmc[sizeof ca->sqlerrmc - 1] = 0;
  // Measured after the text was cut to the field, so the length matches what is stored there.
  ca->sqlerrml = static_cast<int16_t>(strlen(ca->sqlerrmc));
  *status = code;
}

// The final reply of an attach: the protocol level from its header, the
// SQLCA and the status.
void final_reply(dnw_nethdl_t *h, Exchange &x, sqlca_t *ca, int32_t *status) {
  snr_hdr_t rh;
  if (snr_umsh_hdr(x.reply(), &rh) != 0) {
    h->set_error(DSN_ERR_PROTOCOL);
    return;
  }
  // The level is the low 24 bits of the version word; 0x01000005 would give 5. It is set before
  // the body is decoded and so stays even if that fails.
  h->set_level(rh.netver & 0xFFFFFF);
  // Decoded into copies first: a failing reply leaves the caller's areas.
  sqlca_t c = *ca;
  int32_t s = 0;
  if (!x.took(dsn_umsh_sqlca_t(h, x.in(), &c, x.flag()))) return;
  if (!x.took(dsn_umsh_long(h, x.in(), &s, x.flag()))) return;
  if (!x.finish()) return;
  *ca = c;
  *status = s;
}

// Hashes a and then b as one run of bytes, without joining them in memory.
void sha512_2(const void *a, size_t na, const void *b, size_t nb, unsigned char out[64]) {
  SHA2CTX c;
  SHA2Init(&c, 64);
  SHA2Update(&c, static_cast<const unsigned char *>(a), static_cast<unsigned>(na));
  SHA2Update(&c, static_cast<const unsigned char *>(b), static_cast<unsigned>(nb));
  SHA2Final(out, &c);
}

#ifdef _WIN32
// The Windows build has no TLS library to borrow the arithmetic from: the
// step is libgcrypt's (sqlclient/win/dh_gcrypt.cpp).
struct DhTable {
  // Nothing is loaded in this build, so the test of rc in rem_attach_cs passes.
  int rc = 0;
};
int dh_step(const DhTable &, unsigned char g, const unsigned char *p, const unsigned char *server_pub, int n,
            std::vector<unsigned char> &client_pub, std::vector<unsigned char> &secret) {
  return vxsql::win_dh_step(g, p, server_pub, n, client_pub, secret);
}
#else
// The key exchange's Diffie-Hellman step through the engine's table of
// the TLS library's functions.
struct DhTable {
  vxssli t = {};
  int rc;
  // Fills the function table for the life of the object. rem_attach_cs must test rc before
  // dh_step, which calls through the entries without checking them.
  DhTable() { rc = vxinitsslsupport(&t); }
  ~DhTable() { vxtermsslsupport(&t); }
};

// Computes the client's public key (N bytes, padded on the left) and the
// shared secret; 0, -17980 or -17082.
int dh_step(const DhTable &tab, unsigned char g, const unsigned char *p, const unsigned char *server_pub,
            int n, std::vector<unsigned char> &client_pub, std::vector<unsigned char> &secret) {
  using bin2bn_t = BIGNUM *(*)(const unsigned char *, int, BIGNUM *);
  using bn2bin_t = int (*)(const BIGNUM *, unsigned char *);
  using bnfree_t = void (*)(BIGNUM *);
  using numbits_t = int (*)(const BIGNUM *);
  using dhnew_t = DH *(*)();
  using dhfree_t = void (*)(DH *);
  using gen_t = int (*)(DH *);
  using comp_t = int (*)(unsigned char *, const BIGNUM *, DH *);
  // The casts give each entry its library signature. The compiler cannot check them, so the type
  // names above must match the library's declarations.
  auto bin2bn = reinterpret_cast<bin2bn_t>(tab.t.spBN_bin2bn);
  auto bn2bin = reinterpret_cast<bn2bin_t>(tab.t.spBN_bn2bin);
  auto bnfree = reinterpret_cast<bnfree_t>(tab.t.spBN_free);
  auto numbits = reinterpret_cast<numbits_t>(tab.t.spBN_num_bits);
  auto dhnew = reinterpret_cast<dhnew_t>(tab.t.spDH_new);
  auto dhfree = reinterpret_cast<dhfree_t>(tab.t.spDH_free);
  auto gen = reinterpret_cast<gen_t>(tab.t.spDH_generate_key);
  auto comp = reinterpret_cast<comp_t>(tab.t.spDH_compute_key);
  DH *dh = dhnew();
  if (!dh) return -17082;
  // From here on a failure falls through to the common cleanup with this code; rc becomes 0 only
  // once the shared secret exists.
  int rc = -17980;
  BIGNUM *bp = bin2bn(p, n, nullptr), *bg = bin2bn(&g, 1, nullptr), *bpub = bin2bn(server_pub, n, nullptr);
  BIGNUM *priv = nullptr;
  if (bp && bg && bpub && DH_set0_pqg(dh, bp, nullptr, bg) == 1) {
    // Ownership passes only when DH_set0_pqg returns 1, so the pointers are cleared only in this
    // branch; after a refusal the cleanup still frees them. bpub is not handed over and is freed
    // below in both cases.
    bp = bg = nullptr;  // owned by dh now
    // The private key: random bytes of the engine's generator, fewer than
    // the prime's so that it stays below it.
    std::vector<unsigned char> r(static_cast<size_t>(n > 1 ? n - 1 : 1));
    RNGCTX rng;
    bool ok = RNGInit(&rng) == 1 && RNGRead(&rng, r.data(), static_cast<int>(r.size())) == 1;
    // Run whether or not the generator worked, so the context is released on failure too.
    RNGFinal(&rng);
    // Makes the leading byte nonzero, so the exponent keeps its full length and cannot be zero.
    r[0] |= 1;
    // priv is assigned inside the condition: if DH_set0_key refuses it, the cleanup frees it, and
    // once accepted it belongs to dh and is cleared.
    if (ok && (priv = bin2bn(r.data(), static_cast<int>(r.size()), nullptr)) && DH_set0_key(dh, nullptr, priv) == 1) {
      priv = nullptr;
      // With a private key already in place, DH_generate_key keeps it and computes only the public
      // key.
      if (gen(dh) == 1) {
        const BIGNUM *pub = nullptr;
        DH_get0_key(dh, &pub, nullptr);
        // A missing public key yields n + 1, which fails the test below just like a key too long
        // for its field.
        int bytes = pub ? (numbits(pub) + 7) / 8 : n + 1;
        if (bytes <= n) {
          client_pub.assign(static_cast<size_t>(n), 0);
          // The conversion writes no leading zeros, so a short number is moved to the right end of
          // the zeroed field: with n = 128 and 127 bytes it starts at offset 1.
          bn2bin(pub, client_pub.data() + (n - bytes));
          secret.assign(static_cast<size_t>(n), 0);
          int k = comp(secret.data(), bpub, dh);
          if (k > 0) {
            // The secret can come out shorter than n. The filler behind it must go, because the
            // cipher key is hashed over the whole vector.
            secret.resize(static_cast<size_t>(k));
            rc = 0;
          }
        }
      }
    }
  }
  if (bp) bnfree(bp);
  if (bg) bnfree(bg);
  if (bpub) bnfree(bpub);
  if (priv) bnfree(priv);
  dhfree(dh);
  return rc;
}
#endif  // _WIN32

}  // namespace

// ---------------------------------------------------------------------
// Server lookup (netinit 2), with TLS on the same socket when a
// certificate file is given.

void find_svr1_cs(dnw_nethdl_t *h, const char *db, const char *user, const char *certfile, const char *host) {
  if (!h) return;
  // One lookup exchange; when it returns false, the error word already tells why.
  auto once = [&](const char *d, const char *u) -> bool {
    Exchange x(h, "find_svr1_cs");
    if (!x.start(dsn_get_size_charptr(d) + dsn_get_size_charptr(u))) return false;
    put_str(x.out(), d, x.flag());
    put_str(x.out(), u, x.flag());
    if (!x.rsvp(&dsn_netinit_iface, 2)) return false;
    return x.finish();
  };
  if (certfile) {
    const char one[2] = {1, 0};
    // With a certificate file, a first exchange with a placeholder pair goes out before TLS
    // starts. The handshake then runs on the same socket, and the real database and user names
    // follow only after set_ssldata. If the exchange or the handshake fails, the function returns
    // without sending them.
    if (!once("", one)) return;
    auto *xp = dynamic_cast<dxp_tcphdl_t *>(h->xp());
    ssldata_t *s = nullptr;
    // The certificate must name the host, not only come from a trusted
    // issuer; an empty file name checks nothing.
    if (!xp || vxSSL_client_open_host(xp->socid(), &s, certfile, host) != 0 || !s) {
      h->set_error(DSN_ERR_SSL);
      log_comm_error(h, "find_svr1_cs sslconn", DSN_ERR_SSL, nullptr, 0, 0);
      return;
    }
    xp->set_ssldata(s);
  }
  // The result can be dropped because the caller finds the outcome in the error word.
  once(db, user);
}

// ---------------------------------------------------------------------
// Attach

void rem_attach_cs(dnw_hdl_t *hh, const char *db, const char *user, const char *password, const char *options,
                   sqlca_t *ca, int32_t *status, const void *attach_data, int attach_len) {
  // The logon takes up to three exchanges. The first sends the names and options, but not the
  // password, and normally brings a 68-byte challenge. Its flag byte selects the SHA-512 proof,
  // sent in a second message, or the key exchange, where the second message fetches the parameters
  // and the third carries the encrypted block. Refusals end in the SQLCA and the status; transport
  // errors end in the error word.
  dnw_nethdl_t *h = net(hh);
  if (!h) {
    // No in-process server: a null handle is refused.
    dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
    return;
  }
  // A negative length or a null pointer counts as no attach data, so the sums and copies below can
  // use attach_len as it is.
  if (attach_len < 0 || !attach_data) attach_len = 0;
  const char *pw = password ? password : "";
  int body = dsn_get_size_charptr(db ? db : "") + dsn_get_size_charptr(user ? user : "") + dsn_get_size_charptr("") +
             dsn_get_size_charptr(options ? options : "");
  // The buffer is taken for the attach data too, which a later message
  // of the logon carries.
  char *pkt = nullptr;
  if (h->dsn_alloc_pkt_buff(&pkt, h->dsn_get_hdrsz() + body + attach_len) != 0) {
    h->set_error(DSN_ERR_NOMEM);
    return;
  }
  Exchange first(h, "rem_attach_cs");
  if (!first.start(body)) return;
  put_str(first.out(), db, first.flag());
  put_str(first.out(), user, first.flag());
  put_str(first.out(), "", first.flag());
  put_str(first.out(), options, first.flag());
  if (!first.rsvp(&dsn_netfns_iface, 1, " rsvp")) return;
  int L = first.body_len();
  // Copied because the following exchanges take the handle's packet buffer again. The test of L
  // prevents a reversed range when the body length is negative.
  std::vector<unsigned char> R(first.body(), first.body() + (L > 0 ? L : 0));
  // A 20-byte body is a refusal: a first byte of 1 gives -17959, any other value -17128. The error
  // word is cleared because the refusal is reported through the SQLCA and the status.
  if (L == 20) {
    logon_failure(ca, status, R[0] == 1 ? -17959 : -17128);
    h->set_error(0);
    return;
  }
  // Any length but 20 and 68 is decoded as a final reply. Even if that succeeds the attach ends as
  // a failure, with -17942 written over the SQLCA and status just stored.
  if (L != 68) {
    final_reply(h, first, ca, status);
    if (h->error() == 0) logon_failure(ca, status, -17942);
    return;
  }
  if (R[0] != 2) {
    h->set_error(0);
    logon_failure(ca, status, -17959);
    return;
  }
  unsigned char fl = R[1];
  // The server's flag decides whether attach data may travel. Without it the length becomes 0, and
  // every later size and copy leaves the data out.
  if (!(fl & VXSQL_LOGON_ATTACH_DATA)) attach_len = 0;
  const unsigned char *ad = static_cast<const unsigned char *>(attach_data);
  // Tested first, so the proof is used whenever the server offers it, even if other method bits
  // are set too.
  if (fl & VXSQL_LOGON_SHA512) {
    unsigned char p1[64], proof[64];
    // The proof is SHA-512 over the 64 bytes of p1 and R[36..67], where p1 is SHA-512 over
    // R[4..35] and the password. The two 32-byte runs end at byte 68, the length checked above.
    // The password itself is not sent on this path.
    sha512_2(R.data() + 4, 32, pw, strlen(pw), p1);
    sha512_2(p1, 64, R.data() + 36, 32, proof);
    Exchange second(h, "rem_attach_cs");
    if (!second.start(64 + VXSQL_LOGON_TAG_LEN + attach_len)) return;
    put_raw(second.out(), proof, 64);
    put_raw(second.out(), VXSQL_LOGON_TAG, VXSQL_LOGON_TAG_LEN);
    put_raw(second.out(), ad, static_cast<size_t>(attach_len));
    if (!second.rsvp(&dsn_netfns_iface, 1, " rsvp 2")) return;
    final_reply(h, second, ca, status);
    return;
  }
  // The first exchange is read by hand and never reaches finish, so the error word is cleared
  // here; the refusals that follow report through the SQLCA and the status.
  h->set_error(0);
  if (fl & VXSQL_LOGON_MD5) {
    logon_failure(ca, status, -18160);
    return;
  }
  if (!(fl & VXSQL_LOGON_DH)) {
    logon_failure(ca, status, -17959);
    return;
  }
  if (R[5] != 3) {
    logon_failure(ca, status, -18179);
    return;
  }
  DhTable tab;
  if (tab.rc != 0) {
    // A loader result of 981 becomes -17981 and 982 becomes -17982; these two bring their own
    // message, and other codes use the text looked up for them.
    int code = -(17000 + tab.rc);
    const char *m = code == -17981   ? "Could not load the SSL shared library."
                    : code == -17982 ? "Could not resolve a required function in the SSL shared library."
                                     : nullptr;
    logon_failure(ca, status, code, m);
    return;
  }
  // Byte 4 gives the byte order of the length in bytes 6 to 9: with 1 the most significant byte
  // comes first, so 0, 0, 1, 1 is read as 257.
  uint32_t K = R[4] == 1 ? (uint32_t(R[6]) << 24 | uint32_t(R[7]) << 16 | uint32_t(R[8]) << 8 | R[9])
                         : (uint32_t(R[9]) << 24 | uint32_t(R[8]) << 16 | uint32_t(R[7]) << 8 | R[6]);
  // K counts one generator byte and two numbers of N bytes, so 257 gives N = 128. K = 0 wraps
  // around in the subtraction and is refused by the test below, as are 1 and 2, which give N = 0.
  uint32_t N = (K - 1) / 2;
  // The prime's length comes from the server: bounded before it sizes
  // anything.
  if (K == 0 || N < 1 || N > 1024) {
    logon_failure(ca, status, -17980);
    return;
  }
  int n = static_cast<int>(N);
  // The plain block has 64 bytes for the password, the tag from offset 64 and the attach data from
  // offset 72. B is this length before padding, and it is what the second message tells the
  // server.
  int B = 72 + attach_len;
  std::vector<unsigned char> params;
  {
    Exchange second(h, "rem_attach_cs");
    if (!second.start(4)) return;
    put_i32(second.out(), B, second.flag());
    if (!second.rsvp(&dsn_netfns_iface, 1, " rsvp 2")) return;
    // A shorter body would not hold all three parts, and the copy below would read past its end.
    // Bytes beyond them are ignored.
    if (second.body_len() < 1 + 2 * n) {
      logon_failure(ca, status, -17980);
      return;
    }
    params.assign(second.body(), second.body() + 1 + 2 * n);
  }
  std::vector<unsigned char> pub, secret;
  // params holds the generator in byte 0, the prime in the next n bytes and the server's public
  // number in the last n. It was copied out of the second exchange, which has ended by now.
  int rc = dh_step(tab, params[0], params.data() + 1, params.data() + 1 + n, n, pub, secret);
  if (rc != 0) {
    logon_failure(ca, status, rc);
    return;
  }
  // The cipher key is the 32-byte SHA-2 digest of the shared secret, which both sides can compute
  // without sending it.
  unsigned char key[32];
  {
    SHA2CTX c;
    SHA2Init(&c, 32);
    SHA2Update(&c, secret.data(), static_cast<unsigned>(secret.size()));
    SHA2Final(key, &c);
  }
  // Drawn anew for each logon, since a GCM initialisation vector must not repeat under one key. It
  // is sent unencrypted behind the block, because the receiver needs it to decrypt.
  unsigned char iv[12];
  {
    RNGCTX rng;
    bool ok = RNGInit(&rng) == 1 && RNGRead(&rng, iv, 12) == 1;
    RNGFinal(&rng);
    if (!ok) {
      logon_failure(ca, status, -17980);
      return;
    }
  }
  // Rounds B up to a multiple of 16: without attach data B = 72 gives E = 80, and the block with
  // its 64-byte digest has 144 bytes. The zero fill of the vector is the padding.
  int E = (B + 15) / 16 * 16;
  std::vector<unsigned char> block(static_cast<size_t>(E + 64), 0);
  size_t pwn = strlen(pw);
  // At most 64 bytes of the password fit its field, and a longer one is cut; a shorter one is
  // followed by zeros.
  memcpy(block.data(), pw, pwn > 64 ? 64 : pwn);
  memcpy(block.data() + 64, VXSQL_LOGON_TAG, VXSQL_LOGON_TAG_LEN);
  if (attach_len) memcpy(block.data() + 72, ad, static_cast<size_t>(attach_len));
  {
    SHA2CTX c;
    SHA2Init(&c, 64);
    // The digest covers all E bytes, padding included, and stands behind them before the
    // encryption, so it is encrypted along with the rest.
    SHA2Update(&c, block.data(), static_cast<unsigned>(E));
    SHA2Final(block.data() + E, &c);
  }
  PXDCTX cx;
  memset(&cx, 0, sizeof cx);
  if (PXDInit(&cx, 8, 0x10000003, key, 32, iv, 12) != 0) {
    logon_failure(ca, status, -17606);
    return;
  }
  rc = PXDEncrypt(&cx, block.data(), E + 64);
  // Called before rc is tested, so the context is released after a failed encryption too.
  PXDFinal(&cx);
  if (rc != 0) {
    logon_failure(ca, status, -17606);
    return;
  }
  Exchange third(h, "rem_attach_cs");
  // The message is the public key, the encrypted block, a byte of value 2 and the vector. With n =
  // 128 and no attach data that makes 128 + 144 + 1 + 12 = 285 bytes. The put_raw calls below must
  // keep this order.
  if (!third.start(n + E + 64 + 1 + 12)) return;
  put_raw(third.out(), pub.data(), static_cast<size_t>(n));
  put_raw(third.out(), block.data(), block.size());
  const unsigned char two = 2;
  put_raw(third.out(), &two, 1);
  put_raw(third.out(), iv, 12);
  if (!third.rsvp(&dsn_netfns_iface, 1, " rsvp 3")) return;
  final_reply(h, third, ca, status);
}

// ---------------------------------------------------------------------
// SQL, transaction, administration and pool requests

void rem_sqlexec_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                    unsigned char flagbyte, const char *sql, sql_attachid_t attachid, insqlda_t in, sqlca_t *ca,
                    int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) {
    dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
    return;
  }
  Exchange x(h, "rem_sqlexec_cs");
  // The name is cut to 64 characters before it is measured, so the size and the bytes written come
  // from the same text.
  char nm[65];
  snprintf(nm, sizeof nm, "%s", name ? name : "");
  stmt_t text = const_cast<char *>(sql ? sql : "");
  // The two literal 4s are the type and the flag byte, each of which takes four bytes on the wire.
  // The terms follow the order of the writers below.
  int body = 4 + get_size_tm_hdl_t(tm) + get_size_tpe_uuid__t(uuid) + dsn_get_size_charptr(nm) + 4 +
             get_size_stmt_t(&text) + get_size_sql_attachid_t(&attachid) + get_size_insqlda_t(&in);
  if (!x.start(body)) return;
  char f = x.flag();
  uint16_t t = static_cast<uint16_t>(type);
  x.out() += dsn_msh_ushort(h, x.out(), &t, f);
  x.out() += dsn_msh_tm_hdl_t(h, x.out(), tm, f);
  x.out() += dsn_msh_tpe_uuid__t(h, x.out(), uuid, f);
  put_str(x.out(), nm, f);
  x.out() += dsn_msh_uchar(h, x.out(), &flagbyte, f);
  x.out() += dsn_msh_stmt_t(h, x.out(), &text, f);
  x.out() += dsn_msh_sql_attachid_t(h, x.out(), &attachid, f);
  x.out() += dsn_msh_insqlda_t(h, x.out(), &in, f);
  if (!x.rsvp(&dsn_netfns_iface, 2)) return;
  // The copies start from the caller's values, so whatever a reader leaves alone comes back
  // unchanged.
  tm_hdl_t t2 = *tm;
  sqlca_t c = *ca;
  int32_t s = 0;
  if (!x.took(dsn_umsh_tm_hdl_t(h, x.in(), &t2, x.flag()))) return;
  if (!x.took(dsn_umsh_sqlca_t(h, x.in(), &c, x.flag()))) return;
  if (!x.took(dsn_umsh_long(h, x.in(), &s, x.flag()))) return;
  if (!x.finish()) return;
  *tm = t2;
  *ca = c;
  *status = s;
}

void rem_tmexec_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, sqlca_t *ca, int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) {
    dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
    return;
  }
  Exchange x(h, "rem_tmexec_cs");
  if (!x.start(4 + get_size_tm_hdl_t(tm))) return;
  uint16_t t = static_cast<uint16_t>(type);
  x.out() += dsn_msh_ushort(h, x.out(), &t, x.flag());
  x.out() += dsn_msh_tm_hdl_t(h, x.out(), tm, x.flag());
  if (!x.rsvp(&dsn_netfns_iface, 8)) return;
  // The three results are stored together after finish, so a reply cut short cannot leave a new
  // transaction handle beside an old status.
  tm_hdl_t t2 = *tm;
  sqlca_t c = *ca;
  int32_t s = 0;
  if (!x.took(dsn_umsh_tm_hdl_t(h, x.in(), &t2, x.flag()))) return;
  if (!x.took(dsn_umsh_sqlca_t(h, x.in(), &c, x.flag()))) return;
  if (!x.took(dsn_umsh_long(h, x.in(), &s, x.flag()))) return;
  if (!x.finish()) return;
  *tm = t2;
  *ca = c;
  *status = s;
}

void rem_admexec_cs(dnw_hdl_t *hh, int16_t type, adm_info_t *out, int32_t *status, const adm_info_t *in) {
  dnw_nethdl_t *h = net(hh);
  if (!h) {
    dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
    return;
  }
  Exchange x(h, "rem_admexec_cs");
  if (!x.start(4 + get_size_adm_info_t(in))) return;
  uint16_t t = static_cast<uint16_t>(type);
  x.out() += dsn_msh_ushort(h, x.out(), &t, x.flag());
  x.out() += dsn_msh_adm_info_t(h, x.out(), in, x.flag());
  if (!x.rsvp(&dsn_netfns_iface, 9)) return;
  // Only the input record is sent; the output area just supplies the starting values for decoding
  // and is replaced after finish.
  adm_info_t a = *out;
  int32_t s = 0;
  if (!x.took(dsn_umsh_adm_info_t(h, x.in(), &a, x.flag()))) return;
  if (!x.took(dsn_umsh_long(h, x.in(), &s, x.flag()))) return;
  if (!x.finish()) return;
  *out = a;
  *status = s;
}

void rem_px_poolclose_cs(dnw_hdl_t *hh, int32_t *result) {
  dnw_nethdl_t *h = net(hh);
  // A null or foreign handle returns quietly here, with no error set, and result keeps its value.
  if (!h) return;
  Exchange x(h, "rem_px_poolclose_cs");
  // The request has no fields, so the packet is the header alone.
  if (!x.start(0)) return;
  if (!x.rsvp(&dsn_pxfns_iface, 1)) return;
  int32_t r = 0;
  if (!x.took(dsn_umsh_long(h, x.in(), &r, x.flag()))) return;
  if (!x.finish()) return;
  *result = r;
}

// ---------------------------------------------------------------------
// Stored-procedure dump (pxfns 2) and deploy (pxfns 3): the transaction
// record and the procedure record (or, in raw mode, the image the caller
// keeps). Only the low 16 bits of the options stay in the record.

namespace {
// Used by both stored-procedure stubs when the handle is not a network handle or there is no
// record.
constexpr int kBadHandle = -30102;
}  // namespace

void rem_px_stpdump_cs(dnw_hdl_t *hh, tm_hdl_t *tm, px_stpdump_wrap_t *w, sqlca_t *, int32_t *status) {
  // A call refused by the handle check leaves the caller's status and
  // record as they were (the raw bit of the options too).
  px_stpdump_t *r = w ? w->rec : nullptr;
  dnw_nethdl_t *h = net(hh);
  if (!h || !r) return (void)dsn_set_error(hh, kBadHandle);
  if (status) *status = 0;
  // The high bits, the raw bit among them, are removed before the record is measured and written;
  // kept remembers them for the image step at the end. The caller's record is left with the low 16
  // bits.
  const int32_t kept = r->options;
  r->options &= 0xFFFF;
  Exchange x(h, "rem_px_stpdump_cs");
  if (!x.start(get_size_tm_hdl_t(tm) + get_px_stpdump_size(w, h->dsn_get_mstat()))) return;
  char f = x.flag();
  x.out() += dsn_msh_tm_hdl_t(h, x.out(), tm, f);
  x.out() += dsn_msh_px_stpdump(h, x.out(), w, f);
  if (!x.rsvp(&dsn_pxfns_iface, 2)) return;
  tm_hdl_t t2 = *tm;
  if (!x.took(dsn_umsh_tm_hdl_t(h, x.in(), &t2, x.flag()))) return;
  // The record is stored into the caller's only once the reply's length
  // has been checked.
  const char *rec_start = x.in();
  px_stpdump_wrap_t back{0, 0, r};
  // This pass checks the record and gives its length without changing r, so that finish can test
  // the whole reply first. The store pass then decodes the same bytes again from rec_start, which
  // points into the reply held by x.
  if (!x.took(vxsql::read_stpdump_record(h, rec_start, &back, x.flag(), vxsql::RecordPass::kCheck))) return;
  const int rec_len = static_cast<int>(x.in() - rec_start);
  if (!x.finish()) return;
  if (vxsql::read_stpdump_record(h, rec_start, &back, x.flag(), vxsql::RecordPass::kStore) < 0) return;
  *tm = t2;
  if (!(kept & PX_STP_RAW)) {
    r->image_len = 0;
  } else if (r->image) {
    r->image_len = 0;  // the record keeps the image it holds
  } else {
    r->image_len = rec_len;
    if (rec_len) {
      void *img = r->heap ? r->heap->hmh_alloc(static_cast<size_t>(rec_len), 0) : nullptr;
      if (!img) return (void)h->set_error(DSN_ERR_NOMEM);
      // The image is the record exactly as it came, status and phase words included.
      // rem_px_stpdeploy_cs can send these bytes back without encoding anything.
      memcpy(img, rec_start, static_cast<size_t>(rec_len));
      r->image = img;
    }
  }
  // Must follow finish, which clears the word. A nonzero status came without a record, so the
  // decoded fields of r are still the caller's.
  h->set_error(back.status);
}

void rem_px_stpdeploy_cs(dnw_hdl_t *hh, tm_hdl_t *tm, px_stpdump_wrap_t *w, sqlca_t *, int32_t *status) {
  px_stpdump_t *r = w ? w->rec : nullptr;
  dnw_nethdl_t *h = net(hh);
  if (!h || !r) return (void)dsn_set_error(hh, kBadHandle);
  const int32_t kept = r->options;
  r->options &= 0xFFFF;
  const bool raw = (kept & PX_STP_RAW) != 0;
  // A negative length, or a length without bytes, is refused before the exchange begins. A length
  // of 0 passes, and then only the transaction record is sent.
  if (raw && (r->image_len < 0 || (r->image_len > 0 && !r->image))) return (void)h->set_error(DSN_ERR_PACKET_SIZE);
  Exchange x(h, "rem_px_stpdeploy_cs");
  // In raw mode the image stands in for the record, so its length is what counts and the record's
  // other fields are not encoded.
  const int rec = raw ? r->image_len : get_px_stpdump_size(w, h->dsn_get_mstat());
  if (!x.start(get_size_tm_hdl_t(tm) + rec)) return;
  char f = x.flag();
  x.out() += dsn_msh_tm_hdl_t(h, x.out(), tm, f);
  if (raw) put_raw(x.out(), r->image, static_cast<size_t>(r->image_len));
  else x.out() += dsn_msh_px_stpdump(h, x.out(), w, f);
  if (!x.rsvp(&dsn_pxfns_iface, 3)) return;
  tm_hdl_t t2 = *tm;
  int32_t result = 0;
  if (!x.took(dsn_umsh_tm_hdl_t(h, x.in(), &t2, x.flag()))) return;
  if (!x.took(dsn_umsh_long(h, x.in(), &result, x.flag()))) return;
  if (!x.finish()) return;
  *tm = t2;
  // The server's result goes to the error word once finish has cleared it. The status becomes 0
  // whatever that result is, provided the reply was decoded.
  h->set_error(result);
  if (status) *status = 0;
}

// ---------------------------------------------------------------------
// Describe, select and fetch requests: the common head, the SQL text and
// the attach identifier, then the function's record; the reply brings
// the transaction handle, the record, the SQLCA and the status.

namespace {

// The function's record: its size, writer and reader.
struct RecordIo {
  // A negative size means that the record cannot be sent; sql_request tests for it.
  int (*size)(const void *rec, char flag);
  int (*put)(dnw_hdl_t *h, char *out, const void *rec, char flag);
  // Called twice for a reply, with kCheck and then with kStore, at the same position. It returns
  // the bytes consumed or a negative number.
  int (*get)(dnw_hdl_t *h, const char *in, void *rec, char flag, vxsql::RecordPass pass);
};

// These adapters cast the untyped record to the type their table stands for. The compiler cannot
// check the pairing, so a stub must pass a record of the type that belongs to its RecordIo.
int fst_size(const void *r, char f) { return get_size_sn_fst_t(static_cast<const sn_fst_t *>(r), f); }
int fst_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_fst_t(h, o, static_cast<const sn_fst_t *>(r), f); }
int fst_get(dnw_hdl_t *h, const char *i, void *r, char f, vxsql::RecordPass p) {
  return vxsql::read_fst_record(h, i, static_cast<sn_fst_t *>(r), f, false, p);
}
int fst2_size(const void *r, char f) { return get_size_sn_fst2_t(static_cast<const sn_fst2_t *>(r), f); }
int fst2_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_fst2_t(h, o, static_cast<const sn_fst2_t *>(r), f); }
int fst2_get(dnw_hdl_t *h, const char *i, void *r, char f, vxsql::RecordPass p) {
  // The true argument tells the shared reader to expect the second form of the record; fst_get
  // passes false.
  return vxsql::read_fst_record(h, i, static_cast<sn_fst2_t *>(r), f, true, p);
}
// This size does not depend on the flag, which is accepted only to fit the signature in RecordIo.
int desc_size(const void *r, char) { return get_size_sn_desc_t(static_cast<const sn_desc_t *>(r)); }
int desc_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_desc_t(h, o, static_cast<const sn_desc_t *>(r), f); }
int desc_get(dnw_hdl_t *h, const char *i, void *r, char f, vxsql::RecordPass p) {
  return vxsql::read_desc_record(h, i, static_cast<sn_desc_t *>(r), f, false, p);
}
int desc2_size(const void *r, char f) { return get_size_sn_desc2_t(static_cast<const sn_desc2_t *>(r), f); }
int desc2_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_desc2_t(h, o, static_cast<const sn_desc2_t *>(r), f); }
int desc2_get(dnw_hdl_t *h, const char *i, void *r, char f, vxsql::RecordPass p) {
  return vxsql::read_desc_record(h, i, static_cast<sn_desc2_t *>(r), f, true, p);
}

int get_size(const void *r, char) { return get_size_sn_getdata_t(static_cast<const sn_getdata_t *>(r)); }
int get_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_getdata_t(h, o, static_cast<const sn_getdata_t *>(r), f); }
int get_get(dnw_hdl_t *h, const char *i, void *r, char f, vxsql::RecordPass p) {
  return vxsql::read_getdata_record(h, i, static_cast<sn_getdata_t *>(r), f, p);
}
int put_size(const void *r, char) { return get_size_sn_putdata_t(static_cast<const sn_putdata_t *>(r)); }
int put_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_putdata_t(h, o, static_cast<const sn_putdata_t *>(r), f); }
int put_get(dnw_hdl_t *h, const char *i, void *r, char f, vxsql::RecordPass p) {
  return vxsql::read_putdata_record(h, i, static_cast<sn_putdata_t *>(r), f, p);
}

const RecordIo kFst = {fst_size, fst_put, fst_get};
const RecordIo kGetData = {get_size, get_put, get_get};
const RecordIo kPutData = {put_size, put_put, put_get};
const RecordIo kFst2 = {fst2_size, fst2_put, fst2_get};
const RecordIo kDesc = {desc_size, desc_put, desc_get};
const RecordIo kDesc2 = {desc2_size, desc2_put, desc2_get};

// Holds what differs from one statement request to the next. The stubs fill it by position, so a
// field added or moved here must be changed in each of their lists too. The pointers are borrowed
// for the length of the call.
struct SqlRequest {
  const char *stub;
  int func;
  int16_t type;
  tm_hdl_t *tm;
  const tpe_uuid__t *uuid;
  const char *name;       // null: the head without a name (function 7)
  unsigned char flag;
  int32_t *word;          // the in/out word of functions 14 and 15
  const char *sql;
  bool attachid;          // whether the attach identifier travels
  sql_attachid_t id;
  const insqlda_t *in;    // function 3
  const RecordIo *io;
  void *rec;
};

// `plain`: the SQL text travels as a plain string (the long-data
// requests), else as the statement record.
void sql_request(dnw_nethdl_t *h, const SqlRequest &r, sqlca_t *ca, int32_t *status, bool plain = false) {
  Exchange x(h, r.stub);
  char nm[65];
  snprintf(nm, sizeof nm, "%s", r.name ? r.name : "");
  stmt_t text = const_cast<char *>(r.sql ? r.sql : "");
  const int rec_size = r.io->size(r.rec, h->dsn_get_mstat());
  // Tested before the sum, where a negative number would be hidden by the other terms.
  if (rec_size < 0) {
    if (!h->error()) h->set_error(DSN_ERR_PACKET_SIZE);
    return;
  }
  // Each optional part is counted under the same condition under which it is written below. If one
  // side changes alone, rsvp refuses the request. For function 7 both the name and the attach
  // identifier drop out.
  int body = 4 + get_size_tm_hdl_t(r.tm) + get_size_tpe_uuid__t(r.uuid) + (r.name ? dsn_get_size_charptr(nm) : 0) +
             4 + (r.word ? 4 : 0) + (plain ? dsn_get_size_charptr(text) : get_size_stmt_t(&text)) +
             (r.attachid ? get_size_sql_attachid_t(&r.id) : 0) + (r.in ? get_size_insqlda_t(r.in) : 0) + rec_size;
  if (!x.start(body)) return;
  char f = x.flag();
  uint16_t t = static_cast<uint16_t>(r.type);
  x.out() += dsn_msh_ushort(h, x.out(), &t, f);
  x.out() += dsn_msh_tm_hdl_t(h, x.out(), r.tm, f);
  x.out() += dsn_msh_tpe_uuid__t(h, x.out(), r.uuid, f);
  // An empty name still travels as an empty string; only a null pointer leaves the field out.
  if (r.name) put_str(x.out(), nm, f);
  x.out() += dsn_msh_uchar(h, x.out(), &r.flag, f);
  if (r.word) put_i32(x.out(), *r.word, f);
  if (plain) put_str(x.out(), text, f);
  else x.out() += dsn_msh_stmt_t(h, x.out(), &text, f);
  if (r.attachid) x.out() += dsn_msh_sql_attachid_t(h, x.out(), &r.id, f);
  if (r.in) x.out() += dsn_msh_insqlda_t(h, x.out(), r.in, f);
  // The writer can still fail after its size was accepted. The position has not been moved by
  // then, and nothing is sent.
  int n = r.io->put(h, x.out(), r.rec, f);
  if (n < 0) {
    if (!h->error()) h->set_error(DSN_ERR_PACKET_SIZE);
    return;
  }
  x.out() += n;
  if (!x.rsvp(&dsn_netfns_iface, r.func)) return;
  tm_hdl_t t2 = *r.tm;
  int32_t w = r.word ? *r.word : 0;
  sqlca_t c = *ca;
  int32_t s = 0;
  if (!x.took(dsn_umsh_tm_hdl_t(h, x.in(), &t2, x.flag()))) return;
  // The word comes back right after the transaction handle, and only when it was sent.
  if (r.word && !x.took(dsn_umsh_long(h, x.in(), &w, x.flag()))) return;
  // The record comes before the status area, but the caller's areas it
  // writes through are stored only once the whole reply has decoded.
  const char *record = x.in();
  if (!x.took(r.io->get(h, record, r.rec, x.flag(), vxsql::RecordPass::kCheck))) return;
  if (!x.took(dsn_umsh_sqlca_t(h, x.in(), &c, x.flag()))) return;
  if (!x.took(dsn_umsh_long(h, x.in(), &s, x.flag()))) return;
  if (!x.finish()) return;
  // Decodes again the bytes that passed the check, now writing through the caller's record. It
  // runs before the other results are stored, so if it fails the transaction handle, the word, the
  // SQLCA and the status keep their values.
  if (r.io->get(h, record, r.rec, x.flag(), vxsql::RecordPass::kStore) < 0) return;
  *r.tm = t2;
  if (r.word) *r.word = w;
  *ca = c;
  *status = s;
}

}  // namespace

void rem_sqlselect_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                      unsigned char flag, const char *sql, sql_attachid_t attachid, insqlda_t in, sn_fst_t *fst,
                      sqlca_t *ca, int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // The one request here that sends an input SQLDA. It is a by-value parameter, so its address is
  // good until this call returns.
  sql_request(h, {"rem_sqlselect_cs", 3, type, tm, uuid, name, flag, nullptr, sql, true, attachid, &in, &kFst, fst}, ca,
              status);
}

void rem_sqlfetch_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                     unsigned char flag, const char *sql, sql_attachid_t attachid, sn_fst_t *fst, sqlca_t *ca,
                     int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // Uses the same record type as the select but sends no input SQLDA.
  sql_request(h, {"rem_sqlfetch_cs", 5, type, tm, uuid, name, flag, nullptr, sql, true, attachid, nullptr, &kFst, fst},
              ca, status);
}

void rem_sqldescribe_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                        unsigned char flag, const char *sql, sql_attachid_t attachid, sn_desc_t *desc, sqlca_t *ca,
                        int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  sql_request(h,
              {"rem_sqldescribe_cs", 6, type, tm, uuid, name, flag, nullptr, sql, true, attachid, nullptr, &kDesc, desc},
              ca, status);
}

void rem_sqldescribe_param_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid,
                              unsigned char flag, const char *sql, sn_desc_t *desc, sqlca_t *ca, int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // The null name and the false leave both fields out of the request, so the 0 given as attach
  // identifier is not sent.
  sql_request(h, {"rem_sqldescribe_param_cs", 7, type, tm, uuid, nullptr, flag, nullptr, sql, false, 0, nullptr,
                  &kDesc, desc},
              ca, status);
}

void rem_sqlfetch2_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                      unsigned char flag, const char *sql, sql_attachid_t attachid, sn_fst2_t *fst, sqlca_t *ca,
                      int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // Laid out like function 5 but with the second form of the fetch record, so kFst2 and sn_fst2_t
  // must go together.
  sql_request(h,
              {"rem_sqlfetch2_cs", 12, type, tm, uuid, name, flag, nullptr, sql, true, attachid, nullptr, &kFst2, fst},
              ca, status);
}

void rem_sqldescribe2_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                         unsigned char flag, const char *sql, sql_attachid_t attachid, sn_desc2_t *desc, sqlca_t *ca,
                         int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // The describe request with the second form of its record; apart from the table and the number
  // it matches function 6.
  sql_request(h, {"rem_sqldescribe2_cs", 13, type, tm, uuid, name, flag, nullptr, sql, true, attachid, nullptr,
                  &kDesc2, desc},
              ca, status);
}

void rem_sqlfetch3_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                      unsigned char flag, int32_t *word, const char *sql, sql_attachid_t attachid, sn_fst2_t *fst,
                      sqlca_t *ca, int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // The word is sent and then replaced from the reply. A null pointer would drop it from both
  // directions.
  sql_request(h, {"rem_sqlfetch3_cs", 14, type, tm, uuid, name, flag, word, sql, true, attachid, nullptr, &kFst2, fst},
              ca, status);
}

void rem_sqlfetch4_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                      unsigned char flag, int32_t *word, const char *sql, sql_attachid_t attachid, sn_fst2_t *fst,
                      sqlca_t *ca, int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // Has the layout of function 14; only the function number differs.
  sql_request(h, {"rem_sqlfetch4_cs", 15, type, tm, uuid, name, flag, word, sql, true, attachid, nullptr, &kFst2, fst},
              ca, status);
}

// ---------------------------------------------------------------------
// The other requests of "netinit": complete, though no path of the
// library sends them.

void find_svr_cs(dnw_nethdl_t *h, const char *text) {
  if (!h) return;
  Exchange x(h, "find_svr_cs");
  if (!x.start(dsn_get_size_charptr(text ? text : ""))) return;
  put_str(x.out(), text, x.flag());
  if (!x.rsvp(&dsn_netinit_iface, 1)) return;
  // No field is read, so a reply that has any body fails here with the packet-size error, which
  // the caller finds on the handle.
  x.finish();
}

void pool_svr_cs(dnw_nethdl_t *h, int32_t value, int32_t *result) {
  if (!h) return;
  Exchange x(h, "pool_svr_cs");
  if (!x.start(4)) return;
  put_i32(x.out(), value, x.flag());
  if (!x.rsvp(&dsn_netinit_iface, 3)) return;
  int32_t r = 0;
  if (!x.took(dsn_umsh_long(h, x.in(), &r, x.flag()))) return;
  if (!x.finish()) return;
  // The result may be null when the caller needs only the error word.
  if (result) *result = r;
}

void get_socket_info_cs(dnw_nethdl_t *h, int32_t value, unsigned char info[380], int32_t *result) {
  if (!h) return;
  Exchange x(h, "get_socket_info_cs");
  // The record's leading word, then each of its 376 bytes as a 32-bit
  // integer.
  if (!x.start(4 + 4 + 4 * 376)) return;
  put_i32(x.out(), value, x.flag());
  int32_t lead;
  // Copied byte by byte because a char array need not be aligned for an integer.
  memcpy(&lead, info, 4);
  put_i32(x.out(), lead, x.flag());
  // Each byte is widened to four, so the 376 bytes take 1504 on the wire and the whole body is 4 +
  // 4 + 1504 = 1512.
  for (int i = 0; i < 376; i++) put_i32(x.out(), info[4 + i], x.flag());
  if (!x.rsvp(&dsn_netinit_iface, 4, " rsvp")) return;
  // Collected here first: the record arrives as 377 separate words, and a failure at any of them
  // must leave the caller's info as it was.
  unsigned char got[380];
  int32_t w = 0;
  if (!x.took(dsn_umsh_long(h, x.in(), &w, x.flag()))) return;
  memcpy(got, &w, 4);
  for (int i = 0; i < 376; i++) {
    if (!x.took(dsn_umsh_long(h, x.in(), &w, x.flag()))) return;
    // Keeps the low 8 bits of the word: 0x141 would be stored as 0x41.
    got[4 + i] = static_cast<unsigned char>(w);
  }
  int32_t r = 0;
  if (!x.took(dsn_umsh_long(h, x.in(), &r, x.flag()))) return;
  if (!x.finish()) return;
  memcpy(info, got, sizeof got);
  if (result) *result = r;
}

// ---------------------------------------------------------------------
// Long values piece by piece: get-data (function 4) and put-data
// (function 11) carry the SQL text as a plain string and no attach
// identifier. The request goes in the record's request form; the reply
// is read into the caller's item, whose destination takes at most what
// the item asked for.

void rem_sqlgetdata_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                       unsigned char flag, const char *sql, sn_getdata_t *rec, sqlca_t *ca, int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // Selects the request form, so it must be set before sql_request measures and writes the record.
  // This changes the caller's record.
  rec->direction = 0;
  sql_request(h, {"rem_sqlgetdata_cs", 4, type, tm, uuid, name, flag, nullptr, sql, false, 0, nullptr, &kGetData, rec},
              ca, status, true);
}

void rem_sqlputdata_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                       unsigned char flag, const char *sql, sn_putdata_t *rec, sqlca_t *ca, int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) return (void)dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
  // As in rem_sqlgetdata_cs, this has to be set before the record is measured.
  rec->direction = 0;
  sql_request(h, {"rem_sqlputdata_cs", 11, type, tm, uuid, name, flag, nullptr, sql, false, 0, nullptr, &kPutData, rec},
              ca, status, true);
}

// ---------------------------------------------------------------------
// Execute with the parameter record (function 10): the record's request
// form carries the caller's SQLDA (or none), and its reply brings back
// the values of the output parameters into that SQLDA.

namespace {
// Adapters as for the other records; the flag is not needed for the size.
int io_size(const void *r, char) { return get_size_sn_iosqlda_t(static_cast<const sn_iosqlda_t *>(r)); }
int io_put(dnw_hdl_t *h, char *o, const void *r, char f) { return dsn_msh_sn_iosqlda_t(h, o, static_cast<const sn_iosqlda_t *>(r), f); }
// Output parameters for a request without an SQLDA are refused by the
// two-pass reader.
int io_get(dnw_hdl_t *h, const char *i, void *r, char f, vxsql::RecordPass p) {
  return vxsql::read_iosqlda_record(h, i, static_cast<sn_iosqlda_t *>(r), f, p);
}
const RecordIo kIoSqlda = {io_size, io_put, io_get};
}  // namespace

void rem_sqlexec_11_cs(dnw_hdl_t *hh, int16_t type, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                       unsigned char flagbyte, const char *sql, sql_attachid_t attachid, sn_iosqlda_t *io,
                       sqlca_t *ca, int32_t *status) {
  dnw_nethdl_t *h = net(hh);
  if (!h) {
    dsn_set_error(hh, DSN_ERR_NULL_HANDLE);
    return;
  }
  // Set on every call, so a record whose direction was changed since its last use can be passed
  // again.
  io->direction = 0;
  // The parameters travel in the record itself, so the separate input SQLDA that function 3 sends
  // is null here.
  sql_request(h, {"rem_sqlexec_11_cs", 10, type, tm, uuid, name, flagbyte, nullptr, sql, true, attachid, nullptr,
                  &kIoSqlda, io},
              ca, status);
}
