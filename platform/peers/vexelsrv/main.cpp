// vexel-standin: command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rpc.h"
#include "cryptfile.h"
#include "standin.h"

// A whole decimal number from lo to hi; false for anything else.
static bool number(const char *v, long lo, long hi, int &out) {
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(v, &end, 10);
  if (end == v || *end || errno || n < lo || n > hi) return false;
  out = (int)n;
  return true;
}

static int usage() {
  std::fprintf(stderr,
               "usage: vexel-standin --data DIR [--port N] [--port-file F] [--users FILE]\n"
               "       [--tls CERT KEY] [--key-agreement] [--flavour 1|2] [--options N]\n"
               "       [--attributes N] [--trace FILE] [--fault NAME]\n"
               "       [--shm-dir DIR --name NAME]\n"
               "       [--engine-id N] [--cluster FILE] [--broadcast-keys PEM AES]\n"
               "       [--syscfg N=V]... [--sql] [--lock-timeout SECONDS] [--file-keys FILE]\n"
               "       vexel-standin --hash NAME PASSWORD\n");
  return 2;
}

int main(int argc, char **argv) {
  vexelsrv::Options o;
  std::string users_file;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    const char *v = nullptr;
    if (a == "--hash") {
      const char *n = next(), *p = next();
      if (!n || !p) return usage();
      std::printf("%s\n", vexelsrv::hash_line(n, p).c_str());
      return 0;
    }
    if (a == "--data" && (v = next())) o.data_dir = v;
    else if (a == "--port" && (v = next())) {
      if (!number(v, 0, 65535, o.port)) return usage();
    }
    else if (a == "--port-file" && (v = next())) o.port_file = v;
    else if (a == "--users" && (v = next())) users_file = v;
    else if (a == "--flavour" && (v = next())) {
      // The engine's flavours: 1 most significant byte first, 2 least
      // significant first (the default); any other value is refused.
      if (!number(v, 1, 2, o.flavour)) return usage();
    }
    else if (a == "--options" && (v = next())) o.options = (uint32_t)std::strtoul(v, nullptr, 0);
    else if (a == "--attributes" && (v = next())) o.attributes = (uint32_t)std::strtoul(v, nullptr, 0);
    else if (a == "--trace" && (v = next())) o.trace_file = v;
    else if (a == "--fault" && (v = next())) o.fault = v;
    else if (a == "--key-agreement") o.key_agreement = true;
    else if (a == "--shm-dir" && (v = next())) o.shm_dir = v;
    else if (a == "--name" && (v = next())) o.shm_name = v;
    else if (a == "--engine-id" && (v = next())) o.engine_id = std::atoi(v);
    else if (a == "--cluster" && (v = next())) o.cluster_file = v;
    else if (a == "--broadcast-keys" && (v = next())) {
      o.bcast_pem = v;
      if (!(v = next())) return usage();
      o.bcast_aes = v;
    }
    else if (a == "--syscfg" && (v = next())) {
      // entry=value, both in C notation (0x… for hex)
      char *end = nullptr;
      long n = std::strtol(v, &end, 0);
      if (end == v || *end != '=' || n < 0 || n > 255) return usage();
      const char *val = end + 1;
      unsigned long long w = std::strtoull(val, &end, 0);
      if (end == val || *end || w > 0xFFFFFFFFull) return usage();
      o.syscfg[(int)n] = (uint32_t)w;
    }
    else if (a == "--sql") o.sql = true;
    else if (a == "--lock-timeout" && (v = next())) {
      if (!number(v, 1, 60, o.lock_timeout)) return usage();
    }
    else if (a == "--file-keys" && (v = next())) {
      // The keys that data files are enciphered with (advanced encryption);
      // without them a create asking for encryption is refused.
      std::string err;
      if (!vexelsrv::crypt_load_keys(v, err)) {
        std::fprintf(stderr, "vexel-standin: %s\n", err.c_str());
        return 1;
      }
    }
    else if (a == "--tls" && (v = next())) {
      o.tls_cert = v;
      if (!(v = next())) return usage();
      o.tls_key = v;
    }
    else return usage();
  }
  if (o.data_dir.empty() || o.shm_dir.empty() != o.shm_name.empty()) return usage();
  if (!users_file.empty()) {
    std::string err;
    if (!vexelsrv::load_users(users_file, o.users, err)) {
      std::fprintf(stderr, "vexel-standin: %s: %s\n", users_file.c_str(), err.c_str());
      return 1;
    }
  } else {
    o.users["admin"] = vexelsrv::make_user("ADMIN", true);  // the default: one administrator
  }
  vexelsrv::rpc_start();  // the interface's remote procedures
  const int rc = vexelsrv::serve(o);
  vexelsrv::rpc_stop();
  return rc;
}
