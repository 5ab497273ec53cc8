// Internal pieces of the SQL bridge routines that the tests reach.
#pragma once

#include <string>

namespace cobexec::sql {

// The connection text as traces show it: the value after "password=" or
// "pwd=" (any case) up to the next ";", "&" or white space, and the part
// between ":" and "@" of a URL's user information, become "****".
std::string masked_connection(const std::string &text);

}  // namespace cobexec::sql
