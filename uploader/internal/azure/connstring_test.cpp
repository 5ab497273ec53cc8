// The connection string's forms and the shared-access token.
#include "uploader/internal/azure/connstring.h"

#include <gtest/gtest.h>

namespace orxsfw::azure {
namespace {

TEST(ParseConnString, AcceptsTheDocumentedForm) {
  struct Case {
    std::string text;
    std::string host;
    uint16_t port;
    std::string key;
  };
  const Case kCases[] = {
      {"Endpoint=sb://ns.example.net/;SharedAccessKeyName=send;SharedAccessKey=k=;EntityPath=stats",
       "ns.example.net", 5671, "k="},
      {"Endpoint=sb://localhost:40123/;SharedAccessKeyName=send;SharedAccessKey=abc;EntityPath=stats", "localhost",
       40123, "abc"},
      // Keys in any case and order, no trailing slash, an empty part.
      {"entitypath=stats;;SHAREDACCESSKEY=a=b=c;sharedaccesskeyname=send;endpoint=sb://h", "h", 5671, "a=b=c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto cs = ParseConnString(c.text, &error);
    ASSERT_TRUE(cs) << error;
    EXPECT_EQ(cs->host, c.host);
    EXPECT_EQ(cs->port, c.port);
    EXPECT_EQ(cs->key_name, "send");
    EXPECT_EQ(cs->key, c.key);
    EXPECT_EQ(cs->entity, "stats");
  }
}

TEST(ParseConnString, RefusesMalformedStringsWithoutShowingThem) {
  const std::string kKey = "S3cr3tK3y";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case kCases[] = {
      {"", "connection string: key \"Endpoint\" must not be empty"},
      {"Endpoint=sb://h/;SharedAccessKey=" + kKey + ";EntityPath=e",
       "connection string: key \"SharedAccessKeyName\" must not be empty"},
      {"Endpoint=sb://h/;SharedAccessKeyName=n;EntityPath=e",
       "connection string: key \"SharedAccessKey\" must not be empty"},
      {"Endpoint=sb://h/;SharedAccessKeyName=n;SharedAccessKey=" + kKey,
       "connection string: key \"EntityPath\" must not be empty"},
      {"Endpoint=https://h/;SharedAccessKeyName=n;SharedAccessKey=" + kKey + ";EntityPath=e",
       "connection string: the endpoint is not an sb:// address"},
      {"Endpoint=sb://h:0/;SharedAccessKeyName=n;SharedAccessKey=" + kKey + ";EntityPath=e",
       "connection string: the endpoint's port is not a number from 1 to 65535"},
      {"Endpoint=sb://h:65536/;SharedAccessKeyName=n;SharedAccessKey=" + kKey + ";EntityPath=e",
       "connection string: the endpoint's port is not a number from 1 to 65535"},
      {"Endpoint=sb://h:x/;SharedAccessKeyName=n;SharedAccessKey=" + kKey + ";EntityPath=e",
       "connection string: the endpoint's port is not a number from 1 to 65535"},
      {"Endpoint=sb://h/p;SharedAccessKeyName=n;SharedAccessKey=" + kKey + ";EntityPath=e",
       "connection string: the endpoint has a path"},
      {"Endpoint=sb://a b/;SharedAccessKeyName=n;SharedAccessKey=" + kKey + ";EntityPath=e",
       "connection string: the endpoint's host name is not valid"},
      {"Endpoint=sb://h/;" + kKey, "connection string: a part without \"=\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseConnString(c.text, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(error.find(kKey), std::string::npos);
  }
}

TEST(SasToken, SignsTheEncodedAudienceAndExpiry) {
  // Expected signature: base64(HMAC-SHA256("key", "amqps%3A%2F%2Fh%2Fe\n1700000000")),
  // computed with openssl dgst -sha256 -hmac key -binary | base64.
  std::string t = SasToken("amqps://h/e", "send", "key", 1700000000);
  EXPECT_EQ(t.rfind("SharedAccessSignature sr=amqps%3A%2F%2Fh%2Fe&sig=", 0), 0u) << t;
  EXPECT_NE(t.find("&se=1700000000&skn=send"), std::string::npos);
  EXPECT_EQ(t.find("key&"), std::string::npos);
  std::string sig = t.substr(t.find("sig=") + 4);
  sig = sig.substr(0, sig.find('&'));
  FILE* p = popen("printf 'amqps%%3A%%2F%%2Fh%%2Fe\\n1700000000' | openssl dgst -sha256 -hmac key -binary | base64", "r");
  ASSERT_NE(p, nullptr);
  char buf[128] = {};
  ASSERT_NE(fgets(buf, sizeof buf, p), nullptr);
  pclose(p);
  std::string want = buf;
  while (!want.empty() && want.back() == '\n') want.pop_back();
  EXPECT_EQ(sig, UrlEncode(want));
}

TEST(Audience, NamesHostAndEntity) {
  ConnString cs;
  cs.host = "localhost";
  cs.port = 4000;
  cs.entity = "stats";
  EXPECT_EQ(Audience(cs), "amqps://localhost/stats");
}

}  // namespace
}  // namespace orxsfw::azure
