// The secure logon's Diffie-Hellman step over libgcrypt's big numbers: the
// private key is N - 1 random bytes of the engine's generator with the
// lowest bit set, as in the Linux build.
#include <gcrypt.h>

#include <algorithm>

#include "sqlclient/win/win_crypto.h"
#include "vexel/vxrandom.h"

namespace vxsql {

namespace {

struct Mpi {
  gcry_mpi_t m = nullptr;
  Mpi() = default;
  Mpi(const Mpi &) = delete;
  Mpi &operator=(const Mpi &) = delete;
  ~Mpi() { gcry_mpi_release(m); }
};

bool scan(Mpi &out, const unsigned char *bytes, size_t n) {
  return gcry_mpi_scan(&out.m, GCRYMPI_FMT_USG, bytes, n, nullptr) == 0;
}

// The unsigned big-endian bytes of a number, without leading zeros.
bool bytes_of(const Mpi &v, std::vector<unsigned char> &out) {
  unsigned char *buf = nullptr;
  size_t len = 0;
  if (gcry_mpi_aprint(GCRYMPI_FMT_USG, &buf, &len, v.m) != 0) return false;
  out.assign(buf, buf + len);
  gcry_free(buf);
  return true;
}

}  // namespace

int win_dh_step(unsigned char g, const unsigned char *p, const unsigned char *server_pub, int n,
                std::vector<unsigned char> &client_pub, std::vector<unsigned char> &secret) {
  static const bool ready = gcry_check_version(GCRYPT_VERSION) != nullptr &&
                            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0) == 0;
  if (!ready || n < 1) return -17980;
  std::vector<unsigned char> r(static_cast<size_t>(n > 1 ? n - 1 : 1));
  RNGCTX rng;
  const bool ok = RNGInit(&rng) == 1 && RNGRead(&rng, r.data(), static_cast<int>(r.size())) == 1;
  RNGFinal(&rng);
  if (!ok) return -17980;
  r[0] |= 1;
  Mpi mp, mg, mpub, mpriv;
  if (!scan(mp, p, static_cast<size_t>(n)) || !scan(mg, &g, 1) || !scan(mpub, server_pub, static_cast<size_t>(n)) ||
      !scan(mpriv, r.data(), r.size()))
    return -17980;
  if (gcry_mpi_cmp_ui(mp.m, 2) <= 0 || gcry_mpi_cmp_ui(mpub.m, 1) <= 0 || gcry_mpi_cmp(mpub.m, mp.m) >= 0)
    return -17980;
  Mpi mine, shared;
  mine.m = gcry_mpi_new(0);
  shared.m = gcry_mpi_new(0);
  if (!mine.m || !shared.m) return -17082;
  gcry_mpi_powm(mine.m, mg.m, mpriv.m, mp.m);
  gcry_mpi_powm(shared.m, mpub.m, mpriv.m, mp.m);
  std::vector<unsigned char> pub;
  if (!bytes_of(mine, pub) || !bytes_of(shared, secret) || pub.size() > static_cast<size_t>(n)) return -17980;
  client_pub.assign(static_cast<size_t>(n), 0);
  std::copy(pub.begin(), pub.end(), client_pub.begin() + (n - static_cast<int>(pub.size())));
  return 0;
}

}  // namespace vxsql
