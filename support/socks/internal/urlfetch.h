// Inside view of the URL fetch: how a URL is taken apart.
#pragma once

#include <string>

namespace kelmo::socks {

struct UrlParts {
  unsigned short port = 80;
  std::string host;
  std::string path;
};

// Takes the URL apart (see AGS_file_from_url); false when it names no host,
// holds a control character or a blank, or has a port outside 1 to 65535.
bool parse_url(const char *url, UrlParts *parts);

}  // namespace kelmo::socks
