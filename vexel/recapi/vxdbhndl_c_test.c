/* The handle blocks and internal services as C code sees them (the SQL
 * link reads the session's fields directly): returns the number of failed
 * checks. */
#include <stddef.h>
#include <string.h>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbsess.h"

int vxdbhndl_c_checks(void);

int vxdbhndl_c_checks(void) {
  int failed = 0;
  VXDBRET st = -1;
  VXHANDLE h = vxdbAllocSessionXtd(VXSESSION_SQLINTERNAL, &st);
  pVXDBSESSION s = (pVXDBSESSION)h;
  char name[16];
  char path[] = "dir/super.dat!member.idx|mirror.dat";
  failed += offsetof(VXDBSESSION, handle_id) != 0;
  failed += st != VXDBRET_OK || !s;
  if (!s) return failed;
  failed += s->handle_id != 3505 || s->vexelid != NULL;
  failed += vxdbGetSessionHandle(h) != h;
  failed += strcmp(s->server_name, "PLEXIDORS") != 0;
  failed += s->callback[VXDB_ON_SESSION_LOGON] != NULL;
  failed += _vxdb_GetFileName(path, name, (int32_t)sizeof name, '/') != VXDBRET_OK;
  failed += strcmp(name, "member") != 0;
  failed += _vxdb_GetFileExt(path, name, (int32_t)sizeof name, '/') != VXDBRET_OK;
  failed += strcmp(name, ".idx") != 0;
  failed += vxdbFreeSession(h) != VXDBRET_OK;
  return failed;
}
