// The cloud platform's default credential chain: a service principal from
// the environment, the machine's managed identity, the command-line tool's
// login, tried in that order for each token.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orxsfw::azure {

// One way to a bearer token for a resource ("https://vault.azure.net").
class Credential {
 public:
  virtual ~Credential() = default;
  // The token, or none with *error set; *unavailable tells the chain that
  // this way is not set up here and the next one may be tried.
  virtual std::optional<std::string> Token(const std::string& resource, std::string* error,
                                           bool* unavailable) = 0;
};

class DefaultCredential {
 public:
  // Fails when the environment describes a way that cannot be used safely
  // (an authority host that is not an https:// address).
  static std::unique_ptr<DefaultCredential> Make(std::string* error);

  // The first token any member gives; fails with each member's failure.
  std::optional<std::string> Token(const std::string& resource, std::string* error);

 private:
  std::vector<std::unique_ptr<Credential>> chain_;
};

// The JSON member `key` of an object (or `inner` of the object that `key`
// holds) as text, a number as its digits; none when absent or not valid.
std::optional<std::string> JsonText(const std::string& json, const char* key, const char* inner = nullptr);

}  // namespace orxsfw::azure
