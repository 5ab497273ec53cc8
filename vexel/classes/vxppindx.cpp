// VXIndex: a view on an index definition handle of a table.
#include "vexel/classes/vxppint.h"

VXDBKEY VXIndex::GetKeyType() const { return vxdbGetIndexKeyType(m_handle); }
NINT VXIndex::GetSegmentCount() const { return vxdbGetIndexSegmentCount(m_handle); }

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

NINT VXIndex::GetNumber() {
  int32_t n = -1;
  VXPP_CHECK(vxdbGetIndexNbr(m_handle, &n), "Can't retrieve index position in table indices list");
  return n;
}

// The name through the record API's accessor: the handle block is the
// record API's, not ours to read.
VXString VXIndex::GetName() {
  const char *name = m_handle ? vxdbGetIndexName(m_handle) : nullptr;
  return VXString(name && name[0] ? name : nullptr);
}

void VXIndex::SetName(const VXString &IndexName) {
  VXPP_CHECK(vxdbSetIndexName(m_handle, IndexName.c_str()), "Can't set the index name");
}
