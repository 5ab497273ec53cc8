// vexel-standin: failover broadcasts. The event name and a fresh
// identifier are AES-256-ECB encrypted with the first 32 characters of the
// AES key text, the result is put into an RSA block with the private key
// (PKCS #1 version 1.5 block format, opened with the public key), and the
// block goes with its 16-bit length to the group 234.5.6.7 on port 5595.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "cluster.h"

namespace vexelsrv {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char *kGroup = "234.5.6.7";
constexpr int kPort = 5595;
constexpr const char *kFailoverEvent = "Plexidor Failover Event";

int g_signal_pipe[2] = {-1, -1};

void on_usr1(int) {
  int e = errno;
  char c = 1;
  (void)!write(g_signal_pipe[1], &c, 1);
  errno = e;
}

std::string read_file(const std::string &path, bool &ok) {
  std::ifstream in(path, std::ios::binary);
  ok = (bool)in;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// 36 characters in the usual 8-4-4-4-12 form of a unique id.
std::string fresh_id() {
  unsigned char b[16];
  RAND_bytes(b, sizeof b);
  static const char *d = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; i++) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += d[b[i] >> 4], s += d[b[i] & 15];
  }
  return s;
}

}  // namespace

BroadcastKeys::~BroadcastKeys() {
  EVP_PKEY_free((EVP_PKEY *)pkey);
  OPENSSL_cleanse(aes, sizeof aes);
}

bool broadcast_keys_load(const std::string &pem, const std::string &aes, BroadcastKeys &k,
                         std::string &err) {
  bool ok = false;
  std::string p = read_file(pem, ok);
  if (!ok) {
    err = pem + ": cannot read";
    return false;
  }
  BIO *bio = BIO_new_mem_buf(p.data(), (int)p.size());
  EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  OPENSSL_cleanse(&p[0], p.size());
  if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    err = pem + ": no RSA private key";
    return false;
  }
  std::string a = read_file(aes, ok);
  if (!ok || a.size() < 32) {
    EVP_PKEY_free(key);
    err = aes + ": no AES key text (32 characters at least)";
    return false;
  }
  std::memcpy(k.aes, a.data(), 32);
  OPENSSL_cleanse(&a[0], a.size());
  EVP_PKEY_free((EVP_PKEY *)k.pkey);
  k.pkey = key;
  return true;
}

Bytes broadcast_datagram(const BroadcastKeys &k, const std::string &name, const std::string &id) {
  if (!k.pkey || name.size() > 127 || name.size() + id.size() > 127) return {};
  Bytes plain(2 + name.size() + id.size());
  plain[0] = (unsigned char)name.size();
  plain[1] = (unsigned char)(name.size() + id.size());
  std::memcpy(&plain[2], name.data(), name.size());
  if (!id.empty()) std::memcpy(&plain[2 + name.size()], id.data(), id.size());
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  Bytes enc(plain.size() + 16);
  int outl = 0;
  EVP_CIPHER_CTX *cc = EVP_CIPHER_CTX_new();
  bool ok = cc && EVP_EncryptInit_ex(cc, EVP_aes_256_ecb(), nullptr, k.aes, nullptr) > 0 &&
            EVP_CIPHER_CTX_set_padding(cc, 0) > 0 &&
            EVP_EncryptUpdate(cc, enc.data(), &outl, plain.data(), (int)plain.size()) > 0;
  EVP_CIPHER_CTX_free(cc);
  if (!ok) return {};
  enc.resize((size_t)outl);
  EVP_PKEY *key = (EVP_PKEY *)k.pkey;
  size_t sl = (size_t)EVP_PKEY_get_size(key);
  Bytes out(2 + sl);
  EVP_PKEY_CTX *pc = EVP_PKEY_CTX_new(key, nullptr);
  ok = pc && EVP_PKEY_sign_init(pc) > 0 && EVP_PKEY_CTX_set_rsa_padding(pc, RSA_PKCS1_PADDING) > 0 &&
       EVP_PKEY_sign(pc, &out[2], &sl, enc.data(), enc.size()) > 0;
  EVP_PKEY_CTX_free(pc);
  if (!ok) return {};
  out.resize(2 + sl);
  out[0] = (unsigned char)(sl & 0xff), out[1] = (unsigned char)(sl >> 8);
  return out;
}

bool broadcast_send(const Bytes &datagram, int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  unsigned char ttl = 1, loop = 1;
  in_addr lo{};
  lo.s_addr = htonl(INADDR_LOOPBACK);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = inet_addr(kGroup);
  ssize_t n = sendto(fd, datagram.data(), datagram.size(), 0, (sockaddr *)&a, sizeof a);
  close(fd);
  return n == (ssize_t)datagram.size();
}

bool broadcast_start(const Options &o, std::string &err) {
  if (o.bcast_pem.empty()) return true;
  auto *keys = new BroadcastKeys;  // lives as long as the process
  if (!broadcast_keys_load(o.bcast_pem, o.bcast_aes, *keys, err)) {
    delete keys;
    return false;
  }
  if (pipe2(g_signal_pipe, O_CLOEXEC) != 0) {
    err = "no pipe";
    delete keys;
    return false;
  }
  std::thread([keys] {
    char c;
    while (read(g_signal_pipe[0], &c, 1) == 1) {
      std::string id = fresh_id();
      Bytes d = broadcast_datagram(*keys, kFailoverEvent, id);
      bool sent = !d.empty() && broadcast_send(d, kPort);
      std::fprintf(stderr, "vexel-standin: failover broadcast %s%s\n", id.c_str(), sent ? "" : " not sent");
    }
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = on_usr1;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &sa, nullptr);
  return true;
}

}  // namespace vexelsrv
