// One HTTP(S) request over libcurl, TLS peers checked by chain and host name.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orxsfw::azure {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent when method is POST
  bool https_only = true;            // refuse a plain-HTTP address
  long connect_timeout_ms = 0;       // 0: the library's own
  long timeout_ms = 0;               // 0: none
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string www_authenticate;  // the challenge of a 401
};

// Sends the request; on failure returns none with *error set. Redirects
// are not followed (a bearer token goes to the address named, nowhere
// else) and bodies past 1 MiB are refused.
std::optional<HttpResponse> HttpDo(const HttpRequest& req, std::string* error);

// application/x-www-form-urlencoded escaping.
std::string FormEncode(const std::string& s);

}  // namespace orxsfw::azure
