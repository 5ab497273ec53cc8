/* Client, communication and cluster options: the instance's settings that
 * the logon and the transports read, the process-wide option word,
 * broadcast port and failover identifier, and the cluster's server list
 * (JSON) with the choice of the next server. */
#include <json-c/json.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcluster.h"
#include "vexel/vxopt.h"

#define ERR_NO_MEMBER (-1039)

static uint32_t clioptions;
static uint16_t clibcastport = 5595;
static char failoverUniqueID[37];

/* "YES"/"NO" in any case: 1, 0, or -1 for anything else. */
static int yes_no(const char *v) {
  if (!v) return -1;
  if (!strcasecmp(v, "YES")) return 1;
  if (!strcasecmp(v, "NO")) return 0;
  return -1;
}

/* A decimal number inside [lo, hi]: 1 with *out set. */
static int number(const char *v, long lo, long hi, long *out) {
  if (!v || !*v) return 0;
  char *end;
  long n = strtol(v, &end, 10);
  if (*end || n < lo || n > hi) return 0;
  *out = n;
  return 1;
}

/* Replaces an owned text (null clears it): 0 or 82. */
static int32_t set_text(char **slot, const char *v) {
  char *copy = NULL;
  if (v && !(copy = strdup(v))) return 82;
  free(*slot);
  *slot = copy;
  return 0;
}

VX_API int32_t vxSetCommProtocolOption(int32_t option, const char *value) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  long n;
  int yn;
  switch (option) {
  case 1: return set_text(&g->ssslsrvcertfile, value);
  case 2: return set_text(&g->sssldbglog, value);
  case 3: case 6: {
    uint32_t bit = option == 3 ? 0x1 : 0x2;
    if ((yn = yes_no(value)) < 0) return 749;
    g->sconnoptions = yn ? g->sconnoptions | bit : g->sconnoptions & ~bit;
    return 0;
  }
  case 4: case 5:
    if (!number(value, 0, 0x7fffffff, &n)) return 749;
    if (option == 4) g->svxsocktimeout = (int32_t)n;
    else g->svxSocketWaitInterval = (int32_t)n;
    return 0;
  case 8: case 9:
    if (!number(value, 1, 3599, &n)) return 749;
    if (option == 8) g->svxShmemConnectTimeout = (int16_t)n;
    else g->svxShmemConnectSemTimeout = (int16_t)n;
    return 0;
  default:
    return 446;
  }
}

VX_API int32_t vxSetClientLibraryOption(int32_t option, const char *value) {
  long n;
  int yn;
  switch (option) {
  case 1: case 2:
    if ((yn = yes_no(value)) < 0) return 749;
    /* with the thread layer up the reader starts or stops at once; before
     * that the bit tells vxThrdInit to start it */
    if (option == 1 && vxThrdInit(0, 4, NULL) == 1)
      return yn ? startClient_BroadcastRead() : stopClient_BroadcastRead();
    if (yn) vxSetCliOptionsValueBit(option == 1 ? 0x1 : 0x2);
    else vxClearCliOptionsValueBit(option == 1 ? 0x1 : 0x2);
    return 0;
  case 3:
    if (!number(value, 0, 65535, &n)) return 749;
    clibcastport = (uint16_t)n;
    return 0;
  default:
    return 446;
  }
}

VX_API uint32_t vxGetCliOptionsValue(void) { return clioptions; }
VX_API void vxSetCliOptionsValueBit(uint32_t val) { clioptions |= val; }
VX_API void vxClearCliOptionsValueBit(uint32_t val) { clioptions &= ~val; }
VX_API uint16_t vxGetCliBrodCastPort(void) { return clibcastport; }

VX_API void setCurrentFailoverUniqueID(const char *id) {
  if (!id) id = "";
  strncpy(failoverUniqueID, id, sizeof failoverUniqueID - 1);
  failoverUniqueID[sizeof failoverUniqueID - 1] = 0;
}

VX_API int32_t vxGetFailOverState(void) {
  vxgvars *g = vxThrdGet();
  if (!g) return 0;
  return strncmp(g->sfailoverUniqueID, failoverUniqueID, sizeof failoverUniqueID) != 0;
}

VX_API void vxResetFailOverState(void) {
  vxgvars *g = vxThrdGet();
  if (!g) return;
  memcpy(g->sfailoverUniqueID, failoverUniqueID, sizeof failoverUniqueID);
}

/* Builds the list from "name@host;name@host…" (host "localhost" when a
 * piece has no at sign): 0, or 82 with the former list left in place. */
static int32_t build_server_list(vxClusterState *cs, const char *value) {
  char *copy = strdup(value);
  json_object *root = json_object_new_object(), *arr = json_object_new_array();
  int32_t count = 0, ok = copy && root && arr;
  char *save = NULL;
  for (char *p = ok ? strtok_r(copy, ";", &save) : NULL; p && ok; p = strtok_r(NULL, ";", &save)) {
    char *at = strchr(p, '@');
    if (at) *at = 0;
    json_object *e = json_object_new_object();
    json_object *nm = json_object_new_string(p), *hs = json_object_new_string(at ? at + 1 : "localhost");
    ok = e && nm && hs;
    if (ok) {
      json_object_object_add(e, "name", nm), nm = NULL;
      json_object_object_add(e, "hostname", hs), hs = NULL;
      ok = json_object_array_add(arr, e) == 0;
      if (ok) e = NULL, count++;
    }
    json_object_put(nm), json_object_put(hs), json_object_put(e);
  }
  free(copy);
  if (ok) ok = json_object_object_add(root, "replicaStatusList", arr) == 0;
  if (ok) arr = NULL;
  char *text = NULL, *tried = NULL;
  if (ok) {
    const char *t = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PRETTY);
    text = t ? strdup(t) : NULL;
    tried = calloc((size_t)(count ? count : 1), 1);
    ok = text && tried;
  }
  json_object_put(arr);
  if (!ok) {
    json_object_put(root);
    free(text);
    free(tried);
    return 82;
  }
  freeServerList(cs);
  cs->serverListJsonObject = root;
  cs->serverList = text;
  cs->serverConnectionAttempted = tried;
  cs->numberOfServers = count;
  cs->currentServer = cs->currentDbEngine = cs->redirectedDbEngine = -1;
  return 0;
}

VX_API int32_t vxSetClusterOption(int32_t option, const void *value) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  vxClusterState *cs = &g->clusterState;
  switch (option) {
  case 1: {
    const char *v = value;
    if (!v) return 540;
    if (!strcasecmp(v, "y")) cs->useFailover = 1;
    else if (!strcasecmp(v, "n")) cs->useFailover = 0;
    else return 749;
    return 0;
  }
  case 2:
    if (!value) {
      freeServerList(cs);
      cs->numberOfServers = 0;
      return 0;
    }
    return build_server_list(cs, value);
  case 3: return set_text(&cs->serverRequirements, value);
  case 4:
    cs->diagnosticCallbackFunction = (void *)value;
    return 0;
  default:
    return 446;
  }
}

VX_API int32_t getFailoverServerName(vxgvars *g, int32_t useCurrentServer, char *serverName) {
  if (!g || !serverName) return 540;
  vxClusterState *cs = &g->clusterState;
  int32_t pick = cs->currentServer, n = cs->numberOfServers;
  if (!useCurrentServer) {
    int found = 0;
    for (int32_t step = 0; step < n && !found; step++) {
      pick = pick + 1 >= n || pick + 1 < 0 ? 0 : pick + 1;
      found = !cs->serverConnectionAttempted || cs->serverConnectionAttempted[pick] != 1;
    }
    if (!found) return 101;
  }
  json_object *list = NULL;
  if (!cs->serverListJsonObject ||
      !json_object_object_get_ex(cs->serverListJsonObject, "replicaStatusList", &list))
    return ERR_NO_MEMBER;
  if (pick < 0) return 749;
  if (!json_object_is_type(list, json_type_array) || (size_t)pick >= json_object_array_length(list))
    return 101;
  json_object *e = json_object_array_get_idx(list, (size_t)pick), *nm = NULL, *hs = NULL;
  if (!json_object_object_get_ex(e, "name", &nm) || !json_object_object_get_ex(e, "hostname", &hs))
    return ERR_NO_MEMBER;
  if (!json_object_is_type(nm, json_type_string) || !json_object_is_type(hs, json_type_string))
    return 540;
  snprintf(serverName, 256, "%s@%s", json_object_get_string(nm), json_object_get_string(hs));
  if (!useCurrentServer) cs->currentServer = pick;
  return 0;
}
