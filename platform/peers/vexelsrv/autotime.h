// vexel-standin's automatic time-stamp fields: per data file, fields of
// its stored schema that every add (insert fields) or rewrite (update
// fields) fills with the server's current time, in the field's own form.
#ifndef PLATFORM_VEXELSRV_AUTOTIME_H
#define PLATFORM_VEXELSRV_AUTOTIME_H

#include "ext.h"
#include "store.h"

namespace vexelsrv {

// Subcodes 73 (add: 405 when one is kept), 74 (remove), 75 (the kept one
// in the unpacked form; 408 without one) and 76 (replace; 408 without
// one). 73 and 76 read the stream {version 1, count, count × (field
// number, mode)} in the connection's order: 749 when the counts lead past
// the request or a mode is not 1, 2 or 3, 43 for another version, 433 for
// a field that is not in the stored schema or holds no time; nothing is
// kept then.
void autotime_call(Store &store, DataFile &f, const ExtRequest &q, ExtReply &r);

// Before an add (old null) or a rewrite (old the record it replaces):
// the insert fields, or the update fields, get the current time in the
// connection's order (big: most significant byte first), the order the
// records of such a connection are kept in; on a rewrite a field stamped
// on insert only keeps the old record's value.
void autotime_stamp(Store &store, DataFile &f, Bytes &rec, const Bytes *old, bool big);

}  // namespace vexelsrv

#endif
