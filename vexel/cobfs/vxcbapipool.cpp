// The connection's open-file pool: files closed by a program stay open on
// the server, and a later open of the same name with the same description
// takes them back without a request.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "vxcbapipool.h"
#include "vxcblocl.h"

#include "internal/vxlocal.h"

#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

// Lines of a file go with its rule; those of the whole pool with the
// connection's global log settings.
void debug(VX_INIT *conn, CONFFILE *rule, VX_FILE *file, int32_t line, const char *func, const char *msg) {
  if (!conn || !conn->conf) return;
  if (rule)
    kobFLogDebugX(conn, rule, file, "api", line, func, FileDebugEvent, msg);
  else
    kobLogDebug(conn, "api", line, func, FileDebugEvent, msg);
}

// A pooled file of a lost connection: its server-side open is gone (or
// belongs to a session that is no more), so it is never reused.
bool lost(VX_INIT *conn, const VX_FILE *file) {
  if (!conn || file->inst < 0 || file->inst >= VX_MAX_INSTANCES) return true;
  const VX_INSTANCE &vi = conn->instance[file->inst];
  return (vi.status & VXINST_RECONNECT) || vi.reconnected != file->reconnected;
}

bool same_open(const VX_OPEN2 &a, const VX_OPEN2 &b) {
  return memcmp(&a, &b, offsetof(VX_OPEN2, name)) == 0 && memcmp(a.trans, b.trans, sizeof a.trans) == 0;
}

}  // namespace

extern "C" {

VX_API int32_t _FileNameCmpFP(const char *name, const char *rname, const char *suffix) {
  if (!name || !rname) return 1;
  for (; *name; ++name, ++rname) {
    const bool sep = (*name == '/' || *name == '\\') && (*rname == '/' || *rname == '\\');
    if (!sep && *name != *rname) return 1;
  }
  return strcmp(rname, suffix ? suffix : "") == 0 ? 0 : 1;
}

VX_API void _CompactFP(VX_FILEHASH *slots, uint16_t first, uint16_t count, uint16_t inuse) {
  if (!slots || !count || first + count > inuse) return;
  memmove(slots + first, slots + first + count, (inuse - first - count) * sizeof *slots);
  memset(slots + inuse - count, 0, count * sizeof *slots);
}

VX_API VX_FILEPOOL *vxl_initFP(VX_INIT *conn, uint16_t n) {
  if (!n) return nullptr;
  if (n < 2) n = 2;
  auto *pool = static_cast<VX_FILEPOOL *>(kobCALLOC(1, sizeof(VX_FILEPOOL)));
  if (!pool) return nullptr;
  pool->hash = static_cast<VX_FILEHASH *>(kobCALLOC(n, sizeof(VX_FILEHASH)));
  if (!pool->hash) {
    kobFREE(pool);
    return nullptr;
  }
  pool->size = n;
  pool->freesize = static_cast<uint16_t>(n < 12 ? n / 2 : 5);
  char msg[64];
  snprintf(msg, sizeof msg, "file pool allocated. size:%u", static_cast<unsigned>(n));
  debug(conn, nullptr, nullptr, __LINE__, "initFP", msg);
  return pool;
}

VX_API int32_t vxl_closeFP(VX_INIT *conn, VX_FILE *file) {
  if (!file) return 0;
  return vxl_close2(conn, file, lost(conn, file) ? 0 : 1);
}

VX_API VX_FILE *vxl_findFP(VX_INIT *conn, CONFFILE *rule, VX_FILEPOOL *pool, const VX_OPEN2 *open,
                           const char *name) {
  if (!pool || !rule || !open || !name) return nullptr;
  char msg[400];
  for (uint16_t i = 0; i < pool->inuse; ++i) {
    VX_FILE *f = pool->hash[i].file;
    if (!f || _FileNameCmpFP(name, f->rname, rule->opt.datafilesuffix) || !same_open(f->vx_open, *open)) continue;
    _CompactFP(pool->hash, i, 1, pool->inuse);
    --pool->inuse;
    if (lost(conn, f)) {
      snprintf(msg, sizeof msg, "file %s not found in pool due to failover. inuse:%u", name,
               static_cast<unsigned>(pool->inuse));
      debug(conn, rule, f, __LINE__, "findFP", msg);
      vxl_close2(conn, f, 0);
      return nullptr;
    }
    snprintf(msg, sizeof msg, "file %s found in pool. inuse:%u", name, static_cast<unsigned>(pool->inuse));
    debug(conn, rule, f, __LINE__, "findFP", msg);
    return f;
  }
  snprintf(msg, sizeof msg, "file %s not found in pool. inuse:%u", name, static_cast<unsigned>(pool->inuse));
  debug(conn, rule, nullptr, __LINE__, "findFP", msg);
  return nullptr;
}

VX_API int32_t vxl_addFP(VX_INIT *conn, VX_FILEPOOL *pool, CONFFILE *rule, VX_FILE *file) {
  if (!pool) return 1;
  char msg[400];
  if (pool->inuse >= pool->size) {
    const uint16_t n = pool->freesize ? pool->freesize : 1;
    snprintf(msg, sizeof msg, "file pool is full; removing %u files.", static_cast<unsigned>(n));
    debug(conn, rule, file, __LINE__, "addFP", msg);
    for (uint16_t i = 0; i < n; ++i) vxl_closeFP(conn, pool->hash[i].file);
    _CompactFP(pool->hash, 0, n, pool->inuse);
    pool->inuse = static_cast<uint16_t>(pool->inuse - n);
  }
  VX_FILEHASH &slot = pool->hash[pool->inuse];
  if (slot.used) {
    snprintf(msg, sizeof msg, "file pool slot %u already in use", static_cast<unsigned>(pool->inuse));
    debug(conn, rule, file, __LINE__, "addFP", msg);
    return 2;
  }
  slot.file = file;
  slot.used = 1;
  ++pool->inuse;
  snprintf(msg, sizeof msg, "file %s added to pool. inuse:%u", file->rname, static_cast<unsigned>(pool->inuse));
  debug(conn, rule, file, __LINE__, "addFP", msg);
  return 0;
}

VX_API void vxl_delFP(VX_INIT *conn, CONFFILE *rule, VX_FILEPOOL *pool, const char *name) {
  if (!pool || !rule || !name) return;
  char msg[400];
  for (uint16_t i = 0; i < pool->inuse;) {
    VX_FILE *f = pool->hash[i].file;
    if (!f || _FileNameCmpFP(name, f->rname, rule->opt.datafilesuffix)) {
      ++i;
      continue;
    }
    snprintf(msg, sizeof msg, "removing %s from pool. inuse:%u", f->rname, static_cast<unsigned>(pool->inuse));
    debug(conn, rule, f, __LINE__, "delFP", msg);
    vxl_closeFP(conn, f);
    _CompactFP(pool->hash, i, 1, pool->inuse);
    --pool->inuse;
  }
}

VX_API void vxl_exitFP(VX_INIT *conn, VX_FILEPOOL *pool) {
  if (!pool) return;
  char msg[64];
  snprintf(msg, sizeof msg, "finalizing file pool; removing %u files.", static_cast<unsigned>(pool->inuse));
  debug(conn, nullptr, nullptr, __LINE__, "exitFP", msg);
  // The instances are logged off right after: their server-side opens end
  // with the sessions.
  for (uint16_t i = 0; i < pool->inuse; ++i) vxl_close2(conn, pool->hash[i].file, 0);
  kobFREE(pool->hash);
  kobFREE(pool);
}

}  // extern "C"

bool vxl_pool_close(VX_INIT *conn, VX_FILE *file) {
  CONFFILE *rule = file->conf;
  if (!(rule->opt.filepool & 0x7F) || !(rule->opt.inpool & 0x7F)) return false;
  if (!vxl_rpc(rule)) {
    kobFLogWarning(conn, rule, "api", __LINE__, "close", "<filepool> not supported with <rpc>no</rpc>");
    return false;
  }
  auto *pool = static_cast<VX_FILEPOOL *>(conn->filepool);
  if (!pool || file->batrdy || (file->drvfilemode & 0xFF & ~0x03)) return false;
  // The locks the program held end with its close, pooled or not.
  if (!vxl_unlock(conn, file)) return false;
  if (vxl_addFP(conn, pool, rule, file) != 0) return false;
  vxl_pool_reset(file);
  kobFLogDebugX(conn, rule, file, "api", __LINE__, "close", FileDebugEvent, "closed (to pool)");
  return true;
}

void vxl_pool_reset(VX_FILE *file) {
  file->env = 0x08000000;
  file->io_env = file->env2 = 0;
  file->curr_index = 1;
  file->current_offset = file->current_offseth = 0;
  file->last_offset = file->last_offseth = 0;
  file->last_retrvd = file->last_retrvdh = 0;
  file->last_recnum = 0;
  file->trnum = file->trnumh = 0;
  file->recptr = nullptr;
  file->fetret = 0;
  file->fetcnx = -1;
  file->fetpos = file->fetend = file->fetptr;
  file->startread = 0;
  file->delcurrent_found = 0;
  memset(file->delcurrent_key, 0, sizeof file->delcurrent_key);
  file->delcurrent_trnid = 0;
}
