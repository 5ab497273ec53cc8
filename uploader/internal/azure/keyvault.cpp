// The key-vault fetch.
#include "uploader/internal/azure/keyvault.h"

#include <cstdlib>

#include "uploader/internal/azure/credential.h"
#include "uploader/internal/azure/http.h"
#include "uploader/internal/utils/utils.h"

namespace orxsfw::azure {

namespace {

// Deployment settings: the vaults of the two environments that have one.
const char kVaultDev[] = "https://orxsfw-stats-dev.vault.azure.net";
const char kVaultFwdev[] = "https://orxsfw-stats-fwdev.vault.azure.net";
const char kApiVersion[] = "7.4";

std::string EnvOr(const char* name, const char* def) {
  const char* v = getenv(name);
  return v && *v ? v : def;
}

// A secrets client for one vault.
class SecretsClient {
 public:
  static std::unique_ptr<SecretsClient> Make(const std::string& vault, DefaultCredential* cred, std::string* error) {
    // A bearer token goes to this address: never in clear.
    if (!vault.empty() && vault.compare(0, 8, "https://") != 0) {
      *error = "the vault address " + vault + " is not an https:// address";
      return nullptr;
    }
    std::string base = vault;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return std::unique_ptr<SecretsClient>(new SecretsClient(base, cred));
  }

  // The latest version: asked first without a token, the 401 challenge
  // names the resource to get one for, then asked again with it.
  std::optional<std::string> GetSecret(const std::string& name, std::string* error) {
    if (base_.empty()) {
      *error = "no key vault is set for this environment";
      return std::nullopt;
    }
    HttpRequest req;
    req.url = base_ + "/secrets/" + name + "?api-version=" + kApiVersion;
    req.headers = {"Accept: application/json"};
    auto r = HttpDo(req, error);
    if (!r) return std::nullopt;
    if (r->status == 401) {
      auto resource = ChallengeResource(r->www_authenticate);
      if (!resource) {
        *error = "the vault's 401 reply holds no usable challenge";
        return std::nullopt;
      }
      auto token = cred_->Token(*resource, error);
      if (!token) return std::nullopt;
      req.headers.push_back("Authorization: Bearer " + *token);
      r = HttpDo(req, error);
      if (!r) return std::nullopt;
    }
    if (r->status != 200) {
      *error = "GET " + req.url + ": status " + std::to_string(r->status);
      // The vault's failures come as {"error":{"code":..,"message":..}}.
      if (auto code = JsonText(r->body, "error", "code")) *error += ": " + *code;
      return std::nullopt;
    }
    auto value = JsonText(r->body, "value");
    if (!value) {
      *error = "the vault's reply holds no secret value";
      return std::nullopt;
    }
    return value;
  }

 private:
  SecretsClient(std::string base, DefaultCredential* cred) : base_(std::move(base)), cred_(cred) {}

  std::string base_;
  DefaultCredential* cred_;
};

// The value of parameter `key` in a challenge: key="value" or key=value.
std::optional<std::string> Param(const std::string& h, const std::string& key) {
  size_t pos = 0;
  while ((pos = h.find(key + "=", pos)) != std::string::npos) {
    bool starts = pos == 0 || h[pos - 1] == ' ' || h[pos - 1] == ',';
    size_t v = pos + key.size() + 1;
    if (!starts) {
      pos = v;
      continue;
    }
    if (v < h.size() && h[v] == '"') {
      size_t end = h.find('"', v + 1);
      if (end == std::string::npos) return std::nullopt;
      return h.substr(v + 1, end - v - 1);
    }
    size_t end = h.find_first_of(", ", v);
    return h.substr(v, end == std::string::npos ? std::string::npos : end - v);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ChallengeResource(const std::string& h) {
  if (h.compare(0, 7, "Bearer ") != 0) return std::nullopt;
  if (auto r = Param(h, "resource"); r && !r->empty()) return r;
  if (auto s = Param(h, "scope"); s && !s->empty()) {
    const std::string suffix = "/.default";
    if (s->size() > suffix.size() && s->compare(s->size() - suffix.size(), suffix.size(), suffix) == 0)
      s->resize(s->size() - suffix.size());
    return s;
  }
  return std::nullopt;
}

std::string VaultAddress(const std::string& envType) {
  if (envType == "dev") return EnvOr("ORXSFW_VAULT_DEV", kVaultDev);
  if (envType == "FWdev") return EnvOr("ORXSFW_VAULT_FWDEV", kVaultFwdev);
  return "";
}

std::optional<std::string> FetchSecret(const std::string& envType, std::string* code_msg) {
  std::string vault = VaultAddress(envType);
  std::string error;
  auto cred = DefaultCredential::Make(&error);
  if (!cred) {
    *code_msg = "failed to obtain a credential: " + error;
    return std::nullopt;
  }
  auto client = SecretsClient::Make(vault, cred.get(), &error);
  if (!client) {
    *code_msg = "failed to create a client: " + error;
    return std::nullopt;
  }
  auto value = client->GetSecret(kSecretName, &error);
  if (!value) {
    *code_msg = "failed to get the secret: " + error;
    return std::nullopt;
  }
  return value;
}

std::string GetKVSecret(const std::string& envType) {
  std::string msg;
  auto value = FetchSecret(envType, &msg);
  if (!value) utils::LogErrExit(2, "%s", msg.c_str());
  return *value;
}

}  // namespace orxsfw::azure
