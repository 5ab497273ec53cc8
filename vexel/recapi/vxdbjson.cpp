// A table's extended information: field attributes that neither the
// engine's schema nor the field extras hold (today the string encoding),
// kept as a JSON document in the data file's resource "PX!TATT".
//
// The resource: the 20-byte header (type 1, number 5, "PX!TATT", version
// 1 in the server's order), the text and its zero, three spare bytes.
// The document: {"Fields":[{"Fieldname":…,"Encoding":…},…]}. An unknown
// key that starts with an upper-case letter is refused, any other
// unknown key is passed over, so later writers can add optional keys in
// lower case.
#include <json-c/json.h>

#include <cstring>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbval.h"
#include "vexel/vxfile.h"
#include "vexel/vxres.h"

namespace {

constexpr int32_t kHead = 20;
constexpr uint32_t kType = 1, kNumber = 5;
constexpr int32_t kVersion = 1;
constexpr int32_t kSpare = 3;
constexpr int32_t kHeaderReply = 12;
constexpr uint32_t kMaxResource = 16u << 20;
constexpr uint8_t kClientFlavour = 2;

bool server_big() {
  vxgvars *g = GETVEXEL(WCHVEXEL());
  uint8_t mine = g && g->svx_uflvr ? g->svx_uflvr : kClientFlavour;
  uint8_t theirs = g && g->svxsflvr[0] ? g->svxsflvr[0] : mine;
  return theirs == 1;
}

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

VXDBRET engine_error() {
  vxgvars *g = GETVEXEL(WCHVEXEL());
  return g && g->suerr_cod ? g->suerr_cod : -1;
}

// Owns a json-c object for the length of a call.
class Json {
 public:
  explicit Json(json_object *o) : o_(o) {}
  ~Json() {
    if (o_) json_object_put(o_);
  }
  Json(const Json &) = delete;
  Json &operator=(const Json &) = delete;
  json_object *get() const { return o_; }

 private:
  json_object *o_;
};

bool known_or_lower(const char *key, const char *const *known, int n) {
  for (int i = 0; i < n; i++)
    if (std::strcmp(key, known[i]) == 0) return true;
  return !(key[0] >= 'A' && key[0] <= 'Z');
}

}  // namespace

extern "C" {

VXDBRET _vxdbPutTblXtdInfo(VXHANDLE hTable, int32_t update) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  auto nomem = [&]() {
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return VXDBRET_NOMEMORY;
  };
  Json root(json_object_new_object());
  json_object *fields = json_object_new_array();
  if (!root.get() || !fields) {
    if (fields) json_object_put(fields);
    return nomem();
  }
  json_object_object_add(root.get(), "Fields", fields);
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i));
    if (!f) return VXDBRET_NOTFIELD;
    const char *enc = vxdbGetFieldStringEncoding(f);
    if (!enc || !f->name) continue;
    // The object of a field already listed, searching from the end.
    json_object *entry = nullptr;
    for (size_t k = json_object_array_length(fields); k-- > 0 && !entry;) {
      json_object *e = json_object_array_get_idx(fields, k), *nm = nullptr;
      if (json_object_object_get_ex(e, "Fieldname", &nm) && std::strcmp(json_object_get_string(nm), f->name) == 0)
        entry = e;
    }
    json_object *ev = json_object_new_string(enc);
    if (!ev) return nomem();
    if (!entry) {
      entry = json_object_new_object();
      json_object *nv = json_object_new_string(f->name);
      if (!entry || !nv) {
        if (entry) json_object_put(entry);
        if (nv) json_object_put(nv);
        json_object_put(ev);
        return nomem();
      }
      json_object_object_add(entry, "Fieldname", nv);
      json_object_array_add(fields, entry);
    }
    json_object_object_add(entry, "Encoding", ev);
  }
  const char *text = json_object_to_json_string_ext(root.get(), JSON_C_TO_STRING_PLAIN);
  if (!text) return nomem();
  size_t n = std::strlen(text);
  if (n + kHead + 1 + kSpare > kMaxResource) return VXDBRET_TOOBIG;
  int32_t size = static_cast<int32_t>(n) + kHead + 1 + kSpare;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(size, 1));
  if (!b) return nomem();
  std::memcpy(b, &kType, 4);
  std::memcpy(b + 4, &kNumber, 4);
  std::memcpy(b + 8, "PX!TATT", 7);
  if (server_big())
    vx_put_be32(b + 16, kVersion);
  else
    vx_put_le32(b + 16, kVersion);
  std::memcpy(b + kHead, text, n);
  VXDBRET r = update ? _vxdbUPDRES(t->datno, b, size) : _vxdbADDRES(t->datno, b, size);
  if (update && r == 408) r = _vxdbADDRES(t->datno, b, size);
  _vxdb_free(b);
  return r;
}

VXDBRET _vxdbGetTblXtdInfo(VXHANDLE hTable) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  unsigned char key[kHead] = {0};
  std::memcpy(key, &kType, 4);
  std::memcpy(key + 4, &kNumber, 4);
  unsigned char head[kHeaderReply] = {0};
  if (GETRES(static_cast<FILNO>(t->datno), key, head, kHeaderReply,
             static_cast<COUNT>(VX_RES_BYNUM | VX_RES_HEADER)) == 0) {
    VXDBRET r = engine_error();
    return r == 408 ? VXDBRET_OK : r;
  }
  uint32_t total;
  std::memcpy(&total, head + 8, 4);
  if (total < static_cast<uint32_t>(kHead) || total > kMaxResource) return VXDBRET_INTERNAL;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(total) + 1, 1));
  if (!b) return VXDBRET_NOMEMORY;
  if (GETRES(static_cast<FILNO>(t->datno), key, b, static_cast<VRLEN>(total), VX_RES_BYNUM) == 0) {
    _vxdb_free(b);
    return engine_error();
  }
  int32_t version = static_cast<int32_t>(server_big() ? vx_be32(b + 16) : vx_le32(b + 16));
  if (version != kVersion) {
    _vxdb_free(b);
    return VXDBRET_NOTSUPPORTED;
  }
  // The text ends at its zero or at the resource's end (the block has a
  // zero after it).
  const char *text = reinterpret_cast<const char *>(b + kHead);
  Json root(json_tokener_parse(text));
  _vxdb_free(b);
  if (!root.get() || !json_object_is_type(root.get(), json_type_object)) return VXDBRET_INTERNAL;
  static const char *const kTop[] = {"Fields"};
  static const char *const kField[] = {"Fieldname", "Encoding"};
  json_object *fields = nullptr;
  json_object_object_foreach(root.get(), k, v) {
    (void)v;
    if (!known_or_lower(k, kTop, 1)) return VXDBRET_NOTSUPPORTED;
  }
  if (!json_object_object_get_ex(root.get(), "Fields", &fields)) return VXDBRET_OK;
  if (!json_object_is_type(fields, json_type_array)) return VXDBRET_INTERNAL;
  for (size_t i = 0; i < json_object_array_length(fields); i++) {
    json_object *e = json_object_array_get_idx(fields, i), *nm = nullptr, *enc = nullptr;
    if (!json_object_is_type(e, json_type_object)) return VXDBRET_INTERNAL;
    json_object_object_foreach(e, k2, v2) {
      (void)v2;
      if (!known_or_lower(k2, kField, 2)) return VXDBRET_NOTSUPPORTED;
    }
    if (!json_object_object_get_ex(e, "Fieldname", &nm) || !json_object_is_type(nm, json_type_string))
      return VXDBRET_INTERNAL;
    if (!json_object_object_get_ex(e, "Encoding", &enc)) continue;
    if (!json_object_is_type(enc, json_type_string)) return VXDBRET_INTERNAL;
    pVXDBFIELD f = _vxdbFindField(t, json_object_get_string(nm));
    if (!f) return VXDBRET_NOTFIELD;
    VXDBRET r = vxdbSetFieldStringEncoding(f, json_object_get_string(enc));
    if (r != VXDBRET_OK) return r;
  }
  return VXDBRET_OK;
}

}  // extern "C"
