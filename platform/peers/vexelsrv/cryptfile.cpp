// The enciphered data files' layer (cryptfile.h).
//
// An enciphered database file: a plain head of 64 bytes, then the bytes
// SQLite writes, each XORed with the AES-256 counter-mode stream of the
// file's stream key at its offset (the counter is the offset in 16-byte
// blocks), so any read or write of any length works in place. The head:
// the 16-byte mark "VXSTANDIN-CRYPT1", the key's number (32-bit, least
// significant byte first), a random 16-byte salt and a 16-byte check, the
// rest zero. File key = HMAC-SHA256(server key, "file" || salt); check =
// the first 16 bytes of HMAC-SHA256(file key, "check"); the database's
// stream key HMAC-SHA256(file key, "main"), its log's and journal's with
// "wal" and "journal" (the log and journal carry no head). Rewriting a
// page reuses its stream: this keeps the records unreadable at rest
// without the key, which is what the store promises, not more.
#include "cryptfile.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "vfslayer.h"
#include "walbuf.h"

namespace vexelsrv {
namespace {

using Key = std::array<unsigned char, 32>;

constexpr char kMark[] = "VXSTANDIN-CRYPT1";  // 16 bytes without its zero
constexpr sqlite3_int64 kHead = 64;

std::mutex g_mu;
std::map<uint32_t, std::vector<unsigned char>> g_keys;  // the server's keys by number
bool g_enabled = false;
// Enciphered databases open now, by path: their file keys, for their logs.
std::map<std::string, std::pair<Key, int>> g_open;

thread_local int64_t t_create = kPlain;
thread_local bool t_refused = false;

Key hmac(const unsigned char *key, size_t keylen, const std::string &label, const unsigned char *more = nullptr,
         size_t morelen = 0) {
  std::vector<unsigned char> msg(label.begin(), label.end());
  if (more) msg.insert(msg.end(), more, more + morelen);
  Key out{};
  unsigned int n = 0;
  HMAC(EVP_sha256(), key, (int)keylen, msg.data(), msg.size(), out.data(), &n);
  return out;
}

// XORs n bytes at p, which lie at offset off of the enciphered bytes, with
// the stream of key there.
bool stream(const Key &key, sqlite3_int64 off, unsigned char *p, int n) {
  if (n <= 0) return true;
  unsigned char iv[16] = {};
  const uint64_t block = (uint64_t)off / 16;
  for (int i = 0; i < 8; ++i) iv[8 + i] = (unsigned char)(block >> (56 - 8 * i));
  EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = c && EVP_EncryptInit_ex(c, EVP_aes_256_ctr(), nullptr, key.data(), iv) == 1;
  unsigned char skip[16] = {};
  if (ok && off % 16) ok = EVP_EncryptUpdate(c, skip, &len, skip, (int)(off % 16)) == 1;
  if (ok) ok = EVP_EncryptUpdate(c, p, &len, p, n) == 1;
  EVP_CIPHER_CTX_free(c);
  OPENSSL_cleanse(skip, sizeof skip);
  return ok;
}

sqlite3_vfs *g_real = nullptr;

struct CFile {
  sqlite3_file base;
  sqlite3_file *real;
  sqlite3_int64 shift;  // the head before the enciphered bytes
  Key key;              // the stream key
  std::string main;     // an enciphered database's path (its entry in g_open)
};
CFile *cf(sqlite3_file *f) { return reinterpret_cast<CFile *>(f); }
const sqlite3_io_methods *rm(CFile *c) { return c->real->pMethods; }

void forget(CFile *c) {
  if (c->main.empty()) return;
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_open.find(c->main);
  if (it != g_open.end() && --it->second.second <= 0) g_open.erase(it);
  c->main.clear();
}

int x_close(sqlite3_file *f) {
  CFile *c = cf(f);
  forget(c);
  OPENSSL_cleanse(c->key.data(), c->key.size());
  c->main.~basic_string();
  return rm(c)->xClose(c->real);
}
int p_close(sqlite3_file *f) {
  CFile *c = cf(f);
  c->main.~basic_string();
  return rm(c)->xClose(c->real);
}
int x_size(sqlite3_file *f, sqlite3_int64 *n) {
  CFile *c = cf(f);
  const int rc = rm(c)->xFileSize(c->real, n);
  if (rc == SQLITE_OK) *n = *n > c->shift ? *n - c->shift : 0;
  return rc;
}
int x_read(sqlite3_file *f, void *p, int n, sqlite3_int64 off) {
  CFile *c = cf(f);
  sqlite3_int64 size = 0;
  if (x_size(f, &size) != SQLITE_OK) size = off + n;
  const int rc = rm(c)->xRead(c->real, p, n, off + c->shift);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  // Only what the file holds is deciphered; a short read's rest stays zero.
  const sqlite3_int64 have = size > off ? std::min<sqlite3_int64>(n, size - off) : 0;
  if (!stream(c->key, off, static_cast<unsigned char *>(p), (int)have)) return SQLITE_IOERR_READ;
  if (have < n) std::memset(static_cast<unsigned char *>(p) + have, 0, (size_t)(n - have));
  return have < n ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}
int x_write(sqlite3_file *f, const void *p, int n, sqlite3_int64 off) {
  CFile *c = cf(f);
  std::vector<unsigned char> b(static_cast<const unsigned char *>(p), static_cast<const unsigned char *>(p) + n);
  if (!stream(c->key, off, b.data(), n)) return SQLITE_IOERR_WRITE;
  return rm(c)->xWrite(c->real, b.data(), n, off + c->shift);
}
int x_truncate(sqlite3_file *f, sqlite3_int64 n) {
  CFile *c = cf(f);
  return rm(c)->xTruncate(c->real, n + c->shift);
}
int p_read(sqlite3_file *f, void *p, int n, sqlite3_int64 off) { return rm(cf(f))->xRead(cf(f)->real, p, n, off); }
int p_write(sqlite3_file *f, const void *p, int n, sqlite3_int64 off) {
  return rm(cf(f))->xWrite(cf(f)->real, p, n, off);
}
int p_truncate(sqlite3_file *f, sqlite3_int64 n) { return rm(cf(f))->xTruncate(cf(f)->real, n); }
int p_size(sqlite3_file *f, sqlite3_int64 *n) { return rm(cf(f))->xFileSize(cf(f)->real, n); }
int a_sync(sqlite3_file *f, int flags) { return rm(cf(f))->xSync(cf(f)->real, flags); }
int a_lock(sqlite3_file *f, int l) { return rm(cf(f))->xLock(cf(f)->real, l); }
int a_unlock(sqlite3_file *f, int l) { return rm(cf(f))->xUnlock(cf(f)->real, l); }
int a_reserved(sqlite3_file *f, int *out) { return rm(cf(f))->xCheckReservedLock(cf(f)->real, out); }
int a_control(sqlite3_file *f, int op, void *arg) { return rm(cf(f))->xFileControl(cf(f)->real, op, arg); }
int a_sector(sqlite3_file *f) { return rm(cf(f))->xSectorSize(cf(f)->real); }
int a_device(sqlite3_file *f) { return rm(cf(f))->xDeviceCharacteristics(cf(f)->real); }
int a_shm_map(sqlite3_file *f, int pg, int sz, int ext, void volatile **pp) {
  return rm(cf(f))->iVersion >= 2 ? rm(cf(f))->xShmMap(cf(f)->real, pg, sz, ext, pp) : SQLITE_IOERR_SHMMAP;
}
int a_shm_lock(sqlite3_file *f, int off, int n, int flags) {
  return rm(cf(f))->iVersion >= 2 ? rm(cf(f))->xShmLock(cf(f)->real, off, n, flags) : SQLITE_IOERR_SHMLOCK;
}
void a_shm_barrier(sqlite3_file *f) {
  if (rm(cf(f))->iVersion >= 2) rm(cf(f))->xShmBarrier(cf(f)->real);
}
int a_shm_unmap(sqlite3_file *f, int del) {
  return rm(cf(f))->iVersion >= 2 ? rm(cf(f))->xShmUnmap(cf(f)->real, del) : SQLITE_OK;
}
int p_fetch(sqlite3_file *f, sqlite3_int64 off, int n, void **pp) {
  *pp = nullptr;
  return rm(cf(f))->iVersion >= 3 ? rm(cf(f))->xFetch(cf(f)->real, off, n, pp) : SQLITE_OK;
}
int p_unfetch(sqlite3_file *f, sqlite3_int64 off, void *p) {
  return rm(cf(f))->iVersion >= 3 ? rm(cf(f))->xUnfetch(cf(f)->real, off, p) : SQLITE_OK;
}

// Enciphered files are never mapped (version 2 has no fetch): SQLite
// reads them through x_read.
const sqlite3_io_methods kCipherMethods = {2,        x_close,    x_read,   x_write,    x_truncate, a_sync,
                                           x_size,   a_lock,     a_unlock, a_reserved, a_control,  a_sector,
                                           a_device, a_shm_map,  a_shm_lock, a_shm_barrier, a_shm_unmap,
                                           nullptr,  nullptr};
const sqlite3_io_methods kPlainMethods = {3,        p_close,    p_read,   p_write,    p_truncate, a_sync,
                                          p_size,   a_lock,     a_unlock, a_reserved, a_control,  a_sector,
                                          a_device, a_shm_map,  a_shm_lock, a_shm_barrier, a_shm_unmap,
                                          p_fetch,  p_unfetch};

// The file key of a head, when this server holds its key and the check
// agrees.
bool key_of_head(const unsigned char *h, Key &file) {
  uint32_t number = 0;
  for (int i = 0; i < 4; ++i) number |= (uint32_t)h[16 + i] << (8 * i);
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_keys.find(number);
  if (it == g_keys.end()) return false;
  file = hmac(it->second.data(), it->second.size(), "file", h + 20, 16);
  const Key check = hmac(file.data(), file.size(), "check");
  return CRYPTO_memcmp(check.data(), h + 36, 16) == 0;
}

// A new head for key number n; false when this server has no such key.
bool new_head(uint32_t n, unsigned char *h, Key &file) {
  std::memset(h, 0, kHead);
  std::memcpy(h, kMark, 16);
  for (int i = 0; i < 4; ++i) h[16 + i] = (unsigned char)(n >> (8 * i));
  if (RAND_bytes(h + 20, 16) != 1) return false;
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_keys.find(n);
  if (it == g_keys.end()) return false;
  file = hmac(it->second.data(), it->second.size(), "file", h + 20, 16);
  const Key check = hmac(file.data(), file.size(), "check");
  std::memcpy(h + 36, check.data(), 16);
  return true;
}

void enciphered(CFile *c, const std::string &path, const Key &file) {
  c->shift = kHead;
  c->key = hmac(file.data(), file.size(), "main");
  c->main = path;
  std::lock_guard<std::mutex> l(g_mu);
  auto &e = g_open[path];
  e.first = file;
  e.second++;
}

int v_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out) {
  CFile *c = cf(f);
  c->base.pMethods = nullptr;
  c->real = reinterpret_cast<sqlite3_file *>(c + 1);
  c->shift = 0;
  c->key = Key{};
  new (&c->main) std::string();
  int rc = g_real->xOpen(g_real, name, c->real, flags, out);
  if (rc != SQLITE_OK || !c->real->pMethods) {
    c->main.~basic_string();
    return rc;
  }
  const std::string path = name ? name : "";
  bool cipher = false;
  if (flags & SQLITE_OPEN_MAIN_DB) {
    sqlite3_int64 size = 0;
    unsigned char h[kHead] = {};
    if (rm(c)->xFileSize(c->real, &size) != SQLITE_OK) size = 0;
    Key file{};
    if (size >= kHead && rm(c)->xRead(c->real, h, (int)kHead, 0) == SQLITE_OK && std::memcmp(h, kMark, 16) == 0) {
      if (!key_of_head(h, file)) {
        t_refused = true;
        rm(c)->xClose(c->real);
        c->main.~basic_string();
        return SQLITE_AUTH;
      }
      enciphered(c, path, file), cipher = true;
    } else if (size == 0 && t_create != kPlain && !(flags & SQLITE_OPEN_READONLY)) {
      if (!new_head((uint32_t)t_create, h, file) || rm(c)->xWrite(c->real, h, (int)kHead, 0) != SQLITE_OK) {
        rm(c)->xClose(c->real);
        c->main.~basic_string();
        return SQLITE_IOERR_WRITE;
      }
      enciphered(c, path, file), cipher = true;
    }
  } else if ((flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL |
                       SQLITE_OPEN_TRANSIENT_DB)) && crypt_enabled()) {
    // Scratch files (statement journals, temporary tables, sorts) may hold
    // pages and keys of an enciphered file: on a server with keys each is
    // enciphered under a random key of its own, gone with it.
    cipher = RAND_bytes(c->key.data(), (int)c->key.size()) == 1;
    if (!cipher) {
      rm(c)->xClose(c->real);
      c->main.~basic_string();
      return SQLITE_IOERR;
    }
  } else if (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) {
    const std::string suffix = flags & SQLITE_OPEN_WAL ? "-wal" : "-journal";
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      std::lock_guard<std::mutex> l(g_mu);
      auto it = g_open.find(path.substr(0, path.size() - suffix.size()));
      if (it != g_open.end()) {
        c->key = hmac(it->second.first.data(), it->second.first.size(), suffix == "-wal" ? "wal" : "journal");
        cipher = true;
      }
    }
  }
  c->base.pMethods = cipher ? &kCipherMethods : &kPlainMethods;
  return SQLITE_OK;
}

sqlite3_vfs g_vfs;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool crypt_load_keys(const std::string &path, std::string &err) {
  std::ifstream in(path);
  if (!in) {
    err = path + ": cannot be read";
    return false;
  }
  std::map<uint32_t, std::vector<unsigned char>> keys;
  std::string line;
  for (int no = 1; std::getline(in, line); ++no) {
    size_t at = line.find_first_not_of(" \t\r");
    if (at == std::string::npos || line[at] == '#') continue;
    const std::string bad = path + ": line " + std::to_string(no) + ": not a key number and a key of 32 to 128 hex digits";
    size_t end = at;
    unsigned long long n = 0;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9' && n <= 0xFFFFFFFFull)
      n = n * 10 + (unsigned)(line[end++] - '0');
    size_t k = line.find_first_not_of(" \t", end);
    size_t kend = k == std::string::npos ? k : line.find_first_of(" \t\r", k);
    const std::string digits = k == std::string::npos ? "" : line.substr(k, kend == std::string::npos ? kend : kend - k);
    if (end == at || n > 0xFFFFFFFFull || k == end || digits.size() < 32 || digits.size() > 128 ||
        digits.size() % 2 || (kend != std::string::npos && line.find_first_not_of(" \t\r", kend) != std::string::npos)) {
      err = bad;
      return false;
    }
    std::vector<unsigned char> key(digits.size() / 2);
    for (size_t i = 0; i < key.size(); ++i) {
      const int hi = hex(digits[2 * i]), lo = hex(digits[2 * i + 1]);
      if (hi < 0 || lo < 0) {
        err = bad;
        return false;
      }
      key[i] = (unsigned char)(hi << 4 | lo);
    }
    keys[(uint32_t)n] = std::move(key);
  }
  std::lock_guard<std::mutex> l(g_mu);
  g_keys = std::move(keys);
  g_enabled = true;
  return true;
}

bool crypt_enabled() {
  std::lock_guard<std::mutex> l(g_mu);
  return g_enabled;
}

bool crypt_has_key(uint32_t number) {
  std::lock_guard<std::mutex> l(g_mu);
  return g_keys.count(number) != 0;
}

void crypt_set_create_key(int64_t number) { t_create = number; }

bool crypt_refused() {
  const bool r = t_refused;
  t_refused = false;
  return r;
}

const char *crypt_vfs() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    g_real = sqlite3_vfs_find(wal_buffered_vfs());
    ok = vfs_layer(g_vfs, g_real, "vexel-cipher", (int)sizeof(CFile), v_open);
  });
  return ok ? g_vfs.zName : nullptr;
}

}  // namespace vexelsrv
