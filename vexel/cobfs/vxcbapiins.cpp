// Engine instances of a connection: filling the slots from the
// configuration, making one current (registering and logging on the first
// time or after a lost connection), the logon's checks of the server,
// cluster failover, compatibility and logging off.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vxcblocl.h"

extern "C" {
#include "internal/vxlocal.h"
}
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxext.h"
#include "vexel/vxncmo.h"
#include "vexel/vxopt.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

extern "C" VX_API const char vxl_cluster_requirements[] =
    "{\"connectionMode\": \"write\",\"acceptableLatency\": 60}";

namespace {

void cut_copy(char *dst, const char *src, size_t room) {
  size_t n = strnlen(src ? src : "", room - 1);
  memmove(dst, src ? src : "", n);
  dst[n] = '\0';
}

int32_t fail(VX_INIT *conn, int32_t line, const char *func, int32_t logical, int32_t vexel,
             int32_t system, const char *msg) {
  kobLogError(conn, "api", line, func, &conn->err, logical, vexel, system, msg);
  cut_copy(conn->errmsg, msg, sizeof conn->errmsg);
  return 0;
}

bool valid(VX_INIT *conn, int32_t n) { return conn && n >= 0 && n < VX_MAX_INSTANCES; }

}  // namespace

extern "C" {

VX_API int32_t vxl_getinstance(VX_INIT *conn, KOBCONF *conf, int32_t n) {
  CONFINST *ci = vxl_confinst(conf, n);
  if (!valid(conn, n) || !ci) return 0;
  VX_INSTANCE &vi = conn->instance[n];
  memset(&vi, 0, sizeof vi);
  vi.num = static_cast<int16_t>(n);
  vi.status = VXINST_CONFIGURED;
  snprintf(vi.id, sizeof vi.id, "I%p_%03d", static_cast<void *>(conn), n);
  vi.trncnt = 1;
  vi.conf = ci;
  if (ci->type != ClientInstance) {
    vi.status |= VXINST_REDIR;
    return 1;
  }
  vi.status |= VXINST_CLIENT;
  vi.init[0] = ci->bufs, vi.init[1] = ci->fils, vi.init[2] = ci->sect, vi.init[3] = ci->dbufs;
  vxl_expandname(conn, ci->server, vi.server_name, sizeof vi.server_name, nullptr);
  vi.reconnect = ci->reconnect & 0x7F;
  vi.cluster = ci->cluster & 0x7F;
  if (ci->authfile[0]) {
    char file[256];
    vxl_expandname(conn, ci->authfile, file, sizeof file, nullptr);
    char uid[32] = "", pwd[64] = "";
    int32_t rc = vxGetLoginInfo(file, uid, pwd);
    char msg[512];
    if (rc == 11 || rc == 13 || rc == 15) {
      int e = errno;
      snprintf(msg, sizeof msg, "%s: authorization file is not accessible: %s", file, strerror(e));
      return fail(conn, __LINE__, "getinstance", 1, 0, e, msg);
    }
    if (rc == 12) {
      snprintf(msg, sizeof msg, "%s: not enough memory to open authorization file: %s", file,
               strerror(errno));
      return fail(conn, __LINE__, "getinstance", 14, 0, 0, msg);
    }
    if (rc) {
      snprintf(msg, sizeof msg, "%s: authorization file error: %d", file, rc);
      return fail(conn, __LINE__, "getinstance", 19, 0, rc, msg);
    }
    cut_copy(vi.server_user, uid, sizeof vi.server_user);
    cut_copy(vi.server_word, pwd, sizeof vi.server_word);
    vx_wipe(pwd, sizeof pwd);
  } else {
    vxl_expandname(conn, ci->user, vi.server_user, sizeof vi.server_user, nullptr);
    vxl_expandname(conn, ci->password, vi.server_word, sizeof vi.server_word, nullptr);
  }
  vi.sslcert = ci->sslcert;
  vi.ssl = (ci->ssl & 0x7F) != 0;
  vi.shmemdir = ci->shmemdir;
  return 1;
}

VX_API int32_t vxl_setfailover(VX_INIT *conn, VX_INSTANCE *inst) {
  if (!conn || !inst || !inst->conf) return 0;
  char line[400];
  int32_t rc = vxSetClusterOption(vxCLUSTER_OPTION_FAILOVER, "Y");
  if (rc) {
    fail(conn, __LINE__, "setfailover", 19, rc, 0, "vxSetClusterOption(vxCLUSTER_OPTION_FAILOVER)");
    snprintf(line, sizeof line, "vxSetClusterOption(vxCLUSTER_OPTION_FAILOVER, \"Y\") = %d", rc);
    kobLogDebug(conn, "api", __LINE__, "setfailover", GenericDebugEvent, line);
    return 0;
  }
  if (inst->conf->server[0]) {
    rc = vxSetClusterOption(vxCLUSTER_OPTION_SERVER_LIST, inst->conf->server);
    if (rc) {
      fail(conn, __LINE__, "setfailover", 19, rc, 0,
           "vxSetClusterOption(vxCLUSTER_OPTION_SERVER_LIST)");
      snprintf(line, sizeof line, "vxSetClusterOption(vxCLUSTER_OPTION_SERVER_LIST, \"%s\") = %d",
               inst->conf->server, rc);
      kobLogDebug(conn, "api", __LINE__, "setfailover", GenericDebugEvent, line);
      return 0;
    }
  }
  rc = vxSetClusterOption(vxCLUSTER_OPTION_SERVER_REQUIREMENTS, vxl_cluster_requirements);
  if (rc) {
    fail(conn, __LINE__, "setfailover", 19, rc, 0,
         "vxSetClusterOption(vxCLUSTER_OPTION_SERVER_REQUIREMENTS)");
    snprintf(line, sizeof line,
             "vxSetClusterOption(vxCLUSTER_OPTION_SERVER_REQUIREMENTS, \"%s\") = %d",
             vxl_cluster_requirements, rc);
    kobLogDebug(conn, "api", __LINE__, "setfailover", GenericDebugEvent, line);
    return 0;
  }
  return 1;
}

VX_API int32_t vxl_reginstance(VX_INIT *conn, int32_t n) {
  if (!valid(conn, n)) return 0;
  VX_INSTANCE &vi = conn->instance[n];
  vi.server_prof |= 1;
  vxgvars *gv = GETVEXEL(WCHVEXEL());
  if (gv) gv->skobdrvflavor = static_cast<uint8_t>(conn->intf);
  char server[300];
  cut_copy(server, vi.server_name, sizeof server);
  if (vi.ssl) {
    int32_t rc = vxSetCommProtocolOption(VXDB_COMMOPT_FSSLTCP_SERVER_CERTIFICATE,
                                         vi.sslcert ? vi.sslcert : "");
    char msg[400];
    if (rc == 454)
      return fail(conn, __LINE__, "reginstance", 17, 0, 0,
                  "transport layer security is not available");
    if (rc) {
      snprintf(msg, sizeof msg,
               "vxSetCommProtocolOption(vxCOMMOPT_FSSLTCP_SERVER_CERTIFICATE,\"%s\")",
               vi.sslcert ? vi.sslcert : "");
      return fail(conn, __LINE__, "reginstance", 19, 0, 0, msg);
    }
    snprintf(server, sizeof server, "%s^fssltcp", vi.server_name);
  }
  if (gv) gv->svxshmemdir = vi.shmemdir && vi.shmemdir[0] ? vi.shmemdir : nullptr;
  int16_t rc = INTISAMX4(vi.init[0], vi.init[1], vi.init[2], vi.init[3], vi.server_prof,
                         vi.server_user, vi.server_word, server);
  if (rc == 1139)
    return fail(conn, __LINE__, "reginstance", 17, -4, 0,
                "server does not support 4-bytes file numbers");
  if (rc) {
    // The password never reaches the log.
    char msg[900];
    snprintf(msg, sizeof msg, "INTISAMX(%d,%d,%d,%d,%d,%s,%s,%s)", vi.init[0], vi.init[1],
             vi.init[2], vi.init[3], vi.server_prof, vi.server_user, "(not displayed)", server);
    return fail(conn, __LINE__, "reginstance", 19, 0, 0, msg);
  }
  if (vi.nodename[0]) {
    SETNODE(vi.nodename);
    if (TRANUSR(-1, 0, 0, 0, 1, vi.nodename, 255) == 0) {
      char msg[300];
      snprintf(msg, sizeof msg, "TRANUSR(\"%s\")", vi.nodename);
      return fail(conn, __LINE__, "reginstance", 19, 0, 0, msg);
    }
  }
  {
    // The probe text goes as the request's input: the engine client sends
    // nothing of a control buffer, so given as one no server would see it.
    static const char kProbe[] = "wrongoptionname";
    char answer[64] = {0};
    vi.isSQL = VXSQLCTL(nullptr, 0, kProbe, static_cast<int32_t>(sizeof kProbe), answer,
                        static_cast<int32_t>(sizeof answer)) == 4004;
  }
  if (!(vxLOKDYN(64) & 0x40))
    return fail(conn, __LINE__, "reginstance", 19, 0, 0, "vxLOKDYN(vxLOKDYNnodemote)");
  int32_t cfg[256] = {0};
  if (SYSCFG(cfg) == 0) {
    vi.copyfile = cfg[239] & 1;
    vi.vxlink = (cfg[231] >> 1) & 1;
    vi.xfrfile = (cfg[231] >> 2) & 1;
  }
  vi.maxdkey = 128, vi.maxkseg = 16;
  if (cfg[129]) {
    if (!(cfg[208] & 0x40000000))
      return fail(conn, __LINE__, "reginstance", 17, 0, 0,
                  "immediate transactions are not supported");
    vi.iict = 1;
  }
  vi.byteswap = cfg[144] != cfg[176];
  if (cfg[129]) {
    SETOPS(0x2000000, 2);
    vi.transaction = 16;
  }
  vi.logons = cfg[200];
  vi.pathsep = static_cast<int8_t>(cfg[150] & 0xFF);
  if (!(SETOPS(1, 2) & 1))
    return fail(conn, __LINE__, "reginstance", 19, 0, 0, "SETOPS(OPS_UNLOCK_ADD)");
  unsigned char stats[576] = {0};
  if (vxSNAPSHOT(26, nullptr, stats, sizeof stats) != 0)
    return fail(conn, __LINE__, "reginstance", 19, 0, 0, "vxSNAPSHOT(vxPSSuser)");
  uint32_t owner;
  memcpy(&owner, stats, sizeof owner);  // the statistics come in our order
  vi.taskid = owner;
  return 1;
}

VX_API int32_t vxl_version(VX_INIT *conn, int32_t n) {
  if (!conn || !conn->conf || !valid(conn, n)) return 0;
  VX_INSTANCE &vi = conn->instance[n];
  vi.version[0] = '\0';
  vi.compatid = 0;
  vi.structver = vxcbStructverID();
  if (!vi.conf || !(vi.conf->opt.rpc & 0x7F)) return 1;
  // The server's interface version and the structure version of the
  // blocks it reads; a server that cannot tell is one without it.
  VX_VERSION_INPUT in;
  VX_VERSION_OUTPUT out;
  int32_t status = 0;
  VX_ERROR keep = conn->err;
  VXS_CALL(VXFN_VERSION, &status, conn, &in, sizeof in, &out, sizeof out, &vi.conf->opt, &vi);
  conn->err = keep;
  if (!status) return 1;
  out.version[sizeof out.version - 1] = '\0';
  cut_copy(vi.version, out.version, sizeof vi.version);
  vi.compatid = out.compatid;
  if (vi.compatid == VX_COMPAT_ID) vi.structver = out.hdr.structver;
  return 1;
}

VX_API int32_t vxl_setinstance(VX_INIT *conn, int32_t n) {
  if (!conn || !conn->conf) return 0;
  char msg[400];
  if (n < 0) {
    snprintf(msg, sizeof msg, "invalid instance: %d", n);
    return fail(conn, __LINE__, "setinstance", 17, 0, 0, msg);
  }
  if (n >= VX_MAX_INSTANCES || !(conn->instance[n].status & VXINST_CONFIGURED)) {
    snprintf(msg, sizeof msg, "too many instances: %d > %d", n, VX_MAX_INSTANCES);
    return fail(conn, __LINE__, "setinstance", 17, 0, 0, msg);
  }
  VX_INSTANCE &vi = conn->instance[n];
  if (vi.status & VXINST_REDIR) {
    if (conn->is_vxutil)
      return fail(conn, __LINE__, "setinstance", 17, 0, 0,
                  "vxutil does not support <redirinstance>");
    if (conn->intf == INTF_ZFHND || conn->intf == INTF_BRVK) {
      snprintf(msg, sizeof msg, "unexpected reference to <redirinstance> - instance number: %d", n);
      return fail(conn, __LINE__, "setinstance", 19, 0, 0, msg);
    }
    snprintf(msg, sizeof msg, "%s interface does not support <redirinstance>",
             conn->intf == INTF_ILVAR ? "Ilvar" : "ZAKCOBOL");
    return fail(conn, __LINE__, "setinstance", 17, 0, 0, msg);
  }
  if (conn->a_instance == n && !(vi.status & VXINST_RECONNECT)) return 1;
  bool created = false;
  if (!(vi.status & VXINST_LOGGEDON)) {
    if (REGVEXEL(vi.id) != 0) {
      snprintf(msg, sizeof msg, "REGVEXEL(%s)", vi.id);
      return fail(conn, __LINE__, "setinstance", 19, 0, 0, msg);
    }
    vi.conf = vxl_confinst(conn->conf, n);
    if ((vi.status & VXINST_CLIENT) && vi.cluster) {
      int32_t rc = vxSetClientLibraryOption(VXDB_CLIOPT_BROADCAST_READ, "YES");
      if (rc) {
        UNRVEXEL(vi.id);
        return fail(conn, __LINE__, "setinstance", 19, rc, 0,
                    "vxSetClientLibraryOption(vxCLIOPT_BROADCAST_READ, YES)");
      }
      if (!vxl_setfailover(conn, &vi)) {
        UNRVEXEL(vi.id);
        return 0;
      }
      vi.server_name[0] = '\0';
    }
    vi.status |= VXINST_LOGGEDON;
    created = true;
  }
  if (SWTVEXEL(vi.id) != 0) {
    snprintf(msg, sizeof msg, "SWTVEXEL(%s)", vi.id);
    return fail(conn, __LINE__, "setinstance", 19, 0, 0, msg);
  }
  conn->a_instance = static_cast<int16_t>(n);
  if (created || (vi.status & VXINST_RECONNECT)) {
    if (!vxl_reginstance(conn, n)) {
      UNRVEXEL(vi.id);
      vi.status &= ~VXINST_LOGGEDON;
      conn->a_instance = -1;
      return 0;
    }
    if (vi.status & VXINST_RECONNECT) {
      vi.reconnected++;
      vi.status &= ~VXINST_RECONNECT;
      vi.trlevel = 0;
    }
    if (vi.server_prof & 0x40) {
      vi.version[0] = '\0';
      vi.compatid = 0;
      vi.structver = vxcbStructverID();
    } else {
      vxl_version(conn, n);
      char id[16];
      snprintf(id, sizeof id, "%d", vi.compatid);
      snprintf(msg, sizeof msg, "server version:%s id:%s", vi.version[0] ? vi.version : "N/A",
               vi.compatid ? id : "N/A");
      kobLog(conn, "api", __LINE__, "setinstance", msg);
    }
    if (conn->in_transaction) {
      snprintf(msg, sizeof msg, "vxl_startinsttransaction(%d) in_transaction: %d", n,
               conn->in_transaction);
      kobLogDebug(conn, "api", __LINE__, "setinstance", TranDebugEvent, msg);
      if (!vxl_startinsttransaction(conn, n)) {
        STPUSR();
        UNRVEXEL(vi.id);
        vi.status &= ~VXINST_LOGGEDON;
        conn->a_instance = -1;
        return 0;
      }
    }
    if (conn->nodename && conn->nodename[0])
      vxl_expandname(conn, conn->nodename, vi.nodename, sizeof vi.nodename, nullptr);
    else if (vi.conf)
      cut_copy(vi.nodename, vi.conf->name, sizeof vi.nodename);
  }
  return 1;
}

VX_API int32_t vxl_compatible(VX_INIT *conn, int32_t n, CONFFILE *rule) {
  if (!valid(conn, n)) return 0;
  VX_INSTANCE &vi = conn->instance[n];
  if (!(vi.status & VXINST_CLIENT) || !vi.conf) return 1;
  char msg[200];
  if (vi.conf->versioncheck & 0x7F) {
    if (strcasecmp(vi.version, VX_CLIENT_VERSION) != 0) {
      snprintf(msg, sizeof msg, "client/server incompatibility: %s <> %s", VX_CLIENT_VERSION,
               vi.version);
      return fail(conn, __LINE__, "compatible", 37,
                  strcmp(VX_CLIENT_VERSION, vi.version) < 0 ? -3 : -4, 0, msg);
    }
  } else if (vi.compatid != VX_COMPAT_ID) {
    snprintf(msg, sizeof msg, "client/server incompatibility: %d <> %d", VX_COMPAT_ID,
             vi.compatid);
    kobLogWarning(conn, "api", __LINE__, "compatible", msg);
    if (rule) rule->opt.rpc = 0;
    return 1;
  }
  if ((vi.conf->endiancheck & 0x7F) && vi.byteswap)
    return fail(conn, __LINE__, "compatible", 37, -6, 0,
                "client/server incompatibility: endianness do not match");
  return 1;
}

VX_API int32_t vxl_lostconn(int32_t vexel) {
  switch (vexel) {
  case 7: case 127: case 128: case 129: case 150: case 808: case 809: case 820: case 1159:
    return 1;
  default:
    return 0;
  }
}

VX_API int32_t vxl_exitinst(VX_INIT *conn, int32_t n) {
  if (!valid(conn, n) || !(conn->instance[n].status & VXINST_LOGGEDON)) return 0;
  VX_INSTANCE &vi = conn->instance[n];
  // A pending reconnect would log on again: switch without it.
  if (SWTVEXEL(vi.id) != 0) return 0;
  conn->a_instance = static_cast<int16_t>(n);
  int32_t rc = CLISAM();
  if (vxl_lostconn(rc) && vi.reconnect) return rc;  // kept for the reconnection
  UNRVEXEL(vi.id);
  vi.status &= ~VXINST_LOGGEDON;
  conn->a_instance = -1;
  return rc;
}

VX_API int32_t vxl_connect(VX_INIT *conn, int32_t n) {
  if (conn && n >= 0 && n < conn->n_instance && (conn->instance[n].status & VXINST_CLIENT))
    return vxl_setinstance(conn, n);
  if (!conn) return 0;
  vxgvars *gv = vxThrdHandle() >= 0 ? GETVEXEL(WCHVEXEL()) : nullptr;
  int32_t vexel = !gv ? -1 : gv->sisam_err ? gv->sisam_err : gv->suerr_cod;
  int32_t system = gv ? gv->ssysiocod : -1;
  conn->err.logical = 2, conn->err.vexel = vexel, conn->err.system = system;
  return 0;
}

VX_API unsigned long vxl_logons(VX_INIT *conn) {
  if (!conn) return 0;
  unsigned long sum = 0;
  for (int32_t i = 0; i < conn->n_instance; ++i) {
    const VX_INSTANCE &vi = conn->instance[i];
    if ((vi.status & VXINST_LOGGEDON) && !(vi.status & (VXINST_FORCELOCAL | VXINST_REDIR)))
      sum += static_cast<unsigned long>(vi.logons);
  }
  return sum;
}

VX_API int32_t vxl_forcelocal(VX_INIT *conn) {
  if (!conn) return 1;
  for (int32_t i = 0; i < conn->n_instance; ++i) {
    conn->instance[i].status &= ~VXINST_CLIENT;
    conn->instance[i].status |= VXINST_FORCELOCAL;
  }
  return 1;
}

}  // extern "C"
