// VXBlob: owns one VXBLOB of the record API: copies in and out, partial
// updates, resizing and comparison.
#include <string.h>

#include "vexel/classes/vxppint.h"

VXBlob::VXBlob() : m_blob(vxdbBlobAlloc(0)) {
  if (!m_blob) VXPP_THROW(VXDBRET_NOMEMORY, "Error constructing a blob object");
}

// The delegating constructors' bodies run on a fully built object, so a
// SetBlob that throws leaves through the destructor and frees the blob.
VXBlob::VXBlob(const void *data, VRLEN size) : VXBlob() { SetBlob(data, size); }
VXBlob::VXBlob(const VXString &text) : VXBlob() { SetBlob(text); }
VXBlob::VXBlob(const VXBLOB *blob) : VXBlob() { SetBlob(blob); }
VXBlob::VXBlob(const VXBlob &other) : VXBlob() { SetBlob(other); }
VXBlob::~VXBlob() { vxdbBlobFree(m_blob); }

VXBlob &VXBlob::operator=(const VXBLOB *blob) {
  SetBlob(blob);
  return *this;
}

VXBlob &VXBlob::operator=(const VXBlob &other) {
  if (this != &other) SetBlob(other);
  return *this;
}

void VXBlob::SetBlob(const void *data, VRLEN size) {
  // The record API refuses a size of 0; an empty value empties the blob, so
  // that empty blobs copy.
  if (size == 0) {
    vxdbBlobClear(m_blob);
    return;
  }
  VXPP_CHECK(vxdbBlobSet(m_blob, data, size), "Can't set blob");
}

void VXBlob::SetBlob(const VXBLOB *blob) {
  if (!blob) VXPP_THROW(VXDBRET_ARGNUL, "Can't set blob");
  SetBlob(blob->data, blob->size);
}

void VXBlob::SetBlob(const VXBlob &other) { SetBlob(other.m_blob->data, other.m_blob->size); }

void VXBlob::SetBlob(const VXString &text) {
  // The text with its terminator; a null text is one NUL byte.
  static const char nul = '\0';
  SetBlob(text.c_str() ? (const void *)text.c_str() : (const void *)&nul, text.Length() + 1);
}

void VXBlob::GetBlob(pVXBLOB target) const {
  VXDBRET rc = vxdbBlobSet(target, m_blob->data, m_blob->size);
  if (!target || !target->data) VXPP_THROW(rc, "Can't get blob");
}

void VXBlob::GetBlob(pVOID *data, VRLEN *size) const {
  *data = _vxdb_free(*data);
  *size = 0;
  if (m_blob->size <= 0 || !m_blob->data) return;
  void *copy = _vxdb_alloc(m_blob->size, 1);
  if (!copy) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate blob data");
  memcpy(copy, m_blob->data, (size_t)m_blob->size);
  *data = copy;
  *size = m_blob->size;
}

VRLEN VXBlob::GetSize() const { return m_blob ? m_blob->size : 0; }

void VXBlob::UpdateBlob(const void *data, VRLEN size, VRLEN offset) {
  if (size < 0 || offset < 0 || (int64_t)offset + size > INT32_MAX || (size > 0 && !data))
    VXPP_THROW(VXDBRET_INVARG, "Can't update blob");
  VRLEN end = offset + size;
  if (end > 0 && (m_blob->allocated < end || !m_blob->data)) {
    void *grown = _vxdb_realloc(m_blob->data, 1, m_blob->data ? m_blob->allocated : 0, end);
    if (!grown) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate blob data");
    m_blob->data = (unsigned char *)grown;
    m_blob->allocated = end;
  }
  // Bytes between the old end and the offset are zero, not what a larger
  // earlier value left there.
  if (offset > m_blob->size)
    memset(m_blob->data + m_blob->size, 0, (size_t)(offset - m_blob->size));
  if (size) memcpy(m_blob->data + offset, data, (size_t)size);
  m_blob->size = end;
}

void VXBlob::Resize(VRLEN size) {
  if (size < 0) VXPP_THROW(VXDBRET_INVARG, "Can't allocate blob data");
  if (size == 0) {
    vxdbBlobClear(m_blob);
    return;
  }
  unsigned char *block = (unsigned char *)_vxdb_alloc(size, 1);
  if (!block) VXPP_THROW(VXDBRET_NOMEMORY, "Can't allocate blob data");
  VRLEN keep = m_blob->size < size ? m_blob->size : size;
  if (keep > 0 && m_blob->data) memcpy(block, m_blob->data, (size_t)keep);
  _vxdb_free(m_blob->data);
  m_blob->data = block;
  m_blob->size = size;
  m_blob->allocated = size;
}

void VXBlob::AsString(VXString &str) const {
  if (!m_blob || m_blob->size <= 0 || !m_blob->data) {
    str = "";
    return;
  }
  str.Alloc(m_blob->size);
  memcpy(&str[0], m_blob->data, (size_t)m_blob->size);
}

bool VXBlob::operator<(const VXBlob &o) const { return vxdbBlobCmp(m_blob, o.m_blob) < 0; }
bool VXBlob::operator<=(const VXBlob &o) const { return vxdbBlobCmp(m_blob, o.m_blob) <= 0; }
bool VXBlob::operator>(const VXBlob &o) const { return vxdbBlobCmp(m_blob, o.m_blob) > 0; }
bool VXBlob::operator>=(const VXBlob &o) const { return vxdbBlobCmp(m_blob, o.m_blob) >= 0; }
bool VXBlob::operator==(const VXBlob &o) const { return vxdbBlobCmp(m_blob, o.m_blob) == 0; }
bool VXBlob::operator!=(const VXBlob &o) const { return vxdbBlobCmp(m_blob, o.m_blob) != 0; }
