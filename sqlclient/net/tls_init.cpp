// The library's second load-time initialiser: the TLS library's thread
// support starts when the library is loaded and ends when it is unloaded.
#include "vexel/vxatrd.h"

namespace {

__attribute__((constructor)) void vxsql_tls_start() { (void)vxSSLthrdinit(); }
__attribute__((destructor)) void vxsql_tls_end() { (void)vxSSLthrdterm(); }

}  // namespace
