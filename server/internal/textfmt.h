// Message texts with "%s" and "%d" placeholders filled in order. The texts
// may come from a message file, so they are never used as printf formats:
// each "%s" or "%d" takes the next argument, "%%" is "%", and everything
// else is copied as it stands.
#pragma once

#include <initializer_list>
#include <string>

namespace srvadmin {

inline std::string fill_text(const char *text, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (const char *p = text ? text : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out.push_back('%');
      ++p;
    } else if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next != args.end()) {
      out += *next++;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace srvadmin
