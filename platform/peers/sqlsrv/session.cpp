// One connection of vxsql-standin: the served interfaces ("netinit",
// "netfns", "pxfns", "cntl_iface") on the SQL client library's reply side,
// the secure logon's server half, and the session's own SQLite connection.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/dh.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <errno.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/peers/sqlsrv/standin.h"
#include "platform/peers/sqlsrv/catalog.h"
#include "platform/peers/sqlsrv/statements.h"
#include "sqlclient/internal/net.h"
#include "vxsql/sqlstp.h"
#include "vexel/vxssl.h"

namespace sqlsrv {

namespace {

// Gives two lower-case digits per byte, the high half first: 0x5a becomes "5a". unhex turns it
// back.
std::string hex(const unsigned char *p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Takes digits of either case: "4f" gives 4 * 16 + 15 = 79. An odd length or any other character
// fails, and out may then hold the bytes read so far. An empty string succeeds with an empty
// result, which read_users needs to recognise an empty hash.
bool unhex(const std::string &s, std::vector<unsigned char> &out) {
  if (s.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<unsigned char>(a * 16 + b));
  }
  return true;
}

// Hashes a and then b as one run of bytes. Stored hashes (salt, then password) and logon proofs
// (stored hash, then nonce) both depend on this order, so changing it would invalidate existing
// users files.
void sha512(const std::vector<unsigned char> &a, const void *b, size_t nb, unsigned char out[64]) {
  SHA512_CTX c;
  SHA512_Init(&c);
  SHA512_Update(&c, a.data(), a.size());
  SHA512_Update(&c, b, nb);
  SHA512_Final(out, &c);
}

}  // namespace

// Draws a fresh salt, so the same password gives a different line each time. After the name come
// 64 and 128 hexadecimal digits, the 32 and 64 bytes that read_users insists on.
std::string hash_line(const std::string &name, const std::string &password) {
  std::vector<unsigned char> salt(32);
  RAND_bytes(salt.data(), 32);
  unsigned char h[64];
  sha512(salt, password.data(), password.size(), h);
  return name + ":" + hex(salt.data(), 32) + ":" + hex(h, 64);
}

// One malformed line refuses the whole file: out is cleared and err names the line, with blank
// lines counted too. When a name occurs twice, its last entry stays.
bool read_users(const std::string &path, std::map<std::string, User> &out, std::string &err) {
  out.clear();
  if (path.empty()) {
    // The built-in user of a server started without a users file.
    User u;
    u.salt.assign(32, 0x5a);
    unsigned char h[64];
    sha512(u.salt, "ADMIN", 5, h);
    u.hash.assign(h, h + 64);
    out["admin"] = u;
    return true;
  }
  std::ifstream f(path);
  if (!f) {
    err = "cannot open";
    return false;
  }
  std::string line;
  int number = 0;
  auto bad = [&](const char *why) {
    err = "line " + std::to_string(number) + ": " + why;
    out.clear();
    return false;
  };
  while (std::getline(f, line)) {
    number++;
    // Accepts files with CRLF line ends; a '\r' left on the hash would make unhex fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // name:salt:hash, and possibly further fields that this server ignores
    size_t a = line.find(':');
    // A missing first colon carries over into b as npos, so the test of b below covers both
    // colons. The test a == 0 refuses an empty name.
    size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (a == 0 || b == std::string::npos) return bad("not name:salt:hash");
    // A third colon is optional. Without it the hash runs to the end of the line.
    size_t c = line.find(':', b + 1);
    User u;
    if (!unhex(line.substr(a + 1, b - a - 1), u.salt) ||
        !unhex(line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1), u.hash))
      return bad("salt or hash is not hexadecimal");
    // An empty hash is the engine stand-in's user without a password step,
    // whom this server does not serve.
    if (u.hash.empty()) continue;
    // attach_first copies 32 bytes of salt and check_password compares 64 bytes of hash without
    // looking at the vectors' sizes, so this test is what keeps those reads in range.
    if (u.salt.size() != 32 || u.hash.size() != 64) return bad("salt must be 32 bytes, hash 64");
    out[line.substr(0, a)] = u;
  }
  return true;
}

void trace_line(const Options &o, const std::string &line) {
  if (o.trace.empty()) return;
  // The file is opened for appending and closed again for each line, so the processes of several
  // connections can share it and their lines land at its end. If it cannot be opened the line is
  // dropped without an error.
  FILE *f = std::fopen(o.trace.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

namespace {

// The state of the connection's process.
struct Session {
  const Options *o = nullptr;
  const std::map<std::string, User> *users = nullptr;
  bool shm = false;
  bool tls = false;
  SSL_CTX *ctx = nullptr;
  // Attach in progress.
  int step = 0;
  std::string db, user;
  // For a proof logon, bytes 4 to 35 hold the salt and bytes 36 to 67 the nonce, which
  // attach_proof needs again when the answer comes.
  unsigned char challenge[68] = {};
  int32_t attach_len = 0;  // the logon block's B (key exchange)
  DH *dh = nullptr;
  int n = 0;  // prime length
  // Set by logon_done once the database is open. SQL, transaction, long value and stored routine
  // requests are refused with DSN_ERR_PROTOCOL until then.
  bool attached = false;
  sqlite3 *sql = nullptr;
  int32_t attachid = 0;
  // Long values of put-data and get-data, named by their source text.
  std::map<std::string, std::string> longs;
  // The summed size of the values in longs. netfns_putdata tests it against kLongMax, so a change
  // to a value's size has to be booked here as well.
  size_t long_bytes = 0;
};
// One per process, which fits a server that forks for each connection. serve_connection fills it
// and resets it at the end.
Session g;

// Writes one 32-bit value and returns the position behind it, so that a reply can be built by
// moving a single pointer along.
char *put32(char *out, int32_t v, char flag) { return out + dsn_msh_long(nullptr, out, &v, flag); }

// A final attach reply: the SQLCA and the status.
int32_t final_reply(dnw_nethdl_t *h, snr_call_t *c, int code) {
  sqlca_t ca;
  memset(&ca, 0, sizeof ca);
  tpe_sqlc_clear(&ca);
  ca.sqlcode = code;
  // The identifier case and the database's case (insensitive, as SQLite's
  // names are) travel in an accepted attach's SQLCA.
  if (code == 0) {
    ca.sqlerrd[0] = g.o->identifier_case;
    ca.sqlerrd[1] = 1;
  }
  if (code) {
    char state[8] = {}, origin[130] = {}, text[520] = {};
    tpe_get_error_string(code, 511, state, origin, text);
    // An SQLSTATE is five characters without a terminator, hence memcpy and not a string copy.
    memcpy(ca.sqlstate, state, 5);
    snprintf(ca.sqlerrmc, sizeof ca.sqlerrmc, "%.500s", text);
    ca.sqlerrml = static_cast<int16_t>(strlen(ca.sqlerrmc));
  }
  char *p = c->reply;
  p += dsn_msh_sqlca_t(h, p, &ca, c->flag);
  p = put32(p, code, c->flag);
  c->reply_len = static_cast<int>(p - c->reply);
  // Accepted or refused, the exchange is over here: the next attach request starts again at
  // attach_first, and a key exchange then makes a new key.
  g.step = 0;
  if (g.dh) {
    DH_free(g.dh);
    g.dh = nullptr;
  }
  // The call counts as served even when the logon is refused; the refusal travels in the reply's
  // SQLCA and status.
  return 0;
}

// Opens the session's database after a successful logon. The session is
// one thread in a process of its own: SQLite needs no locks of its own.
int open_db() {
  bool known = false;
  // The name comes from the client. Only an exact match with a configured database gets into the
  // path below, so a request cannot name some other file.
  for (const auto &d : g.o->dbs) known |= d == g.db;
  if (!known) return -21094;
  std::string path = g.o->data + "/" + g.db + ".db";
  // SQLITE_OPEN_CREATE is left out on purpose of the check: make_dbs made the files at start, so
  // one that has vanished since is an error and does not come back as an empty database.
  if (sqlite3_open_v2(path.c_str(), &g.sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(g.sql);
    g.sql = nullptr;
    return -21094;
  }
  // Other sessions are other processes on the same file. A locked database is retried for up to 5
  // seconds before SQLITE_BUSY comes back.
  sqlite3_busy_timeout(g.sql, 5000);
  std::string msg;
  if (catalog_open(g.sql, &msg) != SQLITE_OK) {
    fprintf(stderr, "vxsql-standin: catalog of %s: %s\n", path.c_str(), msg.c_str());
    sqlite3_close(g.sql);
    g.sql = nullptr;
    return -21094;
  }
  return 0;
}

// The common end of the proof and key exchange logons. The password result is looked at first, so
// a client without a valid password gets -20228 whether or not the database exists. attached is
// set only after open_db has succeeded.
int logon_done(bool password_ok) {
  if (!password_ok) return -20228;
  int rc = open_db();
  if (rc != 0) return rc;
  g.attached = true;
  // The process serves a single connection, so its pid can identify the session. netfns_adm
  // reports it to the client.
  g.attachid = static_cast<int32_t>(getpid());
  trace_line(*g.o, "attach " + g.user + " " + g.db + " " + (g.shm ? "shm" : g.tls ? "tls" : "tcp"));
  return 0;
}

// Hashes the password with the user's own salt. CRYPTO_memcmp takes the same time wherever the
// first difference lies. An unknown user fails just as a wrong password does.
bool check_password(const std::string &pw) {
  auto it = g.users->find(g.user);
  if (it == g.users->end()) return false;
  unsigned char h[64];
  sha512(it->second.salt, pw.data(), pw.size(), h);
  return CRYPTO_memcmp(h, it->second.hash.data(), 64) == 0;
}

// Reads a string item with the library's bounded reader.
bool get_str(dnw_nethdl_t *, const char *&p, int &left, char *dest, int max, char flag) {
  // The reader moves p and left on, so callers can take items one after another and test left == 0
  // to refuse trailing bytes. Callers with fixed arrays pass a max of 64 for 80 bytes.
  return dsn_umsh_charptr(nullptr, &p, dest, &left, max, flag) == 0;
}

// ---- netinit

void start_tls(dnw_nethdl_t *h, void *) {
  auto *xp = dynamic_cast<dxp_tcphdl_t *>(h->xp());
  SSL *s = SSL_new(g.ctx);
  if (!xp || !s) return;
  SSL_set_fd(s, static_cast<int>(xp->socid()));
  if (SSL_accept(s) != 1) {
    SSL_free(s);
    _exit(0);  // a failed handshake ends the connection
  }
  auto *d = static_cast<ssldata_t *>(calloc(1, sizeof(ssldata_t)));
  // d->ctx becomes a second holder of the context beside g.ctx, which serve_connection frees by
  // itself, so the reference count goes up by one.
  SSL_CTX_up_ref(g.ctx);
  d->con = s;
  d->ctx = g.ctx;
  xp->set_ssldata(d);
  g.tls = true;
}

int32_t netinit_find_svr1(dnw_nethdl_t *h, snr_call_t *c) {
  const char *p = c->body;
  int left = c->body_len;
  char db[80], user[80];
  if (!get_str(h, p, left, db, 64, c->flag) || !get_str(h, p, left, user, 64, c->flag) || left != 0)
    return DSN_ERR_PROTOCOL;
  c->reply_len = 0;
  // An empty database name with a user name of the single byte 1 is the request for TLS. Any other
  // pair of names just gets the empty reply.
  if (db[0] == 0 && user[0] == 1 && user[1] == 0) {
    if (!g.ctx) return DSN_ERR_SSL;
    // The handshake is not run here, because the reply to this request still has to go out
    // unencrypted.
    c->after_reply = start_tls;
  }
  return 0;
}

// ---- netfns 1: attach

int32_t attach_first(dnw_nethdl_t *h, snr_call_t *c) {
  const char *p = c->body;
  int left = c->body_len;
  char db[80], user[80], pw[80];
  std::vector<char> opts(1024);
  if (!get_str(h, p, left, db, 64, c->flag) || !get_str(h, p, left, user, 64, c->flag) ||
      !get_str(h, p, left, pw, 64, c->flag) || !get_str(h, p, left, opts.data(), 1000, c->flag) || left != 0)
    return DSN_ERR_PROTOCOL;
  g.db = db;
  g.user = user;
  unsigned char *r = g.challenge;
  // Bytes that a logon kind does not set go out as zero and not as leftovers of an earlier
  // attempt.
  memset(r, 0, 68);
  // Only proof and dh move g.step on. After the other kinds it is still 0, so a further attach
  // request comes back to this function.
  switch (g.o->logon) {
    case Logon::none: return final_reply(h, c, 0);  // no logon: the client refuses it
    case Logon::refuse:
    case Logon::refuse0:
      memset(c->reply, 0, 20);
      c->reply[0] = g.o->logon == Logon::refuse ? 1 : 0;
      c->reply_len = 20;
      return 0;
    case Logon::md5: r[0] = 2, r[1] = VXSQL_LOGON_MD5 | VXSQL_LOGON_ATTACH_DATA; break;
    case Logon::proof: {
      r[0] = 2, r[1] = VXSQL_LOGON_SHA512 | VXSQL_LOGON_ATTACH_DATA;
      auto it = g.users->find(g.user);
      // An unknown user gets a salt all the same, so the challenge does
      // not tell who exists.
      if (it != g.users->end()) memcpy(r + 4, it->second.salt.data(), 32);
      else RAND_bytes(r + 4, 32);
      // The nonce is new for each attempt, so a proof computed for one logon does not fit another.
      RAND_bytes(r + 36, 32);
      g.step = 1;
      break;
    }
    case Logon::dh: {
      r[0] = 2, r[1] = VXSQL_LOGON_DH | VXSQL_LOGON_ATTACH_DATA;
      r[4] = 1, r[5] = 3;
      g.n = 256;
      // The length of the reply that attach_dh_params will send: one byte, the prime and the
      // public value. 2 * 256 + 1 = 513 is 0x00000201 and goes out high byte first as 0, 0, 2, 1.
      uint32_t k = static_cast<uint32_t>(2 * g.n + 1);
      r[6] = static_cast<unsigned char>(k >> 24), r[7] = static_cast<unsigned char>(k >> 16);
      r[8] = static_cast<unsigned char>(k >> 8), r[9] = static_cast<unsigned char>(k);
      g.step = 2;
      break;
    }
  }
  memcpy(c->reply, r, 68);
  c->reply_len = 68;
  return 0;
}

// The body is a 64-byte proof followed by the tag. The proof is SHA-512 over the stored hash and
// the nonce, so it is checked without the password. A body that is too short is a protocol error;
// a wrong tag, wrong proof or unknown user ends as a refused logon.
int32_t attach_proof(dnw_nethdl_t *h, snr_call_t *c) {
  if (c->body_len < 64 + VXSQL_LOGON_TAG_LEN) return DSN_ERR_PROTOCOL;
  bool ok = memcmp(c->body + 64, VXSQL_LOGON_TAG, VXSQL_LOGON_TAG_LEN) == 0;
  auto it = g.users->find(g.user);
  if (ok && it != g.users->end()) {
    unsigned char want[64];
    sha512(it->second.hash, g.challenge + 36, 32, want);
    ok = CRYPTO_memcmp(want, c->body, 64) == 0;
  } else ok = false;
  return final_reply(h, c, logon_done(ok));
}

int32_t attach_dh_params(dnw_nethdl_t *h, snr_call_t *c) {
  int32_t b = 0;
  if (c->body_len != 4) return DSN_ERR_PROTOCOL;
  dsn_umsh_long(h, c->body, &b, c->flag);
  // b is the length of the block the client will encrypt. It sizes the buffers in attach_dh_block,
  // so it is held between 72 and 65608.
  if (b < 72 || b > 72 + 65536) return DSN_ERR_PROTOCOL;
  g.attach_len = b;
  g.dh = DH_new();
  BIGNUM *p = BN_get_rfc3526_prime_2048(nullptr), *gen = BN_new();
  // Once DH_set0_pqg succeeds, g.dh owns p and gen, so they are not freed here. p stays valid for
  // the copy below because g.dh lives on until final_reply or the end of the connection.
  if (!g.dh || !p || !gen || !BN_set_word(gen, 2) || DH_set0_pqg(g.dh, p, nullptr, gen) != 1 ||
      DH_generate_key(g.dh) != 1)
    return DSN_ERR_PROTOCOL;
  const BIGNUM *pub = nullptr;
  DH_get0_key(g.dh, &pub, nullptr);
  unsigned char *o = reinterpret_cast<unsigned char *>(c->reply);
  o[0] = 2;
  // Both numbers are padded on the left with zeros to g.n bytes, so each has a fixed place in the
  // reply even when its leading bytes are zero.
  BN_bn2binpad(p, o + 1, g.n);
  BN_bn2binpad(pub, o + 1 + g.n, g.n);
  c->reply_len = 1 + 2 * g.n;
  g.step = 3;
  return 0;
}

int32_t attach_dh_block(dnw_nethdl_t *h, snr_call_t *c) {
  // Rounds the announced length up to a multiple of 16. A length of 72 gives 87 / 16 * 16 = 80,
  // and the body must then be exactly 256 + 80 + 64 + 1 + 12 = 413 bytes: public value, encrypted
  // block with its digest, one byte that is not read, and the IV.
  int e = (g.attach_len + 15) / 16 * 16;
  if (c->body_len != g.n + e + 64 + 1 + 12 || !g.dh) return DSN_ERR_PROTOCOL;
  const unsigned char *in = reinterpret_cast<const unsigned char *>(c->body);
  BIGNUM *cpub = BN_bin2bn(in, g.n, nullptr);
  std::vector<unsigned char> secret(static_cast<size_t>(DH_size(g.dh)));
  // k is the length of the shared secret, and just those k bytes are hashed into the AES key. A
  // public value that yields no secret is answered like a wrong password.
  int k = cpub ? DH_compute_key(secret.data(), cpub, g.dh) : -1;
  BN_free(cpub);
  if (k <= 0) return final_reply(h, c, -20228);
  unsigned char key[32];
  SHA256(secret.data(), static_cast<size_t>(k), key);
  const unsigned char *iv = in + g.n + e + 64 + 1;
  std::vector<unsigned char> plain(static_cast<size_t>(e + 64));
  EVP_CIPHER_CTX *cx = EVP_CIPHER_CTX_new();
  int outl = 0;
  bool ok = cx && EVP_DecryptInit_ex(cx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(cx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
            EVP_DecryptInit_ex(cx, nullptr, nullptr, key, iv) == 1 &&
            EVP_DecryptUpdate(cx, plain.data(), &outl, in + g.n, e + 64) == 1 && outl == e + 64;
  EVP_CIPHER_CTX_free(cx);
  if (ok) {
    unsigned char d[64];
    // The decrypted block is e bytes followed by their SHA-512, so a wrong key shows up as a
    // digest that does not match. Inside the e bytes the password fills the first 64, ended early
    // by a NUL if shorter, and the tag follows at 64.
    SHA512(plain.data(), static_cast<size_t>(e), d);
    ok = memcmp(d, plain.data() + e, 64) == 0 && memcmp(plain.data() + 64, VXSQL_LOGON_TAG, VXSQL_LOGON_TAG_LEN) == 0;
  }
  std::string pw;
  if (ok) pw.assign(reinterpret_cast<const char *>(plain.data()), strnlen(reinterpret_cast<const char *>(plain.data()), 64));
  // The decrypted block is wiped as soon as the password is copied out, and the copy is wiped once
  // check_password has used it, both before the reply is built.
  OPENSSL_cleanse(plain.data(), plain.size());
  bool good = ok && check_password(pw);
  OPENSSL_cleanse(pw.data(), pw.size());
  return final_reply(h, c, logon_done(good));
}

// The steps of a logon share one function number, so g.step tells what the body holds. A proof
// logon goes 0, 1, 0; a key exchange goes 0, 2, 3, 0. final_reply brings it back to 0.
int32_t netfns_attach(dnw_nethdl_t *h, snr_call_t *c) {
  switch (g.step) {
    case 1: return attach_proof(h, c);
    case 2: return attach_dh_params(h, c);
    case 3: return attach_dh_block(h, c);
    default: return attach_first(h, c);
  }
}

// ---- SQL requests

// Reply of the SQL and transaction requests: tm_hdl_t, SQLCA, status.
int32_t sql_reply(dnw_nethdl_t *h, snr_call_t *c, tm_hdl_t *tm, int32_t code, const char *msg) {
  sqlca_t ca;
  memset(&ca, 0, sizeof ca);
  tpe_sqlc_clear(&ca);
  ca.sqlcode = code;
  // The identifier case and the database's case (insensitive, as SQLite's
  // names are) travel in an accepted attach's SQLCA.
  if (code == 0) {
    ca.sqlerrd[0] = g.o->identifier_case;
    ca.sqlerrd[1] = 1;
  }
  if (code) {
    char state[8] = {}, origin[130] = {}, text[520] = {};
    tpe_get_error_string(code, 511, state, origin, text);
    memcpy(ca.sqlstate, state, 5);
    // SQLite's own message is preferred when there is one, since it names the failing object;
    // otherwise the general text for the code is used. Either is cut at 500 characters.
    snprintf(ca.sqlerrmc, sizeof ca.sqlerrmc, "%.500s", msg && *msg ? msg : text);
    ca.sqlerrml = static_cast<int16_t>(strlen(ca.sqlerrmc));
  }
  char *p = c->reply;
  p += dsn_msh_tm_hdl_t(h, p, tm, c->flag);
  p += dsn_msh_sqlca_t(h, p, &ca, c->flag);
  p = put32(p, code, c->flag);
  c->reply_len = static_cast<int>(p - c->reply);
  return 0;
}

int32_t netfns_sql(dnw_nethdl_t *h, snr_call_t *c) {
  if (!g.attached) return DSN_ERR_PROTOCOL;
  // The struct lends pointers into g, so serve_sql works on the same long values and byte count as
  // the put-data and get-data requests.
  SqlSession s{g.o, g.sql, !g.shm, &g.longs, &g.long_bytes, &g.user};
  return serve_sql(s, h, c);
}

// ---- long values

constexpr int kLongBinary = 15;
// Reply room beside a get-data piece: transaction handle, record head,
// SQLCA and status.
constexpr int kLongReplyRoom = 1024;

// The head of a get-data or put-data request: type, transaction handle,
// uuid, name, flag and the SQL text as a plain string.
bool long_head(dnw_nethdl_t *h, const char *&p, int &left, tm_hdl_t *tm, tpe_uuid__t &uuid, char flag) {
  uint16_t type = 0;
  unsigned char fl = 0;
  char name[80];
  // Accepts a reader's result only if it is not negative and lies within the bytes left, then
  // moves past the item. The && chain below stops at the first item that fails.
  auto took = [&](int n) {
    if (n < 0 || n > left) return false;
    p += n, left -= n;
    return true;
  };
  if (!(took(dsn_umsh_ushort(h, p, &type, flag)) && took(dsn_umsh_tm_hdl_t(h, p, tm, flag)) &&
        took(dsn_umsh_tpe_uuid__t(h, p, &uuid, flag)) && get_str(h, p, left, name, 64, flag) &&
        took(dsn_umsh_uchar(h, p, &fl, flag))))
    return false;
  // The text has to be read to bring p and left to the record behind it, though its content is not
  // used here. The buffer is one byte longer than left, so it is never empty.
  std::vector<char> text(static_cast<size_t>(left) + 1);
  return get_str(h, p, left, text.data(), left, flag);
}

// The record after the head must end the body (its writer pads to 4).
bool long_record_ends(int consumed, int left) { return consumed >= 0 && consumed <= left && left - consumed < 4; }

// Reply: tm_hdl_t, the record's reply form, SQLCA and status.
int32_t long_reply(dnw_nethdl_t *h, snr_call_t *c, tm_hdl_t *tm, bool get, sn_dataitem_t *item, int32_t code) {
  char *p = c->reply;
  p += dsn_msh_tm_hdl_t(h, p, tm, c->flag);
  int n;
  if (get) {
    sn_getdata_t r{code, 1, item};
    // A piece can be large, so the record is measured first and 1024 bytes are kept for the
    // handle, SQLCA and status. One that does not fit becomes a protocol error instead of running
    // past the buffer.
    n = get_size_sn_getdata_t(&r) <= c->reply_cap - kLongReplyRoom ? dsn_msh_sn_getdata_t(h, p, &r, c->flag) : -1;
  } else {
    sn_putdata_t r{code, 1, item};
    n = dsn_msh_sn_putdata_t(h, p, &r, c->flag);
  }
  if (n < 0) return DSN_ERR_PROTOCOL;
  p += n;
  sqlca_t ca;
  memset(&ca, 0, sizeof ca);
  tpe_sqlc_clear(&ca);
  ca.sqlcode = code;
  p += dsn_msh_sqlca_t(h, p, &ca, c->flag);
  p = put32(p, code, c->flag);
  c->reply_len = static_cast<int>(p - c->reply);
  return 0;
}

// Put-data: the piece goes into the named value at its offset; a null
// piece (length -1) makes the value empty.
int32_t netfns_putdata(dnw_nethdl_t *h, snr_call_t *c) {
  if (!g.attached) return DSN_ERR_PROTOCOL;
  const char *p = c->body;
  int left = c->body_len;
  tm_hdl_t tm;
  memset(&tm, 0, sizeof tm);
  tpe_uuid__t uuid{};
  if (!long_head(h, p, left, &tm, uuid, c->flag)) return DSN_ERR_PROTOCOL;
  sn_putdata_t rec{0, 0, nullptr};
  int n = dsn_umsh_sn_putdata_t(h, p, &rec, c->flag);
  // Up to 3 bytes of padding may follow the record: with 10 bytes left, a record of 7 is accepted
  // and one of 6 is refused. A record without an item is refused too, as the code below
  // dereferences it.
  if (!long_record_ends(n, left) || !rec.item) {
    dsn_free_sn_putdata_t(h, &rec);
    return DSN_ERR_PROTOCOL;
  }
  const sn_dataitem_t &it = *rec.item;
  int32_t code = 0;
  SqlSession sq{g.o, g.sql, !g.shm, &g.longs, &g.long_bytes, &g.user};
  // An open long parameter of a statement takes precedence. The named values are touched only when
  // this returns false; otherwise code holds what the call left in it.
  if (put_statement_long(sq, uuid, it, &code)) {
    // the piece went into a long parameter of the statement's last execution
  } else if (it.kind != kLongBinary && it.kind != 1) {
    code = -20003;
  } else if (it.offset < 0) {
    code = -20003;
  } else {
    // The lookup creates the value if it is new. From then on netfns_getdata finds it and reports
    // it as empty, where a value never put is null.
    std::string &v = g.longs[it.source ? it.source : ""];
    size_t len = it.length > 0 ? static_cast<size_t>(it.length) : 0;
    // A CHARACTER piece ends at its terminator.
    if (it.kind == 1 && it.destination) len = strnlen(static_cast<const char *>(it.destination), len);
    // Only growth counts against the limit. With 10 bytes stored, a piece of 8 at offset 6 ends at
    // 14 and grows the value by 4, overwriting the other 4 in place.
    size_t end = static_cast<size_t>(it.offset) + len;
    size_t grow = end > v.size() ? end - v.size() : 0;
    if (it.length == -1) {
      g.long_bytes -= v.size();
      v.clear();
    } else if (g.long_bytes + grow > kLongMax) {
      code = -20003;
    } else {
      // resize fills new bytes with zeros. With 4 bytes stored, a piece of 5 at offset 10 makes
      // the value 15 bytes long, and bytes 4 to 9 read as zero.
      if (grow) v.resize(end);
      g.long_bytes += grow;
      if (len && it.destination) memcpy(&v[static_cast<size_t>(it.offset)], it.destination, len);
    }
  }
  // it refers into rec, so the record is released only after its last use.
  dsn_free_sn_putdata_t(h, &rec);
  return long_reply(h, c, &tm, false, nullptr, code);
}

// Get-data: `length` bytes of the named value from `offset`; a value
// never put is null (delivered -1), an offset at or past its end
// delivers nothing.
int32_t netfns_getdata(dnw_nethdl_t *h, snr_call_t *c) {
  if (!g.attached) return DSN_ERR_PROTOCOL;
  const char *p = c->body;
  int left = c->body_len;
  tm_hdl_t tm;
  memset(&tm, 0, sizeof tm);
  tpe_uuid__t uuid{};
  if (!long_head(h, p, left, &tm, uuid, c->flag)) return DSN_ERR_PROTOCOL;
  sn_getdata_t rec{0, 0, nullptr};
  int n = dsn_umsh_sn_getdata_t(h, p, &rec, c->flag);
  if (!long_record_ends(n, left) || !rec.item) {
    dsn_free_sn_getdata_t(h, &rec);
    return DSN_ERR_PROTOCOL;
  }
  sn_dataitem_t &it = *rec.item;
  int32_t code = 0;
  std::string piece;
  int32_t delivered = 0;
  // Pieces go as a long value (15), a text (1 and 17, and the long
  // national kinds 24 and 25, which a client asks for by their column
  // type) or a binary value with its length word (12).
  const bool text_kind = it.kind == 1 || it.kind == 17 || it.kind == 24 || it.kind == 25;
  if ((it.kind != kLongBinary && !text_kind && it.kind != 12) || it.offset < 0 || it.length < 0) {
    code = -20003;
  } else {
    auto found = g.longs.find(it.source ? it.source : "");
    if (found == g.longs.end()) {
      delivered = -1;
    } else if (static_cast<size_t>(it.offset) < found->second.size()) {
      // The count delivered is what the value holds from the offset on;
      // at most the length asked for travels, and no more than one reply
      // holds (the caller asks again from the offset it reached).
      const size_t rest = found->second.size() - static_cast<size_t>(it.offset);
      // For a value of 100 bytes, offset 40 and length 20, rest is 60 and room is 20: 20 bytes
      // travel while delivered says 60, which tells the client that more is waiting.
      size_t room = static_cast<size_t>(it.length) < rest ? static_cast<size_t>(it.length) : rest;
      const size_t max_room = DSN_MAX_REPLY - DSN_HDRSZ - 2 * kLongReplyRoom;
      if (room > max_room) room = max_room;
      // Room is made before long_reply runs, because that function compares the record with
      // reply_cap and writes through c->reply.
      if (!c->reserve(static_cast<int>(room) + 2 * kLongReplyRoom)) room = 0;
      piece = found->second.substr(static_cast<size_t>(it.offset), room);
      delivered = static_cast<int32_t>(rest);
    }
  }
  // The reply item points at the piece, NUL-ended for a text.
  if (it.kind == 12) {
    // The length word goes in front of the data in this machine's byte order. A piece of 5 bytes
    // becomes 9, while the item's own length below stays 5.
    const uint32_t n = static_cast<uint32_t>(piece.size());
    piece.insert(0, reinterpret_cast<const char *>(&n), 4);
  }
  // out points into piece and does not copy it, so piece must stay unchanged until long_reply has
  // written the reply.
  sn_dataitem_t out{delivered, piece.data(), static_cast<int32_t>(it.kind == 12 ? piece.size() - 4 : piece.size()),
                    nullptr, it.kind};
  int32_t rc = long_reply(h, c, &tm, true, &out, code);
  dsn_free_sn_getdata_t(h, &rec);
  return rc;
}

int32_t netfns_tm(dnw_nethdl_t *h, snr_call_t *c) {
  if (!g.attached) return DSN_ERR_PROTOCOL;
  const char *p = c->body;
  uint16_t type = 0;
  tm_hdl_t tm;
  memset(&tm, 0, sizeof tm);
  int a = dsn_umsh_ushort(h, p, &type, c->flag);
  int b = a < 0 ? -1 : dsn_umsh_tm_hdl_t(h, p + a, &tm, c->flag);
  // a is tested before b is computed, and the two items together must fill the body exactly.
  if (a < 0 || b < 0 || a + b != c->body_len) return DSN_ERR_PROTOCOL;
  const char *sql = nullptr;
  // sqlite3_get_autocommit is nonzero while no transaction is open. A begin inside a transaction,
  // or a commit or abort outside one, becomes an empty statement that succeeds, where SQLite
  // itself would report an error.
  switch (type) {
    case 10: sql = sqlite3_get_autocommit(g.sql) ? "BEGIN" : ""; break;  // begin
    case 11: sql = sqlite3_get_autocommit(g.sql) ? "" : "COMMIT"; break;  // commit
    case 12: sql = sqlite3_get_autocommit(g.sql) ? "" : "ROLLBACK"; break;  // abort
    case 13: sql = ""; break;  // mark abort: the abort follows
    case 14:
    case 15:
    case 19: sql = ""; break;  // sync and abort-all: nothing to do here
    default: return DSN_ERR_NO_FUNC;
  }
  char *err = nullptr;
  int rc = sqlite3_exec(g.sql, sql, nullptr, nullptr, &err);
  // The message is copied before sqlite3_free releases it; err stays null when the statement
  // succeeds.
  std::string msg = err ? err : "";
  sqlite3_free(err);
  return sql_reply(h, c, &tm, map_sqlite(rc), msg.c_str());
}

int32_t netfns_adm(dnw_nethdl_t *h, snr_call_t *c) {
  const char *p = c->body;
  uint16_t type = 0;
  int a = dsn_umsh_ushort(h, p, &type, c->flag);
  if (a < 0 || type != 17) return DSN_ERR_NO_FUNC;
  // The identifier travels at byte 316 of a 320-byte reply block.
  unsigned char block[320] = {};
  // 316 + 4 = 320, so the identifier fills the last four bytes of the block. It is 0 before an
  // attach has succeeded.
  memcpy(block + 316, &g.attachid, 4);
  adm_info_t out{0, 1, 320, block};
  char *o = c->reply;
  o += dsn_msh_adm_info_t(h, o, &out, c->flag);
  o = put32(o, 0, c->flag);
  c->reply_len = static_cast<int>(o - c->reply);
  return 0;
}

int32_t pxfns_poolclose(dnw_nethdl_t *, snr_call_t *c) {
  put32(c->reply, 0, c->flag);
  c->reply_len = 4;
  return 0;
}

// ---- stored routines, kept by their two names in the database

std::unique_ptr<px_stpdump_t, void (*)(px_stpdump_t *)> new_routine() {
  // Ties the record to the library's own free function, so early returns release it. If allocation
  // fails the pointer is null, the deleter does not run, and callers have to test for it.
  return {alloc_px_stpdump_t(), free_px_stpdump_t};
}

// Reads the transaction handle and a procedure record that end the body.
bool read_routine(dnw_nethdl_t *h, snr_call_t *c, tm_hdl_t &tm, px_stpdump_t *r) {
  int a = dsn_umsh_tm_hdl_t(h, c->body, &tm, c->flag);
  // The offset is checked against the body before the record is read from there. w only points at
  // r, which stays the caller's.
  if (a < 0 || a > c->body_len) return false;
  px_stpdump_wrap_t w{0, 0, r};
  int b = dsn_umsh_px_stpdump(h, c->body + a, &w, c->flag);
  return b >= 0 && a + b == c->body_len && w.status == 0 && (w.phase == 0 || w.phase == 1);
}

bool routine_table() {
  // The table is made on the first dump or deploy in a database. Later calls find it and change
  // nothing.
  return sqlite3_exec(g.sql,
                      "CREATE TABLE IF NOT EXISTS vxsql_routines(ident1 TEXT, ident2 TEXT, image BLOB, "
                      "PRIMARY KEY(ident1, ident2))",
                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

int32_t pxfns_dump(dnw_nethdl_t *h, snr_call_t *c) {
  if (!g.attached) return DSN_ERR_PROTOCOL;
  tm_hdl_t tm;
  memset(&tm, 0, sizeof tm);
  auto q = new_routine();
  if (!q || !read_routine(h, c, tm, q.get())) return DSN_ERR_PROTOCOL;
  auto r = new_routine();
  int32_t status = 100;  // no routine of these names
  sqlite3_stmt *st = nullptr;
  if (routine_table() &&
      sqlite3_prepare_v2(g.sql, "SELECT image FROM vxsql_routines WHERE ident1 = ? AND ident2 = ?", -1, &st,
                         nullptr) == SQLITE_OK) {
    // A missing name is looked up as an empty string, just as pxfns_deploy stores it. With NULL
    // the comparison would not match, because NULL = NULL is not true in SQL.
    sqlite3_bind_text(st, 1, q->ident1 ? q->ident1 : "", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, q->ident2 ? q->ident2 : "", -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
      // The image was written by this server (byte order 1, phase 0).
      px_stpdump_wrap_t w{0, 0, r.get()};
      // The image is decoded before sqlite3_finalize, since the blob's memory belongs to the
      // statement and ends with it.
      status = r && dsn_umsh_px_stpdump(nullptr, static_cast<const char *>(sqlite3_column_blob(st, 0)), &w, 1) >= 0
                   ? 0
                   : -20003;
    }
  }
  sqlite3_finalize(st);
  px_stpdump_wrap_t out{status, 0, r.get()};
  int size = get_size_tm_hdl_t(&tm) + get_px_stpdump_size(&out, c->flag);
  // The reply grows with the stored routine, so its full size is reserved before the first byte is
  // written.
  if (!c->reserve(size)) return DSN_ERR_NOMEM;
  char *p = c->reply;
  p += dsn_msh_tm_hdl_t(h, p, &tm, c->flag);
  p += dsn_msh_px_stpdump(h, p, &out, c->flag);
  c->reply_len = static_cast<int>(p - c->reply);
  return 0;
}

int32_t pxfns_deploy(dnw_nethdl_t *h, snr_call_t *c) {
  if (!g.attached) return DSN_ERR_PROTOCOL;
  tm_hdl_t tm;
  memset(&tm, 0, sizeof tm);
  auto r = new_routine();
  if (!r || !read_routine(h, c, tm, r.get())) return DSN_ERR_PROTOCOL;
  px_stpdump_wrap_t w{0, 0, r.get()};
  // The routine is stored in byte order 1 whatever order the client uses, so that pxfns_dump can
  // read it back for any client and write it in that client's order.
  std::vector<char> image(static_cast<size_t>(get_px_stpdump_size(&w, 1)));
  dsn_msh_px_stpdump(nullptr, image.data(), &w, 1);
  // This status stands if the table or the statement cannot be made; otherwise the result of the
  // insert replaces it.
  int32_t result = -20003;
  sqlite3_stmt *st = nullptr;
  if (routine_table() &&
      sqlite3_prepare_v2(g.sql, "INSERT OR REPLACE INTO vxsql_routines VALUES (?, ?, ?)", -1, &st, nullptr) ==
          SQLITE_OK) {
    // Empty strings take the place of missing names here too. SQLite treats NULLs in such a key as
    // distinct, so OR REPLACE would add a second row instead of replacing the first.
    sqlite3_bind_text(st, 1, r->ident1 ? r->ident1 : "", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, r->ident2 ? r->ident2 : "", -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    result = map_sqlite(sqlite3_step(st));
  }
  sqlite3_finalize(st);
  char *p = c->reply;
  p += dsn_msh_tm_hdl_t(h, p, &tm, c->flag);
  p = put32(p, result, c->flag);
  c->reply_len = static_cast<int>(p - c->reply);
  return 0;
}

int32_t cntl_shutdown(dnw_nethdl_t *, snr_call_t *c) {
  c->reply_len = 0;
  return 0;
}

void traced(const char *iface, int func) {
  trace_line(*g.o, std::string("request ") + iface + " " + std::to_string(func));
}

void unserved(const char *iface, int func) {
  std::fprintf(stderr, "vxsql-standin: %s function %d is not served\n", iface, func);
}

// The tables are indexed by function number, so an entry's position is part of the protocol and
// nullptr marks a number without a function. In kNetfns, for example, 1 is attach, 4 get-data, 8
// transactions and 11 put-data.
const snr_fn_t kNetinit[] = {nullptr, nullptr, netinit_find_svr1};
const snr_fn_t kNetfns[] = {nullptr,    netfns_attach,  netfns_sql, netfns_sql, netfns_getdata, netfns_sql,
                            netfns_sql, netfns_sql,     netfns_tm,  netfns_adm, netfns_sql,     netfns_putdata,
                            netfns_sql, netfns_sql,     netfns_sql, netfns_sql};
const snr_fn_t kPxfns[] = {nullptr, pxfns_poolclose, pxfns_dump, pxfns_deploy};
const snr_fn_t kCntl[] = {nullptr, nullptr, cntl_shutdown};

bool make_tls_ctx() {
  g.ctx = SSL_CTX_new(TLS_server_method());
  if (!g.ctx) return false;
  // With the lowest and highest version equal, only TLS 1.2 is negotiated; a client that does not
  // offer it fails the handshake.
  SSL_CTX_set_min_proto_version(g.ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(g.ctx, TLS1_2_VERSION);
  return SSL_CTX_use_certificate_chain_file(g.ctx, g.o->tls_cert.c_str()) == 1 &&
         SSL_CTX_use_PrivateKey_file(g.ctx, g.o->tls_key.c_str(), SSL_FILETYPE_PEM) == 1;
}

}  // namespace

// main calls this before it listens, so an unusable pair stops the start instead of failing each
// connection. Without a certificate TLS is off and there is nothing to check.
bool check_tls_files(const Options &o, std::string &err) {
  if (o.tls_cert.empty()) return true;
  for (const std::string *f : {&o.tls_cert, &o.tls_key}) {
    // Opening the files first gives the system's reason, such as a missing file or permission,
    // before OpenSSL is asked to parse them.
    FILE *in = std::fopen(f->c_str(), "r");
    if (!in) {
      err = *f + ": " + std::strerror(errno);
      return false;
    }
    std::fclose(in);
  }
  SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    err = "no TLS context";
    return false;
  }
  bool ok = true;
  if (SSL_CTX_use_certificate_chain_file(ctx, o.tls_cert.c_str()) != 1) {
    err = o.tls_cert + ": not a PEM certificate";
    ok = false;
  } else if (SSL_CTX_use_PrivateKey_file(ctx, o.tls_key.c_str(), SSL_FILETYPE_PEM) != 1) {
    err = o.tls_key + ": not a PEM private key";
    ok = false;
  } else if (SSL_CTX_check_private_key(ctx) != 1) {
    err = o.tls_key + ": the key does not belong to " + o.tls_cert;
    ok = false;
  }
  SSL_CTX_free(ctx);
  // Entries left in OpenSSL's error queue could be mistaken for the outcome of a later SSL call,
  // and forked children would inherit them.
  ERR_clear_error();
  return ok;
}

// Runs one connection from handle set-up to cleanup. With fns null, handle is a TCP socket;
// otherwise it is a shared memory handle used through the functions in fns. The loop in dsn_listen
// calls the functions of the tables above, which share their state through g.
int serve_connection(const Options &o, const std::map<std::string, User> &users, int64_t handle,
                     const dxp_osfns_t *fns) {
  g.o = &o;
  g.users = &users;
  g.shm = fns != nullptr;
  int fd = fns ? -1 : static_cast<int>(handle);
  if (!o.tls_cert.empty() && !make_tls_ctx()) {
    std::fprintf(stderr, "vxsql-standin: cannot load %s and %s\n", o.tls_cert.c_str(), o.tls_key.c_str());
    if (fd >= 0) close(fd);
    return 1;
  }
  char arg[72] = {};
  int32_t key = 'h';
  // The argument is four raw bytes of key followed by the descriptor as decimal text, which is -1
  // for shared memory; set_socid then supplies the real handle below.
  memcpy(arg, &key, 4);
  snprintf(arg + 4, 68, "%d", fd);
  dnw_nethdl_t *h = nullptr;
  if (dnw_nethdl_t::dsn_build_svrhdl(1, arg, nullptr, &h) != 0) return 1;
  if (fns) {
    auto *xp = dynamic_cast<dxp_tcphdl_t *>(h->xp());
    xp->set_os_fns_table(fns);
    xp->set_socid(handle);
  }
  h->set_level(o.level);
  snr_iface_t table;
  table.unserved = unserved;
  table.on_request = traced;
  snr_ifcent_tag e{};
  auto add = [&](const char *name, const snr_fn_t *fns, int count) {
    snprintf(e.name, sizeof e.name, "%s", name);
    e.version = 10;
    // The highest function number is one less than the table's length, so the counts passed below
    // must follow any change to the tables.
    e.highest = count - 1;
    e.functions = fns;
    dsn_attach_iface(&table, e);
  };
  add("netinit", kNetinit, 3);
  add("netfns", kNetfns, 16);
  add("pxfns", kPxfns, 4);
  add("cntl_iface", kCntl, 3);
  int rc = h->dsn_listen(&table, 0);
  // A client that closes or resets the connection is an ordinary end; only other results are
  // reported.
  if (rc != 0 && rc != DSN_ERR_CLOSED && rc != DSN_ERR_RESET)
    std::fprintf(stderr, "vxsql-standin: connection ended with %d\n", rc);
  delete h;
  // Statements go before the database, because sqlite3_close refuses with SQLITE_BUSY while
  // prepared statements remain.
  drop_statements();
  if (g.sql) sqlite3_close(g.sql);
  // Still set only when the connection ended in the middle of a key exchange, as final_reply frees
  // it otherwise.
  if (g.dh) DH_free(g.dh);
  if (g.ctx) SSL_CTX_free(g.ctx);
  // Nothing of the connection outlives it (a caller may serve another).
  g = Session{};
  return 0;
}

}  // namespace sqlsrv
