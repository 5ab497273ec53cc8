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

VXBOOL VXField::GetNullFlag() const { return vxdbGetFieldNullFlag(m_handle); }
NINT VXField::GetPrecision() const { return vxdbGetFieldPrecision(m_handle); }
NINT VXField::GetScale() const { return vxdbGetFieldScale(m_handle); }

VRLEN VXField::GetFieldDefaultValue(pTEXT &value) {
  int32_t length = 0;
  value = (pTEXT)vxdbGetFieldDefaultValue(m_handle, &length);
  return value ? length : 0;
}

VRLEN VXField::GetFieldDefaultValue(VXString &value) {
  int32_t length = 0;
  const char *text = vxdbGetFieldDefaultValue(m_handle, &length);
  if (!text) return 0;
  value = text;
  return length;
}

VXDATE_TYPE VXField::GetFieldDefaultDateType() { return vxdbGetFieldDefaultDateType(m_handle); }
VXTIME_TYPE VXField::GetFieldDefaultTimeType() { return vxdbGetFieldDefaultTimeType(m_handle); }
ULONG VXField::GetStatus() const { return vxdbGetFieldStatus(m_handle); }

// These two answer through the session's last error, whatever the call
// returned: an error an earlier call left behind is reported here too.
VXString VXField::GetFieldStringEncoding() const {
  VXString enc(vxdbGetFieldStringEncoding(m_handle));
  VXDBRET rc = m_handle ? vxdbGetError(m_handle) : VXDBRET_NULHANDLE;
  if (rc != VXDBRET_OK) VXPP_THROW(rc, "Can't get field string encoding");
  return enc;
}

VXDB_BINARY_FLAG VXField::GetBinaryFlag() const {
  VXDB_BINARY_FLAG flag = vxdbGetFieldBinaryFlag(m_handle);
  VXDBRET rc = m_handle ? vxdbGetError(m_handle) : VXDBRET_NULHANDLE;
  if (rc != VXDBRET_OK) VXPP_THROW(rc, "Can't get binary flag");
  return flag;
}
