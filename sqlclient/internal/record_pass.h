// A reply's record read in two passes, so that a request writes the
// caller's areas (the SQLDA buffers a record names) only once the whole
// reply, its status area and status word too, has decoded: kCheck checks
// the record against the body and the areas and returns its length,
// storing nothing; kStore stores a record that kCheck accepted. kWhole
// does both at once (the exported readers).
#ifndef VXSQL_INTERNAL_RECORD_PASS_H
#define VXSQL_INTERNAL_RECORD_PASS_H

#include "sqlclient/internal/net_handle.h"
#include "vxsql/sqlrecords.h"
#include "vxsql/sqlstp.h"

namespace vxsql {

enum class RecordPass { kWhole, kCheck, kStore };

int read_fst_record(dnw_hdl_t *h, const char *in, sn_fst_t *f, char flag, bool second, RecordPass pass);
int read_desc_record(dnw_hdl_t *h, const char *in, sn_desc_t *r, char flag, bool second, RecordPass pass);
int read_getdata_record(dnw_hdl_t *h, const char *in, sn_getdata_t *r, char flag, RecordPass pass);
int read_putdata_record(dnw_hdl_t *h, const char *in, sn_putdata_t *r, char flag, RecordPass pass);
int read_iosqlda_record(dnw_hdl_t *h, const char *in, sn_iosqlda_t *r, char flag, RecordPass pass);
int read_stpdump_record(dnw_hdl_t *h, const char *in, px_stpdump_wrap_t *w, char flag, RecordPass pass);

}  // namespace vxsql

#endif
