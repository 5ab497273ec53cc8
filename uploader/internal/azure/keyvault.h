// The key-vault fetch: the hub's connection string from the vault the
// environment name chooses.
#pragma once

#include <optional>
#include <string>

namespace orxsfw::azure {

// The secret the connection string is kept under.
inline constexpr char kSecretName[] = "azhub-conn-string";

// The vault address of an environment name, compared exactly: "dev" and
// "FWdev" have one (built in, or ORXSFW_VAULT_DEV / ORXSFW_VAULT_FWDEV);
// every other name, "prod" too, has none.
std::string VaultAddress(const std::string& envType);

// The latest value of the secret; ends the run with code 2 on failure.
std::string GetKVSecret(const std::string& envType);

// GetKVSecret's steps without the exit: the value, or none with *code_msg
// set to the formatted code-2 message.
std::optional<std::string> FetchSecret(const std::string& envType, std::string* code_msg);

// The resource named by a 401 challenge's "resource" or "scope" parameter
// (a scope loses its "/.default"), or none.
std::optional<std::string> ChallengeResource(const std::string& www_authenticate);

}  // namespace orxsfw::azure
