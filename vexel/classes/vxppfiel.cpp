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

pTEXT VXField::GetFieldStringEncoding() {
  pTEXT enc = (pTEXT)vxdbGetFieldStringEncoding(m_handle);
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

void VXField::SetNullFlag(VXBOOL flag) {
  VXPP_CHECK(vxdbSetFieldNullFlag(m_handle, flag), "Can't set the field nul flag");
}
void VXField::SetPrecision(NINT precision) {
  VXPP_CHECK(vxdbSetFieldPrecision(m_handle, precision), "Can't set the field precision");
}
void VXField::SetScale(NINT scale) {
  VXPP_CHECK(vxdbSetFieldScale(m_handle, scale), "Can't set the field scale");
}
VXBOOL VXField::IsNumeric() const { return vxdbIsFieldNumeric(m_handle); }
void VXField::SetFieldDefaultValue(const VXString &value) {
  VXPP_CHECK(vxdbSetFieldDefaultValue(m_handle, value.c_str(), value.Length()),
             "Can't set field default value");
}
void VXField::SetFieldDefaultValue(pTEXT value, VRLEN length) {
  VXPP_CHECK(vxdbSetFieldDefaultValue(m_handle, value, length), "Can't set field default value");
}
void VXField::ClearFieldDefaultValue() {
  VXPP_CHECK(vxdbClearFieldDefaultValue(m_handle), "Can't clear field default value");
}
void VXField::SetFieldDefaultDateTimeType(VXDATE_TYPE dateType, VXTIME_TYPE timeType) {
  VXPP_CHECK(vxdbSetFieldDefaultDateTimeType(m_handle, dateType, timeType),
             "Can't field field default date time type");
}
VXBOOL VXField::IsFieldDefaultValueSet() { return vxdbIsFieldDefaultValueSet(m_handle); }
void VXField::SetFieldStringEncoding(const VXString &encoding) {
  VXPP_CHECK(vxdbSetFieldStringEncoding(m_handle, encoding.c_str()),
             "Can't set field string encoding");
}
void VXField::SetFieldStringEncoding(pTEXT encoding) {
  VXPP_CHECK(vxdbSetFieldStringEncoding(m_handle, encoding), "Can't set field string encoding");
}
void VXField::SetBinaryFlag(VXDB_BINARY_FLAG binary_flag) {
  VXPP_CHECK(vxdbSetFieldBinaryFlag(m_handle, binary_flag), "Can't set binary flag");
}
