// VXIndex and VXFullTextIndex: views on index definition handles of a
// table; VXFullTextIndexDictionary: an owned dictionary handle.
#include "vexel/classes/vxppint.h"

// Hands each call to the record API with the index's m_handle and stores nothing itself, so a
// value is read afresh every time. Plain getters such as this one return the API's answer as it
// comes and don't throw. Calls that yield a handle treat null as failure, and calls that yield a
// result code go through VXPP_CHECK, so in both cases the caller gets a VXException. Segment and
// field numbers are passed on without a range check here.
VXDBKEY VXIndex::GetKeyType() const { return vxdbGetIndexKeyType(m_handle); }
NINT VXIndex::GetSegmentCount() const { return vxdbGetIndexSegmentCount(m_handle); }

// Names the key part by a table field; the overload below names it by a byte range instead. A null
// handle is tested before the VXSegment is built, so a returned segment wraps a non-null handle.
VXSegment VXIndex::AddSegment(const VXField &pField, VXSEG_MODE SegMode) {
  VXHANDLE seg = vxdbAddSegment(m_handle, pField.GetHandle(), SegMode);
  if (!seg) VXPP_THROW(GetError(), "Can't add index segment");
  return VXSegment(seg);
}

VXSegment VXIndex::AddSegment(NINT offset, NINT length, VXSEG_MODE SegMode) {
  VXHANDLE seg = vxdbAddSegmentEx(m_handle, offset, length, SegMode);
  if (!seg) VXPP_THROW(GetError(), "Can't add index segment");
  return VXSegment(seg);
}

VXSegment VXIndex::GetSegment(NINT SegmentNumber) {
  VXHANDLE seg = vxdbGetSegment(m_handle, SegmentNumber);
  if (!seg) VXPP_THROW(GetError(), "Can't retrieve the index segment");
  return VXSegment(seg);
}

// The position comes back through the out argument and the return code tells success, so the
// starting -1 is not returned on failure: VXPP_CHECK throws first.
NINT VXIndex::GetNumber() {
  int32_t n = -1;
  VXPP_CHECK(vxdbGetIndexNbr(m_handle, &n), "Can't retrieve index position in table indices list");
  return n;
}

// The name through the record API's accessor: the handle block is the
// record API's, not ours to read.
VXString VXIndex::GetName() {
  const char *name = m_handle ? vxdbGetIndexName(m_handle) : nullptr;
  // A null name and an empty one give the same result, a VXString built from a null pointer.
  // Callers can therefore test for null text to see that the index has no name.
  return VXString(name && name[0] ? name : nullptr);
}

void VXIndex::SetName(const VXString &IndexName) {
  VXPP_CHECK(vxdbSetIndexName(m_handle, IndexName.c_str()), "Can't set the index name");
}

void VXIndex::DelSegment(NINT SegmentNumber) {
  VXPP_CHECK(vxdbDelSegment(m_handle, SegmentNumber), "Can't delete index segment");
}

// GetSegment throws for a number it can't resolve, so the move isn't tried on a null segment
// handle. The move itself is done by the temporary VXSegment.
void VXIndex::MoveSegment(NINT segmentNumber, NINT newIndex) {
  GetSegment(segmentNumber).MoveSegment(newIndex);
}

VXBOOL VXIndex::GetDuplicateFlag() const { return vxdbGetIndexDuplicateFlag(m_handle); }
VXBOOL VXIndex::GetNullFlag() const { return vxdbGetIndexNullFlag(m_handle); }
NINT VXIndex::GetKeyLength() const { return vxdbGetIndexKeyLength(m_handle); }
VXBOOL VXIndex::GetTemporaryFlag() const { return vxdbGetIndexTemporaryFlag(m_handle); }
void VXIndex::SetTemporaryFlag(VXBOOL TempFlag) {
  VXPP_CHECK(vxdbSetIndexTemporaryFlag(m_handle, TempFlag), "Can't set the index temporary flag");
}
// The UID is asked for by name: the index's current name is read from the same handle and passed
// along with it.
ULONG VXIndex::GetUID() {
  uint32_t uid = 0;
  VXPP_CHECK(vxdbGetIndexUID(m_handle, vxdbGetIndexName(m_handle), &uid),
             "Can't get the index UID");
  return uid;
}
// Unlike GetNumber, the value and the failure share one return: a negative number means failure
// and 0 is a valid result.
NINT VXIndex::GetIdxno() {
  NINT n = vxdbGetIdxno(m_handle);
  if (n < 0) VXPP_THROW(GetError(), "can't retrieve idxno");
  return n;
}
VXSegment VXIndex::AddJSONSegment(const VXField &pField, pTEXT key, VXDBTYPE Type, VRLEN Length) {
  VXHANDLE seg = vxdbAddJSONSegment(m_handle, pField.GetHandle(), key, Type, Length);
  if (!seg) VXPP_THROW(GetError(), "Can't add index JSON segment");
  return VXSegment(seg);
}
ULONG VXIndex::GetStatus() const { return vxdbGetIndexStatus(m_handle); }

VXSegment VXIndex::InsertSegment(NINT BeforeSegment, const VXField &Field, VXSEG_MODE SegMode) {
  VXHANDLE seg = vxdbInsSegment(m_handle, BeforeSegment, Field.GetHandle(), SegMode);
  if (!seg) VXPP_THROW(GetError(), "Can't insert index segment");
  return VXSegment(seg);
}

// The position comes ahead of the byte range: InsertSegment(0, 4, 8, mode) inserts before segment
// 0 a part with offset 4 and length 8.
VXSegment VXIndex::InsertSegment(NINT BeforeSegment, NINT offset, NINT length, VXSEG_MODE SegMode) {
  VXHANDLE seg = vxdbInsSegmentEx(m_handle, BeforeSegment, offset, length, SegMode);
  if (!seg) VXPP_THROW(GetError(), "Can't insert index segment");
  return VXSegment(seg);
}
NINT VXIndex::GetEmptyChar() const { return vxdbGetIndexEmptyChar(m_handle); }
void VXIndex::SetKeyType(VXDBKEY KeyType) {
  VXPP_CHECK(vxdbSetIndexKeyType(m_handle, KeyType), "Can't set the index key type");
}
void VXIndex::SetDuplicateFlag(VXBOOL flag) {
  VXPP_CHECK(vxdbSetIndexDuplicateFlag(m_handle, flag), "Can't set the index duplicate flag");
}
void VXIndex::SetNullFlag(VXBOOL flag) {
  VXPP_CHECK(vxdbSetIndexNullFlag(m_handle, flag), "Can't set the index nul flag");
}
void VXIndex::SetEmptyChar(NINT EmptyChar) {
  VXPP_CHECK(vxdbSetIndexEmptyChar(m_handle, EmptyChar), "Can't set the index empty character");
}
// A null file name becomes an empty string here, whereas GetName turns an empty name into null
// text.
VXString VXIndex::GetFilename() {
  const char *name = vxdbGetIndexFilename(m_handle);
  return VXString(name ? name : "");
}
// Either pointer may be null and then reaches the API as a null text, which keeps "not given"
// apart from an empty string.
void VXIndex::SetFilename(const VXString *path, const VXString *filename) {
  VXPP_CHECK(vxdbSetIndexFilename(m_handle, path ? path->c_str() : nullptr,
                                  filename ? filename->c_str() : nullptr),
             "Can't set the index file name");
}

// ---- VXFullTextIndex ----

void VXFullTextIndex::AddField(const VXField &pField, ULONG mode) {
  VXPP_CHECK(vxdbAddFTIField(m_handle, pField.GetHandle(), (int32_t)mode),
             "Can't add field to full text index");
}

NINT VXFullTextIndex::GetFieldCount() const {
  NINT n = vxdbGetFTIFieldCount(m_handle);
  // A null handle has no error to look up, so it gets the fixed code VXDBRET_NULHANDLE; otherwise
  // the code is read from the handle.
  if (n < 0)
    VXPP_THROW(m_handle ? vxdbGetError(m_handle) : VXDBRET_NULHANDLE,
               "Can't get full text index field count");
  return n;
}

VXField VXFullTextIndex::GetField(NINT FieldNumber) {
  VXHANDLE f = vxdbGetFTIField(m_handle, FieldNumber);
  if (!f) VXPP_THROW(GetError(), "Can't retrieve the Full Text index field");
  return VXField(f);
}

// Zero is the failure value here, not a negative number as in GetFieldCount, so a returned mode is
// nonzero.
ULONG VXFullTextIndex::GetFieldMode(NINT FieldNumber) {
  ULONG mode = (ULONG)vxdbGetFTIFieldMode(m_handle, FieldNumber);
  if (mode == 0) VXPP_THROW(GetError(), "Can't retrieve the Full Text index field mode");
  return mode;
}

ULONG VXFullTextIndex::GetStatus() const { return vxdbGetFTIStatus(m_handle); }

// Both pvalue and lvalue are passed for every option. As pvalue is a non-const reference, the
// caller needs a named VXString, though just its text is read.
void VXFullTextIndex::SetOption(UCOUNT option, VXString &pvalue, ULONG lvalue) {
  VXPP_CHECK(vxdbSetFTIOption(m_handle, option, pvalue.c_str(), (int32_t)lvalue),
             "Can't set the Full Text index option");
}

NINT VXFullTextIndex::GetNumber() {
  int32_t n = 0;
  VXPP_CHECK(vxdbGetFTINbr(m_handle, &n), "Can't get the Full Text index number");
  return n;
}

// A missing name throws here, while VXIndex::GetName returns null text for it.
VXString VXFullTextIndex::GetName() {
  const char *name = vxdbGetFTIName(m_handle);
  if (!name) VXPP_THROW(GetError(), "Can't get the Full Text index name");
  return VXString(name);
}

// ---- VXFullTextIndexDictionary ----

namespace {
// Shared by the three constructors, since the API takes a session, database or table handle alike
// as the owner. It throws before m_handle is assigned, so a failed construction leaves nothing to
// free.
VXHANDLE alloc_dict(VXHANDLE owner) {
  VXHANDLE d = vxdbAllocFTIDict(owner);
  if (!d) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate Full Text Index Dictionary handle");
  return d;
}
}  // namespace

VXFullTextIndexDictionary::VXFullTextIndexDictionary(const VXSession &session) {
  m_handle = alloc_dict(session.GetHandle());
}
VXFullTextIndexDictionary::VXFullTextIndexDictionary(const VXDatabase &database) {
  m_handle = alloc_dict(database.GetHandle());
}
VXFullTextIndexDictionary::VXFullTextIndexDictionary(const VXTable &table) {
  m_handle = alloc_dict(table.GetHandle());
}
// The result of the free call is dropped because a destructor must not throw. Clearing m_handle
// keeps the freed value from being used again during teardown.
VXFullTextIndexDictionary::~VXFullTextIndexDictionary() {
  if (m_handle) {
    vxdbFreeFTIDict(m_handle);
    m_handle = nullptr;
  }
}
void VXFullTextIndexDictionary::SetOption(UCOUNT option, VXString &pvalue, ULONG lvalue) {
  VXPP_CHECK(vxdbSetFTIDictOption(m_handle, option, pvalue.c_str(), (int32_t)lvalue),
             "Can't set the Full Text index Dictionary option");
}
