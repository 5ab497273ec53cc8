// The SQL link request of the interface layer: a data file named by the
// program linked into (or unlinked from) the SQL catalog of its server.
#include <cstdio>
#include <cstring>

#include "vxcblocl.h"

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcbblk.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

constexpr int32_t kFeatureRefresh = 32, kFeatureSkipMissing = 0x10000, kFeatureBlocks2 = 0x2000;
// Goes out as the vexel error beside logical 17 when the server lacks a feature the request needs.
constexpr int32_t kNoFeature = -4;

// Copies at most room - 1 bytes and ends dst with a zero, so a longer src is cut short and a null
// src gives an empty string. room must be at least 1, since room - 1 would wrap at 0.
void cut(char *dst, const char *src, size_t room) {
  const size_t n = src ? strnlen(src, room - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Returns 0, the link's failure result, so that a check can log, set the connection's error and
// leave in one statement.
int32_t fail(VX_INIT *conn, CONFFILE *rule, int32_t line, int32_t logical, int32_t vexel, const char *msg,
             bool log = true) {
  if (log) kobFLogError(conn, rule, "api", line, "sqllink", logical, vexel, 0, msg);
  vxcbSetError(&conn->err, logical, vexel, 0, conn->errmsg, msg);
  conn->err.vexel = vexel, conn->err.system = 0;
  return 0;
}

}  // namespace

extern "C" {

// Finds the rule and server instance for the file, fills one request and sends it in a single
// call. Returns 1 on success and 0 otherwise; the reason is then in conn->err, except when conn
// itself is unusable.
VX_API int32_t vxl_sqllink(VX_INIT *conn, const char *filename, const char *dbname, const char *adminpw,
                           int32_t unlink, const char *symname, const char *owner, char grantpub,
                           const char *prefix, int32_t logerror, int32_t refresh, int32_t skipmissing) {
  if (!conn || !conn->conf) return 0;
  // An error left from an earlier call would make the final test of err.logical report failure.
  conn->err = VX_ERROR{};
  char copy[256] = {0};
  cut(copy, filename ? filename : "", sizeof copy);
  // The lookup takes the pointer's address and may move it, so later steps use name, not copy.
  char *name = copy;
  CONFFILE *rule = nullptr;
  const int32_t n = vxl_getfileinst2(conn, &name, &rule);
  if (n < 0 || !rule) return 0;
  if (!vxl_setinstance(conn, n)) return 0;
  const bool rpc = vxl_rpc(rule) != 0;
  if (rpc && !vxl_compatible(conn, n, rule)) return 0;
  VX_INSTANCE &vi = conn->instance[n];
  if (!vi.isSQL) {
    if (logerror) kobFLogError(conn, rule, "api", __LINE__, "sqllink", 35, 0, 0, "server/database is not SQL");
    vxcbSetError(&conn->err, 35, 0, 0, conn->errmsg, "server/database is not SQL");
    return 0;
  }
  VX_SQLLINK2_INPUT req;
  std::memset(&req, 0, sizeof req);
  if (filename && *filename) {
    // The data file's name with the rule's suffix, in the server's path
    // separators.
    char base[256];
    cut(base, name, sizeof base);
    // With a suffix of ".dat", a base of "dir/cust" is sent as "dir/cust.dat", or as
    // "dir\cust.dat" where the server's separator is a backslash.
    vxl_getfilename(rule, base, base, rule->opt.datafilesuffix);
    char full[512];
    std::snprintf(full, sizeof full, "%s%s", base, rule->opt.datafilesuffix);
    cut(req.name, full, sizeof req.name);
    const char sep = vi.pathsep ? static_cast<char>(vi.pathsep) : '/';
    for (char *p = req.name; *p; p++)
      if (*p == '/' || *p == '\\') *p = sep;
  }
  cut(req.server_name, vi.server_name, sizeof req.server_name);
  cut(req.dbname, dbname, 64);
  cut(req.symname, symname, 64);
  cut(req.prefix, prefix, 64);
  cut(req.admin_word, adminpw, 64);
  cut(req.table_owner, owner, 64);
  req.grant_public = static_cast<uint8_t>(grantpub);
  req.logerror = logerror ? 1 : 0;
  // The options are bits of one opcode: an unlink that skips missing tables sends 0x41.
  req.opcode = unlink ? 0x1 : 0;
  if (refresh) {
    if (!vxcbStructverHas(vi.structver, kFeatureRefresh))
      return fail(conn, rule, __LINE__, 17, kNoFeature, "server does not support -sqlrefresh command");
    req.opcode |= 0x80;
  }
  if (skipmissing) {
    if (!vxcbStructverHas(vi.structver, kFeatureSkipMissing))
      return fail(conn, rule, __LINE__, 17, kNoFeature, "server does not support skip missing table");
    req.opcode |= 0x40;
  }
  // Tested only here, so a server without SQL is reported first, as 35, even under such a rule.
  if (!rpc) return fail(conn, rule, __LINE__, 17, 0, "sql import not supported with <rpc>no</rpc>");
  if (!vxcbStructverHas(vi.structver, 13))
    return fail(conn, rule, __LINE__, 17, kNoFeature, "server does not support server-side sqllink");
  (void)kFeatureBlocks2;  // the older form travels through the call's own conversion
  VX_SQLLINK_OUTPUT out;
  std::memset(&out, 0, sizeof out);
  int32_t status = 0;
  VX_CALL(VXFN_SQLLINK, &status, conn, &req, static_cast<int32_t>(sizeof req), &out, static_cast<int32_t>(sizeof out),
          rule, nullptr);
  // A nonzero status alone is not enough: the call may also have left a logical error.
  return status && !conn->err.logical ? 1 : 0;
}

}  // extern "C"
