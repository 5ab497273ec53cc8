// The cloud platform's default credential chain.
#include "uploader/internal/azure/credential.h"

#include <fcntl.h>
#include <json-c/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "uploader/internal/azure/http.h"

namespace orxsfw::azure {

namespace {

std::string Env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

// The token endpoints answer with the token in `key` of a JSON object.
std::optional<std::string> TokenFrom(const HttpResponse& r, const char* key, const std::string& who,
                                     std::string* error) {
  if (r.status != 200) {
    std::string detail = JsonText(r.body, "error_description").value_or(JsonText(r.body, "error").value_or(""));
    *error = who + ": status " + std::to_string(r.status) + (detail.empty() ? "" : ": " + detail);
    return std::nullopt;
  }
  auto tok = JsonText(r.body, key);
  if (!tok || tok->empty()) {
    *error = who + ": the reply holds no token";
    return std::nullopt;
  }
  return tok;
}

// AZURE_TENANT_ID, AZURE_CLIENT_ID, AZURE_CLIENT_SECRET: the
// client-credentials grant at <authority>/<tenant>/oauth2/v2.0/token.
class ServicePrincipal : public Credential {
 public:
  ServicePrincipal(std::string authority, std::string tenant, std::string client, std::string secret)
      : authority_(std::move(authority)), tenant_(std::move(tenant)), client_(std::move(client)),
        secret_(std::move(secret)) {}

  std::optional<std::string> Token(const std::string& resource, std::string* error, bool* unavailable) override {
    *unavailable = false;
    HttpRequest req;
    req.method = "POST";
    req.url = authority_ + FormEncode(tenant_) + "/oauth2/v2.0/token";
    req.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
    req.body = "grant_type=client_credentials&client_id=" + FormEncode(client_) +
               "&client_secret=" + FormEncode(secret_) + "&scope=" + FormEncode(resource + "/.default");
    auto r = HttpDo(req, error);
    if (!r) return std::nullopt;
    return TokenFrom(*r, "access_token", "service principal", error);
  }

 private:
  std::string authority_, tenant_, client_, secret_;
};

// The managed identity: IDENTITY_ENDPOINT (with IDENTITY_HEADER) where the
// platform sets it, else the instance metadata service's fixed address.
class ManagedIdentity : public Credential {
 public:
  std::optional<std::string> Token(const std::string& resource, std::string* error, bool* unavailable) override {
    HttpRequest req;
    req.https_only = false;  // the identity services listen on plain HTTP
    std::string endpoint = Env("IDENTITY_ENDPOINT");
    if (!endpoint.empty()) {
      req.url = endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") +
                "api-version=2019-08-01&resource=" + FormEncode(resource);
      std::string header = Env("IDENTITY_HEADER");
      if (!header.empty()) req.headers.push_back("X-IDENTITY-HEADER: " + header);
    } else {
      req.url = "http://169.254.169.254/metadata/identity/oauth2/token?api-version=2018-02-01&resource=" +
                FormEncode(resource);
      req.headers.push_back("Metadata: true");
      // Off a cloud machine the address leads nowhere: give up quickly.
      req.connect_timeout_ms = 1000;
      req.timeout_ms = 5000;
    }
    auto r = HttpDo(req, error);
    if (!r) {
      *error = "managed identity: " + *error;
      *unavailable = true;
      return std::nullopt;
    }
    *unavailable = r->status == 400 || r->status == 404;
    return TokenFrom(*r, "access_token", "managed identity", error);
  }
};

// `az account get-access-token --output json --resource <resource>`, found
// on PATH and run without a shell; its reply's "accessToken".
class CliLogin : public Credential {
 public:
  std::optional<std::string> Token(const std::string& resource, std::string* error, bool* unavailable) override {
    *unavailable = true;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      *error = "az: cannot make a pipe";
      return std::nullopt;
    }
    pid_t pid = fork();
    if (pid < 0) {
      close(out[0]);
      close(out[1]);
      *error = "az: cannot start it";
      return std::nullopt;
    }
    if (pid == 0) {
      dup2(out[1], 1);
      int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 2);
      }
      execlp("az", "az", "account", "get-access-token", "--output", "json", "--resource", resource.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string reply;
    bool too_long = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      struct pollfd p = {out[0], POLLIN, 0};
      int n = poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      char buf[4096];
      ssize_t got = read(out[0], buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (reply.size() + static_cast<size_t>(got) > (1u << 20)) {
        too_long = true;
        break;
      }
      reply.append(buf, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (too_long) {
      *error = "az: the reply is longer than 1 MiB";
      return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      *error = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "az: not found on PATH" : "az: the login failed";
      return std::nullopt;
    }
    auto tok = JsonText(reply, "accessToken");
    if (!tok || tok->empty()) {
      *error = "az: the reply holds no token";
      return std::nullopt;
    }
    *unavailable = false;
    return tok;
  }
};

}  // namespace

std::optional<std::string> JsonText(const std::string& json, const char* key, const char* inner) {
  json_tokener* tok = json_tokener_new();
  if (!tok) return std::nullopt;
  json_object* root = json_tokener_parse_ex(tok, json.data(), static_cast<int>(json.size()));
  bool whole = json_tokener_get_error(tok) == json_tokener_success;
  json_tokener_free(tok);
  std::optional<std::string> out;
  json_object* v = nullptr;
  bool found = whole && root && json_object_is_type(root, json_type_object) && json_object_object_get_ex(root, key, &v);
  if (found && inner) found = json_object_is_type(v, json_type_object) && json_object_object_get_ex(v, inner, &v);
  if (found) {
    if (json_object_is_type(v, json_type_string))
      out = std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
    else if (json_object_is_type(v, json_type_int))
      out = std::to_string(json_object_get_int64(v));
  }
  json_object_put(root);
  return out;
}

std::unique_ptr<DefaultCredential> DefaultCredential::Make(std::string* error) {
  auto cred = std::make_unique<DefaultCredential>();
  std::string tenant = Env("AZURE_TENANT_ID"), client = Env("AZURE_CLIENT_ID"), secret = Env("AZURE_CLIENT_SECRET");
  if (!tenant.empty() && !client.empty() && !secret.empty()) {
    std::string authority = Env("AZURE_AUTHORITY_HOST");
    if (authority.empty()) authority = "https://login.microsoftonline.com/";
    // The client secret goes to this address: never in clear.
    if (authority.compare(0, 8, "https://") != 0) {
      *error = "service principal: AZURE_AUTHORITY_HOST must be an https:// address";
      return nullptr;
    }
    if (authority.back() != '/') authority += '/';
    cred->chain_.push_back(std::make_unique<ServicePrincipal>(authority, tenant, client, secret));
  }
  cred->chain_.push_back(std::make_unique<ManagedIdentity>());
  cred->chain_.push_back(std::make_unique<CliLogin>());
  return cred;
}

std::optional<std::string> DefaultCredential::Token(const std::string& resource, std::string* error) {
  std::string all = "default credential chain: failed to acquire a token:";
  for (auto& c : chain_) {
    std::string why;
    bool unavailable = false;
    if (auto tok = c->Token(resource, &why, &unavailable)) return tok;
    all += " " + why + ";";
    // A member that is set up but fails ends the chain: its failure is
    // the one to see, not a later member's.
    if (!unavailable) break;
  }
  all.pop_back();
  *error = all;
  return std::nullopt;
}

}  // namespace orxsfw::azure
