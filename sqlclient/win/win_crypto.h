// The Windows build's Diffie-Hellman step of the secure logon, over
// libgcrypt (the Linux build borrows the TLS library's).
#ifndef VXSQL_WIN_CRYPTO_H
#define VXSQL_WIN_CRYPTO_H
#include <vector>

namespace vxsql {

// With the generator g, the prime p and the server's public key (n bytes
// each, big-endian): the client's public key, n bytes padded on the left,
// and the shared secret without leading zero bytes. 0, -17980 (bad
// parameters) or -17082 (no memory).
int win_dh_step(unsigned char g, const unsigned char *p, const unsigned char *server_pub, int n,
                std::vector<unsigned char> &client_pub, std::vector<unsigned char> &secret);

}  // namespace vxsql

#endif
