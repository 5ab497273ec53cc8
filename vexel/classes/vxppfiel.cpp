// VXField: a view on a field definition handle of a table.
#include "vexel/classes/vxppint.h"

VXString VXField::GetName() const { return VXString(vxdbGetFieldName(m_handle)); }
VXDBTYPE VXField::GetType() const { return vxdbGetFieldType(m_handle); }
VRLEN VXField::GetLength() const { return vxdbGetFieldLength(m_handle); }

void VXField::SetName(const VXString &FieldName) {
  VXPP_CHECK(vxdbSetFieldName(m_handle, FieldName.c_str()), "Can't set field name");
}

void VXField::SetType(VXDBTYPE FieldType, VRLEN Length) {
  VXPP_CHECK(vxdbSetFieldType(m_handle, FieldType), "Can't set field type");
  if (Length > 0) SetLength(Length);
}

void VXField::SetLength(VRLEN FieldLength) {
  VXPP_CHECK(vxdbSetFieldLength(m_handle, FieldLength), "Can't set field type");
}

NINT VXField::GetNumber() {
  NINT n = vxdbGetFieldNbr(m_handle);
  if (n < 0) VXPP_THROW(VXDBRET_NOSUCHFIELD, "Can't retrieve the field position number");
  return n;
}
