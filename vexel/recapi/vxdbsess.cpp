// Record-API sessions: allocation with the session's own engine instance,
// logon and logoff, attaching to a connection, transactions, lock modes
// and save points, the callback table and the SQL callback library,
// session properties, what the server tells about itself, batch numbers.
// Every call finds its session through the handle lookup, which makes the
// session's instance current first.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrt.h"
#include "vexel/vxcrun.h"
#include "vexel/vxcrunx.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxext.h"
#include "vexel/vxopt.h"
#include "vexel/vxres.h"
#include "vexel/vxsec.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

static_assert(offsetof(VXDBSESSION, handle_id) == 0, "the kind leads every handle block");
static_assert(offsetof(VXDBSESSION, is_active) < offsetof(VXDBSESSION, server_name) &&
                  offsetof(VXDBSESSION, pDict) < offsetof(VXDBSESSION, databases) &&
                  offsetof(VXDBSESSION, error_code) < offsetof(VXDBSESSION, tran_pending) &&
                  offsetof(VXDBSESSION, vexelid) < offsetof(VXDBSESSION, vexelid_size) &&
                  offsetof(VXDBSESSION, callback) < offsetof(VXDBSESSION, localTag) &&
                  offsetof(VXDBSESSION, onAlloc) < offsetof(VXDBSESSION, exclusive) &&
                  offsetof(VXDBSESSION, path_sep) < offsetof(VXDBSESSION, ssl_cert) &&
                  offsetof(VXDBSESSION, tmppath) < offsetof(VXDBSESSION, dictname),
              "the session's fields keep their order");

namespace {

constexpr int32_t kIdSize = 33;
// A name no session registers: unregistering it answers 516 once the
// thread has no instance left.
constexpr const char kNoInstance[] = "vxdb:none";

uint16_t kind_of(const void *h) {
  uint16_t k;
  std::memcpy(&k, h, sizeof k);
  return k;
}

pVXDBSESSION find(VXHANDLE h) {
  return static_cast<pVXDBSESSION>(_vxdbSelectHandle(h, VXDB_SESSION_HANDLE));
}

// The session block given itself, without the lookup's instance switch.
pVXDBSESSION block_of(VXHANDLE h) {
  return h && kind_of(h) == VXDB_SESSION_HANDLE ? static_cast<pVXDBSESSION>(h) : nullptr;
}

bool own_instance(const VXDBSESSION *s) {
  return s->sess_type != VXSESSION_SQLINTERNAL && !s->srvinternal;
}

VXDBRET fail(pVXDBSESSION s, VXDBRET code) {
  if (s) s->error_code = code;
  return code;
}

char *release(char *text) { return static_cast<char *>(_vxdb_free(text)); }

// Replaces an owned text by a copy of value (null clears it).
VXDBRET replace(char **slot, const char *value) {
  char *copy = nullptr;
  if (value && !(copy = _vxdb_strdup(value))) return VXDBRET_NOMEMORY;
  _vxdb_free(*slot);
  *slot = copy;
  return VXDBRET_OK;
}

vxgvars *instance() { return GETVEXEL(WCHVEXEL()); }
int32_t user_error() {
  vxgvars *g = instance();
  return g ? g->suerr_cod : -1;
}

void *alloc_one(int32_t size) { return _vxdb_alloc(size, 1); }

// The session's instance name: its block's address.
VXDBRET print_id(pVXDBSESSION s) {
  if (!s->vexelid || s->vexelid_size < kIdSize) {
    char *id = _vxdb_stralloc(kIdSize - 1);
    if (!id) return VXDBRET_NOMEMORY;
    _vxdb_free(s->vexelid);
    s->vexelid = id;
    s->vexelid_size = kIdSize;
  }
  std::snprintf(s->vexelid, static_cast<size_t>(kIdSize), "%p", static_cast<void *>(s));
  return VXDBRET_OK;
}

void set_defaults(pVXDBSESSION s) {
  s->bufs = 10, s->fils = 32, s->sect = 32, s->dbufs = 10, s->userprof = 513;
  s->defdate = VXDATE_MDCY;
  s->deftime = VXTIME_HMP;
}

// The session's dictionary block, allocated when first needed.
pVXDBDICT session_dict_block(pVXDBSESSION s) {
  if (!s->pDict) s->pDict = _vxdbAllocDict(s, 1);
  return s->pDict;
}

VXDBRET dict_open(pVXDBSESSION s, const char *name, int32_t exclusive, int32_t super) {
  pVXDBDICT d = session_dict_block(s);
  if (!d) return VXDBRET_NOMEMORY;
  d->hSuper->dict_tranmode = s->dbdict_tranmode;
  return _vxdbOpenDict(d, name, exclusive, super);
}

// Closes the dictionary and frees its block; a session that lives on
// gets a fresh closed one.
void dict_close(pVXDBSESSION s, bool fresh = true) {
  s->pDict = _vxdbFreeDict(s->pDict);
  if (fresh) s->pDict = _vxdbAllocDict(s, 1);
}

// Opens the session dictionary as logon and attach do: shared or
// exclusive as the session says, a failed shared open retried
// exclusively.
VXDBRET open_session_dict(pVXDBSESSION s) {
  char *name = _vxdb_MakeFilePath(s->session_path, s->dictname ? s->dictname : "vxdbdict",
                                  _vxdbGetPathSeparator(s));
  if (!name) return VXDBRET_NOMEMORY;
  VXDBRET r = dict_open(s, name, s->exclusive, s->dbdict_super);
  if (r && !s->exclusive && dict_open(s, name, 1, s->dbdict_super) == VXDBRET_OK) {
    s->exclusive = 1;
    r = VXDBRET_OK;
  }
  _vxdb_free(name);
  // What the open really found: the plain form answers a superfile open
  // with 920.
  if (!r) s->dbdict_super = _vxdbSuperIsOpen(s->pDict->hSuper) ? 1 : 0;
  return r;
}

void probe_sql(pVXDBSESSION s) {
  static const char kProbe[] = "wrongoptionname";
  char out[64] = {0};
  s->isSQL = VXSQLCTL(nullptr, 0, kProbe, static_cast<int32_t>(sizeof kProbe), out,
                      static_cast<int32_t>(sizeof out)) == VXDBRET_INVARG;
}

COUNT keep_value(VXKEEP_MODE k) {
  switch (k) {
    case VXKEEP_LOCK: return 9;
    case VXKEEP_OUT: return 41;
    case VXKEEP_OUTALL: return 42;
    default: return 0;
  }
}

// Engine lock modes (0 to 14) in the session's terms.
const int8_t kFromEngine[15] = {0, 5, 3, 4, 1, 6, 9, 7, 10, -1, -1, 2, -1, -1, 8};

int32_t engine_lock_mode() {
  int32_t r = LKISAM(VXLKI_ASK);
  if (r > 0) return 0;
  int32_t m = -r;
  return m >= 0 && m <= 14 ? kFromEngine[m] : -1;
}

int16_t read_back_lock_mode() {
  int32_t m = engine_lock_mode();
  return static_cast<int16_t>(m > 0 ? m : 0);
}

void free_lists(pVXDBSESSION s) {
  s->databases = _vxdbListFree(s->databases);
  s->droplist = _vxdbListFree(s->droplist);
  s->children = _vxdbListFree(s->children);
  s->alterlist = _vxdbListFree(s->alterlist);
  s->batch_numbers = _vxdbListFree(s->batch_numbers);
}

void free_texts(pVXDBSESSION s) {
  s->server_name = release(s->server_name);
  s->user_name = release(s->user_name);
  s->session_path = release(s->session_path);
  s->deffloat = release(s->deffloat);
  s->path_prefix = release(s->path_prefix);
  s->ssl_cert = release(s->ssl_cert);
  s->ssl_debug = release(s->ssl_debug);
  s->logpath = release(s->logpath);
  s->statuspath = release(s->statuspath);
  s->tmppath = release(s->tmppath);
  s->dictname = release(s->dictname);
}

// One callback slot of a handle for kind (0 to 26), null when the handle
// holds none. Databases and records join with their blocks.
VXDB_CALLBACK_FUNC *slot_of(VXHANDLE h, int32_t kind, bool reading = false) {
  if (!h || kind < 0 || kind >= VXDB_ON_LAST_CALLBACK) return nullptr;
  switch (kind_of(h)) {
    case VXDB_SESSION_HANDLE: return &static_cast<pVXDBSESSION>(h)->callback[kind];
    case VXDB_TABLE_HANDLE: {
      auto *t = static_cast<pVXDBTABLE>(h);
      if (kind < VXDB_ON_DATABASE_CONNECT) return &t->callback[kind];
      // Database and session kinds belong to the table's database; a
      // table without one reads them from its session but sets nothing.
      if (t->pDatabase) return nullptr;
      return reading && t->pSession ? &t->pSession->callback[kind] : nullptr;
    }
    case VXDB_FIELD_HANDLE: return slot_of(static_cast<pVXDBFIELD>(h)->pTable, kind, reading);
    case VXDB_INDEX_HANDLE: return slot_of(static_cast<pVXDBINDEX>(h)->pTable, kind, reading);
    case VXDB_SEGMENT_HANDLE: return slot_of(static_cast<pVXDBISEG>(h)->pIndex, kind, reading);
    case VXDB_RECORD_HANDLE: {
      // The record kinds are the record's own (copied from its table at
      // allocation); the others are its table's.
      auto *r = static_cast<pVXDBRECORD>(h);
      if (kind < VXDB_ON_TABLE_OPEN) return &r->callback[kind];
      return slot_of(r->pTable, kind, reading);
    }
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

// ---- The last error and tags ----

VX_API VXDBRET vxdbGetError(VXHANDLE handle) {
  if (!handle) return VXDBRET_NULHANDLE;
  pVXDBSESSION s = find(handle);
  return s ? s->error_code : VXDBRET_NOTSESSION;
}

VX_API VXDBRET vxdbSetError(VXHANDLE handle, VXDBRET code) {
  if (!handle) return VXDBRET_NULHANDLE;
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->error_code = code;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbClearError(VXHANDLE handle) { return vxdbSetError(handle, VXDBRET_OK); }

VX_API VXDBRET vxdbSetUserTag(VXHANDLE handle, void *tag) {
  if (!handle) return VXDBRET_NULARG;
  if (kind_of(handle) != VXDB_SESSION_HANDLE) return VXDBRET_INVARG;
  static_cast<pVXDBSESSION>(handle)->usertag = tag;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetUserTag(VXHANDLE handle, void **tag) {
  if (!handle || !tag) return VXDBRET_NULARG;
  *tag = nullptr;
  if (kind_of(handle) != VXDB_SESSION_HANDLE) return VXDBRET_INVARG;
  *tag = static_cast<pVXDBSESSION>(handle)->usertag;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetLocalTag(VXHANDLE handle, void *tag) {
  pVXDBSESSION s = block_of(handle);
  if (!s) return VXDBRET_INVHANDLE;
  s->localTag = tag;
  return VXDBRET_OK;
}

VX_API void *vxdbGetLocalTag(VXHANDLE handle) {
  pVXDBSESSION s = block_of(handle);
  return s ? s->localTag : nullptr;
}

// ---- Session life ----

VX_API VXHANDLE vxdbAllocSession(VXSESSION_TYPE type) { return vxdbAllocSessionXtd(type, nullptr); }

VX_API VXHANDLE vxdbAllocSessionXtd(VXSESSION_TYPE type, VXDBRET *status) {
  VXDBRET dummy;
  if (!status) status = &dummy;
  int32_t stored = type, internal = 0;
  switch (static_cast<int32_t>(type)) {
    case 0: case 1: case 2: case 3: break;
    case 4: stored = 1, internal = 1; break;
    case 5: stored = 2, internal = 1; break;
    case 6: stored = 0, internal = 1; break;
    default:
      *status = VXDBRET_INVARG;
      return nullptr;
  }
  auto *s = static_cast<pVXDBSESSION>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBSESSION)), 1));
  if (!s) {
    *status = VXDBRET_NOMEMORY;
    return nullptr;
  }
  s->sess_type = static_cast<VXSESSION_TYPE>(stored);
  s->srvinternal = internal;
  s->dbdict_tranmode = VXBEGIN_TRNLOG;
  s->dbdict_super = 1;
  s->databases = _vxdbListAlloc();
  s->droplist = _vxdbListAlloc();
  s->children = _vxdbListAlloc();
  s->alterlist = _vxdbListAlloc();
  VXDBRET r = VXDBRET_OK;
  bool registered = false;
  if (!s->databases || !s->droplist || !s->children || !s->alterlist) r = VXDBRET_NOMEMORY;
  if (!r && own_instance(s)) {
    r = print_id(s);
    if (!r) {
      r = vxThrdInit(3, 0, nullptr);
      if (r == 125) r = VXDBRET_OK;
    }
    if (!r) r = vxThrdAttach();
    if (!r) {
      r = _vxdbREGVEXEL(s->vexelid);
      registered = r == VXDBRET_OK;
    }
  }
  if (!r) {
    s->server_name = _vxdb_strdup("PLEXIDORS");
    s->user_name = _vxdb_strdup("");
    if (!s->server_name || !s->user_name) r = VXDBRET_NOMEMORY;
  }
  if (r) {
    if (registered) (void)_vxdbUNRVEXEL(s->vexelid);
    free_texts(s);
    s->vexelid = release(s->vexelid);
    free_lists(s);
    _vxdb_free(s);
    *status = r;
    return nullptr;
  }
  s->handle_id = VXDB_SESSION_HANDLE;
  set_defaults(s);
  s->isolevel = VXTRANISO_VEXEL;
  s->keepmode = VXKEEP_FREE;
  s->logon_only = stored == VXSESSION_VEXEL;
  s->onAlloc = alloc_one;
  s->onFree = _vxdb_free;
  s->onAlign = vxadjadr;
  s->SQLcallbackXtd = _vxdbSQLcallbackXtd;
  s->SQLcallbackCtx = s;
  s->RegisterSDK = vxsqlSetCallback;
  s->UnRegisterSDK = vxsqlEndCallback;
  r = s->RegisterSDK(s, nullptr);
  if (r == VXDBRET_OK) {
    s->RegisteredSDK = 1;
  } else {
    s->RegisterSDK = s->UnRegisterSDK = nullptr;
  }
  *status = r;
  return s;
}

VXDBRET _LOGON(pVXDBSESSION s, const char *server, const char *user, const char *password) {
  std::string name = server ? server : "";
  if (s->ssl) {
    name += "^fssltcp";
    int32_t r = vxSetCommProtocolOption(1, s->ssl_cert ? s->ssl_cert : "");
    if (r) return r;
    if (s->ssl_debug && *s->ssl_debug) {
      r = vxSetCommProtocolOption(2, s->ssl_debug);
      if (r) return r;
    }
  }
  VXDBRET r = INTISAMX4(static_cast<int16_t>(s->bufs), static_cast<int16_t>(s->fils),
                        static_cast<int16_t>(s->sect), static_cast<int16_t>(s->dbufs),
                        static_cast<int16_t>(s->userprof), user ? user : "", password ? password : "",
                        name.c_str());
  if (r == 0) (void)SETOPS(0x2000000, 2);
  udfInit(vxThrdGet());
  return r;
}

VXDBRET _LOGOFF(pVXDBSESSION s) {
  (void)s;
  udfTerm(vxThrdGet());
  return CLISAM();
}

VXDBRET _vxdbSetVexelID(pVXDBSESSION s, const char *id) {
  if (!s || !own_instance(s)) return VXDBRET_OK;
  if (!id) return VXDBRET_NULARG;
  VXDBRET r = _vxdbSWTVEXEL(id);
  if (r) return r;
  int32_t need = static_cast<int32_t>(std::strlen(id)) + 1;
  if (!s->vexelid || need > s->vexelid_size) {
    char *grown = _vxdb_stralloc(need - 1);
    if (!grown) return VXDBRET_NOMEMORY;
    _vxdb_free(s->vexelid);
    s->vexelid = grown;
    s->vexelid_size = need;
  }
  std::memcpy(s->vexelid, id, static_cast<size_t>(need));
  return VXDBRET_OK;
}

VXDBRET _vxdbResetSession(pVXDBSESSION s) {
  if (!s) return VXDBRET_NOTSESSION;
  dict_close(s);
  s->is_active = 0;
  s->server_name = release(s->server_name);
  s->user_name = release(s->user_name);
  s->session_path = release(s->session_path);
  s->deffloat = release(s->deffloat);
  s->error_code = 0, s->tran_pending = 0, s->lockmode = 0, s->tranmode = 0;
  s->attached = VXATTACH_NONE;
  set_defaults(s);
  // What was asked of the server that is gone: the next connection may
  // answer otherwise.
  s->setops_flag = 0, s->setops_mode = 0, s->path_sep = 0, s->isSQL = 0;
  if (own_instance(s)) {
    VXDBRET r = print_id(s);
    if (r) return r;
  }
  for (int32_t i = 0; i < _vxdbListCount(s->droplist); i++) {
    auto *d = static_cast<pVXDBDROP>(_vxdbListItem(s->droplist, i));
    _vxdb_free(d->fname);
    _vxdb_free(d);
  }
  _vxdbListClear(s->droplist);
  s->ssl = 0;
  s->ssl_cert = release(s->ssl_cert);
  s->ssl_debug = release(s->ssl_debug);
  s->logpath = release(s->logpath);
  s->statuspath = release(s->statuspath);
  s->tmppath = release(s->tmppath);
  s->dictname = release(s->dictname);
  s->dbdict_super = 1;
  _vxdbListClear(s->databases);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbLogon(VXHANDLE handle, const char *server, const char *user, const char *password) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (s->is_active) return fail(s, VXDBRET_ISACTIVE);
  if (server && replace(&s->server_name, server)) return fail(s, VXDBRET_NOMEMORY);
  if (user && replace(&s->user_name, user)) return fail(s, VXDBRET_NOMEMORY);
  VXDBRET r = _LOGON(s, s->server_name, s->user_name, password);
  if (r) return fail(s, r);
  s->is_active = 1;
  if (!s->logon_only) {
    r = open_session_dict(s);
    if (r) {
      (void)_LOGOFF(s);
      s->is_active = 0;
      return fail(s, r);
    }
  }
  probe_sql(s);
  if (VXDB_CALLBACK_FUNC cb = s->callback[VXDB_ON_SESSION_LOGON]) {
    r = cb(s);
    if (r) return fail(s, r);
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbLogout(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!s->is_active) return fail(s, VXDBRET_NOTACTIVE);
  if (s->attached) return vxdbDetachSession(s);
  if (VXDB_CALLBACK_FUNC cb = s->callback[VXDB_ON_SESSION_LOGOUT]) (void)cb(s);
  // The connected databases go first: they close their tables and
  // dictionaries while the engine is still there.
  (void)vxdbDisconnectAll(s);
  VXDBRET r = _vxdbResetSession(s);
  if (r) return fail(s, r);
  r = _LOGOFF(s);
  if (r && r != 127 && r != 128) return fail(s, r);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCreateSession(VXHANDLE handle, const char *server, const char *user,
                                 const char *password) {
  if (!handle) return VXDBRET_NULHANDLE;
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (s->is_active) return fail(s, VXDBRET_ISACTIVE);
  // The values are used for this logon only.
  char *keep_server = s->server_name, *keep_user = s->user_name;
  s->server_name = server ? _vxdb_strdup(server) : nullptr;
  s->user_name = user ? _vxdb_strdup(user) : nullptr;
  VXDBRET r = (server && !s->server_name) || (user && !s->user_name) ? VXDBRET_NOMEMORY
                                                                      : _LOGON(s, s->server_name, s->user_name, password);
  release(s->server_name), release(s->user_name);
  s->server_name = keep_server, s->user_name = keep_user;
  if (r) return fail(s, r);
  char *name = _vxdb_MakeFilePath(s->session_path, s->dictname ? s->dictname : "vxdbdict",
                                  _vxdbGetPathSeparator(s));
  s->is_active = 1;
  if (!name) r = VXDBRET_NOMEMORY;
  bool began = false;
  if (!r && !vxdbIsTransActive(s)) began = vxdbBegin(s) == VXDBRET_OK;
  pVXDBDICT d = r ? nullptr : session_dict_block(s);
  if (!r && !d) r = VXDBRET_NOMEMORY;
  if (!r) {
    d->hSuper->dict_tranmode = s->dbdict_tranmode;
    r = _vxdbCreateDict(d, name, s->dbdict_super);
  }
  if (began) r ? (void)vxdbAbort(s) : (void)(r = vxdbCommit(s));
  _vxdb_free(name);
  // The created dictionary's block gave its handles to the create: a
  // fresh block serves the next logon.
  dict_close(s);
  (void)_LOGOFF(s);
  s->is_active = 0;
  return r ? fail(s, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbAttachSession(VXHANDLE handle, void *source, VXATTACH_MODE mode, int32_t tranActive) {
  pVXDBSESSION s = block_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (s->is_active) return fail(s, VXDBRET_ISACTIVE);
  pVXDBSESSION from = nullptr;
  VXDBRET r;
  switch (mode) {
    case VXATTACH_SESSION:
      from = block_of(source);
      if (!from) return fail(s, VXDBRET_NOTSESSION);
      r = _vxdbSetVexelID(s, from->vexelid);
      if (!r) r = replace(&s->server_name, from->server_name);
      if (!r) r = replace(&s->user_name, from->user_name);
      break;
    case VXATTACH_VEXELID:
    case VXATTACH_CURRENT: {
      const char *id = mode == VXATTACH_CURRENT ? WCHVEXEL() : static_cast<const char *>(source);
      r = _vxdbSetVexelID(s, id);
      s->server_name = release(s->server_name);
      s->user_name = release(s->user_name);
      break;
    }
    default:
      return fail(s, VXDBRET_INVATTACH);
  }
  if (r) return fail(s, r);
  s->tran_pending = tranActive ? 1 : 0;
  if (from) (void)_vxdbSWTVEXEL(from->vexelid);
  s->lockmode = read_back_lock_mode();
  (void)_vxdbSWTVEXEL(s->vexelid);
  s->is_active = 1;
  if (!s->logon_only) {
    r = open_session_dict(s);
    if (r) {
      s->is_active = 0;
      return fail(s, r);
    }
  }
  s->attached = mode;
  probe_sql(s);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbDetachSession(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!s->attached) return fail(s, VXDBRET_NOTATTACHED);
  if (!s->is_active) return fail(s, VXDBRET_NOTACTIVE);
  (void)vxdbDisconnectAll(s);
  VXDBRET r = _vxdbResetSession(s);
  return r ? fail(s, r) : VXDBRET_OK;
}

VX_API VXATTACH_MODE vxdbGetAttachMode(VXHANDLE handle) {
  pVXDBSESSION s = block_of(handle);
  return s ? s->attached : VXATTACH_NONE;
}

VX_API int32_t vxdbIsActiveSession(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->is_active : 0;
}

VX_API VXDBRET vxdbSwitchInstance(VXHANDLE handle) {
  return find(handle) ? VXDBRET_OK : VXDBRET_NOTSESSION;
}

VX_API VXDBRET vxdbFreeSession(VXHANDLE handle) {
  if (!handle) return VXDBRET_NULHANDLE;
  pVXDBSESSION s = block_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (s->vexelid) (void)_vxdbSWTVEXEL(s->vexelid);
  if (s->RegisteredSDK && s->UnRegisterSDK) (void)s->UnRegisterSDK(s, nullptr);
  if (s->is_active) (void)_vxdbDeactivateChildren(s);
  dict_close(s, false);
  (void)_vxdbUnlinkChildren(s, VXDB_SESSION_HANDLE);
  for (int32_t i = 0; i < _vxdbListCount(s->droplist); i++) {
    auto *d = static_cast<pVXDBDROP>(_vxdbListItem(s->droplist, i));
    _vxdb_free(d->fname);
    _vxdb_free(d);
  }
  free_lists(s);
  free_texts(s);
  // A loaded SQL callback library stays loaded: another session may use
  // what it set.
  s->hLib = nullptr;
  if (own_instance(s)) {
    (void)_vxdbUNRVEXEL(s->vexelid);
    s->vexelid = release(s->vexelid);
    if (UNRVEXEL(kNoInstance) == 516) (void)vxThrdDetach();
  }
  s->vexelid = release(s->vexelid);
  s->handle_id = 0;
  _vxdb_free(s);
  return VXDBRET_OK;
}

// ---- Transactions, locks and save points ----

VX_API VXDBRET vxdbBegin(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  int32_t mode;
  if ((s->tranmode & 3) == VXBEGIN_PREIMG) {
    mode = 16;
  } else {
    s->tranmode |= VXBEGIN_TRNLOG;
    mode = 48;
  }
  if (s->lockmode == 0) mode += 3;  // write locks with waiting, with the transaction
  if (s->tranmode & VXBEGIN_DEFER) mode += 8;
  if (s->tranmode & VXBEGIN_AUTOSAVE) mode += 0x8000;
  if (s->tranmode & VXBEGIN_TWOPHASE) mode += 64;
  COUNT m = static_cast<COUNT>(static_cast<uint16_t>(mode));
  if (TRANBEG(m) == 0) {
    vxgvars *g = instance();
    if (!g) return fail(s, -1);
    int32_t e = g->suerr_cod;
    if (e == 112) {
      // Locks held from before: suspend them and try once more.
      (void)LKISAM(VXLKI_SUSPEND);
      if (TRANBEG(m) == 0 && user_error() != 0) return fail(s, 112);
    } else if (e != 0 && e != 70) {
      return fail(s, e);
    }
  }
  s->tran_pending = 1;
  if (s->lockmode != 0) return VXDBRET_OK;
  VXDBRET r = LKISAM(VXLKI_SUSPEND);
  if (r) {
    s->tran_pending = 0;
    (void)TRANABTX(keep_value(s->keepmode));
    return fail(s, r);
  }
  s->lockmode = VXLOCK_SUSPEND;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCommit(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  VXDBRET r = TRANEND(keep_value(s->keepmode));
  if (r <= 0) {
    s->tran_pending = 0;
    s->lockmode = s->keepmode != VXKEEP_FREE ? read_back_lock_mode() : 0;
    s->tpidrop = 0;
    (void)_vxdbCleanupAlterTable(s, 0);
    (void)_vxdbClearDropList(s);
    return VXDBRET_OK;
  }
  int32_t e = user_error();
  (void)_vxdbClearDropList(s);
  if (e == 71) {
    s->tran_pending = 0;
    s->lockmode = read_back_lock_mode();
    return fail(s, 71);
  }
  if (e == 0) return VXDBRET_OK;
  return fail(s, r);
}

VX_API VXDBRET vxdbAbort(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  VXDBRET r = TRANABTX(keep_value(s->keepmode));
  if (r == 0) {
    s->tran_pending = 0;
    s->lockmode = s->keepmode != VXKEEP_FREE ? read_back_lock_mode() : 0;
  } else {
    s->error_code = r;
    if (user_error() == 71) {
      s->tran_pending = 0;
      s->lockmode = read_back_lock_mode();
    }
  }
  (void)_vxdbAbortDropList(s);
  // Altered tables are put back; definitions that met dropped indexes
  // inside the transaction come back from the files.
  (void)_vxdbCleanupAlterTable(s, 1);
  if (s->tpidrop) {
    s->tpidrop = 0;
    (void)_vxdbReloadDirtyTables(s);
  }
  return r;
}

VX_API VXDBRET vxdbPrepareCommit(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  VXDBRET r = TRANRDY();
  if (r <= 0) return VXDBRET_OK;
  int32_t e = user_error();
  if (e == 71) {
    s->tran_pending = 0;
    s->lockmode = read_back_lock_mode();
    return fail(s, 71);
  }
  if (e == 0) return VXDBRET_OK;
  return fail(s, r);
}

VX_API int32_t vxdbIsTransActive(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->tran_pending : 0;
}

VX_API int32_t vxdbSetSavePoint(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return 0;
  COUNT n = TRANSAV();
  if (n == 0) fail(s, user_error());
  return n;
}

VX_API int32_t vxdbSetSingleSavePoint(VXHANDLE handle) { return vxdbSetSavePoint(handle); }

VX_API VXDBRET vxdbRestoreSavePoint(VXHANDLE handle, int32_t n) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  VXDBRET r = TRANRST(static_cast<COUNT>(n == 0 ? -1 : n));
  return r ? fail(s, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbClearSavePoint(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  VXDBRET r = SAVPCLR();
  return r ? fail(s, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbLock(VXHANDLE handle, VXLOCK_MODE mode) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  static const COUNT kRestore[4] = {7, 14, 6, 8}, kEnable[4] = {4, 11, 2, 3};
  int32_t m = mode, c = s->lockmode;
  if (m < 0 || m > VXLOCK_RESTORE_WRITE_BLOCK) return fail(s, VXDBRET_INVLOCKMODE);
  VXDBRET r = VXDBRET_OK;
  int32_t next = c;
  switch (m) {
    case VXLOCK_FREE:
      if (!s->tran_pending) r = LKISAM(VXLKI_FREE), next = 0;
      else if (c != VXLOCK_SUSPEND) r = LKISAM(VXLKI_SUSPEND), next = VXLOCK_SUSPEND;
      break;
    case VXLOCK_READ: case VXLOCK_READ_BLOCK: case VXLOCK_WRITE: case VXLOCK_WRITE_BLOCK:
      if (c == VXLOCK_SUSPEND) {
        r = LKISAM(kRestore[m - 1]);
      } else if (c == 0) {
        r = LKISAM(kEnable[m - 1]);
      } else {
        r = LKISAM(VXLKI_SUSPEND);
        if (!r) r = LKISAM(kRestore[m - 1]);
      }
      next = m;
      break;
    case VXLOCK_RESET:
      r = LKISAM(VXLKI_RESET), next = VXLOCK_WRITE;
      break;
    case VXLOCK_SUSPEND:
      if (c != VXLOCK_SUSPEND && c != 0) r = LKISAM(VXLKI_SUSPEND), next = VXLOCK_SUSPEND;
      break;
    default:  // the restores
      r = LKISAM(kRestore[m - VXLOCK_RESTORE_READ]), next = m - 6;
      break;
  }
  if (r) return fail(s, r);
  s->lockmode = static_cast<int16_t>(next);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbUnlock(VXHANDLE handle) { return vxdbLock(handle, VXLOCK_FREE); }

VX_API VXLOCK_MODE vxdbGetLockMode(VXHANDLE handle) {
  if (!find(handle)) return VXLOCK_FREE;
  return static_cast<VXLOCK_MODE>(engine_lock_mode());
}

VX_API int32_t vxdbIsLockActive(VXHANDLE handle) {
  int32_t m = vxdbGetLockMode(handle);
  return m >= VXLOCK_READ && m <= VXLOCK_WRITE_BLOCK;
}

VX_API VXDBRET vxdbSetKeepLock(VXHANDLE handle, VXKEEP_MODE mode) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->keepmode = mode;
  return VXDBRET_OK;
}

VX_API VXKEEP_MODE vxdbGetKeepLock(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->keepmode : VXKEEP_FREE;
}

VX_API VXDBRET vxdbSetTransactionMode(VXHANDLE handle, int32_t mode) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (mode < 0 || mode >= 32) return fail(s, VXDBRET_INVARG);
  s->tranmode = mode;
  return VXDBRET_OK;
}

VX_API int32_t vxdbGetTransactionMode(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->tranmode : 0;
}

VX_API VXDBRET vxdbSetTransactionIsolation(VXHANDLE handle, VXTRANISO level) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!s->is_active) return VXDBRET_NOTACTIVE;
  if (level == VXTRANISO_READ_UNCOMMITED) return VXDBRET_NOTSUPPORTED;
  if (level < VXTRANISO_READ_COMMITED || level > VXTRANISO_SERIALIZABLE) return VXDBRET_INVISOLEVEL;
  VXDBRET r = TRANISO(static_cast<COUNT>(level));
  if (!r) s->isolevel = level;
  return r;
}

VX_API VXTRANISO vxdbGetTransactionIsolation(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->isolevel : VXTRANISO_VEXEL;
}

VX_API int32_t vxdbGetOperationState(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return 0;
  if (s->setops_flag) return s->setops_mode;
  int32_t w = SETOPS(0, 3);
  if (user_error() == 0) {
    s->setops_mode = w;
    s->setops_flag = 1;
  }
  return s->setops_mode;
}

VX_API VXDBRET vxdbSetOperationState(VXHANDLE handle, int32_t bits, int32_t state) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  int32_t w = SETOPS(bits, state);
  int32_t e = user_error();
  if (e) return fail(s, e);
  s->setops_mode = w;
  s->setops_flag = 1;
  return VXDBRET_OK;
}

VX_API int32_t vxdbGetAutoCommit(VXHANDLE handle) {
  return (vxdbGetOperationState(handle) & 0x40000) != 0;
}

VX_API VXDBRET vxdbSetAutoCommit(VXHANDLE handle, int32_t flag) {
  return vxdbSetOperationState(handle, 0x40000, flag ? 2 : 0);
}

// ---- Callbacks and the SQL callback library ----

VX_API VXDBRET vxdbSetCallback(VXHANDLE handle, VXDB_CALLBACK_TYPE kind, VXDB_CALLBACK_FUNC func) {
  if (!handle) return VXDBRET_INVHANDLE;
  if (kind < 0 || kind >= VXDB_ON_LAST_CALLBACK) return VXDBRET_INVCALLBACK;
  VXDB_CALLBACK_FUNC *slot = slot_of(handle, kind);
  if (!slot) return VXDBRET_INVHANDLE;
  *slot = func;
  return VXDBRET_OK;
}

VX_API VXDB_CALLBACK_FUNC vxdbGetCallback(VXHANDLE handle, VXDB_CALLBACK_TYPE kind) {
  VXDB_CALLBACK_FUNC *slot = slot_of(handle, kind, true);
  return slot ? *slot : nullptr;
}

VX_API VXDBRET vxdbClearCallback(VXHANDLE handle, VXDB_CALLBACK_TYPE kind) {
  return vxdbSetCallback(handle, kind, nullptr);
}

VX_API VXDBRET vxdbClearAllCallback(VXHANDLE handle) {
  if (!handle) return VXDBRET_INVHANDLE;
  int32_t kinds = kind_of(handle) == VXDB_SESSION_HANDLE ? VXDB_ON_LAST_CALLBACK
                  : kind_of(handle) == VXDB_TABLE_HANDLE ? VXDB_ON_DATABASE_CONNECT
                                                         : 0;
  if (!kinds) return VXDBRET_INVHANDLE;
  for (int32_t k = 0; k < kinds; k++) {
    VXDBRET r = vxdbSetCallback(handle, static_cast<VXDB_CALLBACK_TYPE>(k), nullptr);
    if (r) return r;
  }
  return VXDBRET_OK;
}

VX_API int32_t _vxdbSQLcallbackXtd(void *context, int32_t mode, const char *message, int32_t defans,
                                   void *extra) {
  pVXDBSESSION s = block_of(context);
  if (s && s->SQLcallback) return s->SQLcallback(mode, message, defans, extra);
  return defans;
}

VX_API VXDBRET vxdbSetSqlCallBack(VXHANDLE handle, VXDB_SQLCALLBACK func) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->SQLcallback = func;
  s->SQLcallbackXtd = _vxdbSQLcallbackXtd;
  s->SQLcallbackCtx = s;
  return VXDBRET_OK;
}

// The SQL callback set built into this library (vxsqlSetCallback,
// vxsqlEndCallback) is the SQL link's, in vexel/sqllink.

VX_API VXDBRET vxdbLoadCallbackLib(VXHANDLE handle, const char *libname, const char *inifile,
                                   int32_t registerFlag) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (s->is_active) return fail(s, VXDBRET_ISACTIVE);
  // A null name would give the program itself.
  void *lib = libname ? dlopen(libname, RTLD_NOW) : nullptr;
  if (!lib) return fail(s, VXDBRET_INVCALLBACK);
  auto loaded = reinterpret_cast<VXDB_SQLCALLBACKLOADED>(dlsym(lib, "vxsqlCallbackLoaded"));
  auto reg = reinterpret_cast<VXDB_SQLSETCALLBACK>(dlsym(lib, "vxsqlSetCallback"));
  auto unreg = reinterpret_cast<VXDB_SQLSETCALLBACK>(dlsym(lib, "vxsqlEndCallback"));
  // The built-in set registered at allocation gives way: its end frees
  // what it keeps in the session.
  if (s->RegisteredSDK && !s->hLib && s->UnRegisterSDK) {
    (void)s->UnRegisterSDK(s, nullptr);
    s->RegisteredSDK = 0;
  }
  if (reg && registerFlag == 1) {
    VXDBRET r = reg(handle, inifile);
    if (r) {
      dlclose(lib);
      s->RegisterSDK = s->UnRegisterSDK = nullptr;
      s->SDKLoaded = nullptr;
      s->hLib = nullptr;
      return fail(s, r);
    }
    s->RegisteredSDK = 1;
  }
  s->RegisterSDK = reg;
  s->UnRegisterSDK = unreg;
  s->SDKLoaded = loaded;
  s->hLib = lib;
  s->error_code = VXDBRET_OK;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbUnLoadCallbackLib(VXHANDLE handle, int32_t unregonly) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (s->is_active) return fail(s, VXDBRET_ISACTIVE);
  if (s->hLib) {
    if (s->RegisteredSDK && s->UnRegisterSDK) (void)s->UnRegisterSDK(s, nullptr);
    if (!unregonly) dlclose(s->hLib);
  }
  s->RegisteredSDK = 0;
  s->RegisterSDK = s->UnRegisterSDK = nullptr;
  s->SDKLoaded = nullptr;
  s->hLib = nullptr;
  s->error_code = VXDBRET_OK;
  return VXDBRET_OK;
}

// ---- Session properties ----

VX_API VXDBRET vxdbSetSessionParams(VXHANDLE handle, VXSESSION_PARAM param, int32_t value) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  switch (param) {
    case VX_BUFS: s->bufs = value; break;
    case VX_FILS: s->fils = value; break;
    case VX_SECT: s->sect = value; break;
    case VX_DBUFS: s->dbufs = value; break;
    case VX_USERPROF: s->userprof = value; break;
    default: return fail(s, VXDBRET_INVARG);
  }
  return VXDBRET_OK;
}

VX_API int32_t vxdbGetSessionParams(VXHANDLE handle, VXSESSION_PARAM param) {
  pVXDBSESSION s = find(handle);
  if (!s) return 0;
  switch (param) {
    case VX_BUFS: return s->bufs;
    case VX_FILS: return s->fils;
    case VX_SECT: return s->sect;
    case VX_DBUFS: return s->dbufs;
    case VX_USERPROF: return s->userprof;
    default: return 0;
  }
}

VX_API VXDBRET vxdbSetSessionSSLParams(VXHANDLE handle, VXSESSIONSSL_PARAM param, const char *value) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (s->is_active) return fail(s, VXDBRET_ISACTIVE);
  if (!value) return fail(s, VXDBRET_ARGNUL);
  char **slot = param == VXDB_SSL_CERT ? &s->ssl_cert : param == VXDB_SSL_DEBUG ? &s->ssl_debug : nullptr;
  if (!slot) return fail(s, VXDBRET_INVARG);
  if (replace(slot, value)) return fail(s, VXDBRET_NOMEMORY);
  s->ssl = 1;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetSSL(VXHANDLE handle, int32_t flag) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->ssl = flag ? 1 : 0;
  if (!flag) {
    s->ssl_cert = release(s->ssl_cert);
    s->ssl_debug = release(s->ssl_debug);
  }
  return VXDBRET_OK;
}

VX_API int32_t vxdbIsSSLActive(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->ssl : 0;
}

VX_API VXDBRET vxdbSetSessionPath(VXHANDLE handle, const char *path) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  return replace(&s->session_path, path) ? fail(s, VXDBRET_NOMEMORY) : VXDBRET_OK;
}

VX_API VXDBRET vxdbGetSessionPath(VXHANDLE handle, char *buffer, int32_t size) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!buffer) return fail(s, VXDBRET_INVARG);
  const char *p = s->session_path ? s->session_path : "";
  size_t n = std::strlen(p);
  if (size <= 0 || static_cast<size_t>(size) <= n) return fail(s, VXDBRET_ARGSMALL);
  std::memcpy(buffer, p, n + 1);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetPathPrefix(VXHANDLE handle, const char *prefix) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  return replace(&s->path_prefix, prefix) ? VXDBRET_NOMEMORY : VXDBRET_OK;
}

VX_API VXDBRET vxdbClearPathPrefix(VXHANDLE handle) { return vxdbSetPathPrefix(handle, nullptr); }

VX_API const char *vxdbGetPathPrefix(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->path_prefix : nullptr;
}

VX_API VXDBRET vxdbSetDefFloatFormat(VXHANDLE handle, const char *format) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  return replace(&s->deffloat, format) ? fail(s, VXDBRET_NOMEMORY) : VXDBRET_OK;
}

VX_API const char *vxdbGetDefFloatFormat(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s && s->deffloat ? s->deffloat : "%g";
}

VX_API VXDBRET vxdbSetLogonOnly(VXHANDLE handle, int32_t flag) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->logon_only = flag ? 1 : 0;
  return VXDBRET_OK;
}

VX_API int32_t vxdbGetLogonOnly(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->logon_only : 0;
}

VX_API VXDBRET vxdbSetSessionType(VXHANDLE handle, VXSESSION_TYPE type) {
  if (type != VXSESSION_VXDB && type != VXSESSION_VEXEL && type != VXSESSION_SQL &&
      type != VXSESSION_SERVER)
    return VXDBRET_INVSESSIONTYPE;
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->srvinternal = type == VXSESSION_SERVER;
  s->sess_type = type == VXSESSION_SERVER ? VXSESSION_VEXEL : type;
  s->logon_only = s->sess_type == VXSESSION_VEXEL;
  return VXDBRET_OK;
}

VX_API VXSESSION_TYPE vxdbGetSessionType(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->sess_type : VXSESSION_VXDB;
}

VX_API VXDBRET vxdbSetSessionExclusive(VXHANDLE handle, int32_t flag) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->exclusive = flag ? 1 : 0;
  return VXDBRET_OK;
}

VX_API int32_t vxdbIsSessionExclusive(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->exclusive : 0;
}

VX_API VXDBRET vxdbSetDictInSuperfile(VXHANDLE handle, int32_t flag) {
  // A database's own flag comes with the database block.
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->dbdict_super = flag ? 1 : 0;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetDictTranMode(VXHANDLE handle, int32_t mode) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  s->dbdict_tranmode = mode;
  return VXDBRET_OK;
}

VX_API const char *vxdbGetServerName(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->server_name : nullptr;
}

VX_API const char *vxdbGetUserLogonName(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->user_name : nullptr;
}

VX_API const char *vxdbGetUserPassword(VXHANDLE handle) {
  (void)vxdbSetError(handle, VXDBRET_NOTSUPPORTED);
  return nullptr;
}

VX_API int32_t vxdbGetDatabaseCount(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? _vxdbDictGetDatabaseCount(s) : -1;
}

VX_API int32_t vxdbIsSQLServer(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s && s->is_active ? s->isSQL : 0;
}

VX_API VXDATE_TYPE vxdbGetDefDateType(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->defdate : VXDATE_DEF;
}

VX_API VXDBRET vxdbSetDefDateType(VXHANDLE handle, VXDATE_TYPE type) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (type < VXDATE_MDCY || type > VXDATE_YMD) return fail(s, VXDBRET_INVFORMAT);
  s->defdate = type;
  return VXDBRET_OK;
}

VX_API VXTIME_TYPE vxdbGetDefTimeType(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  return s ? s->deftime : VXTIME_DEF;
}

VX_API VXDBRET vxdbSetDefTimeType(VXHANDLE handle, VXTIME_TYPE type) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (type < VXTIME_HMSP || type > VXTIME_HHMST) return fail(s, VXDBRET_INVTYPE);
  s->deftime = type;
  return VXDBRET_OK;
}

// ---- Server information and engine options ----

VX_API int32_t vxdbGetSystemConfig(VXHANDLE handle, int32_t index) {
  if (index < 0 || index > 255 || !find(handle)) return 0;
  int32_t cfg[256];
  return _vxdbSYSCFG(cfg) == 0 ? cfg[index] : 0;
}

VX_API VXDBRET vxdbGetMaxConnections(VXHANDLE handle, int32_t *count) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!count) return fail(s, VXDBRET_NULARG);
  int32_t cfg[256];
  VXDBRET r = _vxdbSYSCFG(cfg);
  if (r) return fail(s, r);
  *count = cfg[186];
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetProductName(VXHANDLE handle, char *buffer, int32_t size) {
  (void)handle;
  static const char kName[] = "Vexelon";
  if (!buffer) return VXDBRET_NULARG;
  if (size <= 9) return VXDBRET_ARGSMALL;
  std::memcpy(buffer, kName, sizeof kName);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetProductVersion(VXHANDLE handle, char *buffer, int32_t size) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!buffer) return fail(s, VXDBRET_NULARG);
  if (size < 40) return fail(s, VXDBRET_ARGSMALL);
  int32_t cfg[256];
  VXDBRET r = _vxdbSYSCFG(cfg);
  if (r) return fail(s, r);
  uint32_t v = static_cast<uint32_t>(cfg[184]);
  char text[96];
  if (v > 0xC0000000u) {
    unsigned major = ((v >> 25) & 0x1f) + 10, minor = (v >> 20) & 0x1f, patch = v & 0xfffff;
    uint32_t mini = 0, build = 0, base = 0;
    vxGetVERSIONID2(static_cast<uint32_t>(cfg[187]), &mini, &build);
    vxGetVERSIONID_BASE(static_cast<uint32_t>(cfg[188]), &base);
    if (build && base)
      std::snprintf(text, sizeof text, "V%u.%u.%u.%u(Build-%u-%u)", major, minor, mini, patch, build, base);
    else if (build)
      std::snprintf(text, sizeof text, "V%u.%u.%u.%u(Build-%u)", major, minor, mini, patch, build);
    else
      std::snprintf(text, sizeof text, "V%u.%u.%u", major, minor, patch);
  } else if (v > 0xA9000000u) {
    std::snprintf(text, sizeof text, "V%x.%x.%x", (v >> 24) - 160, (v >> 20) & 0xf, v & 0xfffff);
  } else if (v > 0xA0000000u) {
    std::snprintf(text, sizeof text, "V%x.%x.%x", (v >> 24) - 160, (v >> 12) & 0xfff, v & 0xfff);
  } else if ((v & 0xffff) > 0x1231) {
    std::snprintf(text, sizeof text, "0x%x", v);
  } else {
    std::snprintf(text, sizeof text, "V%x.%02x(%04x)", v >> 24, (v >> 16) & 0xff, v & 0xffff);
  }
  // The longest text is longer than the 40 bytes asked for: it is
  // written only into the room the caller gave.
  size_t n = std::strlen(text);
  if (n >= static_cast<size_t>(size)) return fail(s, VXDBRET_ARGSMALL);
  std::memcpy(buffer, text, n + 1);
  return VXDBRET_OK;
}

// A 32-bit word as the engine client left it: in this client's order.
static int32_t native32(const unsigned char *p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

VX_API VXDATETIME vxdbServerDateTime(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return 0;
  if (!s->is_active) return fail(s, VXDBRET_NOTACTIVE), 0;
  unsigned char w[36] = {0};
  VXDBRET r = GETNAM(0, reinterpret_cast<char *>(w), sizeof w, 137);
  if (r) return fail(s, r), 0;
  s->error_code = 0;
  VXDATETIME dt = 0;
  if (vxdbDateTimePack(&dt, native32(w + 20) + 1900, native32(w + 16) + 1, native32(w + 12),
                       native32(w + 8), native32(w + 4), native32(w)) != VXDBRET_OK)
    return 0;
  return dt;
}

VX_API int32_t vxdbIsPrimaryServer(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return 0;
  if (!s->is_active) return fail(s, VXDBRET_NOTACTIVE), 0;
  char text[16] = {0};
  if (GETNAM(0, text, sizeof text - 1, 141) != 0) return 0;
  return std::strcmp(text, "1") == 0;
}

VX_API int32_t vxdbGetSessionId(VXHANDLE handle) {
  pVXDBSESSION s = find(handle);
  if (!s) return -1;
  unsigned char snap[576] = {0};
  int32_t r = vxSNAPSHOT(26, nullptr, snap, static_cast<int32_t>(sizeof snap));
  if (r) return fail(s, r), -1;
  return native32(snap);
}

VX_API VXDBRET vxdbSetCurrentNodeName(VXHANDLE handle, const char *name) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!s->is_active) return fail(s, VXDBRET_NOTACTIVE);
  VXDBRET r = SETNODE(name);
  return r ? fail(s, r) : VXDBRET_OK;
}

VX_API int32_t vxdbAddUserDefFunc(void *Handle, const char *funcName, VXUDFFUNC funcPointer,
                                  int32_t funcRetType, const int32_t *funcArgTypes, int32_t funcArgCount) {
  pVXDBSESSION s = find(Handle);
  if (!s) return VXDBRET_NOTSESSION;
  int32_t r = static_cast<int16_t>(
      udfAdd(funcName, funcPointer, funcRetType, funcArgTypes, funcArgCount, vxThrdGet()));
  return r ? fail(s, r) : VXDBRET_OK;
}

VX_API int32_t vxdbGetFailOverState(VXHANDLE handle) {
  return find(handle) ? vxGetFailOverState() == 1 : 0;
}

VX_API void vxdbResetFailOverState(VXHANDLE handle) {
  if (find(handle)) vxResetFailOverState();
}

VX_API int32_t vxdbGetVexelOWNER(void) { return vxOWNER(); }
VX_API void vxdbSetVexelOWNER(int32_t owner) { vxSetOWNER(owner); }

VX_API VXDBRET vxdbSETENCRYPT(VXHANDLE handle, const char *mod, const char *key, int32_t keylen) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  VXDBRET r = vxSETENCRYPT(mod, key, keylen);
  return r ? fail(s, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbSetCommProtocolOption(VXHANDLE handle, int32_t option, const char *value) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  VXDBRET r = vxSetCommProtocolOption(option, value);
  return r ? fail(s, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbSetClientLibraryOption(VXHANDLE handle, int32_t option, const char *value) {
  pVXDBSESSION s = find(handle);
  if (!s) return VXDBRET_NOTSESSION;
  VXDBRET r = vxSetClientLibraryOption(option, value);
  return r ? fail(s, r) : VXDBRET_OK;
}

// What only an embedded engine has.
VX_API VXDBRET vxdbSetLocalDirectory(VXHANDLE, const char *) { return VXDBRET_NOTSUPPORTED; }
VX_API VXDBRET vxdbSetConfigurationFile(VXHANDLE, const char *) { return VXDBRET_NOTSUPPORTED; }
VX_API VXDBRET vxdbSETENCRYPTParam(VXHANDLE, const char *) { return VXDBRET_NOTSUPPORTED; }
VX_API VXDBRET vxdbSyncTransactionState(VXHANDLE) { return VXDBRET_NOTSUPPORTED; }
VX_API VXDBRET vxdbBeginImpersonation(VXHANDLE, int32_t) { return VXDBRET_NOTSUPPORTED; }
VX_API VXDBRET vxdbEndImpersonation(VXHANDLE) { return VXDBRET_NOTSUPPORTED; }
VX_API VXDBRET vxdbSetLogPath(VXHANDLE, const char *) { return VXDBRET_NOTSUPPORTED; }
VX_API VXDBRET vxdbSetStatusLogPath(VXHANDLE, const char *) { return VXDBRET_NOTSUPPORTED; }
VX_API VXDBRET vxdbSetTempPath(VXHANDLE, const char *) { return VXDBRET_NOTSUPPORTED; }
VX_API void *vxdbStartDatabaseEngine(const char *) { return nullptr; }
VX_API void vxdbStopDatabaseEngine(void *) {}
VX_API int32_t vxdbAcquireSessionId(VXHANDLE) { return 0; }
VX_API void vxdbReleaseSessionId(VXHANDLE, int32_t) {}
VX_API void vxdbSetSessionId(VXHANDLE, int32_t) {}

// ---- Batch numbers ----

int16_t _vxdbAvalilableBatchNo(pVXDBSESSION s) {
  if (!s) return 0;
  int32_t n = _vxdbListCount(s->batch_numbers);
  if (n > 0) {
    auto v = reinterpret_cast<intptr_t>(_vxdbListItem(s->batch_numbers, n - 1));
    _vxdbListDelete(s->batch_numbers, n - 1);
    return static_cast<int16_t>(v);
  }
  return ++s->_batch_count;
}

void _vxdbReleaseBatchNo(pVXDBSESSION s, int16_t number) {
  if (!s || number == 0) return;  // 0 is never handed out
  if (number == s->_batch_count) {
    s->_batch_count--;
    return;
  }
  if (!s->batch_numbers && !(s->batch_numbers = _vxdbListAlloc())) return;
  (void)_vxdbListAdd(s->batch_numbers, reinterpret_cast<void *>(static_cast<intptr_t>(number)));
}

}  // extern "C"
