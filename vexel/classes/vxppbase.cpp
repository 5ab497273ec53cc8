// VXBase: the operations every handle kind offers, each one record-API call
// on the object's handle.
#include "vexel/classes/vxppint.h"

VXBase::VXBase() : m_handle(nullptr) {}
VXBase::~VXBase() = default;

VXDBRET VXBase::GetError() {
  if (!m_handle) return VXDBRET_NULHANDLE;
  return vxdbGetError(m_handle);
}

void VXBase::SetError(VXDBRET code) {
  if (!m_handle) VXPP_THROW(VXDBRET_NULHANDLE, "Null handle detected in VXBase::SetError");
  vxdbSetError(m_handle, code);
}

void VXBase::ClearError() {
  if (!m_handle) VXPP_THROW(VXDBRET_NULHANDLE, "Null handle detected in VXBase::SetError");
  vxdbClearError(m_handle);
}

VXBOOL VXBase::IsTransActive() const { return vxdbIsTransActive(m_handle); }
void VXBase::Begin() { VXPP_CHECK(vxdbBegin(m_handle), "Can't begin a transaction."); }
void VXBase::Commit() { VXPP_CHECK(vxdbCommit(m_handle), "Can't commit a transaction."); }
void VXBase::Abort() { VXPP_CHECK(vxdbAbort(m_handle), "Can't abort a transaction."); }

NINT VXBase::SetSavePoint() {
  // The call answers a save point number, 0 on failure: the code is the
  // session's last error.
  NINT sp = vxdbSetSavePoint(m_handle);
  if (sp == 0) VXPP_THROW(GetError(), "Can't set save point");
  return sp;
}

void VXBase::RestoreSavePoint(NINT SavePoint) {
  VXPP_CHECK(vxdbRestoreSavePoint(m_handle, SavePoint), "Can't restore save point");
}

VXBOOL VXBase::IsLockActive() { return vxdbIsLockActive(m_handle); }
VXLOCK_MODE VXBase::GetLockMode() { return vxdbGetLockMode(m_handle); }
void VXBase::Lock(VXLOCK_MODE mode) { VXPP_CHECK(vxdbLock(m_handle, mode), "Lock failed"); }
void VXBase::Unlock() { Lock(VXLOCK_FREE); }
VXHANDLE VXBase::GetHandle() const { return m_handle; }
void VXBase::SetHandle(VXHANDLE Handle) { m_handle = Handle; }
NINT VXBase::GetHandleId() const { return _vxdbGetHandleId(m_handle); }
VXDATE_TYPE VXBase::GetDefDateType() const { return vxdbGetDefDateType(m_handle); }
VXTIME_TYPE VXBase::GetDefTimeType() const { return vxdbGetDefTimeType(m_handle); }

void VXBase::SetDefDateType(VXDATE_TYPE DateType) {
  VXPP_CHECK(vxdbSetDefDateType(m_handle, DateType), "Can't set the default date type");
}

void VXBase::SetDefTimeType(VXTIME_TYPE TimeType) {
  VXPP_CHECK(vxdbSetDefTimeType(m_handle, TimeType), "Can't set the default time type");
}

void VXBase::SetDefFloatFormat(const VXString &format) {
  VXPP_CHECK(vxdbSetDefFloatFormat(m_handle, format.c_str()), "Can't set the default float format");
}

VXString VXBase::GetDefFloatFormat() { return VXString(vxdbGetDefFloatFormat(m_handle)); }

pVOID VXBase::GetUserTag() {
  pVOID tag = nullptr;
  VXPP_CHECK(vxdbGetUserTag(m_handle, &tag), "Can't retrieve the user tag");
  return tag;
}

void VXBase::SetUserTag(pVOID tagptr) {
  VXPP_CHECK(vxdbSetUserTag(m_handle, tagptr), "Can't set the user tag");
}

VXKEEP_MODE VXBase::GetKeepLock() { return vxdbGetKeepLock(m_handle); }
void VXBase::SetKeepLock(VXKEEP_MODE mode) {
  VXPP_CHECK(vxdbSetKeepLock(m_handle, mode), "Can't set keep lock mode");
}
void VXBase::SwitchInstance() {
  VXPP_CHECK(vxdbSwitchInstance(m_handle), "Can't switch Vexel instance");
}

NINT VXBase::GetHandleType() {
  NINT kind = vxdbGetHandleType(m_handle);
  if (kind == 0) VXPP_THROW(VXDBRET_NULHANDLE, "Invalid handle type");
  return kind;
}

VXDB_TABLE_TYPE VXBase::GetTableType() { return vxdbGetTableType(m_handle); }
LONG VXBase::GetSystemConfig(NINT index) { return vxdbGetSystemConfig(nullptr, index); }
VXBEGIN_MODE VXBase::GetTransactionMode() { return (VXBEGIN_MODE)vxdbGetTransactionMode(m_handle); }
void VXBase::SetTransactionMode(VXBEGIN_MODE mode) {
  VXPP_CHECK(vxdbSetTransactionMode(m_handle, mode), "Can't set the transaction mode");
}
VXOPS_MODE VXBase::GetOperation() { return vxdbGetOperationState(m_handle); }
void VXBase::SetOperation(VXOPS_MODE mode, VXOPS_STATE state) {
  VXPP_CHECK(vxdbSetOperationState(m_handle, mode, state), "Can't set the operation state");
}
VXBOOL VXBase::GetAutoCommit() { return vxdbGetAutoCommit(m_handle); }
void VXBase::SetAutoCommit(VXBOOL flag) {
  VXPP_CHECK(vxdbSetAutoCommit(m_handle, flag), "Can't set auto commit state");
}
