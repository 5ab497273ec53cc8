// One HTTP(S) request over libcurl.
#include "uploader/internal/azure/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace orxsfw::azure {

namespace {

constexpr size_t kMaxBody = 1 << 20;

struct Sink {
  HttpResponse* resp;
  bool too_big = false;
};

size_t OnBody(char* p, size_t size, size_t n, void* ud) {
  auto* sink = static_cast<Sink*>(ud);
  size_t len = size * n;
  if (sink->resp->body.size() + len > kMaxBody) {
    sink->too_big = true;
    return 0;  // ends the transfer
  }
  sink->resp->body.append(p, len);
  return len;
}

size_t OnHeader(char* p, size_t size, size_t n, void* ud) {
  auto* sink = static_cast<Sink*>(ud);
  size_t len = size * n;
  static const char kName[] = "www-authenticate:";
  size_t klen = sizeof kName - 1;
  if (len > klen && strncasecmp(p, kName, klen) == 0) {
    std::string v(p + klen, len - klen);
    size_t b = v.find_first_not_of(" \t");
    size_t e = v.find_last_not_of(" \t\r\n");
    sink->resp->www_authenticate = b == std::string::npos ? "" : v.substr(b, e - b + 1);
  }
  return len;
}

// The host name checked during the handshake as the tree's other TLS
// clients check it: subjectAltName only, no partial wildcards, an IP
// address against the certificate's IP entries. The library's own check
// runs as well.
CURLcode CheckHostInHandshake(CURL*, void* ssl_ctx, void* host_ptr) {
  const std::string& host = *static_cast<const std::string*>(host_ptr);
  X509_VERIFY_PARAM* vp = SSL_CTX_get0_param(static_cast<SSL_CTX*>(ssl_ctx));
  unsigned char addr[16];
  bool is_ip = inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1;
  X509_VERIFY_PARAM_set_hostflags(vp, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  int ok = is_ip ? X509_VERIFY_PARAM_set1_ip_asc(vp, host.c_str()) : X509_VERIFY_PARAM_set1_host(vp, host.c_str(), 0);
  return ok ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// The host part of a URL, brackets of an IPv6 address removed.
std::string UrlHost(const std::string& url) {
  std::string host;
  CURLU* u = curl_url();
  char* h = nullptr;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK) {
    host = h;
    curl_free(h);
  }
  curl_url_cleanup(u);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string FormEncode(const std::string& s) {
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

std::optional<HttpResponse> HttpDo(const HttpRequest& req, std::string* error) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) {
    *error = "cannot start an HTTP request";
    return std::nullopt;
  }
  CURL* c = curl.get();
  HttpResponse resp;
  Sink sink{&resp};
  std::unique_ptr<curl_slist, CurlFree> headers;
  for (const std::string& h : req.headers) {
    curl_slist* l = curl_slist_append(headers.get(), h.c_str());
    if (!l) {
      *error = "out of memory";
      return std::nullopt;
    }
    headers.release();
    headers.reset(l);
  }
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, req.https_only ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // The library's built-in store paths do not look at SSL_CERT_FILE; when
  // it is set, it is the only trust.
  if (const char* ca = getenv("SSL_CERT_FILE"); ca && *ca) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  std::string host = UrlHost(req.url);
  if (host.empty()) {
    *error = req.method + " " + req.url + ": not a valid address";
    return std::nullopt;
  }
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, CheckHostInHandshake);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &host);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(req.body.size()));
  }
  if (req.connect_timeout_ms > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, req.connect_timeout_ms);
  if (req.timeout_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, req.timeout_ms);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  CURLcode rc = curl_easy_perform(c);
  if (sink.too_big) {
    *error = req.method + " " + req.url + ": the reply is longer than 1 MiB";
    return std::nullopt;
  }
  if (rc != CURLE_OK) {
    *error = req.method + " " + req.url + ": " + curl_easy_strerror(rc);
    return std::nullopt;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.status);
  return resp;
}

}  // namespace orxsfw::azure
