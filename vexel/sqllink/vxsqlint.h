// What the units of the SQL callback set share: the handle blocks they
// reach into (the record API's, in the same library) and the small lookups
// from a handle to the set's own records.
#ifndef VEXEL_SQLLINK_VXSQLINT_H
#define VEXEL_SQLLINK_VXSQLINT_H

#include <cstdint>
#include <string>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxsqlcbk.h"
#include "vexel/vxsqlimp.h"

namespace vxsql {

inline uint16_t kind_of(VXHANDLE h) { return h ? *static_cast<const uint16_t *>(h) : 0; }

inline pVXDBTABLE table_of(VXHANDLE h) {
  return kind_of(h) == VXDB_TABLE_HANDLE ? static_cast<pVXDBTABLE>(h) : nullptr;
}
inline pVXDBRECORD record_of(VXHANDLE h) {
  return kind_of(h) == VXDB_RECORD_HANDLE ? static_cast<pVXDBRECORD>(h) : nullptr;
}
inline pVXDBDATABASE database_of(const VXDBTABLE *t) {
  return t ? static_cast<pVXDBDATABASE>(t->pDatabase) : nullptr;
}
// The session a handle leads to, without switching instances.
pVXDBSESSION session_of(VXHANDLE h);
inline CBKINFO *cbkinfo(const VXDBSESSION *s) { return s ? static_cast<CBKINFO *>(s->localTag) : nullptr; }
inline TABLEINFO *tableinfo(const VXDBTABLE *t) { return t ? static_cast<TABLEINFO *>(t->localTag) : nullptr; }
inline int32_t badrec(const VXDBTABLE *t) {
  const VXDBDATABASE *d = database_of(t);
  return d ? d->badrecords : 0;
}
// The column description of a field handle, through its layout entry.
inline FIELDINFO *fieldinfo(const VXDBFIELD *f) {
  return f && f->dodaptr ? static_cast<FIELDINFO *>(f->dodaptr->fusrp) : nullptr;
}
// The session's log record when the table's database is in bad-records
// mode (the only case the view and the conversions log in).
inline CBKINFO *badrec_log(const VXDBTABLE *t) { return t && badrec(t) ? cbkinfo(t->pSession) : nullptr; }
// A record-type table of a multi-record file.
inline bool is_mrt(const VXDBTABLE *t) { return t && t->VTableType == VTABLE_MRT; }

// Sign convention of a column: its own, or the table's when it says 15.
inline unsigned char sign_of(const FIELDINFO *f, const TABLEINFO *ti) {
  return f->forced_conv == 15 ? (ti ? ti->sign_conv : 0) : f->forced_conv;
}

// Stores ifil as the definition of the open data file datno: the file's
// own extensions, no password, and one zeroed extended-create block per
// file (the first with splval 1). Returns the engine's code, 0 on success.
int32_t store_ifil(int32_t datno, IFIL *ifil);

// The schema of a record seen as one byte array named "rec", against
// which conditions and filters of FIELD(offset, length) terms parse.
constexpr size_t kRawSchemaSize = sizeof(ConvMap) + sizeof(ConvBlk2);
constexpr size_t kRawNamesSize = 8;
void raw_record_schema(int32_t reclen, unsigned char *schema, unsigned char *names);

// What a virtual column keeps: its parsed condition (the VIRT_INFO the
// record API holds, first) and the schema the condition was parsed
// against, which the parsed tree refers to.
struct VirtCond {
  VIRT_INFO vi;
  alignas(8) unsigned char schema[kRawSchemaSize];
  unsigned char names[kRawNamesSize];
  bool failed;  // the condition did not parse
};

// The catalog's name of an SQL type.
const char *sqltype_name(SQLType t);

// One system table of the SQL catalog opened in a database, with a record
// to fill or scan. Errors go out through the link's channel.
class SysTable {
 public:
  SysTable() = default;
  SysTable(const SysTable &) = delete;
  SysTable &operator=(const SysTable &) = delete;
  ~SysTable() { close(); }
  // Opens name in the database of owner (a table or database handle).
  VXDBRET open(VXHANDLE owner, const char *name, const char *shown = nullptr);
  VXDBRET close();
  VXHANDLE table() const { return t_; }
  VXHANDLE record() const { return r_; }
  bool has(const char *column) const;
  VXDBRET clear();
  void set(const char *column, const char *value);
  void set(const char *column, int64_t value);
  VXDBRET write();
  // The text of a column of the current record ("" when there is none).
  std::string get(const char *column) const;

 private:
  VXHANDLE t_ = nullptr, r_ = nullptr;
  bool open_ = false;
};

}  // namespace vxsql

#endif
