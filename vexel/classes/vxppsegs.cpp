// VXSegment: a view on a key segment handle of an index.
#include "vexel/classes/vxppint.h"

VXField VXSegment::GetField() const {
  VXHANDLE f = vxdbGetSegmentField(m_handle);
  if (!f)
    VXPP_THROW(m_handle ? vxdbGetError(m_handle) : VXDBRET_NULHANDLE,
               "Can't retrieve segment field");
  return VXField(f);
}

VXString VXSegment::GetFieldName() const { return GetField().GetName(); }
VXSEG_MODE VXSegment::GetMode() const { return vxdbGetSegmentMode(m_handle); }

NINT VXSegment::GetNumber() {
  int32_t n = -1;
  VXPP_CHECK(vxdbGetSegmentNbr(m_handle, &n),
             "Can't retrieve the segment index position in index segments list");
  return n;
}

void VXSegment::SetField(const VXField &field) {
  VXPP_CHECK(vxdbSetSegmentField(m_handle, field.GetHandle()), "Can't set field for index segment");
}
void VXSegment::SetMode(VXSEG_MODE SegMode) {
  VXPP_CHECK(vxdbSetSegmentMode(m_handle, SegMode), "Can't set the segment mode");
}
ULONG VXSegment::GetStatus() const { return vxdbGetSegmentStatus(m_handle); }
void VXSegment::MoveSegment(NINT newIndex) {
  VXPP_CHECK(vxdbMoveSegment(m_handle, newIndex), "Can't move the index segment");
}

VXField VXSegment::GetPartialField() const {
  VXHANDLE f = vxdbGetSegmentPartialField(m_handle);
  if (!f)
    VXPP_THROW(m_handle ? vxdbGetError(m_handle) : VXDBRET_NULHANDLE,
               "Can't retrieve segment field");
  return VXField(f);
}
VXString VXSegment::GetPartialFieldName() const { return GetPartialField().GetName(); }
void VXSegment::SetJSONField(VXField &field, pTEXT key, VXDBTYPE type, VRLEN size) {
  VXPP_CHECK(vxdbSetJSONSegmentField(m_handle, field.GetHandle(), key, type, size),
             "Can't set JSON field for index segment");
}
