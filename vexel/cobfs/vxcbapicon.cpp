// The connection record of one runtime thread: its start from a
// configuration (slots, the start's log lines, the configuration dump file,
// the logons asked for at start) and its end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include "internal/vxlocal.h"
}
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

extern "C" {

VX_API VX_INIT *vxl_init(KOBENV *env, const char *cnf_file, KOBCONF *conf, VX_ERROR *err,
                         char *errmsg, const char *nodename) {
  if (!env) return nullptr;
  VX_INIT *conn = static_cast<VX_INIT *>(kobMALLOC(sizeof(VX_INIT)));
  if (!conn) return nullptr;
  if (cnf_file) {
    size_t n = strnlen(cnf_file, 255);
    memcpy(conn->cnf_file, cnf_file, n);
    conn->cnf_file[n] = '\0';
  }
  conn->conf = conf;
  conn->nodename = nodename;
  conn->intf = env->intf;
  conn->is_vxutil = env->is_vxutil;
  conn->a_instance = -1;
  auto give_up = [&]() -> VX_INIT * {
    vxcbGetError(nullptr, nullptr, nullptr, errmsg, nullptr, conn->errmsg);
    if (err) *err = conn->err;
    vxl_exit(conn, nullptr);
    return nullptr;
  };
  if (!vxl_getinstance(conn, conf, 0)) {
    // No configuration at all: the record stands without instances.
    if (!conf) return conn;
    return give_up();
  }
  conn->n_instance = 1;
  while (conn->n_instance < VX_MAX_INSTANCES && vxl_getinstance(conn, conf, conn->n_instance))
    conn->n_instance++;
  if (!conf) return conn;
  char line[600];
  if (conn->cnf_file[0]) {
    snprintf(line, sizeof line, "configuration file: %s", conn->cnf_file);
    kobLog(conn, "api", __LINE__, "init", line);
  }
  const char *dump = getenv("VEXEL_CONF_DUMP");
  if (dump && *dump) {
    const char *text = static_cast<const char *>(vxl_config(env, conn, 16, conf, nullptr, 0, nullptr));
    snprintf(line, sizeof line, "configuration dump file: %s", dump);
    kobLog(conn, "api", __LINE__, "init", line);
    if (text) {
      if (FILE *f = fopen(dump, "w")) {
        fputs(text, f);
        fclose(f);
        snprintf(line, sizeof line, "configuration file dumped to: %s", dump);
        kobLogDebug(conn, "api", __LINE__, "init", ConfigDebugEvent, line);
      } else {
        snprintf(line, sizeof line, "configuration dump file is not accessible: %s",
                 strerror(errno));
        kobLogWarning(conn, "api", __LINE__, "init", line);
      }
    }
  }
  snprintf(line, sizeof line, "client version:%s id:%d", VX_CLIENT_VERSION, VX_COMPAT_ID);
  bool global = vxcbLogIsEnabled(conf, nullptr, nullptr, nullptr, InfoEvent, NoExtraEvent);
  if (global)
    vxcbLog(conf, nullptr, nullptr, nullptr, "api", __LINE__, "init", nullptr, InfoEvent,
            NoExtraEvent, "%s", line);
  int32_t count = vxl_confinstcount(conf);
  for (int32_t i = 0; i < count && i < conn->n_instance; ++i) {
    CONFINST *ci = vxl_confinst(conf, i);
    if (!global && vxcbLogIsEnabled(conf, ci, nullptr, nullptr, InfoEvent, NoExtraEvent))
      kobILog(conn, ci, "api", __LINE__, "init", line);
    if (ci && (ci->connect & 0x7F) && !vxl_setinstance(conn, i)) return give_up();
  }
  if (vxcbLogIsEnabled(conf, nullptr, nullptr, nullptr, ProfileEvent, NoExtraEvent))
    vxcbLog(conf, nullptr, nullptr, nullptr, "api", __LINE__, "init", nullptr, InfoEvent,
            NoExtraEvent, "profile counts/sec:%06lld", 1000000LL);
  // The open-file pool: closed files kept open on the server.
  if (conf->opt.filepool & 0x7F) {
    const int32_t slots = conf->opt.filepoolsize & 0x7FFFFFFF;  // a default carries the top bit
    conn->filepool = vxl_initFP(conn, static_cast<uint16_t>(slots > 65535 ? 65535 : slots));
  }
  return conn;
}

// Always frees: a connection without configuration still logs its
// instances off.
VX_API void vxl_exit(VX_INIT *conn, KOBCONF **cnf) {
  if (!conn) return;
  if (conn->filepool) {
    vxl_exitFP(conn, static_cast<VX_FILEPOOL *>(conn->filepool));
    conn->filepool = nullptr;
  }
  for (int32_t i = 0; i < conn->n_instance; ++i) vxl_exitinst(conn, i);
  if (cnf) *cnf = conn->conf;
  vx_wipe(conn, sizeof *conn);
  kobFREE(conn);
}

}  // extern "C"
