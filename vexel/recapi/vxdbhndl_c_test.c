/* The handle blocks and internal services as C code sees them (the SQL
 * link reads the session's fields directly): returns the number of failed
 * checks. */
#include <stddef.h>
#include <string.h>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxsqlcbk.h"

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
  /* The SQL callback set registers itself on every new session. */
  failed += s->callback[VXDB_ON_SESSION_LOGON] != OnSessionLogon;
  failed += s->callback[VXDB_ON_TABLE_OPEN] != OnTableOpen;
  failed += _vxdb_GetFileName(path, name, (int32_t)sizeof name, '/') != VXDBRET_OK;
  failed += strcmp(name, "member") != 0;
  failed += _vxdb_GetFileExt(path, name, (int32_t)sizeof name, '/') != VXDBRET_OK;
  failed += strcmp(name, ".idx") != 0;
  {
    /* The table blocks as the SQL link reads them. */
    pVXDBTABLE t = (pVXDBTABLE)vxdbAllocTable(h);
    pVXDBFIELD f;
    pVXDBINDEX ix;
    failed += !t;
    if (t) {
      failed += t->handle_id != 3507 || t->datno != -1 || t->ifilptr != NULL;
      failed += t->dodaptr != NULL || t->dodacount != 0 || t->localTag != NULL;
      failed += strcmp(t->logical_name, "table") != 0 || strcmp(t->iext, ".idx") != 0;
      failed += t->VTableType != VTABLE_UNDEFINED || t->pVTable != NULL;
      f = (pVXDBFIELD)vxdbAddField(t, "id", VX_INT4, 9);
      ix = (pVXDBINDEX)vxdbAddIndex(t, "pk", VXINDEX_FIXED, 1, 0);
      failed += !f || !ix;
      if (f && ix) {
        failed += f->pTable != t || f->flen != 4 || f->flags != VXDBFIELD_NEW;
        failed += vxdbAddSegment(ix, f, VXSEG_SCHSEG) == NULL;
        failed += ix->key_length != 8 || _vxdbListCount(ix->segments) != 1;
      }
      failed += vxdbFreeTable(t) != VXDBRET_OK;
    }
  }
  failed += vxdbFreeSession(h) != VXDBRET_OK;
  return failed;
}
