// The event-hub client over the AMQP 1.0 library.
#include "uploader/internal/azure/eventhub.h"

#include <proton/connection.hpp>
#include <proton/connection_options.hpp>
#include <proton/container.hpp>
#include <proton/delivery.hpp>
#include <proton/error_condition.hpp>
#include <proton/logger.h>
#include <proton/message.hpp>
#include <proton/message_id.hpp>
#include <proton/messaging_handler.hpp>
#include <proton/receiver.hpp>
#include <proton/receiver_options.hpp>
#include <proton/sender.hpp>
#include <proton/ssl.hpp>
#include <proton/target_options.hpp>
#include <proton/tracker.hpp>
#include <proton/transport.hpp>
#include <proton/work_queue.hpp>

#include <arpa/inet.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace orxsfw::azure {

namespace {

const char kCbsNode[] = "$cbs";
const char kCbsReply[] = "orxsfw-cbs-reply";
const char kPutTokenId[] = "orxsfw-put-token";
// The token lives for an hour; the whole send takes at most ten seconds.
constexpr int64_t kTokenLifetime = 3600;

// One send: connect, put the token, attach to the hub, send, wait for the
// hub to accept. The container runs on a thread of its own; the caller
// waits for the end or the deadline, whichever comes first, then stops it.
class SendHandler : public proton::messaging_handler {
 public:
  SendHandler(const ConnString& cs, const std::vector<uint8_t>& body) : cs_(cs), body_(body) {}

  // Waits until the send has ended or the deadline has passed; a deadline
  // that passes first is the send's failure.
  Failure Wait(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_until(lock, deadline, [this] { return done_; })) {
      done_ = true;
      error_ = "context deadline exceeded";
    }
    return error_;
  }

  // The first way the send ends is its result; false when it had ended.
  bool Finish(Failure why) {
    std::lock_guard<std::mutex> lock(mu_);
    if (done_) return false;
    done_ = true;
    error_ = std::move(why);
    cv_.notify_all();
    return true;
  }
  void Fail(const std::string& why) { Finish(why); }

  void on_container_start(proton::container& c) override {
    // Chain and host name checked: against the file SSL_CERT_FILE names,
    // else the system's store.
    const char* ca = getenv("SSL_CERT_FILE");
    proton::ssl_client_options ssl = ca && *ca ? proton::ssl_client_options(ca, proton::ssl::VERIFY_PEER_NAME)
                                               : proton::ssl_client_options(proton::ssl::VERIFY_PEER_NAME);
    proton::connection_options co;
    co.sasl_enabled(true).sasl_allowed_mechs("ANONYMOUS").ssl_client_options(ssl).virtual_host(cs_.host);
    c.connect("amqps://" + cs_.host + ":" + std::to_string(cs_.port), co);
  }

  void on_connection_open(proton::connection& conn) override {
    conn_ = conn;
    if (Done()) return;
    proton::target_options to;
    to.address(kCbsReply);
    proton::receiver_options ro;
    ro.target(to);
    cbs_receiver_ = conn.open_receiver(kCbsNode, ro);
    cbs_sender_ = conn.open_sender(kCbsNode);
  }

  void on_sendable(proton::sender& s) override {
    if (Done()) return;
    if (s == cbs_sender_ && !token_sent_) {
      token_sent_ = true;
      std::string audience = Audience(cs_);
      proton::message m;
      m.id(proton::message_id(std::string(kPutTokenId)));
      m.reply_to(kCbsReply);
      m.properties().put("operation", "put-token");
      m.properties().put("type", "servicebus.windows.net:sastoken");
      m.properties().put("name", audience);
      m.body(SasToken(audience, cs_.key_name, cs_.key, static_cast<int64_t>(time(nullptr)) + kTokenLifetime));
      s.send(m);
    } else if (s == event_sender_ && !event_sent_) {
      event_sent_ = true;
      proton::message m;
      // A binary body as a data section, the form the hub's readers expect.
      m.body(proton::binary(body_.begin(), body_.end()));
      m.inferred(true);
      s.send(m);
    }
  }

  void on_message(proton::delivery&, proton::message& m) override {
    if (Done() || authorised_) return;
    if (m.correlation_id() != proton::message_id(std::string(kPutTokenId))) return;
    int64_t status = 0;
    std::string description;
    if (m.properties().exists("status-code")) {
      proton::value v = m.properties().get("status-code");
      try {
        status = proton::coerce<int64_t>(v);
      } catch (const std::exception&) {
        status = 0;
      }
    }
    if (m.properties().exists("status-description")) {
      try {
        description = proton::coerce<std::string>(m.properties().get("status-description"));
      } catch (const std::exception&) {
      }
    }
    if (status != 200 && status != 202) {
      return Fail("the hub refused the token (status-code " + std::to_string(status) +
                  (description.empty() ? "" : ": " + description) + ")");
    }
    authorised_ = true;
    event_sender_ = conn_.open_sender(cs_.entity);
  }

  void on_tracker_accept(proton::tracker& t) override {
    if (t.sender() != event_sender_ || !Finish(std::nullopt)) return;
    conn_.close();
  }
  void on_tracker_reject(proton::tracker&) override { Fail("the hub rejected the event"); }
  void on_tracker_release(proton::tracker&) override { Fail("the hub released the event"); }

  void on_transport_error(proton::transport& t) override { Fail(t.error().what()); }
  void on_connection_error(proton::connection& c) override { Fail(c.error().what()); }
  void on_session_error(proton::session& s) override { Fail(s.error().what()); }
  void on_sender_error(proton::sender& s) override { Fail(s.error().what()); }
  void on_receiver_error(proton::receiver& r) override { Fail(r.error().what()); }
  void on_sender_close(proton::sender&) override { Fail("the hub closed the link"); }
  void on_receiver_close(proton::receiver&) override { Fail("the hub closed the link"); }
  void on_connection_close(proton::connection&) override { Fail("the hub closed the connection"); }
  void on_transport_close(proton::transport&) override { Fail("the connection to the hub ended"); }
  void on_error(const proton::error_condition& e) override { Fail(e.what()); }

 private:
  bool Done() {
    std::lock_guard<std::mutex> lock(mu_);
    return done_;
  }

  const ConnString& cs_;
  const std::vector<uint8_t>& body_;
  proton::connection conn_;
  proton::sender cbs_sender_, event_sender_;
  proton::receiver cbs_receiver_;
  bool token_sent_ = false, authorised_ = false, event_sent_ = false;
  // Set by the container's thread, or by the waiting one at the deadline.
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  Failure error_;
};

// The AMQP library checks the peer's name its own way (the subject's CN
// when no subjectAltName matches). The check of the tree's other TLS
// clients is added under it: the defaults OpenSSL gives every client-side
// chain check ("ssl_server") name the hub's host, subjectAltName only, no
// partial wildcards. Both checks must pass. The process makes no other
// TLS connection after this one.
bool RequireHostInChain(const std::string& host) {
  X509_VERIFY_PARAM* p = X509_VERIFY_PARAM_new();
  if (!p) return false;
  unsigned char addr[16];
  bool is_ip = inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1;
  bool ok = X509_VERIFY_PARAM_set1_name(p, "ssl_server") && X509_VERIFY_PARAM_set_purpose(p, X509_PURPOSE_SSL_SERVER) &&
            X509_VERIFY_PARAM_set_trust(p, X509_TRUST_SSL_SERVER);
  X509_VERIFY_PARAM_set_hostflags(p, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  ok = ok && (is_ip ? X509_VERIFY_PARAM_set1_ip_asc(p, host.c_str()) : X509_VERIFY_PARAM_set1_host(p, host.c_str(), 0));
  if (!ok || !X509_VERIFY_PARAM_add0_table(p)) {
    X509_VERIFY_PARAM_free(p);
    return false;
  }
  return true;
}

}  // namespace

void SilenceTraces() {
  for (const char* v : {"PN_TRACE_FRM", "PN_TRACE_RAW", "PN_TRACE_DRV", "PN_TRACE_EVT", "PN_LOG", "PN_LOG_SSL"})
    unsetenv(v);
  // The switches were read when the library was loaded: the default
  // logger, which every transport's logger starts from, is cleared as
  // well, and what might still reach it goes nowhere.
  pn_logger_reset_mask(pn_default_logger(), PN_SUBSYSTEM_ALL, PN_LEVEL_ALL);
  pn_logger_set_log_sink(pn_default_logger(), [](intptr_t, pn_log_subsystem_t, pn_log_level_t, const char*) {}, 0);
}

HubResult AzEHClient::GetHub() {
  HubResult r;
  r.ctx.deadline = std::chrono::steady_clock::now() + kSendDeadline;
  auto flag = r.ctx.canceled;
  r.cancel = [flag]() { *flag = true; };
  std::string error;
  hub = ParseConnString(Conn, &error);
  if (!hub) r.err = error;
  return r;
}

Failure AzEHClient::SendMsg(const Context& ctx, const std::vector<uint8_t>& message) {
  if (message.empty()) return "Empty file content";
  if (!hub) return "the hub is not open";
  if (*ctx.canceled) return "context canceled";
  if (std::chrono::steady_clock::now() >= ctx.deadline) return "context deadline exceeded";
  if (!RequireHostInChain(hub->host)) return "cannot set up the host-name check";
  SendHandler handler(*hub, message);
  proton::container c(handler, "orxsfw-stats");
  std::thread runner([&]() {
    try {
      c.run();
      handler.Fail("the connection to the hub ended");
    } catch (const std::exception& e) {
      handler.Fail(e.what());
    }
  });
  Failure result = handler.Wait(ctx.deadline);
  c.stop();
  runner.join();
  return result;
}

}  // namespace orxsfw::azure
