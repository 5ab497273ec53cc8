// Stored-procedure dump and deploy: the direct API's calls over the
// environment's requests, and the environment's two workers.
#include <string.h>

#include "sqlclient/internal/vxsql_api.h"

using namespace vxsql;

extern "C" {

void px_sqldump_stp(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, px_stpdump_t *info, sqlca_t *ca) {
  if (!env) {
    if (ca) ca->sqlcode = kApiActive;
    return;
  }
  if (!db) {
    if (ca) ca->sqlcode = -20053;
    return;
  }
  db->px_dump_stp(tm, info, ca);
  tpe_check_error(ca);
}

void px_sqldeploy_stp(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, px_stpdump_t *info, sqlca_t *ca) {
  if (!env) {
    if (ca) ca->sqlcode = kApiActive;
    return;
  }
  if (!db) {
    if (ca) ca->sqlcode = -20053;
    return;
  }
  db->px_deploy_stp(tm, info, ca);
  tpe_check_error(ca);
}

px_stpdump_t *vxsqlNewProcInfo(const char *ident1, const char *ident2, int kind) {
  px_stpdump_t *r = alloc_px_stpdump_t();
  if (!r) return nullptr;
  // The caller's texts, not copied: a dump replaces them by heap copies.
  r->ident1 = const_cast<char *>(ident1);
  r->ident2 = const_cast<char *>(ident2);
  r->kind = kind;
  return r;
}

void vxsqlFreeProcInfo(px_stpdump_t *info) { free_px_stpdump_t(info); }

namespace {

int transfer(tagVXSQLCONN *conn, px_stpdump_t *info, bool dump) {
  if (!conn) return kApiBadArg;
  if (!info)
    return record_error(conn, kApiBadArg,
                        dump ? "Invalid parameter passed to vxsqlDumpStp" : "Invalid parameter passed to vxsqlDeployStp");
  if (!(conn->flags & kConnConnected)) return kApiNotActive;
  sql_env_t *env = conn->env;
  if (dump) px_sqldump_stp(env, cur_tm(env), cur_db(env), info, &conn->ca);
  else px_sqldeploy_stp(env, cur_tm(env), cur_db(env), info, &conn->ca);
  return _vxsqlCheckError(conn);
}

}  // namespace

int vxsqlDumpStp(tagVXSQLCONN *conn, px_stpdump_t *info) { return transfer(conn, info, true); }

int vxsqlDumpStpRaw(tagVXSQLCONN *conn, px_stpdump_t *info, void **image, int *length) {
  if (!info) return kApiBadArg;
  info->options = PX_STP_RAW;
  const int rc = transfer(conn, info, true);
  if (image) *image = info->image;
  if (length) *length = info->image_len;
  return rc;
}

int vxsqlDeployStp(tagVXSQLCONN *conn, px_stpdump_t *info) { return transfer(conn, info, false); }

int vxsqlDeployStpRaw(tagVXSQLCONN *conn, px_stpdump_t *info, const void *image, int length) {
  if (!info) return kApiBadArg;
  info->options = PX_STP_RAW;
  info->image = const_cast<void *>(image);
  info->image_len = length;
  return transfer(conn, info, false);
}

void vxsqlLogStp(void) {}
void vxsqlErrStp(void) {}

}  // extern "C"
