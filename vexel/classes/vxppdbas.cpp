// VXDatabase: owns a database handle of the record API under a session:
// connect, create, the table dictionary and the tables open at the moment.
#include "vexel/classes/vxppint.h"

namespace {

constexpr VXDBRET kNoEntry = 101;  // the engine's end of data: no (further) entry
constexpr int32_t kNameSize = 128;
constexpr int32_t kPathSize = 255;

// A database handle for the session, registered with this object. A failed
// registration frees the handle before the exception leaves: the object
// never existed, so its destructor will not.
VXHANDLE alloc_database(VXHANDLE session, void *self) {
  VXHANDLE d = vxdbAllocDatabase(session);
  if (!d) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate database handle");
  VXDBRET rc = vxdbSetDatabaseObjptr(d, self);
  if (rc != VXDBRET_OK) {
    vxdbFreeDatabase(d);
    VXPP_THROW(rc, "Can't initialize the object pointer");
  }
  return d;
}

VXTable *table_object(VXHANDLE t) {
  return t ? static_cast<VXTable *>(vxdbGetTableObjptr(t)) : nullptr;
}
VXString or_empty(const char *t) { return VXString(t ? t : ""); }

}  // namespace

VXDatabase::VXDatabase(const VXSession &Handle) : m_scanrec(0) {
  m_handle = alloc_database(Handle.GetHandle(), this);
}

VXDatabase::VXDatabase(const VXSession *Handle) : m_scanrec(0) {
  if (!Handle) VXPP_THROW(VXDBRET_NOTSESSION, "Invalid session handle");
  m_handle = alloc_database(Handle->GetHandle(), this);
}

VXDatabase::~VXDatabase() {
  if (m_handle) {
    vxdbFreeDatabase(m_handle);
    m_handle = nullptr;
  }
}

VXBOOL VXDatabase::IsActive() { return vxdbIsActiveDatabase(m_handle); }

void VXDatabase::Connect(const VXString &Name) {
  VXPP_CHECK(vxdbConnect(m_handle, Name.c_str()), "Can't connect to database");
}

void VXDatabase::Create(const VXString &Name, const VXString &Path) {
  VXPPTextCopy name(Name);
  VXPP_CHECK(vxdbCreateDatabase(m_handle, name.get(), Path.c_str()),
             "Can't create database");
}

void VXDatabase::Disconnect() {
  VXPP_CHECK(vxdbDisconnect(m_handle), "Can't disconnect database");
}

VXBOOL VXDatabase::FirstTable(VXString &Name, VXString &Path) {
  char name[kNameSize] = {0};
  char path[kPathSize] = {0};
  VXDBRET rc = vxdbFirstTable(m_handle, name, kNameSize, path, kPathSize);
  if (rc == VXDBRET_OK) {
    Name = name;
    Path = path;
    return 1;
  }
  if (rc == kNoEntry) {
    Name = "";
    Path = "";
    return 0;
  }
  VXPP_THROW(rc, "Can't retrieve table info");
}

VXBOOL VXDatabase::NextTable(VXString &Name, VXString &Path) {
  char name[kNameSize] = {0};
  char path[kPathSize] = {0};
  VXDBRET rc = vxdbNextTable(m_handle, name, kNameSize, path, kPathSize);
  if (rc == VXDBRET_OK) {
    Name = name;
    Path = path;
    return 1;
  }
  if (rc == kNoEntry) {
    Name = "";
    Path = "";
    return 0;
  }
  VXPP_THROW(rc, "Can't retrieve next table");
}

VXBOOL VXDatabase::FindTable(const VXString &Name, VXString &Path) {
  char path[kPathSize] = {0};
  VXDBRET rc = vxdbFindTable(m_handle, Name.c_str(), path, kPathSize);
  Path = "";
  if (rc == VXDBRET_OK) {
    Path = path;
    return 1;
  }
  if (rc == kNoEntry) return 0;
  VXPP_THROW(rc, "Can't retrieve table info");
}

// The dictionary entry's id comes through the record API's lookup by name:
// the dictionary behind the handle is not visible across the library
// boundary, and the entry just found is the one that name names.
VXBOOL VXDatabase::FindTable(const VXString &Name, VXString &Path, ULONG &uid) {
  if (!FindTable(Name, Path)) return 0;
  if (!m_handle) VXPP_THROW(VXDBRET_NOTDATABASE, "Not a valid database handle");
  uint32_t id = 0;
  VXPP_CHECK(vxdbGetTableUID(m_handle, Name.c_str(), &id), "Can't retrieve table UID");
  uid = id;
  return 1;
}

VXBOOL VXDatabase::FindTable(ULONG uid, VXString &Name, VXString &Path) {
  char name[kNameSize] = {0};
  char path[kPathSize] = {0};
  VXDBRET rc = vxdbFindTableByUID(m_handle, uid, name, kNameSize, path, kPathSize);
  if (rc == VXDBRET_OK) {
    Name = name;
    Path = path;
    return 1;
  }
  if (rc == kNoEntry) return 0;
  VXPP_THROW(rc, "Can't retrieve table info");
}

void VXDatabase::AddTable(const VXString &Name, const VXString &Path) {
  VXPP_CHECK(vxdbAddTable(m_handle, Name.c_str(), Path.c_str()), "Can't add table");
}

void VXDatabase::DeleteTable(const VXString &Name, const VXString &Password) {
  VXPP_CHECK(vxdbDeleteTable(m_handle, Name.c_str(), Password.c_str()), "Can't delete table");
}

void VXDatabase::DropTable(const VXString &Name) {
  VXPP_CHECK(vxdbDropTable(m_handle, Name.c_str()), "Can't delete table");
}

void VXDatabase::GetTableUID(const VXString &Name, ULONG &uid) {
  uint32_t id = 0;
  VXPP_CHECK(vxdbGetTableUID(m_handle, Name.c_str(), &id), "Can't retrieve table UID");
  uid = id;
}

VXTable *VXDatabase::GetFirstActive(VRLEN &ScanRec) {
  return table_object(vxdbGetFirstActiveTable(m_handle, &ScanRec));
}
VXTable *VXDatabase::GetFirstActive() { return GetFirstActive(m_scanrec); }
VXTable *VXDatabase::GetNextActive(VRLEN &ScanRec) {
  return table_object(vxdbGetNextActiveTable(m_handle, &ScanRec));
}
VXTable *VXDatabase::GetNextActive() { return GetNextActive(m_scanrec); }
VXTable *VXDatabase::FindActive(const VXString &Name) {
  return table_object(vxdbFindActiveTable(m_handle, Name.c_str()));
}
VXTable *VXDatabase::FindActive(ULONG uid) {
  return table_object(vxdbFindActiveTableByUID(m_handle, uid));
}

VXString VXDatabase::GetPath() { return or_empty(vxdbGetDatabasePath(m_handle)); }
VXString VXDatabase::GetName() { return or_empty(vxdbGetDatabaseName(m_handle)); }
void VXDatabase::CloseAll() { VXPP_CHECK(vxdbCloseAll(m_handle), "Close all tables failed"); }
NINT VXDatabase::GetTableCount() { return vxdbGetTableCount(m_handle); }
VXString VXDatabase::GetDefaultSqlTableOwner() {
  return or_empty(vxdbGetDefaultSqlTableOwner(m_handle));
}
void VXDatabase::SetDefaultSqlTableOwner(const VXString &owner) {
  VXPP_CHECK(vxdbSetDefaultSqlTableOwner(m_handle, owner.c_str()),
             "Set default Sql table owner failed");
}
VXBOOL VXDatabase::IsSQL() const { return vxdbIsSQLDatabase(m_handle); }
void VXDatabase::SetExclusive(VXBOOL flag) {
  VXPP_CHECK(vxdbSetDatabaseExclusive(m_handle, flag), "Can't set the exclusive flag");
}
VXBOOL VXDatabase::IsExclusive() const { return vxdbIsDatabaseExclusive(m_handle); }
void VXDatabase::RenameTable(const VXString &OldName, const VXString &NewName) {
  VXPP_CHECK(vxdbRenameTable(m_handle, OldName.c_str(), NewName.c_str()), "Can't rename table");
}
