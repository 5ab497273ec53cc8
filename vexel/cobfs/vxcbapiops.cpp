// The operation dispatch kobCALL with its wrappers: the one place that
// refuses files of a lost server connection and recovers from a lost
// connection (log off, mark for reconnection, open once more after a new
// logon). An operation code outside the table answers "unsupported".
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"

namespace {

int32_t unsupported(VX_INIT *conn) {
  vxcbSetError(&conn->err, 17, -1, 0, conn->errmsg, "Unsupported function");
  return 0;
}

int32_t call(KOBOP op, VX_INIT *conn, void *file, KOBPARM *p) {
  switch (op) {
  case kobSTARTTRANSACTION: return vxl_starttransaction(conn, p[0].l);
  case kobENDTRANSACTION: return vxl_endtransaction(conn, static_cast<TRANOP>(p[0].l), p[1].l);
  case kobMAKE: return vxl_make(conn, static_cast<VX_OPEN2 *>(p[0].p), static_cast<VX_KEY2 *>(p[1].p));
  case kobOPEN: {
    VX_FILE *f = vxl_open(conn, static_cast<VX_OPEN2 *>(p[0].p), static_cast<VX_KEY2 *>(p[1].p));
    if (file) *static_cast<VX_FILE **>(file) = f;
    return f ? 1 : 0;
  }
  case kobCLOSE: return vxl_close(conn, static_cast<VX_FILE *>(file));
  case kobREMOVE: return vxl_remove(conn, static_cast<const char *>(p[0].p));
  case kobRENAME:
    return vxl_rename(conn, static_cast<const char *>(p[0].p), static_cast<const char *>(p[1].p), p[2].l);
  case kobCOPY:
    return vxl_copy(conn, static_cast<const char *>(p[0].p), static_cast<const char *>(p[1].p), p[2].l);
  case kobADDIDX:
    return vxl_addidx(conn, static_cast<VX_FILE *>(file), static_cast<VX_KEY2 *>(p[0].p), p[1].l,
                      static_cast<char *>(p[2].p));
  case kobSQLINFO:
    return vxl_sqlinfo(conn, static_cast<VX_FILE *>(file), static_cast<char *>(p[0].p), p[1].c,
                       static_cast<char *>(p[2].p));
  // writing records and releasing locks
  case kobWRITE:
    return vxl_write(conn, static_cast<VX_FILE *>(file), static_cast<char *>(p[0].p),
                     static_cast<uint32_t>(p[1].l), p[2].l);
  case kobREWDEL:
    return vxl_rewdel(conn, static_cast<VX_FILE *>(file), p[0].l, static_cast<char *>(p[1].p),
                      static_cast<uint32_t>(p[2].l));
  case kobUNLOCK: return vxl_unlock(conn, static_cast<VX_FILE *>(file));
  case kobUNLOCKREC: return vxl_unlockrec(conn, static_cast<VX_FILE *>(file), p[0].l, p[1].l);
  // record reading
  case kobSTART:
    return vxl_start(conn, static_cast<VX_FILE *>(file), p[0].l, p[1].l, p[2].l, p[3].l, static_cast<char *>(p[4].p),
                     static_cast<char *>(p[5].p), p[6].s);
  case kobREAD:
    return static_cast<int32_t>(vxl_read(conn, static_cast<VX_FILE *>(file), p[0].l, p[1].l, p[2].l,
                                         static_cast<char *>(p[3].p), static_cast<uint32_t>(p[4].l),
                                         static_cast<char *>(p[5].p)));
  case kobNEXTPREV:
    return static_cast<int32_t>(vxl_nextprev(conn, static_cast<VX_FILE *>(file), p[0].l, p[1].l, p[2].l,
                                             static_cast<char *>(p[3].p), static_cast<uint32_t>(p[4].l)));
  case kobSQLLINK:
    return vxl_sqllink(conn, static_cast<const char *>(p[0].p), static_cast<const char *>(p[1].p),
                       static_cast<const char *>(p[2].p), p[3].l, static_cast<const char *>(p[4].p),
                       static_cast<const char *>(p[5].p), p[6].c, static_cast<const char *>(p[7].p), p[8].l, p[9].l,
                       p[10].l);
  }
  return unsupported(conn);
}

}  // namespace

extern "C" {

VX_API int32_t kobCALL(KOBOP op, VX_INIT *conn, void *file, KOBPARM *parms) {
  if (!conn) return 0;
  VX_FILE *f = op != kobOPEN && op != kobCLOSE ? static_cast<VX_FILE *>(file) : nullptr;
  if (f && f->inst >= 0 && f->inst < VX_MAX_INSTANCES) {
    const VX_INSTANCE &vi = conn->instance[f->inst];
    if ((vi.status & VXINST_RECONNECT) || vi.reconnected != f->reconnected) {
      conn->err.logical = 19, conn->err.reserved = 0, conn->err.vexel = 128, conn->err.system = 0;
      return 0;
    }
  }
  // One new logon per call: an open whose new logon succeeds but fails
  // again with a lost connection does not loop.
  bool relogged = false;
  // A close frees the file record, failed or not: its instance is taken
  // before.
  const int32_t close_inst = op == kobCLOSE && file ? static_cast<VX_FILE *>(file)->inst : -1;
  for (;;) {
    int32_t r = op <= kobSQLLINK ? call(op, conn, file, parms) : 0;
    if (r) return r;
    int32_t n = f ? f->inst : (op == kobCLOSE && file ? close_inst : conn->a_instance);
    if (n < 0 || n >= VX_MAX_INSTANCES) return 0;
    VX_INSTANCE &vi = conn->instance[n];
    if (!vxl_lostconn(conn->err.vexel) || !vi.reconnect) return 0;
    bool pending = vi.status & VXINST_RECONNECT;
    vxl_exitinst(conn, n);
    vi.status |= VXINST_RECONNECT;
    if (op != kobOPEN) return op == kobCLOSE ? 1 : 0;
    if (pending || relogged) return 0;
    relogged = true;
  }
}

VX_API int32_t kob_make(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys) {
  KOBPARM p[2];
  p[0].p = open, p[1].p = keys;
  return kobCALL(kobMAKE, conn, nullptr, p);
}

VX_API VX_FILE *kob_open(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys) {
  KOBPARM p[2];
  p[0].p = open, p[1].p = keys;
  VX_FILE *f = nullptr;
  return kobCALL(kobOPEN, conn, &f, p) ? f : nullptr;
}

VX_API int32_t kob_close(VX_INIT *conn, VX_FILE *file) {
  KOBPARM p[1];
  p[0].p = nullptr;
  return kobCALL(kobCLOSE, conn, file, p);
}

VX_API int32_t kob_start(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2,
                         int32_t relation, int32_t keynum, char *rec, char *key, int16_t keysize) {
  KOBPARM p[7];
  p[0].l = mode, p[1].l = mode2, p[2].l = relation, p[3].l = keynum, p[4].p = rec, p[5].p = key;
  p[6].s = keysize;
  return kobCALL(kobSTART, conn, file, p);
}

VX_API uint32_t kob_read(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2,
                         int32_t keynum, char *rec, uint32_t reclen, char *key) {
  KOBPARM p[6];
  p[0].l = mode, p[1].l = mode2, p[2].l = keynum, p[3].p = rec;
  p[4].l = static_cast<int32_t>(reclen), p[5].p = key;
  return static_cast<uint32_t>(kobCALL(kobREAD, conn, file, p));
}

VX_API uint32_t kob_nextprev(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2,
                             int32_t dir, char *rec, uint32_t reclen) {
  KOBPARM p[5];
  p[0].l = mode, p[1].l = mode2, p[2].l = dir, p[3].p = rec, p[4].l = static_cast<int32_t>(reclen);
  return static_cast<uint32_t>(kobCALL(kobNEXTPREV, conn, file, p));
}

VX_API int32_t kob_write(VX_INIT *conn, VX_FILE *file, char *rec, uint32_t len, int32_t mode) {
  KOBPARM p[3];
  p[0].p = rec, p[1].l = static_cast<int32_t>(len), p[2].l = mode;
  return kobCALL(kobWRITE, conn, file, p);
}

VX_API int32_t kob_rewdel(VX_INIT *conn, VX_FILE *file, int32_t keymode, char *rec,
                          uint32_t len) {
  KOBPARM p[3];
  p[0].l = keymode, p[1].p = rec, p[2].l = static_cast<int32_t>(len);
  return kobCALL(kobREWDEL, conn, file, p);
}

VX_API int32_t kob_starttransaction(VX_INIT *conn, int32_t exclusive) {
  KOBPARM p[1];
  p[0].l = exclusive;
  return kobCALL(kobSTARTTRANSACTION, conn, nullptr, p);
}

VX_API int32_t kob_endtransaction(VX_INIT *conn, TRANOP op, int32_t keeplocks) {
  KOBPARM p[2];
  p[0].l = op, p[1].l = keeplocks;
  return kobCALL(kobENDTRANSACTION, conn, nullptr, p);
}

VX_API int32_t kob_remove(VX_INIT *conn, const char *name) {
  KOBPARM p[1];
  p[0].p = const_cast<char *>(name);
  return kobCALL(kobREMOVE, conn, nullptr, p);
}

VX_API int32_t kob_rename(VX_INIT *conn, const char *from, const char *to, int32_t overwrite) {
  KOBPARM p[3];
  p[0].p = const_cast<char *>(from), p[1].p = const_cast<char *>(to), p[2].l = overwrite;
  return kobCALL(kobRENAME, conn, nullptr, p);
}

VX_API int32_t kob_copy(VX_INIT *conn, const char *from, const char *to, int32_t mode) {
  KOBPARM p[3];
  p[0].p = const_cast<char *>(from), p[1].p = const_cast<char *>(to), p[2].l = mode;
  return kobCALL(kobCOPY, conn, nullptr, p);
}

VX_API int32_t kob_unlock(VX_INIT *conn, VX_FILE *file) {
  KOBPARM p[1];
  p[0].p = nullptr;
  return kobCALL(kobUNLOCK, conn, file, p);
}

VX_API int32_t kob_unlockrec(VX_INIT *conn, VX_FILE *file, int32_t pos, int32_t posh) {
  KOBPARM p[2];
  p[0].l = pos, p[1].l = posh;
  return kobCALL(kobUNLOCKREC, conn, file, p);
}

VX_API int32_t kob_addidx(VX_INIT *conn, VX_FILE *file, VX_KEY2 *keys, int32_t nkeys,
                          char *trans) {
  KOBPARM p[3];
  p[0].p = keys, p[1].l = nkeys, p[2].p = trans;
  return kobCALL(kobADDIDX, conn, file, p);
}

VX_API int32_t kob_sqlinfo(VX_INIT *conn, VX_FILE *file, char *xml, char sign, char *rules) {
  KOBPARM p[3];
  p[0].p = xml, p[1].c = sign, p[2].p = rules;
  return kobCALL(kobSQLINFO, conn, file, p);
}

VX_API int32_t kob_sqllink(VX_INIT *conn, const char *name, const char *dbname,
                           const char *adminpw, int32_t unlink, const char *symname,
                           const char *owner, char grantpub, const char *prefix,
                           int32_t logerror, int32_t refresh, int32_t skipmissing) {
  KOBPARM p[11];
  p[0].p = const_cast<char *>(name), p[1].p = const_cast<char *>(dbname);
  p[2].p = const_cast<char *>(adminpw), p[3].l = unlink, p[4].p = const_cast<char *>(symname);
  p[5].p = const_cast<char *>(owner), p[6].c = grantpub, p[7].p = const_cast<char *>(prefix);
  p[8].l = logerror, p[9].l = refresh, p[10].l = skipmissing;
  return kobCALL(kobSQLLINK, conn, nullptr, p);
}

}  // extern "C"
