// VXRecord: owns a record handle on an open table: navigation and searches
// that end quietly, writes and deletes, and the typed field access.
#include <string.h>

#include "vexel/classes/vxppint.h"

namespace {
// VXPP_FOUND alone gives this code a meaning of its own. A method that uses VXPP_CHECK throws it
// like any other failure, so pick the macro by whether running out of records is a normal answer
// for the call.
constexpr VXDBRET kEndOfData = 101;  // the engine's "no more records"
}  // namespace

// A search result: found, the end of the data (false), or a failure.
#define VXPP_FOUND(expr, msg)             \
  do {                                    \
    VXDBRET vxpp_rc_ = (expr);            \
    if (vxpp_rc_ == VXDBRET_OK) return 1; \
    if (vxpp_rc_ == kEndOfData) return 0; \
    VXPP_THROW(vxpp_rc_, msg);            \
  } while (0)

// A null from the API is thrown as VXDBRET_NOMEMORY whatever the cause, as there is no record
// handle yet on which to look up an error.
VXRecord::VXRecord(const VXTable &Handle) {
  m_handle = vxdbAllocRecord(Handle.GetHandle());
  if (!m_handle) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate record handle");
}

VXRecord::VXRecord(const VXTable *Handle) {
  // Tested before the dereference, so a null pointer gives VXDBRET_NOTTABLE. A table object whose
  // own handle is null isn't caught here; that handle goes on to vxdbAllocRecord.
  if (!Handle) VXPP_THROW(VXDBRET_NOTTABLE, "Invalid table handle");
  m_handle = vxdbAllocRecord(Handle->GetHandle());
  if (!m_handle) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate record handle");
}

// The copy gets a separate handle from vxdbDuplicateRecord, because the destructor frees m_handle
// and two objects sharing one would free it twice. The base is default-built and not copied, and
// the new handle is then stored in the body.
VXRecord::VXRecord(const VXRecord &Handle) : VXBase() {
  m_handle = vxdbDuplicateRecord(Handle.m_handle);
  if (!m_handle) VXPP_THROW(VXDBRET_NOMEMORY, "Can't duplicate record handle");
}

// Same duplication as the copy constructor, after a null test that throws VXDBRET_NOTRECORD.
VXRecord::VXRecord(const VXRecord *Handle) {
  if (!Handle) VXPP_THROW(VXDBRET_NOTRECORD, "Invalid record handle");
  m_handle = vxdbDuplicateRecord(Handle->m_handle);
  if (!m_handle) VXPP_THROW(VXDBRET_NOMEMORY, "Can't duplicate record handle");
}

// Frees the record handle and does nothing else: it makes no explicit call to unlock, to end a
// batch or to write pending changes, so callers who need those must make them first.
VXRecord::~VXRecord() {
  if (m_handle) {
    vxdbFreeRecord(m_handle);
    m_handle = nullptr;
  }
}

// Returns 1 when a record was reached, 0 at the end of the data, and throws for any other code. A
// scan can thus call First and then Next until one of them returns 0, with no exception to catch
// at the end.
VXBOOL VXRecord::First() {
  VXPP_FOUND(vxdbFirstRecord(m_handle), "Cant move to first record in table");
}
VXBOOL VXRecord::Last() {
  VXPP_FOUND(vxdbLastRecord(m_handle), "Cant move to last record in table");
}
VXBOOL VXRecord::Next() {
  VXPP_FOUND(vxdbNextRecord(m_handle), "Cant move to next record in table");
}
VXBOOL VXRecord::Prev() {
  VXPP_FOUND(vxdbPrevRecord(m_handle), "Cant move to prev record in table");
}
// A search without a match that reports the end-of-data code returns 0, so callers must test the
// result before they use the record.
VXBOOL VXRecord::Find(VXFIND_MODE FindMode) {
  VXPP_FOUND(vxdbFindRecord(m_handle, FindMode), "Error finding record");
}
// The target goes over as a bare pointer with no length, so the caller must supply a complete key
// for the index in use. BuildTargetKey below fills such a buffer.
VXBOOL VXRecord::FindTarget(pVOID target, VXFIND_MODE FindMode) {
  VXPP_FOUND(vxdbFindTarget(m_handle, target, FindMode), "Error finding record");
}

// These calls have no quiet outcome: any code but VXDBRET_OK throws, including the end-of-data
// code that the moves above turn into 0.
void VXRecord::Clear() { VXPP_CHECK(vxdbClearRecord(m_handle), "Can't clear record"); }
void VXRecord::Read() { VXPP_CHECK(vxdbReadRecord(m_handle), "Can't read record"); }
void VXRecord::Write() { VXPP_CHECK(vxdbWriteRecord(m_handle), "Can't write record"); }
void VXRecord::Delete() { VXPP_CHECK(vxdbDeleteRecord(m_handle), "Can't delete record"); }
void VXRecord::Reset() { VXPP_CHECK(vxdbResetRecord(m_handle), "Can't reset record buffer"); }
VXBOOL VXRecord::IsNew() const { return vxdbIsNewRecord(m_handle); }
NINT VXRecord::GetDefaultIndex() { return vxdbGetDefaultIndex(m_handle); }

// A null name comes back as an empty string, so the caller can't tell "no name" from "empty name"
// by the result.
VXString VXRecord::GetDefaultIndexName() {
  const char *name = vxdbGetDefaultIndexName(m_handle);
  return VXString(name ? name : "");
}

void VXRecord::SetDefaultIndex(NINT indexno) {
  VXPP_CHECK(vxdbSetDefaultIndex(m_handle, indexno), "Can't set the default index");
}

// The name is passed to the API directly and not first turned into a number, unlike the by-name
// field methods further down.
void VXRecord::SetDefaultIndex(const VXString &name) {
  VXPP_CHECK(vxdbSetDefaultIndexByName(m_handle, name.c_str()), "Can't set the default index name");
}

VXUINT64 VXRecord::GetRecordCount() {
  VXUBIGINT count = 0;
  VXPP_CHECK(vxdbGetRecordCount(m_handle, &count), "Can't retrieve the number of records in table");
  return count;
}

VXBOOL VXRecord::Compare(VXRecord *record) {
  // A null record is passed on as a null handle, which leaves it to the API to judge and gives a
  // code to throw. VXDBRET_DIFFERENT is an answer and returns 0; any other code but VXDBRET_OK
  // throws.
  VXDBRET rc = vxdbCompareRecords(GetHandle(), record ? record->GetHandle() : nullptr);
  if (rc == VXDBRET_OK) return 1;
  if (rc == VXDBRET_DIFFERENT) return 0;
  VXPP_THROW(rc, "Cannot compare records");
}

VXOFFSET VXRecord::GetRecordKeyPos() const {
  int64_t pos = 0;
  VXDBRET rc = vxdbGetRecordKeyPos(m_handle, &pos);
  if (rc != VXDBRET_OK)
    throw new VXException(rc, "Can't retrieve record position", __FILE__, __LINE__);
  return pos;
}

// The API takes the source handle first and the destination second, the reverse of vxdbNumberCopy.
// Swapping them would overwrite the caller's source.
void VXRecord::CopyBuffer(const VXRecord &source) {
  VXPP_CHECK(vxdbCopyRecordBuffer(source.m_handle, m_handle), "Can't copy record buffer");
}
void VXRecord::CopyBuffer(const VXRecord *source) {
  // The null test must come before the dereference that selects the reference overload.
  if (!source) VXPP_THROW(VXDBRET_NULARG, "Can't copy record buffer");
  CopyBuffer(*source);
}
VXBOOL VXRecord::IsEdited() const { return vxdbIsEditedRecord(m_handle); }
void VXRecord::SetNew(VXBOOL flag) {
  VXPP_CHECK(vxdbSetNewRecord(m_handle, flag), "Can't set the new record flag");
}
void VXRecord::SetEdited(VXBOOL flag) {
  VXPP_CHECK(vxdbSetEditedRecord(m_handle, flag), "Can't set the changed record flag");
}
// Gives out the raw buffer address. Changes made through it bypass the typed setters and their
// result checks.
pVOID VXRecord::GetRecordBuffer() { return vxdbGetRecordBuffer(m_handle); }
VXOFFSET VXRecord::GetRecordPos() const {
  int64_t pos = 0;
  VXPP_CHECK(vxdbGetRecordPos(m_handle, &pos), "Can't retrieve current record offset");
  return pos;
}
// SetRecordPos, SetRecordOffset and SeekRecord all take an offset but call three different API
// routines, so one can't simply stand in for another.
void VXRecord::SetRecordPos(VXOFFSET offset) {
  VXPP_CHECK(vxdbSetRecordPos(m_handle, offset), "Can't position record offset");
}
void VXRecord::SetRecordOffset(VXOFFSET offset) {
  VXPP_CHECK(vxdbSetRecordOffset(m_handle, offset), "Can't set the record offset");
}
void VXRecord::SeekRecord(VXOFFSET offset) {
  VXPP_CHECK(vxdbSeekRecord(m_handle, offset), "Can't seek to record offset");
}
VRLEN VXRecord::GetRecordLength() const { return vxdbGetRecordLength(m_handle); }
VRLEN VXRecord::GetRecordSize() const { return vxdbGetRecordSize(m_handle); }
// Stays the caller's job to end with RecordSetOff; no other method here does that.
void VXRecord::RecordSetOn(NINT siglen) {
  VXPP_CHECK(vxdbRecordSetOn(m_handle, siglen), "Can't activate the record set");
}
VXBOOL VXRecord::IsRecordSetOn() { return vxdbIsRecordSetOn(m_handle); }
void VXRecord::RecordSetOff() {
  VXPP_CHECK(vxdbRecordSetOff(m_handle), "Can't deactivate the record set");
}
void VXRecord::LockRecord(VXLOCK_MODE mode) {
  VXPP_CHECK(vxdbLockRecord(m_handle, mode), "Lock failed");
}
// Unlocking is a lock request with mode VXLOCK_FREE, so a failure here is reported with
// LockRecord's message, "Lock failed".
void VXRecord::UnlockRecord() { LockRecord(VXLOCK_FREE); }
VXLOCK_MODE VXRecord::GetRecordLock() { return (VXLOCK_MODE)vxdbGetRecordLock(m_handle); }
VXROWID VXRecord::GetRowid() {
  int64_t rowid = 0;
  VXPP_CHECK(vxdbGetRowid(m_handle, &rowid), "GetRowid failed");
  return rowid;
}
// Follows the same rule as Find: 1 if found, 0 at the end of the data, an exception otherwise.
VXBOOL VXRecord::FindRowid(VXROWID rowid, VXFIND_MODE FindMode) {
  VXPP_FOUND(vxdbFindRowid(m_handle, rowid, FindMode), "FindRowid failed");
}
void VXRecord::CndxCompile(const VXString &expression) {
  VXPP_CHECK(vxdbCndxCompile(m_handle, expression.c_str()), "CndxCompile failed");
}
// No expression is passed, so the call works on what the record handle holds from CndxCompile. A
// condition that is false returns 0 and one that is true returns 1; other codes, such as those for
// a failed evaluation, throw.
VXBOOL VXRecord::CndxEval() {
  VXDBRET rc = vxdbCndxEval(m_handle);
  if (rc == VXDBRET_OK) return 1;
  if (rc == VXDBRET_CNDXFALSE) return 0;
  VXPP_THROW(rc, "CndxEval failed");
}
void VXRecord::CndxFree() { vxdbCndxFree(m_handle); }
void VXRecord::CndxGetExpression(VXString &expression) {
  const char *text = vxdbCndxGetExpression(m_handle);
  // Both branches set the caller's string, so text left from an earlier use doesn't survive when
  // the record has no expression.
  if (text)
    expression = text;
  else
    expression.Empty();
}
// The buffer and its length are the caller's. The length goes by pointer, so the API can read the
// room given and write back the length of the key.
void VXRecord::BuildTargetKey(VXFIND_MODE FindMode, pVOID targetkey, VRLEN *targetlen) {
  VXPP_CHECK(vxdbBuildTargetKey(m_handle, FindMode, targetkey, targetlen), "BuildTargetKey failed");
}
// The percentage isn't checked for range here; a value the API rejects comes back as a code and
// throws.
void VXRecord::AtPercentile(NINT percent) {
  VXPP_CHECK(vxdbRecordAtPercentile(m_handle, percent), "AtPercentile failed");
}
// An estimate of 0 is an answer unless the session holds an error.
ULONG8 VXRecord::EstimateSpan(pVOID key1, pVOID key2) {
  ULONG8 span = vxdbEstimateSpan(m_handle, key1, key2);
  // A nonzero span returns before the error lookup, so an error code left on the handle can't turn
  // a real estimate into an exception.
  if (span != 0) return span;
  VXDBRET rc = vxdbGetError(m_handle);
  if (rc != VXDBRET_OK) VXPP_THROW(rc, "EstimateSpan failed");
  return 0;
}
// A negative count is the failure sign, so 0 is a valid answer for an index without entries.
LONG VXRecord::NumberOfKeyEntries(NINT index) {
  LONG n = vxdbNumberOfKeyEntries(m_handle, index);
  if (n < 0) VXPP_THROW(vxdbGetError(m_handle), "VXRecord::NumberOfKeyEntries failed");
  return n;
}
LONG VXRecord::NumberOfKeyEntries(const VXString &indexName) {
  return NumberOfKeyEntries(vxdbGetIndexNbrByName(m_handle, indexName.c_str()));
}
// Apart from SegCount nothing tells the API how large lRange, uRange and operators are, so the
// caller must build all three to match that count. RangeOff ends the range.
void VXRecord::RangeOn(NINT SegCount, pVOID lRange, pVOID uRange, NINT *operators) {
  VXPP_CHECK(vxdbRecordRangeOn(m_handle, SegCount, lRange, uRange, operators),
             "can't establish a new record range");
}
void VXRecord::RangeOff() {
  VXPP_CHECK(vxdbRecordRangeOff(m_handle), "can't terminate a record range");
}
VXBOOL VXRecord::IsRangeOn() { return vxdbIsRecordRangeOn(m_handle); }
void VXRecord::SwitchContext() {
  VXPP_CHECK(vxdbSwitchContext(m_handle), "can't switch ISAM context");
}
void VXRecord::SetFilter(const VXString &cndexpr) {
  VXPP_CHECK(vxdbFilterRecord(m_handle, cndexpr.c_str()), "FilterRecord failed");
}
VXBOOL VXRecord::IsFiltered() { return vxdbIsFilteredRecord(m_handle); }
// As in CndxGetExpression, a null text empties the caller's string, so an empty result means that
// no filter text was returned.
void VXRecord::GetFilter(VXString &cndexpr) {
  const char *text = vxdbGetFilter(m_handle);
  if (text)
    cndexpr = text;
  else
    cndexpr.Empty();
}
NINT VXRecord::GetErrorIndex() const { return vxdbGetErrorIndex(m_handle); }
// Jumping past the end is a normal answer and returns 0 if the API reports the end-of-data code;
// other failures throw.
VXBOOL VXRecord::JumpTo(LONG offset) {
  VXPP_FOUND(vxdbJumpToRecord(m_handle, offset), "Cannot Jump to record in table");
}

// ---- Field properties ----

VXBOOL VXRecord::IsNullField(NINT FieldNumber) { return vxdbIsNullField(m_handle, FieldNumber); }
// Resolves the name and calls the number overload, as the other by-name field methods do. An
// unknown name throws in GetFieldByName before the property is asked for.
VXBOOL VXRecord::IsNullField(const VXString &FieldName) {
  return IsNullField(GetFieldByName(FieldName));
}

VXString VXRecord::GetFieldName(NINT FieldNumber) {
  VXHANDLE f = vxdbGetField(m_handle, FieldNumber);
  // The error is read from the record handle because the field handle is null at this point.
  if (!f) VXPP_THROW(vxdbGetError(m_handle), "No such field");
  return VXString(vxdbGetFieldName(f));
}

VXDBTYPE VXRecord::GetFieldType(NINT FieldNumber) {
  VXHANDLE f = vxdbGetField(m_handle, FieldNumber);
  if (!f) VXPP_THROW(vxdbGetError(m_handle), "No such field");
  return vxdbGetFieldType(f);
}

VXDBTYPE VXRecord::GetFieldType(const VXString &FieldName) {
  return GetFieldType(GetFieldByName(FieldName));
}

// Turns a name into the field number that the number overloads take; 0 is valid and a negative
// result throws VXDBRET_NOSUCHFIELD. The by-name field methods repeat this lookup on every call,
// so a loop over many records can fetch the number once and use the number overloads.
NINT VXRecord::GetFieldByName(const VXString &FieldName) {
  NINT n = vxdbGetFieldNumberByName(m_handle, FieldName.c_str());
  if (n < 0) VXPP_THROW(VXDBRET_NOSUCHFIELD, "No such field");
  return n;
}

// Asks for the length of the field's data, whereas GetFieldSize asks for the size of the field.
// The text getters below size their buffers by this one.
VRLEN VXRecord::GetFieldLength(NINT FieldNumber) {
  return vxdbGetFieldDataLength(m_handle, FieldNumber);
}
VRLEN VXRecord::GetFieldSize(NINT FieldNumber) { return vxdbGetFieldSize(m_handle, FieldNumber); }
void VXRecord::ClearField(NINT FieldNumber) {
  VXPP_CHECK(vxdbClearField(m_handle, FieldNumber), "Can't clear field");
}

void VXRecord::ClearField(const VXString &FieldName) { ClearField(GetFieldByName(FieldName)); }
VXBOOL VXRecord::IsVariableField(NINT FieldNumber) {
  return vxdbIsVariableField(m_handle, FieldNumber);
}
VXBOOL VXRecord::IsVariableField(const VXString &FieldName) {
  return IsVariableField(GetFieldByName(FieldName));
}
VRLEN VXRecord::GetFieldLength(const VXString &FieldName) {
  return GetFieldLength(GetFieldByName(FieldName));
}
VRLEN VXRecord::GetFieldSize(const VXString &FieldName) {
  return GetFieldSize(GetFieldByName(FieldName));
}
VRLEN VXRecord::GetFieldOffset(NINT FieldNumber) {
  return vxdbGetFieldOffset(m_handle, FieldNumber);
}
VRLEN VXRecord::GetFieldOffset(const VXString &FieldName) {
  return GetFieldOffset(GetFieldByName(FieldName));
}
// Returns a bare pointer for the field, so the caller must know the field's type and length; no
// conversion takes place, in contrast to the typed getters.
pVOID VXRecord::GetFieldAddress(NINT FieldNumber) {
  return vxdbGetFieldAddress(m_handle, FieldNumber);
}
pVOID VXRecord::GetFieldAddress(const VXString &FieldName) {
  return GetFieldAddress(GetFieldByName(FieldName));
}

// ---- Typed getters ----

#define VXPP_GET(type, fn, msg) \
  type v = 0;                   \
  VXPP_CHECK(fn(m_handle, FieldNumber, &v), msg)

// The macro declares v with the type the API writes to and fills it, which is why the parameter
// must be called FieldNumber. On failure it throws, so the starting 0 can't be mistaken for field
// data.
VXBOOL VXRecord::GetFieldAsBool(NINT FieldNumber) {
  VXPP_GET(int32_t, vxdbGetFieldAsBool, "Can't get field data");
  return v;
}
VXBOOL VXRecord::GetFieldAsBool(const VXString &FieldName) {
  return GetFieldAsBool(GetFieldByName(FieldName));
}
VXSIGNED VXRecord::GetFieldAsSigned(NINT FieldNumber) {
  VXPP_GET(int32_t, vxdbGetFieldAsSigned, "Can't get field data");
  return v;
}
VXSIGNED VXRecord::GetFieldAsSigned(const VXString &FieldName) {
  return GetFieldAsSigned(GetFieldByName(FieldName));
}
VXUNSIGNED VXRecord::GetFieldAsUnsigned(NINT FieldNumber) {
  VXPP_GET(uint32_t, vxdbGetFieldAsUnsigned, "Can't get field data");
  return v;
}
// The API fills a raw VXDATE, which is then wrapped in the class type. The time, money, bigint and
// currency getters work the same way.
VXDate VXRecord::GetFieldAsDate(NINT FieldNumber) {
  VXPP_GET(VXDATE, vxdbGetFieldAsDate, "Can't get field data");
  return VXDate(v);
}
VXDate VXRecord::GetFieldAsDate(const VXString &FieldName) {
  return GetFieldAsDate(GetFieldByName(FieldName));
}
VXTime VXRecord::GetFieldAsTime(NINT FieldNumber) {
  VXPP_GET(VXTIME, vxdbGetFieldAsTime, "Can't get field data");
  return VXTime(v);
}
VXDateTime VXRecord::GetFieldAsDateTime(NINT FieldNumber) {
  VXPP_GET(VXDATETIME, vxdbGetFieldAsDateTime, "Can't get field data");
  return VXDateTime(v);
}
// The raw VXMONEY goes into the constructor that stores it without scaling, so a field value of
// 1250 hundredths becomes 12.50.
VXMoney VXRecord::GetFieldAsMoney(NINT FieldNumber) {
  VXPP_GET(VXMONEY, vxdbGetFieldAsMoney, "Can't get field data");
  return VXMoney(v);
}
VXFLOAT VXRecord::GetFieldAsFloat(NINT FieldNumber) {
  VXPP_GET(double, vxdbGetFieldAsFloat, "Can't get field data");
  return v;
}
VXBigint VXRecord::GetFieldAsBigint(NINT FieldNumber) {
  VXPP_GET(VXBIGINT, vxdbGetFieldAsBigint, "Can't get bigint field");
  return VXBigint(v);
}
VXCurrency VXRecord::GetFieldAsCurrency(NINT FieldNumber) {
  VXPP_GET(VXCURRENCY, vxdbGetFieldAsCurrency, "Can't get currency field");
  return VXCurrency(v);
}
#undef VXPP_GET

// Written out without VXPP_GET, since the number is set to zero by a call and not by "= 0". The
// returned VXNumber copies the value into its own block, so the local n may go out of scope.
VXNumber VXRecord::GetFieldAsNumber(NINT FieldNumber) {
  VXNUMBER n;
  vxdbNumberZero(&n);
  VXPP_CHECK(vxdbGetFieldAsNumber(m_handle, FieldNumber, &n), "Can't get number field");
  return VXNumber(&n);
}

// The text buffer holds the field's data length and a terminator, and at
// least 128 characters.
VXString VXRecord::GetFieldAsString(NINT FieldNumber) {
  VRLEN size = GetFieldLength(FieldNumber) + 1;
  // The floor matters for fields whose text is longer than their data: a 4-byte integer can need
  // 11 characters, as in -2147483648. A data length of 4 gives 5, raised to 129, while a length of
  // 500 gives 501 and is kept.
  if (size < 129) size = 129;
  VXString s;
  s.Alloc(size);
  VXPP_CHECK(vxdbGetFieldAsString(m_handle, FieldNumber, &s[0], size), "Can't get field data");
  return s;
}

VXString VXRecord::GetFieldAsString(const VXString &FieldName) {
  return GetFieldAsString(GetFieldByName(FieldName));
}

VXJsonString VXRecord::GetFieldAsJSON(NINT FieldNumber) {
  VRLEN size = GetFieldLength(FieldNumber) + 1;
  // Uses the same floor as GetFieldAsString, so short data still gets a buffer of 129. The text is
  // read into a plain VXString first and then assigned to the VXJsonString.
  if (size < 129) size = 129;
  VXString s;
  s.Alloc(size);
  VXPP_CHECK(vxdbGetFieldAsJSON(m_handle, FieldNumber, &s[0], size), "Can't get field data");
  VXJsonString j;
  j = s;
  return j;
}

// Fills the caller's blob through the handle from value.Get() and returns nothing, so a blob can
// be reused from call to call.
void VXRecord::GetFieldAsBlob(NINT FieldNumber, VXBlob &value) {
  VXPP_CHECK(vxdbGetFieldAsBlob(m_handle, FieldNumber, value.Get()), "Can't get field data");
}

// Reads the field as a signed integer and narrows it by a cast, without a range check. Char and
// short go through the signed getter, byte and word through the unsigned one.
TEXT VXRecord::GetFieldAsChar(NINT FieldNumber) { return (TEXT)GetFieldAsSigned(FieldNumber); }
// The cast keeps the low bits: with an 8-bit UTEXT a field value of 300 comes back as 44.
UTEXT VXRecord::GetFieldAsByte(NINT FieldNumber) { return (UTEXT)GetFieldAsUnsigned(FieldNumber); }
COUNT VXRecord::GetFieldAsShort(NINT FieldNumber) { return (COUNT)GetFieldAsSigned(FieldNumber); }
UCOUNT VXRecord::GetFieldAsWord(NINT FieldNumber) {
  return (UCOUNT)GetFieldAsUnsigned(FieldNumber);
}

// ---- Typed setters ----

void VXRecord::SetFieldAsBool(NINT FieldNumber, VXBOOL value) {
  VXPP_CHECK(vxdbSetFieldAsBool(m_handle, FieldNumber, value), "Can't set field data");
}
// The typed setters act on the record handle and don't call Write, so storing the record is a
// separate step for the caller. A value the API refuses comes back as a code and throws.
void VXRecord::SetFieldAsSigned(NINT FieldNumber, VXSIGNED value) {
  VXPP_CHECK(vxdbSetFieldAsSigned(m_handle, FieldNumber, value), "Can't set field data");
}
void VXRecord::SetFieldAsSigned(const VXString &FieldName, VXSIGNED value) {
  SetFieldAsSigned(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsUnsigned(NINT FieldNumber, VXUNSIGNED value) {
  VXPP_CHECK(vxdbSetFieldAsUnsigned(m_handle, FieldNumber, value), "Can't set field data");
}
// The class value is unwrapped to its raw form for the API, the reverse of what GetFieldAsDate
// does.
void VXRecord::SetFieldAsDate(NINT FieldNumber, const VXDate &value) {
  VXPP_CHECK(vxdbSetFieldAsDate(m_handle, FieldNumber, value.GetDate()), "Can't set field data");
}
void VXRecord::SetFieldAsDate(const VXString &FieldName, const VXDate &value) {
  SetFieldAsDate(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsTime(NINT FieldNumber, const VXTime &value) {
  VXPP_CHECK(vxdbSetFieldAsTime(m_handle, FieldNumber, value.GetTime()), "Can't set field data");
}
void VXRecord::SetFieldAsDateTime(NINT FieldNumber, const VXDateTime &value) {
  VXPP_CHECK(vxdbSetFieldAsDateTime(m_handle, FieldNumber, value.GetDateTime()),
             "Can't set field data");
}
// Passes the raw count of hundredths, so 12.50 goes over as 1250.
void VXRecord::SetFieldAsMoney(NINT FieldNumber, const VXMoney &value) {
  VXPP_CHECK(vxdbSetFieldAsMoney(m_handle, FieldNumber, value.AsMoney()), "Can't set field data");
}
void VXRecord::SetFieldAsFloat(NINT FieldNumber, VXFLOAT value) {
  VXPP_CHECK(vxdbSetFieldAsFloat(m_handle, FieldNumber, value), "Can't set field data");
}
void VXRecord::SetFieldAsString(NINT FieldNumber, const VXString &value) {
  VXPP_CHECK(vxdbSetFieldAsString(m_handle, FieldNumber, value.c_str()), "Can't set field data");
}
// Lets a plain character pointer reach the API without a VXString being built. A null pointer is
// passed on unchanged.
void VXRecord::SetFieldAsString(NINT FieldNumber, cpTEXT value) {
  VXPP_CHECK(vxdbSetFieldAsString(m_handle, FieldNumber, value), "Can't set field data");
}
void VXRecord::SetFieldAsString(const VXString &FieldName, const VXString &value) {
  SetFieldAsString(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsJSON(NINT FieldNumber, VXJSON value) {
  VXPP_CHECK(vxdbSetFieldAsJSON(m_handle, FieldNumber, value), "Can't set JSON field data");
}
void VXRecord::SetFieldAsJSON(NINT FieldNumber, const VXJsonString &value) {
  VXPP_CHECK(vxdbSetFieldAsJSON(m_handle, FieldNumber, value.c_str()), "Can't set JSON field data");
}
// The blob is a non-const reference because its handle is fetched with Get(); GetFieldAsBlob fills
// a blob the same way.
void VXRecord::SetFieldAsBlob(NINT FieldNumber, VXBlob &value) {
  VXPP_CHECK(vxdbSetFieldAsBlob(m_handle, FieldNumber, value.Get()), "Can't set field data");
}
void VXRecord::SetFieldAsBigint(NINT FieldNumber, const VXBigint &value) {
  VXPP_CHECK(vxdbSetFieldAsBigint(m_handle, FieldNumber, value.AsBigint()),
             "Can't set bigint field");
}
void VXRecord::SetFieldAsCurrency(NINT FieldNumber, const VXCurrency &value) {
  VXPP_CHECK(vxdbSetFieldAsCurrency(m_handle, FieldNumber, value.AsCurrency()),
             "Can't set currency field");
}
void VXRecord::SetFieldAsNumber(NINT FieldNumber, const VXNumber &value) {
  VXPP_CHECK(vxdbSetFieldAsNumber(m_handle, FieldNumber, value.AsNumber()),
             "Can't set number field");
}
// Widens the small value and uses the signed setter, so failures are thrown there. Pairs with
// GetFieldAsChar, which narrows again.
void VXRecord::SetFieldAsChar(NINT FieldNumber, TEXT value) {
  SetFieldAsSigned(FieldNumber, value);
}
void VXRecord::SetFieldAsByte(NINT FieldNumber, UTEXT value) {
  SetFieldAsUnsigned(FieldNumber, value);
}
void VXRecord::SetFieldAsShort(NINT FieldNumber, COUNT value) {
  SetFieldAsSigned(FieldNumber, value);
}
// Takes the unsigned route, so values in the upper half of a UCOUNT aren't turned negative on the
// way.
void VXRecord::SetFieldAsWord(NINT FieldNumber, UCOUNT value) {
  SetFieldAsUnsigned(FieldNumber, value);
}

// ---- By name: the number first, then the number overload ----

TEXT VXRecord::GetFieldAsChar(const VXString &FieldName) {
  // Two steps can throw: the name lookup with VXDBRET_NOSUCHFIELD, then the read with the API's
  // own code.
  return GetFieldAsChar(GetFieldByName(FieldName));
}
UTEXT VXRecord::GetFieldAsByte(const VXString &FieldName) {
  return GetFieldAsByte(GetFieldByName(FieldName));
}
COUNT VXRecord::GetFieldAsShort(const VXString &FieldName) {
  return GetFieldAsShort(GetFieldByName(FieldName));
}
UCOUNT VXRecord::GetFieldAsWord(const VXString &FieldName) {
  return GetFieldAsWord(GetFieldByName(FieldName));
}
VXUNSIGNED VXRecord::GetFieldAsUnsigned(const VXString &FieldName) {
  return GetFieldAsUnsigned(GetFieldByName(FieldName));
}
VXTime VXRecord::GetFieldAsTime(const VXString &FieldName) {
  return GetFieldAsTime(GetFieldByName(FieldName));
}
VXDateTime VXRecord::GetFieldAsDateTime(const VXString &FieldName) {
  return GetFieldAsDateTime(GetFieldByName(FieldName));
}
VXMoney VXRecord::GetFieldAsMoney(const VXString &FieldName) {
  return GetFieldAsMoney(GetFieldByName(FieldName));
}
VXFLOAT VXRecord::GetFieldAsFloat(const VXString &FieldName) {
  return GetFieldAsFloat(GetFieldByName(FieldName));
}
VXJsonString VXRecord::GetFieldAsJSON(const VXString &FieldName) {
  return GetFieldAsJSON(GetFieldByName(FieldName));
}
VXBigint VXRecord::GetFieldAsBigint(const VXString &FieldName) {
  return GetFieldAsBigint(GetFieldByName(FieldName));
}
VXCurrency VXRecord::GetFieldAsCurrency(const VXString &FieldName) {
  return GetFieldAsCurrency(GetFieldByName(FieldName));
}
// The result owns its own block, so it stays valid after the record moves on or is destroyed.
VXNumber VXRecord::GetFieldAsNumber(const VXString &FieldName) {
  return GetFieldAsNumber(GetFieldByName(FieldName));
}
void VXRecord::GetFieldAsBlob(const VXString &FieldName, VXBlob &value) {
  GetFieldAsBlob(GetFieldByName(FieldName), value);
}
// If the name is unknown, the lookup throws before the setter runs and no field is touched. The
// other by-name setters behave alike.
void VXRecord::SetFieldAsBool(const VXString &FieldName, VXBOOL value) {
  SetFieldAsBool(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsChar(const VXString &FieldName, TEXT value) {
  SetFieldAsChar(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsByte(const VXString &FieldName, UTEXT value) {
  SetFieldAsByte(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsShort(const VXString &FieldName, COUNT value) {
  SetFieldAsShort(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsWord(const VXString &FieldName, UCOUNT value) {
  SetFieldAsWord(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsUnsigned(const VXString &FieldName, VXUNSIGNED value) {
  SetFieldAsUnsigned(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsTime(const VXString &FieldName, const VXTime &value) {
  SetFieldAsTime(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsDateTime(const VXString &FieldName, const VXDateTime &value) {
  SetFieldAsDateTime(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsMoney(const VXString &FieldName, const VXMoney &value) {
  SetFieldAsMoney(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsFloat(const VXString &FieldName, VXFLOAT value) {
  SetFieldAsFloat(GetFieldByName(FieldName), value);
}
// Keeps the character pointer as it is down to the number overload for cpTEXT, where the VXString
// version passes the string object.
void VXRecord::SetFieldAsString(const VXString &FieldName, cpTEXT value) {
  SetFieldAsString(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsJSON(const VXString &FieldName, VXJSON value) {
  SetFieldAsJSON(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsBlob(const VXString &FieldName, VXBlob &value) {
  SetFieldAsBlob(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsBigint(const VXString &FieldName, const VXBigint &value) {
  SetFieldAsBigint(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsCurrency(const VXString &FieldName, const VXCurrency &value) {
  SetFieldAsCurrency(GetFieldByName(FieldName), value);
}
void VXRecord::SetFieldAsNumber(const VXString &FieldName, const VXNumber &value) {
  SetFieldAsNumber(GetFieldByName(FieldName), value);
}

// ---- batches ----

namespace {
// NextInBatch alone tests for this code, and it differs from kEndOfData, so VXPP_FOUND would throw
// it as a failure.
constexpr VXDBRET kBatchEnd = 428;  // the engine's "the batch has no further record"
}  // namespace

LONG VXRecord::BatchLoaded() const { return vxdbBatchLoaded(m_handle); }
LONG VXRecord::BatchLocked() const { return vxdbBatchLocked(m_handle); }
LONG VXRecord::BatchTotal() const { return vxdbBatchTotal(m_handle); }
VXBATCH_MODE VXRecord::BatchMode() const { return vxdbBatchMode(m_handle); }
VXBOOL VXRecord::IsBatchActive() const { return vxdbIsBatchActive(m_handle); }
void VXRecord::EndBatch() { VXPP_CHECK(vxdbEndBatch(m_handle), "VXRecord::EndBatch failed"); }
void VXRecord::InsertBatch() {
  VXPP_CHECK(vxdbInsertBatch(m_handle), "VXRecord::InsertBatch failed");
}
// Throws for every code but VXDBRET_OK, so running out of records in the batch is an exception
// here. Use NextInBatch where that is the expected end.
void VXRecord::NextBatch() { VXPP_CHECK(vxdbNextBatch(m_handle), "VXRecord::NextBatch failed"); }
// Calls the same API routine as NextBatch but returns 0 when the batch has no further record. A
// loop can run while it returns 1 and still sees real failures as exceptions.
VXBOOL VXRecord::NextInBatch() {
  VXDBRET rc = vxdbNextBatch(m_handle);
  if (rc == VXDBRET_OK) return 1;
  if (rc == kBatchEnd) return 0;
  VXPP_THROW(rc, "VXRecord::NextInBatch failed");
}
// Sets up the batch that NextBatch, NextInBatch and InsertBatch then work on; EndBatch closes it.
// Neither length is checked here before it goes to the API.
void VXRecord::SetBatch(VXBATCH_MODE mode, VRLEN targetLen, VRLEN bufferLen) {
  VXPP_CHECK(vxdbSetBatch(m_handle, mode, targetLen, bufferLen), "VXRecord::SetBatch failed");
}

// ---- full-text search ----

void VXRecord::SetDefaultFullTextIndex(NINT indexno) {
  VXPP_CHECK(vxdbSetDefaultFTI(m_handle, indexno), "Can't set the default Full Text index");
}
// The option argument is fixed at 0, so callers can't choose another through this class. The query
// is a non-const reference and needs a named VXString, though just its text is read.
void VXRecord::FullTextSearchOn(VXString &query) {
  VXPP_CHECK(vxdbFTSearchOn(m_handle, query.c_str(), 0), "Can't set Full Text Search criteria");
}
VXBOOL VXRecord::IsFullTextSearchOn() { return vxdbIsFTSearchOn(m_handle); }
void VXRecord::FullTextSearchOff() {
  VXPP_CHECK(vxdbFTSearchOff(m_handle), "Can't turn off Full Text Search criteria");
}
// Both results are written through the caller's pointers, which are passed on without a null test
// here.
void VXRecord::GetFullTextSearchErrorDetails(pNINT error, pNINT position) {
  VXPP_CHECK(vxdbGetFTSErrorDetails(m_handle, error, position),
             "Can't turn off Full Text Search criteria");
}
