// Who the remote call server is: what the server framework reads of it.
#pragma once

#include <cstdint>

namespace rcl {

struct Identity {
  int kind;                    // server kind of the protocol's magic
  const char *product;         // product word
  unsigned short port;         // default listening port (ZAKRCL_PORT)
  std::uint32_t magic;         // answered to a client's magic request
  std::uint32_t version;       // protocol version
  const char *error_file;      // default error file
  const char *config_variable; // names the configuration file
  const char *config_file;     // default configuration file
};

inline constexpr Identity kIdentity = {2,          "ZakConnect", 5632,       0x19380803u, 0x20001u,
                                       "zakrcl.err", "A_RCLCFG",   "/etc/zakrcl.cfg"};

}  // namespace rcl
