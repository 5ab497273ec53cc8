// Blobs of the record API: a counted byte buffer the blob owns.
#include "internal/vxlocal.h"
#include "vexel/vxdbval.h"

#include <cstring>

extern "C" {

// Manages byte buffers whose used size is tracked apart from their allocated room. vxdbBlobSet
// copies the caller's bytes and reuses the room when it suffices, so a pointer from
// vxdbBlobGetData is good only until the blob is grown, cleared or freed.
VX_API pVXBLOB vxdbBlobAlloc(int32_t size) {
  auto *blob = static_cast<pVXBLOB>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXBLOB)), 1));
  if (!blob) return nullptr;
  if (size > 0) {
    blob->data = static_cast<unsigned char *>(_vxdb_alloc(size, 1));
    if (!blob->data) {
      _vxdb_free(blob);
      return nullptr;
    }
  }
  blob->allocated = size;
  return blob;
}

VX_API void vxdbBlobFree(pVXBLOB blob) {
  if (!blob) return;
  _vxdb_free(blob->data);
  _vxdb_free(blob);
}

VX_API void *vxdbBlobGetData(pVXBLOB blob) { return blob ? blob->data : nullptr; }

VX_API int32_t vxdbBlobGetSize(pVXBLOB blob) { return blob ? blob->size : 0; }

VX_API VXDBRET vxdbBlobSet(pVXBLOB blob, const void *buffer, int32_t size) {
  if (!blob || !buffer) return VXDBRET_NULARG;
  if (size <= 0) return VXDBRET_ARGSMALL;
  if (blob->allocated < size || !blob->data) {
    // The old bytes go before the new room is requested, and both counts are zeroed, so a failed
    // allocation leaves an empty blob and not the former content.
    blob->data = static_cast<unsigned char *>(_vxdb_free(blob->data));
    blob->size = 0;
    blob->allocated = 0;
    blob->data = static_cast<unsigned char *>(_vxdb_alloc(size, 1));
    if (!blob->data) return VXDBRET_NOMEMORY;
    blob->allocated = size;
  }
  std::memcpy(blob->data, buffer, static_cast<size_t>(size));
  blob->size = size;
  return VXDBRET_OK;
}

VX_API int32_t vxdbBlobCmp(pVXBLOB left, pVXBLOB right) {
  if (!left || !right) return !left && !right ? 0 : !left ? -1 : 1;
  // Size decides before content, so this is no dictionary order: the one byte "b" sorts before the
  // two bytes "aa". Bytes are compared only at equal size.
  if (left->size != right->size) return left->size < right->size ? -1 : 1;
  if (left->size <= 0 || !left->data || !right->data) return 0;
  int c = std::memcmp(left->data, right->data, static_cast<size_t>(left->size));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

VX_API VXDBRET vxdbBlobClear(pVXBLOB blob) {
  if (!blob) return VXDBRET_NULARG;
  blob->data = static_cast<unsigned char *>(_vxdb_free(blob->data));
  blob->size = 0;
  blob->allocated = 0;
  return VXDBRET_OK;
}

}  // extern "C"
