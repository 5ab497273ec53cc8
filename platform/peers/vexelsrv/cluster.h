// vexel-standin: cluster membership (the server list it reports through
// the cluster-configuration request, subcode 84) and failover broadcasts
// (a signed, encrypted UDP multicast datagram on SIGUSR1).
#ifndef PLATFORM_VEXELSRV_CLUSTER_H
#define PLATFORM_VEXELSRV_CLUSTER_H

#include <string>
#include <vector>

#include "ext.h"
#include "standin.h"

namespace vexelsrv {

// Takes --engine-id and --cluster for the requests that follow.
void cluster_setup(const Options &o);
// Subcode 84: the server list.
void cluster_config(const ExtRequest &q, ExtReply &r);

// The keys of a broadcast: the server's RSA private key and the AES key
// (the first 32 characters of the AES key text).
struct BroadcastKeys {
  void *pkey = nullptr;  // EVP_PKEY
  unsigned char aes[32] = {};
  BroadcastKeys() = default;
  BroadcastKeys(const BroadcastKeys &) = delete;
  BroadcastKeys &operator=(const BroadcastKeys &) = delete;
  ~BroadcastKeys();
};
// Reads the PEM private key and the AES key text; false with a message.
bool broadcast_keys_load(const std::string &pem, const std::string &aes, BroadcastKeys &k,
                         std::string &err);
// One datagram: the 16-bit length (low byte first) and the RSA block of
// the AES-encrypted event name and identifier; empty when it cannot be made.
std::vector<unsigned char> broadcast_datagram(const BroadcastKeys &k, const std::string &name,
                                              const std::string &id);
// Sends it to the multicast group 234.5.6.7 on the port (loopback only).
bool broadcast_send(const std::vector<unsigned char> &datagram, int port);
// With --broadcast-keys: keys loaded and a failover broadcast sent on
// every SIGUSR1; false with a message.
bool broadcast_start(const Options &o, std::string &err);

}  // namespace vexelsrv

#endif
