// Resource handles: callers' own records inside a table's data file,
// named by type, number and name, read header first and then whole.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbval.h"
#include "vexel/vxfile.h"
#include "vexel/vxres.h"

namespace {

// The stored form: type, number (native order), the name and its zero,
// the data. A header read answers type, number and the total length.
constexpr uint32_t kHeadLen = 8;
constexpr int32_t kHeaderReply = 12;
// A resource is kept in one engine record: nothing larger is believed.
constexpr uint32_t kMaxResource = 16u << 20;

// Full check for calls that reach the engine: the handle must be a resource and its table must
// still resolve. On null, *err says why.
pVXDBRESOURCE resource_of(VXHANDLE h, VXDBRET *err) {
  if (!h) {
    *err = VXDBRET_NULARG;
    return nullptr;
  }
  // The kind is the first two bytes of the handle and is read before the cast, so a handle of
  // another type is turned away without using its other members.
  uint16_t kind;
  std::memcpy(&kind, h, sizeof kind);
  if (kind != VXDB_RESOURCE_HANDLE) {
    *err = VXDBRET_NOTRESOURCE;
    return nullptr;
  }
  auto *r = static_cast<pVXDBRESOURCE>(h);
  if (!r->hTable || !_vxdbSelectHandle(r->hTable, VXDB_TABLE_HANDLE)) {
    *err = VXDBRET_NOTTABLE;
    return nullptr;
  }
  *err = VXDBRET_OK;
  return r;
}

pVXDBTABLE table_of(pVXDBRESOURCE r) {
  return static_cast<pVXDBTABLE>(_vxdbSelectHandle(r->hTable, VXDB_TABLE_HANDLE));
}

// Errors are noted on the table the resource belongs to, not on the resource, so callers look for
// them there.
VXDBRET done(pVXDBRESOURCE r, VXDBRET code) {
  if (code && r && r->hTable) (void)vxdbSetError(r->hTable, code);
  return code;
}

bool set_data(pVXDBRESOURCE r, const void *data, int32_t size) {
  r->data = _vxdb_free(r->data);
  r->size = 0;
  // Null data or a size of zero or less just empties the handle and counts as success;
  // vxdbDeleteResource relies on it.
  if (!data || size <= 0) return true;
  r->data = _vxdb_alloc(size, 1);
  if (!r->data) return false;
  std::memcpy(r->data, data, static_cast<size_t>(size));
  r->size = size;
  return true;
}

// The stored form of the handle's resource with data of size bytes.
unsigned char *stored_form(pVXDBRESOURCE r, const void *data, int32_t size, int32_t *len) {
  size_t name = r->name ? std::strlen(r->name) : 0;
  // A 4-letter name with 100 bytes of data gives 8 + 4 + 1 + 100 = 113. The sum is made in size_t
  // and held against the limit before it is narrowed to int32_t. The caller frees the block.
  size_t total = kHeadLen + name + 1 + static_cast<size_t>(size);
  if (total > kMaxResource) return nullptr;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(total), 1));
  if (!b) return nullptr;
  std::memcpy(b, &r->type, 4);
  std::memcpy(b + 4, &r->number, 4);
  if (name) std::memcpy(b + kHeadLen, r->name, name);
  std::memcpy(b + kHeadLen + name + 1, data, static_cast<size_t>(size));
  *len = static_cast<int32_t>(total);
  return b;
}

VXDBRET unlock(pVXDBRESOURCE r) {
  if (!r->locked) return VXDBRET_OK;
  pVXDBTABLE t = table_of(r);
  VXDBRET e = t ? _vxdbLOKREC(t->datno, 0, r->recbyt) : VXDBRET_NOTTABLE;
  // The lock is forgotten only once the engine has released it, so after a failure the handle
  // still knows what it holds and can try again.
  if (e == VXDBRET_OK) {
    r->locked = 0;
    r->recbyt = 0;
  }
  return e;
}

VXDBRET engine_error() {
  vxgvars *g = GETVEXEL(WCHVEXEL());
  // Falls back to -1 so that a failed read cannot be reported as success when no error code is
  // set.
  return g && g->suerr_cod ? g->suerr_cod : -1;
}

// Reads the resource the kind chooses (0x42 by type and number, 0x48 the
// first, 0x50 by name, 0xC0 the next) into the handle.
VXDBRET read_resource(pVXDBRESOURCE r, int32_t kind, uint32_t type, uint32_t number, const char *name,
                      int32_t lock) {
  // The handle remembers one lock only, so the old one must go before another resource is read;
  // otherwise its position would be overwritten.
  VXDBRET e = unlock(r);
  if (e) return e;
  if (kind != 0x42 && kind != 0x48 && kind != 0x50 && kind != 0xC0) return 406;
  pVXDBTABLE t = table_of(r);
  if (!t) return VXDBRET_NOTTABLE;
  // The request names the resource as the stored form does: type and
  // number, then for a search by name the name in the head's 8-byte field
  // (and, when it fills the field, whole and terminated after the head).
  unsigned char key[16 + 128] = {0};
  std::memcpy(key, &type, 4);
  std::memcpy(key + 4, &number, 4);
  if (name) {
    size_t n = std::strlen(name);
    // The longest name accepted has 127 bytes. That leaves at least one byte of the zeroed key
    // behind it as terminator.
    if (16 + n >= sizeof key) return VXDBRET_TOOBIG;
    // "logo" lies in bytes 8 to 11 and the zeros after it end it. "background" fills the field
    // with "backgrou" and is then written whole from byte 16.
    std::memcpy(key + kHeadLen, name, n < 8 ? n : 8);
    if (n >= 8) std::memcpy(key + 16, name, n);
  }
  unsigned char head[kHeaderReply] = {0};
  // The lowest bit of the mode asks for the lock: 0x48 reads the first resource, 0x49 reads and
  // locks it.
  LONG at = GETRES(t->datno, key, head, kHeaderReply, static_cast<COUNT>(kind | (lock ? 1 : 0)));
  if (at == 0) return engine_error();
  // GETRES returns the low 32 bits and vxGETHGH the high ones, so it is asked before any other
  // engine call. The uint32_t cast stops a low half with its top bit set from spreading its sign
  // upwards.
  VXOFFSET pos = (static_cast<VXOFFSET>(vxGETHGH()) << 32) | static_cast<uint32_t>(at);
  uint32_t total;
  std::memcpy(&total, head + 8, 4);
  // A resource shorter than its type, number and a name's zero, or larger
  // than any record, is not one.
  if (total < kHeadLen + 1 || total > kMaxResource) return VXDBRET_INTERNAL;
  // Noted before the steps that can still fail, so that after an early return the handle can give
  // the lock back through an unlock, the next read or a free.
  if (lock) {
    r->locked = 1;
    r->recbyt = pos;
  }
  auto *all = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(total), 1));
  if (!all) return VXDBRET_NOMEMORY;
  // The second read asks for the type and number just answered, so it fetches the resource found
  // above whichever way it was searched for. It does not ask for the lock again.
  std::memcpy(key, head, kHeadLen);
  if (GETRES(t->datno, key, all, static_cast<VRLEN>(total), VX_RES_BYNUM) == 0) {
    _vxdb_free(all);
    return engine_error();
  }
  // The name must end inside what the header announced; the data is the
  // rest of it, never more.
  const void *zero = std::memchr(all + kHeadLen, 0, total - kHeadLen);
  if (!zero) {
    _vxdb_free(all);
    return VXDBRET_INTERNAL;
  }
  size_t nlen = static_cast<size_t>(static_cast<const unsigned char *>(zero) - (all + kHeadLen));
  char *nm = static_cast<char *>(_vxdb_alloc(static_cast<int32_t>(nlen + 1), 1));
  if (!nm) {
    _vxdb_free(all);
    return VXDBRET_NOMEMORY;
  }
  std::memcpy(nm, all + kHeadLen, nlen);
  // What is left after head, name and zero: with a total of 113 and a 4-letter name, 113 - 8 - 4 -
  // 1 = 100 bytes. It is 0 when the zero is the last byte.
  int32_t dlen = static_cast<int32_t>(total - kHeadLen - nlen - 1);
  // The last step that can fail. Type, number and name are replaced only after it, so a failed
  // read leaves them as they were.
  if (!set_data(r, all + kHeadLen + nlen + 1, dlen)) {
    _vxdb_free(nm);
    _vxdb_free(all);
    return VXDBRET_NOMEMORY;
  }
  std::memcpy(&r->type, all, 4);
  std::memcpy(&r->number, all + 4, 4);
  _vxdb_free(r->name);
  r->name = nm;
  _vxdb_free(all);
  return VXDBRET_OK;
}

}  // namespace

// Makes a handle in memory only; the table's file is not touched until the resource is added. The
// name is copied, and the caller ends the handle with vxdbFreeResource.
VX_API VXHANDLE vxdbAllocResource(VXHANDLE table, uint32_t type, uint32_t number, const char *name) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(table, VXDB_TABLE_HANDLE));
  if (!t) {
    if (table) (void)vxdbSetError(table, VXDBRET_NOTTABLE);
    return nullptr;
  }
  auto *r = static_cast<pVXDBRESOURCE>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBRESOURCE)), 1));
  if (!r || (name && !(r->name = _vxdb_strdup(name)))) {
    _vxdb_free(r);
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return nullptr;
  }
  // This is the mark the other calls look for in the first two bytes of a handle.
  r->handle_id = VXDB_RESOURCE_HANDLE;
  r->hTable = t;
  r->type = type;
  r->number = number;
  return r;
}

VX_API VXDBRET vxdbFreeResource(VXHANDLE resource) {
  if (!resource) return VXDBRET_NOTRESOURCE;
  uint16_t kind;
  std::memcpy(&kind, resource, sizeof kind);
  if (kind != VXDB_RESOURCE_HANDLE) return VXDBRET_NOTRESOURCE;
  auto *r = static_cast<pVXDBRESOURCE>(resource);
  // The lock is released only while the table still resolves. The result is ignored, because the
  // memory is freed either way.
  if (r->locked && r->hTable && _vxdbSelectHandle(r->hTable, VXDB_TABLE_HANDLE)) (void)unlock(r);
  _vxdb_free(r->data);
  _vxdb_free(r->name);
  _vxdb_free(r);
  return VXDBRET_OK;
}

// The getters check the kind but not the table, so they still answer after the table is gone.
// Pointers to name and data belong to the handle and last until it is read into, changed or freed.
#define RES_GETTER(type, name, member, none)                         \
  VX_API type name(VXHANDLE resource) {                              \
    if (!resource) return none;                                      \
    uint16_t kind;                                                   \
    std::memcpy(&kind, resource, sizeof kind);                       \
    if (kind != VXDB_RESOURCE_HANDLE) return none;                   \
    return static_cast<pVXDBRESOURCE>(resource)->member;             \
  }
RES_GETTER(uint32_t, vxdbGetResourceType, type, 0)
RES_GETTER(uint32_t, vxdbGetResourceNumber, number, 0)
RES_GETTER(const char *, vxdbGetResourceName, name, nullptr)
RES_GETTER(int32_t, vxdbGetResourceDataLength, size, 0)
RES_GETTER(void *, vxdbGetResourceData, data, nullptr)
RES_GETTER(int32_t, vxdbIsResourceLocked, locked, 0)
#undef RES_GETTER

static pVXDBRESOURCE plain(VXHANDLE resource) {
  // The light check for calls that work on the handle's own memory: null and a wrong kind both
  // give null, and the callers tell the two apart by testing the argument again.
  if (!resource) return nullptr;
  uint16_t kind;
  std::memcpy(&kind, resource, sizeof kind);
  return kind == VXDB_RESOURCE_HANDLE ? static_cast<pVXDBRESOURCE>(resource) : nullptr;
}

// Changes the handle only. The new type counts for the next add, update, delete or
// vxdbNextResource.
VX_API VXDBRET vxdbSetResourceType(VXHANDLE resource, uint32_t type) {
  pVXDBRESOURCE r = plain(resource);
  if (!r) return resource ? VXDBRET_NOTRESOURCE : VXDBRET_NULARG;
  r->type = type;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetResourceNumber(VXHANDLE resource, uint32_t number) {
  pVXDBRESOURCE r = plain(resource);
  if (!r) return resource ? VXDBRET_NOTRESOURCE : VXDBRET_NULARG;
  r->number = number;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetResourceName(VXHANDLE resource, const char *name) {
  pVXDBRESOURCE r = plain(resource);
  if (!r) return resource ? VXDBRET_NOTRESOURCE : VXDBRET_NULARG;
  char *copy = nullptr;
  // The copy is made before the old name is freed, so running out of memory keeps the old name,
  // and the handle's own name may be passed in.
  if (name && !(copy = _vxdb_strdup(name))) return done(r, VXDBRET_NOMEMORY);
  _vxdb_free(r->name);
  r->name = copy;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetResourceData(VXHANDLE resource, const void *data, int32_t size) {
  pVXDBRESOURCE r = plain(resource);
  if (!r) return resource ? VXDBRET_NOTRESOURCE : VXDBRET_NULARG;
  return set_data(r, data, size) ? VXDBRET_OK : done(r, VXDBRET_NOMEMORY);
}

static VXDBRET write_resource(VXHANDLE resource, const void *data, int32_t size, bool update) {
  VXDBRET e;
  pVXDBRESOURCE r = resource_of(resource, &e);
  if (!r) return e;
  // A write needs at least one byte of data, whereas vxdbSetResourceData accepts none and empties
  // the handle.
  if (!data || size <= 0) return done(r, VXDBRET_INVARG);
  // The handle takes the new data before the engine is called, so it keeps that data even if the
  // write is refused.
  if (!set_data(r, data, size)) return done(r, VXDBRET_NOMEMORY);
  pVXDBTABLE t = table_of(r);
  int32_t len = 0;
  unsigned char *b = stored_form(r, data, size, &len);
  if (!b) return done(r, VXDBRET_NOMEMORY);
  e = update ? _vxdbUPDRES(t->datno, b, len) : _vxdbADDRES(t->datno, b, len);
  if (e == VXDBRET_OK) {
    // An add with number 0xFFFFFFFF takes its number from the block after the engine call, so the
    // handle then carries whatever number stands there.
    if (!update && r->number == 0xFFFFFFFFu) std::memcpy(&r->number, b + 4, 4);
    // The engine gives the lock up with the update.
    r->locked = 0;
    r->recbyt = 0;
  }
  _vxdb_free(b);
  return done(r, e);
}

VX_API VXDBRET vxdbAddResource(VXHANDLE resource, const void *data, int32_t size) {
  return write_resource(resource, data, size, false);
}

VX_API VXDBRET vxdbUpdateResource(VXHANDLE resource, const void *data, int32_t size) {
  return write_resource(resource, data, size, true);
}

VX_API VXDBRET vxdbDeleteResource(VXHANDLE resource) {
  VXDBRET e;
  pVXDBRESOURCE r = resource_of(resource, &e);
  if (!r) return e;
  int32_t len = 0;
  unsigned char none = 0;
  // The engine is given type, number and name with no data behind them. The address of a dummy
  // byte is passed because memcpy must not get a null pointer, even for a size of 0.
  unsigned char *b = stored_form(r, &none, 0, &len);
  if (!b) return done(r, VXDBRET_NOMEMORY);
  e = _vxdbDELRES(table_of(r)->datno, b);
  _vxdb_free(b);
  // Lock and data go with the resource, but type, number and name stay in the handle, so
  // vxdbNextResource can go on from there.
  if (e == VXDBRET_OK) {
    r->locked = 0;
    r->recbyt = 0;
    (void)set_data(r, nullptr, 0);
  }
  return done(r, e);
}

VX_API VXDBRET vxdbFirstResource(VXHANDLE resource, int32_t lock) {
  VXDBRET e;
  pVXDBRESOURCE r = resource_of(resource, &e);
  if (!r) return e;
  return done(r, read_resource(r, 0x48, 0, 0, nullptr, lock));
}

VX_API VXDBRET vxdbNextResource(VXHANDLE resource, int32_t lock) {
  VXDBRET e;
  pVXDBRESOURCE r = resource_of(resource, &e);
  if (!r) return e;
  // The search goes on from the handle's present type and number, which each successful read
  // replaces. Repeated calls thus walk through the resources, and setting type or number in
  // between moves the starting point.
  return done(r, read_resource(r, 0xC0, r->type, r->number, nullptr, lock));
}

VX_API VXDBRET vxdbFindResource(VXHANDLE resource, uint32_t type, uint32_t number, int32_t lock) {
  VXDBRET e;
  pVXDBRESOURCE r = resource_of(resource, &e);
  if (!r) return e;
  return done(r, read_resource(r, 0x42, type, number, nullptr, lock));
}

VX_API VXDBRET vxdbFindResourceByName(VXHANDLE resource, const char *name, int32_t lock) {
  VXDBRET e;
  pVXDBRESOURCE r = resource_of(resource, &e);
  if (!r) return e;
  // Refused here because read_resource takes a null name to mean a search without one.
  if (!name) return done(r, VXDBRET_NULARG);
  return done(r, read_resource(r, 0x50, 0, 0, name, lock));
}

VX_API VXDBRET vxdbUnlockResource(VXHANDLE resource) {
  pVXDBRESOURCE r = plain(resource);
  if (!r) return resource ? VXDBRET_NOTRESOURCE : VXDBRET_NULARG;
  // A handle without a lock answers success before the table is looked at, so a repeated unlock
  // does no harm.
  if (!r->locked) return VXDBRET_OK;
  if (!r->hTable || !_vxdbSelectHandle(r->hTable, VXDB_TABLE_HANDLE)) return VXDBRET_NOTTABLE;
  return done(r, unlock(r));
}
