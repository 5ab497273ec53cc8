// The event-hub client: opens the hub a connection string describes and
// sends one event over AMQP 1.0 with TLS, authorised by a shared-access
// token put on the hub's claims-based-security node.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uploader/internal/azure/connstring.h"

namespace orxsfw::azure {

using Failure = std::optional<std::string>;

// A deadline and its cancellation, what a send runs under.
struct Context {
  std::chrono::steady_clock::time_point deadline;
  std::shared_ptr<bool> canceled = std::make_shared<bool>(false);
};

struct HubResult {
  Context ctx;
  std::function<void()> cancel;
  Failure err;
};

class AzEHClient {
 public:
  std::optional<ConnString> hub;  // empty until GetHub
  std::string Conn;               // never logged or written

  // Opens the hub Conn describes; the context's deadline lies 10 seconds
  // after this call. The connection itself is made by SendMsg.
  HubResult GetHub();
  // One event whose body is `message`, sent under ctx's deadline.
  [[nodiscard]] Failure SendMsg(const Context& ctx, const std::vector<uint8_t>& message);
};

// How long after GetHub a send may still finish.
inline constexpr std::chrono::seconds kSendDeadline{10};

// Turns off the AMQP library's own traces, which would show the token's
// frames. Call before any other task starts (it changes the environment).
void SilenceTraces();

}  // namespace orxsfw::azure
