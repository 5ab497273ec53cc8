// VXTable: owns a table handle of the record API: names, create, open and
// close, the definition of fields, indexes and segments, and the changes
// to an open table's files.
#include "vexel/classes/vxppint.h"

namespace {

// A table handle for the owner, registered with this object. A failed
// registration frees the handle before the exception leaves: the object
// never existed, so its destructor will not.
VXHANDLE alloc_table(VXHANDLE owner, void *self) {
  // Without a handle there is nothing to ask for the last error, so a null is reported as lack of
  // memory.
  VXHANDLE t = vxdbAllocTable(owner);
  if (!t) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate table handle");
  // self is the address of a VXTable whose constructor is still running, so its m_handle is not
  // set yet at this point.
  VXDBRET rc = vxdbSetTableObjptr(t, self);
  if (rc != VXDBRET_OK) {
    vxdbFreeTable(t);
    // rc was saved before the handle was freed, so the exception carries the registration's own
    // code.
    VXPP_THROW(rc, "Can't initialize the object pointer");
  }
  return t;
}

}  // namespace

// Database and session differ only in the handle they pass as owner; alloc_table does the rest for
// all four constructors.
VXTable::VXTable(const VXDatabase &Handle) { m_handle = alloc_table(Handle.GetHandle(), this); }
VXTable::VXTable(const VXSession &Handle) { m_handle = alloc_table(Handle.GetHandle(), this); }

VXTable::VXTable(const VXDatabase *Handle) {
  // The pointer forms test for null before they dereference, and each has its own code, so a
  // caller can tell a missing database from a missing session.
  if (!Handle) VXPP_THROW(VXDBRET_NOTDATABASE, "Invalid database handle");
  m_handle = alloc_table(Handle->GetHandle(), this);
}

VXTable::VXTable(const VXSession *Handle) {
  if (!Handle) VXPP_THROW(VXDBRET_NOTSESSION, "Invalid session handle");
  m_handle = alloc_table(Handle->GetHandle(), this);
}

// Nothing is thrown from here: an exception leaving a destructor would end the program.
VXTable::~VXTable() {
  if (m_handle) {
    vxdbFreeTable(m_handle);
    m_handle = nullptr;
  }
}

VXBOOL VXTable::IsActive() const { return vxdbIsActiveTable(m_handle); }

// A missing name is an error, thrown as VXDBRET_NOTTABLE, while GetPath turns a missing path into
// "". A caller of GetPath therefore can't tell an unset path from one that couldn't be read.
VXString VXTable::GetName() const {
  const char *name = vxdbGetTableName(m_handle);
  if (!name) VXPP_THROW(VXDBRET_NOTTABLE, "Can't get the table name");
  return VXString(name);
}

VXString VXTable::GetPath() const {
  const char *path = vxdbGetTablePath(m_handle);
  return VXString(path ? path : "");
}

// A null VXString reaches the record API as a null pointer and an empty one as "". The other
// methods here that pass c_str() straight on keep the same difference; SetOwner does not.
void VXTable::SetPath(const VXString &Path) {
  VXPP_CHECK(vxdbSetTablePath(m_handle, Path.c_str()), "Can't set the table path");
}

void VXTable::Create(const VXString &Name, VXCREATE_MODE CreateMode) {
  VXPP_CHECK(vxdbCreateTable(m_handle, Name.c_str(), CreateMode), "Can't create table");
}

void VXTable::Open(const VXString &Name, VXOPEN_MODE OpenMode) {
  VXPP_CHECK(vxdbOpenTable(m_handle, Name.c_str(), OpenMode), "Can't open table");
}

void VXTable::Close() { VXPP_CHECK(vxdbCloseTable(m_handle), "Can't close table"); }
VRLEN VXTable::GetFieldCount() const { return vxdbGetTableFieldCount(m_handle); }

// Calls that return a handle signal failure with null and carry no code, so the code is fetched
// from this table's handle straight after the call. Another call on m_handle between the two could
// replace it. The lookups and additions below follow the same pattern.
VXField VXTable::AddField(const VXString &Name, VXDBTYPE Type, VRLEN Length) {
  VXHANDLE f = vxdbAddField(m_handle, Name.c_str(), Type, Length);
  if (!f) VXPP_THROW(vxdbGetError(m_handle), "Cant add new field to table");
  return VXField(f);
}

// The position is a field number here; the overload further down takes the name of a field instead
// and leaves that lookup to the record API.
VXField VXTable::InsertField(NINT BeforeField, const VXString &Name, VXDBTYPE Type, VRLEN Length) {
  VXHANDLE f = vxdbInsField(m_handle, BeforeField, Name.c_str(), Type, Length);
  if (!f) VXPP_THROW(vxdbGetError(m_handle), "Cant insert new field to table");
  return VXField(f);
}

void VXTable::DelField(NINT FieldNumber) {
  VXPP_CHECK(vxdbDelField(m_handle, FieldNumber), "Cant delete field from table");
}

void VXTable::DelField(const VXString &FieldName) {
  VXPP_CHECK(vxdbDelFieldByName(m_handle, FieldName.c_str()), "Cant delete field from table");
}

VXField VXTable::GetField(NINT FieldNumber) const {
  VXHANDLE f = vxdbGetField(m_handle, FieldNumber);
  if (!f) VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve field");
  return VXField(f);
}

VXField VXTable::GetField(const VXString &FieldName) const {
  VXHANDLE f = vxdbGetFieldByName(m_handle, FieldName.c_str());
  if (!f) VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve field");
  return VXField(f);
}

NINT VXTable::GetFieldNumber(const VXString &FieldName) const {
  NINT n = vxdbGetFieldNumber(m_handle, FieldName.c_str());
  // Only a negative number means failure; 0 is passed on as a valid field number.
  if (n < 0) VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve the field number");
  return n;
}

VRLEN VXTable::GetIndexCount() const { return vxdbGetTableIndexCount(m_handle); }

VXIndex VXTable::AddIndex(const VXString &name, VXDBKEY KeyType, VXBOOL AllowDuplicates,
                          VXBOOL NullFlag) {
  VXHANDLE i = vxdbAddIndex(m_handle, name.c_str(), KeyType, AllowDuplicates, NullFlag);
  if (!i) VXPP_THROW(vxdbGetError(m_handle), "Can't add new index to table");
  return VXIndex(i);
}

// Takes the index's number; the overload by name finds the number first and then comes here.
void VXTable::DelIndex(NINT IndexNumber) {
  VXPP_CHECK(vxdbDelIndex(m_handle, IndexNumber), "Can't delete index");
}

VXIndex VXTable::GetIndex(NINT IndexNumber) {
  VXHANDLE i = vxdbGetIndex(m_handle, IndexNumber);
  if (!i) VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve index");
  return VXIndex(i);
}

VXIndex VXTable::GetIndex(const VXString &name) {
  VXHANDLE i = vxdbGetIndexByName(m_handle, name.c_str());
  if (!i) VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve index");
  return VXIndex(i);
}

// The segment family: the index is resolved first, then the field, and the
// index's own operation adds the segment; a failed lookup changes nothing.
VXSegment VXTable::GetSegment(const VXIndex &pIndex, VRLEN SegNumber) {
  // pIndex comes in as const, so the work is done through a non-const copy of it. Nothing here
  // checks that it belongs to this table.
  VXIndex index(pIndex);
  return index.GetSegment(SegNumber);
}

VXSegment VXTable::AddSegment(const VXIndex &pIndex, const VXField &pField, VXSEG_MODE SegMode) {
  VXIndex index(pIndex);
  return index.AddSegment(pField, SegMode);
}

VXSegment VXTable::AddSegment(const VXIndex &pIndex, const VXString &FieldName,
                              VXSEG_MODE SegMode) {
  VXIndex index(pIndex);
  // The field is looked up in this table, whichever table pIndex came from, and a missing one
  // throws before AddSegment is reached.
  return index.AddSegment(GetField(FieldName), SegMode);
}

VXSegment VXTable::AddSegment(const VXIndex &pIndex, NINT FieldNumber, VXSEG_MODE SegMode) {
  VXIndex index(pIndex);
  return index.AddSegment(GetField(FieldNumber), SegMode);
}

VXSegment VXTable::AddSegment(NINT IndexNbr, NINT FieldNbr, VXSEG_MODE SegMode) {
  // When both numbers are wrong, the caller sees "Can't retrieve index", since the field lookup is
  // never reached.
  VXIndex index = GetIndex(IndexNbr);
  return index.AddSegment(GetField(FieldNbr), SegMode);
}

VXSegment VXTable::AddSegment(const VXString &IndexName, const VXString &FieldName,
                              VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexName);
  return index.AddSegment(GetField(FieldName), SegMode);
}

namespace {
// A text the table must have: none throws 4013 with the message.
VXString required(const char *text, const char *msg) {
  if (!text) VXPP_THROW(VXDBRET_NOTTABLE, msg);
  return VXString(text);
}
// For texts a table may lack: the caller gets "" and never a null string, but can't tell "not set"
// from a failed lookup. required above is for those whose absence is an error.
VXString or_empty(const char *text) { return VXString(text ? text : ""); }
}  // namespace

VXString VXTable::GetDataExtension() const {
  return required(vxdbGetTableExtension(m_handle), "Can't get the table data file extension");
}
VXString VXTable::GetIndexExtension() const {
  return required(vxdbGetIndexExtension(m_handle), "Can't get the table index file extension");
}
// The mode comes back as a plain number and is cast without a check, so a value outside the
// enumeration would pass through as it is. GetCreateMode does the same.
VXOPEN_MODE VXTable::GetOpenMode() const { return (VXOPEN_MODE)vxdbGetTableOpenMode(m_handle); }
VXCREATE_MODE VXTable::GetCreateMode() const {
  return (VXCREATE_MODE)vxdbGetTableCreateMode(m_handle);
}
NINT VXTable::GetDataDefaultExtentSize() const {
  return vxdbGetTableDefaultDataExtentSize(m_handle);
}
NINT VXTable::GetIndexDefaultExtentSize() const {
  return vxdbGetTableDefaultIndexExtentSize(m_handle);
}
NINT VXTable::GetDataFirstExtentSize() const { return vxdbGetTableFirstDataExtentSize(m_handle); }
NINT VXTable::GetIndexFirstExtentSize() const { return vxdbGetTableFirstIndexExtentSize(m_handle); }
// A table without a password gives "", not an exception; the same goes for the group id and,
// further down, the owner.
VXString VXTable::GetPassword() const { return or_empty(vxdbGetTablePassword(m_handle)); }
VXString VXTable::GetGroupid() const { return or_empty(vxdbGetTableGroupid(m_handle)); }
// The number is handed on as it comes, so a failure would not show as an exception here;
// SetPermission, by contrast, checks its status.
LONG VXTable::GetPermission() const { return vxdbGetTablePermission(m_handle); }
void VXTable::SetDataExtension(const VXString &Ext) {
  VXPP_CHECK(vxdbSetTableExtension(m_handle, Ext.c_str()), "Can't set the table Extension");
}
void VXTable::SetIndexExtension(const VXString &Ext) {
  VXPP_CHECK(vxdbSetIndexExtension(m_handle, Ext.c_str()),
             "Can't set the table index file Extension");
}
void VXTable::SetDataDefaultExtentSize(NINT size) {
  VXPP_CHECK(vxdbSetTableDefaultDataExtentSize(m_handle, size),
             "Can't set the table data file default extent size");
}
void VXTable::SetIndexDefaultExtentSize(NINT size) {
  VXPP_CHECK(vxdbSetTableDefaultIndexExtentSize(m_handle, size),
             "Can't set the table index file default extent size");
}
void VXTable::SetDataFirstExtentSize(NINT size) {
  VXPP_CHECK(vxdbSetTableFirstDataExtentSize(m_handle, size),
             "Can't set the table data file first extent size");
}
void VXTable::SetIndexFirstExtentSize(NINT size) {
  VXPP_CHECK(vxdbSetTableFirstIndexExtentSize(m_handle, size),
             "Can't set the table index file first extent size");
}
void VXTable::SetPassword(const VXString &Password) {
  VXPP_CHECK(vxdbSetTablePassword(m_handle, Password.c_str()), "Can't set the table password");
}
void VXTable::SetGroupid(const VXString &Groupid) {
  VXPP_CHECK(vxdbSetTableGroupid(m_handle, Groupid.c_str()), "Can't set the table groupid");
}
void VXTable::SetPermission(LONG Permmask) {
  VXPP_CHECK(vxdbSetTablePermission(m_handle, Permmask), "Can't set the table permission mask");
}

// Both names go to the record API in one call, so an unknown BeforeField and a bad new field come
// back the same way: as a null handle, with the reason in the table's last error.
VXField VXTable::InsertField(const VXString &BeforeField, const VXString &Name, VXDBTYPE Type,
                             VRLEN Length) {
  VXHANDLE f = vxdbInsFieldByName(m_handle, BeforeField.c_str(), Name.c_str(), Type, Length);
  if (!f) VXPP_THROW(vxdbGetError(m_handle), "Cant add a new field to table");
  return VXField(f);
}

void VXTable::MoveField(NINT FieldNumber, NINT newNumber) {
  VXPP_CHECK(vxdbMoveField(vxdbGetField(m_handle, FieldNumber), newNumber), "Cant move field");
}

void VXTable::MoveField(const VXString &FieldName, NINT newNumber) {
  // An unknown name ends here with "Can't retrieve field", before any move is tried.
  VXField f = GetField(FieldName);
  VXPP_CHECK(vxdbMoveField(f.GetHandle(), newNumber), "Cant move field");
}

void VXTable::DelIndex(const VXString &IndexName) {
  // The lookup signals an unknown name with a negative number. It is thrown as VXDBRET_NOSUCHINDEX
  // instead of the table's last error, so callers can rely on that one code.
  NINT n = vxdbGetIndexNbrByName(m_handle, IndexName.c_str());
  if (n < 0) VXPP_THROW(VXDBRET_NOSUCHINDEX, "Can't delete index");
  // n is a number, so this picks the overload by number and does not call itself.
  DelIndex(n);
}

void VXTable::DelSegment(NINT IndexNumber, NINT SegNumber) {
  // GetIndex throws for an unknown index, so DelSegment runs only on one that was found.
  GetIndex(IndexNumber).DelSegment(SegNumber);
}
void VXTable::DelSegment(const VXString &IndexName, NINT SegNumber) {
  GetIndex(IndexName).DelSegment(SegNumber);
}

void VXTable::ResetAll() { VXPP_CHECK(vxdbResetAll(m_handle), "Reset all record buffers failed"); }
VXBOOL VXTable::HasNullFieldSupport() { return vxdbHasNullFieldSupport(m_handle); }

VXIndex VXTable::GetIndexByUID(ULONG uid) {
  VXHANDLE i = vxdbGetIndexByUID(m_handle, uid);
  if (!i) VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve index");
  return VXIndex(i);
}

VXBOOL VXTable::HasDelField() { return vxdbHasDelField(m_handle); }
// Both characters come back through the caller's own variables. On failure an exception leaves,
// and the variables should not be relied on.
void VXTable::GetPadChar(TEXT &Padchar, TEXT &Dmlchar) {
  VXPP_CHECK(vxdbGetPadChar(m_handle, &Padchar, &Dmlchar), "GetPadChar failed");
}
void VXTable::SetPadChar(NINT padchar, NINT dmlchar) {
  // The parameters are wider than a character, and the casts keep only the low byte: 0x120 would
  // be stored as 0x20.
  VXPP_CHECK(vxdbSetPadChar(m_handle, (char)padchar, (char)dmlchar), "SetPadChar failed");
}
void VXTable::UpdatePadChar(NINT padchar, NINT dmlchar, VXBOOL rebuild) {
  VXPP_CHECK(vxdbUpdatePadChar(m_handle, (char)padchar, (char)dmlchar, rebuild),
             "UpdatePadChar failed");
}

NINT VXTable::GetDatno() {
  NINT n = vxdbGetDatno(m_handle);
  // A negative number is the failure mark and 0 is returned as valid. The code comes from the
  // object's GetError, not from the number itself. Both GetIdxno forms work the same way.
  if (n < 0) VXPP_THROW(GetError(), "can't retrieve datno");
  return n;
}
NINT VXTable::GetIdxno(NINT index) {
  NINT n = vxdbGetIdxnoByNumber(m_handle, index);
  if (n < 0) VXPP_THROW(GetError(), "can't retrieve idxno");
  return n;
}
NINT VXTable::GetIdxno(const VXString &IndexName) {
  NINT n = vxdbGetIdxnoByName(m_handle, IndexName.c_str());
  if (n < 0) VXPP_THROW(GetError(), "can't retrieve idxno");
  return n;
}

void VXTable::ClearAllFieldDefaultValue() {
  VXPP_CHECK(vxdbClearAllFieldDefaultValue(m_handle), "Can't clear all field default value");
}
void VXTable::Detach() { VXPP_CHECK(vxdbDetachTable(m_handle), "Can't detach table"); }
VXString VXTable::GetOwner() const { return or_empty(vxdbGetTableOwner(m_handle)); }
void VXTable::SetOwner(const VXString &owner) {
  // Null and empty both go down as a null pointer, so SetOwner("") and SetOwner with a null string
  // ask for the same thing.
  VXPP_CHECK(vxdbSetTableOwner(m_handle, owner.IsEmpty() ? nullptr : owner.c_str()),
             "Can't set table owner");
}

LONG VXTable::GetLastPartition() const {
  LONG n = vxdbGetLastPartition(m_handle);
  // Only -1 is the failure mark here, unlike in GetDatno, where any negative number is; other
  // negative values are returned as partition numbers.
  if (n == -1) VXPP_THROW(vxdbGetError(m_handle), "Can't get last partition rawno");
  return n;
}
LONG VXTable::GetFirstPartition() const {
  LONG n = vxdbGetFirstPartition(m_handle);
  if (n == -1) VXPP_THROW(vxdbGetError(m_handle), "Can't get first partition rawno");
  return n;
}

void VXTable::Attach(NINT datno) {
  VXPP_CHECK(vxdbAttachTable(m_handle, datno), "Can't attach table");
}
// Both pointers are handed on as they are: nothing is copied or checked here, so they must be
// valid for the length of the call.
void VXTable::AttachXtd(NINT datno, NINT nbrfields, pDATOBJ dodaptr, pIFIL ifilptr) {
  VXPP_CHECK(vxdbAttachTableXtd(m_handle, datno, nbrfields, dodaptr, ifilptr),
             "Can't attach table (extended)");
}

// The failure is the session's last error as this table's handle reads it:
// the call records it on the target's handle or on this one's session.
void VXTable::Clone(VXTable &target, const VXString &Name) {
  // The target's handle goes first and this table's last: target is the table being made, and this
  // one is what it is made from.
  if (vxdbCloneTable(target.GetHandle(), Name.c_str(), m_handle) != VXDBRET_OK)
    VXPP_THROW(vxdbGetError(m_handle), "Error Cloning table");
}
void VXTable::CreateMRTTable(const VXString &Name, const VXString &ParentName,
                             VXCREATE_MODE CreateMode, const VXString &Filter) {
  VXPP_CHECK(vxdbCreateMRTTable(m_handle, Name.c_str(), ParentName.c_str(), CreateMode,
                                Filter.c_str()),
             "Can't create MRT table");
}
// Works on the Database handle it is given; this object's own m_handle plays no part. Info is
// narrowed to a signed 32-bit number on the way.
void VXTable::AddMRTTable(VXHANDLE Database, const VXString &Name, const VXString &ParentName,
                          ULONG Info) {
  VXPP_CHECK(vxdbAddMRTTable(Database, Name.c_str(), ParentName.c_str(), (int32_t)Info),
             "Can't create MRT table");
}

ULONG VXTable::GetVTableNumber() { return (ULONG)vxdbGetVTableNumber(m_handle); }
VXBOOL VXTable::IsVTable() { return vxdbIsVTable(m_handle); }
void VXTable::SetMRTTableFilter(const VXString &Condition) {
  VXPP_CHECK(vxdbSetMRTTableFilter(m_handle, Condition.c_str()), "Can't set MRT table filter");
}

// This form describes the segment by offset and length, so no field is looked up.
VXSegment VXTable::AddSegment(const VXIndex &pIndex, NINT offset, NINT length, VXSEG_MODE SegMode) {
  VXIndex index(pIndex);
  return index.AddSegment(offset, length, SegMode);
}
VXSegment VXTable::AddSegment(NINT IndexNbr, const VXString &FieldName, VXSEG_MODE SegMode) {
  // The index gets a line of its own because C++ does not fix the order in which arguments are
  // evaluated. With both lookups inside the call, either the index or the field error could come
  // first. The overloads below do the same.
  VXIndex index = GetIndex(IndexNbr);
  return AddSegment(index, GetField(FieldName), SegMode);
}
VXSegment VXTable::AddSegment(NINT IndexNbr, const VXField &pField, VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexNbr);
  return AddSegment(index, pField, SegMode);
}
VXSegment VXTable::AddSegment(const VXString &IndexName, NINT FieldNumber, VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexName);
  return AddSegment(index, GetField(FieldNumber), SegMode);
}
VXSegment VXTable::AddSegment(const VXString &IndexName, const VXField &pField,
                              VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexName);
  return AddSegment(index, pField, SegMode);
}

// The other InsertSegment forms, apart from the two taking or implementing offset and length
// directly, turn their names and numbers into an index and a field and end here. A change to how a
// field segment is inserted belongs in this one.
VXSegment VXTable::InsertSegment(const VXIndex &pIndex, NINT BeforeSegment, const VXField &pField,
                                 VXSEG_MODE SegMode) {
  VXIndex index(pIndex);
  return index.InsertSegment(BeforeSegment, pField, SegMode);
}
VXSegment VXTable::InsertSegment(const VXIndex &pIndex, NINT BeforeSegment,
                                 const VXString &FieldName, VXSEG_MODE SegMode) {
  return InsertSegment(pIndex, BeforeSegment, GetField(FieldName), SegMode);
}
VXSegment VXTable::InsertSegment(const VXIndex &pIndex, NINT BeforeSegment, NINT FieldNumber,
                                 VXSEG_MODE SegMode) {
  return InsertSegment(pIndex, BeforeSegment, GetField(FieldNumber), SegMode);
}
// Told apart from the form above by one more number: a single number before the mode is a field,
// two are an offset and a length.
VXSegment VXTable::InsertSegment(const VXIndex &pIndex, NINT BeforeSegment, NINT offset,
                                 NINT length, VXSEG_MODE SegMode) {
  VXIndex index(pIndex);
  return index.InsertSegment(BeforeSegment, offset, length, SegMode);
}
VXSegment VXTable::InsertSegment(NINT IndexNbr, NINT BeforeSegment, NINT FieldNumber,
                                 VXSEG_MODE SegMode) {
  // As in AddSegment, the index is found first on a line of its own, so its error wins over the
  // field's.
  VXIndex index = GetIndex(IndexNbr);
  return InsertSegment(index, BeforeSegment, GetField(FieldNumber), SegMode);
}
VXSegment VXTable::InsertSegment(NINT IndexNbr, NINT BeforeSegment, const VXString &FieldName,
                                 VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexNbr);
  return InsertSegment(index, BeforeSegment, GetField(FieldName), SegMode);
}
VXSegment VXTable::InsertSegment(const VXString &IndexName, NINT BeforeSegment,
                                 const VXString &FieldName, VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexName);
  return InsertSegment(index, BeforeSegment, GetField(FieldName), SegMode);
}
VXSegment VXTable::InsertSegment(const VXString &IndexName, NINT BeforeSegment, NINT FieldNumber,
                                 VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexName);
  return InsertSegment(index, BeforeSegment, GetField(FieldNumber), SegMode);
}
VXSegment VXTable::InsertSegment(const VXString &IndexName, NINT BeforeSegment,
                                 const VXField &pField, VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexName);
  return InsertSegment(index, BeforeSegment, pField, SegMode);
}
VXSegment VXTable::InsertSegment(NINT IndexNbr, NINT BeforeSegment, const VXField &pField,
                                 VXSEG_MODE SegMode) {
  VXIndex index = GetIndex(IndexNbr);
  return InsertSegment(index, BeforeSegment, pField, SegMode);
}

// path and filename are pointers and go on to the index untouched, so what a null one means is
// settled there. An unknown index throws before either is used.
void VXTable::SetIndexFilename(NINT IndexNumber, const VXString *path, const VXString *filename) {
  GetIndex(IndexNumber).SetFilename(path, filename);
}
void VXTable::SetIndexFilename(const VXString &IndexName, const VXString *path,
                               const VXString *filename) {
  GetIndex(IndexName).SetFilename(path, filename);
}
VXString VXTable::GetIndexFilename(NINT IndexNumber) { return GetIndex(IndexNumber).GetFilename(); }
VXString VXTable::GetIndexFilename(const VXString &IndexName) {
  return GetIndex(IndexName).GetFilename();
}
// hIndex is taken by value, so the call works on a copy and the caller's object is not assigned
// to.
void VXTable::MoveSegment(VXIndex hIndex, NINT segNumber, NINT newIndex) {
  hIndex.MoveSegment(segNumber, newIndex);
}
void VXTable::MoveSegment(NINT indexNumber, NINT segNumber, NINT newIndex) {
  GetIndex(indexNumber).MoveSegment(segNumber, newIndex);
}
void VXTable::MoveSegment(const VXString &indexName, NINT segNumber, NINT newIndex) {
  GetIndex(indexName).MoveSegment(segNumber, newIndex);
}

namespace {
// The status is the answer only when the mode asks for it.
COUNT part_status(NINT partmode, int32_t status) {
  return (partmode & VXPART_STATUS) ? (COUNT)status : 0;
}
}  // namespace

COUNT VXTable::PartAdminByName(pTEXT partname, VXPART_MODE_E partmode) {
  // Starts at 0 so that a call which leaves it alone yields 0. A failed call throws and never gets
  // to part_status, so a returned value comes from a call that succeeded.
  int32_t status = 0;
  VXPP_CHECK(vxdbPartAdminByName(m_handle, partname, partmode, &status),
             "Can't perform partition admin");
  return part_status(partmode, status);
}
// keyval is a bare pointer with no length, so the record API must know from the table how many
// bytes to read.
COUNT VXTable::PartAdminByKey(pVOID keyval, VXPART_MODE_E partmode) {
  int32_t status = 0;
  VXPP_CHECK(vxdbPartAdminByKey(m_handle, keyval, partmode, &status),
             "Can't perform partition admin");
  return part_status(partmode, status);
}
COUNT VXTable::PartAdminByNumber(LONG prawno, VXPART_MODE_E partmode) {
  int32_t status = 0;
  VXPP_CHECK(vxdbPartAdminByNumber(m_handle, prawno, partmode, &status),
             "Can't perform partition admin");
  return part_status(partmode, status);
}

NINT VXTable::GetPartitionIndexNbr() {
  NINT n = vxdbGetTablePartitionIndexNbr(m_handle);
  // -1 has two meanings, and the last error tells them apart. A number such as 3 is returned at
  // once; -1 with no error recorded is returned as a plain "none"; -1 with an error is thrown.
  if (n != -1) return n;
  VXDBRET rc = vxdbGetError(m_handle);
  if (rc != VXDBRET_OK) VXPP_THROW(rc, "Can't get partition index number");
  return -1;
}
void VXTable::SetPartitionIndexNbr(NINT idxno) {
  VXPP_CHECK(vxdbSetTablePartitionIndexNbr(m_handle, idxno),
             "Can't set the Partition index number");
}
void VXTable::SetPartitionNumberBits(UCOUNT bitno) {
  VXPP_CHECK(vxdbSetTablePartitionNumberBits(m_handle, bitno),
             "Can't set the number of bits for raw partition number");
}
void VXTable::SetPartitionRule(pTEXT expr) {
  VXPP_CHECK(vxdbSetTablePartitionRule(m_handle, expr), "Can't set partition rule");
}
void VXTable::SetPartitionMaximumActive(UCOUNT max) {
  VXPP_CHECK(vxdbSetTablePartitionMaximumActive(m_handle, max),
             "Can't set maxumim active partition members");
}
// Like AddMRTTable, this acts on the handle it is given, here Parent, and not on this table's own.
void VXTable::RemoveVTableResource(VXHANDLE Parent, NINT Number) {
  VXPP_CHECK(vxdbRemoveVTableResource(Parent, Number), "Can't remove MRT table resource");
}

// A null handle answers 0 without a call, here and in HasRowid; the other queries pass m_handle on
// untested.
VXBOOL VXTable::HasRecbyt() { return m_handle ? vxdbHasRecbyt(m_handle) : 0; }
VXBOOL VXTable::HasRowid() { return m_handle ? vxdbHasRowid(m_handle) : 0; }

void VXTable::UnlockTable() {
  VXPP_CHECK(vxdbUnlockTable(m_handle), "Can't release table record locks");
}

// Filters belong to records: the table level refuses them without a call.
void VXTable::FilterRecord(const VXString &) {
  VXPP_THROW(VXDBRET_NOTSUPPORTED, "FilterRecord failed");
}
// No return statement is needed although a value is promised: VXPP_THROW leaves the method.
VXBOOL VXTable::IsFilteredRecord() { VXPP_THROW(VXDBRET_NOTSUPPORTED, "IsFilteredRecord failed"); }
void VXTable::GetFilter(VXString &) { VXPP_THROW(VXDBRET_NOTSUPPORTED, "GetFilter failed"); }

COUNT VXTable::GetFullTextIndexCount() const { return (COUNT)vxdbGetTableFTICount(m_handle); }

VXFullTextIndex VXTable::AddFullTextIndex(const VXString &name) {
  VXHANDLE i = vxdbAddFTI(m_handle, name.c_str());
  if (!i) VXPP_THROW(vxdbGetError(m_handle), "Can't add new index to table");
  return VXFullTextIndex(i);
}

void VXTable::DelFullTextIndex(NINT IndexNumber) {
  VXPP_CHECK(vxdbDelFTI(m_handle, IndexNumber), "Can't delete index");
}

void VXTable::DelFullTextIndex(const VXString &IndexName) {
  // The lookup's answer is narrowed to a COUNT before the sign test. A negative one means the name
  // is unknown and gives VXDBRET_NOSUCHINDEX, as in DelIndex; otherwise the number picks the
  // overload above.
  COUNT n = (COUNT)vxdbGetFTINbrByName(m_handle, IndexName.c_str());
  if (n < 0) VXPP_THROW(VXDBRET_NOSUCHINDEX, "Can't delete index");
  DelFullTextIndex(n);
}

// The returned object is made from the handle just found, with null already ruled out, so a caller
// never gets one without an index behind it.
VXFullTextIndex VXTable::GetFullTextIndex(NINT IndexNumber) {
  VXHANDLE i = vxdbGetFTI(m_handle, IndexNumber);
  if (!i) VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve index");
  return VXFullTextIndex(i);
}

VXFullTextIndex VXTable::GetFullTextIndex(const VXString &name) {
  VXHANDLE i = vxdbGetFTIByName(m_handle, name.c_str());
  if (!i) VXPP_THROW(vxdbGetError(m_handle), "Can't retrieve index");
  return VXFullTextIndex(i);
}

// This form uses the caller's own index object. The two below look the index up first, so an
// unknown number or name throws before the option is touched; both values are passed whatever the
// option is.
void VXTable::SetFullTextIndexOption(VXFullTextIndex &pIndex, UCOUNT option, VXString &pvalue,
                                     ULONG lvalue) {
  pIndex.SetOption(option, pvalue, lvalue);
}
void VXTable::SetFullTextIndexOption(NINT IndexNbr, UCOUNT option, VXString &pvalue, ULONG lvalue) {
  GetFullTextIndex(IndexNbr).SetOption(option, pvalue, lvalue);
}
void VXTable::SetFullTextIndexOption(const VXString &IndexName, UCOUNT option, VXString &pvalue,
                                     ULONG lvalue) {
  GetFullTextIndex(IndexName).SetOption(option, pvalue, lvalue);
}

// ---- VXResource ----

namespace {
constexpr VXDBRET kNoResource = 408;  // the engine's "no such resource / no further one"

// name may be null for a resource without one. The constructors call this while setting
// m_resource, so when it throws no object exists and no handle is left to free.
VXHANDLE alloc_resource(const VXTable &table, ULONG type, ULONG number, const char *name) {
  VXHANDLE r = vxdbAllocResource(table.GetHandle(), type, number, name);
  if (!r) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate resource handle");
  return r;
}
}  // namespace

// Turns a status into an answer: OK returns 1, 408 returns 0, anything else throws. Every path
// leaves the calling method, so it has to be the last statement there and no return follows it.
// expr is evaluated once, into a variable whose unusual name won't clash with one used in expr.
#define VXPP_RES_FOUND(expr, msg)          \
  do {                                     \
    VXDBRET vxpp_rc_ = (expr);             \
    if (vxpp_rc_ == VXDBRET_OK) return 1;  \
    if (vxpp_rc_ == kNoResource) return 0; \
    VXPP_THROW(vxpp_rc_, msg);             \
  } while (0)

VXResource::VXResource(const VXTable &hTable) : m_resource(alloc_resource(hTable, 0, 0, nullptr)) {}
VXResource::VXResource(const VXTable &hTable, ULONG type, ULONG number)
    : m_resource(alloc_resource(hTable, type, number, nullptr)) {}
// A null name gives the same call as the constructor above; an empty one passes "" instead.
VXResource::VXResource(const VXTable &hTable, ULONG type, ULONG number, const VXString &name)
    : m_resource(alloc_resource(hTable, type, number, name.c_str())) {}

VXResource::~VXResource() {
  if (m_resource) vxdbFreeResource(m_resource);
}

void VXResource::Unlock() { VXPP_CHECK(vxdbUnlockResource(m_resource), "Can't unlock resource"); }
void VXResource::Add(pVOID data, VRLEN size) {
  VXPP_CHECK(vxdbAddResource(m_resource, data, size), "Can't add resource");
}
void VXResource::Delete() { VXPP_CHECK(vxdbDeleteResource(m_resource), "Can't delete resource"); }
void VXResource::Update(pVOID data, VRLEN size) {
  VXPP_CHECK(vxdbUpdateResource(m_resource, data, size), "Can't update resource");
}
// const covers only the m_resource pointer: the state behind the handle is free to change while
// the method stays const.
VXBOOL VXResource::First(VXBOOL lock) const {
  VXPP_RES_FOUND(vxdbFirstResource(m_resource, lock), "Error finding first resource");
}
// Together with First this makes a loop: start with First and go on while Next returns 1. The 0 at
// the end is an ordinary answer, and a real error throws, so it can't be mistaken for the end of
// the list.
VXBOOL VXResource::Next(VXBOOL lock) const {
  VXPP_RES_FOUND(vxdbNextResource(m_resource, lock), "Error finding next resource");
}
// Not finding the resource is a normal result, 0, so callers must test the answer and not wait for
// an exception.
VXBOOL VXResource::Find(ULONG type, ULONG number, VXBOOL lock) const {
  VXPP_RES_FOUND(vxdbFindResource(m_resource, type, number, lock),
                 "Error finding resource by type and number");
}
VXBOOL VXResource::Find(const VXString &name, VXBOOL lock) const {
  VXPP_RES_FOUND(vxdbFindResourceByName(m_resource, name.c_str(), lock),
                 "Error finding resource by name");
}
VXBOOL VXResource::IsLocked() const { return vxdbIsResourceLocked(m_resource); }
ULONG VXResource::GetType() const { return vxdbGetResourceType(m_resource); }
void VXResource::SetType(ULONG type) {
  VXPP_CHECK(vxdbSetResourceType(m_resource, type), "Error setting resource type");
}
ULONG VXResource::GetNumber() const { return vxdbGetResourceNumber(m_resource); }
void VXResource::SetNumber(ULONG number) {
  VXPP_CHECK(vxdbSetResourceNumber(m_resource, number), "Error setting resource number");
}
VXString VXResource::GetName() const {
  // A resource need not have a name: null from the record API becomes "", so the result can be
  // used as a text without a test.
  const char *name = vxdbGetResourceName(m_resource);
  return VXString(name ? name : "");
}
void VXResource::SetName(const VXString &name) {
  VXPP_CHECK(vxdbSetResourceName(m_resource, name.c_str()), "Error setting resource name");
}
VRLEN VXResource::GetDataLength() const { return vxdbGetResourceDataLength(m_resource); }
// The pointer is passed on as the record API gives it, with no copy made here. It carries no size
// of its own; GetDataLength gives that.
pVOID VXResource::GetData() const { return vxdbGetResourceData(m_resource); }
void VXResource::SetData(pVOID data, VRLEN size) {
  VXPP_CHECK(vxdbSetResourceData(m_resource, data, size), "Error setting resource data");
}

// Changes to an open table's files: removal, alteration to a changed
// definition, index conditions, create mode, rebuilds, system filters and
// truncation.

void VXTable::Remove() { VXPP_CHECK(vxdbRemoveTable(m_handle), "can't remove table"); }

void VXTable::Alter(NINT Action) {
  VXPP_CHECK(vxdbAlterTable(m_handle, Action), "Can't alter table");
}

// The status is a plain number and not a VXDBRET, so it is returned, not checked.
ULONG VXTable::GetStatus() const { return (ULONG)vxdbGetTableStatus(m_handle); }

void VXTable::UpdateCndxIndex(NINT indexnbr, const VXString &cndexpr) {
  VXPP_CHECK(vxdbUpdateCndxIndex(m_handle, indexnbr, cndexpr.c_str()), "UpdateCndxIndex failed");
}

// The name goes straight to the record API, with no lookup of the number first, so an unknown
// index shows up in the status of this one call.
void VXTable::UpdateCndxIndex(const VXString &indexname, const VXString &cndexpr) {
  VXPP_CHECK(vxdbUpdateCndxIndexByName(m_handle, indexname.c_str(), cndexpr.c_str()),
             "UpdateCndxIndex failed");
}

namespace {

// The string sized for a condition of length len (-1: none, which empties
// it) and its text handed to the copy. The text is terminated first, so a
// failing copy leaves an empty string rather than the bytes a grown block
// happened to hold.
char *cndx_buffer(VXString &s, NINT len) {
  // For a condition of 5 characters the length is set to 6, which leaves room for the text and its
  // terminator whether the string grows or is cut. For -1 it is set to 0, which frees the text and
  // makes buf null.
  s.SetLength(len + 1);
  // The cast drops the const of c_str() so that the copy can write into the string's own block.
  // The pointer is good only until the string is next resized or assigned.
  char *buf = (char *)s.c_str();
  if (buf) buf[0] = '\0';
  return buf;
}

}  // namespace

void VXTable::GetCndxIndex(NINT indexnbr, VXString &cndexpr) {
  // The length is asked for first, so the string can be sized before the text is fetched. The old
  // content of cndexpr is lost even if the fetch then fails.
  NINT len = vxdbGetCndxIndexLength(m_handle, indexnbr);
  char *buf = cndx_buffer(cndexpr, len);
  // The size counts the terminator: 6 for a length of 5, and 0 with a null buffer for a length of
  // -1.
  VXPP_CHECK(vxdbGetCndxIndex(m_handle, indexnbr, buf, len + 1), "GetCndxIndex failed");
}

void VXTable::GetCndxIndex(const VXString &indexname, VXString &cndexpr) {
  // The name is resolved twice, once for the length and once for the text, so the index must not
  // change between the two calls.
  NINT len = vxdbGetCndxIndexLengthByName(m_handle, indexname.c_str());
  char *buf = cndx_buffer(cndexpr, len);
  VXPP_CHECK(vxdbGetCndxIndexByName(m_handle, indexname.c_str(), buf, len + 1),
             "GetCndxIndex failed");
}

void VXTable::UpdateCreateMode(VXCREATE_MODE mode) {
  VXPP_CHECK(vxdbUpdateCreateMode(m_handle, mode), "UpdateCreateMode failed");
}

// mode is passed on unchanged. A callback set with SetRebuildCallback is not tied to this table,
// as that call takes no handle.
void VXTable::Rebuild(VXREBUILD_MODE mode) {
  VXPP_CHECK(vxdbRebuildTable(m_handle, mode), "Can't rebuild table");
}

// Process-wide in the record API: no handle, and its answer is of no use
// to the caller.
void VXTable::SetRebuildCallback(pRBLCBFNC funcptr, UCOUNT step) {
  (void)vxdbSetCallbackOnRebuild(funcptr, step);
}

void VXTable::SystemFilterOn(VXSYSFILTER mode) {
  VXPP_CHECK(vxdbSystemFilterOn(m_handle, mode), "can't set system wide filter");
}

// Takes a mode just as SystemFilterOn does, so the caller has to say which filter is to go.
void VXTable::SystemFilterOff(VXSYSFILTER mode) {
  VXPP_CHECK(vxdbSystemFilterOff(m_handle, mode), "can't delete system wide filter");
}

void VXTable::Truncate() { VXPP_CHECK(vxdbTruncateTable(m_handle), "Truncate failed"); }
