// The vault chosen by the environment name and the 401 challenge's resource.
#include "uploader/internal/azure/keyvault.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace orxsfw::azure {
namespace {

TEST(VaultAddress, ChosenByExactName) {
  unsetenv("ORXSFW_VAULT_DEV");
  unsetenv("ORXSFW_VAULT_FWDEV");
  std::string dev = VaultAddress("dev"), fwdev = VaultAddress("FWdev");
  EXPECT_EQ(dev.rfind("https://", 0), 0u);
  EXPECT_EQ(fwdev.rfind("https://", 0), 0u);
  EXPECT_NE(dev, fwdev);
  for (const char* other : {"prod", "Dev", "DEV", "fwdev", "PROD", "", "dev "}) EXPECT_EQ(VaultAddress(other), "") << other;
  setenv("ORXSFW_VAULT_DEV", "https://localhost:1", 1);
  setenv("ORXSFW_VAULT_FWDEV", "https://localhost:2", 1);
  EXPECT_EQ(VaultAddress("dev"), "https://localhost:1");
  EXPECT_EQ(VaultAddress("FWdev"), "https://localhost:2");
  EXPECT_EQ(VaultAddress("prod"), "");
}

TEST(FetchSecret, CodeTwoMessagesBeforeAnyConnect) {
  // Each fails before a request leaves the process.
  struct Case {
    const char* env;
    const char* vault;
    const char* authority;
    const char* msg_start;
  };
  const Case kCases[] = {
      {"prod", "", "", "failed to get the secret: no key vault is set for this environment"},
      {"dev", "http://localhost:1", "", "failed to create a client: the vault address http://localhost:1 is not"},
      {"dev", "https://localhost:1", "http://localhost:1/",
       "failed to obtain a credential: service principal: AZURE_AUTHORITY_HOST must be an https:// address"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.msg_start);
    setenv("ORXSFW_VAULT_DEV", c.vault, 1);
    setenv("AZURE_TENANT_ID", "t", 1);
    setenv("AZURE_CLIENT_ID", "c", 1);
    setenv("AZURE_CLIENT_SECRET", "s", 1);
    if (*c.authority)
      setenv("AZURE_AUTHORITY_HOST", c.authority, 1);
    else
      unsetenv("AZURE_AUTHORITY_HOST");
    std::string msg;
    EXPECT_FALSE(FetchSecret(c.env, &msg));
    EXPECT_EQ(msg.rfind(c.msg_start, 0), 0u) << msg;
  }
}

TEST(ChallengeResource, ReadsResourceOrScope) {
  struct Case {
    const char* header;
    const char* resource;  // nullptr: none
  };
  const Case kCases[] = {
      {R"(Bearer authorization="https://login.example/t", resource="https://vault.azure.net")",
       "https://vault.azure.net"},
      {R"(Bearer authorization="https://login.example/t", scope="https://vault.azure.net/.default")",
       "https://vault.azure.net"},
      {"Bearer resource=https://r.example,authorization=x", "https://r.example"},
      {R"(Bearer authorization="https://login.example/t")", nullptr},
      {R"(Basic realm="x", resource="https://r")", nullptr},
      {R"(Bearer resource="unterminated)", nullptr},
      {"", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    auto r = ChallengeResource(c.header);
    if (c.resource) {
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, c.resource);
    } else {
      EXPECT_FALSE(r);
    }
  }
}

}  // namespace
}  // namespace orxsfw::azure
