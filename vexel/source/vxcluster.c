/* Clusters on logon: the cluster-configuration request, the diagnostic
 * callback, the server list a server reports (its attempted marks carried
 * over from the former list), the redirection to another engine and the
 * logon call's kept arguments and password for the logons it repeats. */
#include <json-c/json.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxbytes.h"
#include "internal/vxcluster.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcluster.h"
#include "vexel/vxext.h"
#include "vexel/vxopt.h"

#define ERR_NO_MEMBER (-1039)
#define ERR_NOT_JSON (-1038)
#define LIST_ROOM_FIRST 4096
/* A server asking for more room than this for its list is not believed. */
#define LIST_ROOM_MAX (1 << 20)
#define FN_STPUSR 8202
/* Redirections one logon call follows at most: lists that drop the marks
 * of the servers tried (other engine ids for the same server) could send
 * it round for ever. */
#define REDIRECT_HOPS_MAX 16

/* ---- the request --------------------------------------------------------- */

VX_API int32_t vxClusterConfig(int32_t inputOptions, const char *inputBuffer, int32_t outputOptions,
                               char *outputBuffer, int32_t *pOutputBufferSize) {
  if ((inputOptions && !inputBuffer) || (outputOptions && (!outputBuffer || !pOutputBufferSize)))
    return 540;
  int32_t room = pOutputBufferSize ? *pOutputBufferSize : 0;
  vxClusterConfigRequest rq = {1, 0, inputOptions, outputOptions, room, inputBuffer};
  sepblk b = {0, 0, room, 0};
  int32_t r = vxSEPLNG(84, &b, &rq, outputBuffer);
  if (pOutputBufferSize) *pOutputBufferSize = b.sizeval;
  return r;
}

int16_t vx_cluster_pack(vxgvars *g, void *ptr1, vxpieces *pc) {
  (void)g;
  const vxClusterConfigRequest *rq = ptr1;
  if (!rq) return 540;
  if (rq->structVersion != 1) return 43;
  size_t tl = rq->inputBuffer ? strlen(rq->inputBuffer) : 0;
  if (tl > 0x7fffffff - 17) return 749;
  unsigned char *b = calloc(1, 16 + tl + 1);
  if (!b) return 82;
  vx_put_le16(b, 1);
  vx_put_le32(b + 4, (uint32_t)rq->inputOptions);
  vx_put_le32(b + 8, (uint32_t)rq->outputOptions);
  vx_put_le32(b + 12, (uint32_t)rq->outputBufferSize);
  if (tl) memcpy(b + 16, rq->inputBuffer, tl);
  pc->scratch = b;
  pc->ref[0] = b, pc->len[0] = (int32_t)(16 + tl + 1);
  return 0;
}

/* ---- the diagnostic callback ---------------------------------------------- */

void vx_cluster_diag(vxgvars *g, int32_t opcode, const char *serverName) {
  static const char *const formats[] = {
      "connect to specified server name=%s", "connect to current server name=%s",
      "connect to next server name=%s", "connect to redirected server name=%s"};
  vxClusterDiagCallback cb = (vxClusterDiagCallback)g->clusterState.diagnosticCallbackFunction;
  if (!cb || opcode < 1 || opcode > 4) return;
  /* the logon block's name field need not hold its terminator */
  char name[256];
  size_t n = serverName ? strnlen(serverName, sizeof name - 1) : 0;
  if (n) memcpy(name, serverName, n);
  name[n] = 0;
  cb(opcode, formats[opcode - 1], name);
}

/* ---- the logon call in progress --------------------------------------------- */

typedef struct LogonCall {
  int16_t fn, mode;
  int32_t filno;
  void *ptr1, *ptr2;
  int32_t *pl, *ps;
  unsigned char password[64];
  int redirected;
  int hops; /* redirections followed by this logon call */
} LogonCall;

static __thread LogonCall logon_call;

void vx_logon_keep(int16_t fn, int32_t filno, void *ptr1, int32_t *pl, void *ptr2, int32_t *ps,
                   int16_t mode, const unsigned char *password) {
  LogonCall *c = &logon_call;
  c->fn = fn, c->filno = filno, c->ptr1 = ptr1, c->pl = pl, c->ptr2 = ptr2, c->ps = ps;
  c->mode = mode;
  memcpy(c->password, password, sizeof c->password);
}

void vx_logon_restore_password(unsigned char *userword) {
  memcpy(userword, logon_call.password, sizeof logon_call.password);
}

int vx_logon_redirected(void) {
  int r = logon_call.redirected;
  logon_call.redirected = 0;
  return r;
}

void vx_logon_forget(void) {
  vx_wipe(logon_call.password, sizeof logon_call.password);
  logon_call.ptr1 = logon_call.ptr2 = NULL;
  logon_call.pl = logon_call.ps = NULL;
  logon_call.redirected = 0;
  logon_call.hops = 0;
}

/* ---- the server list ---------------------------------------------------------- */

/* An integer member; dflt when absent or not a number. */
static int32_t int_member(json_object *o, const char *key, int32_t dflt) {
  json_object *v = NULL;
  if (!o || !json_object_object_get_ex(o, key, &v) || !json_object_is_type(v, json_type_int))
    return dflt;
  return json_object_get_int(v);
}

static json_object *server_array(json_object *root) {
  json_object *list = NULL;
  if (!root || !json_object_object_get_ex(root, "replicaStatusList", &list) ||
      !json_object_is_type(list, json_type_array))
    return NULL;
  return list;
}

int vx_cluster_take_list(vxgvars *g, const char *text, size_t len) {
  vxClusterState *cs = &g->clusterState;
  g->ssysiocod = 0;
  len = strnlen(text, len);
  char *copy = malloc(len + 1);
  json_tokener *tok = copy ? json_tokener_new() : NULL;
  if (!tok) {
    free(copy);
    g->ssysiocod = -1;
    return 0;
  }
  memcpy(copy, text, len);
  copy[len] = 0;
  /* the terminator ends the text (and a number standing last) */
  json_object *root = json_tokener_parse_ex(tok, copy, (int)len + 1);
  /* the whole text must be the one value: a value cut short or followed
   * by more than white space is no list */
  int whole = root && json_tokener_get_error(tok) == json_tokener_success;
  for (size_t i = whole ? json_tokener_get_parse_end(tok) : len; i < len; i++)
    if (!strchr(" \t\r\n", copy[i])) whole = 0;
  json_tokener_free(tok);
  if (!whole) {
    free(copy);
    json_object_put(root);
    g->ssysiocod = ERR_NOT_JSON;
    return 0;
  }
  if (!json_object_is_type(root, json_type_object)) {
    free(copy);
    json_object_put(root);
    g->ssysiocod = ERR_NO_MEMBER;
    return 0;
  }
  json_object *list = server_array(root);
  if (!list) {
    free(copy);
    json_object_put(root);
    return 0;
  }
  int32_t n = (int32_t)json_object_array_length(list);
  int32_t current = int_member(root, "currentDbEngine", -1);
  int32_t redirected = int_member(root, "redirectedDbEngine", -1);
  char *marks = calloc((size_t)(n > 0 ? n : 1), 1);
  int32_t at = -1;
  for (int32_t i = 0; i < n && marks && copy; i++) {
    int32_t id = int_member(json_object_array_get_idx(list, (size_t)i), "dbEngine", 0);
    if (id == 0) break;
    if (id == current) {
      at = i;
      break;
    }
  }
  if (at < 0) {
    /* no valid entry for the engine we are on: the former list stays */
    free(marks);
    free(copy);
    json_object_put(root);
    return 0;
  }
  /* servers tried in the former list stay tried, matched by engine id */
  json_object *old = server_array(cs->serverListJsonObject);
  int32_t old_n = old ? (int32_t)json_object_array_length(old) : 0;
  if (old_n > cs->numberOfServers) old_n = cs->numberOfServers;
  for (int32_t i = 0; i < old_n && cs->serverConnectionAttempted; i++) {
    int32_t id = int_member(json_object_array_get_idx(old, (size_t)i), "dbEngine", 0);
    if (id == 0) break;
    if (cs->serverConnectionAttempted[i] != 1) continue;
    for (int32_t j = 0; j < n; j++)
      if (int_member(json_object_array_get_idx(list, (size_t)j), "dbEngine", 0) == id) marks[j] = 1;
  }
  freeServerList(cs);
  cs->serverList = copy;
  cs->serverListJsonObject = root;
  cs->serverConnectionAttempted = marks;
  cs->numberOfServers = n;
  cs->currentServer = at;
  cs->currentDbEngine = current;
  cs->redirectedDbEngine = redirected;
  marks[at] = 1;
  return current >= 1 && redirected >= 1 && current != redirected;
}

/* The list through vxClusterConfig, grown once the server names the room
 * it needs. */
static void fetch_list(vxgvars *g, int *redirect) {
  vxClusterState *cs = &g->clusterState;
  int32_t room = LIST_ROOM_FIRST;
  for (;;) {
    char *buf = calloc(1, (size_t)room);
    if (!buf) return;
    int32_t size = room;
    const char *req = cs->serverRequirements;
    int32_t r = vxClusterConfig(req ? vxCLUSTER_SET_SERVER_REQUIREMENTS : 0, req,
                                vxCLUSTER_GET_SERVER_LIST, buf, &size);
    if (r == 153) {
      free(buf);
      /* a room that does not grow would ask again for ever; a room past
       * the limit is not granted */
      if (size <= room || size > LIST_ROOM_MAX) return;
      room = size;
      continue;
    }
    if (r == 0) {
      /* only the bytes the reply delivered */
      size_t len = size < 0 ? 0 : (size_t)(size < room ? size : room);
      *redirect = vx_cluster_take_list(g, buf, len);
    }
    free(buf);
    return;
  }
}

/* "name@host" of the list entry for the engine id; its index in *at. 0,
 * 540 (id 0, empty text, no list), -1039 (a member missing), 101 (none). */
static int16_t entry_of_engine(vxClusterState *cs, int32_t engine, char *name, int32_t *at) {
  json_object *list = server_array(cs->serverListJsonObject);
  if (!list) return 540;
  int32_t n = (int32_t)json_object_array_length(list);
  if (n > cs->numberOfServers) n = cs->numberOfServers;
  for (int32_t i = 0; i < n; i++) {
    json_object *e = json_object_array_get_idx(list, (size_t)i), *nm = NULL, *hs = NULL;
    json_object *id = NULL;
    if (!json_object_object_get_ex(e, "dbEngine", &id)) continue;
    int32_t v = json_object_get_int(id);
    if (v == 0) return 540;
    if (v != engine) continue;
    if (!json_object_object_get_ex(e, "name", &nm) ||
        !json_object_object_get_ex(e, "hostname", &hs))
      return ERR_NO_MEMBER;
    const char *a = json_object_get_string(nm), *b = json_object_get_string(hs);
    if (!json_object_is_type(nm, json_type_string) || !json_object_is_type(hs, json_type_string) ||
        !*a || !*b)
      return 540;
    snprintf(name, 256, "%s@%s", a, b);
    *at = i;
    return 0;
  }
  cs->currentServer = 0;
  return 101;
}

/* The logon call again, on the connection to the server now in the block. */
static int16_t logon_again(unsigned char *lb) {
  const LogonCall *c = &logon_call;
  int16_t fn = c->fn, mode = c->mode;
  int32_t filno = c->filno, *pl = c->pl, *ps = c->ps;
  void *ptr1 = c->ptr1, *ptr2 = c->ptr2;
  logon_call.hops++;
  vx_logon_restore_password(lb + 48);
  logon_call.redirected = 1;
  return vexel(fn, filno, ptr1, pl, ptr2, ps, mode);
}

int16_t vx_cluster_after_logon(vxgvars *g, unsigned char *lb) {
  vxClusterState *cs = &g->clusterState;
  if (g->svxsrvver >= -9) {
    /* older servers: whether they know identity fields */
    int64_t v = 0;
    if (getIDfield(0, 0, &v) != 749) g->svxsrbytatr |= 0x4;
    g->suerr_cod = 0;
  }
  if (!cs->useFailover) return 0;
  int redirect = 0;
  fetch_list(g, &redirect);
  g->suerr_cod = 0;
  if (!redirect) return 0;
  vexel(FN_STPUSR, 0, NULL, NULL, NULL, NULL, 0);
  if (logon_call.hops >= REDIRECT_HOPS_MAX) return 133;
  if (!lb || !cs->serverListJsonObject) return 540;
  char *servname = (char *)lb + 112;
  int32_t at = 0;
  char name[256];
  int16_t err = entry_of_engine(cs, cs->redirectedDbEngine, name, &at);
  if (err) return err;
  memcpy(servname, name, strlen(name) + 1);
  cs->currentServer = at;
  if (!cs->serverConnectionAttempted || cs->serverConnectionAttempted[at] != 1) {
    vx_cluster_diag(g, CLIENT_CLUSTER_DIAG_CONNECT_TO_REDIRECTED_SERVER, servname);
    return logon_again(lb);
  }
  /* redirected to a server already tried: the next one not yet tried */
  if (getFailoverServerName(g, 0, servname) != 0) return 133;
  vx_cluster_diag(g, CLIENT_CLUSTER_DIAG_CONNECT_TO_NEXT_SERVER, servname);
  return logon_again(lb);
}
