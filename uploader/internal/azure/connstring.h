// The event hub's connection string and the shared-access token made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orxsfw::azure {

// "Endpoint=sb://<host>[:<port>]/;SharedAccessKeyName=<name>;
//  SharedAccessKey=<key>;EntityPath=<hub>": keys in any case and order.
struct ConnString {
  std::string host;
  uint16_t port = 5671;
  std::string key_name;
  std::string key;  // never logged or written
  std::string entity;
};

// Parses `text`; on failure returns none and sets *error to a text that
// holds neither the key nor the rest of the string.
std::optional<ConnString> ParseConnString(const std::string& text, std::string* error);

// The audience the token is for: "amqps://<host>/<entity>".
std::string Audience(const ConnString& cs);

// "SharedAccessSignature sr=<audience>&sig=<signature>&se=<expiry>&skn=<name>"
// with the audience and signature URL-encoded; the signature is the base64
// of HMAC-SHA256 under the key of "<encoded audience>\n<expiry>".
std::string SasToken(const std::string& audience, const std::string& key_name, const std::string& key,
                     int64_t expiry);

// Percent-encoding of everything but letters, digits and "-_.~".
std::string UrlEncode(const std::string& s);

}  // namespace orxsfw::azure
