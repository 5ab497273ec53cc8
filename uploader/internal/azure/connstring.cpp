// The event hub's connection string and the shared-access token made from it.
#include "uploader/internal/azure/connstring.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <vector>

namespace orxsfw::azure {

namespace {

bool EqualFold(const std::string& a, const char* b) {
  size_t n = 0;
  for (; b[n]; ++n) {
    if (n >= a.size() || tolower(static_cast<unsigned char>(a[n])) != tolower(static_cast<unsigned char>(b[n])))
      return false;
  }
  return n == a.size();
}

std::string Base64(const unsigned char* p, size_t n) {
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), p, static_cast<int>(n));
  out.resize(static_cast<size_t>(len));
  return out;
}

}  // namespace

std::string UrlEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::optional<ConnString> ParseConnString(const std::string& text, std::string* error) {
  ConnString cs;
  std::string endpoint;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    size_t eq = part.find('=');
    if (eq == std::string::npos) {
      *error = "connection string: a part without \"=\"";
      return std::nullopt;
    }
    std::string key = part.substr(0, eq), value = part.substr(eq + 1);
    if (EqualFold(key, "Endpoint")) endpoint = value;
    else if (EqualFold(key, "SharedAccessKeyName")) cs.key_name = value;
    else if (EqualFold(key, "SharedAccessKey")) cs.key = value;
    else if (EqualFold(key, "EntityPath")) cs.entity = value;
    // Other keys of the documented form are not needed here.
  }
  const char* missing = endpoint.empty()      ? "Endpoint"
                        : cs.key_name.empty() ? "SharedAccessKeyName"
                        : cs.key.empty()      ? "SharedAccessKey"
                        : cs.entity.empty()   ? "EntityPath"
                                              : nullptr;
  if (missing) {
    *error = std::string("connection string: key \"") + missing + "\" must not be empty";
    return std::nullopt;
  }
  const std::string scheme = "sb://";
  if (endpoint.compare(0, scheme.size(), scheme) != 0) {
    *error = "connection string: the endpoint is not an sb:// address";
    return std::nullopt;
  }
  std::string hostport = endpoint.substr(scheme.size());
  if (size_t slash = hostport.find('/'); slash != std::string::npos) {
    if (hostport.find_first_not_of('/', slash) != std::string::npos) {
      *error = "connection string: the endpoint has a path";
      return std::nullopt;
    }
    hostport.resize(slash);
  }
  if (size_t colon = hostport.find(':'); colon != std::string::npos) {
    std::string port = hostport.substr(colon + 1);
    hostport.resize(colon);
    unsigned long v = 0;
    bool ok = !port.empty() && port.size() <= 5;
    for (char c : port) ok = ok && isdigit(static_cast<unsigned char>(c));
    if (ok) v = std::stoul(port);
    if (!ok || v == 0 || v > 65535) {
      *error = "connection string: the endpoint's port is not a number from 1 to 65535";
      return std::nullopt;
    }
    cs.port = static_cast<uint16_t>(v);
  }
  bool host_ok = !hostport.empty();
  for (unsigned char c : hostport) host_ok = host_ok && (isalnum(c) || c == '-' || c == '.');
  if (!host_ok) {
    *error = "connection string: the endpoint's host name is not valid";
    return std::nullopt;
  }
  cs.host = hostport;
  return cs;
}

std::string Audience(const ConnString& cs) { return "amqps://" + cs.host + "/" + cs.entity; }

std::string SasToken(const std::string& audience, const std::string& key_name, const std::string& key,
                     int64_t expiry) {
  std::string sr = UrlEncode(audience);
  std::string to_sign = sr + "\n" + std::to_string(expiry);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(to_sign.data()),
       to_sign.size(), mac, &mac_len);
  return "SharedAccessSignature sr=" + sr + "&sig=" + UrlEncode(Base64(mac, mac_len)) +
         "&se=" + std::to_string(expiry) + "&skn=" + UrlEncode(key_name);
}

}  // namespace orxsfw::azure
