// VXSession: owns a session handle of the record API: logon, settings,
// attachment, server role and time.
#include <string.h>

#include "vexel/classes/vxppint.h"
#include "vexel/vxsec.h"

namespace {
VXString text_or_empty(const char *t) { return VXString(t ? t : ""); }

constexpr VXDBRET kNoEntry = 101;  // the engine's end of data: no (further) entry
constexpr int32_t kNameSize = 128;
constexpr int32_t kPathSize = 255;

VXDatabase *database_object(VXHANDLE d) {
  return d ? static_cast<VXDatabase *>(vxdbGetDatabaseObjptr(d)) : nullptr;
}
}  // namespace

VXSession::VXSession(VXSESSION_TYPE SessionType) : m_scanrec(0) {
  m_handle = vxdbAllocSession(SessionType);
  if (!m_handle) VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to allocate a session handle.");
}

VXSession::~VXSession() {
  if (m_handle) {
    vxdbFreeSession(m_handle);
    m_handle = nullptr;
  }
}

VXDBRET VXSession::SetConfigurationFile(pTEXT cfgfil) {
  return vxdbSetConfigurationFile(nullptr, cfgfil);
}

// This library has no embedded engine to start: success, as the record
// API's own call answers.
VXDBRET VXSession::StartDatabaseEngine() {
  vxdbStartDatabaseEngine(nullptr);
  return VXDBRET_OK;
}

void VXSession::StopDatabaseEngine() { vxdbStopDatabaseEngine(nullptr); }

void VXSession::Logon(const VXString &dbEngine, const VXString &user, const VXString &password) {
  VXPP_CHECK(vxdbLogon(m_handle, dbEngine.c_str(), user.c_str(), password.c_str()),
             "Vexel logon error.");
}

void VXSession::Logout() { VXPP_CHECK(vxdbLogout(m_handle), "Vexel logout error."); }

void VXSession::Create(const VXString &dbEngine, const VXString &user, const VXString &password) {
  VXPP_CHECK(vxdbCreateSession(m_handle, dbEngine.c_str(), user.c_str(), password.c_str()),
             "Can't create a new session dictionary.");
}

VXString VXSession::GetServerName() const { return text_or_empty(vxdbGetServerName(m_handle)); }
VXString VXSession::GetUserLogonName() const {
  return text_or_empty(vxdbGetUserLogonName(m_handle));
}
VXString VXSession::GetPassword() const { return text_or_empty(vxdbGetUserPassword(m_handle)); }
NINT VXSession::GetParam(VXSESSION_PARAM ParamType) const {
  return vxdbGetSessionParams(m_handle, ParamType);
}
void VXSession::SetParam(VXSESSION_PARAM ParamType, NINT value) {
  VXPP_CHECK(vxdbSetSessionParams(m_handle, ParamType, value), "VXSession::SetParam error");
}
VXBOOL VXSession::IsActive() const { return vxdbIsActiveSession(m_handle); }
void VXSession::ResetFailOverState() const { vxdbResetFailOverState(m_handle); }
VXBOOL VXSession::GetFailOverState() const { return vxdbGetFailOverState(m_handle); }

void VXSession::SetClientLibraryOption(NINT Option, cpTEXT Value) {
  VXPP_CHECK(vxdbSetClientLibraryOption(m_handle, Option, Value), "Can't set library options");
}

void VXSession::SetCommProtocolOption(NINT Option, cpTEXT Value) {
  VXPP_CHECK(vxdbSetCommProtocolOption(m_handle, Option, Value),
             "Can't set communication protocol options");
}

VXBOOL VXSession::IsPrimaryServer() const {
  if (!m_handle || !vxdbGetSessionHandle(m_handle))
    VXPP_THROW(VXDBRET_NULARG, "Can't retrieve server role");
  if (!vxdbIsActiveSession(m_handle)) VXPP_THROW(VXDBRET_NOTACTIVE, "Can't retrieve server role");
  char buffer[4] = {0, 0, 0, 0};
  int16_t rc = GETNAM(0, buffer, 4, 141);
  if (rc != 0) VXPP_THROW((NINT)rc, "Can't retrieve server role");
  return buffer[0] == '1' && buffer[1] == '\0';
}

VXString VXSession::GetPath() {
  char buffer[256] = {0};
  VXPP_CHECK(vxdbGetSessionPath(m_handle, buffer, 255), "Can't get the session path");
  return VXString(buffer);
}

void VXSession::SetPath(VXString Path) {
  VXPP_CHECK(vxdbSetSessionPath(m_handle, Path.c_str()), "Can't set the session path");
}

VXBOOL VXSession::FirstDatabase(VXString &Name, VXString &Path) {
  Name = "";
  Path = "";
  char name[kNameSize] = {0};
  char path[kPathSize] = {0};
  VXDBRET rc = vxdbFirstDatabase(m_handle, name, kNameSize, path, kPathSize);
  if (rc == kNoEntry) return 0;
  if (rc != VXDBRET_OK) VXPP_THROW(rc, "Can't retrieve database info");
  Name = name;
  Path = path;
  return 1;
}

VXBOOL VXSession::NextDatabase(VXString &Name, VXString &Path) {
  char name[kNameSize] = {0};
  char path[kPathSize] = {0};
  VXDBRET rc = vxdbNextDatabase(m_handle, name, kNameSize, path, kPathSize);
  if (rc == kNoEntry) {
    Name = "";
    Path = "";
    return 0;
  }
  if (rc != VXDBRET_OK) VXPP_THROW(rc, "Can't retrieve database info");
  Name = name;
  Path = path;
  return 1;
}

VXBOOL VXSession::FindDatabase(const VXString &Name, VXString &Path) {
  char path[kPathSize] = {0};
  VXDBRET rc = vxdbFindDatabase(m_handle, Name.c_str(), path, kPathSize);
  if (rc == kNoEntry) return 0;
  if (rc != VXDBRET_OK) VXPP_THROW(rc, "Can't retrieve database info");
  Path = path;
  return 1;
}

VXBOOL VXSession::FindDatabase(const VXString &Name, VXString &Path, ULONG &uid) {
  if (!FindDatabase(Name, Path)) return 0;
  if (!m_handle) VXPP_THROW(VXDBRET_NOTSESSION, "Not a valid session handle");
  uint32_t id = 0;
  VXPP_CHECK(vxdbGetDatabaseUID(m_handle, Name.c_str(), &id), "Can't retrieve database UID");
  uid = id;
  return 1;
}

VXBOOL VXSession::FindDatabase(ULONG uid, VXString &Name, VXString &Path) {
  char name[kNameSize] = {0};
  char path[kPathSize] = {0};
  VXDBRET rc = vxdbFindDatabaseByUID(m_handle, uid, name, kNameSize, path, kPathSize);
  if (rc == kNoEntry) return 0;
  if (rc != VXDBRET_OK) VXPP_THROW(rc, "Can't retrieve database info");
  Name = name;
  Path = path;
  return 1;
}

void VXSession::DisconnectAll() {
  VXPP_CHECK(vxdbDisconnectAll(m_handle), "Error disconnecting from all databases");
}
void VXSession::CreateDatabase(const VXString &Name, const VXString &Path) {
  VXPPTextCopy name(Name);
  VXPP_CHECK(vxdbCreateDatabase(m_handle, name.get(), Path.c_str()),
             "Can't create database");
}
void VXSession::AddDatabase(const VXString &Name, const VXString &Path) {
  VXPPTextCopy name(Name), path(Path);
  VXPP_CHECK(vxdbAddDatabase(m_handle, name.get(), path.get()),
             "Can't add existing database");
}
void VXSession::DeleteDatabase(const VXString &Name) {
  VXPP_CHECK(vxdbDeleteDatabase(m_handle, Name.c_str()), "Can't delete database");
}
void VXSession::DropDatabase(const VXString &Name) {
  VXPPTextCopy name(Name);
  VXPP_CHECK(vxdbDropDatabase(m_handle, name.get()), "Can't drop database");
}
void VXSession::GetDatabaseUID(const VXString &Name, ULONG &uid) {
  uint32_t id = 0;
  VXPP_CHECK(vxdbGetDatabaseUID(m_handle, Name.c_str(), &id), "Can't retrieve database UID");
  uid = id;
}

VXDatabase *VXSession::GetFirstActive(VRLEN &ScanRec) {
  return database_object(vxdbGetFirstActiveDatabase(m_handle, &ScanRec));
}
VXDatabase *VXSession::GetFirstActive() { return GetFirstActive(m_scanrec); }
VXDatabase *VXSession::GetNextActive(VRLEN &ScanRec) {
  return database_object(vxdbGetNextActiveDatabase(m_handle, &ScanRec));
}
VXDatabase *VXSession::GetNextActive() { return GetNextActive(m_scanrec); }
VXDatabase *VXSession::FindActive(const VXString &Name) {
  return database_object(vxdbFindActiveDatabase(m_handle, Name.c_str()));
}
VXDatabase *VXSession::FindActive(ULONG uid) {
  return database_object(vxdbFindActiveDatabaseByUID(m_handle, uid));
}

void VXSession::SetLogonOnly(VXBOOL flag) {
  VXPP_CHECK(vxdbSetLogonOnly(m_handle, flag), "Can't set the logon only flag");
}
VXBOOL VXSession::GetLogonOnly() { return vxdbGetLogonOnly(m_handle); }
NINT VXSession::GetDatabaseCount() { return vxdbGetDatabaseCount(m_handle); }
void VXSession::SetSessionType(VXSESSION_TYPE SessionType) {
  VXPP_CHECK(vxdbSetSessionType(m_handle, SessionType), "Can't set the session type");
}
VXSESSION_TYPE VXSession::GetSessionType() { return vxdbGetSessionType(m_handle); }
void VXSession::SetCurrentNodeName(const VXString &NodeName) {
  VXPP_CHECK(vxdbSetCurrentNodeName(m_handle, NodeName.c_str()), "Can't set the current node name");
}
void VXSession::SetPathPrefix(const VXString &path) {
  VXPP_CHECK(vxdbSetPathPrefix(m_handle, path.c_str()), "Can't set the path prefix");
}
void VXSession::ClearPathPrefix() {
  VXPP_CHECK(vxdbClearPathPrefix(m_handle), "Can't clear the path prefix");
}
VXString VXSession::GetPathPrefix() { return text_or_empty(vxdbGetPathPrefix(m_handle)); }
VXBOOL VXSession::IsSQLServer() const { return vxdbIsSQLServer(m_handle); }
void VXSession::SetExclusive(VXBOOL flag) {
  VXPP_CHECK(vxdbSetSessionExclusive(m_handle, flag), "Can't set the exclusive flag");
}
VXBOOL VXSession::IsExclusive() const { return vxdbIsSessionExclusive(m_handle); }

void VXSession::Attach(VXBOOL isTransactionActive) {
  VXPP_CHECK(vxdbAttachSession(m_handle, nullptr, VXATTACH_CURRENT, isTransactionActive),
             "Can't attach to current session");
}

void VXSession::Attach(const VXString &vexelid, VXBOOL isTransactionActive) {
  VXPP_CHECK(
      vxdbAttachSession(m_handle, (void *)vexelid.c_str(), VXATTACH_VEXELID, isTransactionActive),
      "Can't attach to Vexel instance id");
}

void VXSession::Attach(const VXSession &Session) {
  VXPP_CHECK(vxdbAttachSession(m_handle, Session.m_handle, VXATTACH_SESSION, 0),
             "Can't attach to VexelDB session");
}

void VXSession::Detach() { VXPP_CHECK(vxdbDetachSession(m_handle), "Can't detach session"); }
VXATTACH_MODE VXSession::GetAttachMode() const { return vxdbGetAttachMode(m_handle); }

void VXSession::BeginImpersonation(NINT taskId) {
  VXPP_CHECK(vxdbBeginImpersonation(m_handle, taskId), "Can't begin impersonation");
}
void VXSession::EndImpersonation() {
  VXPP_CHECK(vxdbEndImpersonation(m_handle), "Can't end impersonation");
}

VXDateTime VXSession::ServerDateTime() {
  VXDATETIME dt = vxdbServerDateTime(m_handle);
  if (dt == 0)
    VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve current system date and time from server");
  return VXDateTime(dt);
}

void VXSession::SetLogPath(const VXString &path) {
  VXPP_CHECK(vxdbSetLogPath(m_handle, path.c_str()), "Can't set the log path");
}
void VXSession::SetStatusLogPath(const VXString &path) {
  VXPP_CHECK(vxdbSetStatusLogPath(m_handle, path.c_str()), "Can't set the log path");
}
void VXSession::SetTempPath(const VXString &path) {
  VXPP_CHECK(vxdbSetTempPath(m_handle, path.c_str()), "Can't set the temp path");
}
