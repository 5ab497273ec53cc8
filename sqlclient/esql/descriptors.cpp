// Named SQL descriptors of the environment (ALLOCATE, DEALLOCATE, the
// SQLDA pointer), GET and SET DESCRIPTOR on an SQLDA, and GET DIAGNOSTICS
// of an sqlca.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>

#include "sqlclient/internal/containers.h"
#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/sql_env.h"
#include "sqlclient/internal/sqlda_owner.h"
#include "vxsql/sqldesc.h"

namespace {

constexpr int kNotSupported = -20024;
constexpr int kBadDescriptor = -20066;
constexpr int kBadItem = -20069;
constexpr int kBadIndex = -20070;
constexpr int kNoIndicator = -20114;
constexpr int kBadDiag = -20135;
constexpr int kNoEnv = -20254;
constexpr size_t kTextMember = SQLDA_TEXTLEN;  // 64 characters and NUL

const char kAllocText[] = "ALLOCATE  DESCRIPTOR";
const char kDeallocText[] = "DEALLOCATE  DESCRIPTOR";
const char kPointerText[] = "GET SQLDA POINTER ";
const char kGetText[] = "GET DESCRIPTOR";
const char kSetText[] = "SET DESCRIPTOR";

}  // namespace

// One named descriptor: its name, the owner of its SQLDA, the heap both
// came from (or null) and its link in the list.
struct desc_entry_t {
  char name[64];
  vxsql::sql_da_t *da;
  vxsql::hm_hdl_t *heap;
  vxsql::slink link;
};

// The environment's named descriptors: a circular list that owns its
// entries (and each entry its SQLDA).
class descriptor_list_t {
 public:
  explicit descriptor_list_t(desc_entry_t *first) { append(first); }
  ~descriptor_list_t() {
    while (list_.last()) remove(static_cast<desc_entry_t *>(list_.last()->data));
  }
  descriptor_list_t(const descriptor_list_t &) = delete;
  descriptor_list_t &operator=(const descriptor_list_t &) = delete;
  void append(desc_entry_t *e) { list_.append(&e->link, e); }
  // Unlinks and frees the entry with its SQLDA.
  void remove(desc_entry_t *e) {
    list_.remove(e);
    vxsql::hm_hdl_t *heap = e->heap;
    if (heap) {
      e->da->~sql_da_t();
      heap->hmh_itm_free(e->da);
      heap->hmh_itm_free(e);
    } else {
      delete e->da;
      delete e;
    }
  }
  desc_entry_t *find(const char *name) const {
    vxsql::slist_iterator it(list_);
    while (void *p = it()) {
      auto *e = static_cast<desc_entry_t *>(p);
      if (strcmp(e->name, name ? name : "") == 0) return e;
    }
    return nullptr;
  }

 private:
  vxsql::slist list_;
};

namespace {

void report(sqlca_t *ca, int code, const char *statement) {
  if (!ca) return;
  ca->sqlcode = code;
  char state[8] = {}, origin[130] = {}, text[520] = {};
  tpe_get_error_string(code, 511, state, origin, text);
  memcpy(ca->sqlstate, state, 5);
  ca->sqlstate[5] = '\0';
  snprintf(ca->class_origin, sizeof ca->class_origin, "%.127s", origin);
  snprintf(ca->sqlerrmc, sizeof ca->sqlerrmc, "%.511s", text);
  ca->sqlerrml = static_cast<int16_t>(strlen(ca->sqlerrmc));
  snprintf(ca->command_function, sizeof ca->command_function, "%s", statement);
  snprintf(ca->dynamic_function, sizeof ca->dynamic_function, "%s", statement);
}

descriptor_list_t *&list_of(sql_env_t *e) { return reinterpret_cast<descriptor_list_t *&>(e->descriptors); }

// A text member: at most 64 characters, always terminated.
void set_text(char *member, const void *value) {
  if (!member || !value) return;
  snprintf(member, kTextMember, "%.64s", static_cast<const char *>(value));
}

int32_t read_number(const void *value, bool text, int width) {
  if (!value) return 0;
  if (text) return static_cast<int32_t>(strtol(static_cast<const char *>(value), nullptr, 10));
  if (width == 2) {
    int16_t v;
    memcpy(&v, value, 2);
    return v;
  }
  int32_t v;
  memcpy(&v, value, 4);
  return v;
}

int16_t *short_member(sqlda *a, int code) {
  switch (code) {
    case 6: return a->sqlscale;
    case 7: return a->sqlxattr2;
    case 8: return a->sqlxattr3;
    case 9: return a->sqlnullable;
    case 19: return a->sqlsearchable;
    case 21: return a->sqlupdatable;
    case 22: return a->sqlparammode;
    case 25: return a->sqlxattr4;
  }
  return nullptr;
}

char **text_member(sqlda *a, int code) {
  switch (code) {
    case 10: return a->sqlname;
    case 12: return a->sqlxname1;
    case 13: return a->sqlxname2;
    case 16: return a->sqlbasecol;
    case 17: return a->sqlbasetab;
    case 23: return a->sqltable;
  }
  return nullptr;
}

int xattr_bit(int code) {
  switch (code) {
    case 11: return 4;
    case 18: return 8;
    case 20: return 2;
    case 24: return 1;
  }
  return 0;
}

void put16(void *dst, int v) {
  const int16_t x = static_cast<int16_t>(v);
  memcpy(dst, &x, 2);
}
void put32(void *dst, int32_t v) { memcpy(dst, &v, 4); }

}  // namespace

extern "C" {

int dt_type_to_desc_type(int type) {
  static const int kDesc[19] = {-1, 1, 2, 5, 4, 6, 7, 8, 9, -2, 9, 9, -3, -4, 14, 12, 15, -5, 16};
  return type >= 0 && type <= 18 ? kDesc[type] : type;
}

void copy_descriptor_data(void *dst, const void *src, int type) {
  if (!dst || !src) return;
  size_t n = 0;
  switch (type) {
    case 2: case 8: n = 20; break;
    case 3: n = 2; break;
    case 4: case 5: case 7: n = 4; break;
    case 6: case 16: n = 8; break;
    case 9: n = 6; break;
    case 10: n = 10; break;
    case 11: case 13: n = 1; break;
    case 12: case 26: {
      uint32_t len;
      memcpy(&len, src, 4);
      n = 4 + static_cast<size_t>(len);
      if (n > 65504) n = 65504;
      break;
    }
    case 14: case 15: case 17: case 24:
      n = strlen(static_cast<const char *>(src)) + 1;
      break;
    default: return;
  }
  memcpy(dst, src, n);
}

}  // extern "C"

namespace vxsql {

void sql_allocdesc(descriptor_list_t **list, const char *name, int n, hm_hdl_t *heap, sqlca_t *ca) {
  tpe_sqlc_clear(ca);
  if (*list && (*list)->find(name)) return report(ca, kBadDescriptor, kAllocText);
  void *mem = heap ? heap->hmh_alloc(sizeof(desc_entry_t), 0) : ::operator new(sizeof(desc_entry_t), std::nothrow);
  if (!mem) return report(ca, -20001, kAllocText);
  auto *e = new (mem) desc_entry_t{};
  snprintf(e->name, sizeof e->name, "%s", name ? name : "");
  e->heap = heap;
  if (heap) {
    void *dmem = heap->hmh_alloc(sizeof(sql_da_t), 0);
    e->da = dmem ? new (dmem) sql_da_t(n, true, heap) : nullptr;
  } else {
    e->da = new sql_da_t(n, true, nullptr);
  }
  if (!e->da || (n > 0 && !e->da->get_sqlda_ptr())) {
    if (e->da) {
      if (heap) {
        e->da->~sql_da_t();
        heap->hmh_itm_free(e->da);
      } else {
        delete e->da;
      }
    }
    if (heap) heap->hmh_itm_free(e);
    else ::operator delete(e);
    return report(ca, -20001, kAllocText);
  }
  if (*list) (*list)->append(e);
  else *list = new descriptor_list_t(e);
}

void sql_deallocdesc(descriptor_list_t **list, const char *name, sqlca_t *ca) {
  tpe_sqlc_clear(ca);
  desc_entry_t *e = *list ? (*list)->find(name) : nullptr;
  if (!e) return report(ca, kBadDescriptor, kDeallocText);
  (*list)->remove(e);
}

sqlda *sql_getsqldaptr(descriptor_list_t **list, const char *name, sqlca_t *ca) {
  tpe_sqlc_clear(ca);
  desc_entry_t *e = *list ? (*list)->find(name) : nullptr;
  if (!e) {
    report(ca, kBadDescriptor, kPointerText);
    return nullptr;
  }
  return e->da->get_sqlda_ptr();
}

void free_descriptors(void *list) { delete static_cast<descriptor_list_t *>(list); }

void getdesc(sqlda *a, int n, const item_lst *items, int count, sqlca_t *ca) {
  tpe_sqlc_clear(ca);
  if (!a) return report(ca, kBadDescriptor, kGetText);
  if (n > a->sqln || n < 0) return report(ca, kBadIndex, kGetText);
  if (!items || !items->values) return report(ca, kBadItem, kGetText);
  if (n == 0) {
    if (items->values[0]) put16(items->values[0], a->sqln);
    return;
  }
  const int i = n - 1;
  bool data = false, indicator = false;
  if (count > SQL_DESC_MAX_ITEMS) count = SQL_DESC_MAX_ITEMS;
  for (int k = 0; k < count; ++k) {
    const int code = items->codes[k];
    void *out = items->values[k];
    if (code <= 0 || code > 25) return report(ca, kBadItem, kGetText);
    if (!out) continue;
    if (const int16_t *s = short_member(a, code)) {
      put16(out, s[i]);
    } else if (char **t = text_member(a, code)) {
      if (t[i]) memcpy(out, t[i], strlen(t[i]) + 1);
    } else if (const int bit = xattr_bit(code)) {
      put16(out, a->sqlxattr1 && (a->sqlxattr1[i] & bit) ? 1 : 0);
    } else {
      switch (code) {
        case 1: put32(out, dt_type_to_desc_type(a->sqltype[i])); break;
        case 2: case 3: put32(out, a->sqllen[i]); break;
        case 4: put32(out, a->sqlxlen ? a->sqlxlen[i] : 0); break;
        case 5: put32(out, a->sqlprecision ? a->sqlprecision[i] : 0); break;
        case 14:
          data = true;
          if (a->sqldata[i]) copy_descriptor_data(out, a->sqldata[i], a->sqltype[i]);
          break;
        case 15:
          indicator = true;
          put16(out, a->sqlind && a->sqlind[i] ? a->sqlind[i][0] : 0);
          break;
      }
    }
  }
  if (data && !indicator) report(ca, kNoIndicator, kGetText);
}

void setdesc(sqlda *a, int n, const item_lst *items, int count, sqlca_t *ca) {
  tpe_sqlc_clear(ca);
  if (!a) return report(ca, kBadDescriptor, kSetText);
  if (n > a->sqlnalloc || n < 0) return report(ca, kBadIndex, kSetText);
  if (!items || !items->values) return report(ca, kBadItem, kSetText);
  if (n == 0) {
    const int32_t v = read_number(items->values[0], items->text_form[0] == 1, 2);
    if (v < a->sqlnalloc) a->sqln = static_cast<int16_t>(v);
    return;
  }
  const int i = n - 1;
  if (count > SQL_DESC_MAX_ITEMS) count = SQL_DESC_MAX_ITEMS;
  for (int k = 0; k < count; ++k) {
    const int code = items->codes[k];
    const void *v = items->values[k];
    const bool text = items->text_form[k] == 1;
    if (code <= 0 || code > 25) return report(ca, kBadItem, kSetText);
    if (int16_t *s = short_member(a, code)) {
      if (v) s[i] = static_cast<int16_t>(read_number(v, text, 2));
    } else if (char **t = text_member(a, code)) {
      // The members hold 64 characters and a terminator: a longer text
      // is cut there.
      if (code == 10 && a->sqlnamelen > 0 && a->sqlnamelen < static_cast<int16_t>(kTextMember)) {
        if (t[i] && v) snprintf(t[i], static_cast<size_t>(a->sqlnamelen), "%s", static_cast<const char *>(v));
      } else {
        set_text(t[i], v);
      }
    } else if (const int bit = xattr_bit(code)) {
      if (a->sqlxattr1) a->sqlxattr1[i] = static_cast<int16_t>(a->sqlxattr1[i] | bit);
    } else if (v) {
      switch (code) {
        case 1: a->sqltype[i] = static_cast<int16_t>(read_number(v, text, 4)); break;
        case 2: a->sqllen[i] = read_number(v, text, 4); break;
        case 3: if (a->sqlbuflen) a->sqlbuflen[i] = read_number(v, text, 4); break;
        case 4: if (a->sqlxlen) a->sqlxlen[i] = read_number(v, text, 4); break;
        case 5: if (a->sqlprecision) a->sqlprecision[i] = read_number(v, text, 4); break;
        case 14: {
          char *dst = a->sqldata[i];
          if (!dst) break;
          if (!text) {
            copy_descriptor_data(dst, v, a->sqltype[i]);
            break;
          }
          const char *s = static_cast<const char *>(v);
          switch (a->sqltype[i]) {
            case 1: case 14: case 15: case 17: case 21: case 24: {
              // Within the item's buffer, terminated.
              const size_t room = a->sqllen[i] > 0 ? static_cast<size_t>(a->sqllen[i]) : 0;
              if (room) snprintf(dst, room, "%s", s);
              break;
            }
            case 3: put16(dst, static_cast<int>(strtol(s, nullptr, 10))); break;
            case 11: *dst = static_cast<char>(strtol(s, nullptr, 10)); break;
            case 4: put32(dst, static_cast<int32_t>(strtol(s, nullptr, 10))); break;
            case 5: {
              const float f = strtof(s, nullptr);
              memcpy(dst, &f, 4);
              break;
            }
            case 6: {
              const double d = strtod(s, nullptr);
              memcpy(dst, &d, 8);
              break;
            }
          }
          break;
        }
        case 15:
          if (a->sqlind && a->sqlind[i]) a->sqlind[i][0] = static_cast<int16_t>(read_number(v, text, 2));
          break;
      }
    }
  }
}

int getdiag_items(const sqlca_t *ca, const diag_kwd_t *codes, int count, int kind, char *state, sqlda *out) {
  auto fail = [&](int code, const char *s) {
    if (state) snprintf(state, 6, "%s", s);
    return code;
  };
  if (count >= 20) return fail(kBadDiag, "m0m01");
  if (kind > 1) return fail(kNotSupported, "0a000");
  // Never more items than the area was made for.
  if (!out || !ca || !codes || count < 0 || count > out->sqlnalloc) return fail(kBadDiag, "m0m01");
  auto text = [&](int i, const char *s, size_t cap) {
    out->sqltype[i] = 17;
    if (out->sqldata[i]) snprintf(out->sqldata[i], cap, "%s", s);
  };
  auto number = [&](int i, int32_t v) {
    out->sqltype[i] = 4;
    if (out->sqldata[i]) put32(out->sqldata[i], v);
  };
  for (int i = 0; i < count; ++i) {
    const int c = codes[i];
    const bool statement = c >= 0 && c <= 4, condition = (c >= 5 && c <= 12) || c == 15;
    if ((kind == 0 && !statement) || (kind == 1 && !condition) || kind < 0) return fail(kBadDiag, "m0m01");
    switch (c) {
      case 0: number(i, ca->diag_number); break;
      case 1:
        out->sqltype[i] = 17;
        if (out->sqldata[i]) out->sqldata[i][0] = ca->diag_more;
        break;
      case 2: text(i, ca->command_function, 128); break;
      case 3: text(i, ca->dynamic_function, 128); break;
      case 4: number(i, ca->sqlerrd[2]); break;
      case 5: number(i, ca->condition_number); break;
      case 6: text(i, ca->sqlstate, 6); break;
      case 7: text(i, ca->class_origin, 128); break;
      case 8: text(i, ca->subclass_origin, 128); break;
      case 9: text(i, ca->sqlcode == 0 ? "" : ca->server_name, 128); break;
      case 10: text(i, ca->sqlcode == 0 ? "" : ca->connection_name, 128); break;
      case 11: text(i, ca->sqlerrmc, 512); break;
      case 12: number(i, ca->sqlerrml); break;
      case 15: number(i, static_cast<int32_t>(ca->cost.cost1)); break;
    }
  }
  out->sqln = static_cast<int16_t>(count);
  return 0;
}

}  // namespace vxsql

void sql_env_t::allocdesc(const char *name, int n, vxsql::hm_hdl_t *heap, sqlca_t *ca) {
  vxsql::sql_allocdesc(&list_of(this), name, n, heap, ca);
}
void sql_env_t::deallocdesc(const char *name, sqlca_t *ca) { vxsql::sql_deallocdesc(&list_of(this), name, ca); }
sqlda *sql_env_t::getsqldaptr(const char *name, sqlca_t *ca) {
  return vxsql::sql_getsqldaptr(&list_of(this), name, ca);
}

extern "C" {

void zm_sqlallocdesc(sql_env_t *env, const char *name, int n, vxsql_heap_t *heap, sqlca_t *ca) {
  if (!env) {
    if (ca) ca->sqlcode = kNoEnv;
    return;
  }
  env->allocdesc(name, n, heap, ca);
}
void zm_sqldeallocdesc(sql_env_t *env, const char *name, sqlca_t *ca) {
  if (!env) {
    if (ca) ca->sqlcode = kNoEnv;
    return;
  }
  env->deallocdesc(name, ca);
}
sqlda *zm_sqlgetsqldaptr(sql_env_t *env, const char *name, sqlca_t *ca) {
  if (!env) {
    if (ca) ca->sqlcode = kNoEnv;
    return nullptr;
  }
  return env->getsqldaptr(name, ca);
}
void zm_sqlgetdesc(sql_env_t *env, sqlda *area, int n, const item_lst *items, int count, sqlca_t *ca) {
  if (!env) {
    if (ca) ca->sqlcode = kNoEnv;
    return;
  }
  vxsql::getdesc(area, n, items, count, ca);
}
void zm_sqlsetdesc(sql_env_t *env, sqlda *area, int n, const item_lst *items, int count, sqlca_t *ca) {
  if (!env) {
    if (ca) ca->sqlcode = kNoEnv;
    return;
  }
  vxsql::setdesc(area, n, items, count, ca);
}

int sql_getdiag(const sqlca_t *ca, const diag_kwd_t *codes, int count, int kind, char *sqlstate_out, sqlda *out) {
  return vxsql::getdiag_items(ca, codes, count, kind, sqlstate_out, out);
}
int zm_sqlgetdiag(sql_env_t *env, sqlca_t *ca, const diag_kwd_t *codes, int count, int kind, char *sqlstate_out,
                  sqlda *out) {
  if (!env) {
    if (ca) ca->sqlcode = kNoEnv;
    if (sqlstate_out) snprintf(sqlstate_out, 6, "m0m01");
    return kBadDiag;
  }
  return vxsql::getdiag_items(ca, codes, count, kind, sqlstate_out, out);
}

// The wrappers run on the process environment, made on first use.
namespace {
sql_env_t *process_env() {
  if (!esqlc_env) esqlc_env = new sql_env_t;
  return esqlc_env;
}
}  // namespace

void tpe_sqlallocdesc(const char *name, int n, vxsql_heap_t *heap, sqlca_t *ca) {
  zm_sqlallocdesc(process_env(), name, n, heap, ca);
}
void tpe_sqldeallocdesc(const char *name, sqlca_t *ca) { zm_sqldeallocdesc(process_env(), name, ca); }
sqlda *tpe_sqlgetsqldaptr(const char *name, sqlca_t *ca) { return zm_sqlgetsqldaptr(process_env(), name, ca); }
void tpe_sqlgetdesc(sqlda *area, int n, const item_lst *items, int count, sqlca_t *ca) {
  zm_sqlgetdesc(process_env(), area, n, items, count, ca);
}
void tpe_sqlsetdesc(sqlda *area, int n, const item_lst *items, int count, sqlca_t *ca) {
  zm_sqlsetdesc(process_env(), area, n, items, count, ca);
}
int tpe_sqlgetdiag(sqlca_t *ca, const diag_kwd_t *codes, int count, int kind, char *sqlstate_out, sqlda *out) {
  return zm_sqlgetdiag(process_env(), ca, codes, count, kind, sqlstate_out, out);
}

}  // extern "C"
