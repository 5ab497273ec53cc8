// Transactions over the engine instances of a connection: one engine
// transaction per logged-on instance, nesting counted per instance, the
// lock handling of the ends, and the release of every lock by a COMMIT or
// ROLLBACK outside a transaction.
#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxblock.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxfile.h"
#include "vexel/vxtran.h"

namespace {

bool holds_locks(VX_INIT *conn) { return conn->conf && (conn->conf->opt.trxholdslocks & 0x7F); }

int32_t tran_fail(VX_INIT *conn, CONFINST *ci, const char *func, int32_t line, const char *msg) {
  kobILogError(conn, ci, "api", line, func, 19, 0, 0, msg);
  return 0;
}

void tran_debug(VX_INIT *conn, CONFINST *ci, int32_t line, const char *func, const char *msg) {
  kobILogDebug(conn, ci, "api", line, func, TranDebugEvent, msg);
}

}  // namespace

extern "C" {

VX_API int32_t vxl_startinsttransaction(VX_INIT *conn, int32_t n) {
  if (!conn || n < 0 || n >= VX_MAX_INSTANCES) return 0;
  VX_INSTANCE &vi = conn->instance[n];
  if (!(vi.status & VXINST_LOGGEDON)) return 2;
  // A nested begin only counts the level: the engine transaction of the
  // outermost one carries on.
  if (vi.trlevel != 0) {
    vi.trlevel++;
    return 1;
  }
  if (!vxl_setinstance(conn, n)) return 0;
  if (vi.transaction) {
    int16_t mode = holds_locks(conn) ? 2096 : 48;
    char msg[32];
    snprintf(msg, sizeof msg, "TRANBEG(%d)", mode);
    tran_debug(conn, vi.conf, __LINE__, "starttran", msg);
    LONG num = TRANBEG(mode);
    if (num == 0) return tran_fail(conn, vi.conf, "starttran", __LINE__, msg);
    vi.trnum = static_cast<int32_t>(num);
    vi.trnumh = vxGETHGH();
  }
  vi.trlevel++;
  return 1;
}

VX_API int32_t vxl_starttransaction(VX_INIT *conn, int32_t exclusive) {
  if (!conn) return 0;
  memset(&conn->err, 0, sizeof conn->err);
  for (int32_t i = 0; i < conn->n_instance; ++i) {
    int16_t st = conn->instance[i].status;
    if (st & VXINST_REDIR) continue;
    // An instance that lost its server logs on again here, so that the
    // transaction is not begun without it.
    if ((st & VXINST_RECONNECT) && !vxl_setinstance(conn, i)) return 0;
    if (!vxl_startinsttransaction(conn, i)) return 0;
  }
  if (exclusive && conn->in_transaction == 0) conn->exclusive_tran = 1;
  conn->in_transaction++;
  return 1;
}

VX_API int32_t vxl_endinsttransaction(VX_INIT *conn, TRANOP op, int32_t n, int32_t explct,
                                      int32_t keeplocks) {
  if (!conn || n < 0 || n >= VX_MAX_INSTANCES) return 0;
  VX_INSTANCE &vi = conn->instance[n];
  if (!(vi.status & VXINST_LOGGEDON)) return 2;
  if (!vxl_setinstance(conn, n)) return 0;
  char msg[80];
  if (vi.trlevel > 1) {
    vi.trlevel--;
    snprintf(msg, sizeof msg, "nested transaction level: %d", vi.trlevel);
    kobILog(conn, vi.conf, "api", __LINE__, "endtran", msg);
    return 2;
  }
  vi.trncnt++;
  bool holds = holds_locks(conn);
  if (vi.trlevel == 1) {
    vi.trlevel = 0;
    if (!vi.transaction) {
      if (op == VX_ROLLBACK && explct) {
        snprintf(msg, sizeof msg, "transactions not supported on instance %d; ignoring rollback", n);
        kobILogWarning(conn, vi.conf, "api", __LINE__, "endtran", msg);
      }
      return 1;
    }
    if (op == VX_COMMIT) {
      int16_t mode = keeplocks ? 9 : holds ? 44 : 0;
      tran_debug(conn, vi.conf, __LINE__, "endtran",
                 keeplocks ? "TRANEND(vxKEEP)" : holds ? "TRANEND(vxKEEP_XFREED)" : "TRANEND(vxFREE)");
      if (TRANEND(mode) != 0) return tran_fail(conn, vi.conf, "endtran", __LINE__, "TRANEND()");
      return 1;
    }
    if (op == VX_ROLLBACK) {
      bool keep = holds || keeplocks;
      tran_debug(conn, vi.conf, __LINE__, "endtran", keep ? "TRANABTX(vxKEEP)" : "TRANABTX(vxFREE)");
      if (TRANABTX(keep ? 9 : 0) != 0)
        return tran_fail(conn, vi.conf, "endtran", __LINE__, "TRANABTX()");
      return 1;
    }
    snprintf(msg, sizeof msg, "invalid parameter: %d", static_cast<int>(op));
    return tran_fail(conn, vi.conf, "endtran", __LINE__, msg);
  }
  if (op == VX_ROLLBACK && (conn->intf == INTF_ZAKCOBOL || conn->intf == INTF_ILVAR)) return 2;
  memset(&conn->err, 0, sizeof conn->err);
  // The free-all forms go in the file number: every lock of the instance.
  FILNO form = static_cast<FILNO>(holds ? 0x80000005u : 0x80000007u);
  if (LOKREC(form, 18, 0) == 0) return 2;
  return tran_fail(conn, vi.conf, "vxl_unlockall", __LINE__,
                   holds ? "LOKREC(vxFREEALL_NOTRAN|vxFREEALL_IICT)" : "LOKREC(vxFREEALL_ALL)");
}

VX_API int32_t vxl_endtransaction(VX_INIT *conn, TRANOP op, int32_t keeplocks) {
  if (!conn) return 0;
  memset(&conn->err, 0, sizeof conn->err);
  if (conn->intf == INTF_BRVK && conn->in_transaction == 0) {
    kobLogError(conn, "api", __LINE__, "endtran", &conn->err, 39, 0, 0, "no active transaction");
    return 0;
  }
  for (int32_t i = 0; i < conn->n_instance; ++i) {
    if (conn->instance[i].status & (VXINST_RECONNECT | VXINST_REDIR)) continue;
    if (!vxl_endinsttransaction(conn, op, i, 1, keeplocks)) return 0;
  }
  if (conn->in_transaction > 0) conn->in_transaction--;
  return 1;
}

}  // extern "C"
